// The simulated camera itself: what the model answers, how its extension
// points take new protocols, the answer timing and the camera file.

#include "quarn_common/quarn_constants.h"
#include "tests/common/test_support.h"
#include "tests/sim/page_frame_for_tests.h"
#include "tests/sim/sim_camera.h"
#include "tests/sim/sim_config.h"
#include "tests/sim/sim_cxp.h"
#include "tests/sim/sim_flash.h"
#include "tests/sim/sim_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using namespace CamSim;

namespace {

std::string answer(Camera& camera, const std::string& input)
{
    std::string bytes;
    for (const Output& output : camera.receive(input))
        bytes += output.bytes;
    return bytes;
}

// A made-up binary frame: 0x01, a length byte, that many bytes; answered '+'.
const bool frameHookRegistered = registerFrameHook(
    [](Camera& camera, std::string_view pending, std::size_t& consumed, std::string& reply) {
        if (pending[0] != '\x01')
            return FrameStatus::NotMine;
        if (pending.size() < 2 || pending.size() < 2u + static_cast<unsigned char>(pending[1]))
            return FrameStatus::NeedMore;
        consumed = 2u + static_cast<unsigned char>(pending[1]);
        camera.state<std::string>() += std::string(pending.substr(2, consumed - 2));
        reply = "+";
        return FrameStatus::Consumed;
    });

const bool prefixRegistered = registerPrefix("zz", [](Camera&, const Command& command) {
    return Answer::ack("prefix " + command.mnemonic + " [" + command.argument + "]");
});

} // namespace

TEST(SimCamera, IdentitySettingsAndUnknownCommands)
{
    Camera camera;
    camera.setSetting("zqv", "3");
    EXPECT_EQ(answer(camera, "\r"), "\x06");
    EXPECT_EQ(answer(camera, "cam\rser\r"), "Quarn SDI-2K\r\x06"
                                            "22A00001\r\x06");
    EXPECT_EQ(answer(camera, "ver\rerr\rhvr\r"), "40\r\x06"
                                                 "0\r\x06"
                                                 "1\r\x06");
    EXPECT_EQ(answer(camera, "zqv 5\rzqv\r"), "\x06"
                                              "5\r\x06");
    EXPECT_EQ(answer(camera, "abc\r"), "\x15");
    EXPECT_EQ(answer(camera, "zz9 a b\r"), "prefix zz9 [a b]\r\x06");
    EXPECT_EQ(answer(camera, "cam"), "") << "no answer before the CR";
    EXPECT_EQ(answer(camera, "\r"), "Quarn SDI-2K\r\x06");
    EXPECT_EQ(camera.commandLog(), (std::vector<std::string>{"cam", "ser", "ver", "err", "hvr", "zqv 5",
                                                             "zqv", "abc", "zz9 a b", "cam"}));
}

TEST(SimCamera, FrameHooksSeeBinaryInputBeforeLines)
{
    ASSERT_TRUE(frameHookRegistered && prefixRegistered);
    Camera camera;
    // The frame holds CR, ACK and NAK; it arrives in two pieces.
    EXPECT_EQ(answer(camera, std::string("\x01\x04\r\x06", 4)), "");
    EXPECT_EQ(answer(camera, std::string("\x15x", 2) + "cam\r"), "+Quarn SDI-2K\r\x06");
    EXPECT_EQ(camera.state<std::string>(), std::string("\r\x06\x15x"));
    camera.swapCamera(Identity{"Quarn SDI-4K", "1", "2", "0", "1"});
    EXPECT_EQ(camera.state<std::string>(), "") << "a swapped camera has its own state";
    EXPECT_EQ(answer(camera, "cam\r"), "Quarn SDI-4K\r\x06");
}

TEST(SimCamera, FaultSwitchesShapeTheAnswers)
{
    Camera camera;
    camera.updateFaults([](Faults& f) { f.rejectNth = 2; });
    EXPECT_EQ(answer(camera, "ver\rver\rver\r"), "40\r\x06\x15"
                                                 "40\r\x06");
    camera.updateFaults([](Faults& f) { f.reject = {"ser"}; });
    EXPECT_EQ(answer(camera, "ser\rver\r"), "\x15"
                                            "40\r\x06");
    camera.updateFaults([](Faults& f) {
        f = Faults();
        f.nulBytes = 1;
    });
    EXPECT_EQ(answer(camera, "ver\r"), std::string("\0"
                                                   "4\0"
                                                   "0\0\r\0\x06\0",
                                                   9));
    camera.updateFaults([](Faults& f) {
        f = Faults();
        f.wakeNoise = 2;
        f.emptyLineAnswer = kNAK;
    });
    EXPECT_EQ(answer(camera, "\r\r\r\r"), "??\x15\x15");
    camera.updateFaults([](Faults& f) {
        f = Faults();
        f.echoEmptyLine = true;
    });
    EXPECT_EQ(answer(camera, "\r\r"), "\r\n\x06\r\n\x06");
    camera.updateFaults([](Faults& f) {
        f = Faults();
        f.garbage = true;
    });
    const std::string garbage = answer(camera, "ver\r");
    EXPECT_EQ(garbage.size(), 3u + 16u);
    EXPECT_EQ(garbage.find_first_of(std::string("\x06\x15\0", 3)), std::string::npos);
    camera.updateFaults([](Faults& f) {
        f = Faults();
        f.silent = true;
    });
    EXPECT_EQ(answer(camera, "\rver\r"), "");
    camera.updateFaults([](Faults& f) { f.silent = false; });
    camera.setBaudRate(460800);
    EXPECT_EQ(answer(camera, "ver\r"), "") << "input at another rate is noise, its CR too";
    // The noise stays in the camera's line: the next line at its own rate
    // ends it and is rejected; the one after is heard.
    for (const char* expected : {"\x15", "40\r\x06"}) {
        const auto outputs = camera.receive("ver\r", 460800);
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_EQ(outputs[0].bytes, expected);
    }
}

TEST(SimCamera, NoiseOfAnotherRateIsNeverAProtocolByte)
{
    std::string every;
    for (int byte = 0; byte < 256; ++byte)
        every += static_cast<char>(byte);
    const std::string noise = garbled(every);
    ASSERT_EQ(noise.size(), every.size());
    for (const char byte : noise)
        EXPECT_NE(static_cast<unsigned char>(byte) & 0x80, 0) << int(static_cast<unsigned char>(byte));
}

TEST(SimCamera, BaudRateSwitchTakesItsFamilysArguments)
{
    struct Case
    {
        const char* model;
        const char* command;
        char answer;
        int rateAfter;
    };
    const Case cases[] = {
        {"Quarn CL-2M", "sbd 0", kACK, 9600},    {"Quarn CL-12M-C", "sbd 1", kACK, 115200},
        {"Quarn CL-4M", "sbd 2", kACK, 460800},  {"Quarn CL-2M", "sbd 3", kNAK, 115200},
        {"Quarn CL-2M", "sbd", kNAK, 115200},    {"Quarn SDI-4K", "sbd 1", kACK, 460800},
        {"Quarn SDI-4K", "sbd 0", kACK, 115200}, {"Quarn SDI-4K", "sbd 2", kNAK, 115200},
        {"Quarn SDI-2K", "sbd 1", kNAK, 115200}, {"Quarn CXP-2M", "sbd 1", kNAK, 115200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.command);
        Identity identity;
        identity.model = c.model;
        Camera camera(identity);
        // Acknowledged at the old rate, then only the new rate is heard.
        const auto outputs = camera.receive(std::string(c.command) + "\r");
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_EQ(outputs[0].bytes, std::string(1, c.answer));
        EXPECT_EQ(outputs[0].baudRate, c.rateAfter == kDefaultBaudRate ? 0 : kDefaultBaudRate);
        EXPECT_EQ(camera.baudRate(), c.rateAfter);
        EXPECT_EQ(camera.receive("\r", c.rateAfter).size(), 1u);
        if (c.rateAfter != kDefaultBaudRate) {
            EXPECT_TRUE(camera.receive("\r", kDefaultBaudRate).empty());
        }
    }
}

TEST(SimCamera, LineRateModeHoldsEachPageForItsLineAndFlashTime)
{
    using std::chrono::microseconds;
    {
        // Off unless the camera file asks for it.
        auto camera = makeCamera(parseConfig("[camera]\n").at(0));
        const auto outputs = camera->receive(pageFrameForTests(7, 528));
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_EQ(outputs[0].bytes, "\x06");
        EXPECT_EQ(outputs[0].delay, microseconds(0));
    }
    struct Case
    {
        const char* keys;
        const char* before; // a command sent first at the starting rate
        std::size_t pageSize;
        microseconds hold;
    };
    const Case cases[] = {
        // 541 bytes, 5410 bits at 115200 baud: 46962 us (rounded up), and the
        // flash's default 2 ms.
        {"line_rate = yes\n", "", 528, microseconds(46962 + 2000)},
        {"line_rate = yes\nbaud = 460800\nflash_write_us = 0\n", "", 528, microseconds(11741)},
        // The rate is the camera's current one: 269 bytes at 460800 after "sbd 1".
        {"model = Quarn SDI-4K\nline_rate = yes\nflash_write_us = 500\n", "sbd 1\r", 256,
         microseconds(5838 + 500)},
        {"line_rate = yes\nflash_write_us = 0\ndelay_ms = 3\n", "", 528, microseconds(46962 + 3000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        auto camera = makeCamera(parseConfig(std::string("[camera]\n") + c.keys).at(0));
        const auto delay = camera->faults().delay;
        if (*c.before) {
            EXPECT_EQ(camera->receive(c.before, camera->baudRate()).size(), 1u);
        }
        const int rate = camera->baudRate();
        const std::string frame = pageFrameForTests(3, c.pageSize);
        EXPECT_TRUE(camera->receive(frame.substr(0, 100), rate).empty());
        const auto outputs = camera->receive(frame.substr(100), rate);
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_EQ(outputs[0].bytes, "\x06");
        EXPECT_EQ(outputs[0].delay, c.hold);
        EXPECT_EQ(flashOf(*camera)->acceptedPages(), std::vector<std::uint32_t>{3});
        const auto command = camera->receive("ver\r", rate);
        ASSERT_EQ(command.size(), 1u);
        EXPECT_EQ(command[0].delay, delay) << "commands are not held";
    }
}

TEST(SimCxp, LineRateModeHoldsThePageNumberWrite)
{
    const auto config = parseConfig("[camera]\ninterface = coaxpress\nmodel = Quarn CXP-2M\n"
                                    "baud = 460800\nline_rate = yes\nflash_write_us = 1000\n")
                            .at(0);
    CxpDevice device(makeCamera(config), cxpOptions(config));
    // The command channel is no serial line: the camera hears it at its rate.
    ASSERT_TRUE(device.writeRegister(CxpAddress::commandLine, "cam\r", 4));
    char reply[16] = {};
    ASSERT_TRUE(device.readRegister(CxpAddress::commandReply, reply, 14));
    EXPECT_EQ(std::string(reply, 14), "Quarn CXP-2M\r\x06");

    const std::uint32_t guard = QuarnCommon::Constants::kFlashAccessGuardWord;
    ASSERT_TRUE(device.writeRegister(CxpAddress::flashWindow, &guard, 4));
    const std::vector<char> data(528, 0x33);
    constexpr std::uint32_t pages = 4;
    const auto start = std::chrono::steady_clock::now();
    for (std::uint32_t page = 0; page < pages; ++page) {
        ASSERT_TRUE(device.writeRegister(CxpAddress::flashPageData, data.data(), data.size()));
        ASSERT_TRUE(device.writeRegister(CxpAddress::flashPageNumber, &page, 4));
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // 532 bytes (data and page number) at 460800 baud: 11546 us, and 1 ms of flash.
    EXPECT_GE(elapsed, pages * std::chrono::microseconds(11546 + 1000));
    EXPECT_EQ(flashOf(device.camera())->acceptedPages(), (std::vector<std::uint32_t>{0, 1, 2, 3}));
}

TEST(SimLink, DelaysAndEndlessAnswers)
{
    auto camera = std::make_shared<Camera>();
    Link link(camera);
    const auto t0 = Link::Clock::now();
    camera->updateFaults([](Faults& f) {
        f.delay = std::chrono::milliseconds(100);
        f.delayOnly = "ser";
    });
    link.hostWrite("ser\rver\r", kDefaultBaudRate, t0);
    std::string out;
    link.takeDue(out, 4096, t0 + std::chrono::milliseconds(99));
    EXPECT_EQ(out, "") << "answers keep their order behind a delayed one";
    link.takeDue(out, 4096, t0 + std::chrono::milliseconds(100));
    EXPECT_EQ(out, "22A00001\r\x06"
                   "40\r\x06");
    EXPECT_TRUE(link.idle());

    // Input taken in order: the second answer's own time starts when the
    // first has gone out.
    camera->updateFaults([](Faults& f) { f.delayOnly.clear(); });
    out.clear();
    link.hostWrite("ser\r", kDefaultBaudRate, t0);
    link.hostWrite("ver\r", kDefaultBaudRate, t0 + std::chrono::milliseconds(10));
    link.takeDue(out, 4096, t0 + std::chrono::milliseconds(199));
    EXPECT_EQ(out, "22A00001\r\x06");
    link.takeDue(out, 4096, t0 + std::chrono::milliseconds(200));
    EXPECT_EQ(out, "22A00001\r\x06"
                   "40\r\x06");
    EXPECT_TRUE(link.idle());

    camera->updateFaults([](Faults& f) {
        f = Faults();
        f.endless = true;
    });
    out.clear();
    link.hostWrite("cam\r", kDefaultBaudRate, t0);
    link.takeDue(out, 4096, t0);
    EXPECT_EQ(out, "Quarn SDI-2K\r");
    EXPECT_TRUE(link.streaming(t0));
    link.hostWrite("x", kDefaultBaudRate, t0);
    EXPECT_FALSE(link.streaming(t0)) << "new input ends the endless answer";
    link.hostWrite("\r", kDefaultBaudRate, t0);
    link.takeDue(out, 4096, t0);
    EXPECT_TRUE(link.streaming(t0));
    camera->updateFaults([](Faults& f) { f.endless = false; });
    EXPECT_FALSE(link.streaming(t0));
    EXPECT_TRUE(link.idle());

    // A slow line: one byte at a time; bytes after the end byte come last.
    camera->updateFaults([](Faults& f) {
        f = Faults();
        f.byteGap = std::chrono::milliseconds(10);
        f.afterEnd = "zz";
    });
    out.clear();
    link.hostWrite("ver\r", kDefaultBaudRate, t0);
    link.takeDue(out, 4096, t0 + std::chrono::milliseconds(9));
    EXPECT_EQ(out, "4");
    link.takeDue(out, 4096, t0 + std::chrono::milliseconds(30));
    EXPECT_EQ(out, "40\r\x06");
    link.takeDue(out, 4096, t0 + std::chrono::milliseconds(50));
    EXPECT_EQ(out, "40\r\x06zz");
    EXPECT_TRUE(link.idle());
}

// A camera that works on "lcb 1" first and switches its line to 19200 baud
// only as its late answer goes out: until then it hears the host at 115200.
TEST(SimLink, ADelayedCommandCanActAsItAnswers)
{
    auto camera = makeCamera(
        parseConfig("[camera]\nmodel = Quarn SDI-2K\ndelay_ms = 100\ndelay_only = lcb\nact_on_answer = yes\n")
            .at(0));
    Link link(camera);
    const auto t0 = Link::Clock::now();
    link.hostWrite("lcb 1\r", kDefaultBaudRate, t0);
    std::string out;
    link.takeDue(out, 4096, t0 + std::chrono::milliseconds(99));
    EXPECT_EQ(out, "");
    EXPECT_EQ(camera->baudRate(), kDefaultBaudRate) << "not switched before its answer";
    link.hostWrite("lcb 0\r", 19200, t0 + std::chrono::milliseconds(50));
    link.hostWrite("\rver\r", kDefaultBaudRate, t0 + std::chrono::milliseconds(60));
    link.takeDue(out, 4096, t0 + std::chrono::milliseconds(100));
    EXPECT_EQ(out, "\x06\x15"
                   "40\r\x06")
        << "\"lcb 0\" at 19200 was noise, which the CR at the old rate ended; \"ver\" was heard then";
    EXPECT_EQ(camera->baudRate(), 19200) << "switched as the answer went out";
    EXPECT_EQ(camera->commandLog(), (std::vector<std::string>{"lcb 1", garbled("lcb 0\r"), "ver"}));
    link.hostWrite("lcb 0\r", 19200, t0 + std::chrono::milliseconds(100));
    out.clear();
    link.takeDue(out, 4096, t0 + std::chrono::milliseconds(100), 19200);
    EXPECT_EQ(out, "\x06") << "answered at the rate it left";
    EXPECT_EQ(camera->baudRate(), kDefaultBaudRate);
    EXPECT_TRUE(link.idle());
}

// A camera busy with a command it acts on only as it answers works through
// what it hears meanwhile after it, in order: a later "sbd 0" leaves it at
// 115200 baud, a later setting is the one that stays, and a query answers
// the value it finds in its turn.
TEST(SimLink, LinesHeardWhileACommandIsWorkedOnActAfterIt)
{
    const struct
    {
        const char* held;
        const char* meanwhile;
        std::string answers;
        int rateAfter;
        const char* settingAfter;
    } cases[] = {
        {"sbd 1\r", "\rsbd 0\r", "\x06\x06\x06", kDefaultBaudRate, "1"},
        {"tst 7\r", "tst 5\rtst\r",
         "\x06\x06"
         "5\r\x06",
         kDefaultBaudRate, "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        Identity identity;
        identity.model = "Quarn SDI-4K";
        auto camera = std::make_shared<Camera>(identity);
        camera->setSetting("tst", "1");
        camera->updateFaults([](Faults& f) {
            f.holdNext = std::chrono::milliseconds(100);
            f.actOnAnswer = true;
        });
        Link link(camera);
        const auto t0 = Link::Clock::now();
        link.hostWrite(c.held, kDefaultBaudRate, t0);
        link.hostWrite(c.meanwhile, kDefaultBaudRate, t0 + std::chrono::milliseconds(50));
        std::string out;
        link.takeDue(out, 4096, t0 + std::chrono::milliseconds(99));
        EXPECT_EQ(out, "");
        EXPECT_EQ(camera->baudRate(), kDefaultBaudRate);
        EXPECT_EQ(camera->setting("tst"), "1") << "nothing acted on before the held command";
        link.takeDue(out, 4096, t0 + std::chrono::milliseconds(100));
        EXPECT_EQ(out, c.answers);
        EXPECT_EQ(camera->baudRate(), c.rateAfter);
        EXPECT_EQ(camera->setting("tst"), c.settingAfter);
        EXPECT_TRUE(link.idle());
    }

    // On a slow line what was heard meanwhile comes a byte time after the
    // held command's answer, never in the same read as it.
    Identity identity;
    auto camera = std::make_shared<Camera>(identity);
    camera->setSetting("tst", "1");
    camera->updateFaults([](Faults& f) {
        f.holdNext = std::chrono::milliseconds(100);
        f.actOnAnswer = true;
        f.byteGap = std::chrono::milliseconds(10);
    });
    Link link(camera);
    const auto t0 = Link::Clock::now();
    link.hostWrite("tst 7\r", kDefaultBaudRate, t0);
    link.hostWrite("tst\r", kDefaultBaudRate, t0 + std::chrono::milliseconds(50));
    std::string out;
    link.takeDue(out, 4096, t0 + std::chrono::milliseconds(100));
    EXPECT_EQ(out, "\x06");
    link.takeDue(out, 4096, t0 + std::chrono::milliseconds(140));
    EXPECT_EQ(out, "\x06"
                   "7\r\x06");
    EXPECT_TRUE(link.idle());
}

// Each side of a line hears the other only at its own rate: a camera's
// answer goes out at the rate the camera has when it is sent (the answer to
// a change of rate at the old one) and reaches a host set to another rate as
// noise.
TEST(SimLink, AnswersAtAnotherRateThanTheHostsArriveGarbled)
{
    Identity identity;
    identity.model = QuarnCommon::Constants::kModelSdi4K;
    auto camera = std::make_shared<Camera>(identity);
    Link link(camera);
    const auto t0 = Link::Clock::now();
    std::string out;
    link.hostWrite("sbd 1\r", kDefaultBaudRate, t0);
    link.takeDue(out, 4096, t0, kDefaultBaudRate);
    EXPECT_EQ(out, "\x06");
    struct Case
    {
        int hostRate;
        std::string heard;
    };
    // Rate 0: no serial line.
    const Case cases[] = {
        {460800, "C\r\x06"},
        {kDefaultBaudRate, garbled("C\r\x06")},
        {0, "C\r\x06"},
    };
    camera->setSetting("tst", "C");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hostRate);
        out.clear();
        link.hostWrite("tst\r", 460800, t0);
        link.takeDue(out, 4096, t0, c.hostRate);
        EXPECT_EQ(out, c.heard);
    }
}

// A camera busy for a while (holdNext) answers the next line it hears that
// late and each later one in turn; on a slow line each answer's bytes come a
// byte gap apart, and an answer's first byte a gap after the one before.
TEST(SimLink, BusySpellAndByteGapsBetweenAnswers)
{
    auto camera = std::make_shared<Camera>();
    Link link(camera);
    const auto t0 = Link::Clock::now();
    camera->updateFaults([](Faults& f) {
        f.holdNext = std::chrono::milliseconds(100);
        f.byteGap = std::chrono::milliseconds(10);
    });
    link.hostWrite("\rver\r", kDefaultBaudRate, t0);
    EXPECT_EQ(camera->faults().holdNext.count(), 0) << "one line held, then the switch is spent";
    struct Step
    {
        int ms;
        const char* heard;
    };
    const Step steps[] = {
        {99, ""},
        {100, "\x06"}, // the bare CR's answer, held 100 ms
        {109, "\x06"}, // the next answer waits a gap after it
        {110, "\x06"
              "4"}, // and its bytes a gap apart
        {139, "\x06"
              "40\r"},
        {140, "\x06"
              "40\r\x06"},
    };
    std::string out;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.ms);
        link.takeDue(out, 4096, t0 + std::chrono::milliseconds(step.ms));
        EXPECT_EQ(out, step.heard);
    }
    EXPECT_TRUE(link.idle());
    // Not held any more: the next answer comes at once, a byte a gap.
    out.clear();
    link.hostWrite("ver\r", kDefaultBaudRate, t0 + std::chrono::milliseconds(200));
    link.takeDue(out, 4096, t0 + std::chrono::milliseconds(200));
    EXPECT_EQ(out, "4");
}

// With garbleLikeAnswers, what a host at another rate reads of the camera's
// bytes looks like answers (ACK, NAK, CR, letters, digits) instead of noise
// with the high bit set, the same every run.
TEST(SimLink, AnswerLikeNoiseAtTheWrongRate)
{
    // Each byte a camera may send, as the first of a stream.
    std::string lookalikes;
    for (int byte = 0; byte < 256; ++byte)
        lookalikes += garbledLikeAnswers(std::string(1, static_cast<char>(byte)), 0);
    ASSERT_EQ(lookalikes.size(), 256u);
    const auto holds = [&](auto test) { return std::any_of(lookalikes.begin(), lookalikes.end(), test); };
    EXPECT_TRUE(holds([](char b) { return b == kACK; }));
    EXPECT_TRUE(holds([](char b) { return b == kNAK; }));
    EXPECT_TRUE(holds([](char b) { return b == kCR; }));
    EXPECT_TRUE(holds([](char b) { return std::isalpha(static_cast<unsigned char>(b)) != 0; }));
    EXPECT_TRUE(holds([](char b) { return std::isdigit(static_cast<unsigned char>(b)) != 0; }));
    for (const char b : lookalikes) {
        EXPECT_TRUE(b == kACK || b == kNAK || b == kCR || std::isalnum(static_cast<unsigned char>(b)))
            << int(static_cast<unsigned char>(b));
    }
    const std::string text = "22A00001\r\x06";
    EXPECT_EQ(garbledLikeAnswers(text, 5), garbledLikeAnswers(text, 5)) << "runs repeat";
    EXPECT_EQ(garbledLikeAnswers(text, 5).size(), text.size());

    // A 4K SDI camera answers "sbd 1" at its old rate, and then "cam" at the
    // new one: a host at the other rate each time reads answer-like bytes.
    Identity identity;
    identity.model = QuarnCommon::Constants::kModelSdi4K;
    auto camera = std::make_shared<Camera>(identity);
    camera->updateFaults([](Faults& f) { f.garbleLikeAnswers = true; });
    Link link(camera);
    const auto t0 = Link::Clock::now();
    std::string out;
    link.hostWrite("sbd 1\r", kDefaultBaudRate, t0);
    link.takeDue(out, 4096, t0, 460800);
    EXPECT_EQ(out, garbledLikeAnswers("\x06", 0));
    out.clear();
    link.hostWrite("cam\r", 460800, t0);
    link.takeDue(out, 4096, t0, kDefaultBaudRate);
    const std::string model = identity.model + "\r\x06";
    EXPECT_EQ(out, garbledLikeAnswers(model, 1)) << "the stream goes on where it was";
    EXPECT_NE(out, garbled(model));
    // Heard at its own rate, the answer is as sent.
    out.clear();
    link.hostWrite("cam\r", 460800, t0);
    link.takeDue(out, 4096, t0, 460800);
    EXPECT_EQ(out, model);
}

TEST(SimConfig, CamerasFromTheFile)
{
    const auto cameras = parseConfig(R"(# two cameras
[camera]
model = Quarn SDI-4K
serial = 2c0001
version = 3
link = /tmp/quarn-a
setting.agn = 7
reject = sav, vid
delay_ms = 20
[camera]
interface = cameralink
model = Quarn CL-2M
garbage = yes
echo_empty_line = yes
baud = 9600
cl_rates = 0x11
)");
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0].identity.model, "Quarn SDI-4K");
    EXPECT_EQ(cameras[0].interface, "rs232");
    EXPECT_EQ(cameras[0].link, "/tmp/quarn-a");
    EXPECT_EQ(cameras[0].faults.reject, (std::set<std::string>{"sav", "vid"}));
    EXPECT_EQ(cameras[0].faults.delay, std::chrono::milliseconds(20));
    EXPECT_EQ(cameras[1].interface, "cameralink");
    EXPECT_TRUE(cameras[1].faults.garbage);
    EXPECT_TRUE(cameras[1].faults.echoEmptyLine);
    EXPECT_EQ(cameras[1].cameraLinkKeys, (std::map<std::string, std::string>{{"cl_rates", "0x11"}}))
        << "kept for the Camera Link stand-in, which checks them";
    EXPECT_EQ(makeCamera(cameras[1])->baudRate(), 9600);
    EXPECT_EQ(cameras[0].baudRate, 0);
    auto camera = makeCamera(cameras[0]);
    EXPECT_EQ(camera->setting("agn"), "7");
    EXPECT_EQ(camera->identity().serial, "2c0001");

    struct Bad
    {
        const char* text;
        const char* message;
    };
    const Bad bad[] = {
        {"model = x\n", "camera file line 1: key outside a [camera] section"},
        {"[camera]\ncolour = red\n", "camera file line 2: unknown key colour"},
        {"[camera]\n\ndelay_ms = soon\n", "camera file line 3: not a number: soon"},
        {"[camera]\ninterface = usb\n", "camera file line 2: unknown interface usb"},
        {"[camera]\njunk\n", "camera file line 2: expected key = value"},
    };
    for (const Bad& b : bad) {
        try {
            parseConfig(b.text);
            ADD_FAILURE() << b.text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), b.message);
        }
    }
}

TEST(SimConfig, TheEnvironmentSwitchesLineRateModeForEveryCamera)
{
    const CameraConfig paced = parseConfig("[camera]\nline_rate = yes\n").at(0);
    const CameraConfig unpaced = parseConfig("[camera]\n").at(0);
    {
        TestSupport::EnvScope unset("QUARN_SIM_LINE_RATE", std::nullopt);
        EXPECT_TRUE(makeCamera(paced)->lineRate().on);
    }
    {
        TestSupport::EnvScope off("QUARN_SIM_LINE_RATE", "no");
        EXPECT_FALSE(makeCamera(paced)->lineRate().on);
    }
    {
        TestSupport::EnvScope on("QUARN_SIM_LINE_RATE", "yes");
        EXPECT_TRUE(makeCamera(unpaced)->lineRate().on);
    }
    TestSupport::EnvScope bad("QUARN_SIM_LINE_RATE", "soon");
    EXPECT_THROW(makeCamera(paced), std::runtime_error);
}
