// The simulated SDI camera's camera controls: which settings each model and
// firmware version offers, queries, range checks, factory resets, name slots,
// the sync status and the lens pass-through.

#include "tests/sim/sim_config.h"
#include "tests/sim/sim_lens.h"
#include "tests/sim/sim_sdi_controls.h"

#include <chrono>
#include <gtest/gtest.h>

#include <string>

using namespace CamSim;

namespace {

// Feeds input at the given rate and joins the bytes of all outputs, dropping each output's delay,
// so a whole exchange compares as one string.
std::string answer(Camera& camera, const std::string& input, int baud = kDefaultBaudRate)
{
    std::string bytes;
    for (const Output& output : camera.receive(input, baud))
        bytes += output.bytes;
    return bytes;
}

// Only model, version and serial are set; the SDI controls' state is made from this identity on
// the first such command.
std::shared_ptr<Camera> make(const std::string& model, const std::string& version,
                             const std::string& serial = "21000001")
{
    Identity id;
    id.model = model;
    id.version = version;
    id.serial = serial;
    return std::make_shared<Camera>(id);
}

} // namespace

TEST(SimSdiControls, EachModelAndFirmwareOffersItsSettings)
{
    struct Case
    {
        const char* model;
        const char* version;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    // Values are hexadecimal, as "key (value,min,max)" for ranged settings and "key value" for the
    // rest; the 2K cases follow settings across versions, e.g. "feo" absent at e but present at f.
    const Case cases[] = {
        {"Quarn SDI-2K",
         "4",
         {"agn (0,0,7)", "vid e", "rof 200", "bbl (40,0,ff)"},
         {"hst", "spx", "ape", "hdr", "iso", "sys", "shp"}},
        {"Quarn SDI-2K", "d", {"hst (0,0,6)", "spx (0,0,40)", "ape (10,0,50)", "fpk (0,0,1)"}, {"itu"}},
        {"Quarn SDI-2K",
         "e",
         {"shp (0,0,8)", "sys (1000,1,1fff)", "knl (40,0,1ff)", "wht (0,0,80)"},
         {"feo"}},
        {"Quarn SDI-2K", "f", {"fpk (0,0,1)", "shp (1,0,9)", "feo (0,0,3)"}, {"itu", "iso"}},
        {"Quarn SDI-2K", "40", {"hdr 0", "itu 0", "exd 1", "ape (10,0,50)"}, {"spx", "iso"}},
        {"Quarn SDI-4K",
         "1",
         {"iso (2,0,7)", "ex1 (1000,1,8000)", "ofr 200", "pup 0", "vid 9"},
         {"agn", "rof", "adc", "syn"}},
    };
    for (const Case& c : cases) {
        auto camera = make(c.model, c.version);
        const std::string reply = answer(*camera, "gcp\r");
        ASSERT_EQ(reply.back(), kACK) << c.model;
        // A leading CR lets the first line match like the others: a present line is searched as
        // CR, line, CR, and an absent key as CR, key, space, so a key only matches at a line
        // start.
        const std::string lines = "\r" + reply;
        for (const char* line : c.present)
            EXPECT_NE(lines.find("\r" + std::string(line) + "\r"), std::string::npos)
                << c.version << " " << line;
        for (const char* key : c.absent)
            EXPECT_EQ(lines.find("\r" + std::string(key) + " "), std::string::npos)
                << c.version << " " << key;
    }
}

TEST(SimSdiControls, QueriesWritesAndResets)
{
    auto camera = make("Quarn SDI-2K", "d");
    // The store entry "2,0,5" gives value 2 with range 0 to 5, so "agn 5" is taken and "agn 6"
    // refused.
    camera->setSetting("agn", "2,0,5"); // the camera file's override
    EXPECT_EQ(answer(*camera, "agn\r"), "agn (2,0,5)\r\x06");
    EXPECT_EQ(answer(*camera, "agn 5\r"), "\x06");
    EXPECT_EQ(answer(*camera, "agn 6\r"), "\x15") << "outside the range";
    EXPECT_EQ(answer(*camera, "agn x\r"), "\x15");
    // Writes are hexadecimal: "adc 05" reads back as 5 within 0 to 3f.
    EXPECT_EQ(answer(*camera, "adc 05\radc\r"), "\x06"
                                                "adc (5,0,3f)\r\x06");
    EXPECT_EQ(answer(*camera, "adc 00\radc\r"), "\x06"
                                                "adc (20,0,3f)\r\x06")
        << "00 is the factory value";
    EXPECT_EQ(answer(*camera, "tws 10\rtws\r"), "\x06"
                                                "tws (a,0,a)\r\x06")
        << "written in decimal, reported in hexadecimal";
    EXPECT_EQ(answer(*camera, "raw 1\rraw\r"), "\x06"
                                               "raw 1\r\x06");
    // syd first reports 0, accepts 4 and then reports it, and refuses 3.
    EXPECT_EQ(answer(*camera, "syd\rsyd 4\rsyd\rsyd 3\r"), "0\r\x06\x06"
                                                           "4\r\x06\x15");
    // controlValue holds the last accepted write as a number; iso is a setting this camera does
    // not have.
    EXPECT_EQ(controlValue(*camera, "agn"), 5);
    EXPECT_EQ(controlValue(*camera, "iso"), std::nullopt);
    // The override is sent as given with a CR and ACK appended, the malformed "xyz" line included.
    setGcpReply(*camera, "vid 3\rxyz");
    EXPECT_EQ(answer(*camera, "gcp\r"), "vid 3\rxyz\r\x06");
}

TEST(SimSdiControls, ColourMatrixPresetsWhiteBalanceAndTracking)
{
    struct Case
    {
        const char* model;
        const char* version;
        std::string unit; // crr of the unit matrix
        std::string outdoorRed;
        std::string balancedBlue;
        const char* redOffset;
    };
    // The two models scale the matrix differently, 280 of 3ff against 2400 of 3fff for the unit
    // red, and name the red offset rof or ofr.
    const Case cases[] = {
        {"Quarn SDI-2K", "d", "crr (280,0,3ff)\r", "crr (2c0,0,3ff)\r", "cbb (2b0,0,3ff)\r", "rof"},
        {"Quarn SDI-4K", "3", "crr (2400,0,3fff)\r", "crr (2600,0,3fff)\r", "cbb (2580,0,3fff)\r", "ofr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        auto camera = make(c.model, c.version);
        EXPECT_EQ(answer(*camera, "crr\r"), c.unit + "\x06");
        // Preset 1 raises crr, sets sat to a0 and the red offset to 520 decimal; preset 0 sets sat
        // to 90, and preset 2 is refused.
        EXPECT_EQ(answer(*camera, "fcm 1\rcrr\r"), "\x06" + c.outdoorRed + "\x06");
        EXPECT_EQ(controlValue(*camera, "sat"), 0xa0);
        EXPECT_EQ(controlValue(*camera, c.redOffset), 520);
        EXPECT_EQ(answer(*camera, "fcm 0\r"), "\x06");
        EXPECT_EQ(controlValue(*camera, "sat"), 0x90);
        EXPECT_EQ(answer(*camera, "fcm 2\r"), "\x15");
        EXPECT_EQ(answer(*camera, "awb\rcbb\r"), "\x06" + c.balancedBlue + "\x06");
    }

    // Tracking moves red and blue at each read of the matrix, which starts with "crr".
    auto camera = make("Quarn SDI-2K", "d");
    const std::string ack = "\x06";
    // Without tracking, repeated reads leave crr at 280; after "twb 1" each crr read moves red up
    // by 2, giving 282 then 284, while cbb reads 27e.
    EXPECT_EQ(answer(*camera, "crr\rcrr\r"), "crr (280,0,3ff)\r" + ack + "crr (280,0,3ff)\r" + ack);
    EXPECT_EQ(answer(*camera, "twb 1\rcrr\rcbb\rcrr\r"),
              ack + "crr (282,0,3ff)\r" + ack + "cbb (27e,0,3ff)\r" + ack + "crr (284,0,3ff)\r" + ack);
}

TEST(SimSdiControls, NameSlots)
{
    auto hd = make("Quarn SDI-2K", "d");
    // Slot arguments are hexadecimal: "rnm c" reads slot 12, whose default name is "User 12", and
    // slot 1 defaults to "Profile 1".
    EXPECT_EQ(answer(*hd, "rnm 1\rrnm c\r"), "Profile 1\r\x06User 12\r\x06");
    EXPECT_EQ(answer(*hd, "rnm d\r"), "\x15") << "no RGB LUT names on HD models";
    EXPECT_EQ(answer(*hd, "wnm a\r"), "\x15") << "no slot open";
    // "onm a" opens slot 10; each wnm appends its argument, the one in "wnm  " being a single
    // space, and snm stores "A b".
    EXPECT_EQ(answer(*hd, "onm a\rwnm A\rwnm  \rwnm b\rsnm\rrnm a\r"), "\x06\x06\x06\x06\x06"
                                                                       "A b\r\x06");
    EXPECT_EQ(slotName(*hd, 10), "A b");
    // With no wnm after "onm 1", snm stores an empty name, so "rnm 1" answers a bare ACK with no
    // line.
    EXPECT_EQ(answer(*hd, "onm 1\rsnm\rrnm 1\r"), "\x06\x06\x06") << "an empty name";
    auto uhd = make("Quarn SDI-4K", "2");
    // The 4K model has 18 slots: hexadecimal 12 is slot 18, and 13, slot 19, is refused.
    EXPECT_EQ(answer(*uhd, "rnm 12\r"), "User 18\r\x06");
    EXPECT_EQ(answer(*uhd, "rnm 13\r"), "\x15");
}

TEST(SimSdiControls, LensStatusFocusAndDirectControl)
{
    auto camera = make("Quarn SDI-2K", "d");
    // Without a lens, "lns 0" reports 0 and the other lens queries and focus commands are refused.
    EXPECT_EQ(answer(*camera, "lns 0\rlns 1\rfsi\r"), "0\r\x06\x15\x15") << "no lens mounted";
    camera->setSetting("lns", "1"); // the camera file's lens
    camera->setSetting("lens.f_number", "5");
    // Once lns is 1 and the f-number 5, "lns 0" to "lns 5" answer, "lns 2" with the stored 5, and
    // "lns 6" is refused.
    EXPECT_EQ(answer(*camera, "lns 0\rlns 1\rlns 2\rlns 3\rlns 4\rlns 5\rlns 6\r"), "1\r\x06"
                                                                                    "50\r\x06"
                                                                                    "5\r\x06"
                                                                                    "45\r\x06"
                                                                                    "1000\r\x06"
                                                                                    "0\r\x06\x15");
    EXPECT_EQ(answer(*camera, "fci\rfsz\rfsz\r"), "\x06\x06\x06");
    EXPECT_EQ(camera->setting("lens.focus"), "98");
    EXPECT_EQ(answer(*camera, "lnr\r"), "\x06");
    EXPECT_EQ(camera->setting("lens.focus"), "0");
    camera->setSetting("lens.switch", "MF");
    EXPECT_EQ(answer(*camera, "lns 5\rfsi\r"), "1\r\x06\x15") << "the switch at MF";

    // "lcb 1" opens the lens pass-through at 19200 baud: bytes at 115200 reach the lens garbled,
    // 19200 bytes pass as sent, and "lcb 0", split over two receives, is not passed on but ends it
    // with an ACK and restores 115200.
    EXPECT_EQ(answer(*camera, "lcb 1\r"), "\x06");
    EXPECT_EQ(camera->baudRate(), 19200);
    EXPECT_EQ(answer(*camera, "cam\r", 115200), "") << "115200 reaches the camera, and its lens, as noise";
    EXPECT_EQ(answer(*camera, "FP?\rlcb", 19200), "");
    EXPECT_EQ(answer(*camera, " 0\r", 19200), "\x06");
    EXPECT_EQ(lensBytes(*camera), garbled("cam\r") + "FP?\r");
    EXPECT_EQ(camera->baudRate(), 115200);
    // "lcb 0" outside the pass-through is still acknowledged, and "lcb 2" is refused.
    EXPECT_EQ(answer(*camera, "lcb 0\rlcb 2\r"), "\x06\x15");
}

TEST(SimSdiControls, OtherCamerasKeepThePlainStore)
{
    // A Camera Link model answers agn with the bare stored value and refuses gcp.
    auto camera = make("Quarn CL-2M", "4");
    camera->setSetting("agn", "3");
    EXPECT_EQ(answer(*camera, "agn\r"), "3\r\x06");
    EXPECT_EQ(answer(*camera, "gcp\r"), "\x15");
}

TEST(SimSdiControls, StoredProfilesAndPowerUp)
{
    auto camera = make("Quarn SDI-2K", "d");
    // "vid 03" is saved as profile 3, so "lod 3" overwrites the later "vid 05" and the query
    // reports 3.
    EXPECT_EQ(answer(*camera, "vid 03\rsav 3\rvid 05\rlod 3\rvid\r"), "\x06\x06\x06\x06"
                                                                      "vid 3\r\x06");
    EXPECT_EQ(answer(*camera, "fac\rvid\r"), "\x06"
                                             "vid e\r\x06");
    EXPECT_EQ(answer(*camera, "pup 3\rrst\rvid\rpup\r"), "\x06\x06"
                                                         "vid 3\r\x06"
                                                         "pup 3\r\x06")
        << "reset loads the power-up profile";
    // On the 2K "pup f" reads back as 9, and rst then leaves vid at the factory e; on the 4K, "pup
    // f" reads back as 0.
    EXPECT_EQ(answer(*camera, "pup f\rpup\rrst\rvid\r"), "\x06"
                                                         "pup 9\r\x06\x06"
                                                         "vid e\r\x06");
    // Profile 0 for pup and lod, and 9 for sav, are refused.
    EXPECT_EQ(answer(*camera, "pup 0\rsav 9\rlod 0\r"), "\x15\x15\x15");
    auto uhd = make("Quarn SDI-4K", "2");
    EXPECT_EQ(answer(*uhd, "pup 2\rpup f\rpup\r"), "\x06\x06"
                                                   "pup 0\r\x06");
}

TEST(SimSdiControls, SensorCorrectionsAndCalibrations)
{
    auto camera = make("Quarn SDI-2K", "f");
    // The minimum -7 is reported in 32-bit two's complement as fffffff9.
    EXPECT_EQ(answer(*camera, "hrg\r"), "hrg (0,fffffff9,7)\r\x06");
    EXPECT_EQ(answer(*camera, "hlc 1\rhlc\r"), "\x06"
                                               "hlc 1\r\x06")
        << "a switch reports its key like every setting";
    EXPECT_EQ(answer(*camera, "fgl\r"), "fgl (0,0,2)\r\x06");
    // One digit whose high bit is the sign, or the 32-bit form the camera reports.
    const std::pair<const char*, long long> taken[] = {
        {"hrg 9", -1}, {"hrg f", -7}, {"hrg 3", 3}, {"hrg 8", 0}, {"hrg fffffffd", -3}};
    // A one-digit argument is sign and magnitude, bit 3 the sign over three bits: 9 is -1, f is
    // -7, and 8, minus zero, is 0.
    for (const auto& [command, value] : taken) {
        EXPECT_EQ(answer(*camera, std::string(command) + "\r"), "\x06") << command;
        EXPECT_EQ(controlValue(*camera, "hrg"), value) << command;
    }
    // 12 and fffffff0 (-16) lie outside -7 to 7; "fps 2" is out of range, and fpc and bbc take no
    // argument.
    for (const char* refused : {"hrg 12", "hrg fffffff0", "hrg x", "fps 2", "fpc 1", "bbc 0"})
        EXPECT_EQ(answer(*camera, std::string(refused) + "\r"), "\x15") << refused;
    EXPECT_EQ(answer(*camera, "fps 0\rfps 1\r"), "\x06\x06");

    // The calibrations take their time: the camera file's "fpc_ms" and "bbc_ms".
    using std::chrono::milliseconds;
    const auto delayOf = [&](const char* command) {
        // Only the first output's delay is read, which carries how long the calibration takes.
        return std::chrono::duration_cast<milliseconds>(camera->receive(command).at(0).delay).count();
    };
    // Without store entries fpc takes 3000 ms and bbc 500 ms.
    EXPECT_EQ(delayOf("fpc\r"), 3000);
    EXPECT_EQ(delayOf("bbc\r"), 500);
    camera->setSetting("fpc_ms", "20");
    camera->setSetting("bbc_ms", "2500");
    EXPECT_EQ(delayOf("fpc\r"), 20);
    EXPECT_EQ(delayOf("bbc\r"), 2500);
}
