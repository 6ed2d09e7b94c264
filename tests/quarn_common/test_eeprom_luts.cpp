// LUT images, LUT names and gamma tables of the 12M families, written into
// the simulated camera through the real SDI port on a pseudo-terminal or the
// CoaXPress register path.

#include "Common/common/general_exception.h"
#include "quarn_common/eeprom_access.h"
#include "quarn_common/eeprom_access_camera_link_12m.h"
#include "quarn_common/eeprom_access_cxp_12m.h"
#include "quarn_common/eeprom_access_sdi_12m.h"
#include "quarn_common/quarn_common.h"
#include "tests/quarn_common/test_eeprom_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>

using namespace EepromTest;
using QuarnCommon::CameraClass;
using QuarnCommon::EEPROMAccess;
using QuarnCommon::EEPROMAccessSdi12M;

namespace {

// A RAW LUT file: the name line, then one "input,output" line per entry.
QByteArray rawLut(const QByteArray& name, const std::vector<int>& outputs)
{
    // Entry i's input field is i itself, so a file built from n outputs has n + 1 lines, each
    // ending in "\n".
    QByteArray text = name + "\n";
    for (size_t i = 0; i < outputs.size(); ++i)
        text += QByteArray::number(qulonglong(i)) + "," + QByteArray::number(outputs[i]) + "\n";
    return text;
}

// The 1024 entries of a LUT that maps each input to itself.
std::vector<int> identity()
{
    std::vector<int> v(1024);
    for (int i = 0; i < 1024; ++i)
        v[size_t(i)] = i;
    return v;
}

// Value m of the image's little-endian stream of 12-bit values.
unsigned valueAt(const std::vector<uint8_t>& image, size_t m)
{
    // Value m starts at bit 12 × m, so two adjacent bytes always hold it. For m = 1 the bit is 12:
    // bytes 1 and 2 are joined, shifted right by 4 and masked. The last value, 4095, reads bytes
    // 6142 and 6143, the end of a 48-page image of 6144 bytes.
    const size_t bit = 12 * m;
    const unsigned pair = unsigned(image[bit / 8]) | unsigned(image[bit / 8 + 1]) << 8;
    return (pair >> (bit % 8)) & 0xFFF;
}

// Makes work/current the working folder, so the accessors' "../lut" resolves to work/lut inside a
// temporary folder. The destructor body restores the old working folder before scratch removes the
// temporary one.
class LutFolder
{
public:
    LutFolder() : previous(QDir::currentPath())
    {
        QDir root(scratch.path());
        root.mkpath(QStringLiteral("work/current"));
        root.mkpath(QStringLiteral("work/lut"));
        QDir::setCurrent(root.filePath(QStringLiteral("work/current")));
    }
    ~LutFolder() { QDir::setCurrent(previous); }

    // A file in the LUT folder ("../lut" from the working folder).
    QString write(const QString& name, const QByteArray& bytes) const
    {
        // Writes into work/lut, whatever the working folder is, and replaces any existing file of
        // that name.
        const QString path = QDir(scratch.path()).filePath(QStringLiteral("work/lut/") + name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

private:
    QTemporaryDir scratch;
    QString previous;
};

// Appended to each RGB refusal. It starts with a blank because the line-specific part in front of
// it ends its own sentence.
const std::string rgbFormatText =
    " An RGB lut file must contain at least 2 lines. The first line must contain the name of the lut. The "
    "remaining lines contain input/output mappings and are in the format ... plane, input, output ... where "
    "plane "
    "is R or G or B and all input/output values lie between 0 and 1023. It is not necessary to provide an "
    "output "
    "value for every input value.";

} // namespace

TEST(EepromLuts, FamiliesWithoutLutsAnswerAnEmptyName)
{
    // Camera Link 12M and CoaXPress 12M do load RAW files, so only their RGB loader is checked
    // here. Every loader checked returns an empty name for a missing file and sends nothing.
    for (CameraClass cameraClass : {CameraClass::Sdi, CameraClass::Cxp, CameraClass::CameraLink,
                                    CameraClass::Cxp12M, CameraClass::CameraLink12M}) {
        FamilyRig rig(cameraClass, false);
        if (cameraClass != CameraClass::Cxp12M && cameraClass != CameraClass::CameraLink12M) {
            EXPECT_TRUE(rig.access->loadRawLutFile(QStringLiteral("/no/such.lut"), 1).isEmpty());
        }
        EXPECT_TRUE(rig.access->loadRgbLutFile(QStringLiteral("/no/such.lut"), 1).isEmpty());
        EXPECT_TRUE(rig.eeprom->commandTrace().empty());
    }
}

// The 12-bit expansion and packing, seen in the stored image: the identity
// file, a rising and a falling step, and the word form of every group.
TEST(EepromLuts, RawImageOnTheSdi12MPagesWithNameAndProgress)
{
    LutFolder folder;
    std::vector<int> v = identity();
    // Entries 100, 101 and 102 map to 100, 104 and 100, which gives a step up and then a step down
    // in the expanded image.
    v[100] = 100;
    v[101] = 104;
    v[102] = 100;
    // The longest name the name page holds.
    const QByteArray name = "Steps of a rising and a falling.";
    // 32 characters is the limit; 33 is refused in a later test.
    ASSERT_EQ(name.size(), 32);
    const QString path = folder.write(QStringLiteral("steps.lut"), rawLut(name, v));
    FamilyRig rig(CameraClass::Sdi12M, false);
    QStatusBar bar;
    // A second accessor built with the status bar, so the load's texts land on bar.
    auto access = EEPROMAccess::create(rig.port, CameraClass::Sdi12M, &bar);
    std::vector<QString> texts;
    QObject::connect(&bar, &QStatusBar::messageChanged, [&](const QString& text) { texts.push_back(text); });

    // This family puts LUT 2 on pages 176 to 223, 48 pages after LUT 1's image, which starts at
    // 128, and puts its name on page 101.
    EXPECT_EQ(access->loadRawLutFile(path, 2), QString::fromLatin1(name));
    const auto image = rig.eeprom->pages(176, 48);
    for (unsigned page = 176; page < 224; ++page)
        EXPECT_EQ(rig.eeprom->writeCount(page), 1u) << page;
    // 48 image pages and one name page, each stored once.
    EXPECT_EQ(rig.eeprom->totalWriteCount(), 49u);
    EXPECT_EQ(rig.eeprom->page(101), textPage(name.toStdString(), 128));
    const std::vector<unsigned> rising{valueAt(image, 400), valueAt(image, 401), valueAt(image, 402),
                                       valueAt(image, 403)};
    // Each 10-bit entry becomes four 12-bit values that step from four times the entry toward four
    // times the next entry. Entry 100 gives 400 and entry 101 gives 416, so values 400 to 403 are
    // 400, 404, 408 and 412.
    EXPECT_EQ(rising, (std::vector<unsigned>{400, 404, 408, 412}));
    const std::vector<unsigned> falling{valueAt(image, 404), valueAt(image, 405), valueAt(image, 406),
                                        valueAt(image, 407)};
    // Going down from 416 to 400 in the same way gives 416, 412, 408 and 404.
    EXPECT_EQ(falling, (std::vector<unsigned>{416, 412, 408, 404}));
    // Value 399 is the last of entry 99's group, which steps from 396 toward 400.
    EXPECT_EQ(valueAt(image, 399), 399u);
    // The last entry has no next one, so its whole group stays at 4 × 1023 = 4092.
    EXPECT_EQ(valueAt(image, 4095), 4092u);

    // Two preparation texts, one progress text for each of the 48 pages, and the name text make 51
    // in all.
    ASSERT_EQ(texts.size(), 51u);
    EXPECT_EQ(texts[0], QStringLiteral("Initializing Lut 2 - Reading Lut file"));
    EXPECT_EQ(texts[1], QStringLiteral("Initializing Lut 2 - Converting to 12-bit"));
    EXPECT_EQ(texts[2], QStringLiteral("Updating RAW Lut 2 (0%)"));
    EXPECT_EQ(texts[3], QStringLiteral("Updating RAW Lut 2 (2%)"));
    // Each progress text is shown before its page is written, so none reaches 100%.
    EXPECT_EQ(texts[49], QStringLiteral("Updating RAW Lut 2 (98%)"));
    EXPECT_EQ(texts.back(), QStringLiteral("Writing EEPROM ... Custom Lut 2 name"));

    // The identity file, group by group in the word form (the CoaXPress 12M
    // family packs the same image).
    const QString same = folder.write(QStringLiteral("identity.lut"), rawLut("Identity", identity()));
    // CoaXPress 12M puts LUT 1 on pages 85 to 132 and writes no name page.
    FamilyRig cxp(CameraClass::Cxp12M, true);
    EXPECT_EQ(cxp.access->loadRawLutFile(same, 1), QStringLiteral("Identity"));
    const auto words = cxp.eeprom->pages(85, 48);
    for (unsigned g = 0; g < 512; ++g) {
        unsigned e[8];
        for (unsigned k = 0; k < 8; ++k)
            e[k] = std::min(8 * g + k, 4092u);
        // Eight 12-bit values fill 96 bits, which is three 32-bit words, lowest bits first. Value
        // 2 is split with its low 8 bits at the top of word 0 and its high 4 bits at the bottom of
        // word 1. Value 5 is split 4 and 8 between words 1 and 2. With the identity file, value 8g
        // + k equals 8g + k, except in the last group, which is held at 4092.
        ASSERT_EQ(wordOf(words, 3 * g), e[0] | e[1] << 12 | (e[2] & 0xFF) << 24) << g;
        ASSERT_EQ(wordOf(words, 3 * g + 1), e[2] >> 8 | e[3] << 4 | e[4] << 16 | (e[5] & 0xF) << 28) << g;
        ASSERT_EQ(wordOf(words, 3 * g + 2), e[5] >> 4 | e[6] << 8 | e[7] << 20) << g;
    }
    // The pair 0xABC, 0xABD packs to the bytes BC, DA, AB.
    EXPECT_EQ(words[0xABC * 3 / 2], 0xBC);
    // The pair sits at an even index, so it starts at byte 0xABC × 3 / 2 = 4122. The bytes are the
    // low byte of the first value, then its high nibble A under the second value's low nibble D,
    // then the second value's high byte.
    EXPECT_EQ(words[0xABC * 3 / 2 + 1], 0xDA);
    EXPECT_EQ(words[0xABC * 3 / 2 + 2], 0xAB);
}

// Every family's RAW file checks, with the texts of the family's own loader,
// and nothing written for any refusal.
TEST(EepromLuts, RawFilesAreCheckedWholeBeforeAnythingIsWritten)
{
    LutFolder folder;
    const auto withLine = [](int line, const QByteArray& text) {
        QByteArray file = rawLut("Name", identity());
        QList<QByteArray> lines = file.split('\n');
        lines[line - 1] = text;
        return lines.join('\n');
    };
    std::vector<int> short1023 = identity();
    short1023.pop_back();
    std::vector<int> long1025 = identity();
    long1025.push_back(5);
    // This file lies in the working folder, not the LUT folder, and is never written.
    const QString missing = QDir::current().filePath(QStringLiteral("missing.lut"));
    const std::string entryText = ". All values must lie between 0 and 1023.";
    const std::string countText = "Invalid lut file. The file does not contain 1024 entries.";
    struct Case
    {
        const char* label;
        // An empty file text means the missing path is used instead.
        QByteArray file; // empty: no file
        unsigned lut;
        std::string text;
    };
    const Case cases[] = {
        {"lut 0", {}, 0, "Invalid lut number (0)"},
        {"lut 5", {}, 5, "Invalid lut number (5)"},
        {"no file", {}, 1, "Failed to open Lut data file \"" + missing.toStdString() + "\"."},
        {"comma in name", rawLut("a,b", identity()), 1,
         "The first line in the file does not contain a valid lut name"},
        {"empty name", rawLut("", identity()), 1,
         "The first line in the file does not contain a valid lut name"},
        {"1024", withLine(2, "0,1024"), 1, "Invalid entry \"1024\" on line 2" + entryText},
        {"letters", withLine(5, "3,abc"), 1, "Invalid entry \"abc\" on line 5" + entryText},
        {"number then letter", withLine(7, "5, 12x"), 1, "Invalid entry \" 12x\" on line 7" + entryText},
        {"empty output", withLine(9, "7,"), 1, "Invalid entry \"\" on line 9" + entryText},
        {"above 16 bits", withLine(3, "1,65536"), 1, "Invalid entry \"65536\" on line 3" + entryText},
        {"three fields", withLine(4, "1,2,3"), 1,
         "Invalid number of parameters on line 4. Each line must consist of an input value and an output "
         "value "
         "separated by a comma."},
        {"1023 lines", rawLut("Name", short1023), 1, countText},
        {"1025 lines", rawLut("Name", long1025), 1, countText},
        {"empty line after the data", rawLut("Name", identity()) + "\n", 1,
         "Invalid number of parameters on line 1026. Each line must consist of an input value and an output "
         "value "
         "separated by a comma."},
    };
    // Each family comes with the source file its refusals must be logged from.
    for (const auto& [cameraClass, registers, source] :
         {std::tuple<CameraClass, bool, const char*>{CameraClass::Sdi12M, false, "eeprom_access_sdi_12m.cpp"},
          {CameraClass::Cxp12M, true, "eeprom_access_cxp_12m.cpp"},
          {CameraClass::CameraLink12M, false, "eeprom_access_camera_link_12m.cpp"}}) {
        FamilyRig rig(cameraClass, registers);
        LogCapture log;
        for (const Case& c : cases) {
            const QString path =
                c.file.isEmpty() ? missing : folder.write(QStringLiteral("case.lut"), c.file);
            EXPECT_EQ(failureText([&] { rig.access->loadRawLutFile(path, c.lut); }), c.text) << c.label;
            // The last log record names this family's own source file.
            EXPECT_NE(log.records().back().file.find(source), std::string::npos) << c.label;
        }
        // No refusal in any case stored a page.
        EXPECT_EQ(rig.eeprom->totalWriteCount(), 0u);
        // The remaining checks run only for the register-path family.
        if (!registers)
            continue;

        // Input fields are not read, outputs may carry blanks; CRLF line ends.
        QByteArray loose = rawLut("Loose", identity()).replace("0,0\n", "x, 7 \r\n");
        const QString path = folder.write(QStringLiteral("loose.lut"), loose);
        EXPECT_EQ(rig.access->loadRawLutFile(path, 4), QStringLiteral("Loose"));
        // LUT 4 starts at page 85 + 3 × 48 = 229, and output 7 becomes the 12-bit value 28 at
        // position 0.
        EXPECT_EQ(valueAt(rig.eeprom->pages(229, 48), 0), 28u);
        EXPECT_EQ(rig.eeprom->writeCount(229), 1u);
        // Page 276 is the last of LUT 4's 48 pages.
        EXPECT_EQ(rig.eeprom->writeCount(276), 1u);
        // No name page is written in this family.
        EXPECT_EQ(rig.eeprom->totalWriteCount(), 48u);
    }

    // A name the name page cannot hold is refused before the image is written.
    FamilyRig sdi(CameraClass::Sdi12M, false);
    // A 33-character name for LUT 3 on the serial Sdi12M family.
    const QString longName =
        folder.write(QStringLiteral("long.lut"), rawLut(QByteArray(33, 'n'), identity()));
    EXPECT_EQ(failureText([&] { sdi.access->loadRawLutFile(longName, 3); }),
              "Lut 3 name is too long (max length is 32 characters)");
    // The long name is refused before any image page is stored.
    EXPECT_EQ(sdi.eeprom->totalWriteCount(), 0u);
}

TEST(EepromLuts, RgbFilesOnTheSdi12M)
{
    LutFolder folder;
    FamilyRig rig(CameraClass::Sdi12M, false);
    struct Case
    {
        const char* label;
        QByteArray body; // after the name line
        std::string text;
    };
    // Line numbers count only the non-empty lines after the name. "R 5 10" with single blanks is
    // valid, while a doubled blank gives a wrong parameter count. The input is checked before the
    // plane, and the plane text is not trimmed, yet " 1023 " with blanks around it is accepted in
    // the valid file below.
    const Case refusals[] = {
        {"two blanks", "R  5 10\n", "Invalid number of parameters on line 1" + rgbFormatText},
        {"lower-case plane", "r,5,10\n", "Invalid plane \"r\" on line 1." + rgbFormatText},
        {"input before plane", "X,2000,5\n", "Invalid input value \"2000\" on line 1." + rgbFormatText},
        {"output", "G,5,1024\n", "Invalid output value \"1024\" on line 1." + rgbFormatText},
        {"input not a number", "B,x,5\n", "Invalid input value \"x\" on line 1." + rgbFormatText},
        {"output not a number", "B,5, 7y\n", "Invalid output value \" 7y\" on line 1." + rgbFormatText},
        {"input above 16 bits", "B,70000,5\n", "Invalid input value \"70000\" on line 1." + rgbFormatText},
        {"empty lines not counted", "R,1,2\n\n\nG,1,2000\n",
         "Invalid output value \"2000\" on line 2." + rgbFormatText},
        {"blank plane", " R,1,2\n", "Invalid plane \" R\" on line 1." + rgbFormatText},
    };
    for (const Case& c : refusals) {
        const QString path = folder.write(QStringLiteral("case.lut"), "Name\n" + c.body);
        EXPECT_EQ(failureText([&] { rig.access->loadRgbLutFile(path, 1); }), c.text) << c.label;
    }
    // A name containing a comma, one line separated by blanks, and a later "R,5,12" that overrides
    // "R 5 10".
    const QString valid =
        folder.write(QStringLiteral("valid.lut"), "A, name\nR 5 10\nG,5,11\nB, 1023 ,0\nR,5,12\n");
    // Both 0 and 12 are refused as lut numbers.
    for (unsigned lut : {0u, 12u})
        EXPECT_EQ(failureText([&] { rig.access->loadRgbLutFile(valid, lut); }),
                  "Invalid lut number (" + std::to_string(lut) + ")");
    // The RGB loader's missing-file text differs from the RAW loader's.
    EXPECT_EQ(failureText([&] { rig.access->loadRgbLutFile(QStringLiteral("/no/such.lut"), 1); }),
              "File \"/no/such.lut\" could not be opened");
    // A file of zero bytes has not even a name line.
    EXPECT_EQ(failureText([&] { rig.access->loadRgbLutFile(folder.write(QStringLiteral("e.lut"), ""), 1); }),
              "The lut file appears to be empty");
    const QString longName = folder.write(QStringLiteral("long.lut"), QByteArray(33, 'n') + "\nR,1,1\n");
    EXPECT_EQ(failureText([&] { rig.access->loadRgbLutFile(longName, 2); }),
              "RGB lut 2 name is too long (max length is 32 characters)");
    // None of the refusals stored anything.
    EXPECT_EQ(rig.eeprom->totalWriteCount(), 0u);

    // Planes of identity entries, the file's mappings over them, the later
    // line winning; LUT 1 on pages 480 to 527, its name on page 104.
    EXPECT_EQ(rig.access->loadRgbLutFile(valid, 1), QStringLiteral("A, name"));
    // Three planes of 1024 16-bit little-endian entries fill the 48 pages, plane R first.
    // entry(plane, input) reads byte 2 × (1024 × plane + input) and the byte after it.
    const auto image = rig.eeprom->pages(480, 48);
    const auto entry = [&](int plane, int input) {
        return unsigned(image[size_t(2 * (1024 * plane + input))]) |
               unsigned(image[size_t(2 * (1024 * plane + input) + 1)]) << 8;
    };
    // R at input 5 was set to 10 and then to 12, and the later line wins.
    EXPECT_EQ(entry(0, 5), 12u);
    EXPECT_EQ(entry(1, 5), 11u);
    EXPECT_EQ(entry(2, 1023), 0u);
    // Inputs that the file does not mention keep their identity value.
    EXPECT_EQ(entry(0, 6), 6u);
    EXPECT_EQ(entry(2, 1022), 1022u);
    EXPECT_EQ(rig.eeprom->page(104), textPage("A, name", 128));
    EXPECT_EQ(rig.eeprom->totalWriteCount(), 49u);
    // The pages on either side of the image are untouched.
    EXPECT_EQ(rig.eeprom->writeCount(479), 0u);
    EXPECT_EQ(rig.eeprom->writeCount(528), 0u);
}

// A LUT file's name reaches the name page unchanged whether the file was
// saved as UTF-8 or as Latin-1; a name with a control character, which a
// camera cannot show, is refused before anything is written.
TEST(EepromLuts, FileNamesReachTheNamePagesUnchanged)
{
    LutFolder folder;
    FamilyRig rig(CameraClass::Sdi12M, false);
    // Café as a QString, with é as U+00E9.
    const QString cafe = QStringLiteral("Caf\u00e9");
    // The same name saved as Latin-1, where é is the single byte 0xE9, and as UTF-8, where it is
    // 0xC3 0xA9.
    for (const QByteArray& name : {QByteArray("Caf\xe9"), QByteArray("Caf\xc3\xa9")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(
            rig.access->loadRawLutFile(folder.write(QStringLiteral("raw.lut"), rawLut(name, identity())), 2),
            cafe);
        // Either way the name page holds Latin-1, with é as the single byte 0xE9.
        EXPECT_EQ(rig.eeprom->page(101), textPage("Caf\xe9", 128));
        EXPECT_EQ(rig.access->loadRgbLutFile(folder.write(QStringLiteral("rgb.lut"), name + "\nR,1,2\n"), 3),
                  cafe);
        // RGB LUT 3's name goes to page 106, two past RGB LUT 1's page 104.
        EXPECT_EQ(rig.eeprom->page(106), textPage("Caf\xe9", 128));
    }
    const std::size_t writes = rig.eeprom->totalWriteCount();
    // A lone 0x85 is not valid UTF-8, so it is read as Latin-1, where U+0085 is a control
    // character. Tab and DEL are control characters in both encodings.
    for (const QByteArray& name : {QByteArray("Caf\x85"), QByteArray("Tab\there"), QByteArray("Del\x7f")}) {
        SCOPED_TRACE(name.toStdString());
        const QString raw = folder.write(QStringLiteral("raw.lut"), rawLut(name, identity()));
        EXPECT_EQ(failureText([&] { rig.access->loadRawLutFile(raw, 2); }),
                  "Lut 2 name contains control characters");
        const QString rgb = folder.write(QStringLiteral("rgb.lut"), name + "\nR,1,2\n");
        EXPECT_EQ(failureText([&] { rig.access->loadRgbLutFile(rgb, 3); }),
                  "RGB lut 3 name contains control characters");
    }
    // None of the refused names stored a page.
    EXPECT_EQ(rig.eeprom->totalWriteCount(), writes);

    // The families without name pages read the name the same way.
    FamilyRig cxp(CameraClass::Cxp12M, true);
    EXPECT_EQ(
        cxp.access->loadRawLutFile(folder.write(QStringLiteral("raw.lut"), rawLut("Caf\xe9", identity())), 1),
        cafe);
}

TEST(EepromLuts, NamePagesRefuseLongNames)
{
    FamilyRig rig(CameraClass::Sdi12M, false);
    // The name writers exist only on the Sdi12M accessor, hence the cast, which throws
    // std::bad_cast for any other type.
    auto& sdi = dynamic_cast<EEPROMAccessSdi12M&>(*rig.access);
    // Indices are 0-based while the texts count from 1: custom LUT index 3 goes to page 103, and
    // RGB index 0 goes to page 104.
    sdi.writeCustomLutName(3, QString(32, QLatin1Char('c')));
    sdi.writeRgbLutName(0, QStringLiteral("rgb"));
    EXPECT_EQ(rig.eeprom->page(103), textPage(std::string(32, 'c'), 128));
    EXPECT_EQ(rig.eeprom->page(104), textPage("rgb", 128));
    EXPECT_EQ(failureText([&] { sdi.writeCustomLutName(0, QString(33, QLatin1Char('c'))); }),
              "Lut 1 name is too long (max length is 32 characters)");
    EXPECT_EQ(failureText([&] { sdi.writeRgbLutName(4, QString(33, QLatin1Char('c'))); }),
              "RGB lut 5 name is too long (max length is 32 characters)");
    // One byte a character: Latin-1 goes in as it is, anything beyond is refused.
    sdi.writeRgbLutName(1, QStringLiteral("Caf\u00e9"));
    // é fits in one Latin-1 byte; the euro sign below does not, so every name writer refuses it.
    EXPECT_EQ(rig.eeprom->page(105), textPage("Caf\xe9", 128));
    EXPECT_EQ(failureText([&] { sdi.writeCustomLutName(1, QStringLiteral("Studio \u20ac1")); }),
              "Lut 2 name contains characters outside Latin-1");
    EXPECT_EQ(failureText([&] { sdi.writeRgbLutName(2, QStringLiteral("Studio \u20ac1")); }),
              "RGB lut 3 name contains characters outside Latin-1");
    EXPECT_EQ(failureText([&] { sdi.writeUserSetName(0, QStringLiteral("Studio \u20ac1")); }),
              "User set 1 name contains characters outside Latin-1");
    // Only the three accepted names were stored.
    EXPECT_EQ(rig.eeprom->totalWriteCount(), 3u);
}

TEST(EepromLuts, InitializeLutsFromTheLutFolder)
{
    LutFolder folder;
    // "10_" is no match for LUT 1's "1_", nor for LUT 2.
    folder.write(QStringLiteral("10_b.lut"), rawLut("Ten", identity()));
    // The existing comment's point is that only "1_a.lut" may be picked for LUT 1.
    folder.write(QStringLiteral("1_a.lut"), rawLut("One", identity()));
    // With no file for LUT 2, the run fails there, after LUT 1 has been fully written.
    const std::string missing2 = "The initialization file for lut 2 was not found in the current folder";

    FamilyRig sdi(CameraClass::Sdi12M, false);
    EXPECT_EQ(failureText([&] { dynamic_cast<EEPROMAccessSdi12M&>(*sdi.access).initializeLuts(); }),
              missing2);
    // LUT 1 came from "1_a.lut": its name is on page 100 and its image starts at page 128. LUT 2's
    // image at page 176 was never started.
    EXPECT_EQ(sdi.eeprom->page(100), textPage("One", 128));
    EXPECT_EQ(sdi.eeprom->writeCount(128), 1u);
    EXPECT_EQ(sdi.eeprom->writeCount(176), 0u);

    // All four, on the CoaXPress 12M family's pages 85 to 276, names untouched.
    auto values = identity();
    // Files for LUTs 2 to 4 whose entry 0 is n, so value 0 of LUT n's image is 4 × n. LUT 1, from
    // the identity file "1_a.lut", keeps 0.
    for (int n = 2; n <= 4; ++n) {
        values[0] = n;
        folder.write(QStringLiteral("%1_lut.lut").arg(n), rawLut("L", values));
    }
    FamilyRig cxp(CameraClass::Cxp12M, true);
    dynamic_cast<QuarnCommon::EEPROMAccessCxp12M&>(*cxp.access).initializeLuts();
    EXPECT_EQ(valueAt(cxp.eeprom->pages(85, 48), 0), 0u);
    for (unsigned n = 2; n <= 4; ++n)
        EXPECT_EQ(valueAt(cxp.eeprom->pages(85 + 48 * (n - 1), 48), 0), 4 * n) << n;
    // Four images of 48 pages and no name pages make 192 stores, the last on page 276.
    EXPECT_EQ(cxp.eeprom->totalWriteCount(), 192u);
    EXPECT_EQ(cxp.eeprom->writeCount(276), 1u);
}

// The gamma pages hold the generators' tables; S-Log is LUT file 4.
TEST(EepromLuts, GammaTablesOnTheSdi12M)
{
    LutFolder folder;
    // A falling ramp, so the table loaded from "4_slog.lut" differs from every generated table.
    QByteArray slog = "S-Log\n";
    for (int i = 0; i < 1024; ++i)
        slog += QByteArray::number(i) + "," + QByteArray::number(1023 - i) + "\n";
    FamilyRig rig(CameraClass::Sdi12M, false);
    auto& sdi = dynamic_cast<EEPROMAccessSdi12M&>(*rig.access);

    folder.write(QStringLiteral("4_slog.lut"), slog);
    sdi.writeFullGammaTables();
    sdi.writeBlackGammaTables();
    // Five full gamma tables of 16 pages each start at page 320, and the S-Log table follows at
    // 320 + 5 × 16 = 400.
    const double full[] = {1.25, 1.5, 1.75, 2.0, 2.2};
    for (unsigned t = 0; t < 5; ++t)
        EXPECT_EQ(rig.eeprom->pages(320 + 16 * t, 16),
                  bytesOf(*QuarnCommon::createFullGammaTable(full[t], 2048)))
            << full[t];
    EXPECT_EQ(rig.eeprom->pages(400, 16), bytesOf(*QuarnCommon::loadLut(4, nullptr)));
    // Eight black gamma tables of 8 pages each start at page 416 and end at page 479, just before
    // RGB LUT 1's image at 480.
    const double black[] = {0.5, 4.0 / 7.0, 2.0 / 3.0, 0.8, 1.25, 1.5, 1.75, 2.0};
    for (unsigned t = 0; t < 8; ++t)
        EXPECT_EQ(rig.eeprom->pages(416 + 8 * t, 8),
                  bytesOf(*QuarnCommon::createBlackGammaTable(black[t], 1024)))
            << black[t];
    // Known entries: full gamma 2 at 1 and 512, black gamma 2 at 256.
    const auto gamma2 = rig.eeprom->pages(368, 16);
    // Full gamma 2.0 is table 3, at page 320 + 3 × 16 = 368. Entries are 16-bit little-endian, so
    // entry 1 is bytes 2 and 3 and entry 512 is bytes 1024 and 1025. Black gamma 2.0 is table 7,
    // at page 416 + 7 × 8 = 472, where entry 256 is bytes 512 and 513.
    EXPECT_EQ(gamma2[2] | gamma2[3] << 8, 32);
    EXPECT_EQ(gamma2[1024] | gamma2[1025] << 8, 724);
    const auto black2 = rig.eeprom->pages(472, 8);
    EXPECT_EQ(black2[512] | black2[513] << 8, 362);
    // The pages just before the first table and just after the last one are untouched.
    EXPECT_EQ(rig.eeprom->writeCount(319), 0u);
    EXPECT_EQ(rig.eeprom->writeCount(480), 0u);
    // No read-back: nothing was read from the camera.
    for (const std::string& line : rig.eeprom->commandTrace())
        ASSERT_NE(line.substr(0, 4), "...9");
}
