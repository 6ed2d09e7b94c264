// The Sync page on simulated cameras: the "syd" status on the page and on
// its page button, what is redrawn and logged, the mode buttons offered and
// what choosing a mode sends.

#include "tests/quarn_sdi_gui/page_test_support.h"

#include <QTemporaryDir>

using namespace SdiTest;
using namespace PageTest;

namespace {

// The two status texts the tests compare against: polls answering "4" and "1" to "syd" put them on
// the page.
const QString locked = "Camera locked to external sync signal";
const QString notDetected = "External sync signal not detected";

// Each test opens one SDI-2K camera on the rig, which holds the poll, so "syd" is only read when a
// test calls onTimeout itself.
class SyncPage : public ::testing::Test
{
protected:
    // The log capture is installed and the file settings are set on the camera before the panel is
    // built, so the panel's connection reads those settings and its records are caught. For
    // example, {"syn", "0,0,3"} offers four sync modes.
    void open(const std::string& version = "f",
              std::vector<std::pair<std::string, std::string>> fileSettings = {})
    {
        capture = GuiTest::LogCapture::install();
        camera = &rig.add("Quarn SDI-2K", "21000001", version);
        for (const auto& [key, value] : fileSettings)
            camera->setSetting(key, value);
        panel = std::make_unique<QuarnSdiGui>(false, QString(), QuarnSdiGui::General, nullptr);
        panel->show();
        ASSERT_TRUE(panel->getSettings().connected);
        // The Sync Status group must hold exactly two labels: the first shows the icon and the
        // second shows the text.
        const QList<QLabel*> labels = group(*panel, "Sync Status")->findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 2);
        icon = labels[0];
        text = labels[1];
        button = pageButton(*panel, "Sync");
    }

    // One poll cycle with the camera answering `reply` to "syd".
    void poll(const std::string& reply)
    {
        CamSim::setSyncReply(*camera, reply);
        panel->onTimeout();
    }

    // Collects the texts of level-7 records from index `first` on. Callers pass the capture's size
    // taken just before a step, so only that step's records count.
    QStringList records7Since(std::size_t first) const
    {
        QStringList out;
        const auto all = capture->all();
        for (std::size_t i = first; i < all.size(); ++i)
            if (all[i].level == 7)
                out << all[i].text;
        return out;
    }

    // The rig is declared first, so it is built before the panel and destroyed after it, and the
    // panel never outlives the ports it found.
    Rig rig;
    std::shared_ptr<GuiTest::LogCapture> capture;
    CamSim::Camera* camera = nullptr;
    std::unique_ptr<QuarnSdiGui> panel;
    QLabel* icon = nullptr;
    QLabel* text = nullptr;
    QAbstractButton* button = nullptr;
};

} // namespace

TEST_F(SyncPage, StatusRepliesOnThePageAndItsButton)
{
    open();
    // The refresh when the panel opens has already run one poll cycle, so the status is shown
    // before any test poll.
    EXPECT_EQ(text->text(), "External sync is disabled") << "the refresh's poll cycle";
    struct Case
    {
        std::string reply;
        QString shown; // empty: an invalid response
    };
    // Reply 4 is accepted bare, in parentheses or with a second field after a comma. Replies 3,
    // "abc", "" and "4x" are invalid, and an empty `shown` marks them.
    const Case cases[] = {
        {"4", locked}, {"(4)", locked}, {"4,0", locked}, {"2", "External sync signal has wrong frequency"},
        {"3", ""},     {"abc", ""},     {"", ""},        {"4x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // Every case starts from "not detected", so a valid reply must change the text and an
        // invalid one must blank it.
        poll("1");
        ASSERT_EQ(text->text(), notDetected);
        const std::size_t before = capture->all().size();
        poll(c.reply);
        EXPECT_EQ(text->text(), c.shown);
        EXPECT_EQ(icon->pixmap().isNull(), c.shown.isEmpty());
        if (c.shown.isEmpty()) {
            // The page button keeps what it showed last.
            EXPECT_EQ(button->toolTip(), notDetected);
            // The logged reply has its parentheses removed and its commas turned into spaces. For
            // example, "abc" gives: Command "syd" returned an invalid response "abc".
            QString normalised = QString::fromStdString(c.reply).remove('(').remove(')').replace(',', ' ');
            const QString invalid = "Command \"syd\" returned an invalid response \"" + normalised + "\"";
            EXPECT_EQ(records7Since(before), (QStringList{invalid, "Failed to get sync status. " + invalid}));
        } else {
            EXPECT_EQ(button->toolTip(), c.shown);
            EXPECT_EQ(icon->pixmap().height(), 30);
            EXPECT_TRUE(records7Since(before).isEmpty());
        }
        EXPECT_FALSE(button->icon().isNull());
    }
}

TEST_F(SyncPage, OnlyAChangedStatusIsRedrawn)
{
    open();
    poll("1");
    // The label is overwritten so that a redraw would show: repeating the same status must leave
    // "as drawn" in place.
    text->setText("as drawn");
    std::size_t before = capture->all().size();
    poll("1");
    EXPECT_EQ(text->text(), "as drawn") << "the same status again";
    EXPECT_EQ(capture->all().size(), before) << "and nothing logged";

    // Rejecting "syd" makes the poll's command fail. The fault is cleared right after that one
    // poll, so later polls get answers again.
    camera->updateFaults([](CamSim::Faults& f) { f.reject.insert("syd"); });
    before = capture->all().size();
    panel->onTimeout();
    camera->updateFaults([](CamSim::Faults& f) { f.reject.clear(); });
    EXPECT_EQ(text->text(), "");
    EXPECT_TRUE(icon->pixmap().isNull());
    const QStringList failed = records7Since(before);
    // The failure logs three level-7 records, and only the last two are checked.
    ASSERT_EQ(failed.size(), 3);
    EXPECT_EQ(failed[1], "Command \"syd\" command failed");
    EXPECT_EQ(failed[2], "Failed to get sync status. Command \"syd\" command failed");

    before = capture->all().size();
    poll("-1");
    EXPECT_EQ(text->text(), "") << "-1 is what the empty display stands for";
    EXPECT_EQ(capture->all().size(), before);
    // After the failure blanked the display, the same "1" as before counts as a change and is
    // drawn again.
    poll("1");
    EXPECT_EQ(text->text(), notDetected) << "redrawn after the failure";

    // The button shows the status whatever page is open; releasing the camera clears it.
    EXPECT_EQ(panel->currentControlWidget(), unsigned(QuarnSdiGui::General));
    EXPECT_EQ(button->toolTip(), notDetected);
    panel->releaseCamera();
    EXPECT_TRUE(button->icon().isNull());
    EXPECT_EQ(button->toolTip(), "Manage external sync settings");
}

TEST_F(SyncPage, ThePageButtonKeepsTheStatusThroughARefresh)
{
    // Loading a configuration ends in a refresh, which makes the page
    // buttons anew; the poll finds the status unchanged and draws nothing.
    open();
    poll("4");
    ASSERT_FALSE(button->icon().isNull());
    // The configuration file names only the model and one more line. The dialog hook returns its
    // path, so no file dialog opens.
    QTemporaryDir dir;
    QFile file(dir.filePath("empty.cfg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Quarn SDI-2K\n15\n");
    file.close();
    panel->setFileDialog(
        [&](QWidget*, const QString&, const QString&, const QString&) { return file.fileName(); });
    QTest::mouseClick(pageButton(*panel, "Advanced"), Qt::LeftButton);
    // The answer is armed before the click because the "Configuration loaded!" box is modal and
    // would block the click's return.
    auto box = GuiTest::answerNextMessageBox();
    QTest::mouseClick(withToolTip<QPushButton>(*panel, "Load current configuration from file"),
                      Qt::LeftButton);
    ASSERT_TRUE(box->seen);
    EXPECT_EQ(box->text, "Configuration loaded!");
    // The button is looked up again on each of the two cycles: right after the load, and after one
    // more poll answering "4".
    for (int cycle = 0; cycle < 2; ++cycle) {
        button = pageButton(*panel, "Sync");
        EXPECT_FALSE(button->icon().isNull()) << cycle;
        EXPECT_EQ(button->toolTip(), locked) << cycle;
        poll("4");
    }
}

TEST_F(SyncPage, ChoosingAModeSendsItOnceAndARejectedOneRereads)
{
    open("f", {{"syn", "0,0,3"}});
    QTest::mouseClick(button, Qt::LeftButton);
    QGroupBox* modes = group(*panel, "External Sync");
    EXPECT_EQ(visibleIn(modes), (QStringList{"Disabled", "Output on sync", "Always output", "Internal"}));
    EXPECT_EQ(withText<QRadioButton>(*modes, "Internal")->toolTip(),
              "Enabled, start output only with valid tri-level sync input\n"
              "and use internal sync clock for clock synthesizer reference");
    // The log is cleared so that only the click's commands remain: "syn 1", then the poll cycle's
    // "ser" and "syd".
    camera->clearCommandLog();
    QTest::mouseClick(withText<QRadioButton>(*modes, "Output on sync"), Qt::LeftButton);
    EXPECT_EQ(camera->commandLog(), (std::vector<std::string>{"syn 1", "ser", "syd"}))
        << "then one poll cycle";
    camera->clearCommandLog();
    // Clicking the mode already checked sends nothing.
    QTest::mouseClick(withText<QRadioButton>(*modes, "Output on sync"), Qt::LeftButton);
    EXPECT_TRUE(camera->commandLog().empty()) << "the mode in force";

    // Once "syn 3" is rejected, the page rereads and checks the camera's mode again, and the
    // simulator's "syn" stays 1.
    camera->updateFaults([](CamSim::Faults& f) { f.reject.insert("syn"); });
    QTest::mouseClick(withText<QRadioButton>(*modes, "Internal"), Qt::LeftButton);
    camera->updateFaults([](CamSim::Faults& f) { f.reject.clear(); });
    const std::vector<std::string> sent = sentBy(*camera);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], "syn 3");
    EXPECT_EQ(sent[1], "gcp");
    EXPECT_EQ(checkedIn(modes), QStringList{"Output on sync"}) << "the camera's mode";
    EXPECT_EQ(CamSim::controlValue(*camera, "syn"), 1);
}

TEST_F(SyncPage, ModesAndShiftOfferedByTheCamera)
{
    struct Case
    {
        const char* version;
        const char* syn;
        QStringList modes;
        bool shift;
    };
    // The third field of "syn" sets how many modes follow "Disabled": 1 gives two buttons, 2 gives
    // three, 3 gives four. Sync Shift shows for version "f" and not for "5".
    const Case cases[] = {
        {"f", "0,0,1", {"Disabled", "Output on sync"}, true},
        {"f", "0,0,2", {"Disabled", "Output on sync", "Always output"}, true},
        {"5", "0,0,3", {"Disabled", "Output on sync", "Always output", "Internal"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.syn);
        // Each case gets its own rig, so its panel finds only this camera. The panel, declared
        // after the rig, is destroyed first.
        Rig own;
        own.add("Quarn SDI-2K", "21000001", c.version).setSetting("syn", c.syn);
        QuarnSdiGui gui(false, QString(), QuarnSdiGui::Sync, nullptr);
        gui.show();
        EXPECT_EQ(visibleIn(group(gui, "External Sync")), c.modes);
        EXPECT_EQ(group(gui, "Sync Shift")->isVisible(), c.shift);
    }
}
