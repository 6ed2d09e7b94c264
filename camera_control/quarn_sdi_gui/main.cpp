/*
 * Program entry point: passes the command line to runSdiControl and returns its result.
 */
#include "camera_control/quarn_sdi_gui/program.h"

int main(int argc, char** argv)
{
    return runSdiControl(argc, argv);
}
