// The main of every test program: one Qt application object for the whole
// process, made before the first test, so that any test may build widgets,
// run event loops or use Qt's network and timers, and a program passes run
// whole as it does one test at a time (as CTest runs it). No display is
// needed: the platform is offscreen unless the environment names another.

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Test discovery runs the program outside CTest's environment too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
