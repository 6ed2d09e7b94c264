// quarn_sdi_ctrl's start-up and main window, run in this process: the
// switches, the window title and the program's names, a failure at start-up,
// the log page and the settings kept between runs.

#include "camera_control/quarn_sdi_gui/main_window.h"
#include "camera_control/quarn_sdi_gui/program.h"
#include "camera_control/quarn_sdi_gui/quarn_admin.h"
#include "tests/quarn_sdi_gui/sdi_rig.h"
#include "tests/sim/sim_config.h"

#include "Common/common/general_exception.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QThread>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace SdiTest;

namespace {

// Builds a C-style argc/argv from `arguments` and calls runSdiControl, returning its exit code.
// The program name is put in front, so callers pass only the switches: {"-a"} gives argc 2.
// `beforeShow` or `beforeShowAdmin` receives whichever window start-up builds.
int run(QList<QByteArray> arguments, const std::function<void(QuarnCameraControl&)>& beforeShow = {},
        const std::function<void(QuarnAdmin&)>& beforeShowAdmin = {})
{
    arguments.prepend("quarn_sdi_ctrl");
    std::vector<char*> argv;
    // The pointers point into this local copy of the list, which is not changed again before
    // runSdiControl returns, so they stay valid for the whole run.
    for (QByteArray& a : arguments)
        argv.push_back(a.data());
    // argv ends with a null entry, as C's main expects; argc is taken from the list, so it does
    // not count that entry.
    argv.push_back(nullptr);
    int argc = int(arguments.size());
    // The tests expect 0 when the window is closed normally and -1 when start-up throws.
    return runSdiControl(argc, argv.data(), beforeShow, beforeShowAdmin);
}

// Closes the window once the event loop runs, noting what it showed.
template <class Window> void closeWhenShown(Window& window, QString& title)
{
    // The timer has the window as its parent, so it is deleted with the window.
    auto* closer = new QTimer(&window);
    QObject::connect(closer, &QTimer::timeout, &window, [closer, &window, &title] {
        // A loop level of 0 means no event loop is running yet. Closing the window then would not
        // end exec, which starts later, so the timer keeps firing until the loop is running.
        if (QThread::currentThread()->loopLevel() == 0)
            return;
        // Stopping the timer first makes the check and the close happen exactly once.
        closer->stop();
        // A window that was never made visible records "<not shown>", so the title check fails
        // with a readable value instead of an empty string.
        title = window.isVisible() ? window.windowTitle() : "<not shown>";
        window.close();
    });
    // The timer repeats every 5 ms until it finds the event loop running.
    closer->start(5);
}

// Points HOME and XDG_CONFIG_HOME at a new temporary directory for each test, so the log file and
// the QSettings store are written there and every test starts with no remembered settings.
// TearDown puts the previous values back.
class Program : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both variables are saved before they are overwritten so that TearDown can restore them.
        previousHome = qgetenv("HOME");
        previousConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    }
    void TearDown() override
    {
        qputenv("HOME", previousHome);
        qputenv("XDG_CONFIG_HOME", previousConfig);
    }

    QTemporaryDir home;
    QByteArray previousHome;
    QByteArray previousConfig;
    Rig rig; // no cameras: the window opens on an empty list
};

} // namespace

// "-a" is found as a substring of any argument ("xy-az" counts) and is case-sensitive ("-A" does
// not count). With no switch the main window is built and its title ends in a version; the
// administration window's title has no version.
TEST_F(Program, AdministrationSwitchIsAnySubstringDashA)
{
    struct Case
    {
        QList<QByteArray> arguments;
        bool administration;
    };
    const Case cases[] = {{{"-a"}, true}, {{"x", "xy-az"}, true}, {{"-A"}, false}, {{}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QString title;
        bool built = false;
        bool adminBuilt = false;
        // Each run closes its own window through closeWhenShown, so exec returns and the exit code
        // must be 0.
        EXPECT_EQ(run(
                      c.arguments,
                      [&](QuarnCameraControl& window) {
                          built = true;
                          closeWhenShown(window, title);
                      },
                      [&](QuarnAdmin& window) {
                          adminBuilt = true;
                          closeWhenShown(window, title);
                      }),
                  0);
        // For each case exactly one of the two windows may be built.
        EXPECT_EQ(built, !c.administration);
        EXPECT_EQ(adminBuilt, c.administration);
        EXPECT_EQ(title, c.administration ? "Quarn SDI Camera Control" : "Quarn SDI Camera Control 1.3.9.0");
    }
    // Start-up sets the application's organization name and creates the log file under HOME, which
    // the fixture has pointed at the temporary directory.
    EXPECT_EQ(QCoreApplication::organizationName(), "Norvale Inc.");
    EXPECT_TRUE(QFile::exists(home.filePath("Documents/Norvale/Quarn/Logs/quarn_sdi_ctrl_log.txt")));
}

TEST_F(Program, FailureAtStartUpEndsInACriticalBox)
{
    // The message box is answered automatically and its title, text and icon are recorded, so the
    // test does not block on it.
    auto box = GuiTest::answerNextMessageBox();
    // An exception thrown from the beforeShow hook becomes exit code -1, and its message becomes
    // the text of the box.
    EXPECT_EQ(run({}, [](QuarnCameraControl&) { COMMON_THROW("The window could not be built"); }), -1);
    ASSERT_TRUE(box->seen);
    EXPECT_EQ(box->title, "Quarn SDI Camera Control");
    EXPECT_EQ(box->text, "The window could not be built");
    EXPECT_EQ(box->icon, QMessageBox::Critical);
}

// The window is built directly, without start-up, so the test sets the organization name itself.
// Without it, the QSettings() calls below would not find the window's store.
TEST_F(Program, LogPageAndRememberedSettings)
{
    QCoreApplication::setOrganizationName("Norvale Inc.");
    rig.add("Quarn SDI-2K", "21000001", "d");
    QuarnCameraControl window(home.filePath("log.txt"));
    window.show();
    QStackedWidget* pages = window.findChild<QStackedWidget*>();
    QAction* refresh = nullptr;
    QAction* log = nullptr;
    // Any toolbar action other than "Refresh" is taken to be the log action; the ASSERT then
    // checks that both were found.
    for (QAction* action : window.findChild<QToolBar*>()->actions())
        (action->text() == "Refresh" ? refresh : log) = action;
    ASSERT_TRUE(refresh && log);
    EXPECT_EQ(refresh->toolTip(), "Rescan for cameras");
    EXPECT_EQ(log->toolTip(), "View log");

    // A known size is set first, so the test can check that leaving the log page brings the window
    // back to exactly this size.
    window.resize(640, 480);
    const QSize before = window.size();
    // The log page is index 1 of the stack. Showing it disables Refresh, swaps the tool tip and
    // grows the window to 800x600. Triggering it again restores all three.
    log->trigger();
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_EQ(log->toolTip(), "View camera controls");
    EXPECT_EQ(window.size(), QSize(800, 600));
    log->trigger();
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_EQ(log->toolTip(), "View log");
    EXPECT_EQ(window.size(), before);

    // Clicking the Sync page stores 5 under "ControlWidget". spinUntil is needed because the value
    // is written only after the event loop has run.
    QTest::mouseClick(pageButton(*window.controlPanel(), "Sync"), Qt::LeftButton);
    EXPECT_TRUE(spinUntil([] { return QSettings().value("ControlWidget").toInt() == 5; }))
        << "stored once the event loop ran";
    // The window's geometry is stored as well, as a non-empty byte array.
    EXPECT_FALSE(QSettings().value("Geometry").toByteArray().isEmpty());

    // Refresh keeps the page shown and the camera.
    refresh->trigger();
    // After the rescan, both the page index and the selected serial match the ones shown before
    // it.
    EXPECT_EQ(window.controlPanel()->currentControlWidget(), 5u);
    EXPECT_EQ(window.controlPanel()->serialNumber(), "21000001");
    EXPECT_EQ(QSettings().value("SerialNumber").toString(), "21000001");
}

namespace {

// The visible texts of `window` that its widgets cannot show whole at their
// present size, as "page: widget text".
QStringList cutTexts(QWidget& window, const QString& page)
{
    QStringList cut;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // Hidden widgets are skipped, which includes the widgets on the stacked pages that are not
        // current.
        if (!widget->isVisible())
            continue;
        const QFontMetrics metrics = widget->fontMetrics();
        QString text;
        int room = 0;
        int needed = 0;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // Word-wrapped labels, empty labels and pixmap labels are skipped, since their width
            // does not depend on a single line of text.
            if (label->wordWrap() || label->text().isEmpty() || !label->pixmap().isNull())
                continue;
            text = label->text();
            // The margin is subtracted on both sides. For multi-line text, the widest line is the
            // one that must fit.
            room = label->contentsRect().width() - 2 * label->margin();
            for (const QString& line : text.split('\n'))
                needed = std::max(needed, metrics.horizontalAdvance(line));
        } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
            text = check->text();
            // For check boxes and radio buttons, sizeHint already includes the indicator and
            // spacing, so it is compared with the whole widget width.
            room = check->width();
            needed = check->sizeHint().width();
        } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            text = radio->text();
            room = radio->width();
            needed = radio->sizeHint().width();
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            if (button->text().isEmpty())
                continue;
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = text = button->text();
            // For a push button, the room is the style's contents rectangle. The needed width
            // ignores the '&' mnemonic markers and, when the button has an icon, adds its width
            // plus 4 pixels.
            room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
            needed = metrics.horizontalAdvance(QString(text).remove('&'));
            if (!button->icon().isNull())
                needed += button->iconSize().width() + 4;
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            if (combo->currentText().isEmpty())
                continue;
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            option.currentText = combo->currentText();
            text = option.currentText;
            // For a combo box, only the edit field takes text, so the arrow's width is not counted
            // as room.
            room = combo->style()
                       ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
                       .width();
            needed = metrics.horizontalAdvance(text);
        } else {
            continue;
        }
        // Each entry reads like "camera Sync: text (40 of 52)", meaning 40 pixels of room for 52
        // pixels needed.
        if (needed > room)
            cut << QString("%1: %2 (%3 of %4)").arg(page, text).arg(room).arg(needed);
    }
    return cut;
}

} // namespace

// Every simulated camera configuration is added to the rig. Each camera is selected in turn, each
// of its page buttons is clicked, and the texts that do not fit are collected. On failure, the
// message lists every one of them.
TEST_F(Program, EveryPageShowsItsTextsWholeAtTheWindowsSize)
{
    QCoreApplication::setOrganizationName("Norvale Inc.");
    for (const CamSim::CameraConfig& config : CamSim::loadConfig(QUARN_SDI_CTRL_CAMERAS))
        rig.addPort(CamSim::makeCamera(config));
    QuarnCameraControl window(home.filePath("log.txt"));
    window.show();
    QuarnSdiGui& panel = *window.controlPanel();
    QStringList cut;
    for (int camera = 0; camera < cameraList(panel)->count(); ++camera) {
        cameraList(panel)->setCurrentIndex(camera);
        // Every camera in the list must be selected successfully, or the remaining pages cannot be
        // checked.
        ASSERT_TRUE(panel.selectCamera(115200, true));
        for (ControlWidgetButton* button : panel.findChildren<ControlWidgetButton*>()) {
            const QString page = cameraList(panel)->currentText() + " " + button->text();
            QTest::mouseClick(button, Qt::LeftButton);
            // The 20 ms spin lets the layout settle before the widgets are measured.
            spin(20);
            cut << cutTexts(window, page);
        }
    }
    EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
}

TEST_F(Program, SwitchingPagesGrowsTheWindowOnlyWhereAPageNeedsMore)
{
    // The page buttons stay under the mouse: a smaller page leaves the window
    // as it is, a larger one makes it grow.
    QCoreApplication::setOrganizationName("Norvale Inc.");
    rig.add("Quarn SDI-2K-ENR", "2A001203", "44");
    QuarnCameraControl window(home.filePath("log.txt"));
    window.show();
    QuarnSdiGui& panel = *window.controlPanel();
    QSize before = window.size();
    // The walk ends back on "General", so the last step checks a return to a page already shown.
    for (const char* page : {"Output", "General", "Exp/Gain", "Sync", "Gamma/LUT", "Advanced", "General"}) {
        SCOPED_TRACE(page);
        QAbstractButton* button = pageButton(panel, page);
        // The button's place is taken in window coordinates before the click, to compare it with
        // the place after the page has changed.
        const QPoint place = button->mapTo(&window, QPoint(0, 0));
        QTest::mouseClick(button, Qt::LeftButton);
        spin(20);
        const QSize now = window.size();
        const QSize needed = window.minimumSizeHint();
        // The window never shrinks and always reaches its minimum size hint.
        EXPECT_GE(now.width(), std::max(before.width(), needed.width()));
        EXPECT_GE(now.height(), std::max(before.height(), needed.height()));
        // The size and button position are checked only when the old size already met the new
        // page's minimum. Only then must the window stay as it was, keeping the button under the
        // mouse.
        if (before.width() >= needed.width() && before.height() >= needed.height()) {
            EXPECT_EQ(now.width(), before.width()) << "the page fits the window as it was";
            EXPECT_EQ(now.height(), before.height()) << "the page fits the window as it was";
            EXPECT_EQ(pageButton(panel, page)->mapTo(&window, QPoint(0, 0)), place);
        }
        // Each step is compared with the size left by the step before it, not with the starting
        // size.
        before = now;
    }
}
