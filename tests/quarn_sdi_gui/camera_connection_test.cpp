// Camera connection and the one-second poll, on simulated cameras found by
// the real search: selection and reading, one camera on two ports, status
// icons, a camera unplugged, plugged in, swapped or answering garbage, and
// the 4K camera that is never polled.

#include "camera_control/quarn_sdi_gui/main_window.h"
#include "tests/quarn_sdi_gui/sdi_rig.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <atomic>

using namespace SdiTest;

namespace {

std::vector<std::string> names(const char* prefix, int first, int last, int digits)
{
    std::vector<std::string> out;
    for (int slot = first; slot <= last; ++slot)
        out.push_back(prefix + QString("%1").arg(slot, digits, 16, QChar('0')).toStdString());
    return out;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(16, 16).toImage();
}

} // namespace

TEST(CameraConnection, SelectionReadsTheCameraThenPolls)
{
    Rig rig;
    CamSim::Camera& hd = rig.add("Quarn SDI-2K", "21000001", "d");
    CamSim::Camera& uhd = rig.add("Quarn SDI-4K", "40000002", "2", "0");
    auto first = std::make_unique<QuarnSdiGui>(true, "40000002", 0, nullptr);
    QuarnSdiGui& panel = *first;
    EXPECT_EQ(panel.serialNumber(), "40000002") << "the remembered camera, not the first";
    EXPECT_TRUE(panel.getSettings().connected);
    // The 4K camera: its names with two-digit slots, RGB LUT names included, and no poll.
    const std::vector<std::string> identify = {"cam", "ser", "ver", "err"};
    EXPECT_EQ(commandsOf(uhd), (identify + std::vector<std::string>{"gcp", "err"} + names("rnm ", 1, 18, 2)));
    uhd.clearCommandLog();
    rig.letPollRun();
    spin(1300);
    EXPECT_TRUE(commandsOf(uhd).empty()) << "a 4K camera is never polled";
    EXPECT_EQ(commandsOf(hd), identify);
    rig.letPollRun(false);

    panel.show();
    QComboBox* list = cameraList(panel);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Up); // the user picks the first camera
    ASSERT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(panel.serialNumber(), "21000001");
    EXPECT_EQ(commandsOf(hd), (identify + std::vector<std::string>{"gcp", "err"} + names("rnm ", 1, 12, 1) +
                               std::vector<std::string>{"ser", "syd"}))
        << "the refresh ends with one poll cycle";
    hd.clearCommandLog();
    rig.letPollRun();
    EXPECT_TRUE(spinUntil([&] { return countOf(hd, "ser") >= 1; })) << "then the timer polls";

    // A remembered camera that is gone: the first one is taken. (A port is
    // open to one program at a time, so the first panel goes.)
    first.reset();
    QuarnSdiGui other(false, "99999999", 0, nullptr);
    EXPECT_EQ(other.serialNumber(), "21000001");
}

// What the tests build on: while a rig lives, no tick of the poll timer
// reaches a panel, so a command log holds only what the test caused; a test
// of the poll lets the timer run.
TEST(CameraConnection, RigHoldsThePollUntilLetRun)
{
    Rig rig;
    CamSim::Camera& camera = rig.add("Quarn SDI-2K", "21000001", "d");
    QuarnSdiGui panel(false, QString(), 0, nullptr);
    camera.clearCommandLog();
    spin(1500);
    EXPECT_EQ(commandsOf(camera), std::vector<std::string>{}) << "a tick reached the panel";
    rig.letPollRun();
    EXPECT_TRUE(spinUntil([&] { return countOf(camera, "ser") > 0; }));
}

TEST(CameraConnection, NoCameraLeavesThePanelDisabled)
{
    Rig rig;
    QuarnSdiGui panel(false, "21000001", 0, nullptr);
    EXPECT_EQ(cameraList(panel)->count(), 0);
    EXPECT_FALSE(panel.isEnabled());
    EXPECT_EQ(panel.serialNumber(), "");
    EXPECT_FALSE(panel.selectCameraBySerial("21000001", true));
}

TEST(CameraConnection, OneCameraOnTwoPortsAndStatusIcons)
{
    auto capture = GuiTest::LogCapture::install();
    Rig rig;
    CamSim::Camera& twice = rig.add("Quarn SDI-2K", "21000001", "d", "10");
    rig.addPort(rig.lines[0]->cameraHandle());
    rig.add("Quarn SDI-2K", "21000002", "d", "11");
    rig.add("Quarn SDI-4K", "40000003", "2", "0");
    rig.add("Quarn SDI-4K", "40000004", "2", "10");
    (void)twice;
    QuarnSdiGui panel(false, QString(), 0, nullptr);
    QComboBox* list = cameraList(panel);
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->itemText(0), "Quarn SDI-2K 21000001");
    EXPECT_EQ(list->itemData(0).toString(), "21000001");
    EXPECT_TRUE(capture->contains(
        5, QString("Ignoring camera \"Quarn SDI-2K 21000001\" on port \"%1\"").arg(rig.path(1))));
    EXPECT_TRUE(
        capture->contains(5, QString("This camera has already been found on port \"%1\"").arg(rig.path(0))));

    const QImage good = iconImage(QIcon(":/images/icons/status_good.ico"));
    const QImage error = iconImage(QIcon(":/images/icons/status_error.ico"));
    ASSERT_FALSE(good.isNull());
    ASSERT_NE(good, error);
    const QImage expected[] = {good, error, good, error};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(iconImage(list->itemIcon(i)), expected[i]) << list->itemText(i).toStdString();
}

TEST(CameraConnection, UnpluggedCameraGreysThePanelUntilItAnswersAgain)
{
    auto capture = GuiTest::LogCapture::install();
    Rig rig;
    CamSim::Camera& camera = rig.add("Quarn SDI-2K", "21000001", "d");
    QuarnSdiGui panel(false, QString(), 0, nullptr);
    ASSERT_TRUE(panel.isEnabled());
    camera.updateFaults([](CamSim::Faults& f) { f.silent = true; });
    rig.letPollRun();
    EXPECT_TRUE(spinUntil([&] { return !panel.isEnabled(); })) << "greyed by the next poll";
    // Every failed poll logs once more, and the panel stays grey.
    rig.letPollRun(false);
    for (int poll = 0; poll < 2; ++poll) {
        const auto errors = capture->texts(7).size();
        panel.onTimeout();
        EXPECT_EQ(capture->texts(7).size(), errors + 1) << "one record a poll";
        EXPECT_FALSE(panel.isEnabled());
    }

    camera.clearCommandLog();
    camera.updateFaults([](CamSim::Faults& f) { f.silent = false; });
    rig.letPollRun();
    EXPECT_TRUE(spinUntil([&] { return panel.isEnabled(); }));
    EXPECT_EQ(countOf(camera, "ver"), 0) << "no rescan";
    EXPECT_EQ(panel.serialNumber(), "21000001");
}

TEST(CameraConnection, GarbageSerialNumberIsAFailedPoll)
{
    for (const std::string& garbage : {std::string(), std::string("#!*"), std::string("AB\x01")}) {
        SCOPED_TRACE(garbage);
        Rig rig;
        CamSim::Camera& camera = rig.add("Quarn SDI-2K", "21000001", "d");
        QuarnSdiGui panel(false, QString(), 0, nullptr);
        ASSERT_TRUE(panel.isEnabled());
        auto noisy = std::make_shared<std::atomic<bool>>(true);
        camera.addCommand("ser", [noisy, garbage](CamSim::Camera& c, const CamSim::Command&) {
            return CamSim::Answer::ack(*noisy ? garbage : c.identityLocked().serial);
        });
        camera.clearCommandLog();
        rig.letPollRun();
        EXPECT_TRUE(spinUntil([&] { return !panel.isEnabled(); }));
        EXPECT_EQ(countOf(camera, "ver"), 0) << "no rescan for noise";
        EXPECT_EQ(panel.serialNumber(), "21000001") << "the camera stays selected";
        *noisy = false;
        EXPECT_TRUE(spinUntil([&] { return panel.isEnabled(); })) << "the next tick tries again";
    }
}

// Identification takes any serial number text; the poll must keep such a
// camera, and find another one of its kind swapped in on the same port.
TEST(CameraConnection, SerialNumberWithPunctuationStaysSelected)
{
    Rig rig;
    CamSim::Camera& camera = rig.add("Quarn SDI-2K", "21c-00417", "d");
    QuarnSdiGui panel(false, QString(), 0, nullptr);
    ASSERT_EQ(panel.serialNumber(), "21C-00417");
    ASSERT_TRUE(panel.isEnabled());
    camera.clearCommandLog();
    rig.letPollRun();
    EXPECT_TRUE(spinUntil([&] { return countOf(camera, "ser") >= 1; }));
    EXPECT_TRUE(panel.isEnabled());
    EXPECT_EQ(countOf(camera, "ver"), 0) << "no rescan";

    CamSim::Identity swapped = camera.identity();
    swapped.serial = "21C/00418";
    camera.swapCamera(swapped);
    EXPECT_TRUE(spinUntil([&] { return panel.serialNumber() == "21C/00418"; }));
    EXPECT_TRUE(panel.getSettings().connected);
    EXPECT_TRUE(panel.isEnabled());
}

TEST(CameraConnection, SwappedCameraIsSelectedAndRemembered)
{
    WindowHome home;
    Rig rig;
    CamSim::Camera& camera = rig.add("Quarn SDI-2K", "21000001", "d");
    QuarnCameraControl window(home.logPath());
    window.show();
    QuarnSdiGui* panel = window.controlPanel();
    ASSERT_EQ(panel->serialNumber(), "21000001");

    CamSim::Identity swapped = camera.identity();
    swapped.serial = "2100000F";
    camera.swapCamera(swapped);
    rig.letPollRun();
    EXPECT_TRUE(spinUntil([&] { return panel->serialNumber() == "2100000F"; }));
    EXPECT_EQ(cameraList(*panel)->itemText(0), "Quarn SDI-2K 2100000F");
    EXPECT_TRUE(panel->getSettings().connected);
    EXPECT_EQ(panel->getSettings().serialNumber, "2100000F");
    EXPECT_EQ(QSettings().value("SerialNumber").toString(), "2100000F");
}

// A search identifies every camera it finds with "ver", which nothing else
// the panel's poll or the line's own questions ask: a "ver" is a search.

namespace {

// The main window on two cameras, the second remembered in its settings and
// selected: the camera that the late-answer tests make late.
class RememberedCamera
{
public:
    explicit RememberedCamera(const WindowHome& home) : camera(secondOfTwo(rig))
    {
        QSettings().setValue("SerialNumber", "21000001");
        window = std::make_unique<QuarnCameraControl>(home.logPath());
        window->show();
        panel = window->controlPanel();
    }

    // The panel holds its camera as before the test made it late: enabled,
    // both cameras listed, the same one selected and remembered, and not
    // searched for again.
    void expectKept() const
    {
        EXPECT_EQ(countOf(camera, "ver"), 0) << "no search";
        EXPECT_EQ(panel->serialNumber(), "21000001");
        QComboBox* list = cameraList(*panel);
        EXPECT_EQ(list->count(), 2);
        EXPECT_EQ(list->currentData().toString(), "21000001");
        EXPECT_TRUE(panel->getSettings().connected);
        EXPECT_TRUE(panel->isEnabled());
        EXPECT_EQ(QSettings().value("SerialNumber").toString(), "21000001");
    }

    Rig rig;
    CamSim::Camera& camera;
    QuarnSdiGui* panel = nullptr;

private:
    static CamSim::Camera& secondOfTwo(Rig& rig)
    {
        rig.add("Quarn SDI-2K", "21000002", "d");
        return rig.add("Quarn SDI-2K", "21000001", "d");
    }

    std::unique_ptr<QuarnCameraControl> window;
};

} // namespace

// The camera answers the poll's "syd" after its 250 ms, before or just as the
// next poll asks "ser". That answer was taken for the serial number: the
// panel searched again, selected no camera and forgot the remembered one.
TEST(CameraConnection, LateSyncStatusNeverPassesForTheSerialNumber)
{
    WindowHome home;
    struct Case
    {
        int lateMs;
        int polls;
    };
    for (const Case c : {Case{1000, 10}, Case{600, 5}}) {
        SCOPED_TRACE(c.lateMs);
        RememberedCamera remembered(home);
        ASSERT_EQ(remembered.panel->serialNumber(), "21000001") << "the remembered camera";
        CamSim::Camera& camera = remembered.camera;
        camera.updateFaults([&](CamSim::Faults& f) {
            f.delay = std::chrono::milliseconds(c.lateMs);
            f.delayOnly = "syd";
            f.byteGap = kByteTime;
        });
        camera.clearCommandLog();
        remembered.rig.letPollRun();
        EXPECT_TRUE(spinUntil([&] { return countOf(camera, "syd") >= c.polls; }, c.polls * 1000 + 30000));
        remembered.rig.letPollRun(false);
        remembered.expectKept();
    }
}

// A camera busy for seconds while the poll runs, its answers a byte time
// apart: each tick meanwhile fails and leaves its lines owed, and when the
// camera catches up, every owed answer comes before the poll's own. Taking
// the tail of an old serial number answer for the poll's made the panel
// search again ("Ignoring ... found on COM port", or an empty serial
// number), select nothing and remember no camera; a late serial number or
// bare answer was taken for the sync status.
TEST(CameraConnection, PollKeepsItsCameraThroughABusySpell)
{
    WindowHome home;
    for (const int busyMs : {6000, 20000}) {
        SCOPED_TRACE(busyMs);
        auto capture = GuiTest::LogCapture::install();
        RememberedCamera remembered(home);
        ASSERT_EQ(remembered.panel->serialNumber(), "21000001");
        CamSim::Camera& camera = remembered.camera;
        camera.updateFaults([&](CamSim::Faults& f) {
            f.byteGap = kByteTime;
            f.holdNext = std::chrono::milliseconds(busyMs);
        });
        camera.clearCommandLog();
        remembered.rig.letPollRun();
        // The panel may grey while the camera is busy; the first poll it
        // does not answer in time shows that the spell has begun.
        QuarnSdiGui* panel = remembered.panel;
        EXPECT_TRUE(spinUntil([&] { return !panel->isEnabled(); }));
        EXPECT_TRUE(spinUntil([&] { return panel->isEnabled(); }, busyMs + 30000)) << "the camera back";
        // A few more polls read whatever the camera may still send.
        const int polls = countOf(camera, "ser");
        EXPECT_TRUE(spinUntil([&] { return countOf(camera, "ser") >= polls + 3; }));
        remembered.rig.letPollRun(false);
        remembered.expectKept();
        // No answer was taken for another's: not the serial number of a
        // camera to ignore, nor an invalid serial number or sync status.
        for (const auto& record : capture->all()) {
            EXPECT_FALSE(record.text.contains("Ignoring")) << record.text.toStdString();
            EXPECT_FALSE(record.text.contains("returned an invalid")) << record.text.toStdString();
        }
    }
}
