// Whole firmware updates from the main window: cameras found by the real
// finders (SDI cameras on pseudo-terminals, Camera Link cameras behind the
// stand-in serial library, CoaXPress cameras behind the stand-in GenTL
// producer), a generated firmware file chosen with the Browse button, the
// Update button clicked and its message boxes answered, the writers running
// on their own threads against the simulated cameras.

#include "platform/genapi.h"
#include "quarn_isp/main_window.h"
#include "tests/quarn_isp/all_links_rig.h"
#include "tests/quarn_isp/firmware_file_generator.h"
#include "tests/sim/sim_config.h"
#include "tests/sim/sim_cxp.h"
#include "tests/sim/sim_flash.h"

#include "Common/common/general_exception.h"
#include "Common/gui/status_bar_widget.h"
#include "platform/cl_serial.h"
#include "platform/lazy_library.h"
#include "platform/serial_port_list.h"
#include "quarn_common/quarn_common.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>

using FirmwareFixture::FileRecipe;

namespace {

// What the window showed at one poll of a run.
struct Poll
{
    QString statusBar;
    QString title;
    QStringList rows;
};

// A page as the firmware-file generator fills it.
std::vector<std::uint8_t> generatedPage(quint32 page, quint32 size)
{
    std::vector<std::uint8_t> bytes(size);
    for (quint32 i = 0; i < size; ++i)
        bytes[i] = std::uint8_t((page * 7 + i * 13) & 0xFF);
    return bytes;
}

// Text zero-filled to its EEPROM space, as names and locations are stored.
std::vector<std::uint8_t> textSpace(const std::string& text, std::size_t size)
{
    std::vector<std::uint8_t> bytes(size, 0);
    std::copy(text.begin(), text.end(), bytes.begin());
    return bytes;
}

const char* const kCompleted = "Cycle power on all cameras to complete the update";

// The failure box, after the log's folder, when no camera of the run had a
// page written, when only cameras that completed had, and when one that
// failed had.
const char* const kNothingWritten =
    "No firmware was written to the cameras: cycling their power is safe, and brings back a camera that "
    "no search finds.\n\n"
    "Please check all camera cable connections, re-start the Firmware Updater "
    "and try again";
const char* const kNothingWrittenToTheFailed =
    "No firmware was written to the cameras that failed: cycling their power is safe, and brings back a "
    "camera that no search finds. Cycle power on the updated cameras to complete their update.\n\n"
    "Please check all camera cable connections, re-start the Firmware Updater "
    "and try again";
const char* const kDoNotCycle = "DO NOT CYCLE POWER on the cameras!!!\n\n"
                                "Please check all camera cable connections, re-start the Firmware Updater "
                                "and try again";

// Only the SDI links are searched in most tests; a file names them.
CommandLineOptions sdiOnly(bool multiThreaded = false)
{
    CommandLineOptions options;
    options.ignoreCameraLink = options.ignoreCoaXPress = true;
    options.multiThreaded = multiThreaded;
    return options;
}

// A 4K camera that answers "sbd 1" late, and how its update must end.
struct LateFastRate
{
    enum class End
    {
        Complete, // with every page stored
        Either,   // so, or failed before any page
    };
    const char* camera;
    int lateMs;
    bool actOnAnswer; // switches only as its answer goes out, not on receipt
    bool garbleLikeAnswers;
    End end;
};

class UpdateRunTest : public WindowTest::AllLinksRig
{
protected:
    void SetUp() override
    {
        AllLinksRig::SetUp();
        useCameraFile("");
    }

    void TearDown() override
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AllLinksRig::TearDown();
    }

    void search(const CommandLineOptions& options = CommandLineOptions())
    {
        if (!window) {
            window = std::make_unique<MainWindow>(options, dir.filePath("quarn_isp_log.txt"));
            window->statusWidget()->setClock([this] { return fastClock += 50; });
            window->setFileDialog(
                [this](QWidget*, const QString&, const QString&, const QString&) { return nextFile; });
            window->setPollPause([this](int milliseconds) {
                EXPECT_EQ(milliseconds, 500);
                Poll poll{window->statusWidget()->text(), window->windowTitle(), {}};
                for (int row = 0; row < table()->rowCount(); ++row)
                    poll.rows << status(row);
                polls.push_back(poll);
                QThread::msleep(2);
            });
            window->show();
        }
        searchToEnd(*window);
    }

    QString writeFirmware(const QString& name, const FileRecipe& recipe)
    {
        return FirmwareFixture::writeFile(dir.filePath(name), FirmwareFixture::build(recipe));
    }

    void choose(const QString& path)
    {
        nextFile = path;
        QTest::mouseClick(button("Browse..."), Qt::LeftButton);
        ASSERT_EQ(window->chosenFirmwareHeader().bytes.size(), std::size_t(firmwareHeaderSize));
    }

    // A page the first simulated CoaXPress camera stored, copied out by the
    // stand-in producer's `hook` ("quarnSimGentlFlashPage" or
    // "quarnSimGentlEepromPage"); empty when it stored none.
    static std::vector<std::uint8_t> cxpStoredPage(const char* hook, uint32_t page)
    {
        void* producer = dlopen(QUARN_SIM_CTI, RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(producer, nullptr);
        if (!producer)
            return {};
        using CopyPage = size_t (*)(const char*, uint32_t, char*, size_t);
        auto copy = reinterpret_cast<CopyPage>(dlsym(producer, hook));
        std::vector<std::uint8_t> bytes(1024);
        bytes.resize(copy("QuarnSimDevice0", page, reinterpret_cast<char*>(bytes.data()), bytes.size()));
        dlclose(producer);
        return bytes;
    }

    static FileRecipe recipe(quint32 model, quint32 pages)
    {
        FileRecipe r;
        r.model = model;
        r.pageCount = pages;
        return r;
    }

    // Clicks Update and answers the boxes that come, in order, each within
    // `waitMs` of the one before.
    std::vector<std::shared_ptr<GuiTest::SeenBox>> update(std::vector<QMessageBox::StandardButton> answers,
                                                          int waitMs = 10000)
    {
        std::vector<std::shared_ptr<GuiTest::SeenBox>> seen;
        for (std::size_t i = 0; i < answers.size(); ++i)
            seen.push_back(std::make_shared<GuiTest::SeenBox>());
        answerFrom(seen, answers, 0, waitMs);
        polls.clear();
        QTest::mouseClick(button("Update Firmware"), Qt::LeftButton);
        return seen;
    }

    static void answerFrom(std::vector<std::shared_ptr<GuiTest::SeenBox>> seen,
                           std::vector<QMessageBox::StandardButton> answers, std::size_t next, int waitMs)
    {
        if (next == answers.size())
            return;
        const auto answer = [=](QMessageBox* box) {
            seen[next]->seen = true;
            seen[next]->title = box->windowTitle();
            seen[next]->text = box->text();
            seen[next]->icon = box->icon();
            if (next == 0 && box->windowTitle() == "User Confirmation")
                defaultWasNo = box->defaultButton() == box->button(QMessageBox::No);
            answerFrom(seen, answers, next + 1, waitMs);
            if (QAbstractButton* button = box->button(answers[next])) {
                button->click();
            } else {
                ADD_FAILURE() << "unexpected box: " << box->text().toStdString();
                box->reject();
            }
        };
        GuiTest::whenModalShown<QMessageBox>(answer, waitMs);
    }

    // A 4K SDI camera that takes its pages at the fast rate, answering a
    // byte time apart as on a real line, found by a search and chosen for an
    // update of four pages.
    std::shared_ptr<CamSim::Camera> fourKCameraChosen()
    {
        dropSdiCameras();
        capture = GuiTest::LogCapture::install();
        window.reset();
        auto camera = addSdiCamera("Quarn SDI-4K", "40K00001", "5");
        camera->updateFaults([](CamSim::Faults& f) { f.byteGap = std::chrono::milliseconds(1); });
        search(sdiOnly());
        EXPECT_EQ(listedSerials(), "40K00001");
        choose(writeFirmware("uhd.fpf", recipe(198, 4)));
        tick("40K00001");
        window->setRunDuration([] { return 0.2; });
        return camera;
    }

    // The run's end for the 4K camera: complete, with every page stored at
    // the fast rate and the EEPROM steps done at the standard rate.
    void expectFourKComplete(const GuiTest::SeenBox& box, CamSim::Camera& camera)
    {
        EXPECT_TRUE(box.text.endsWith(kCompleted)) << box.text.toStdString();
        EXPECT_EQ(status(rowOf("40K00001")).toStdString(), "Update complete!");
        const auto flash = CamSim::flashOf(camera);
        EXPECT_EQ(flash->acceptedPages(), (std::vector<std::uint32_t>{0, 1, 2, 3}));
        EXPECT_EQ(flash->frameRates(), std::vector<int>(4, 460800));
        EXPECT_TRUE(capture->contains(5, "Quarn SDI-4K 40K00001: Firmware update flag set."));
        EXPECT_TRUE(capture->contains(5, "Quarn SDI-4K 40K00001: User profile names reset."));
        EXPECT_EQ(camera.baudRate(), 115200);
        EXPECT_EQ(ptys[0]->hostBaudRate(), 115200) << "the port wrote the names at the standard rate";
    }

    // The run's end for the 4K camera when it failed before any page: the
    // box says its power may be cycled, and the camera is back at the
    // standard rate.
    void expectFourKUntouched(const GuiTest::SeenBox& box, CamSim::Camera& camera)
    {
        EXPECT_EQ(box.text.toStdString(),
                  ("Firmware update failed (0 min, 0 sec)!\n\nCheck the log file for more details...\n" +
                   QuarnCommon::getLogFolder() + "/quarn_isp_log.txt\n\n" + kNothingWritten)
                      .toStdString());
        EXPECT_EQ(status(rowOf("40K00001")).toStdString(), "Update failed!");
        const auto flash = CamSim::flashOf(camera);
        EXPECT_TRUE(flash->acceptedPages().empty());
        EXPECT_TRUE(flash->frameRates().empty()) << "no page was sent";
        EXPECT_TRUE(capture->contains(
            7, "Quarn SDI-4K 40K00001: The camera answers at neither 460800 nor 115200 baud."));
        EXPECT_EQ(camera.baudRate(), 115200);
    }

    // A new search, once every answer the camera still owed has come, finds
    // it at the standard rate.
    void expectFoundAgain(const QElapsedTimer& sinceRun, int lastAnswerMs)
    {
        while (sinceRun.elapsed() < lastAnswerMs)
            QTest::qWait(100);
        search();
        EXPECT_EQ(listedSerials(), "40K00001") << "a new search finds the camera";
        EXPECT_EQ(ptys[0]->camera().baudRate(), 115200);
    }

    // Runs an update of the 4K camera whose "sbd 1" is answered as each case
    // says and checks that it ends with every page or none, the camera found
    // again.
    void expectEveryPageOrNone(std::initializer_list<LateFastRate> cases)
    {
        for (const LateFastRate& c : cases) {
            SCOPED_TRACE(c.camera);
            expectEveryPageOrNoneWith(c);
        }
    }

    void expectEveryPageOrNoneWith(const LateFastRate& c)
    {
        auto camera = fourKCameraChosen();
        camera->clearCommandLog();
        // "sbd 1" is the run's first line: it, and every line after it in
        // turn, is answered that late.
        camera->updateFaults([&](CamSim::Faults& f) {
            f.holdNext = std::chrono::milliseconds(c.lateMs);
            f.actOnAnswer = c.actOnAnswer;
            f.garbleLikeAnswers = c.garbleLikeAnswers;
        });
        QElapsedTimer sinceRun;
        sinceRun.start();
        auto boxes = update({QMessageBox::Yes, QMessageBox::Ok}, 60000);
        ASSERT_TRUE(boxes[1]->seen);
        ASSERT_FALSE(camera->commandLog().empty());
        EXPECT_EQ(camera->commandLog().front(), "sbd 1");
        const bool completed = boxes[1]->text.endsWith(kCompleted);
        if (c.end == LateFastRate::End::Complete) {
            EXPECT_TRUE(completed) << boxes[1]->text.toStdString();
        }
        if (completed)
            expectFourKComplete(*boxes[1], *camera);
        else
            expectFourKUntouched(*boxes[1], *camera);
        expectFoundAgain(sinceRun, c.lateMs + 2000);
    }

    QPushButton* button(const QString& text) const { return WindowTest::findButton(*window, text); }
    QTableWidget* table() const { return window->findChild<QTableWidget*>(); }
    QString status(int row) const { return table()->cellWidget(row, 4)->findChild<QLabel*>()->text(); }
    QProgressBar* bar(int row) const { return table()->cellWidget(row, 4)->findChild<QProgressBar*>(); }
    QCheckBox* checkBox(int row) const { return table()->cellWidget(row, 3)->findChild<QCheckBox*>(); }
    int rowOf(const QString& serial) const
    {
        for (int row = 0; row < table()->rowCount(); ++row)
            if (table()->item(row, 1)->text() == serial)
                return row;
        return -1;
    }
    int indexOf(const QString& serial) const
    {
        return table()->item(rowOf(serial), 0)->data(Qt::UserRole).toInt();
    }
    void tick(const QString& serial) { checkBox(rowOf(serial))->setChecked(true); }
    // The serial numbers of the table, sorted.
    std::string listedSerials() const
    {
        QStringList serials;
        for (int row = 0; row < table()->rowCount(); ++row)
            serials << table()->item(row, 1)->text();
        serials.sort();
        return serials.join(' ').toStdString();
    }

    std::unique_ptr<MainWindow> window;
    double fastClock = 0;
    QString nextFile;
    std::vector<Poll> polls;
    static inline bool defaultWasNo = false;
};

TEST_F(UpdateRunTest, SdiCameraGetsPagesFlagAndNamesAfterTheConfirmation)
{
    auto camera = addSdiCamera("Quarn SDI-2K", "22A00001");
    search(sdiOnly());
    const int model = QuarnCommon::getModelId("Quarn SDI-2K", "22A00001", 0x40);
    choose(writeFirmware("sdi.fpf", recipe(quint32(model), 5)));
    tick("22A00001");
    window->setRunDuration([] { return 125.4; });
    auto boxes = update({QMessageBox::Yes, QMessageBox::Ok});

    ASSERT_TRUE(boxes[0]->seen);
    EXPECT_EQ(boxes[0]->title, "User Confirmation");
    EXPECT_EQ(boxes[0]->icon, QMessageBox::Warning);
    EXPECT_TRUE(defaultWasNo);
    EXPECT_TRUE(
        boxes[0]->text.startsWith("You are about to update the firmware on 1 camera.\n\nNOTE: As part"));
    EXPECT_TRUE(boxes[0]->text.endsWith("might have to return it to Norvale at your expense for repair.\n\n"
                                        "Are you sure you wish to continue with the firmware update?"));
    ASSERT_TRUE(boxes[1]->seen);
    EXPECT_EQ(boxes[1]->icon, QMessageBox::Information);
    EXPECT_EQ(boxes[1]->text, QString("Firmware update complete! (2 min, 5 sec)\n\n") + kCompleted);

    auto flash = CamSim::flashOf(*camera);
    EXPECT_EQ(flash->acceptedPages(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
    for (quint32 page = 0; page < 5; ++page)
        EXPECT_EQ(flash->page(page), generatedPage(page, 528)) << page;
    auto& eeprom = CamSim::eepromOf(*camera);
    EXPECT_EQ(eeprom.page(6), textSpace("\xA5", 32));
    for (unsigned n = 1; n <= 8; ++n)
        EXPECT_EQ(eeprom.page(112 + n - 1), textSpace("User Set " + std::to_string(n), 32)) << n;

    const int row = rowOf("22A00001");
    EXPECT_EQ(status(row), "Update complete!");
    EXPECT_FALSE(bar(row)->isVisible());
    EXPECT_EQ(window->windowTitle(), "Quarn Firmware Updater");
    EXPECT_EQ(window->statusWidget()->text(), "Ready");
    EXPECT_FALSE(window->isUpdating());
    EXPECT_TRUE(button("Update Firmware")->isEnabled());
    const QStringList progress = capture->texts(5).filter("Quarn SDI-2K 22A00001: ");
    EXPECT_EQ(progress, (QStringList{"Quarn SDI-2K 22A00001: Programming started.",
                                     "Quarn SDI-2K 22A00001: Fpga file updated.",
                                     "Quarn SDI-2K 22A00001: Firmware update flag set.",
                                     "Quarn SDI-2K 22A00001: User profile names reset.",
                                     "Quarn SDI-2K 22A00001: Programming completed."}));
}

TEST_F(UpdateRunTest, EveryDemoCameraIsFoundAgainAfterItsDemoUpdate)
{
    // The demo as scripts/run.sh sets it up: the demo camera file on all
    // three links and the demo tool's firmware files. Each camera, updated
    // with its model's file, serves what the update wrote, and a rescan
    // still lists all of them. The demo's cameras take pages at full speed
    // here.
    TestSupport::EnvScope unpaced("QUARN_SIM_LINE_RATE", "no");
    std::ifstream demo(QUARN_DEMO_CAMERAS);
    std::ostringstream text;
    text << demo.rdbuf();
    useCameraFile(text.str());
    for (const CamSim::CameraConfig& config : CamSim::loadConfig(QUARN_DEMO_CAMERAS))
        if (config.interface == "rs232")
            addSdiCamera(CamSim::makeCamera(config));
    QProcess tool;
    tool.start(QUARN_DEMO_FIRMWARE, {QUARN_DEMO_CAMERAS, dir.filePath("Firmware")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

    search();
    const std::string all = listedSerials();
    ASSERT_EQ(table()->rowCount(), 5) << all;
    const QDir firmware(dir.filePath("Firmware"));
    for (const QString& file : firmware.entryList({"*.fpf"})) {
        SCOPED_TRACE(file.toStdString());
        choose(firmware.filePath(file));
        int ticked = 0;
        for (int row = 0; row < table()->rowCount(); ++row) {
            if (checkBox(row)->isEnabled()) {
                checkBox(row)->setChecked(true);
                ++ticked;
            }
        }
        ASSERT_EQ(ticked, 1);
        auto boxes = update({QMessageBox::Yes, QMessageBox::Ok});
        ASSERT_TRUE(boxes[1]->seen);
        EXPECT_TRUE(boxes[1]->text.endsWith(kCompleted)) << boxes[1]->text.toStdString();
        search();
        EXPECT_EQ(listedSerials(), all);
    }
}

TEST_F(UpdateRunTest, FourKSdiCameraTakesItsPagesAtTheFastRate)
{
    // From firmware 5 on the pages go at 460800 baud and the camera comes
    // back to 115200 afterwards, also when the update fails; before it no
    // rate is changed. A refused rate change only warns.
    struct Case
    {
        const char* version;
        bool refusePage;
        bool refuseRate;
        std::vector<std::string> rateCommands;
        int pageRate;
    };
    const Case cases[] = {
        {"5", false, false, {"sbd 1", "sbd 0"}, 460800},
        {"4", false, false, {}, 115200},
        {"5", true, false, {"sbd 1", "sbd 0"}, 460800},
        {"5", false, true, {"sbd 1", "sbd 0"}, 115200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.refusePage ? " page refused" : "") +
                     (c.refuseRate ? " rate refused" : ""));
        dropSdiCameras();
        capture = GuiTest::LogCapture::install();
        window.reset();
        auto camera = addSdiCamera("Quarn SDI-4K", "40K00001", c.version);
        search(sdiOnly());
        choose(writeFirmware("uhd.fpf", recipe(198, 4)));
        tick("40K00001");
        auto flash = CamSim::flashOf(*camera);
        if (c.refusePage)
            flash->rejectPage(2);
        if (c.refuseRate)
            camera->updateFaults([](CamSim::Faults& f) { f.reject.insert("sbd"); });
        camera->clearCommandLog();
        auto boxes = update({QMessageBox::Yes, QMessageBox::Ok});
        ASSERT_TRUE(boxes[1]->seen);
        EXPECT_EQ(boxes[1]->text.startsWith("Firmware update failed ("), c.refusePage);

        std::vector<std::string> rateCommands;
        for (const std::string& line : camera->commandLog())
            if (line.rfind("sbd", 0) == 0)
                rateCommands.push_back(line);
        EXPECT_EQ(rateCommands, c.rateCommands);
        const std::vector<int> rates = flash->frameRates();
        ASSERT_EQ(rates.size(), c.refusePage ? 3u : 4u);
        for (int rate : rates)
            EXPECT_EQ(rate, c.pageRate);
        EXPECT_EQ(camera->baudRate(), 115200);
        // The EEPROM steps came after the return to the standard rate.
        if (!c.refusePage && c.version == std::string("5")) {
            const auto log = camera->commandLog();
            const auto back = std::find(log.begin(), log.end(), "sbd 0");
            const auto hidden = std::find_if(log.begin(), log.end(), CamSim::SimEeprom::isHiddenModeCommand);
            EXPECT_LT(back - log.begin(), hidden - log.begin());
        }
        if (c.refuseRate) {
            EXPECT_TRUE(
                capture->contains(6, QString("Quarn SDI-4K 40K00001: Failed to change camera to fast baud "
                                             "rate. ") +
                                         sdiPorts[0] + " : Camera rejected command \"sbd 1\""));
            EXPECT_EQ(status(rowOf("40K00001")), "Update complete!");
        }
        if (c.refusePage) {
            EXPECT_TRUE(boxes[1]->text.endsWith(kDoNotCycle)) << boxes[1]->text.toStdString();
            EXPECT_TRUE(capture->contains(7, "Quarn SDI-4K 40K00001: Programming failed. "));
            EXPECT_EQ(status(rowOf("40K00001")), "Update failed!");
            // Nothing after the failure but the way back to the standard rate.
            EXPECT_EQ(CamSim::eepromOf(*camera).totalWriteCount(), 0u);
            EXPECT_TRUE(capture->texts(5).filter("Firmware update flag set.").isEmpty());
        }
    }
}

// The 4K camera answers a change of its rate after the command's 2 s,
// switching as that answer goes out or on receipt, or switches without an
// answer, or never takes the command: where the camera listens must be found
// before any page. The update either completes with every page stored and
// the camera back at 115200 baud, or, with a camera that answers as itself
// at neither rate, fails before any page with the camera where a new search
// finds it. It never reports success with a page missing.
TEST_F(UpdateRunTest, UnansweredRateChangeNeverCostsAPage)
{
    using CamSim::Answer;
    using CamSim::Command;
    const auto late = [](int ms, bool asItAnswers) {
        return [=](CamSim::Camera& camera) {
            camera.updateFaults([&](CamSim::Faults& f) {
                f.delay = std::chrono::milliseconds(ms);
                f.delayOnly = "sbd";
                f.actOnAnswer = asItAnswers;
            });
        };
    };
    // Switches to the rate it is told, without a word.
    const auto switchesSilently = [](CamSim::Camera& camera) {
        camera.addCommand("sbd", [](CamSim::Camera& c, const Command& command) {
            c.setBaudRateLocked(command.argument == "1" ? 460800 : 115200);
            return Answer::silent();
        });
    };
    struct Case
    {
        const char* camera;
        std::function<void(CamSim::Camera&)> fault;
        bool completes;
        int pageRate;
    };
    const Case cases[] = {
        {"answers 2.5 s late and switches as it answers", late(2500, true), true, 460800},
        {"switches on receipt and answers 3 s late", late(3000, false), true, 460800},
        {"switches without answering", switchesSilently, true, 460800},
        {"never takes the fast rate",
         [](CamSim::Camera& camera) {
             camera.addCommand("sbd", [](CamSim::Camera&, const Command& command) {
                 return command.argument == "1" ? Answer::silent() : Answer::ack();
             });
         },
         true, 115200},
        {"switches without answering, and answers as itself at neither rate",
         [&](CamSim::Camera& camera) {
             switchesSilently(camera);
             camera.updateFaults([](CamSim::Faults& f) { f.reject = {"ser"}; });
         },
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.camera);
        dropSdiCameras();
        capture = GuiTest::LogCapture::install();
        window.reset();
        auto camera = addSdiCamera("Quarn SDI-4K", "40K00001", "5");
        search(sdiOnly());
        ASSERT_EQ(listedSerials(), "40K00001");
        choose(writeFirmware("uhd.fpf", recipe(198, 4)));
        tick("40K00001");
        c.fault(*camera);
        // Finding the camera's rate takes seconds of its own: give the run time.
        auto boxes = update({QMessageBox::Yes, QMessageBox::Ok}, 60000);
        ASSERT_TRUE(boxes[1]->seen);
        EXPECT_TRUE(
            capture->contains(6, QString("Quarn SDI-4K 40K00001: Failed to change camera to fast baud "
                                         "rate. ") +
                                     sdiPorts[0] + " : Timeout waiting for camera to respond (2000ms)"));
        const auto flash = CamSim::flashOf(*camera);
        if (c.completes) {
            EXPECT_TRUE(boxes[1]->text.endsWith(kCompleted)) << boxes[1]->text.toStdString();
            EXPECT_EQ(status(rowOf("40K00001")).toStdString(), "Update complete!");
            EXPECT_EQ(flash->acceptedPages(), (std::vector<std::uint32_t>{0, 1, 2, 3}));
            EXPECT_EQ(flash->frameRates(), std::vector<int>(4, c.pageRate));
            EXPECT_TRUE(capture->contains(5, "Quarn SDI-4K 40K00001: User profile names reset."));
        } else {
            EXPECT_TRUE(boxes[1]->text.startsWith("Firmware update failed ("))
                << boxes[1]->text.toStdString();
            EXPECT_EQ(status(rowOf("40K00001")).toStdString(), "Update failed!");
            EXPECT_TRUE(flash->acceptedPages().empty());
            EXPECT_TRUE(flash->frameRates().empty()) << "no page was sent";
            EXPECT_TRUE(capture->contains(
                7, "Quarn SDI-4K 40K00001: The camera answers at neither 460800 nor 115200 baud."));
        }
        EXPECT_EQ(camera->baudRate(), 115200);
        camera->updateFaults([](CamSim::Faults& f) { f = CamSim::Faults(); });
        search();
        EXPECT_EQ(listedSerials(), "40K00001") << "a new search finds the camera";
    }
}

// The 4K camera answers "sbd 1" seconds after its time-out, at the old rate
// and a byte time apart, switching on receipt or only as its answer goes out;
// the host reads that answer garbled, as high-bit noise or as bytes that look
// like answers. The update either completes with every page stored and camera
// and port back at the standard rate, or fails before any page with the
// camera back there, where a new search finds it. Where the answer comes well
// within the search for the camera's rate, it completes. One that answers
// only past the whole search, still busy with "sbd 1", is told "sbd 0" at
// both rates before the run fails: one that switches only as it answers,
// still at the standard rate, takes it after "sbd 1" and comes back.
TEST_F(UpdateRunTest, FastRateAnsweredLateAfterSwitchingOnReceiptEndsWithEveryPageOrNone)
{
    expectEveryPageOrNone({
        {"answers 4.4 s late", 4400, false, false, LateFastRate::End::Complete},
        {"answers 8.5 s late, garbled like answers", 8500, false, true, LateFastRate::End::Complete},
        {"answers 12 s late, garbled like answers", 12000, false, true, LateFastRate::End::Either},
        {"answers 30 s late", 30000, false, false, LateFastRate::End::Either},
    });
}

TEST_F(UpdateRunTest, FastRateTakenOnlyAsItsLateAnswerGoesOutEndsWithEveryPageOrNone)
{
    expectEveryPageOrNone({
        {"answers 7.5 s late, garbled like answers", 7500, true, true, LateFastRate::End::Complete},
        {"answers 11 s late", 11000, true, false, LateFastRate::End::Either},
        {"answers 20 s late", 20000, true, false, LateFastRate::End::Either},
        {"answers 30 s late, garbled like answers", 30000, true, true, LateFastRate::End::Either},
    });
}

// The 4K camera switches back on receipt of "sbd 0" after every page was
// stored and verified, and answers it 5 to 10 s late at the fast rate. The
// late answer makes no complete update a failure: the update flag and the
// user-set names are written at the standard rate, and the update completes.
TEST_F(UpdateRunTest, LateAnswerToTheStandardRateAfterEveryPageStillCompletes)
{
    const struct
    {
        int lateMs;
        bool garbleLikeAnswers;
    } cases[] = {{5000, false}, {10000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lateMs);
        auto camera = fourKCameraChosen();
        camera->updateFaults([&](CamSim::Faults& f) { f.garbleLikeAnswers = c.garbleLikeAnswers; });
        camera->addCommand("sbd", [lateMs = c.lateMs](CamSim::Camera& cam, const CamSim::Command& command) {
            cam.setBaudRateLocked(command.argument == "1" ? 460800 : 115200);
            CamSim::Answer answer = CamSim::Answer::ack();
            if (command.argument == "0")
                answer.delay = std::chrono::milliseconds(lateMs);
            return answer;
        });
        auto boxes = update({QMessageBox::Yes, QMessageBox::Ok}, 60000);
        ASSERT_TRUE(boxes[1]->seen);
        expectFourKComplete(*boxes[1], *camera);
        search();
        EXPECT_EQ(listedSerials(), "40K00001") << "a new search finds the camera";
    }
}

// A 4K camera that hears "sbd 0" but ignores it, answering nothing and
// staying at the fast rate, answers "ser" there: "sbd 0" is sent once more at
// that rate, and a camera that takes it then ends at the standard rate, where
// a new search finds it. One that ignores it every time stays at the fast
// rate, as one that refuses it does, with every page, the flag and the names
// written: its power cycle, which the complete box asks for, brings it back.
TEST_F(UpdateRunTest, IgnoredReturnToTheStandardRateIsSentAgainAtTheFastRate)
{
    const struct
    {
        const char* camera;
        int ignored;
    } cases[] = {{"ignores sbd 0 once", 1}, {"ignores sbd 0 always", std::numeric_limits<int>::max()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.camera);
        auto camera = fourKCameraChosen();
        auto heard = std::make_shared<int>(0);
        camera->addCommand("sbd",
                           [heard, ignored = c.ignored](CamSim::Camera& cam, const CamSim::Command& command) {
                               if (command.argument == "0" && (*heard)++ < ignored)
                                   return CamSim::Answer::silent();
                               cam.setBaudRateLocked(command.argument == "1" ? 460800 : 115200);
                               return CamSim::Answer::ack();
                           });
        camera->clearCommandLog();
        auto boxes = update({QMessageBox::Yes, QMessageBox::Ok}, 60000);
        ASSERT_TRUE(boxes[1]->seen);
        const auto log = camera->commandLog();
        EXPECT_EQ(std::count(log.begin(), log.end(), "sbd 0"), 2);
        if (c.ignored == 1) {
            expectFourKComplete(*boxes[1], *camera);
            search();
            EXPECT_EQ(listedSerials(), "40K00001") << "a new search finds the camera";
        } else {
            EXPECT_TRUE(boxes[1]->text.endsWith(kCompleted)) << boxes[1]->text.toStdString();
            EXPECT_EQ(CamSim::flashOf(*camera)->acceptedPages().size(), 4u);
            EXPECT_TRUE(capture->contains(5, "Quarn SDI-4K 40K00001: User profile names reset."));
            EXPECT_EQ(ptys[0]->hostBaudRate(), camera->baudRate()) << "the port stayed with the camera";
        }
    }
}

// The 4K camera switches on receipt of "sbd 1" but is busy past the whole
// search for its rate: what the line owes cannot be settled at either rate.
// The update gives up before any page, yet its last "sbd 0", sent at the fast
// rate without settling anything first, still reaches the camera, which is
// back at the standard rate where a new search finds it once it has caught
// up; the failure box says that cycling its power is safe.
TEST_F(UpdateRunTest, CameraLostAfterTheFastRateIsToldToComeBackBeforeTheRunFails)
{
    static constexpr int lateMs = 25000;
    auto camera = fourKCameraChosen();
    camera->clearCommandLog();
    camera->updateFaults([](CamSim::Faults& f) { f.holdNext = std::chrono::milliseconds(lateMs); });
    QElapsedTimer sinceRun;
    sinceRun.start();
    auto boxes = update({QMessageBox::Yes, QMessageBox::Ok}, 60000);
    ASSERT_TRUE(boxes[1]->seen);
    expectFourKUntouched(*boxes[1], *camera);
    const auto log = camera->commandLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "sbd 1");
    EXPECT_EQ(log.back(), "sbd 0");
    expectFoundAgain(sinceRun, lateMs + 2000);
}

// Two cameras of one model, the second dropping off the line after the
// search (its cable knocked out), the first updated whole: the closing box
// says what is true of both. A 4K camera is lost looking for its rate,
// before its first page, and only the camera that completed had firmware
// written; a 2K camera fails at its first page, with its flash touched.
TEST_F(UpdateRunTest, ClosingBoxHoldsForEveryCameraWhenOneDropsOffTheLine)
{
    const struct
    {
        std::string model;
        std::string serials[2];
        std::string version;
        const char* powerCycle;
    } cases[] = {
        {"Quarn SDI-4K", {"40K00001", "40K00002"}, "5", kNothingWrittenToTheFailed},
        {"Quarn SDI-2K", {"22A00001", "22A00002"}, "40", kDoNotCycle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        dropSdiCameras();
        capture = GuiTest::LogCapture::install();
        window.reset();
        auto updated = addSdiCamera(c.model, c.serials[0], c.version);
        addSdiCamera(c.model, c.serials[1], c.version);
        search(sdiOnly());
        ASSERT_EQ(listedSerials(), c.serials[0] + " " + c.serials[1]);
        const int model =
            QuarnCommon::getModelId(QString::fromStdString(c.model), QString::fromStdString(c.serials[0]),
                                    std::stoi(c.version, nullptr, 16));
        choose(writeFirmware("two.fpf", recipe(quint32(model), 4)));
        for (const std::string& serial : c.serials)
            tick(QString::fromStdString(serial));
        window->setRunDuration([] { return 0.2; });
        ptys[1]->vanish();
        auto boxes = update({QMessageBox::Yes, QMessageBox::Ok}, 60000);
        ASSERT_TRUE(boxes[1]->seen);
        EXPECT_TRUE(boxes[1]->text.startsWith("Firmware update failed (")) << boxes[1]->text.toStdString();
        EXPECT_TRUE(boxes[1]->text.endsWith(c.powerCycle)) << boxes[1]->text.toStdString();
        EXPECT_EQ(status(rowOf(QString::fromStdString(c.serials[0]))), "Update complete!");
        EXPECT_EQ(status(rowOf(QString::fromStdString(c.serials[1]))), "Update failed!");
        EXPECT_EQ(CamSim::flashOf(*updated)->acceptedPages(), (std::vector<std::uint32_t>{0, 1, 2, 3}));
    }
}

TEST_F(UpdateRunTest, CameraLinkAndCoaXPressCamerasAreUpdatedAndFoundAgain)
{
    useCameraFile("[camera]\ninterface = cameralink\nmodel = Quarn CL-2M\nserial = CL000001\n"
                  "[camera]\ninterface = coaxpress\nmodel = Quarn CXP-4M\nserial = 22D00001\n");
    CommandLineOptions options;
    options.ignoreSdi = true;
    search(options);
    ASSERT_EQ(table()->rowCount(), 2);

    // Camera Link: pages into the flash, names into the EEPROM.
    choose(
        writeFirmware("cl.fpf", recipe(quint32(QuarnCommon::getModelId("Quarn CL-2M", "CL000001", 0)), 3)));
    tick("CL000001");
    auto boxes = update({QMessageBox::Yes, QMessageBox::Ok});
    ASSERT_TRUE(boxes[1]->seen);
    EXPECT_TRUE(boxes[1]->text.endsWith(kCompleted)) << boxes[1]->text.toStdString();
    auto& clFlash = *static_cast<CamSim::SimFlash*>(
        Platform::LazyFunction<void*(std::uint32_t)>(Platform::clSerialLibrary(), "camsimClFlash")(0));
    auto& clEeprom = *static_cast<CamSim::SimEeprom*>(
        Platform::LazyFunction<void*(std::uint32_t)>(Platform::clSerialLibrary(), "camsimClEeprom")(0));
    EXPECT_EQ(clFlash.acceptedPages(), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(clFlash.page(2), generatedPage(2, 528));
    EXPECT_EQ(clEeprom.page(112 + 7), textSpace("User Set 8", 32));

    // CoaXPress: pages and description into the flash, its location into the
    // EEPROM; a rescan reads the description the update wrote.
    QByteArray xml = QByteArray::fromStdString(CamSim::cxpDescriptionXml());
    xml.replace("<RegisterDescription", "<!-- updated -->\r\n<RegisterDescription");
    xml += "\r\n";
    FileRecipe cxp = recipe(quint32(QuarnCommon::getModelId("Quarn CXP-4M", "22D00001", 0)), 2);
    cxp.xml = xml;
    cxp.xmlFileName = QByteArray("updated.xml");
    choose(writeFirmware("cxp.fpf", cxp));
    tick("22D00001");
    boxes = update({QMessageBox::Yes, QMessageBox::Ok});
    ASSERT_TRUE(boxes[1]->seen);
    EXPECT_TRUE(boxes[1]->text.endsWith(kCompleted)) << boxes[1]->text.toStdString();

    EXPECT_EQ(cxpStoredPage("quarnSimGentlFlashPage", 1), generatedPage(1, 528));
    QByteArray stored;
    for (uint32_t page = 3072; stored.size() < xml.size(); ++page) {
        const auto bytes = cxpStoredPage("quarnSimGentlFlashPage", page);
        ASSERT_FALSE(bytes.empty()) << page;
        stored.append(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    }
    EXPECT_EQ(stored.left(xml.size()), xml);
    std::vector<std::uint8_t> region;
    for (uint32_t page = 193; page < 201; ++page) {
        const auto bytes = cxpStoredPage("quarnSimGentlEepromPage", page);
        region.insert(region.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(region, textSpace(localXmlLocation("updated.xml", quint64(xml.size())).toStdString(), 256));

    search(options);
    EXPECT_GE(rowOf("22D00001"), 0);
    EXPECT_GE(rowOf("CL000001"), 0);
}

TEST_F(UpdateRunTest, AnEngineThatDiesInTheUpdateFailsThatCameraOnly)
{
    // Whatever a description makes the GenICam engine do, the update goes
    // on in the program: here the engine dies when the update stops the
    // camera's acquisition.
    useCameraFile("[camera]\ninterface = coaxpress\nmodel = Quarn CXP-4M\nserial = 22D00001\n");
    const GenApi::EngineSettings saved = GenApi::engineSettings();
    GenApi::EngineSettings stub = saved;
    stub.program = QUARN_ENGINE_STUB;
    GenApi::setEngineSettings(stub);
    TestSupport::EnvScope mode("QUARN_ENGINE_STUB", std::string("identity"));
    CommandLineOptions options;
    options.ignoreSdi = options.ignoreCameraLink = true;
    search(options);
    GenApi::setEngineSettings(saved);
    ASSERT_EQ(listedSerials(), "22D00001");

    choose(
        writeFirmware("cxp.fpf", recipe(quint32(QuarnCommon::getModelId("Quarn CXP-4M", "22D00001", 0)), 2)));
    tick("22D00001");
    auto boxes = update({QMessageBox::Yes, QMessageBox::Ok});
    ASSERT_TRUE(boxes[1]->seen);
    EXPECT_TRUE(boxes[1]->text.startsWith("Firmware update failed")) << boxes[1]->text.toStdString();
    EXPECT_EQ(status(rowOf("22D00001")), "Update failed!");
    EXPECT_GE(capture->texts(7)
                  .filter("The GenICam engine stopped (signal 6, Aborted) executing AcquisitionStop")
                  .size(),
              1)
        << capture->texts(7).join('\n').toStdString();
}

TEST_F(UpdateRunTest, CameraLinkPageRefusedAfterALateAnswerFailsTheUpdate)
{
    // The camera answers "err" after discovery has given up on it: before
    // the pages (every answer after it then comes one exchange late unless
    // the port drops it before a page), or while the first page waits for
    // its verdict, from a camera found at its highest rate that takes each
    // page only once the answer before it has gone out. That answer was
    // taken for the first page's verdict and every later page's for the one
    // before it: the refused last page passed and the update was complete.
    const struct
    {
        const char* late;
        const char* keys;
    } cases[] = {
        {"before the pages", "delay_ms = 2300\ndelay_only = err\n"},
        {"while the first page waits",
         "baud = 460800\ncl_rates = 0x40\ndelay_ms = 3000\ndelay_only = err\nline_rate = yes\n"
         "flash_write_us = 20000\n"},
    };
    // The camera file decides the pace.
    TestSupport::EnvScope pace("QUARN_SIM_LINE_RATE", std::nullopt);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.late);
        window.reset();
        capture = GuiTest::LogCapture::install();
        useCameraFile(
            std::string("[camera]\ninterface = cameralink\nmodel = Quarn CL-2M\nserial = CL000001\n") +
            c.keys);
        CommandLineOptions options;
        options.ignoreSdi = options.ignoreCoaXPress = true;
        search(options);
        ASSERT_EQ(table()->rowCount(), 1);
        choose(writeFirmware("cl.fpf",
                             recipe(quint32(QuarnCommon::getModelId("Quarn CL-2M", "CL000001", 0)), 4)));
        tick("CL000001");
        auto& clFlash = *static_cast<CamSim::SimFlash*>(
            Platform::LazyFunction<void*(std::uint32_t)>(Platform::clSerialLibrary(), "camsimClFlash")(0));
        clFlash.rejectPage(3);
        auto boxes = update({QMessageBox::Yes, QMessageBox::Ok});
        ASSERT_TRUE(boxes[1]->seen);
        EXPECT_TRUE(boxes[1]->text.startsWith("Firmware update failed (")) << boxes[1]->text.toStdString();
        EXPECT_EQ(status(rowOf("CL000001")).toStdString(), "Update failed!");
        EXPECT_TRUE(capture->contains(7, "Quarn CL-2M CL000001: Programming failed. "));
        EXPECT_TRUE(capture->contains(7, "Page:3. NAK received."));
        EXPECT_EQ(clFlash.acceptedPages(), (std::vector<std::uint32_t>{0, 1, 2}));
    }
}

TEST_F(UpdateRunTest, CoaXPressWriteThatTakesPartOfAPageFailsTheUpdate)
{
    // The producer takes 264 bytes of each 528-byte page and says so; every
    // page was stored wrong while the update reported success.
    useCameraFile("[camera]\ninterface = coaxpress\nmodel = Quarn CXP-4M\nserial = 22D00001\n"
                  "gentl.short_writes = yes\n");
    CommandLineOptions options;
    options.ignoreSdi = options.ignoreCameraLink = true;
    search(options);
    ASSERT_EQ(table()->rowCount(), 1);
    choose(
        writeFirmware("cxp.fpf", recipe(quint32(QuarnCommon::getModelId("Quarn CXP-4M", "22D00001", 0)), 3)));
    tick("22D00001");
    auto boxes = update({QMessageBox::Yes, QMessageBox::Ok});
    ASSERT_TRUE(boxes[1]->seen);
    EXPECT_TRUE(boxes[1]->text.startsWith("Firmware update failed (")) << boxes[1]->text.toStdString();
    EXPECT_EQ(status(rowOf("22D00001")), "Update failed!");
    EXPECT_TRUE(capture->contains(7, "Quarn CXP-4M 22D00001: Programming failed. "));
    EXPECT_TRUE(capture->contains(7, "GenTL: Failed to write 528 byte(s) at address 0x70000008 (264 byte(s) "
                                     "written)."));

    for (uint32_t page = 0; page < 3; ++page)
        EXPECT_TRUE(cxpStoredPage("quarnSimGentlFlashPage", page).empty()) << page;
}

TEST_F(UpdateRunTest, StatusBarFiguresFollowTheMode)
{
    // Two cameras of one model, one slower than the other.
    for (bool multiThreaded : {true, false}) {
        SCOPED_TRACE(multiThreaded ? "-m" : "one at a time");
        dropSdiCameras();
        window.reset();
        auto fast = addSdiCamera("Quarn SDI-2K", "22A00001");
        auto slow = addSdiCamera("Quarn SDI-2K", "22A00002");
        slow->updateFaults([](CamSim::Faults& f) { f.delay = std::chrono::milliseconds(3); });
        fast->updateFaults([](CamSim::Faults& f) { f.delay = std::chrono::milliseconds(1); });
        search(sdiOnly(multiThreaded));
        const int model = QuarnCommon::getModelId("Quarn SDI-2K", "22A00001", 0x40);
        choose(writeFirmware("sdi.fpf", recipe(quint32(model), 40)));
        tick("22A00001");
        tick("22A00002");
        const int lower = std::min(indexOf("22A00001"), indexOf("22A00002"));
        const int lowerRow = indexOf("22A00001") == lower ? rowOf("22A00001") : rowOf("22A00002");
        const int higherRow = lowerRow == rowOf("22A00001") ? rowOf("22A00002") : rowOf("22A00001");
        auto boxes = update({QMessageBox::Yes, QMessageBox::Ok});
        ASSERT_TRUE(boxes[1]->seen);
        EXPECT_TRUE(boxes[1]->text.endsWith(kCompleted));
        // The last poll found no writer running: the whole run is done.
        EXPECT_EQ(boxes[1]->title.toStdString(), "Quarn Firmware Updater - Updating firmware 100%");
        ASSERT_GE(polls.size(), 3u);

        const QRegularExpression figureText("^Updating firmware (\\d+)%$");
        const QRegularExpression rowText("^Updating firmware (\\d+\\.\\d)%$");
        int previous = 0;
        bool sawBothRunning = false;
        for (const Poll& poll : polls) {
            const auto match = figureText.match(poll.statusBar);
            ASSERT_TRUE(match.hasMatch()) << poll.statusBar.toStdString();
            const int figure = match.captured(1).toInt();
            EXPECT_EQ(poll.title, "Quarn Firmware Updater - " + poll.statusBar);
            const auto lowerMatch = rowText.match(poll.rows[lowerRow]);
            const auto higherMatch = rowText.match(poll.rows[higherRow]);
            if (multiThreaded) {
                if (lowerMatch.hasMatch() && higherMatch.hasMatch()) {
                    sawBothRunning = true;
                    const double smaller =
                        std::min(lowerMatch.captured(1).toDouble(), higherMatch.captured(1).toDouble());
                    EXPECT_LE(figure, smaller + 0.05);
                    EXPECT_GE(figure, smaller - 1);
                }
            } else {
                // The lower index runs first, the other waits.
                EXPECT_GE(figure, previous);
                if (lowerMatch.hasMatch()) {
                    EXPECT_LE(figure, 50);
                    EXPECT_EQ(poll.rows[higherRow], "Update pending");
                } else {
                    EXPECT_EQ(poll.rows[lowerRow], "Update complete!");
                    EXPECT_GE(figure, 50);
                }
            }
            previous = figure;
        }
        if (multiThreaded)
            EXPECT_TRUE(sawBothRunning);
        else
            EXPECT_TRUE(std::any_of(polls.begin(), polls.end(),
                                    [&](const Poll& p) { return p.rows[higherRow].startsWith("Updating"); }));
    }
}

TEST_F(UpdateRunTest, RunTimeIsReportedInWholeMinutesAndSeconds)
{
    auto camera = addSdiCamera("Quarn SDI-2K", "22A00001");
    search(sdiOnly());
    const int model = QuarnCommon::getModelId("Quarn SDI-2K", "22A00001", 0x40);
    choose(writeFirmware("sdi.fpf", recipe(quint32(model), 1)));
    for (const auto& [seconds, text] : {std::pair{59.6, "1 min, 0 sec"}, std::pair{0.4, "0 min, 0 sec"}}) {
        tick("22A00001");
        window->setRunDuration([seconds = seconds] { return seconds; });
        auto boxes = update({QMessageBox::Yes, QMessageBox::Ok});
        ASSERT_TRUE(boxes[1]->seen);
        EXPECT_TRUE(boxes[1]->text.startsWith(QString("Firmware update complete! (") + text + ")"))
            << boxes[1]->text.toStdString();
    }
}

TEST_F(UpdateRunTest, OneCameraOfThreeRefusingAPageFailsTheRunOnly)
{
    auto a = addSdiCamera("Quarn SDI-2K", "22A00001");
    auto b = addSdiCamera("Quarn SDI-2K", "22A00002");
    auto c = addSdiCamera("Quarn SDI-2K", "22A00003");
    search(sdiOnly(true));
    const int model = QuarnCommon::getModelId("Quarn SDI-2K", "22A00001", 0x40);
    choose(writeFirmware("sdi.fpf", recipe(quint32(model), 6)));
    for (const char* serial : {"22A00001", "22A00002", "22A00003"})
        tick(serial);
    CamSim::flashOf(*b)->rejectPage(3);
    window->setRunDuration([] { return 0.2; });
    auto boxes = update({QMessageBox::Yes, QMessageBox::Ok});

    ASSERT_TRUE(boxes[0]->seen);
    EXPECT_TRUE(boxes[0]->text.startsWith("You are about to update the firmware on 3 cameras.\n\n"));
    ASSERT_TRUE(boxes[1]->seen);
    EXPECT_EQ(boxes[1]->text,
              "Firmware update failed (0 min, 0 sec)!\n\nCheck the log file for more details...\n" +
                  QuarnCommon::getLogFolder() +
                  "/quarn_isp_log.txt\n\nDO NOT CYCLE POWER on the cameras!!!\n\n"
                  "Please check all camera cable connections, re-start the Firmware Updater and "
                  "try again");
    EXPECT_EQ(status(rowOf("22A00002")), "Update failed!");
    EXPECT_EQ(status(rowOf("22A00001")), "Update complete!");
    EXPECT_EQ(status(rowOf("22A00003")), "Update complete!");
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(bar(row)->isVisible()) << row;
    EXPECT_EQ(CamSim::flashOf(*a)->acceptedPages().size(), 6u);
    EXPECT_EQ(CamSim::flashOf(*c)->acceptedPages().size(), 6u);
    EXPECT_EQ(CamSim::flashOf(*b)->acceptedPages().size(), 3u);
    EXPECT_EQ(CamSim::eepromOf(*b).totalWriteCount(), 0u);
    EXPECT_TRUE(capture->contains(7, "Quarn SDI-2K 22A00002: Programming failed. "));
    EXPECT_EQ(window->statusWidget()->text(), "Ready");
    EXPECT_FALSE(window->isUpdating());
}

TEST_F(UpdateRunTest, NoAtTheConfirmationAndRowsOfAnotherModelWriteNothing)
{
    auto match = addSdiCamera("Quarn SDI-2K", "22A00001");
    auto other = addSdiCamera("Quarn SDI-4K", "40K00001", "5");
    search(sdiOnly());
    const int model = QuarnCommon::getModelId("Quarn SDI-2K", "22A00001", 0x40);
    choose(writeFirmware("sdi.fpf", recipe(quint32(model), 2)));
    // A checked row of another model gets no writer, even with its check
    // box left selectable.
    checkBox(rowOf("40K00001"))->setEnabled(true);
    tick("22A00001");
    tick("40K00001");
    auto boxes = update({QMessageBox::No});
    ASSERT_TRUE(boxes[0]->seen);
    EXPECT_TRUE(boxes[0]->text.startsWith("You are about to update the firmware on 1 camera.\n\n"));
    EXPECT_EQ(status(rowOf("22A00001")), "Camera ready for update");
    EXPECT_TRUE(polls.empty());
    EXPECT_TRUE(CamSim::flashOf(*match)->acceptedPages().empty());
    EXPECT_TRUE(CamSim::flashOf(*other)->acceptedPages().empty());
    EXPECT_EQ(CamSim::eepromOf(*match).totalWriteCount(), 0u);

    checkBox(rowOf("22A00001"))->setChecked(false);
    const QString otherStatus = status(rowOf("40K00001"));
    boxes = update({QMessageBox::Ok});
    ASSERT_TRUE(boxes[0]->seen);
    EXPECT_EQ(boxes[0]->text, "No cameras are selected for update");
    EXPECT_EQ(boxes[0]->icon, QMessageBox::Critical);
    EXPECT_EQ(status(rowOf("40K00001")), otherStatus);
    EXPECT_TRUE(CamSim::flashOf(*other)->acceptedPages().empty());
}

TEST_F(UpdateRunTest, AfterARunOnlyTheRowsTheFileFitsCanBeSelected)
{
    addSdiCamera("Quarn SDI-2K", "22A00001");
    addSdiCamera("Quarn SDI-4K", "40K00001", "5");
    search(sdiOnly());
    const int model = QuarnCommon::getModelId("Quarn SDI-2K", "22A00001", 0x40);
    choose(writeFirmware("sdi.fpf", recipe(quint32(model), 1)));
    tick("22A00001");
    auto boxes = update({QMessageBox::Yes, QMessageBox::Ok});
    ASSERT_TRUE(boxes[1]->seen);

    EXPECT_TRUE(checkBox(rowOf("22A00001"))->isEnabled());
    EXPECT_TRUE(checkBox(rowOf("22A00001"))->isChecked());
    QCheckBox* other = checkBox(rowOf("40K00001"));
    EXPECT_FALSE(other->isEnabled());
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_FALSE(other->isChecked());
    EXPECT_EQ(status(rowOf("40K00001")), "Selected firmware file is incompatible with camera model");
    EXPECT_EQ(status(rowOf("22A00001")), "Update complete!");
}

TEST_F(UpdateRunTest, AFileChangedAfterItWasChosenIsNotWritten)
{
    // The run reads the file again: it must still pass its check and carry
    // the header checked at the choice, or nothing is written.
    auto camera = addSdiCamera("Quarn SDI-2K", "22A00001");
    search(sdiOnly());
    const int model = QuarnCommon::getModelId("Quarn SDI-2K", "22A00001", 0x40);
    FileRecipe corrupt = recipe(quint32(model), 3);
    corrupt.corruptChecksumA = true;
    FileRecipe morePages = recipe(quint32(model), 3);
    morePages.headerPageCount = 4; // valid checksums, another header
    morePages.filler = QByteArray(528 + 8, '\0');
    const std::pair<const char*, FileRecipe> swaps[] = {{"corrupted", corrupt}, {"other header", morePages}};
    for (const auto& [name, swapped] : swaps) {
        SCOPED_TRACE(name);
        const QString path = writeFirmware("sdi.fpf", recipe(quint32(model), 3));
        choose(path);
        tick("22A00001");
        writeFirmware("sdi.fpf", swapped);
        auto boxes = update({QMessageBox::Ok});
        ASSERT_TRUE(boxes[0]->seen);
        EXPECT_EQ(boxes[0]->text, "The selected file is not a valid Quarn firmware file!");
        EXPECT_EQ(boxes[0]->icon, QMessageBox::Critical);
        EXPECT_TRUE(CamSim::flashOf(*camera)->acceptedPages().empty());
        EXPECT_FALSE(window->isUpdating());
    }
}

TEST_F(UpdateRunTest, AWriterThatCannotBeMadeStopsTheRunBeforeAnything)
{
    auto a = addSdiCamera("Quarn SDI-2K", "22A00001");
    auto b = addSdiCamera("Quarn SDI-2K", "22A00002");
    search(sdiOnly());
    const int model = QuarnCommon::getModelId("Quarn SDI-2K", "22A00001", 0x40);
    choose(writeFirmware("sdi.fpf", recipe(quint32(model), 2)));
    tick("22A00001");
    tick("22A00002");
    int made = 0;
    window->setWriterFactory([&](int model, const quint32* fpga, quint32 count, const uchar* xml,
                                 quint32 xmlSize, const QString& name,
                                 QuarnCommon::CameraPort::Handle camera) {
        if (++made == 2)
            COMMON_THROW("The camera cannot be written.");
        return MainWindow::makeWriter(model, fpga, count, xml, xmlSize, name, camera);
    });
    auto boxes = update({QMessageBox::Ok});
    ASSERT_TRUE(boxes[0]->seen);
    EXPECT_EQ(boxes[0]->text, "The camera cannot be written.");
    EXPECT_EQ(boxes[0]->icon, QMessageBox::Critical);
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(polls.empty());
    EXPECT_TRUE(CamSim::flashOf(*a)->acceptedPages().empty());
    EXPECT_TRUE(CamSim::flashOf(*b)->acceptedPages().empty());
    EXPECT_EQ(status(rowOf("22A00001")), "Camera ready for update");
    EXPECT_FALSE(window->isUpdating());
    EXPECT_TRUE(button("Update Firmware")->isEnabled());

    // The window is usable: the next run goes through.
    window->setWriterFactory(nullptr);
    boxes = update({QMessageBox::Yes, QMessageBox::Ok});
    ASSERT_TRUE(boxes[1]->seen);
    EXPECT_TRUE(boxes[1]->text.endsWith(kCompleted));
    EXPECT_EQ(CamSim::flashOf(*a)->acceptedPages().size(), 2u);
}

// The warning that refuses to close the window during a run must not hold
// the run up: the rows, the status bar and the title go on moving while it
// is shown, the run ends and reports its whole length (the time the warning
// was up included) without waiting for the box to be answered, and the
// warning goes away with the run it was about.
TEST_F(UpdateRunTest, CloseRefusalLeavesTheRunGoingOn)
{
    auto camera = addSdiCamera("Quarn SDI-2K", "22A00001");
    // Pages go at the line's rate: the run lasts seconds, long enough for the
    // warning to stand through most of it.
    CamSim::LineRate lineRate;
    lineRate.on = true;
    camera->setLineRate(lineRate);
    search(sdiOnly());
    const int model = QuarnCommon::getModelId("Quarn SDI-2K", "22A00001", 0x40);
    choose(writeFirmware("sdi.fpf", recipe(quint32(model), 80)));
    tick("22A00001");
    const int row = rowOf("22A00001");

    struct Refusal
    {
        GuiTest::SeenBox seen;
        std::size_t pollsBefore = 0, pollsAfter = 0;
        bool closedByWindow = false, closedByTest = false;
        QElapsedTimer shown;
        double openSeconds = 0;
        std::shared_ptr<GuiTest::SeenBox> result; // the run's result box
    };
    auto refusal = std::make_shared<Refusal>();
    auto completed = [this] { return capture->contains(5, "Quarn SDI-2K 22A00001: Programming completed."); };

    // Watches the shown warning: once it has gone it notes who closed it and
    // answers the result box that follows. A warning still up 3 s after the
    // writer has finished is closed here, so a run held up by it ends.
    auto watch = [this, refusal, completed](QMessageBox* box) {
        refusal->seen = {true, box->windowTitle(), box->text(), box->icon()};
        refusal->pollsBefore = polls.size();
        refusal->shown.start();
        auto* timer = new QTimer;
        auto doneFor = std::make_shared<QElapsedTimer>();
        QPointer<QMessageBox> warning(box);
        QObject::connect(timer, &QTimer::timeout, [this, refusal, completed, timer, doneFor, warning] {
            if (warning && warning->isVisible()) {
                if (!completed())
                    return;
                if (!doneFor->isValid())
                    doneFor->start();
                if (doneFor->elapsed() < 3000)
                    return;
                refusal->closedByTest = true;
            } else {
                refusal->closedByWindow = true;
            }
            refusal->pollsAfter = polls.size();
            refusal->openSeconds = refusal->shown.elapsed() / 1000.0;
            timer->stop();
            timer->deleteLater();
            refusal->result = GuiTest::answerNextMessageBox(QMessageBox::Ok);
            if (refusal->closedByTest)
                warning->button(QMessageBox::Ok)->click();
        });
        timer->start(20);
    };

    // Tries to close the window once the row shows the first progress.
    bool closeTried = false;
    window->setPollPause([&](int) {
        Poll poll{window->statusWidget()->text(), window->windowTitle(), {}};
        for (int r = 0; r < table()->rowCount(); ++r)
            poll.rows << status(r);
        polls.push_back(poll);
        if (!closeTried && poll.rows[row] != "Updating firmware 0.0%" &&
            poll.rows[row].startsWith("Updating firmware ")) {
            closeTried = true;
            GuiTest::whenModalShown<QMessageBox>(watch);
            QTimer::singleShot(0, window.get(), [this] { EXPECT_FALSE(window->close()); });
        }
        QThread::msleep(2);
    });
    auto boxes = update({QMessageBox::Yes});
    ASSERT_TRUE(boxes[0]->seen);
    ASSERT_TRUE(closeTried);
    ASSERT_TRUE(refusal->seen.seen);
    EXPECT_EQ(refusal->seen.icon, QMessageBox::Warning);
    EXPECT_TRUE(refusal->seen.text.startsWith(
        "Do not close this window or terminate the process while a firmware update is in progress!\n\n"));

    // The run went on under the warning and ended on its own.
    EXPECT_TRUE(refusal->closedByWindow);
    EXPECT_FALSE(refusal->closedByTest);
    ASSERT_GE(refusal->pollsAfter, refusal->pollsBefore + 2)
        << "polls while the warning was up: " << refusal->pollsAfter - refusal->pollsBefore;
    const Poll& first = polls[refusal->pollsBefore];
    const Poll& last = polls[refusal->pollsAfter - 1];
    EXPECT_NE(first.rows[row], last.rows[row]);
    EXPECT_NE(first.statusBar, last.statusBar);
    EXPECT_EQ(last.title, "Quarn Firmware Updater - " + last.statusBar);

    const std::shared_ptr<GuiTest::SeenBox> result = refusal->result;
    ASSERT_TRUE(result && result->seen);
    const QRegularExpression duration("^Firmware update complete! \\((\\d+) min, (\\d+) sec\\)\n\n");
    const auto match = duration.match(result->text);
    ASSERT_TRUE(match.hasMatch()) << result->text.toStdString();
    const int reported = match.captured(1).toInt() * 60 + match.captured(2).toInt();
    // The run lasted at least as long as the warning was up during it.
    EXPECT_GE(reported, int(refusal->openSeconds) - 1) << refusal->openSeconds;
    EXPECT_EQ(status(row), "Update complete!");
    EXPECT_FALSE(window->isUpdating());
}

} // namespace
