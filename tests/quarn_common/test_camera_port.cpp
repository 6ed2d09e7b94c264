// The command protocol of the camera port, on a scripted in-memory port where
// the exact bytes and time-outs matter, and on the real SDI port through a
// pseudo-terminal to the simulated camera.

#include "quarn_common/camera_port.h"
#include "quarn_common/camera_port_sdi.h"
#include "quarn_common/quarn_constants.h"

#include "Common/common/buffer.h"
#include "Common/common/general_exception.h"
#include "tests/common/test_support.h"
#include "tests/sim/sim_pty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace QuarnCommon;

namespace {

using Clock = std::chrono::steady_clock;

// A port whose line is a script: the bytes the camera would send, consumed
// one read at a time (or, with `chunk`, up to that many an answer read, as
// a transport with a queue of its own gives them), and a record of what was
// written and waited for.
class ScriptedPort : public CameraPort
{
public:
    explicit ScriptedPort(std::string answer = {}, std::size_t chunk = 0)
        : answer(answer.begin(), answer.end()), chunk(chunk)
    {
        portName = QStringLiteral("SCRIPT");
    }

    void setIdentity(const QString& model, const QString& serial)
    {
        modelName = model;
        serialNumber = serial;
    }
    void setErrorStatus(std::uint32_t status) { errorStatus = status; }
    std::uint32_t status() const { return errorStatus; }

    OutputFormatList getOutputFormats() override { return nullptr; }
    std::shared_ptr<Common::Buffer> read(unsigned length, unsigned timeoutMs, unsigned) override
    {
        timeouts.push_back(timeoutMs);
        if (answer.size() < length)
            timeOut(timeoutMs);
        auto buffer = Common::Buffer::create(length);
        for (unsigned i = 0; i < length; ++i) {
            buffer->data()[i] = static_cast<std::uint8_t>(answer.front());
            answer.pop_front();
        }
        return buffer;
    }
    void write(const char* data, unsigned length, unsigned) override { written.append(data, length); }
    void writeString(const QString& text) override
    {
        const QByteArray bytes = text.toLatin1();
        write(bytes.constData(), static_cast<unsigned>(bytes.size()), 0);
    }
    InterfaceType getInterfaceType() override { return InterfaceType::Com; }
    void flush() override { ++flushes; }

    std::size_t readAnswer(char* data, std::size_t capacity, unsigned timeoutMs) override
    {
        if (chunk == 0)
            return CameraPort::readAnswer(data, capacity, timeoutMs);
        timeouts.push_back(timeoutMs);
        if (answer.empty())
            timeOut(timeoutMs);
        std::size_t count = 0;
        while (count < std::min(chunk, capacity) && !answer.empty()) {
            const char byte = answer.front();
            answer.pop_front();
            data[count++] = byte;
            if (byte == kACK || byte == kNAK)
                break;
        }
        return count;
    }

    [[noreturn]] void timeOut(unsigned timeoutMs)
    {
        fail(
            QStringLiteral("%1 : Timeout waiting for camera to respond (%2ms)").arg(portName).arg(timeoutMs));
    }

    std::deque<char> answer;
    std::size_t chunk;
    std::vector<unsigned> timeouts;
    std::string written;
    int flushes = 0;
};

std::string failureText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Common::GeneralException& e) {
        EXPECT_EQ(e.code(), 1) << "a port failure is thrown unlogged with code 1";
        return e.message();
    }
    return "no failure";
}

// The reply of `command` (CR left out), or its failure text.
std::string outcome(CameraPort& port, const char* command)
{
    QString reply;
    const std::string failure =
        failureText([&] { port.sendCommand(QString::fromLatin1(command), &reply, true); });
    if (failure != "no failure") {
        EXPECT_TRUE(reply.isEmpty()) << "a failed command has no reply: " << reply.toStdString();
        return failure;
    }
    return reply.toStdString();
}

// Whether `text` is the failure of a command that was never sent, since
// its exchange could not bring the line back into step first.
bool notSent(const std::string& text, const char* command)
{
    const std::string end = std::string("; \"") + command + "\" not sent";
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

TEST(CommandProtocol, FirstByteTimeOutTable)
{
    struct Case
    {
        const char* command;
        unsigned timeoutMs;
    };
    const Case cases[] = {
        {"clf", 20000},   {"cxf 1", 20000},        {"fac", 20000}, {"lod 3", 20000}, {"swd", 20000},
        {"syn 0", 20000}, {"sys 12", 20000},       {"fpc", 50000}, {"rst x", 50000}, {"vid 0f", 50000},
        {"iso 1", 50000}, {"fps 1", 5000},         {"sfp", 5000},  {"syd", 250},     {"ser", 250},
        {"SER", 2000},    {" ser", 2000},          {"", 2000},     {"serx", 2000},   {"ser\r", 2000},
        {"ver", 2000},    {"...0 12345678", 2000}, {"hvr", 2000},  {"sbd 1", 2000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CameraPort::commandTimeout(QString::fromLatin1(c.command)), c.timeoutMs)
            << '"' << c.command << '"';
    }
}

TEST(CommandProtocol, FirstByteWaitsTheCommandsTimeOutLaterBytes500)
{
    // NUL bytes before the first other byte leave the first time-out in force.
    ScriptedPort port(std::string("\0\0ok\0\r\x06", 7));
    QString reply;
    EXPECT_TRUE(port.sendCommand(QStringLiteral("rst x"), &reply, false));
    EXPECT_EQ(reply, QStringLiteral("ok\r"));
    EXPECT_EQ(port.timeouts, (std::vector<unsigned>{50000, 50000, 50000, 500, 500, 500, 500}));
    EXPECT_EQ(port.written, "rst x\r");
    EXPECT_EQ(port.flushes, 1);
}

TEST(CommandProtocol, AnswerTakenInPiecesKeepsTheTimeOutsAndStopsAtItsEnd)
{
    // Pieces of two: the time-out of each wait follows the last byte before it.
    ScriptedPort pieces(std::string("\0\0ok\0\r\x06", 7), 2);
    QString reply;
    EXPECT_TRUE(pieces.sendCommand(QStringLiteral("rst x"), &reply, false));
    EXPECT_EQ(reply, QStringLiteral("ok\r"));
    EXPECT_EQ(pieces.timeouts, (std::vector<unsigned>{50000, 50000, 500, 500}));

    // Whatever the size of the pieces, what follows the end of an answer, or
    // the bound on its length, is left on the line.
    for (const std::size_t chunk : {std::size_t(0), std::size_t(3), std::size_t(256)}) {
        SCOPED_TRACE(chunk);
        ScriptedPort acknowledged("ab\r\x06zz", chunk);
        EXPECT_TRUE(acknowledged.sendCommand(QStringLiteral("cam"), &reply, true));
        EXPECT_EQ(reply, QStringLiteral("ab"));
        EXPECT_EQ(std::string(acknowledged.answer.begin(), acknowledged.answer.end()), "zz");

        ScriptedPort rejected("pa\x15qq", chunk);
        EXPECT_EQ(failureText([&] { rejected.sendCommand(QStringLiteral("abc 1"), &reply); }),
                  "SCRIPT : Camera rejected command \"abc 1\"");
        EXPECT_EQ(reply, QStringLiteral("pa"));
        EXPECT_EQ(std::string(rejected.answer.begin(), rejected.answer.end()), "qq");

        ScriptedPort endless(std::string(CameraPort::kMaxAnswerBytes + 10, 'x'), chunk);
        EXPECT_NE(
            failureText([&] { endless.sendCommand(QStringLiteral("gcp"), &reply); }).find("exceeds 65536"),
            std::string::npos);
        EXPECT_EQ(reply.size(), 65536);
        EXPECT_EQ(endless.answer.size(), 10u);
    }
}

TEST(CommandProtocol, AnswerShapes)
{
    struct Case
    {
        std::string answer;
        bool dropCR;
        const char* reply;
    };
    const Case cases[] = {
        {"ab\r\x06", true, "ab"},
        {"ab\r\x06", false, "ab\r"},
        {"\x06zz", false, ""},                       // ACK first: empty reply
        {std::string("a\0b\0\x06", 5), false, "ab"}, // later NUL bytes never reach the reply
        {"\xe9\x06", false, "\xc3\xa9"},             // one Latin-1 character per byte
    };
    for (const Case& c : cases) {
        ScriptedPort port(c.answer);
        QString reply = QStringLiteral("old");
        EXPECT_TRUE(port.sendCommand(QStringLiteral("cam"), &reply, c.dropCR));
        EXPECT_EQ(reply.toUtf8().toStdString(), c.reply);
    }
    // A CR dropped from the reply still switches to the 500 ms wait.
    ScriptedPort dropped("\rx\x06");
    EXPECT_TRUE(dropped.sendCommand(QStringLiteral("ser"), nullptr, true));
    EXPECT_EQ(dropped.timeouts, (std::vector<unsigned>{250, 500, 500}));
    // A command that ends with CR already is sent with a second one.
    ScriptedPort twice("\x06");
    twice.sendCommand(QStringLiteral("cam\r"));
    EXPECT_EQ(twice.written, "cam\r\r");
}

TEST(CommandProtocol, RejectionAndTimeOutKeepWhatArrived)
{
    ScriptedPort rejected("pa\x15");
    QString reply;
    EXPECT_EQ(failureText([&] { rejected.sendCommand(QStringLiteral("abc 1"), &reply); }),
              "SCRIPT : Camera rejected command \"abc 1\"");
    EXPECT_EQ(reply, QStringLiteral("pa"));

    ScriptedPort cut("par");
    EXPECT_EQ(failureText([&] { cut.sendCommand(QStringLiteral("ser"), &reply); }),
              "SCRIPT : Timeout waiting for camera to respond (500ms)");
    EXPECT_EQ(reply, QStringLiteral("par"));
}

TEST(CommandProtocol, AnswerWithoutEndIsCutAt64KiB)
{
    ScriptedPort port(std::string(CameraPort::kMaxAnswerBytes + 10, 'x'));
    QString reply;
    EXPECT_EQ(failureText([&] { port.sendCommand(QStringLiteral("gcp"), &reply); }),
              "SCRIPT : Answer to command \"gcp\" exceeds 65536 bytes without acknowledgement");
    EXPECT_EQ(reply.size(), 65536);
    // A stream of NUL bytes is bounded the same way.
    ScriptedPort nuls(std::string(CameraPort::kMaxAnswerBytes + 1, '\0'));
    EXPECT_NE(failureText([&] { nuls.sendCommand(QStringLiteral("gcp")); }).find("exceeds 65536"),
              std::string::npos);
}

TEST(CommandProtocol, ResynchronisationEndsAtAckNakOrTenAttempts)
{
    ScriptedPort nak("??\x15");
    EXPECT_TRUE(nak.synchronize());
    EXPECT_EQ(nak.written, "\r\r\r");

    ScriptedPort noise(std::string(12, '?'));
    EXPECT_EQ(failureText([&] { noise.synchronize(); }), "SCRIPT : No camera found");
    EXPECT_EQ(noise.written, std::string(10, '\r'));
    EXPECT_EQ(noise.timeouts, std::vector<unsigned>(10, 500));

    ScriptedPort silent;
    EXPECT_EQ(failureText([&] { silent.synchronize(); }),
              "SCRIPT : Timeout waiting for camera to respond (500ms)");
    EXPECT_EQ(silent.written, "\r");
}

// A wake-up at a rate the camera does not listen at can bring nothing
// worth waiting for: once the port has changed its rate while the camera is
// not identified, nothing is owed, and the wake-up at the next rate waits
// for its own answer only (what a search of a camera at the last of three
// rates, or of an empty port, costs).
TEST(CommandProtocol, WakeUpAtAnotherRateLeavesNothingOwedAcrossAChangeOfRate)
{
    ScriptedPort port;
    EXPECT_EQ(failureText([&] { port.synchronize(); }),
              "SCRIPT : Timeout waiting for camera to respond (500ms)");
    EXPECT_EQ(port.commandLine().linesOwed(), 1u) << "the CR may still be answered at this rate";
    port.commandLine().rateChanged();
    EXPECT_EQ(port.commandLine().linesOwed(), 0u);
    // The ACK is this wake-up's; it is not read as the earlier one's.
    port.answer.push_back(CameraPort::kACK);
    port.timeouts.clear();
    port.written.clear();
    EXPECT_EQ(failureText([&] { port.synchronize(); }), "no failure");
    EXPECT_EQ(port.written, "\r");
    EXPECT_EQ(port.timeouts, std::vector<unsigned>{500}) << "one wait, for its own answer";
    EXPECT_EQ(port.commandLine().linesOwed(), 0u);
}

TEST(CommandProtocol, ErrorStatusTextsInOrder)
{
    const char* texts[] = {
        "Timeout waiting for lock from SI chip. Please report this error to Norvale.",
        "Error reading back from sensor SPI bus. Please report this error to Norvale.",
        "Error or timeout calibrating the sensor interface. Please report this error to Norvale.",
        "Error reading or writing EEPROM. Please report this error to Norvale.",
        "Calibration data match failure. Please report this error to Norvale.",
        "Calibration bitslip failure. Please report this error to Norvale.",
        "Calibration clock recovery failure. Please report this error to Norvale.",
    };
    struct Case
    {
        const char* reply;
        std::uint32_t status;
        std::vector<int> logged; // indexes into texts
    };
    const Case cases[] = {
        {"ff", 0xFF, {0, 1, 2, 3, 4, 5, 6}},
        {"11", 0x11, {0}},
        {"10", 0x10, {}},
        {"zz", 0, {}},
        {"1F00", 0x1F00, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        TestSupport::LogScope log;
        ScriptedPort port(std::string(c.reply) + "\r\x06");
        port.setIdentity(QStringLiteral("Quarn SDI-2K"), QStringLiteral("22A1"));
        port.readErrorStatus();
        EXPECT_EQ(port.status(), c.status);
        port.logErrorStatus();
        const auto records = log.capture->taken();
        ASSERT_EQ(records.size(), c.logged.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].level, 7);
            EXPECT_NE(records[i].file.find("camera_port"), std::string::npos);
            EXPECT_EQ(records[i].text, std::string("Quarn SDI-2K 22A1: ") + texts[c.logged[i]]);
        }
    }
    // A failed "err" keeps the word and is not reported.
    ScriptedPort failing("\x15");
    failing.setErrorStatus(0x11);
    failing.readErrorStatus();
    EXPECT_EQ(failing.status(), 0x11u);
}

TEST(CommandProtocol, DescriptionAndInterfaceNames)
{
    ScriptedPort port;
    EXPECT_EQ(port.getDescription(), QStringLiteral(" "));
    port.setIdentity(QStringLiteral("Quarn SDI-4K"), QString());
    EXPECT_EQ(port.getDescription(), QStringLiteral("Quarn SDI-4K "));
    EXPECT_EQ(port.getErrorStatus(), 16);
    EXPECT_EQ(interfaceTypeName(InterfaceType::CameraLink), QStringLiteral("Camera Link"));
    EXPECT_EQ(interfaceTypeName(InterfaceType::Com), QStringLiteral("COM"));
    EXPECT_EQ(interfaceTypeName(InterfaceType::CoaXPress), QStringLiteral("CoaXPress"));
    EXPECT_EQ(interfaceTypeName(static_cast<InterfaceType>(3)), QString());
    EXPECT_EQ(interfaceTypeName(static_cast<InterfaceType>(-1)), QString());
    EXPECT_THROW(port.unimplementedOperation2(), Common::GeneralException);
}

TEST(CommandProtocol, BadPixelMapNeedsAHandleToThePort)
{
    ScriptedPort port;
    port.setIdentity(QStringLiteral("Quarn SDI-2K"), QString());
    std::vector<PixelCoordinate> map;
    EXPECT_THROW(port.readBadPixelMap(map), std::bad_weak_ptr);
    EXPECT_THROW(port.writeBadPixelMap(map), std::bad_weak_ptr);
}

// ---------------------------------------------------------------------------
// The SDI port through a pseudo-terminal.

namespace {

// Every answer comes a byte time apart, as on a real line: 1 ms, more than
// a byte's 87 us at 115200 baud, so that the pseudo-terminal hands the host
// one byte a read and no answer is ever there whole before it is read (the
// drop that ends a resynchronisation would hide an owed answer taken for a
// later command's), and short enough that the tests keep their pace.
struct SdiPortTest : ::testing::Test
{
    SdiPortTest()
    {
        faults([](CamSim::Faults& f) { f = paced(); });
    }

    static CamSim::Faults paced(std::chrono::milliseconds byteGap = std::chrono::milliseconds(1))
    {
        CamSim::Faults f;
        f.byteGap = byteGap;
        return f;
    }

    std::shared_ptr<CamSim::Camera> camera = std::make_shared<CamSim::Camera>(identity());
    CamSim::PtyFrontEnd pty{camera};
    QString path = QString::fromStdString(pty.devicePath());

    static CamSim::Identity identity()
    {
        CamSim::Identity id;
        id.model = Constants::kModelSdi2K;
        id.serial = "22a0b1";
        id.version = "4f";
        id.error = "0";
        return id;
    }

    // A 4K SDI camera, one that changes its rate on "sbd 1".
    static CamSim::Identity fourK() { return {Constants::kModelSdi4K, "C6A00004", "12", "0", "1"}; }

    std::shared_ptr<CameraPortSDI> open() { return std::make_shared<CameraPortSDI>(path); }

    std::string openFailure()
    {
        try {
            open();
        } catch (const Common::GeneralException& e) {
            return e.message();
        }
        return "no failure";
    }

    void faults(const std::function<void(CamSim::Faults&)>& change) { camera->updateFaults(change); }
};

} // namespace

TEST_F(SdiPortTest, IdentifiesTheCamera)
{
    auto port = open();
    EXPECT_EQ(port->getPortName(), path);
    EXPECT_EQ(port->getModelName(), QStringLiteral("Quarn SDI-2K"));
    EXPECT_EQ(port->getSerialNumber(), QStringLiteral("22A0B1"));
    EXPECT_EQ(port->getFirmwareVersion(), 0x4Fu);
    EXPECT_EQ(port->getErrorStatus(), 0);
    EXPECT_EQ(port->getInterfaceType(), InterfaceType::Com);
    EXPECT_EQ(port->getCameraClass(), CameraClass::Sdi);
    EXPECT_EQ(port->getModelId(), 34); // base name, older-series serial prefix
    EXPECT_TRUE(port->getOutputFormats()->empty());
    EXPECT_EQ(camera->commandLog(), (std::vector<std::string>{"cam", "ser", "ver", "err"}));
}

TEST_F(SdiPortTest, WakesAfterTenAttemptsButNotEleven)
{
    faults([](CamSim::Faults& f) {
        f.wakeNoise = 9;
        f.emptyLineAnswer = CamSim::kNAK;
    });
    EXPECT_NO_THROW(open());
    faults([](CamSim::Faults& f) { f.wakeNoise = 10; });
    EXPECT_EQ(openFailure(),
              path.toStdString() + " : Failed to reset port (probably because no camera is present).");
}

TEST_F(SdiPortTest, CameraThatEchoesIsWokenAndResynchronised)
{
    // CR LF, then ACK or NAK, for every bare CR: the later attempts read the
    // rest of the first answer, and the answers to the extra CRs are never
    // taken for the next command's.
    faults([](CamSim::Faults& f) { f.echoEmptyLine = true; });
    auto port = open();
    EXPECT_EQ(port->getModelName(), QStringLiteral("Quarn SDI-2K"));
    EXPECT_EQ(port->getSerialNumber(), QStringLiteral("22A0B1"));
    EXPECT_EQ(camera->commandLog(), (std::vector<std::string>{"cam", "ser", "ver", "err"}));
    for (const char end : {CamSim::kACK, CamSim::kNAK}) {
        faults([&](CamSim::Faults& f) { f.emptyLineAnswer = end; });
        EXPECT_TRUE(port->synchronize());
        QString reply;
        EXPECT_TRUE(port->sendCommand(QStringLiteral("ver"), &reply, true));
        EXPECT_EQ(reply, QStringLiteral("4f"));
    }
}

TEST_F(SdiPortTest, RefusesOtherModelsBeforeAskingTheSerialNumber)
{
    camera->swapCamera({Constants::kModelCameraLink2M, "1", "1", "0", "1"});
    EXPECT_EQ(openFailure(), path.toStdString() + " : Ignoring Quarn CL-2M found on COM port.");
    EXPECT_EQ(camera->commandLog(), std::vector<std::string>{"cam"});
}

TEST_F(SdiPortTest, VersionThatIsNotHexIsZero)
{
    camera->swapCamera({Constants::kModelSdi4K, "aa", "v1.2", "0", "1"});
    auto port = open();
    EXPECT_EQ(port->getFirmwareVersion(), 0u);
    EXPECT_EQ(port->getCameraClass(), CameraClass::Sdi12M);
}

TEST_F(SdiPortTest, SilentCameraOrMissingPortTimesOut)
{
    faults([](CamSim::Faults& f) { f.silent = true; });
    const auto start = Clock::now();
    EXPECT_EQ(openFailure(), path.toStdString() + " : Timeout waiting for camera to respond (500ms)");
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(failureText([] { CameraPortSDI port(QStringLiteral("/dev/quarn-none")); }),
              "/dev/quarn-none : Timeout waiting for camera to respond (500ms)");
}

TEST_F(SdiPortTest, SerialNumberQueryWaits250ms)
{
    auto port = open();
    faults([](CamSim::Faults& f) { f.silent = true; });
    const auto start = Clock::now();
    EXPECT_EQ(failureText([&] { port->sendCommand(QStringLiteral("ser")); }),
              path.toStdString() + " : Timeout waiting for camera to respond (250ms)");
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, std::chrono::milliseconds(1500));
}

TEST_F(SdiPortTest, LateAnswerIsNeverTakenForTheNextOne)
{
    auto port = open();
    faults([](CamSim::Faults& f) {
        f.delay = std::chrono::milliseconds(900); // well past the 250 ms, even on a busy machine
        f.delayOnly = "ser";
    });
    EXPECT_THROW(port->sendCommand(QStringLiteral("ser")), Common::GeneralException);
    ASSERT_TRUE(pty.waitIdle()); // the late answer has been sent
    QString reply;
    EXPECT_TRUE(port->sendCommand(QStringLiteral("ver"), &reply, true));
    EXPECT_EQ(reply, QStringLiteral("4f"));
}

// A command that timed out leaves its answer owed: the next command lets it
// arrive (or learns that it will not) before it sends anything, and takes
// only its own answer, whenever the late one comes.
TEST_F(SdiPortTest, OwedAnswerIsLetArriveBeforeTheNextCommand)
{
    using CamSim::Answer;
    struct Case
    {
        const char* camera;
        const char* late;                                // the command that times out
        std::function<void(CamSim::Camera&)> lateAnswer; // how the camera answers it
        const char* next;
        std::string outcome; // the next command's reply, or its failure
        std::vector<std::string> sent;
    };
    const auto lateBy900ms = [](const char* mnemonic) {
        return [=](CamSim::Camera& c) {
            c.updateFaults([=](CamSim::Faults& f) {
                f.delay = std::chrono::milliseconds(900);
                f.delayOnly = mnemonic;
            });
        };
    };
    const auto dropsIt = [](CamSim::Camera& c) {
        c.addCommand("syd", [](CamSim::Camera&, const CamSim::Command&) { return Answer::silent(); });
    };
    const std::string prefix = path.toStdString() + " : ";
    const Case cases[] = {
        // A bare ACK, late while the next command waits: never that command's.
        {"answers 900 ms late",
         "syd 4",
         lateBy900ms("syd"),
         "xyz",
         prefix + "Camera rejected command \"xyz\"",
         {"syd 4", "ser", "xyz"}},
        {"answers 900 ms late", "ser", lateBy900ms("ser"), "ver", "4f", {"ser", "ser", "ver"}},
        // Not seen within the late command's own time-out: a question only
        // the camera can answer shows the line is in step again.
        {"drops the command", "syd 4", dropsIt, "ver", "4f", {"syd 4", "ser", "ver"}},
        {"is swapped for another",
         "syd 4",
         [](CamSim::Camera& c) {
             c.swapCamera({Constants::kModelSdi2K, "22a0b9", "4f", "0", "1"});
             c.addCommand("syd", [](CamSim::Camera&, const CamSim::Command&) { return Answer::silent(); });
         },
         "ver",
         prefix + "Camera did not answer \"ser\" as itself (\"22a0b9\"); \"ver\" not sent",
         {"syd 4", "ser"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.camera) + ", " + c.late);
        camera->swapCamera(identity());
        faults([](CamSim::Faults& f) { f = paced(); });
        auto port = open();
        c.lateAnswer(*camera);
        camera->clearCommandLog();
        EXPECT_THROW(port->sendCommand(QString::fromLatin1(c.late)), Common::GeneralException);
        QString reply;
        const std::string failure =
            failureText([&] { port->sendCommand(QString::fromLatin1(c.next), &reply, true); });
        EXPECT_EQ(failure == "no failure" ? reply.toStdString() : failure, c.outcome);
        EXPECT_EQ(camera->commandLog(), c.sent);
        ASSERT_TRUE(pty.waitIdle());
        // Nothing is owed now, and nothing is left on the line.
        EXPECT_EQ(failureText([&] { port->sendCommand(QStringLiteral("cam"), &reply, true); }), "no failure");
        EXPECT_EQ(reply, QStringLiteral("Quarn SDI-2K"));
    }
}

// A camera still busy with the late command when the question asked to find
// the line's place times out as well owes every answer asked of it; on a
// real line they arrive a byte time apart, not at once.
TEST_F(SdiPortTest, AnswersOwedToAnUnansweredQuestionAreAllLetArrive)
{
    auto port = open();
    faults([](CamSim::Faults& f) {
        f.delay = std::chrono::milliseconds(1500);
        f.delayOnly = "syd";
        f.byteGap = std::chrono::milliseconds(20);
        f.nulBytes = 1;
    });
    camera->clearCommandLog();
    const auto start = Clock::now();
    EXPECT_THROW(port->sendCommand(QStringLiteral("syd 4")), Common::GeneralException);
    // The camera still works on "syd 4": neither its answer nor the
    // question's comes in time, and "ser" itself is never sent.
    EXPECT_TRUE(notSent(outcome(*port, "ser"), "ser"));
    EXPECT_EQ(camera->commandLog(), (std::vector<std::string>{"syd 4", "ser"}));
    // Asked while the late answer arrives: then come the answers to the bare
    // CR and to the question, and only after them this command's own. Each
    // command gets its own answer or fails unsent, whatever the timing.
    std::this_thread::sleep_until(start + std::chrono::milliseconds(1300));
    for (const char* command : {"ser", "ver"}) {
        SCOPED_TRACE(command);
        const std::string got = outcome(*port, command);
        if (!notSent(got, command)) {
            EXPECT_EQ(got, command == std::string("ser") ? "22a0b1" : "4f");
        }
    }
    ASSERT_TRUE(pty.waitIdle());
    EXPECT_EQ(outcome(*port, "cam"), "Quarn SDI-2K");
}

// "syd 4" is answered 2 s late; "ser" asks where the line stands and gets
// nothing in time either, so its bare CR and question are owed too; "ver"
// asks again. The camera then answers everything in order, a byte time
// apart: the late ACK, the first CR's ACK, the first serial number, the
// second CR's ACK, the second serial number, and only then what "ver"
// brings. The first serial number after a bare answer is not yet the line
// in step: "ver" gets its own answer or fails unsent, never the tail of a
// serial number, and the next command is in step too.
TEST_F(SdiPortTest, ResynchronisationNeverTakesAnEarlierOnesAnswersForItsOwn)
{
    for (const int gapMs : {1, 5, 10, 20}) {
        SCOPED_TRACE(std::to_string(gapMs) + " ms between bytes");
        faults([&](CamSim::Faults& f) { f = paced(std::chrono::milliseconds(gapMs)); });
        auto port = open();
        faults([](CamSim::Faults& f) {
            f.delay = std::chrono::milliseconds(2000);
            f.delayOnly = "syd";
        });
        camera->clearCommandLog();
        EXPECT_THROW(port->sendCommand(QStringLiteral("syd 4")), Common::GeneralException);
        const std::string ser = outcome(*port, "ser");
        if (!notSent(ser, "ser")) {
            EXPECT_EQ(ser, "22a0b1") << "the camera is busy for 2 s: \"ser\" is not expected to pass";
        }
        const std::string ver = outcome(*port, "ver");
        if (!notSent(ver, "ver")) {
            EXPECT_EQ(ver, "4f");
        }
        ASSERT_TRUE(pty.waitIdle());
        EXPECT_EQ(outcome(*port, "cam"), "Quarn SDI-2K");
        EXPECT_EQ(outcome(*port, "ver"), "4f");
        ASSERT_TRUE(pty.waitIdle());
    }
}

// Five resynchronisations in a row go unanswered while the camera works on
// "syd 4": eleven answers are owed (the late one, and a bare CR's and a
// question's for each), every one of them counted. The camera then catches
// up, a byte time apart, while the next command waits: that command and
// the ones after it get their own answers.
TEST_F(SdiPortTest, EveryAnswerOwedIsCountedHoweverManyResynchronisationsFailed)
{
    auto port = open();
    faults([](CamSim::Faults& f) {
        f.delay = std::chrono::milliseconds(3000);
        f.delayOnly = "syd";
    });
    const auto start = Clock::now();
    EXPECT_THROW(port->sendCommand(QStringLiteral("syd 4")), Common::GeneralException);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const std::string ser = outcome(*port, "ser");
        if (!notSent(ser, "ser")) {
            EXPECT_EQ(ser, "22a0b1");
        }
    }
    // Asked half a second before the camera is done: its catching up comes
    // while this command settles the line.
    std::this_thread::sleep_until(start + std::chrono::milliseconds(2500));
    EXPECT_EQ(outcome(*port, "ver"), "4f");
    EXPECT_EQ(outcome(*port, "cam"), "Quarn SDI-2K");
    EXPECT_EQ(outcome(*port, "err"), "0");
    EXPECT_EQ(outcome(*port, "ser"), "22a0b1");
    ASSERT_TRUE(pty.waitIdle());
    EXPECT_EQ(outcome(*port, "ver"), "4f");
}

// A 4K SDI camera switches to 460800 baud as soon as it hears "sbd 1" but,
// still busy, answers it 4.4 to 8.5 s late, at the old rate: a port already
// at 460800 reads that ACK as noise (a byte with its high bit set, or one
// that looks like an answer's: ACK, NAK, a letter or a digit), then the
// bare CR's ACK and the serial number. The camera answered as itself, and
// is recognised so, whatever came before.
TEST_F(SdiPortTest, CameraThatAnswersAsItselfAfterAGarbledOwedAnswerIsRecognised)
{
    struct Case
    {
        int lateMs;
        bool likeAnswers;
    };
    for (const Case c : {Case{4400, false}, Case{8500, true}, Case{5000, true}}) {
        SCOPED_TRACE(std::to_string(c.lateMs) + (c.likeAnswers ? " ms, answer-like noise" : " ms, noise"));
        ASSERT_TRUE(pty.waitIdle(std::chrono::milliseconds(10000)));
        camera->swapCamera(fourK());
        camera->setBaudRate(115200);
        faults([](CamSim::Faults& f) { f = paced(); });
        auto port = open();
        faults([&](CamSim::Faults& f) {
            f.delay = std::chrono::milliseconds(c.lateMs);
            f.delayOnly = "sbd";
            f.garbleLikeAnswers = c.likeAnswers;
        });
        EXPECT_THROW(port->sendCommand(QStringLiteral("sbd 1")), Common::GeneralException);
        EXPECT_EQ(camera->baudRate(), 460800) << "switched on receipt";
        EXPECT_TRUE(port->answersAsItselfAt(460800, 10000));
        EXPECT_EQ(outcome(*port, "ver"), "12");
        EXPECT_EQ(outcome(*port, "cam"), Constants::kModelSdi4K);
    }
}

// The same late answer to "sbd 1", but the port moves to 460800 on its own
// and sends an ordinary command while the camera still owes it: the noise
// the late ACK becomes is no answer to it.
TEST_F(SdiPortTest, OrdinaryCommandAfterGarbledNoiseGetsItsOwnAnswer)
{
    for (const bool likeAnswers : {false, true}) {
        SCOPED_TRACE(likeAnswers ? "answer-like noise" : "noise");
        ASSERT_TRUE(pty.waitIdle());
        camera->swapCamera(fourK());
        camera->setBaudRate(115200);
        faults([](CamSim::Faults& f) { f = paced(); });
        auto port = open();
        faults([&](CamSim::Faults& f) {
            f.delay = std::chrono::milliseconds(3000);
            f.delayOnly = "sbd";
            f.garbleLikeAnswers = likeAnswers;
        });
        EXPECT_THROW(port->sendCommand(QStringLiteral("sbd 1")), Common::GeneralException);
        port->setBaudRate(460800);
        const std::string ver = outcome(*port, "ver");
        if (!notSent(ver, "ver")) {
            EXPECT_EQ(ver, "12");
        }
        ASSERT_TRUE(pty.waitIdle());
        EXPECT_EQ(outcome(*port, "cam"), Constants::kModelSdi4K);
        EXPECT_EQ(outcome(*port, "ser"), "C6A00004");
    }
}

// A camera that goes busy in the middle of what it owes: the late "ser"
// comes, then nothing for longer than the quiet wait after it (the bare CR
// that the next exchange asks with starts a busy spell of 3.5 s), then the
// answers to the bare CR and the question. The line is not in step before
// the answers to every question asked have come: "ver" gets its own answer
// or fails unsent, and so does the command after it.
TEST_F(SdiPortTest, CameraBusyAmongWhatItOwesIsNotTakenAsInStepTooEarly)
{
    auto port = open();
    faults([](CamSim::Faults& f) { f.holdNext = std::chrono::milliseconds(900); });
    EXPECT_THROW(port->sendCommand(QStringLiteral("ser")), Common::GeneralException);
    faults([](CamSim::Faults& f) { f.holdNext = std::chrono::milliseconds(3500); });
    const std::string ver = outcome(*port, "ver");
    if (!notSent(ver, "ver")) {
        EXPECT_EQ(ver, "4f");
    }
    const std::string cam = outcome(*port, "cam");
    if (!notSent(cam, "cam")) {
        EXPECT_EQ(cam, "Quarn SDI-2K");
    }
    ASSERT_TRUE(pty.waitIdle());
    EXPECT_EQ(outcome(*port, "cam"), "Quarn SDI-2K");
    EXPECT_EQ(outcome(*port, "ver"), "4f");
}

// A command whose exchange could not bring the line back into step first
// was never sent, and its failure says so; it does not say it timed out.
TEST_F(SdiPortTest, WhatWasNeverSentIsNotSaidToHaveTimedOut)
{
    auto port = open();
    faults([](CamSim::Faults& f) { f.silent = true; });
    const std::string prefix = path.toStdString() + " : ";
    EXPECT_EQ(outcome(*port, "ser"), prefix + "Timeout waiting for camera to respond (250ms)")
        << "sent, and not answered";
    EXPECT_EQ(outcome(*port, "sbd 1"), prefix +
                                           "Camera still owes answers to earlier lines (no answer to \"ser\" "
                                           "within 2000ms); \"sbd 1\" not sent");
    EXPECT_EQ(failureText([&] { port->synchronize(); }),
              prefix + "Camera still owes answers to earlier lines (no answer to \"ser\" within 500ms); "
                       "wake-up not sent");
    EXPECT_EQ(camera->commandLog(),
              (std::vector<std::string>{"cam", "ser", "ver", "err", "ser", "ser", "ser"}))
        << "only the questions went out";
}

// A camera that answers nothing costs each exchange its own time-out, spent
// on the question that would bring the line back into step; the command
// itself is not sent, and not said to have timed out.
TEST_F(SdiPortTest, SilentCameraCostsEachExchangeItsOwnTimeOutOnly)
{
    auto port = open();
    faults([](CamSim::Faults& f) { f.silent = true; });
    EXPECT_THROW(port->sendCommand(QStringLiteral("ser")), Common::GeneralException);
    for (int i = 0; i < 2; ++i) {
        const auto start = Clock::now();
        EXPECT_EQ(failureText([&] { port->sendCommand(QStringLiteral("ser")); }),
                  path.toStdString() + " : Camera still owes answers to earlier lines (no answer to \"ser\" "
                                       "within 250ms); \"ser\" not sent");
        const auto waited = Clock::now() - start;
        EXPECT_GE(waited, std::chrono::milliseconds(250));
        EXPECT_LT(waited, std::chrono::milliseconds(2500));
    }
    faults([](CamSim::Faults& f) { f.silent = false; });
    QString reply;
    EXPECT_TRUE(port->sendCommand(QStringLiteral("ser"), &reply, true));
    EXPECT_EQ(reply, QStringLiteral("22a0b1"));
}

TEST_F(SdiPortTest, RejectedCommandKeepsPortUsable)
{
    auto port = open();
    faults([](CamSim::Faults& f) {
        f.reject = {"sav"};
        f.rejectNth = 2;
    });
    QString reply;
    EXPECT_EQ(failureText([&] { port->sendCommand(QStringLiteral("sav 1")); }),
              path.toStdString() + " : Camera rejected command \"sav 1\"");
    EXPECT_EQ(failureText([&] { port->sendCommand(QStringLiteral("cam")); }),
              path.toStdString() + " : Camera rejected command \"cam\"");
    EXPECT_TRUE(port->sendCommand(QStringLiteral("cam"), &reply, true));
    EXPECT_EQ(reply, QStringLiteral("Quarn SDI-2K"));
}

TEST_F(SdiPortTest, AnswerInPiecesIsReadWholeAndWhatFollowsItsEndStays)
{
    auto port = open();
    QString reply;
    // A slow line: the answer is read as its bytes come.
    faults([](CamSim::Faults& f) { f.byteGap = std::chrono::milliseconds(5); });
    EXPECT_TRUE(port->sendCommand(QStringLiteral("cam"), &reply, true));
    EXPECT_EQ(reply, QStringLiteral("Quarn SDI-2K"));

    // Bytes right after the ACK or NAK are left for the next reader.
    for (const bool rejected : {false, true}) {
        SCOPED_TRACE(rejected ? "NAK" : "ACK");
        faults([&](CamSim::Faults& f) {
            f = paced();
            f.afterEnd = "\r\nz";
            if (rejected)
                f.reject = {"ser"};
        });
        if (rejected)
            EXPECT_THROW(port->sendCommand(QStringLiteral("ser"), &reply, true), Common::GeneralException);
        else
            EXPECT_TRUE(port->sendCommand(QStringLiteral("ser"), &reply, true));
        EXPECT_EQ(reply, rejected ? QString() : QStringLiteral("22a0b1"));
        const auto after = port->read(3, 1000, 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(after->data()), 3), "\r\nz");
    }

    // A pause of more than 500 ms after the first byte ends the exchange
    // with the time-out of the bytes after the first.
    faults([](CamSim::Faults& f) {
        f = paced();
        f.byteGap = std::chrono::milliseconds(900);
    });
    EXPECT_EQ(failureText([&] { port->sendCommand(QStringLiteral("ver"), &reply, true); }),
              path.toStdString() + " : Timeout waiting for camera to respond (500ms)");
    EXPECT_EQ(reply, QStringLiteral("4"));
}

TEST_F(SdiPortTest, NulBytesAreSkipped)
{
    auto port = open();
    faults([](CamSim::Faults& f) { f.nulBytes = 2; });
    QString reply;
    EXPECT_TRUE(port->sendCommand(QStringLiteral("ser"), &reply, false));
    EXPECT_EQ(reply, QStringLiteral("22a0b1\r"));
}

TEST_F(SdiPortTest, BadLinesFailWithThePortsTextAndLeaveItUsable)
{
    auto port = open();
    const std::string prefix = path.toStdString() + " : ";
    struct Case
    {
        const char* name;
        std::function<void(CamSim::Faults&)> fault;
        std::string text;
    };
    const Case cases[] = {
        {"garbage", [](CamSim::Faults& f) { f.garbage = true; },
         prefix + "Timeout waiting for camera to respond (500ms)"},
        {"endless", [](CamSim::Faults& f) { f.endless = true; },
         prefix + "Answer to command \"cam\" exceeds 65536 bytes without acknowledgement"},
        {"garbage to resynchronisation", [](CamSim::Faults& f) { f.garbage = true; },
         prefix + "No camera found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        faults(c.fault);
        const bool sync = std::string(c.name).find("resync") != std::string::npos;
        EXPECT_EQ(failureText([&] {
                      if (sync)
                          port->synchronize();
                      else
                          port->sendCommand(QStringLiteral("cam"));
                  }),
                  c.text);
        faults([](CamSim::Faults& f) { f = paced(); });
        ASSERT_TRUE(pty.waitIdle());
        QString reply;
        EXPECT_TRUE(port->sendCommand(QStringLiteral("ser"), &reply, true));
        EXPECT_EQ(reply, QStringLiteral("22a0b1"));
        EXPECT_TRUE(port->synchronize());
    }
}

TEST_F(SdiPortTest, VanishedPortFailsWithoutHanging)
{
    auto port = open();
    pty.vanish();
    for (int i = 0; i < 2; ++i) {
        const auto start = Clock::now();
        const std::string text = failureText([&] { port->sendCommand(QStringLiteral("rst 1")); });
        EXPECT_EQ(text.rfind(path.toStdString() + " : Serial port failure: ", 0), 0u) << text;
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2000));
    }
}

TEST_F(SdiPortTest, BaudRateChangesTheLineAtOnce)
{
    auto port = open();
    port->setBaudRate(460800);
    EXPECT_THROW(port->sendCommand(QStringLiteral("ser")), Common::GeneralException);
    EXPECT_EQ(pty.hostBaudRate(), 460800);
    camera->setBaudRate(460800);
    // The camera heard "ser" as noise in its line; a resynchronisation ends it.
    EXPECT_TRUE(port->synchronize());
    EXPECT_TRUE(port->sendCommand(QStringLiteral("cam")));
    EXPECT_EQ(failureText([&] { port->setBaudRate(1234); }),
              path.toStdString() + " : Serial port failure: Unsupported baud rate 1234");
}

TEST_F(SdiPortTest, FourKCameraSwitchesRateAfterAcknowledging)
{
    // The firmware update's fast rate: "sbd 1" is acknowledged at 115200,
    // then camera and port run at 460800 until "sbd 0" takes them back.
    camera->swapCamera({Constants::kModelSdi4K, "C6A00004", "12", "0", "1"});
    auto port = open();
    EXPECT_TRUE(port->sendCommand(QStringLiteral("sbd 1")));
    EXPECT_EQ(camera->baudRate(), 460800);
    port->setBaudRate(460800);
    QString reply;
    EXPECT_TRUE(port->sendCommand(QStringLiteral("ser"), &reply, true));
    EXPECT_EQ(reply, QStringLiteral("C6A00004"));
    EXPECT_TRUE(port->sendCommand(QStringLiteral("sbd 0")));
    port->setBaudRate(115200);
    EXPECT_TRUE(port->sendCommand(QStringLiteral("ser")));
    EXPECT_EQ(failureText([&] { port->sendCommand(QStringLiteral("sbd 2")); }),
              path.toStdString() + " : Camera rejected command \"sbd 2\"");
    EXPECT_EQ(camera->baudRate(), 115200);
}

TEST_F(SdiPortTest, TwoThreadsNeverInterleave)
{
    auto port = open();
    camera->clearCommandLog();
    camera->setSetting("ta", "0");
    camera->setSetting("tb", "0");
    constexpr int kRounds = 150;
    auto run = [&](const QString& mnemonic, std::vector<std::string>* errors) {
        for (int i = 0; i < kRounds; ++i) {
            const QString value = QString::number(i, 16).rightJustified(8, QLatin1Char('0'));
            QString reply;
            try {
                port->sendCommand(mnemonic + QLatin1Char(' ') + value);
                port->sendCommand(mnemonic, &reply, true);
            } catch (const Common::GeneralException& e) {
                errors->push_back(e.message());
            }
            if (reply != value)
                errors->push_back("read back " + reply.toStdString());
        }
    };
    std::vector<std::string> errorsA, errorsB;
    std::thread a(run, QStringLiteral("ta"), &errorsA);
    std::thread b(run, QStringLiteral("tb"), &errorsB);
    a.join();
    b.join();
    EXPECT_TRUE(errorsA.empty()) << errorsA.front();
    EXPECT_TRUE(errorsB.empty()) << errorsB.front();
    const auto log = camera->commandLog();
    EXPECT_EQ(log.size(), 4u * kRounds);
    for (const std::string& line : log) {
        EXPECT_TRUE(line == "ta" || line == "tb" ||
                    (line.size() == 11 && (line.rfind("ta ", 0) == 0 || line.rfind("tb ", 0) == 0)))
            << line;
    }
}
