/*
 * Starts the program either as the executable or in-process under tests. A QApplication is created
 * only when none exists yet. The function then registers the icon resources, the application
 * identity and the camera handle's metatype, and picks the window from the command line. A shared
 * log, writing to a file and to debug output, is installed before either window is built, so that
 * construction is logged. A GeneralException raised during construction, in a hook or in the event
 * loop ends in a critical box and a result of -1.
 */
#include "camera_control/quarn_sdi_gui/program.h"

#include "Common/common/general_exception.h"
#include "Common/common/log.h"
#include "Common/common/log_file.h"
#include "camera_control/quarn_sdi_gui/main_window.h"
#include "camera_control/quarn_sdi_gui/quarn_admin.h"
#include "quarn_common/camera_port.h"
#include "quarn_common/quarn_common.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>

// The icon trees of the program and of the log viewer; registering one again changes nothing.
static void initResources()
{
    Q_INIT_RESOURCE(quarn_sdi_ctrl);
    Q_INIT_RESOURCE(log_viewer);
}

namespace {

const char* const applicationName = "Quarn SDI Camera Control";

} // namespace

QString sdiControlLogFilePath()
{
    return QuarnCommon::getLogFolder() + "/quarn_sdi_ctrl_log.txt";
}

int runSdiControl(int& argc, char** argv, const std::function<void(QuarnCameraControl&)>& beforeShow,
                  const std::function<void(QuarnAdmin&)>& beforeShowAdmin)
{
    // This pointer owns the application only when it is created here. It is destroyed when the
    // function returns, after the window, which lives inside the try block and goes first.
    std::unique_ptr<QApplication> ownApplication;
    if (!QApplication::instance())
        ownApplication = std::make_unique<QApplication>(argc, argv);
    initResources();
    QApplication::setApplicationName(applicationName);
    QApplication::setApplicationVersion("1.3.9.0");
    QApplication::setOrganizationName("Norvale Inc.");
    QApplication::setOrganizationDomain("norvale.com");
    // The handle type is registered under its full name so that handles can travel through queued
    // signal connections and name-based connections.
    qRegisterMetaType<QuarnCommon::CameraPort::Handle>("QuarnCommon::CameraPort::Handle");

    // Any argument holding "-a", even inside a longer one, asks for the administration window.
    bool administration = false;
    for (int i = 1; i < argc; ++i)
        administration = administration || QString::fromLocal8Bit(argv[i]).contains(QLatin1String("-a"));

    int result = 0;
    try {
        // The same path goes to the main window below, so that its log page shows the file this
        // log writes.
        const QString logPath = sdiControlLogFilePath();
        auto log = std::make_shared<Common::Log>();
        Common::Log::setInstance(log);
        log->addOutput(new Common::LogFile(logPath.toUtf8().constData(), 1048576, false, true));
        log->addOutput(new Common::LogDebugOutput(0));

        // The administration window returns straight from its own event loop; the control window's
        // result goes through `result`.
        if (administration) {
            QuarnAdmin window;
            if (beforeShowAdmin)
                beforeShowAdmin(window);
            window.show();
            return QApplication::exec();
        }

        QuarnCameraControl window(logPath);
        if (beforeShow)
            beforeShow(window);
        window.show();
        result = QApplication::exec();
    } catch (const Common::GeneralException& e) {
        QMessageBox::critical(nullptr, applicationName, QString::fromUtf8(e.message()), QMessageBox::Ok);
        return -1;
    }
    return result;
}
