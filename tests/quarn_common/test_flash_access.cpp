// Flash writes on serial links: page frames through the real SDI port and a
// pseudo-terminal to the simulated camera, which cuts the frames by length,
// checks their CRCs with its own byte-wise code and stores the pages.

#include "Common/common/general_exception.h"
#include "quarn_common/camera_port_sdi.h"
#include "quarn_common/flash_access.h"
#include "quarn_common/quarn_constants.h"
#include "tests/quarn_common/flash_test_support.h"
#include "tests/sim/sim_flash.h"
#include "tests/sim/sim_pty.h"
#include "tests/sim/sim_sdi_controls.h"

#include <QStatusBar>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace QuarnCommon;
using namespace FlashTestSupport;

namespace {

// FPGA page records as a firmware file holds them: ready-made frames.
std::vector<char> fpgaRecords(unsigned count, unsigned pageSize)
{
    std::vector<char> records((pageSize + 8) * count);
    for (unsigned i = 0; i < count; ++i) {
        const auto data = pattern(pageSize, int(i));
        buildPageFrame(i, data.data(), pageSize,
                       reinterpret_cast<unsigned char*>(records.data()) + i * (pageSize + 8));
    }
    return records;
}

// The late-answer tests run on a line whose answers come a byte time apart,
// as on a real one: 1 ms, so that the host reads one byte at a time and no
// answer is ever there whole before it is read (the drop that ends a
// resynchronisation would hide an owed answer taken for a page's verdict),
// and short enough that the tests keep their pace.
struct SerialFlashLateAnswers : SerialFlash
{
    static CamSim::Faults paced(std::chrono::milliseconds byteGap = std::chrono::milliseconds(1))
    {
        CamSim::Faults f;
        f.byteGap = byteGap;
        return f;
    }

    void SetUp() override
    {
        SerialFlash::SetUp();
        camera->updateFaults([](CamSim::Faults& f) { f = paced(); });
    }
};

} // namespace

TEST(PageFrame, HoldsNumberDataAndCrcBigEndian)
{
    const auto data = pattern(528);
    std::vector<unsigned char> frame(536);
    buildPageFrame(3072, data.data(), 528, frame.data());
    EXPECT_EQ(frame[0], 0x00);
    EXPECT_EQ(frame[1], 0x00);
    EXPECT_EQ(frame[2], 0x0C);
    EXPECT_EQ(frame[3], 0x00);
    EXPECT_EQ(0, std::memcmp(frame.data() + 4, data.data(), 528));
    const std::uint32_t crc = CamSim::SimFlash::crc(frame.data(), 532, Constants::kFlashPageCrcSeed);
    EXPECT_EQ(frame[532], crc >> 24);
    EXPECT_EQ(frame[533], (crc >> 16) & 0xFF);
    EXPECT_EQ(frame[534], (crc >> 8) & 0xFF);
    EXPECT_EQ(frame[535], crc & 0xFF);
}

TEST_F(SerialFlash, FpgaRecordsReachTheCameraAsTheyAre)
{
    const auto records = fpgaRecords(5, 528);
    std::vector<unsigned> progress;
    auto writer = flash();
    writer->writeFpgaFile(records.data(), 5, [&](unsigned n) { progress.push_back(n); });

    EXPECT_EQ(sim->acceptedPages(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(sim->rejectedFrames(), 0u);
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_EQ(0, std::memcmp(sim->page(i)->data(), records.data() + i * 536 + 4, 528));
    EXPECT_EQ(progress, (std::vector<unsigned>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(writer->isAccessEnabled());
}

TEST_F(SerialFlash, FailureNamesTheRecordIndexAndLeavesAccessDisabled)
{
    // The third record carries a broken CRC: the camera refuses it, and the
    // writer stops there.
    auto records = fpgaRecords(4, 528);
    records[2 * 536 + 535] ^= 0x55;
    std::vector<unsigned> progress;
    auto writer = flash();
    EXPECT_EQ(failureOf([&] {
                  writer->writeFpgaFile(records.data(), 4, [&](unsigned n) { progress.push_back(n); });
              }),
              "Page:2. NAK received.");
    EXPECT_EQ(sim->acceptedPages(), (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(progress, (std::vector<unsigned>{1, 2}));
    EXPECT_FALSE(writer->isAccessEnabled());
}

TEST_F(SerialFlash, XmlIsCutIntoZeroPaddedPages)
{
    struct Case
    {
        unsigned size;
        unsigned pages;
    };
    for (const Case c : {Case{1, 1}, Case{528, 1}, Case{1056, 2}, Case{1100, 3}}) {
        SCOPED_TRACE(c.size);
        sim->clear();
        // The caller's buffer goes on past `size`; nothing beyond it may
        // reach the camera.
        auto xml = pattern(c.size + 600);
        std::memset(xml.data() + c.size, 0x5A, 600);
        flash()->writeXmlFile(xml.data(), c.size, {});

        const auto accepted = sim->acceptedPages();
        ASSERT_EQ(accepted.size(), c.pages);
        std::vector<char> expected(c.pages * 528, 0);
        std::memcpy(expected.data(), xml.data(), c.size);
        for (unsigned i = 0; i < c.pages; ++i) {
            EXPECT_EQ(accepted[i], 3072 + i);
            EXPECT_EQ(0, std::memcmp(sim->page(3072 + i)->data(), expected.data() + i * 528, 528));
        }
    }
}

TEST_F(SerialFlash, XmlProgressIsShownAndReported)
{
    StatusTexts status;
    std::vector<unsigned> progress;
    const auto xml = pattern(1100);
    flash(status.bar.get())->writeXmlFile(xml.data(), 1100, [&](unsigned n) { progress.push_back(n); });
    EXPECT_EQ(status.texts,
              (std::vector<QString>{"Writing Flash ... Xml file 0%", "Writing Flash ... Xml file 33%",
                                    "Writing Flash ... Xml file 66%", "Writing Flash ... Xml file 100%"}));
    EXPECT_EQ(progress, (std::vector<unsigned>{1, 2, 3}));

    status.texts.clear();
    const auto records = fpgaRecords(1, 528);
    flash(status.bar.get())->writeFpgaFile(records.data(), 1, {});
    EXPECT_EQ(status.texts,
              (std::vector<QString>{"Writing Flash ... FPGA file 0%", "Writing Flash ... FPGA file 100%"}));

    // Nothing to write: the 0% text, no page and no call.
    status.texts.clear();
    sim->clear();
    bool called = false;
    flash(status.bar.get())->writeXmlFile(xml.data(), 0, [&](unsigned) { called = true; });
    flash()->writeFpgaFile(records.data(), 0, [&](unsigned) { called = true; });
    EXPECT_EQ(status.texts, (std::vector<QString>{"Writing Flash ... Xml file 0%"}));
    EXPECT_FALSE(called);
    EXPECT_TRUE(sim->acceptedPages().empty());
}

TEST_F(SerialFlash, XmlSizeLimitIs256Pages)
{
    auto xml = pattern(135169);
    EXPECT_EQ(failureOf([&] { flash()->writeXmlFile(xml.data(), 135169, {}); }),
              "The XML file is too big. Maximum size: \"135168. File size: 135169");
    EXPECT_TRUE(sim->acceptedPages().empty());

    unsigned last = 0;
    flash()->writeXmlFile(xml.data(), 135168, [&](unsigned n) { last = n; });
    EXPECT_EQ(last, 256u);
    EXPECT_EQ(sim->acceptedPages().back(), 3327u);
    EXPECT_EQ(sim->rejectedFrames(), 0u);
}

TEST_F(SerialFlash, RejectedPageStopsTheWrite)
{
    sim->rejectPage(3073);
    std::vector<unsigned> progress;
    const auto xml = pattern(2000);
    auto writer = flash();
    EXPECT_EQ(failureOf([&] {
                  writer->writeXmlFile(xml.data(), 2000, [&](unsigned n) { progress.push_back(n); });
              }),
              "Page:3073. NAK received.");
    EXPECT_EQ(sim->acceptedPages(), (std::vector<std::uint32_t>{3072}));
    EXPECT_EQ(progress, (std::vector<unsigned>{1}));
    EXPECT_FALSE(writer->isAccessEnabled());
}

TEST_F(SerialFlash, AnswerBytesAcceptRejectOrAreSkipped)
{
    struct Case
    {
        std::string prefix;
        char accept;
        char reject;
        bool rejectIt;
        const char* failure;
    };
    const Case cases[] = {
        {"", '+', '-', false, "<no failure>"},
        {"", '+', '-', true, "Page:7. NAK received."},
        {std::string("\r\0?", 3), 0x06, 0x15, false, "<no failure>"},
        {std::string("\r\0?", 3), 0x06, 0x15, true, "Page:7. NAK received."},
        // A line that keeps talking without ever answering is given up.
        {std::string(5000, '?'), 0x06, 0x15, false, "Page:7. No acknowledgement from camera."},
        // With no answer owed, a stray letter or digit is a byte like any other.
        {"a", 0x06, 0x15, false, "<no failure>"},
        {"7", 0x06, 0x15, true, "Page:7. NAK received."},
        {"z", '+', '-', false, "<no failure>"},
    };
    auto writer = std::dynamic_pointer_cast<AtmelFlash>(flash());
    const auto data = pattern(528);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix.substr(0, 8) + " " + c.failure);
        sim->setAnswers(c.accept, c.reject);
        sim->setReplyPrefix(c.prefix);
        sim->rejectPage(c.rejectIt ? std::optional<std::uint32_t>(7) : std::nullopt);
        EXPECT_EQ(failureOf([&] { writer->writePage(7, data.data(), false); }).toStdString(), c.failure);
    }
}

TEST_F(SerialFlashLateAnswers, LateAnswerIsAwaited)
{
    camera->updateFaults([](CamSim::Faults& f) { f.delay = std::chrono::milliseconds(200); });
    const auto xml = pattern(600);
    flash()->writeXmlFile(xml.data(), 600, {});
    EXPECT_EQ(sim->acceptedPages(), (std::vector<std::uint32_t>{3072, 3073}));
}

TEST_F(SerialFlashLateAnswers, LateCommandAnswerIsNeverTakenForAPagesVerdict)
{
    // A command is answered after its 250 ms, 900 ms after it was sent: the
    // reply and its ACK arrive either before the page is sent, while nobody
    // reads, or while the page waits for its verdict. Taking that ACK for the
    // page's acceptance let a refused page pass; a bare ACK ("syd 4" sets
    // the sync status) carries no text that could tell it apart.
    struct Case
    {
        const char* camera;
        bool whileThePageWaits;
        const char* command;
        std::function<void(CamSim::Faults&)> lateAnswer;
        std::function<void()> pageAnswer;
        const char* failure;
    };
    const auto plain = [](CamSim::Faults&) {};
    const Case cases[] = {
        {"refuses the page", false, "ser", plain, [&] { sim->rejectPage(7); }, "Page:7. NAK received."},
        {"never gives a verdict", false, "ser", plain, [&] { sim->setReplyPrefix(std::string(5000, '?')); },
         "Page:7. No acknowledgement from camera."},
        {"refuses the page", true, "ser", plain, [&] { sim->rejectPage(7); }, "Page:7. NAK received."},
        {"accepts the page", true, "ser", plain, [] {}, "<no failure>"},
        {"never gives a verdict", true, "ser", plain, [&] { sim->setReplyPrefix(std::string(5000, '?')); },
         "Page:7. No acknowledgement from camera."},
        {"answers a byte every 20 ms and refuses the page", true, "ser",
         [](CamSim::Faults& f) { f.byteGap = std::chrono::milliseconds(20); }, [&] { sim->rejectPage(7); },
         "Page:7. NAK received."},
        // The page's own answer bytes inside a late answer's text are text.
        {"answers pages with + and -, its late answer holds both, and refuses the page", true, "syd", plain,
         [&] {
             sim->setAnswers('+', '-');
             sim->rejectPage(7);
         },
         "Page:7. NAK received."},
        {"refuses the page", false, "syd 4", plain, [&] { sim->rejectPage(7); }, "Page:7. NAK received."},
        {"refuses the page", true, "syd 4", plain, [&] { sim->rejectPage(7); }, "Page:7. NAK received."},
        {"accepts the page", true, "syd 4", plain, [] {}, "<no failure>"},
    };
    CamSim::setSyncReply(*camera, "1+-");
    auto writer = std::dynamic_pointer_cast<AtmelFlash>(flash());
    const auto data = pattern(528);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + ": " + c.camera +
                     (c.whileThePageWaits ? ", late answer while the page waits" : ""));
        camera->updateFaults([&](CamSim::Faults& f) {
            f.delay = std::chrono::milliseconds(900);
            f.delayOnly = QString::fromLatin1(c.command).section(' ', 0, 0).toStdString();
            c.lateAnswer(f);
        });
        EXPECT_THROW(port->sendCommand(QString::fromLatin1(c.command)), Common::GeneralException);
        if (!c.whileThePageWaits) {
            ASSERT_TRUE(pty->waitIdle());
        }
        camera->updateFaults([](CamSim::Faults& f) { f = paced(); });
        c.pageAnswer();
        EXPECT_EQ(failureOf([&] { writer->writePage(7, data.data(), false); }).toStdString(), c.failure);
        ASSERT_TRUE(pty->waitIdle());
        sim->rejectPage(std::nullopt);
        sim->setReplyPrefix({});
        sim->setAnswers(0x06, 0x15);
    }
}

// "syd 4" is answered 2 s late; the next exchange asks where the line
// stands and gets nothing in time either, so its bare CR and question are
// owed too. The page after them asks again, and the camera then answers
// everything in order, a byte time apart, before the page's verdict: a
// page it refuses is refused, never taken as accepted on an owed ACK.
TEST_F(SerialFlashLateAnswers, RefusedPageAfterTwoFailedExchangesInARowIsRefused)
{
    auto writer = std::dynamic_pointer_cast<AtmelFlash>(flash());
    const auto data = pattern(528);
    for (const int gapMs : {1, 5, 10, 20}) {
        SCOPED_TRACE(std::to_string(gapMs) + " ms between bytes");
        ASSERT_TRUE(pty->waitIdle());
        camera->updateFaults([&](CamSim::Faults& f) {
            f = paced(std::chrono::milliseconds(gapMs));
            f.delay = std::chrono::milliseconds(2000);
            f.delayOnly = "syd";
        });
        sim->rejectPage(7);
        EXPECT_THROW(port->sendCommand(QStringLiteral("syd 4")), Common::GeneralException);
        EXPECT_THROW(port->sendCommand(QStringLiteral("ser")), Common::GeneralException);
        const std::string page = failureOf([&] { writer->writePage(7, data.data(), false); }).toStdString();
        if (page.find("; Page:7 not sent") == std::string::npos) {
            EXPECT_EQ(page, "Page:7. NAK received.");
        }
        EXPECT_TRUE(sim->acceptedPages().empty());
        ASSERT_TRUE(pty->waitIdle());
        // In step again: the next page gets its own verdict.
        sim->rejectPage(std::nullopt);
        EXPECT_EQ(failureOf([&] { writer->writePage(8, data.data(), false); }).toStdString(), "<no failure>");
        EXPECT_EQ(sim->acceptedPages(), (std::vector<std::uint32_t>{8}));
        sim->clear();
    }
}

// The camera goes busy in the middle of what it owes: the late "ser" comes,
// then nothing for longer than the quiet wait after it, then the answers to
// the bare CR and question the page's exchange asked with. A page it refuses
// is refused.
TEST_F(SerialFlashLateAnswers, RefusedPageAfterABusySpellAmongWhatIsOwedIsRefused)
{
    auto writer = std::dynamic_pointer_cast<AtmelFlash>(flash());
    const auto data = pattern(528);
    sim->rejectPage(7);
    camera->updateFaults([](CamSim::Faults& f) { f.holdNext = std::chrono::milliseconds(900); });
    EXPECT_THROW(port->sendCommand(QStringLiteral("ser")), Common::GeneralException);
    camera->updateFaults([](CamSim::Faults& f) { f.holdNext = std::chrono::milliseconds(6500); });
    const std::string page = failureOf([&] { writer->writePage(7, data.data(), false); }).toStdString();
    if (page.find("; Page:7 not sent") == std::string::npos) {
        EXPECT_EQ(page, "Page:7. NAK received.");
    }
    EXPECT_TRUE(sim->acceptedPages().empty());
}

// The camera goes busy twice among what it owes. A poll's "ser" comes 0.9 s
// late; the camera then works on the bare CR the next exchange asked with,
// so the model name that exchange asks after the quiet second goes
// unanswered and is owed too. In the burst after that spell the camera
// pauses again right after the first question's serial number, longer
// than the next exchange's quiet wait: what comes after the pause (the
// model name, then further serial numbers) is owed from before, and none of
// it is taken for the next exchange's own. A command gets its own answer or
// fails unsent; a page the camera refuses is refused; the line is in step
// once the camera has caught up. A camera that refuses "cam" never gives
// the model name owed, and only a line quiet after the answer taken can
// show it to be the last.
TEST_F(SerialFlashLateAnswers, CameraBusyTwiceAmongWhatItOwesIsNeverTakenAsInStep)
{
    struct Case
    {
        const char* victim; // a command, or page 7 when null
        int timeoutMs;      // its exchange's own first wait
        bool camRefused;
    };
    auto writer = std::dynamic_pointer_cast<AtmelFlash>(flash());
    const auto data = pattern(528);
    for (const Case c : {Case{"ver", 2000, false}, Case{nullptr, 5000, false}, Case{"ver", 2000, true}}) {
        SCOPED_TRACE(std::string(c.victim ? c.victim : "Page:7") + (c.camRefused ? ", cam refused" : ""));
        ASSERT_TRUE(pty->waitIdle(std::chrono::milliseconds(30000)));
        sim->clear();
        sim->rejectPage(7);
        camera->clearCommandLog();
        camera->updateFaults([&](CamSim::Faults& f) {
            f = paced();
            f.holdNext = std::chrono::milliseconds(900);
            if (c.camRefused)
                f.reject = {"cam"};
        });
        EXPECT_THROW(port->sendCommand(QStringLiteral("ser")), Common::GeneralException);
        // The busy spell ends halfway through the victim's first wait (the
        // exchange before it takes about 4.7 s: a quiet wait of 2 s and a
        // model name awaited 2 s); the pause after the first serial number
        // ends halfway through the second question's first wait.
        camera->updateFaults([&](CamSim::Faults& f) {
            f.holdNext = std::chrono::milliseconds(4000 + c.timeoutMs / 2);
        });
        std::thread pauser([&] {
            // The exchange's own "ser" has been heard, and its hold taken:
            // the next line, the bare CR before the model name, pauses.
            if (camera->waitForCommands(2, std::chrono::milliseconds(10000)))
                camera->updateFaults([&](CamSim::Faults& f) {
                    f.holdNext = std::chrono::milliseconds(c.timeoutMs * 3 / 2);
                });
        });
        EXPECT_THROW(port->sendCommand(QStringLiteral("err")), Common::GeneralException);
        pauser.join();
        if (c.victim) {
            QString reply;
            const QString failure =
                failureOf([&] { port->sendCommand(QString::fromLatin1(c.victim), &reply, true); });
            if (!failure.endsWith(QStringLiteral("; \"ver\" not sent"))) {
                EXPECT_EQ(failure, QStringLiteral("<no failure>"));
                EXPECT_EQ(reply, QStringLiteral("40"));
            }
        } else {
            const std::string page = failureOf([&] { writer->writePage(7, data.data(), false); }).toStdString();
            if (page.find("; Page:7 not sent") == std::string::npos) {
                EXPECT_EQ(page, "Page:7. NAK received.");
            }
            EXPECT_TRUE(sim->acceptedPages().empty());
        }
        ASSERT_TRUE(pty->waitIdle(std::chrono::milliseconds(30000)));
        QString version;
        EXPECT_EQ(failureOf([&] { port->sendCommand(QStringLiteral("ver"), &version, true); }),
                  QStringLiteral("<no failure>"));
        EXPECT_EQ(version, QStringLiteral("40"));
        sim->rejectPage(std::nullopt);
        EXPECT_EQ(failureOf([&] { writer->writePage(8, data.data(), false); }).toStdString(), "<no failure>");
        EXPECT_EQ(sim->acceptedPages(), (std::vector<std::uint32_t>{8}));
    }
}

// A page whose exchange could not bring the line back into step first was
// never sent, and its failure says so rather than that it timed out.
TEST_F(SerialFlashLateAnswers, PageNeverSentIsNotSaidToHaveTimedOut)
{
    auto writer = std::dynamic_pointer_cast<AtmelFlash>(flash());
    const auto data = pattern(528);
    camera->updateFaults([](CamSim::Faults& f) { f.silent = true; });
    EXPECT_THROW(port->sendCommand(QStringLiteral("ser")), Common::GeneralException);
    EXPECT_EQ(failureOf([&] { writer->writePage(7, data.data(), false); }).toStdString(),
              port->getPortName().toStdString() +
                  " : Camera still owes answers to earlier lines (no answer to \"ser\" within 5000ms); "
                  "Page:7 not sent");
    EXPECT_EQ(sim->rejectedFrames(), 0u);
    EXPECT_TRUE(sim->acceptedPages().empty());
}

TEST_F(SerialFlash, TwelveMegapixelFamilyUses256BytePages)
{
    pty.reset();
    start(Constants::kModelSdi4K);
    auto writer = std::dynamic_pointer_cast<AtmelFlash>(flash());
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->getFrameSize(), 264u);
    const auto records = fpgaRecords(3, 256);
    writer->writeFpgaFile(records.data(), 3, {});
    const auto xml = pattern(65537);
    EXPECT_EQ(failureOf([&] { writer->writeXmlFile(xml.data(), 65537, {}); }),
              "The XML file is too big. Maximum size: \"65536. File size: 65537");
    writer->writeXmlFile(xml.data(), 300, {});
    EXPECT_EQ(sim->acceptedPages(), (std::vector<std::uint32_t>{0, 1, 2, 3072, 3073}));
    EXPECT_EQ(0, std::memcmp(sim->page(3073)->data(), xml.data() + 256, 44));
}

TEST_F(SerialFlash, AccessOnSerialLinksIsStateOnly)
{
    auto writer = flash();
    writer->enableFlashAccess(true);
    EXPECT_TRUE(writer->isAccessEnabled());
    writer->enableFlashAccess(false);
    EXPECT_FALSE(writer->isAccessEnabled());
    EXPECT_TRUE(sim->acceptedPages().empty());
    EXPECT_EQ(sim->rejectedFrames(), 0u);
}

TEST_F(SerialFlash, UnsupportedTablesAreRefusedByName)
{
    pty.reset();
    start(Constants::kModelSdi4K);
    auto atmel = std::dynamic_pointer_cast<AtmelFlash>(flash());
    EXPECT_EQ(failureOf([&] { atmel->getLutStartPage(); }),
              "Camera does not support LUTs stored in serial flash");
    auto spansion = std::make_shared<SpansionFlash>(port, Constants::kModelCxp12M, "1", 0, nullptr);
    EXPECT_EQ(failureOf([&] { spansion->writeLuts(); }),
              QString("Camera model \"%1\" does not support writing LUT data to the flash")
                  .arg(Constants::kModelCxp12M));
    EXPECT_EQ(failureOf([&] { spansion->writeFullGammaTables(); }),
              QString("Camera model \"%1\" does not support full gamma tables in its flash")
                  .arg(Constants::kModelCxp12M));
    EXPECT_EQ(failureOf([&] { spansion->initializeColumnFpnTablesByClock(std::nullopt); }),
              QString("Camera model \"%1\" does not support writing column FPN data to the flash")
                  .arg(Constants::kModelCxp12M));
    EXPECT_TRUE(sim->acceptedPages().empty());
}
