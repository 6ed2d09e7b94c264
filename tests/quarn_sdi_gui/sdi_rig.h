#pragma once

// Simulated SDI cameras on pseudo-terminals, found by the real search: the
// machine's own serial ports are kept out, and QUARN_SERIAL_PORTS names the
// cameras' devices in the order they were added. Helpers to let the event
// loop run and to read the panel's widgets as a user sees them.

#include "camera_control/quarn_sdi_gui/quarn_sdi_gui.h"
#include "platform/serial_port_list.h"
#include "tests/gui/gui_test_support.h"
#include "tests/sim/sim_pty.h"
#include "tests/sim/sim_sdi_controls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

inline void initSdiControlResources()
{
    Q_INIT_RESOURCE(quarn_sdi_ctrl);
}

namespace SdiTest {

inline QStringList noSystemPorts()
{
    return {};
}

// How far apart a late-answer test's camera sends its answers' bytes, and
// its answers: a real line delivers them a byte time apart, and answers that
// came all at once would hide how a late answer and the ones behind it are
// read.
constexpr std::chrono::milliseconds kByteTime{1};

// Holds the panels' one-second poll: every tick of a panel's poll timer is
// dropped, so that what a test reads in a camera's command log is what the
// test caused, however slowly a loaded machine runs it (a tick between two
// steps would add "ser", "syd" and the page's live reads, or re-select the
// camera). One filter on the application serves every rig alive at once.
class PollHold : public QObject
{
public:
    static std::shared_ptr<PollHold> shared()
    {
        static std::weak_ptr<PollHold> current;
        std::shared_ptr<PollHold> hold = current.lock();
        if (!hold) {
            hold = std::make_shared<PollHold>();
            QCoreApplication::instance()->installEventFilter(hold.get());
            current = hold;
        }
        return hold;
    }
    ~PollHold() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
    }

    bool live = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return !live && event->type() == QEvent::Timer && watched->objectName() == QLatin1String("pollTimer");
    }
};

// The rig holds the poll while it lives (PollHold). Tests of the poll either
// call QuarnSdiGui::onTimeout themselves or let the timer run (letPollRun),
// and then read the log knowing that the poll writes into it.
class Rig
{
public:
    Rig() : pollHold(PollHold::shared())
    {
        initSdiControlResources();
        QCoreApplication::setApplicationName("Quarn SDI Camera Control");
        Platform::setSystemSerialPortSource(&noSystemPorts);
        previousPorts = qgetenv("QUARN_SERIAL_PORTS");
        qputenv("QUARN_SERIAL_PORTS", "");
    }
    ~Rig()
    {
        pollHold->live = false;
        Platform::setSystemSerialPortSource(nullptr);
        qputenv("QUARN_SERIAL_PORTS", previousPorts);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Lets the panels' poll timer tick (or holds it again).
    void letPollRun(bool run = true) { pollHold->live = run; }

    // A camera on a port of its own; `error` is its status word in hexadecimal.
    CamSim::Camera& add(const std::string& model, const std::string& serial, const std::string& version,
                        const std::string& error = "10")
    {
        CamSim::Identity identity;
        identity.model = model;
        identity.serial = serial;
        identity.version = version;
        identity.error = error;
        return addPort(std::make_shared<CamSim::Camera>(identity));
    }

    // Another port that reaches `camera`.
    CamSim::Camera& addPort(std::shared_ptr<CamSim::Camera> camera)
    {
        lines.push_back(std::make_unique<CamSim::PtyFrontEnd>(std::move(camera)));
        QStringList paths;
        for (const auto& line : lines)
            paths << QString::fromStdString(line->devicePath());
        qputenv("QUARN_SERIAL_PORTS", paths.join(':').toUtf8());
        return lines.back()->camera();
    }

    QString path(std::size_t index) const { return QString::fromStdString(lines.at(index)->devicePath()); }

    std::vector<std::unique_ptr<CamSim::PtyFrontEnd>> lines;

private:
    std::shared_ptr<PollHold> pollHold;
    QByteArray previousPorts;
};

// An installation folder of its own for the life of the object: QUARN_PATH_X64
// names it, and its "Lut" folder is the LUT folder the programs use.
class LutInstallation
{
public:
    LutInstallation() : previous(qgetenv("QUARN_PATH_X64"))
    {
        qputenv("QUARN_PATH_X64", folder.path().toUtf8());
        QDir(folder.path()).mkpath("Lut");
    }
    ~LutInstallation() { qputenv("QUARN_PATH_X64", previous); }
    LutInstallation(const LutInstallation&) = delete;
    LutInstallation& operator=(const LutInstallation&) = delete;

    QString lutFolder() const { return folder.path() + "/Lut"; }
    QString lutPath(const QString& name) const { return lutFolder() + "/" + name; }
    // Creates or replaces "Lut/<name>"; returns its path.
    QString write(const QString& name, const QByteArray& text) const
    {
        QFile out(lutPath(name));
        if (out.open(QIODevice::WriteOnly))
            out.write(text);
        return out.fileName();
    }

private:
    QTemporaryDir folder;
    QByteArray previous;
};

// A home of its own for the main window's settings (the remembered camera)
// and its log, for the life of the object: XDG_CONFIG_HOME names it.
class WindowHome
{
public:
    WindowHome() : previous(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", folder.path().toUtf8());
        QCoreApplication::setOrganizationName("Norvale Inc.");
    }
    ~WindowHome() { qputenv("XDG_CONFIG_HOME", previous); }
    WindowHome(const WindowHome&) = delete;
    WindowHome& operator=(const WindowHome&) = delete;

    QString logPath() const { return folder.filePath("log.txt"); }

private:
    QTemporaryDir folder;
    QByteArray previous;
};

// Lets the event loop run for `ms` milliseconds.
inline void spin(int ms)
{
    QTest::qWait(ms);
}

// Runs the event loop until `done` holds or `ms` have passed. The deadline
// is generous: a loaded machine may run the test slowly, and a condition
// that holds ends the wait at once.
template <class Condition> bool spinUntil(Condition done, int ms = 10000)
{
    return QTest::qWaitFor(done, ms);
}

inline QComboBox* cameraList(QWidget& panel)
{
    return panel.findChild<QComboBox*>();
}

// The page buttons as "row,column text", in id order.
inline QStringList pageButtons(QWidget& panel)
{
    QStringList out;
    for (ControlWidgetButton* button : panel.findChildren<ControlWidgetButton*>()) {
        auto* grid = qobject_cast<QGridLayout*>(button->parentWidget()->layout());
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(button), &row, &column, &rowSpan, &columnSpan);
        out << QString("%1,%2 %3").arg(row).arg(column).arg(button->text());
    }
    out.sort();
    return out;
}

inline ControlWidgetButton* pageButton(QWidget& panel, const QString& text)
{
    for (ControlWidgetButton* button : panel.findChildren<ControlWidgetButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

inline std::vector<std::string> commandsOf(const CamSim::Camera& camera)
{
    return camera.commandLog();
}

inline int countOf(const CamSim::Camera& camera, const std::string& line)
{
    int n = 0;
    for (const std::string& command : camera.commandLog())
        n += command == line;
    return n;
}

} // namespace SdiTest

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
