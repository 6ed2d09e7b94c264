// The termios serial port against a simulated camera on a pseudo-terminal.

#include "platform/serial_port.h"
#include "platform/serial_port_list.h"
#include "tests/sim/sim_pty.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Fixture giving each test a fresh simulated camera, a pseudo-terminal front end on it and a port
// already opened on that terminal. Members are built in declaration order, so the camera exists
// before the front end takes it, and the front end exists before its device path is read.
struct SerialPortTest : ::testing::Test
{
    std::shared_ptr<CamSim::Camera> camera = std::make_shared<CamSim::Camera>();
    CamSim::PtyFrontEnd pty{camera};
    Platform::SerialPort port{pty.devicePath()};

    // An ASSERT failing in SetUp skips the test body, so no test runs against a port that did not
    // open.
    void SetUp() override { ASSERT_TRUE(port.open()); }

    // Writes the line, then reads up to answerLength bytes with a 1000 ms time-out and shrinks the
    // string to what read returned, so a short answer shows up in the comparison.
    std::string exchange(const std::string& line, std::size_t answerLength)
    {
        EXPECT_TRUE(port.write(line.data(), line.size()));
        std::string answer(answerLength, '\0');
        answer.resize(port.read(answer.data(), answerLength, 1000));
        return answer;
    }
};

} // namespace

TEST_F(SerialPortTest, ExchangesBytesAndWaitsForAllOfThem)
{
    // The 14 bytes are the whole answer, ending in CR and 0x06, so read has to wait for every one
    // of them.
    EXPECT_EQ(exchange("cam\r", 14), "Quarn SDI-2K\r\x06");
    EXPECT_TRUE(port.flush());
    // The camera logs the command without its CR.
    EXPECT_EQ(camera->commandLog(), std::vector<std::string>{"cam"});
}

TEST_F(SerialPortTest, TimeOutKeepsWhatArrivedQueued)
{
    camera->updateFaults([](CamSim::Faults& f) { f.silent = true; });
    char byte = 0;
    const auto start = Clock::now();
    std::string error;
    // A silent line is a time-out, not an error: read returns 0 and leaves the error string empty.
    EXPECT_EQ(port.read(&byte, 1, 120, &error), 0u);
    const auto waited = Clock::now() - start;
    EXPECT_TRUE(error.empty());
    EXPECT_GE(waited, std::chrono::milliseconds(120));
    EXPECT_LT(waited, std::chrono::milliseconds(1000));

    camera->updateFaults([](CamSim::Faults& f) { f.silent = false; });
    std::string answer(20, '\0');
    port.write("ser\r", 4);
    // Asking for 20 bytes while only 10 come yields 0 after the time-out. The next read of 10
    // still gets them all, so a short read hands back nothing and leaves what came queued.
    EXPECT_EQ(port.read(answer.data(), 20, 200), 0u); // only 10 bytes come
    EXPECT_EQ(port.read(answer.data(), 10, 200), 10u);
    EXPECT_EQ(answer.substr(0, 10), "22A00001\r\x06");
}

TEST_F(SerialPortTest, ReadUpToTakesWhatArrivedAndStopsAfterAnEndByte)
{
    const std::string_view ends("\x06\x15", 2);
    char bytes[64] = {};
    // A silent line: nothing, after the time-out, and no error.
    camera->updateFaults([](CamSim::Faults& f) { f.silent = true; });
    std::string error;
    const auto start = Clock::now();
    EXPECT_EQ(port.readUpTo(bytes, sizeof bytes, ends, 120, &error), 0u);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(120));
    EXPECT_TRUE(error.empty());

    // Bytes after the end byte came with the answer and stay queued.
    camera->updateFaults([](CamSim::Faults& f) {
        f.silent = false;
        f.afterEnd = "zz";
    });
    port.write("ser\r", 4);
    // Here the 4-byte limit stops the read, not an end byte.
    EXPECT_EQ(port.readUpTo(bytes, 4, ends, 1000), 4u); // no more than asked
    EXPECT_EQ(std::string(bytes, 4), "22A0");
    // The rest of the answer stops at its 0x06 after six bytes, leaving the two trailing bytes for
    // the plain read below.
    EXPECT_EQ(port.readUpTo(bytes, sizeof bytes, ends, 1000), 6u);
    EXPECT_EQ(std::string(bytes, 6), "0001\r\x06");
    EXPECT_EQ(port.read(bytes, 2, 1000), 2u);
    EXPECT_EQ(std::string(bytes, 2), "zz");

    // On a slow line it waits for the first byte only, not for the answer.
    camera->updateFaults([](CamSim::Faults& f) {
        // Clearing afterEnd means later answers carry no trailing bytes.
        f.afterEnd.clear();
        f.byteGap = std::chrono::milliseconds(500);
    });
    port.write("ver\r", 4);
    // With one byte every 500 ms and a 1000 ms limit, readUpTo returns what has come once the
    // first byte is there, instead of waiting for the whole four-byte answer.
    const std::size_t first = port.readUpTo(bytes, sizeof bytes, ends, 1000);
    EXPECT_GE(first, 1u);
    EXPECT_LT(first, 4u);
    EXPECT_EQ(bytes[0], '4');
}

TEST_F(SerialPortTest, DiscardDropsLateBytes)
{
    port.write("ser\r", 4);
    // The camera has taken the command and the front end has nothing left to pass on, so the
    // polling below waits only for the terminal itself.
    ASSERT_TRUE(camera->waitForCommands(1));
    ASSERT_TRUE(pty.waitIdle());
    // The pseudo-terminal hands bytes on asynchronously.
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    // Poll for up to two seconds for the whole 10-byte answer.
    while (port.bytesAvailable() < 10 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(port.bytesAvailable(), 10u);
    port.discardInput();
    EXPECT_EQ(port.bytesAvailable(), 0u);
    // Only the fresh answer arrives, so none of the discarded bytes were left behind.
    EXPECT_EQ(exchange("ver\r", 4), "40\r\x06");
}

TEST_F(SerialPortTest, BaudChangeReachesTheLineAtOnce)
{
    EXPECT_TRUE(port.setBaudRate(460800));
    EXPECT_EQ(port.baudRate(), 460800);
    // The camera still listens at 115200 and hears only noise.
    port.write("cam\r", 4);
    char byte = 0;
    // No answer comes within 100 ms, because the camera cannot read the command at the wrong rate.
    EXPECT_EQ(port.read(&byte, 1, 100), 0u);
    // The terminal's host side already runs at the new rate, so setBaudRate reached the line at
    // once.
    EXPECT_EQ(pty.hostBaudRate(), 460800);
    camera->setBaudRate(460800);
    // A CR at the camera's rate ends the noise in its line, as a line it rejects.
    EXPECT_EQ(exchange("\r", 1), "\x15");
    EXPECT_EQ(exchange("ver\r", 4), "40\r\x06");
    std::string error;
    // A rate the port does not accept fails, and the error names the rate.
    EXPECT_FALSE(port.setBaudRate(123456, &error));
    EXPECT_EQ(error, "Unsupported baud rate 123456");
}

TEST_F(SerialPortTest, VanishedDeviceFailsAtOnceInsteadOfWaiting)
{
    pty.vanish();
    char byte = 0;
    std::string error;
    const auto start = Clock::now();
    // Even with a 5000 ms limit, read on a vanished device must return within a second and set an
    // error.
    EXPECT_EQ(port.read(&byte, 1, 5000, &error), 0u);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_FALSE(error.empty());
    // Still answers, still fails, never hangs.
    EXPECT_EQ(port.read(&byte, 1, 5000, &error), 0u);
    // Writing fails as well, instead of blocking.
    EXPECT_FALSE(port.write("x", 1, &error));
}

TEST_F(SerialPortTest, OneUserAtATime)
{
    Platform::SerialPort second(pty.devicePath());
    std::string error;
    EXPECT_FALSE(second.open(&error));
    // rfind at position 0 checks a prefix: the message must start with the device path followed by
    // " is in use".
    EXPECT_EQ(error.rfind(pty.devicePath() + " is in use", 0), 0u) << error;
    port.close();
    // Once the first port is closed, the device can be opened again.
    EXPECT_TRUE(second.open());
}

TEST(SerialPortOpen, MissingDeviceSaysWhy)
{
    Platform::SerialPort port("/dev/quarn-no-such-port");
    std::string error;
    EXPECT_FALSE(port.open(&error));
    EXPECT_NE(error.find("/dev/quarn-no-such-port"), std::string::npos);
    char byte = 0;
    // Reading from a port whose open failed returns 0 at once.
    EXPECT_EQ(port.read(&byte, 1, 10, &error), 0u);
}

TEST(SerialPortList, AddsPortsFromTheEnvironmentOnce)
{
    // A colon-separated list with an empty entry and a repeated path.
    qputenv("QUARN_SERIAL_PORTS", "/dev/pts/90::/tmp/quarn-a:/dev/pts/90");
    const QStringList ports = Platform::availableSerialPorts();
    // The variable is unset before any ASSERT, so a failing check cannot leave it set for later
    // tests.
    qunsetenv("QUARN_SERIAL_PORTS");
    ASSERT_GE(ports.size(), 2);
    EXPECT_EQ(ports.count(QStringLiteral("/dev/pts/90")), 1);
    EXPECT_EQ(ports.indexOf(QStringLiteral("/tmp/quarn-a")), ports.size() - 1);
    // The listed ports come last, in first-seen order, with the repeat dropped. Because these two
    // are adjacent, the empty entry between them added nothing.
    EXPECT_EQ(ports.indexOf(QStringLiteral("/dev/pts/90")), ports.size() - 2);
    // The list reads the variable on each call, so an unset variable adds no ports.
    EXPECT_FALSE(Platform::availableSerialPorts().contains(QStringLiteral("/tmp/quarn-a")));
}
