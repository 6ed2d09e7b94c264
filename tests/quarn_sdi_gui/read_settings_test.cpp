// Reading the camera: the "gcp" reply in all its forms, the name slots read
// and written, the single-setting queries and the ADC ramp actions.

#include "Common/common/general_exception.h"
#include "tests/quarn_sdi_gui/sdi_rig.h"

#include <gtest/gtest.h>

#include <functional>

using namespace SdiTest;
using QuarnCommon::SdiSettings;
using QuarnCommon::SettingRange;

namespace QuarnCommon {

// Declared in QuarnCommon so that EXPECT_EQ finds it by argument-dependent lookup. It compares the
// value and both limits only.
bool operator==(const SettingRange& a, const SettingRange& b)
{
    return a.value == b.value && a.minimum == b.minimum && a.maximum == b.maximum;
}

// Lets gtest print a failing range as (value,minimum,maximum).
std::ostream& operator<<(std::ostream& out, const SettingRange& r)
{
    return out << "(" << r.value << "," << r.minimum << "," << r.maximum << ")";
}

} // namespace QuarnCommon

namespace {

// One HD camera (firmware 13) and one 4K camera (firmware 2), both listed.
class ReadSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log capture is installed before any camera exists, so messages from the first read
        // are captured too.
        capture = GuiTest::LogCapture::install();
        hd = &rig.add("Quarn SDI-2K", "21000001", "d");
        uhd = &rig.add("Quarn SDI-4K", "40000002", "2", "0");
        // The first read happens when the panel is built. If that camera does not connect, the
        // ASSERT stops the test.
        panel = std::make_unique<QuarnSdiGui>(false, "21000001", 0, nullptr);
        ASSERT_TRUE(panel->getSettings().connected);
    }

    // Selects the camera and reads it with `reply` as its "gcp" answer.
    const SdiSettings& readWith(CamSim::Camera& camera, const std::string& reply)
    {
        CamSim::setGcpReply(camera, reply);
        panel->selectCameraBySerial(QString::fromStdString(camera.identity().serial), false);
        return panel->getSettings();
    }

    // Returns the GeneralException message, or "<no failure>" when the call succeeds, so EXPECT_EQ
    // shows both texts on a mismatch.
    QString failureOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const Common::GeneralException& e) {
            return QString::fromUtf8(e.message());
        }
        return "<no failure>";
    }

    std::shared_ptr<GuiTest::LogCapture> capture;
    Rig rig;
    CamSim::Camera* hd = nullptr;
    CamSim::Camera* uhd = nullptr;
    std::unique_ptr<QuarnSdiGui> panel;
};

} // namespace

TEST_F(ReadSettings, GcpReplies)
{
    struct Case
    {
        const char* name;
        bool on4K;
        std::string reply;
        bool connected;
        std::function<void(const SdiSettings&)> check;
    };
    // Replies are lines separated by CR, and numbers are hex: "3f" is 63, "vid 26" is 38 and "vid
    // 27" is 39. An invalid value (video format 39 on HD, 18 on 4K, exposure mode 6, HDR mode 4)
    // stops the read. It keeps what was read before, drops the rest and the names, and leaves
    // connected false. "fffffff0" is read as the 32-bit signed -16.
    const Case cases[] = {
        {"blanks, commas and parentheses in every mix", false,
         "agn (1,0,3)\rdgn 2 0 3f\r  sat ((5,0,,ff))  \rblk( 7 , 0 ,ff )\rwht 3ff,200,3ff\r\r", true,
         [](const SdiSettings& s) {
             EXPECT_EQ(s.agn, SettingRange(1, 0, 3));
             EXPECT_EQ(s.dgn, SettingRange(2, 0, 0x3f));
             EXPECT_EQ(s.sat, SettingRange(5, 0, 0xff));
             EXPECT_EQ(s.blk, SettingRange(7, 0, 0xff));
             EXPECT_EQ(s.wht, SettingRange(0x3ff, 0x200, 0x3ff));
         }},
        {"upper-case and unknown keys are ignored", false, "AGN (2,0,3)\rxyz 5\ragn 1,0,3", true,
         [](const SdiSettings& s) { EXPECT_EQ(s.agn, SettingRange(1, 0, 3)); }},
        {"empty reply", false, "", true,
         [](const SdiSettings& s) {
             EXPECT_EQ(s.model, "Quarn SDI-2K");
             EXPECT_EQ(s.firmwareVersion, 13u);
             EXPECT_EQ(s.exd, 0u);
             EXPECT_EQ(s.profileNames.size(), 8);
             EXPECT_EQ(s.lutNames.size(), 4);
             EXPECT_TRUE(s.rgbLutNames.isEmpty());
         }},
        {"4K without exd", true, "iso (3,0,7)\rex1 (10,1,8000)", true,
         [](const SdiSettings& s) {
             EXPECT_EQ(s.exd, 1u);
             EXPECT_EQ(s.agn, SettingRange(3, 0, 7));
             EXPECT_EQ(s.exp, SettingRange(0x10, 1, 0x8000));
             EXPECT_EQ(s.rgbLutNames.size(), 6);
         }},
        {"4K with exd", true, "exd 2", true, [](const SdiSettings& s) { EXPECT_EQ(s.exd, 2u); }},
        {"HD format 38", false, "vid 26", true, [](const SdiSettings& s) { EXPECT_EQ(s.vid, 38u); }},
        {"HD format 39 stops", false, "agn (1,0,3)\rvid 27\rdgn (1,0,3)", false,
         [](const SdiSettings& s) {
             EXPECT_EQ(s.agn, SettingRange(1, 0, 3));
             EXPECT_EQ(s.dgn, SettingRange());
             EXPECT_TRUE(s.profileNames.isEmpty());
         }},
        {"4K format 17", true, "vid 11", true, [](const SdiSettings& s) { EXPECT_EQ(s.vid, 17u); }},
        {"4K format 18 stops", true, "vid 12", false, [](const SdiSettings& s) { EXPECT_EQ(s.vid, 0u); }},
        {"exposure mode 5", false, "aex 5", true, [](const SdiSettings& s) { EXPECT_EQ(s.aex, 5u); }},
        {"exposure mode 6 stops", false, "aex 6", false, [](const SdiSettings&) {}},
        {"HDR mode 3", false, "hdr 3", true, [](const SdiSettings& s) { EXPECT_EQ(s.hdr, 3u); }},
        {"HDR mode 4 stops", false, "hdr 4", false, [](const SdiSettings&) {}},
        {"power-up 0 on 4K is the factory default", true, "pup 0", true,
         [](const SdiSettings& s) {
             EXPECT_TRUE(s.pupFactoryDefault);
             EXPECT_EQ(s.pup, 0u);
         }},
        {"power-up 0 on HD is profile 0", false, "pup 0", true,
         [](const SdiSettings& s) {
             EXPECT_FALSE(s.pupFactoryDefault);
             EXPECT_EQ(s.pup, 0u);
         }},
        {"power-up 9 on HD is the factory default", false, "pup 9", true,
         [](const SdiSettings& s) {
             EXPECT_TRUE(s.pupFactoryDefault);
             EXPECT_EQ(s.pup, 0u);
         }},
        {"power-up 3 on 4K", true, "pup 3", true, [](const SdiSettings& s) { EXPECT_EQ(s.pup, 3u); }},
        {"flags are true only for 1", false, "raw 1\rpin 2\rhlc x\rbpx 01\rtwb", true,
         [](const SdiSettings& s) {
             EXPECT_TRUE(s.raw);
             EXPECT_FALSE(s.pin);
             EXPECT_FALSE(s.hlc);
             EXPECT_TRUE(s.bpx);
             EXPECT_FALSE(s.twb);
         }},
        {"matrix and offsets", false, "crr 1a0\rcbb 7\rrof 81\rofb 82", true,
         [](const SdiSettings& s) {
             EXPECT_EQ(s.colorMatrix.value(0), 0x1a0);
             EXPECT_EQ(s.colorMatrix.value(8), 7);
             EXPECT_EQ(s.colorOffsets.value(0), 0x81);
             EXPECT_EQ(s.colorOffsets.value(2), 0x82);
         }},
        {"older offset keys are not read on 4K", true, "rof 81\rofg 83", true,
         [](const SdiSettings& s) {
             EXPECT_FALSE(s.colorOffsets.contains(0));
             EXPECT_EQ(s.colorOffsets.value(1), 0x83);
         }},
        {"negative limits", false, "sys (0,fffffff0,10)", true,
         [](const SdiSettings& s) { EXPECT_EQ(s.sys, SettingRange(0, -16, 16)); }},
        {"bad ranges and short lines are skipped, the read goes on", false,
         "agn (5,6,3)\rsat (5,0)\rdgn\rvid\rblk (1,0,ff)", true,
         [](const SdiSettings& s) {
             EXPECT_EQ(s.agn, SettingRange());
             EXPECT_EQ(s.sat, SettingRange());
             EXPECT_EQ(s.blk, SettingRange(1, 0, 0xff));
             EXPECT_EQ(s.vid, 0u);
         }},
    };
    // Every case reads one of the two shared cameras again, so each case's settings come only from
    // its own reply.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SdiSettings& s = readWith(c.on4K ? *uhd : *hd, c.reply);
        EXPECT_EQ(s.connected, c.connected);
        c.check(s);
    }
    // These messages are logged once for each invalid value that stopped a read.
    EXPECT_TRUE(capture->contains(5, "(vid) Read invalid video format setting (39) from camera."));
    EXPECT_TRUE(capture->contains(5, "(vid) Read invalid video format setting (18) from camera."));
    EXPECT_TRUE(capture->contains(5, "(aex) Read invalid exposure mode setting (6) from camera."));
    EXPECT_TRUE(capture->contains(5, "(hdr) Read invalid hdr mode setting (4) from camera."));
    // The count covers all cases together; the last case alone skips four lines and goes on to
    // read "blk".
    EXPECT_EQ(capture->texts(6).filter("line skipped").size(), 5)
        << capture->texts(6).join("\n").toStdString();
}

TEST_F(ReadSettings, RejectedNameQueryLeavesTheRecordNotConnected)
{
    // The fifth command is the third name query, so every setting from the "gcp" reply is kept
    // while the profile names stay empty and the record is not connected.
    hd->updateFaults([](CamSim::Faults& f) { f.rejectNth = 5; }); // gcp, err, rnm 1, rnm 2, rnm 3
    panel->selectCameraBySerial("21000001", false);
    const SdiSettings& s = panel->getSettings();
    EXPECT_FALSE(s.connected);
    EXPECT_EQ(s.agn, SettingRange(0, 0, 7)) << "every setting of the reply is read";
    EXPECT_TRUE(s.profileNames.isEmpty());
    EXPECT_TRUE(capture->contains(7, "Command \"rnm 3\" was rejected by the camera"));
}

// A name write sends "onm" with the slot in hex, then one "wnm" per character, then "snm". LUT 1
// goes to slot 9 and LUT 2 to slot a ("0a" on the 4K camera), and RGB LUT 6 goes to slot 12 hex,
// which is 18. A blank is sent as "wnm" followed by a space. Refused names, such as 32 characters,
// a CR, a tab or DEL, send nothing.
TEST_F(ReadSettings, NameWrites)
{
    struct Case
    {
        const char* name;
        bool on4K;
        std::function<bool(QuarnSdiGui&)> write;
        bool result;
        std::vector<std::string> sent;
    };
    // 31 characters is the longest name accepted, and 32 is refused.
    const QString name31(31, 'x');
    const QString name32(32, 'x');
    // The full exchange for 31 characters is 33 commands: "onm 9", 31 times "wnm x", then "snm".
    std::vector<std::string> sent31 = {"onm 9"};
    for (int i = 0; i < 31; ++i)
        sent31.push_back("wnm x");
    sent31.push_back("snm");
    const Case cases[] = {
        {"one-digit slot with a blank",
         false,
         [](QuarnSdiGui& p) { return p.writeLutName(2, "A b"); },
         true,
         {"onm a", "wnm A", "wnm  ", "wnm b", "snm"}},
        {"two-digit slot on 4K firmware 2",
         true,
         [](QuarnSdiGui& p) { return p.writeLutName(2, "L"); },
         true,
         {"onm 0a", "wnm L", "snm"}},
        {"RGB LUT slot 18",
         true,
         [](QuarnSdiGui& p) { return p.writeRgbLutName(6, ""); },
         true,
         {"onm 12", "snm"}},
        {"empty profile name",
         false,
         [](QuarnSdiGui& p) { return p.writeProfileName(1, ""); },
         true,
         {"onm 1", "snm"}},
        {"31 characters", false, [&](QuarnSdiGui& p) { return p.writeLutName(1, name31); }, true, sent31},
        {"32 characters", false, [&](QuarnSdiGui& p) { return p.writeLutName(1, name32); }, false, {}},
        {"a CR would cut the command",
         false,
         [](QuarnSdiGui& p) { return p.writeLutName(1, "a\rb"); },
         false,
         {}},
        {"a tab", false, [](QuarnSdiGui& p) { return p.writeProfileName(3, "a\tb"); }, false, {}},
        {"DEL",
         false,
         [](QuarnSdiGui& p) { return p.writeProfileName(3, QString("a") + QChar(0x7f)); },
         false,
         {}},
        {"LUT 5 of four", false, [](QuarnSdiGui& p) { return p.writeLutName(5, "x"); }, false, {}},
        {"profile 0", false, [](QuarnSdiGui& p) { return p.writeProfileName(0, "x"); }, false, {}},
        {"no RGB LUTs on HD", false, [](QuarnSdiGui& p) { return p.writeRgbLutName(1, "x"); }, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CamSim::Camera& camera = c.on4K ? *uhd : *hd;
        panel->selectCameraBySerial(QString::fromStdString(camera.identity().serial), false);
        // The log is cleared after the selection, so the queries made while selecting are not
        // counted.
        camera.clearCommandLog();
        EXPECT_EQ(c.write(*panel), c.result);
        EXPECT_EQ(commandsOf(camera), c.sent);
    }
    // RGB LUT 6 is stored at index 5 of the list, which is zero-based. The 4K camera's slot 10
    // holds "L" from the second case.
    EXPECT_EQ(panel->getSettings().rgbLutNames.value(5), "") << "stored after the camera took it";
    EXPECT_EQ(CamSim::slotName(*uhd, 10), "L");

    // A rejected character stops the name there.
    panel->selectCameraBySerial("21000001", false);
    hd->clearCommandLog();
    // The second command, "wnm a", is rejected, so nothing more is sent, not even "snm". The write
    // fails, and the stored LUT 1 name stays the 31-character one from the earlier case.
    hd->updateFaults([](CamSim::Faults& f) { f.rejectNth = 2; });
    EXPECT_FALSE(panel->writeLutName(1, "abc"));
    EXPECT_EQ(commandsOf(*hd), (std::vector<std::string>{"onm 9", "wnm a"}));
    EXPECT_EQ(panel->getSettings().lutNames.value(0), name31) << "the list keeps the last name written";
}

TEST_F(ReadSettings, SingleQueriesAndAdcActions)
{
    hd->clearCommandLog();
    // The ramp editors: a value equal to the record's sends nothing; the width is a minimum.
    panel->onChanged_AdcRampSlope(panel->getSettings().adc.value);
    panel->onChanged_AdcRampSlope(5);
    EXPECT_EQ(panel->getSettings().adc.value, 5);
    EXPECT_EQ(CamSim::controlValue(*hd, "adc"), 5);
    // 0x12c is sent as "rmp 12c". Two digits is a minimum width, not a cap. After the rejection,
    // "gcp" reads everything again, and the record shows the camera's value 0x40.
    panel->onChanged_AdcRampVoltage(0x12c); // above the camera's range: rejected, all is read again
    EXPECT_EQ(panel->getSettings().rmp.value, 0x40);
    std::vector<std::string> sent = commandsOf(*hd);
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0], "adc 05");
    EXPECT_EQ(sent[1], "rmp 12c");
    EXPECT_EQ(sent[2], "gcp");

    hd->clearCommandLog();
    // Resetting sends "adc 00", then queries "adc", and stores the camera's answer, 0x20 in
    // 0..0x3f.
    panel->onClicked_ResetSlope();
    EXPECT_EQ(commandsOf(*hd), (std::vector<std::string>{"adc 00", "adc"}));
    EXPECT_EQ(panel->getSettings().adc, SettingRange(0x20, 0, 0x3f)) << "the factory value";

    // With "rmp" rejected, the reset logs the rejection and reads everything again with "gcp" as
    // the second command.
    hd->updateFaults([](CamSim::Faults& f) { f.reject = {"rmp"}; });
    hd->clearCommandLog();
    panel->onClicked_ResetVoltage();
    EXPECT_TRUE(capture->contains(7, "Command \"rmp 00\" was rejected by the camera"));
    EXPECT_EQ(commandsOf(*hd).at(1), "gcp") << "a failed reset reads everything again";
    hd->updateFaults([](CamSim::Faults& f) { f.reject.clear(); });

    // Matrix entry 1 comes from "crg", so changing it in the camera shows up after
    // readColorSettings.
    CamSim::setControlValue(*hd, "crg", 0x12);
    panel->readColorSettings();
    EXPECT_EQ(panel->getSettings().colorMatrix.value(1), 0x12);

    // Replies that are not a range.
    hd->addCommand("bbl",
                   [](CamSim::Camera&, const CamSim::Command&) { return CamSim::Answer::ack("bbl 1,2"); });
    // Two fields are not a range. The message shows the reply with its commas turned into blanks,
    // and the expected text must match exactly.
    EXPECT_EQ(failureOf([&] { panel->readBlackLevel(); }),
              "Command \"bbl\" returned invalid response \"bbl 1 2\"");
    // A value of 9 above the maximum of 2 makes this reply invalid as well; its message uses its
    // own exact wording.
    hd->addCommand(
        "adc", [](CamSim::Camera&, const CamSim::Command&) { return CamSim::Answer::ack("adc (9,a,2)"); });
    EXPECT_EQ(failureOf([&] { panel->readAdcRampSlope(); }),
              "Command \"adc\" command returned invalid response \"adc 9 a 2\"");
    // A rejected query throws its rejection as the failure message. readColorSettings fails at
    // "cgg".
    hd->updateFaults([](CamSim::Faults& f) { f.reject = {"rmp", "cgg"}; });
    EXPECT_EQ(failureOf([&] { panel->readAdcRampVoltage(); }), "Command \"rmp\" was rejected by the camera");
    EXPECT_EQ(failureOf([&] { panel->readColorSettings(); }), "Command \"cgg\" was rejected by the camera");

    // The 4K camera has no saturation query.
    panel->selectCameraBySerial("40000002", false);
    // The log is cleared after the selection, so an empty log shows that readSaturation itself
    // sent nothing.
    uhd->clearCommandLog();
    panel->readSaturation();
    EXPECT_TRUE(commandsOf(*uhd).empty());
}
