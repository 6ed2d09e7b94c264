#include "quarn_isp/program.h"

namespace {

// Must be in force before the camera search binds its first library.
struct LibrarySearchFolderRegistration
{
    LibrarySearchFolderRegistration() { setDllDirectoryFromEnvironment(); }
} librarySearchFolderRegistration;

} // namespace

int main(int argc, char** argv)
{
    return runFirmwareUpdater(argc, argv);
}
