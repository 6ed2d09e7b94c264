/*
 * Tests the firmware file reader: verifyFirmwareFile's whole-file verdicts, the table-driven
 * checksums against the generator's bitwise ones, readFirmwareFile on an 80 MB sparse file, and
 * how splitFirmwareImage and splitFirmwareParts locate page records, description and name. Each
 * file comes from a FirmwareFixture recipe bent in one field, so a failing case points at that
 * field. The fixture keeps its files in a temporary folder.
 */
#include "quarn_isp/firmware_file.h"
#include "tests/quarn_isp/firmware_file_generator.h"

#include "tests/sim/sim_config.h"

#include "quarn_common/quarn_constants.h"
#include "quarn_common/quarn_models.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using FirmwareFixture::FileRecipe;

namespace {

// A view of the array's bytes for the reader's pointer-and-length calls; it points into the array,
// which must outlive the call.
const uchar* bytesOf(const QByteArray& a)
{
    return reinterpret_cast<const uchar*>(a.constData());
}

class FirmwareFileTest : public ::testing::Test
{
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        return FirmwareFixture::writeFile(dir.filePath(name), bytes);
    }
    // Every call writes to the same f.fpf, truncating what the last call left; the reader takes
    // the path as UTF-8 bytes.
    int verify(const QByteArray& bytes) { return verifyFirmwareFile(write("f.fpf", bytes).toUtf8()); }

    QTemporaryDir dir;
};

// Model 38 is a CoaXPress model with 536-byte records in the layout test below; only the
// description's file name is chosen here.
FileRecipe cxp(QByteArray name, quint32 model = 38)
{
    FileRecipe recipe;
    recipe.model = model;
    recipe.xmlFileName = std::move(name);
    return recipe;
}

} // namespace

TEST(FirmwareChecksumTables, MatchBitwiseReflectedCrcOfBothPolynomials)
{
    // The explicit length keeps the embedded zero byte, so the sample is 28 bytes ending in 0x00,
    // 0xFF and 0x80.
    const QByteArray sample("123456789 quarn firmware \x00\xff\x80", 28);
    const FirmwareChecksums sums = firmwareChecksums(bytesOf(sample), quint64(sample.size()));
    EXPECT_EQ(sums.a,
              FirmwareFixture::reflectedCrc(sample, QuarnCommon::Constants::kFirmwareChecksumPolynomialA));
    EXPECT_EQ(sums.b,
              FirmwareFixture::reflectedCrc(sample, QuarnCommon::Constants::kFirmwareChecksumPolynomialB));
    EXPECT_NE(sums.a, sums.b);
    // Entry 0 is zero under any polynomial, since a zero value never takes the polynomial in.
    EXPECT_EQ(firmwareChecksumTableA()[0], 0u);
    EXPECT_EQ(firmwareChecksumTableB()[0], 0u);
}

TEST_F(FirmwareFileTest, GoodFilesOfEveryModelKindAreValid)
{
    // SDI, Camera Link, CoaXPress, and a 12M model of each link.
    for (quint32 model : {34u, 32u, 64u, 38u, 69u, 192u, 194u, 197u, 198u}) {
        FileRecipe recipe;
        recipe.model = model;
        // With the default two pages the records alone take 40 + 2 × 264 = 568 bytes even for the
        // smaller pages, so no file needs padding.
        EXPECT_EQ(verify(FirmwareFixture::build(recipe)), FirmwareFileValid) << model;
    }
}

TEST_F(FirmwareFileTest, DemoToolWritesAFileForEachDemoCamerasModel)
{
    // What scripts/run.sh puts into the demo's "Firmware" folder must pass
    // the window's checks for the model of every demo camera.
    QProcess tool;
    // The tool reads the same demo camera file the test then walks. It has 30 seconds to exit with
    // status 0, and otherwise its error output is shown.
    tool.start(QUARN_DEMO_FIRMWARE, {QUARN_DEMO_CAMERAS, dir.filePath("Firmware")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const auto cameras = CamSim::loadConfig(QUARN_DEMO_CAMERAS);
    std::set<std::string> links;
    for (const CamSim::CameraConfig& camera : cameras) {
        SCOPED_TRACE(camera.identity.model);
        links.insert(camera.interface);
        const QString model = QString::fromStdString(camera.identity.model);
        const FirmwareFileContents contents =
            readFirmwareFile(dir.filePath("Firmware/" + QString(model).replace(' ', '_') + ".fpf"));
        ASSERT_EQ(contents.check, FirmwareFileValid);
        const FirmwareFileHeader header = FirmwareFileHeader::fromBytes(bytesOf(contents.headerBytes));
        // The header's model must equal the id derived from model, serial and the hexadecimal
        // version.
        EXPECT_EQ(int(header.brandModel()),
                  QuarnCommon::getModelId(model, QString::fromStdString(camera.identity.serial),
                                          std::stoul(camera.identity.version, nullptr, 16)));
        EXPECT_TRUE(splitFirmwareParts(header, bytesOf(contents.afterPages), contents.trailerOffset));
    }
    EXPECT_EQ(links.size(), 3u) << "the demo has cameras of every link";
}

TEST_F(FirmwareFileTest, WholeFileCheckResults)
{
    FileRecipe good;
    const QByteArray valid = FirmwareFixture::build(good);

    QByteArray changed = valid;
    // Offset 100 lies inside the first page record, 60 bytes past the header.
    changed[100] = char(changed[100] ^ 0x40);
    EXPECT_EQ(verify(changed), FirmwareFileBadChecksum);

    FileRecipe badA = good;
    badA.corruptChecksumA = true;
    EXPECT_EQ(verify(FirmwareFixture::build(badA)), FirmwareFileBadChecksum);
    FileRecipe badB = good;
    badB.corruptChecksumB = true;
    EXPECT_EQ(verify(FirmwareFixture::build(badB)), FirmwareFileBadChecksum);

    FileRecipe noMagic = good;
    noMagic.magic = 0x1122334455667788ULL;
    // A wrong magic gets the same verdict as a wrong checksum, not a separate one.
    EXPECT_EQ(verify(FirmwareFixture::build(noMagic)), FirmwareFileBadChecksum);

    // Trailer 32 bytes from the end: the last 16 bytes are not read.
    FileRecipe early = good;
    early.trailerDistance = 32;
    early.tail = QByteArray(16, '\xEE');
    EXPECT_EQ(verify(FirmwareFixture::build(early)), FirmwareFileValid);

    // A 511-byte file, one byte under the size the generator pads to, is unreadable, and so is an
    // empty path. A folder or a missing file has no attributes instead.
    EXPECT_EQ(verify(QByteArray(511, '\0')), FirmwareFileUnreadable);
    EXPECT_EQ(verifyFirmwareFile(QByteArray()), FirmwareFileUnreadable);
    EXPECT_EQ(verifyFirmwareFile(dir.path().toUtf8()), FirmwareFileNoAttributes);
    EXPECT_EQ(verifyFirmwareFile(dir.filePath("missing.fpf").toUtf8()), FirmwareFileNoAttributes);
}

TEST_F(FirmwareFileTest, ChecksumsRunAcrossReadBlocks)
{
    // Records over more than one read block; a byte changed in a later
    // block is caught as well as one in the first.
    FileRecipe recipe = cxp("blocks.xml");
    // 300 records of 536 bytes make 160,800 bytes, more than two 64 KiB spans. The three offsets
    // lie in the first span, in the second, and in the description just before the trailer.
    recipe.pageCount = 300;
    const QByteArray valid = FirmwareFixture::build(recipe);
    ASSERT_GT(valid.size(), 2 * 64 * 1024);
    EXPECT_EQ(verify(valid), FirmwareFileValid);
    for (qsizetype at : {qsizetype(100), qsizetype(64 * 1024 + 5), valid.size() - 40}) {
        QByteArray changed = valid;
        changed[at] = char(changed[at] ^ 0x01);
        EXPECT_EQ(verify(changed), FirmwareFileBadChecksum) << at;
    }
}

TEST_F(FirmwareFileTest, LargeFileIsReadOnceInConstantMemory)
{
    FileRecipe recipe = cxp("large.xml");
    recipe.pageCount = 150000; // 80 MB of page records
    const QString path = FirmwareFixture::writeLargeFile(dir.filePath("large.fpf"), recipe);
    const long before = FirmwareFixture::peakMemoryKiB();
    EXPECT_EQ(verifyFirmwareFile(path.toUtf8()), FirmwareFileValid);
    const FirmwareFileContents contents = readFirmwareFile(path);
    // ru_maxrss only grows, so a rise under 32 MiB across both reads shows that neither read holds
    // the 80 MB of records in memory.
    EXPECT_LT(FirmwareFixture::peakMemoryKiB() - before, 32 * 1024);
    ASSERT_EQ(contents.check, FirmwareFileValid);
    ASSERT_TRUE(contents.afterPagesKept);
    const FirmwareFileHeader header =
        FirmwareFileHeader::fromBytes(reinterpret_cast<const uchar*>(contents.headerBytes.constData()));
    EXPECT_EQ(header.fpgaPageCount(), 150000u);
    const auto layout = splitFirmwareParts(header, bytesOf(contents.afterPages), contents.trailerOffset);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->xmlFileName, "large.xml");
    // The description starts right after the records: 40 + 150000 × 536 = 80,400,040.
    EXPECT_EQ(layout->xmlOffset, 40u + 150000u * 536u);
}

TEST(FirmwareImageSplit, LaysOutRecordsXmlAndNameByModel)
{
    struct Case
    {
        quint32 model;
        quint32 recordSize;
        bool withXml;
    };
    // Record size is page size plus 8 bytes of page number and frame checksum: 528 + 8 = 536 and
    // 256 + 8 = 264.
    for (const Case& c :
         {Case{32, 536, false}, Case{198, 264, false}, Case{38, 536, true}, Case{195, 264, true}}) {
        FileRecipe recipe;
        recipe.model = c.model;
        recipe.pageCount = 3;
        const QByteArray file = FirmwareFixture::build(recipe);
        QString why;
        const auto layout =
            splitFirmwareImage(bytesOf(file), quint64(file.size()), quint64(file.size() - 16), &why);
        ASSERT_TRUE(layout) << c.model << " " << why.toStdString();
        EXPECT_EQ(layout->recordSize, c.recordSize);
        EXPECT_EQ(layout->pageCount, 3u);
        EXPECT_EQ(layout->fpgaOffset, 40u);
        if (c.withXml) {
            // For example, model 38 gives 40 + 3 × 536 = 1648 and model 195 gives 40 + 3 × 264 =
            // 832.
            EXPECT_EQ(layout->xmlOffset, 40u + 3 * c.recordSize);
            EXPECT_EQ(layout->xmlSize, quint64(FirmwareFixture::defaultXml().size()));
            EXPECT_EQ(layout->xmlFileName, "quarn_cxp.xml");
        } else {
            EXPECT_EQ(layout->xmlSize, 0u);
            EXPECT_TRUE(layout->xmlFileName.isEmpty());
        }
    }
}

TEST(FirmwareImageSplit, NameEndsAtTheTrailerAlsoWhenItStandsEarly)
{
    FileRecipe recipe = cxp("camera.xml");
    recipe.trailerDistance = 32;
    // Exactly 16 printable bytes, which stand after the trailer and must not join the name.
    recipe.tail = QByteArray("tail-not-a-name!");
    const QByteArray file = FirmwareFixture::build(recipe);
    const auto trailer = findFirmwareTrailer(bytesOf(file), quint64(file.size()));
    ASSERT_TRUE(trailer);
    EXPECT_EQ(*trailer, quint64(file.size() - 32));
    const auto layout = splitFirmwareImage(bytesOf(file), quint64(file.size()), *trailer);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->xmlFileName, "camera.xml");
}

TEST(FirmwareImageSplit, ControlAndHighBytesAfterTheMarkerBelongToTheXml)
{
    FileRecipe recipe = cxp("x.xml");
    // 45 bytes up to the closing marker's line end, then a zero, 0x90 and 0xFF, 48 bytes in all;
    // all three count as description, not as name.
    recipe.xml = QByteArray("<RegisterDescription></RegisterDescription>\r\n\x00\x90\xff", 48);
    const QByteArray file = FirmwareFixture::build(recipe);
    const auto layout = splitFirmwareImage(bytesOf(file), quint64(file.size()), quint64(file.size() - 16));
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->xmlSize, 48u);
    EXPECT_EQ(layout->xmlFileName, "x.xml");
}

TEST(FirmwareImageSplit, RefusesPartsOutsideTheFileOrBadNames)
{
    struct Case
    {
        const char* what;
        FileRecipe recipe;
        int patchAt = 0; // from the end when negative; 0 for none
        QByteArray patch;
    };
    const QByteArray marker("</RegisterDescription>");
    FileRecipe tooManyPages;
    // Three records need 40 + 3 × 536 = 1648 bytes, but only two were written, so the trailer
    // comes at 1112.
    tooManyPages.headerPageCount = 3;
    FileRecipe hugeCount;
    // 0xFFFFFFFF × 536 does not fit in 32 bits, and the split must refuse it all the same.
    hugeCount.headerPageCount = 0xFFFFFFFFu;
    FileRecipe cxpTooManyPages = cxp("a.xml", 194);
    cxpTooManyPages.headerPageCount = 4; // the XML part is shorter than one more record
    FileRecipe noMarker = cxp("a.xml");
    noMarker.xml = QByteArray("<RegisterDescription>unfinished");
    FileRecipe early = noMarker;
    early.trailerDistance = 32;
    // The default description is 115 bytes (73 in hex, two digits), so at most 256 - 36 - 2 = 218
    // name bytes fit the location, and 221 is three too many.
    FileRecipe longName = cxp(QByteArray(221, 'n'));
    FileRecipe longestName = cxp(QByteArray(256, 'n'));

    // Offset 44 is the first record's data, right after the header and its 4-byte page number.
    // Offset -22 ends the 22-byte marker at the file's last byte, which covers the early trailer's
    // last 6 bytes and the whole tail but leaves its magic intact.
    std::vector<Case> cases{
        {"page count beyond the trailer", tooManyPages, 0, {}},
        {"page count 2^32-1", hugeCount, 0, {}},
        {"CoaXPress page count beyond the trailer", cxpTooManyPages, 0, {}},
        {"no XML end marker", noMarker, 0, {}},
        {"end marker only inside a page record", noMarker, 44, marker},
        {"end marker only behind the trailer", early, -22, marker},
        {"empty name", cxp(""), 0, {}},
        {"name with ;", cxp("a;b.xml"), 0, {}},
        {"name with ?", cxp("a?b.xml"), 0, {}},
        {"name with /", cxp("dir/b.xml"), 0, {}},
        {"name with control byte", cxp("a\tb.xml"), 0, {}},
        {"name with DEL",
         cxp("a\x7f"
             "b.xml"),
         0,
         {}},
        {"name too long for the location", longName, 0, {}},
        {"name longer than the region", longestName, 0, {}},
    };
    for (const Case& c : cases) {
        QByteArray file = FirmwareFixture::build(c.recipe);
        // A patch replaces as many bytes as it brings, so the file keeps its length; a negative
        // offset counts from the end.
        if (c.patchAt != 0)
            file.replace(c.patchAt > 0 ? c.patchAt : file.size() + c.patchAt, c.patch.size(), c.patch);
        const auto trailer = findFirmwareTrailer(bytesOf(file), quint64(file.size()));
        // The trailer must still be found, so each refusal comes from splitFirmwareImage, which
        // must also give a reason.
        ASSERT_TRUE(trailer) << c.what;
        QString why;
        EXPECT_FALSE(splitFirmwareImage(bytesOf(file), quint64(file.size()), *trailer, &why)) << c.what;
        EXPECT_FALSE(why.isEmpty()) << c.what;
    }
}

TEST(FirmwareImageSplit, NameThatJustFitsTheLocationIsAccepted)
{
    // 256 bytes of location: 36 fixed characters, the XML size in hex, the name.
    const QByteArray xml = FirmwareFixture::defaultXml();
    const int hexDigits = QString::number(xml.size(), 16).size();
    const QByteArray name(256 - 36 - hexDigits, 'n');
    const QByteArray file = FirmwareFixture::build(cxp(name));
    const auto layout = splitFirmwareImage(bytesOf(file), quint64(file.size()), quint64(file.size() - 16));
    ASSERT_TRUE(layout);
    EXPECT_EQ(localXmlLocation(layout->xmlFileName, layout->xmlSize).size(), 256);
    // The 36 fixed characters are "Local:" (6), ";60000000;" (10) and "?SchemaVersion=1.0.0" (20),
    // and 8000 is 1f40 in hex.
    EXPECT_EQ(localXmlLocation("a.xml", 8000), "Local:a.xml;60000000;1f40?SchemaVersion=1.0.0");
}
