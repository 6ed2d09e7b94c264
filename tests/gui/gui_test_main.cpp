#include <QApplication>

#include <gtest/gtest.h>

// GUI tests need one application object for the whole test program, without a display.
int main(int argc, char** argv)
{
    // Test discovery runs the program outside CTest's environment too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(log_viewer);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
