#pragma once
// The one Qt application object of the camera library tests: a widgets
// application, so that tests with status bars and tests with event loops can
// share a process.

#include <QApplication>

namespace TestSupport {

inline QApplication& qtApplication()
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *app;
    static int argc = 1;
    static char name[] = "quarn_common_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

} // namespace TestSupport
