// The General page on simulated cameras: what it shows of each camera, the
// video formats it offers, and its actions, used as a user would: choosing
// combo items, pressing the buttons, answering the dialogs.

#include "tests/quarn_sdi_gui/sdi_rig.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace SdiTest;

namespace {

// These four tool tips are how the tests find the profile combos. Each must match the panel's text
// exactly, or byToolTip records a failure and returns null.
const char* const powerUpTip = "Set the power-up profile to factory default or a stored user profile";
const char* const loadTip = "Load camera settings from a stored user profile";
const char* const saveTip = "Save camera settings to a stored user profile";
const char* const renameTip = "Rename a stored user profile";

// Searches the whole subtree of panel and returns the first child of type W whose tool tip equals
// tip. If none matches, it records a non-fatal failure and returns null, so the calling test goes
// on holding a null pointer.
template <class W> W* byToolTip(QWidget& panel, const QString& tip)
{
    for (W* w : panel.findChildren<W*>())
        if (w->toolTip() == tip)
            return w;
    ADD_FAILURE() << "no widget with tool tip " << tip.toStdString();
    return nullptr;
}

// Works like byToolTip but matches text(), so W must have a text() member, as QPushButton and
// QCheckBox do. When two children share a text, the first in findChildren order wins.
template <class W> W* byText(QWidget& panel, const QString& text)
{
    for (W* w : panel.findChildren<W*>())
        if (w->text() == text)
            return w;
    ADD_FAILURE() << "no widget with text " << text.toStdString();
    return nullptr;
}

// Used by every test that reads or changes the video format.
QComboBox* formatCombo(QWidget& panel)
{
    return byToolTip<QComboBox>(panel, "Video format");
}

// Chooses item `index` with the mouse in the combo's list.
void choose(QComboBox* combo, int index)
{
    // Opening the popup lays out the list view, so visualRect gives the item's real place on
    // screen. Clicking its centre goes through the same path as a user's click, which
    // setCurrentIndex would skip.
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    const QRect item = view->visualRect(view->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    // An ASSERT in a void helper only returns from choose, so the calling test keeps running after
    // a failed choice.
    ASSERT_EQ(combo->currentIndex(), index);
}

// Gives the item texts in order, so a whole list can be compared in one EXPECT_EQ; an empty combo
// gives an empty list.
QStringList items(QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// Closes and notes every modal dialog that shows while it lives: the actions
// that must show nothing are run under it.
class NoDialog
{
public:
    // The check runs every 10 ms on the Qt event loop, so it sees dialogs only while something
    // spins that loop, such as a modal dialog's own exec or spin.
    NoDialog()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // The record is the window title, followed by the message text for a QMessageBox or by
            // nothing for other modal widgets. Closing the widget ends its event loop, so the
            // action under test can finish.
            if (QWidget* modal = QApplication::activeModalWidget()) {
                seen << modal->windowTitle() + ": " +
                            (qobject_cast<QMessageBox*>(modal) ? qobject_cast<QMessageBox*>(modal)->text()
                                                               : "");
                modal->close();
            }
        });
        timer.start(10);
    }
    QStringList seen;

private:
    // The timer is a member, so polling stops when the guard leaves scope.
    QTimer timer;
};

class GeneralPage : public ::testing::Test
{
protected:
    // The camera is added before the panel is built, and the panel must report connected at once
    // or the test stops. 4K models get "0" as the fourth argument and all others get "10".
    void open(const std::string& model, const std::string& version, const std::string& serial = "21000001")
    {
        camera = &rig.add(model, serial, version, model.find("4K") != std::string::npos ? "0" : "10");
        panel = std::make_unique<QuarnSdiGui>(false, QString(), 0, nullptr);
        panel->show();
        ASSERT_TRUE(panel->getSettings().connected);
    }

    // Presses `button` with the item `position` chosen in `combo`, answering the message box.
    std::shared_ptr<GuiTest::SeenBox> press(const char* comboTip, int position, const char* button)
    {
        // The choice is made before the log is cleared, so commands sent by the choice itself are
        // not counted. The message box answer is armed before the click, because the modal box
        // runs its own loop inside mouseClick.
        choose(byToolTip<QComboBox>(*panel, comboTip), position);
        camera->clearCommandLog();
        auto box = GuiTest::answerNextMessageBox();
        QTest::mouseClick(byText<QPushButton>(*panel, button), Qt::LeftButton);
        return box;
    }

    // What the camera received, without the one-second poll's commands: a
    // dialog's event loop may run the poll at any time.
    std::vector<std::string> sent() const
    {
        // Keeps the log's order, so tests can check positions such as "gcp" at entry 1.
        std::vector<std::string> out;
        for (const std::string& command : camera->commandLog())
            if (command != "ser" && command != "syd")
                out.push_back(command);
        return out;
    }

    // Members are destroyed in reverse order, so panel goes before rig, while the simulated
    // cameras still exist.
    Rig rig;
    // Points at a camera owned by rig; it is null until open runs.
    CamSim::Camera* camera = nullptr;
    std::unique_ptr<QuarnSdiGui> panel;
};

} // namespace

TEST_F(GeneralPage, VideoFormatListsPerModelAndFirmware)
{
    struct Case
    {
        const char* model;
        const char* version;
        int count;
        QString first;
        QString last;
    };
    // Each case gives the count and the first and last names for one model and firmware. The
    // 2K-ENR at "8" stops at 1080p60, while firmware "a" reaches 2048p60.
    const Case cases[] = {
        {"Quarn SDI-4K", "1", 18, "UHDp23.98", "4Kp60"},    {"Quarn SDI-4K", "2", 18, "UHDp23.98", "4Kp60"},
        {"Quarn SDI-2K-ENR", "8", 16, "720p50", "1080p60"}, {"Quarn SDI-2K", "9", 26, "720p23.98", "2048p60"},
        {"Quarn SDI-2K-ENR", "a", 34, "720p50", "2048p60"}, {"Quarn SDI-2K", "d", 29, "720p23.98", "2048p60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.version);
        // Each case gets a fresh rig and page, so the page sees only that case's camera and the
        // fixture's rig stays empty.
        Rig own;
        CamSim::Camera& cam = own.add(c.model, "21000001", c.version, "0");
        (void)cam;
        QuarnSdiGui page(false, QString(), 0, nullptr);
        QComboBox* formats = formatCombo(page);
        ASSERT_EQ(formats->count(), c.count);
        EXPECT_EQ(formats->itemText(0), c.first);
        EXPECT_EQ(formats->itemText(c.count - 1), c.last);
        for (int i = 0; i < formats->count(); ++i) {
            // Item data is the format number. Every item's text must equal the shared name for its
            // number: videoFormatName4K for 4K models and videoFormatName for the others.
            const unsigned data = formats->itemData(i).toUInt();
            EXPECT_EQ(formats->itemText(i), QString(c.model).contains("4K")
                                                ? QuarnCommon::videoFormatName4K(data)
                                                : QuarnCommon::videoFormatName(int(data)));
        }
        // When 1080i50 is listed it must sit directly before 1080p50, and the last check requires
        // it to be listed only for firmware "a" and "d".
        const int interlaced = formats->findText("1080i50");
        if (interlaced >= 0) {
            EXPECT_EQ(formats->itemText(interlaced + 1), "1080p50");
        }
        EXPECT_EQ(interlaced >= 0, std::string(c.version) == "a" || std::string(c.version) == "d");
    }

    // With no camera the combo is empty. The same page then tests is2KOr4KModel on model strings
    // written straight into its settings.
    QuarnSdiGui none(false, QString(), 0, nullptr);
    EXPECT_EQ(formatCombo(none)->count(), 0) << "no camera, no formats";
    // The cases fix the accepted forms: "2k" in lower case passes, an all lower-case "quarn
    // sdi-4k" fails, and so do another model and the empty string.
    const std::pair<const char*, bool> models[] = {{"Quarn SDI-2K", true},   {"Quarn SDI-2k", true},
                                                   {"Quarn SDI-4K", true},   {"quarn sdi-4k", false},
                                                   {"Quarn SDI-UHD", false}, {"", false}};
    for (const auto& [model, expected] : models) {
        none.getSettings().model = model;
        EXPECT_EQ(none.is2KOr4KModel(), expected) << model;
    }
}

TEST_F(GeneralPage, ShowsTheCamera)
{
    struct Case
    {
        const char* model;
        const char* version;
        QString firmware;
        QString noise; // empty: the row is hidden
        bool raw;
        bool interleave;
    };
    // Serial "21a00001" must show as "21A00001", and firmware "4" as "04" and "d" as "0D": two
    // upper-case digits.
    const Case cases[] = {
        {"Quarn SDI-2K", "4", "04", "Basic", false, false},
        {"Quarn SDI-2K", "9", "09", "Basic", true, false},
        {"Quarn SDI-2K", "d", "0D", "Basic", true, false},
        {"Quarn SDI-2K-ENR", "44", "44", "Enhanced", true, false},
        {"Quarn SDI-4K", "1", "01", "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.version);
        Rig own;
        own.add(c.model, "21a00001", c.version, "0");
        QuarnSdiGui page(false, QString(), 0, nullptr);
        page.show();
        // The labels are taken by position in findChildren order: 0 model, 1 serial, 2 firmware, 3
        // noise. Any CameraInfoLabel added before them shifts these indexes.
        auto* noise = page.findChildren<CameraInfoLabel*>().at(3);
        // The noise row's caption belongs to the form layout, so hiding the row must hide both the
        // field and its caption; both are checked below.
        auto* form = qobject_cast<QFormLayout*>(noise->parentWidget()->layout());
        EXPECT_EQ(page.findChildren<CameraInfoLabel*>().at(0)->text(), c.model);
        EXPECT_EQ(page.findChildren<CameraInfoLabel*>().at(1)->text(), "21A00001");
        EXPECT_EQ(page.findChildren<CameraInfoLabel*>().at(2)->text(), c.firmware);
        EXPECT_EQ(noise->isVisible(), !c.noise.isEmpty());
        EXPECT_EQ(form->labelForField(noise)->isVisible(), !c.noise.isEmpty());
        if (!c.noise.isEmpty()) {
            EXPECT_EQ(noise->text(), c.noise);
        }
        // Among these cases, Raw is hidden only for 2K firmware "4", and Interleave shows only on
        // the 4K.
        EXPECT_EQ(byText<QCheckBox>(page, "Raw")->isVisible(), c.raw);
        EXPECT_EQ(byText<QCheckBox>(page, "Interleave")->isVisible(), c.interleave);
    }
}

TEST_F(GeneralPage, ProfileCombosAndThePowerUpChoice)
{
    open("Quarn SDI-4K", "2");
    // The power-up and load lists start with "Factory Default Profile", so index i there is
    // profile i. The save and rename lists start at Profile 1, so index i there is profile i+1.
    QStringList names;
    for (int i = 1; i <= 8; ++i)
        names << QString("Profile %1").arg(i);
    EXPECT_EQ(items(byToolTip<QComboBox>(*panel, powerUpTip)),
              QStringList("Factory Default Profile") + names);
    EXPECT_EQ(items(byToolTip<QComboBox>(*panel, loadTip)), QStringList("Factory Default Profile") + names);
    EXPECT_EQ(items(byToolTip<QComboBox>(*panel, saveTip)), names);
    EXPECT_EQ(items(byToolTip<QComboBox>(*panel, renameTip)), names);
    EXPECT_EQ(byToolTip<QComboBox>(*panel, powerUpTip)->currentIndex(), 0) << "factory default";

    // Choices survive a refresh; the power-up choice follows the camera.
    byToolTip<QComboBox>(*panel, saveTip)->setCurrentIndex(5);
    // The camera's power-up value 3 selects index 3 (Profile 3) after the refresh, while the save
    // combo keeps the user's index 5.
    CamSim::setControlValue(*camera, "pup", 3);
    panel->updateAll(true);
    EXPECT_EQ(byToolTip<QComboBox>(*panel, saveTip)->currentIndex(), 5);
    EXPECT_EQ(byToolTip<QComboBox>(*panel, powerUpTip)->currentIndex(), 3);

    // A power-up number that names no profile selects nothing, and "Set" then sends nothing.
    CamSim::setControlValue(*camera, "pup", 0x12);
    panel->updateAll(true);
    EXPECT_EQ(byToolTip<QComboBox>(*panel, powerUpTip)->currentIndex(), -1);
    camera->clearCommandLog();
    // The guard is made before the click, so any message from Set would be closed and noted
    // instead of blocking the test.
    NoDialog guard;
    QTest::mouseClick(byText<QPushButton>(*panel, "Set"), Qt::LeftButton);
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(guard.seen.isEmpty());
}

TEST_F(GeneralPage, ProfileActions)
{
    open("Quarn SDI-2K", "d");
    struct Case
    {
        const char* comboTip;
        int position;
        const char* button;
        std::vector<std::string> sent;
        QString message;
    };
    // Power-up and load index 0 is the factory default, sent as "pup f" and "fac", and index 8 is
    // profile 8. Save index 0 is profile 1 ("sav 1") and index 7 is profile 8. Each load is
    // followed by the re-read "gcp".
    const Case cases[] = {
        {powerUpTip, 0, "Set", {"pup f"}, "Power up profile set to \"Factory Default Profile\""},
        {powerUpTip, 8, "Set", {"pup 8"}, "Power up profile set to \"Profile 8\""},
        {loadTip,
         0,
         "Load",
         {"fac", "gcp"},
         "Current settings loaded from \"Factory Default Profile\" profile"},
        {loadTip, 8, "Load", {"lod 8", "gcp"}, "Current settings loaded from \"Profile 8\" profile"},
        {saveTip, 0, "Save", {"sav 1"}, "Current settings saved to \"Profile 1\" profile"},
        {saveTip, 7, "Save", {"sav 8"}, "Current settings saved to \"Profile 8\" profile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        auto box = press(c.comboTip, c.position, c.button);
        ASSERT_TRUE(box->seen);
        EXPECT_EQ(box->text, c.message);
        EXPECT_EQ(box->title, "Quarn SDI Camera Control");
        EXPECT_EQ(box->icon, QMessageBox::Information);
        const auto log = sent();
        // Only the leading commands are compared, since more may follow them in the log.
        ASSERT_GE(log.size(), c.sent.size());
        EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + long(c.sent.size())), c.sent);
    }
    // The last power-up choice was index 8, so the record ends at 8.
    EXPECT_EQ(panel->getSettings().pup, 8u);

    // Rejected: a re-read, and no message.
    for (const char* rejected : {"pup", "sav", "lod"}) {
        SCOPED_TRACE(rejected);
        // Each pass makes the camera reject only the command under test. The list is cleared after
        // the loop so the fault does not reach the rest of the test.
        camera->updateFaults([rejected](CamSim::Faults& f) { f.reject = {rejected}; });
        const char* tip = std::string(rejected) == "pup"   ? powerUpTip
                          : std::string(rejected) == "sav" ? saveTip
                                                           : loadTip;
        // Index 2 means profile 2 for power-up and load and profile 3 for save; the check does not
        // depend on which.
        choose(byToolTip<QComboBox>(*panel, tip), 2);
        camera->clearCommandLog();
        NoDialog guard;
        QTest::mouseClick(byText<QPushButton>(*panel, std::string(rejected) == "pup"   ? "Set"
                                                      : std::string(rejected) == "sav" ? "Save"
                                                                                       : "Load"),
                          Qt::LeftButton);
        // Lets queued work run while the guard still watches, so a late dialog would be noted.
        spin(50);
        EXPECT_TRUE(guard.seen.isEmpty()) << guard.seen.join("; ").toStdString();
        // The rejected command is entry 0, and the re-read "gcp" must follow it at entry 1.
        ASSERT_GE(sent().size(), 2u);
        EXPECT_EQ(sent()[1], "gcp");
    }
    camera->updateFaults([](CamSim::Faults& f) { f.reject.clear(); });
}

TEST_F(GeneralPage, Rename)
{
    open("Quarn SDI-2K", "d");
    struct Case
    {
        const char* name;
        QString typed;
        bool accept;
        int sent;        // commands
        QString message; // empty: none
    };
    // Same name, empty and cancelled send and show nothing. Thirty-one characters is accepted and
    // sends 33 commands. Thirty-two characters, a control character or a character outside Latin-1
    // sends nothing and shows the failure message.
    const Case cases[] = {
        {"same name", "Profile 2", true, 0, ""},
        {"empty name", "", true, 0, ""},
        {"cancelled", "New", false, 0, ""},
        {"31 characters", QString(31, 'n'), true, 33,
         "Profile \"Profile 2\" renamed to \"" + QString(31, 'n') + "\""},
        {"32 characters", QString(32, 'm'), true, 0, "Profile rename failed!"},
        {"a control character", "a\tb", true, 0, "Profile rename failed!"},
        {"outside Latin-1", "Studio \u20ac1", true, 0, "Profile rename failed!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QComboBox* combo = byToolTip<QComboBox>(*panel, renameTip);
        // Rename index 1 is Profile 2, whose current name the dialog must offer as its start
        // value.
        choose(combo, 1);
        const QString before = combo->currentText();
        camera->clearCommandLog();
        // Answers the input dialog when it shows: it checks the prompt and start value, types the
        // case's text, then accepts or rejects.
        GuiTest::whenModalShown<QInputDialog>([&c, before](QInputDialog* dialog) {
            EXPECT_EQ(dialog->labelText(), "Please enter a new name for the profile");
            EXPECT_EQ(dialog->textValue(), before);
            dialog->setTextValue(c.typed);
            c.accept ? dialog->accept() : dialog->reject();
        });
        std::shared_ptr<GuiTest::SeenBox> box;
        std::unique_ptr<NoDialog> guard;
        // Each case uses either a guard or an armed message box answer, never both, depending on
        // whether it expects a message.
        if (c.message.isEmpty())
            guard = std::make_unique<NoDialog>();
        else
            box = GuiTest::answerNextMessageBox();
        QTest::mouseClick(byText<QPushButton>(*panel, "Rename"), Qt::LeftButton);
        spin(50);
        EXPECT_EQ(int(sent().size()), c.sent);
        if (box) {
            EXPECT_TRUE(box->seen);
            EXPECT_EQ(box->text, c.message);
        } else {
            // the input dialog was closed by the test; nothing else may show
            EXPECT_LE(guard->seen.size(), 0);
        }
    }
    // Only the 31-character name was accepted, so slot 2 now holds it everywhere. It sits at index
    // 2 in the power-up and load combos, where the factory default comes first, and at index 1 in
    // the save and rename combos, and the camera's slot has it too.
    const QString renamed(31, 'n');
    EXPECT_EQ(byToolTip<QComboBox>(*panel, powerUpTip)->itemText(2), renamed);
    EXPECT_EQ(byToolTip<QComboBox>(*panel, loadTip)->itemText(2), renamed);
    EXPECT_EQ(byToolTip<QComboBox>(*panel, saveTip)->itemText(1), renamed);
    EXPECT_EQ(byToolTip<QComboBox>(*panel, renameTip)->itemText(1), renamed);
    EXPECT_EQ(QString::fromStdString(CamSim::slotName(*camera, 2)), renamed);
}

TEST_F(GeneralPage, FormatAndOutputSwitches)
{
    open("Quarn SDI-2K", "d");
    QComboBox* formats = formatCombo(*panel);
    EXPECT_EQ(formats->currentText(), "1080p59.94") << "the camera's format (14)";
    camera->clearCommandLog();
    // Choosing the item that is already current must send nothing.
    choose(formats, formats->currentIndex());
    EXPECT_TRUE(sent().empty()) << "the format already set";
    // findData picks by format number. 26 is sent in hex as "vid 1a", followed by the re-read
    // "gcp", and the shown name becomes 1080i50.
    choose(formats, formats->findData(26));
    EXPECT_EQ(sent().at(0), "vid 1a");
    EXPECT_EQ(sent().at(1), "gcp");
    EXPECT_EQ(CamSim::controlValue(*camera, "vid"), 26);
    EXPECT_EQ(formats->currentText(), "1080i50");

    // Raw: a click sends the switch; a state equal to the record sends nothing; a rejected one is put back.
    QCheckBox* raw = byText<QCheckBox>(*panel, "Raw");
    camera->clearCommandLog();
    QTest::mouseClick(raw, Qt::LeftButton);
    EXPECT_EQ(sent(), std::vector<std::string>{"raw 1"});
    EXPECT_TRUE(panel->getSettings().raw);
    // Setting the record to false while the box stays checked makes the next click, to unchecked,
    // equal the record, so nothing is sent. updateAll then re-reads the camera, where raw is still
    // on, and checks the box again.
    panel->getSettings().raw = false;
    QTest::mouseClick(raw, Qt::LeftButton); // off, as the record already says
    EXPECT_EQ(sent().size(), 1u);
    panel->updateAll(true); // the camera still has raw on
    ASSERT_TRUE(raw->isChecked());
    // With "raw" rejected, the click still sends "raw 0" and the re-read, and the box returns to
    // the camera's state, checked.
    camera->updateFaults([](CamSim::Faults& f) { f.reject = {"raw"}; });
    camera->clearCommandLog();
    QTest::mouseClick(raw, Qt::LeftButton);
    EXPECT_TRUE(raw->isChecked()) << "the camera said no";
    EXPECT_EQ(sent().at(0), "raw 0");
    EXPECT_EQ(sent().at(1), "gcp");
    camera->updateFaults([](CamSim::Faults& f) { f.reject.clear(); });

    // A format the list does not offer (4:4:4 on a camera that is not enhanced) selects nothing.
    CamSim::setGcpReply(*camera, "vid 1d");
    ASSERT_TRUE(panel->updateAll(true));
    EXPECT_EQ(formats->currentIndex(), -1);
    EXPECT_EQ(panel->getSettings().vid, 29u);
}

TEST_F(GeneralPage, InterleaveOn4K)
{
    open("Quarn SDI-4K", "2");
    QCheckBox* interleave = byText<QCheckBox>(*panel, "Interleave");
    camera->clearCommandLog();
    QTest::mouseClick(interleave, Qt::LeftButton);
    EXPECT_EQ(sent(), std::vector<std::string>{"pin 1"});
}

TEST_F(GeneralPage, ResetGreysThePanelWhileTheCameraResets)
{
    open("Quarn SDI-2K", "d");
    // Records each enabled change of the panel together with how many "rst" commands the camera
    // had at that moment, so the order of greying and reset can be checked.
    struct EnabledWatch : QObject
    {
        CamSim::Camera* camera;
        QStringList seen;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::EnabledChange)
                seen << QString("%1 after %2 rst")
                            .arg(static_cast<QWidget*>(watched)->isEnabled() ? "enabled" : "disabled")
                            .arg(countOf(*camera, "rst"));
            // Returning false lets every event still reach the panel.
            return false;
        }
    } watch;
    watch.camera = camera;
    panel->installEventFilter(&watch);
    camera->clearCommandLog();
    QTest::mouseClick(byText<QPushButton>(*panel, "Reset"), Qt::LeftButton);
    panel->removeEventFilter(&watch);
    EXPECT_EQ(sent().at(0), "rst");
    EXPECT_EQ(sent().at(1), "gcp");
    ASSERT_GE(watch.seen.size(), 2);
    // The panel greys before rst is sent, and its last change, back to enabled, comes only after
    // the camera has had exactly one rst.
    EXPECT_EQ(watch.seen.first(), "disabled after 0 rst");
    EXPECT_EQ(watch.seen.last(), "enabled after 1 rst");
}

TEST_F(GeneralPage, ProfilesEndToEnd)
{
    open("Quarn SDI-2K", "d");
    QComboBox* formats = formatCombo(*panel);
    // Format 10 is saved into profile 3 (save index 2). The format is then changed to 12, and
    // loading index 3, which is profile 3 in the load list, must bring back 10.
    choose(formats, formats->findData(10));
    press(saveTip, 2, "Save"); // profile 3 holds 1080p25
    choose(formats, formats->findData(12));
    EXPECT_EQ(CamSim::controlValue(*camera, "vid"), 12);
    auto loaded = press(loadTip, 3, "Load");
    EXPECT_EQ(loaded->text, "Current settings loaded from \"Profile 3\" profile");
    EXPECT_EQ(CamSim::controlValue(*camera, "vid"), 10);
    EXPECT_EQ(formats->currentText(), "1080p25");

    // Power-up index 3 is profile 3. After a change to format 5 and a reset, the camera starts
    // with profile 3's format 10, and the panel shows that value and the power-up choice.
    press(powerUpTip, 3, "Set");
    choose(formats, formats->findData(5));
    QTest::mouseClick(byText<QPushButton>(*panel, "Reset"), Qt::LeftButton);
    EXPECT_EQ(CamSim::controlValue(*camera, "vid"), 10) << "the camera came up with profile 3";
    EXPECT_EQ(formats->currentText(), "1080p25");
    EXPECT_EQ(byToolTip<QComboBox>(*panel, powerUpTip)->currentIndex(), 3);
}

TEST_F(GeneralPage, ProfileNamesInMessagesArePlainText)
{
    // The camera added here is rig.lines[0], with slot 1 named with markup. The panel opens with a
    // second camera and is then switched to this one by serial, and camera is repointed to it.
    rig.add("Quarn SDI-2K", "21000009", "d");
    CamSim::setSlotName(rig.lines.back()->camera(), 1, "<b>Studio</b>");
    open("Quarn SDI-2K", "d", "21000001");
    panel->selectCameraBySerial("21000009", false);
    camera = &rig.lines[0]->camera();
    // Save index 0 is profile 1, the slot named with markup.
    choose(byToolTip<QComboBox>(*panel, saveTip), 0);
    Qt::TextFormat format = Qt::AutoText;
    QString text;
    GuiTest::whenModalShown<QMessageBox>([&](QMessageBox* box) {
        // The label is found by Qt's object name. If it is missing, the format is set to RichText
        // so the check fails.
        auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        format = label ? label->textFormat() : Qt::RichText;
        text = box->text();
        box->accept();
    });
    QTest::mouseClick(byText<QPushButton>(*panel, "Save"), Qt::LeftButton);
    EXPECT_EQ(text, "Current settings saved to \"<b>Studio</b>\" profile");
    EXPECT_EQ(format, Qt::PlainText) << "a name from the camera is not markup";
}
