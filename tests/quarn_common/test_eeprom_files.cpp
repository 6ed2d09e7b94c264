// EEPROM dump files and data files: the dump's file dialog is the object's
// seam, filled here; pages come from the simulated camera through the real
// SDI port on a pseudo-terminal or the CoaXPress register path.

#include "Common/common/general_exception.h"
#include "quarn_common/eeprom_access.h"
#include "tests/quarn_common/test_eeprom_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>

using namespace EepromTest;
using QuarnCommon::CameraClass;
using QuarnCommon::EEPROMAccess;

namespace {

// Splits the file at each CR LF pair into lines without the pair. Text after the last pair is kept
// but prefixed with "(no CR LF) ", so a final line lacking its terminator fails both the equality
// and the width checks. For "a\r\nb" the result is {"a", "(no CR LF) b"}. An empty file gives no
// lines.
std::vector<std::string> linesOf(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string text = file.readAll().toStdString();
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back("(no CR LF) " + text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The three texts of one dialog call, appended in call order, so a test can count the calls and
// check each text.
struct DialogCall
{
    QString caption;
    QString proposed;
    QString filter;
};

// The dialog answers `answer` and records how it was asked.
EEPROMAccess::SaveFileDialog dialogAnswering(const QString& answer, std::vector<DialogCall>& calls)
{
    // The lambda keeps a reference to calls, so the vector must outlive every dumpToFile that uses
    // this dialog. The cancel case passes an empty answer, and the parent is expected to be null
    // on each call.
    return [answer, &calls](QWidget* parent, const QString& caption, const QString& proposed,
                            const QString& filter) {
        EXPECT_EQ(parent, nullptr);
        calls.push_back({caption, proposed, filter});
        return answer;
    };
}

// Builds "Page " and then one 9-character label per word, with a blank in front of single-digit
// numbers so that " DWORD 9 " and "DWORD 10 " are equally wide. header(8) is 5 + 8 × 9 = 77
// characters and header(32) is 5 + 32 × 9 = 293, the same widths as a page line of "NNNN:" plus
// one " XXXXXXXX" per word.
std::string header(unsigned dwords)
{
    std::string text = "Page ";
    for (unsigned k = 1; k <= dwords; ++k)
        text += k < 10 ? " DWORD " + std::to_string(k) + " " : "DWORD " + std::to_string(k) + " ";
    return text;
}

} // namespace

// 256 pages of 8 words through the pseudo-terminal: every line, the dialog's
// texts and the progress shown on the status bar.
TEST(EepromDump, EightWordFamilyLineForLine)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("camera.dmp"));
    FamilyRig rig(CameraClass::Sdi, false);
    // Words are read little-endian from the page bytes: bytes 0 to 3 give word 1 = 0x000000FF,
    // byte 4 gives word 2 = 1, and byte 31, the top byte of word 8, gives 0x80000000, as the first
    // page line shows.
    std::vector<uint8_t> first(32, 0);
    first[0] = 0xFF; // word 1 is 255
    first[4] = 0x01;
    first[31] = 0x80; // word 8 is 0x80000000
    rig.eeprom->setPage(0, first);
    QStatusBar bar;
    // A second accessor built with the status bar, so the progress texts of this dump land on bar.
    auto access = EEPROMAccess::create(rig.port, CameraClass::Sdi, &bar);
    std::vector<QString> texts;
    QObject::connect(&bar, &QStatusBar::messageChanged, [&](const QString& text) { texts.push_back(text); });
    std::vector<DialogCall> calls;
    access->setSaveFileDialog(dialogAnswering(path, calls));

    // The serial number passed here reappears in the proposed file name checked below.
    EXPECT_TRUE(access->dumpToFile(QStringLiteral("22A00001")));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].caption, QStringLiteral("Select an EEPROM Dump File (Cancel to Skip)"));
    EXPECT_EQ(calls[0].proposed, QStringLiteral("EEPROM_22A00001.dmp"));
    EXPECT_EQ(calls[0].filter, QStringLiteral("Quarn EEPROM dump files (*.dmp)"));

    const auto lines = linesOf(path);
    // The header line plus one line for each of the 256 pages.
    ASSERT_EQ(lines.size(), 257u);
    EXPECT_EQ(lines[0], header(8));
    EXPECT_EQ(lines[1], "   1: 000000FF 00000001 00000000 00000000 00000000 00000000 00000000 80000000");
    // Page 2 was never set, so every word reads back as FFFFFFFF.
    EXPECT_EQ(lines[2], "   2: FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF");
    // Page numbers are 1-based and right-aligned to four characters before the colon.
    EXPECT_EQ(lines[256].substr(0, 5), " 256:");
    for (const std::string& line : lines)
        EXPECT_EQ(line.size(), 77u) << line;
    // A progress text after each page, in whole percent truncated: page 1 of
    // 256 shows 0. The status bar signals a text only when it changes, so
    // each percent from 0 to 100 shows up once.
    ASSERT_EQ(texts.size(), 101u);
    const QString prefix =
        QStringLiteral("Dumping EEPROM contents to file ") + path + QStringLiteral(" ... ");
    for (int percent = 0; percent <= 100; ++percent)
        EXPECT_EQ(texts[size_t(percent)], prefix + QStringLiteral("%1% complete").arg(percent));
    EXPECT_EQ(texts.back(), prefix + QStringLiteral("100% complete"));
    // The dump leaves no override cursor behind.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// 1024 pages of 32 words through the register path.
TEST(EepromDump, ThirtyTwoWordFamilyLineForLine)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("big.dmp"));
    // CoaXPress 12M over the register path; setting page 1023, the last one, lets the final line
    // "1024:" be checked.
    FamilyRig rig(CameraClass::Cxp12M, true);
    rig.eeprom->setPage(1023, patternBytes(128, 3));
    // An existing file of the chosen name is replaced.
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
    }
    std::vector<DialogCall> calls;
    rig.access->setSaveFileDialog(dialogAnswering(path, calls));
    EXPECT_TRUE(rig.access->dumpToFile(QStringLiteral("x")));

    const auto lines = linesOf(path);
    // Header plus 1024 page lines.
    ASSERT_EQ(lines.size(), 1025u);
    EXPECT_EQ(lines[0], header(32));
    // 5 + 3 × 9 = 32 characters is the heading up to and including the third label.
    EXPECT_EQ(lines[0].substr(0, 32), "Page  DWORD 1  DWORD 2  DWORD 3 ");
    // Offset 77 = 5 + 8 × 9 is where label 9 starts; the 18 characters cover " DWORD 9 " and
    // "DWORD 10 ", where the leading blank drops out.
    EXPECT_EQ(lines[0].substr(77, 18), " DWORD 9 DWORD 10 ");
    for (const std::string& line : lines)
        ASSERT_EQ(line.size(), 293u) << line;
    const auto last = patternBytes(128, 3);
    std::string expected = "1024:";
    for (size_t k = 0; k < 32; ++k) {
        // Ten bytes hold a blank, eight hex digits and the terminator. The bytes go highest first,
        // so each word is the little-endian value of its four bytes.
        char word[10];
        std::snprintf(word, sizeof word, " %02X%02X%02X%02X", last[4 * k + 3], last[4 * k + 2],
                      last[4 * k + 1], last[4 * k]);
        expected += word;
    }
    EXPECT_EQ(lines[1024], expected);
    EXPECT_EQ(lines[512].substr(0, 14), " 512: FFFFFFFF");
}

TEST(EepromDump, CancelFailureAndAReadFailingHalfway)
{
    QTemporaryDir folder;
    FamilyRig rig(CameraClass::CameraLink, false);
    std::vector<DialogCall> calls;

    // Cancelled: false, no file, no cursor, nothing sent.
    rig.access->setSaveFileDialog(dialogAnswering(QString(), calls));
    // The dialog's empty answer counts as a cancel.
    EXPECT_FALSE(rig.access->dumpToFile(QStringLiteral("a")));
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
    // No command reached the camera, so nothing is read before a file is chosen.
    EXPECT_TRUE(rig.eeprom->commandTrace().empty());

    // A file that cannot be made: the file layer's reason, logged.
    LogCapture log;
    // The folders under this path do not exist. The probe confirms the file cannot be opened and
    // supplies the expected reason text.
    const QString unmakeable = folder.filePath(QStringLiteral("missing/sub/a.dmp"));
    QFile probe(unmakeable);
    EXPECT_FALSE(probe.open(QIODevice::WriteOnly));
    rig.access->setSaveFileDialog(dialogAnswering(unmakeable, calls));
    EXPECT_EQ(failureText([&] { rig.access->dumpToFile(QStringLiteral("a")); }),
              probe.errorString().toStdString());
    // The failure is also logged, and the record names the Camera Link accessor's source file.
    EXPECT_EQ(log.records().back().level, 7);
    EXPECT_NE(log.records().back().file.find("eeprom_access_camera_link.cpp"), std::string::npos);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The read of page 10 fails: the file keeps the header and pages 0 to 9.
    const QString path = folder.filePath(QStringLiteral("half.dmp"));
    rig.access->setSaveFileDialog(dialogAnswering(path, calls));
    // Arranges for the read of page index 10 to be rejected, after ten pages have been read and
    // written.
    rig.eeprom->rejectWord('8', 11);
    const std::string text = failureText([&] { rig.access->dumpToFile(QStringLiteral("a")); });
    // The failure text is the port name, " : Camera rejected command ", and the quoted command.
    EXPECT_EQ(text, rig.port->getPortName().toStdString() + " : Camera rejected command \"...8\"");
    const auto lines = linesOf(path);
    // The header and ten page lines survive, the last one complete at 77 characters and labelled
    // 10, so each page line reaches the file before the next page is read.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[10].substr(0, 5), "  10:");
    EXPECT_EQ(lines[10].size(), 77u);
    // The cursor is restored even when a read throws partway through.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

namespace {

// Writes bytes raw to a file in folder and returns its path; the file is closed when the QFile
// goes out of scope on return.
QString writeFile(const QTemporaryDir& folder, const QString& name, const std::vector<uint8_t>& bytes)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    return path;
}

} // namespace

TEST(EepromDataFile, PagesWrittenAndVerifiedEachRefusalWritingNothing)
{
    QTemporaryDir folder;
    // The same checks run for Camera Link 12M over the serial port and for CoaXPress 12M over both
    // the register path and the serial port.
    for (const auto& [cameraClass, registers] :
         {std::pair<CameraClass, bool>{CameraClass::CameraLink12M, false},
          {CameraClass::Cxp12M, true},
          {CameraClass::Cxp12M, false}}) {
        FamilyRig rig(cameraClass, registers);
        // Three pages of 128 bytes go to pages 1021 to 1023, the last three of the 1024 pages
        // allowed by the range checks below.
        const auto pages = patternBytes(3 * 128, 8);
        rig.access->writeDataFile(writeFile(folder, QStringLiteral("three.bin"), pages), 1021);
        EXPECT_EQ(rig.eeprom->pages(1021, 3), pages);
        // Each page is stored once.
        EXPECT_EQ(rig.eeprom->totalWriteCount(), 3u);

        // Verified: a page stored wrongly is caught.
        rig.eeprom->corruptPageOnStore(1022);
        EXPECT_EQ(failureText(
                      [&] { rig.access->writeDataFile(folder.filePath(QStringLiteral("three.bin")), 1021); }),
                  "Writing EEPROM pages 1021 to 1023 failed. Write not confirmed");
        rig.eeprom->clearFaults();

        // The refusals below must add no stores to this count.
        const unsigned before = rig.eeprom->totalWriteCount();
        const QString missing = folder.filePath(QStringLiteral("none.bin"));
        const QString hugePath = folder.filePath(QStringLiteral("huge.bin"));
        {
            // A terabyte of whole pages, sparse: only its size is ever looked at.
            std::ofstream huge(hugePath.toStdString(), std::ios::binary);
            // Seeking to 2^40 - 1 and writing one byte makes the file 2^40 bytes long. That is
            // 2^40 / 128 = 8589934592 pages, a count too large for 32 bits that must still appear
            // whole in the refusal text.
            huge.seekp((std::streamoff(1) << 40) - 1);
            huge.put('\0');
        }
        // Each refusal pairs an action with the exact text it must fail with. The cases are a
        // missing file, files of 1 and 129 bytes that hold no whole number of pages, 1022 + 3
        // pages running past the end, a start page of 1024, and the huge file.
        const std::pair<std::function<void()>, std::string> refusals[] = {
            {[&] { rig.access->writeDataFile(missing, 0); },
             "Failed to open EEPROM data file \"" + missing.toStdString() + "\"."},
            {[&] { rig.access->writeDataFile(writeFile(folder, QStringLiteral("one.bin"), {1}), 0); },
             "EEPROM data file does not contain an integral number of pages"},
            {[&] {
                 rig.access->writeDataFile(writeFile(folder, QStringLiteral("odd.bin"), patternBytes(129, 1)),
                                           0);
             },
             "EEPROM data file does not contain an integral number of pages"},
            {[&] { rig.access->writeDataFile(folder.filePath(QStringLiteral("three.bin")), 1022); },
             "Writing EEPROM pages failed. Start page (1022) + page count (3) is out of range"},
            {[&] { rig.access->writeDataFile(folder.filePath(QStringLiteral("three.bin")), 1024); },
             "Writing EEPROM pages failed. Start page 1024 is out of range"},
            {[&] { rig.access->writeDataFile(hugePath, 0); },
             "Writing EEPROM pages failed. Start page (0) + page count (8589934592) is out of range"},
        };
        for (const auto& [action, text] : refusals)
            EXPECT_EQ(failureText(action), text);
        // An empty file is a run of no pages.
        rig.access->writeDataFile(writeFile(folder, QStringLiteral("empty.bin"), {}), 5);
        // Zero bytes is a run of zero pages, so even at start page 5 the empty file neither fails
        // nor stores.
        EXPECT_EQ(rig.eeprom->totalWriteCount(), before);
        QFile::remove(hugePath);
    }

    // The families without data files do nothing, even for a missing file.
    for (CameraClass cameraClass :
         {CameraClass::Sdi, CameraClass::Sdi12M, CameraClass::Cxp, CameraClass::CameraLink}) {
        // Only the plain CoaXPress family uses the register path here.
        FamilyRig rig(cameraClass, cameraClass == CameraClass::Cxp);
        rig.access->writeDataFile(folder.filePath(QStringLiteral("none.bin")), 0);
        // The valid three-page file changes nothing either, and neither the missing nor the
        // present file causes a failure.
        rig.access->writeDataFile(folder.filePath(QStringLiteral("three.bin")), 0);
        EXPECT_TRUE(rig.eeprom->commandTrace().empty() && rig.eeprom->registerTrace().empty());
    }
}
