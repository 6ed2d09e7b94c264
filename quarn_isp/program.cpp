/*
 * Sets up and runs the firmware updater. runFirmwareUpdater installs a process-wide log that
 * writes to a file and to the debug output, creates a QApplication only when none exists, sets the
 * application identity and turns argv into a string list. A help switch shows the help text and
 * returns before any window exists. Otherwise the discovery meta types are registered, the
 * switches are parsed and logged, and a MainWindow is built, optionally adjusted by the caller,
 * shown and told to start finding before the event loop runs. setDllDirectoryFromEnvironment is a
 * standalone helper that is not called here.
 */
#include "quarn_isp/program.h"

#include "Common/common/log.h"
#include "Common/common/log_file.h"
#include "platform/lazy_library.h"
#include "quarn_common/camera_port.h"
#include "quarn_common/quarn_common.h"
#include "quarn_isp/command_line.h"
#include "quarn_isp/main_window.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QMetaType>

#include <memory>

// The icon trees of the program and of the log viewer; registering one again changes nothing.
static void initResources()
{
    Q_INIT_RESOURCE(quarn_isp);
    Q_INIT_RESOURCE(log_viewer);
}

namespace {

// Used as the help box title, as the application name, and in the start and stop log lines.
const char* const applicationName = "Quarn Firmware Updater";

} // namespace

void setDllDirectoryFromEnvironment()
{
    const QByteArray root = qgetenv("TESSEL_API_PATH_X64");
    // isNull is tested rather than isEmpty, so only an unset variable skips setting the search
    // folder.
    if (root.isNull())
        return;
    Platform::setLibrarySearchFolder(root.toStdString() + "/Bin");
}

void registerDiscoveryMetaTypes()
{
    // Queued connections copy their arguments through the meta-type system, so these registrations
    // must come before the first discovery signal; runFirmwareUpdater makes them before the window
    // is built.
    qRegisterMetaType<QuarnCommon::CameraPort::Handle>("QuarnCommon::CameraPort::Handle");
    qRegisterMetaType<QuarnCommon::CameraClass>("QuarnCommon::CameraClass");
}

QString programLogFilePath()
{
    const QString folder = QuarnCommon::getLogFolder();
    // Without a logs folder there is no log file; the file output reports
    // that once on standard error.
    return folder.isEmpty() ? QString() : folder + "/quarn_isp_log.txt";
}

int runFirmwareUpdater(int& argc, char** argv, const std::function<void(MainWindow&)>& beforeShow)
{
    const QString logPath = programLogFilePath();
    auto log = std::make_shared<Common::Log>();
    // The log becomes the shared instance before anything else runs, so the start line below and
    // code reached from the window write to it.
    Common::Log::setInstance(log);
    log->addOutput(new Common::LogFile(logPath.toUtf8().constData(), 0x100000, false, true));
    log->addOutput(new Common::LogDebugOutput(0));
    COMMON_LOG(5, QString(applicationName) + " started. ");

    initResources();
    std::unique_ptr<QApplication> ownApplication;
    // A caller that already owns a QApplication keeps it; otherwise the one made here lives in
    // ownApplication until return, which is after the window is destroyed.
    if (!QApplication::instance())
        ownApplication = std::make_unique<QApplication>(argc, argv);
    QApplication::setWindowIcon(QIcon(":/icons/camera.ico"));
    QApplication::setApplicationName(applicationName);
    QApplication::setApplicationVersion("1.3.9.0");
    QApplication::setOrganizationName("Norvale Inc.");
    QApplication::setOrganizationDomain("norvale.com");

    // Qt has taken its own options out of argv by now.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromUtf8(argv[i]);

    // Help is answered before any meta type or window exists, and the event loop never runs.
    if (isHelpRequested(arguments)) {
        QMessageBox::information(nullptr, applicationName, commandLineHelpText(), QMessageBox::Ok);
        return 0;
    }

    registerDiscoveryMetaTypes();
    const CommandLineOptions options = parseCommandLine(arguments);
    logCommandLineOptions(options);

    int result = 0;
    {
        MainWindow window(options, logPath);
        if (beforeShow)
            beforeShow(window);
        window.show();
        // Finding starts only after beforeShow and show, so a caller's adjustments are in place
        // first.
        window.startFind();
        result = QApplication::exec();
        COMMON_LOG(5, QString(applicationName) + " stopped.");
    }
    return result;
}
