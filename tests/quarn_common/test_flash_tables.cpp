// Gamma tables, LUTs and column correction tables written through the real
// SDI port and a pseudo-terminal into the simulated camera's flash, read back
// from its pages; the neutral tables of the initialisers and the defaults of
// every camera class on the serial links.

#include "Common/common/buffer.h"
#include "Common/common/system.h"
#include "quarn_common/quarn_common.h"
#include "quarn_common/quarn_models.h"
#include "tests/quarn_common/flash_test_support.h"
#include "tests/quarn_common/scratch_tree.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdio>
#include <limits>

using namespace QuarnCommon;
using namespace FlashTestSupport;

namespace {

// Reads the buffer as little-endian 16-bit entries, with byte 2i as the low half and byte 2i + 1
// as the high half, so bytes 0x34, 0x12 give 0x1234; an odd last byte falls outside the halved
// size and is dropped.
std::vector<std::uint16_t> entriesOf(Common::Buffer& table)
{
    std::vector<std::uint16_t> entries(table.size() / 2);
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = static_cast<std::uint16_t>(table.data()[2 * i] | table.data()[2 * i + 1] << 8);
    return entries;
}

// `entries`, then zero up to `total` entries: a table as its pages hold it.
std::vector<std::uint16_t> padded(std::vector<std::uint16_t> entries, std::size_t total)
{
    // resize zero-fills the tail, but a vector longer than total would be cut down to its first
    // total entries instead.
    entries.resize(total, 0);
    return entries;
}

// LUT file n maps input i to (i * (n + 1)) % 1024, so each LUT differs.
std::vector<std::uint16_t> lutEntries(unsigned n)
{
    // Every value stays below 1024. For n = 1, input 600 maps to 1200 % 1024 = 176; for n = 4 it
    // maps to 3000 % 1024 = 952.
    std::vector<std::uint16_t> entries(1024);
    for (unsigned i = 0; i < 1024; ++i)
        entries[i] = static_cast<std::uint16_t>(i * (n + 1) % 1024);
    return entries;
}

// Gives the page numbers first to first + count − 1 in order, so (3204, 4) gives 3204 to 3207; a
// count of zero gives an empty list.
std::vector<std::uint32_t> pageRange(std::uint32_t first, unsigned count)
{
    std::vector<std::uint32_t> pages(count);
    for (unsigned i = 0; i < count; ++i)
        pages[i] = first + i;
    return pages;
}

// Appends b after a, keeping order, so a sum of ranges states the order in which pages must be
// accepted; a is taken by value, so the caller's vector is not changed.
std::vector<std::uint32_t> operator+(std::vector<std::uint32_t> a, const std::vector<std::uint32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// With the S-Log table read from LUT file 4, these five values make six four-page tables from page
// 3072, hence the 24 pages of a full gamma write.
const std::vector<double> fullGammas = {1.25, 1.5, 1.75, 2.0, 2.2};
const std::vector<double> halfGammas = {0.5, 4.0 / 7.0, 2.0 / 3.0, 0.8, 1.25, 1.5, 1.75, 2.0};

// The serial camera with a LUT folder beside the current folder holding LUT
// files 1 to 4; the current folder is a scratch folder for FPN files.
struct FlashTables : SerialFlash
{
    // Its work/lut folder receives the LUT files that writeLuts and the S-Log full gamma table
    // read.
    TestSupport::ScratchTree tree;

    // The base setup runs first; then all four LUT files are written so that every full gamma and
    // LUT write finds its source.
    void SetUp() override
    {
        SerialFlash::SetUp();
        for (unsigned n = 1; n <= 4; ++n)
            writeLutFile(n);
    }

    // Each file holds lutEntries(n) under the name "curve"; removeLutFile deletes that file by its
    // path work/lut/<n>_curve.lut to make the missing-file cases.
    void writeLutFile(unsigned n) { tree.writeLut(n, "curve", lutEntries(n)); }
    void removeLutFile(unsigned n) { QFile::remove(tree.path(QString("work/lut/%1_curve.lut").arg(n))); }

    // dynamic_pointer_cast yields null if flash() made another chip type; the optional bar
    // receives the texts that StatusTexts collects.
    std::shared_ptr<AtmelFlash> atmel(QStatusBar* bar = nullptr)
    {
        return std::dynamic_pointer_cast<AtmelFlash>(flash(bar));
    }
};

// One value per column; 2048 is the count that the column tables require.
std::vector<double> filled(double value, std::size_t count = 2048)
{
    return std::vector<double>(count, value);
}

} // namespace

TEST_F(FlashTables, AdministrationSequenceWritesEveryTableOnce)
{
    StatusTexts status;
    auto writer = atmel(status.bar.get());
    writer->writeFullGammaTables();
    writer->writeBlackGammaTables();
    writer->writeWhiteGammaTables();
    writer->writeLuts();

    EXPECT_EQ(status.texts, (std::vector<QString>{
                                "Writing Flash ... Full gamma tables", "Writing Flash ... Black gamma tables",
                                "Writing Flash ... White gamma tables", "Writing Flash ... Lookup tables"}));
    // Full gamma pages 3072–3095, black 3136–3151, white 3168–3183 and LUTs 3200–3215 are accepted
    // in that order, and pages 3096–3135 are not written.
    EXPECT_EQ(sim->acceptedPages(),
              pageRange(3072, 24) + pageRange(3136, 16) + pageRange(3168, 16) + pageRange(3200, 16));
    EXPECT_EQ(sim->rejectedFrames(), 0u);
    // Each write leaves flash access disabled when it returns.
    EXPECT_FALSE(writer->isAccessEnabled());

    // Four 528-byte pages hold 1056 entries, two hold 528: the tables, then
    // zeros.
    for (std::size_t t = 0; t < fullGammas.size(); ++t) {
        SCOPED_TRACE(fullGammas[t]);
        // Table t starts at page 3072 + 4t, so gamma 2.2 (t = 4) fills pages 3088 to 3091.
        EXPECT_EQ(sim->entries16(3072 + 4 * t, 4),
                  padded(entriesOf(*createFullGammaTable(fullGammas[t], 2048)), 1056));
    }
    // The S-Log table follows the five gamma tables at 3072 + 4 × 5 = 3092 and holds LUT file 4's
    // entries.
    EXPECT_EQ(sim->entries16(3092, 4), padded(lutEntries(4), 1056)) << "S-Log";
    for (std::size_t t = 0; t < halfGammas.size(); ++t) {
        SCOPED_TRACE(halfGammas[t]);
        // Black table t starts at 3136 + 2t and white table t at 3168 + 2t, so gamma 0.8 (t = 3)
        // fills 3142–3143 and 3174–3175.
        EXPECT_EQ(sim->entries16(3136 + 2 * t, 2),
                  padded(entriesOf(*createBlackGammaTable(halfGammas[t], 1024)), 528));
        EXPECT_EQ(sim->entries16(3168 + 2 * t, 2),
                  padded(entriesOf(*createWhiteGammaTable(halfGammas[t], 1024)), 528));
    }
    for (unsigned n = 1; n <= 4; ++n)
        EXPECT_EQ(sim->entries16(3200 + 4 * (n - 1), 4), padded(lutEntries(n), 1056)) << "LUT " << n;
}

TEST_F(FlashTables, FailureStopsAtItsTableAndNamesIt)
{
    // Each case holds its setup, the write to run, the pages accepted before the failure and the
    // exact message.
    struct Case
    {
        const char* what;
        std::function<void(FlashTables&)> arrange;
        std::function<void(AtmelFlash&)> write;
        std::vector<std::uint32_t> pages;
        QString failure;
    };
    const QString missing = "The initialization file for lut %1 was not found in the current folder.";
    // Each page list stops just before the failing point: 20 pages of the five gamma tables before
    // S-Log; 3136–3142 before refused 3143, the second page of 0.8 (t = 3); 3168–3169 before 4/7
    // (t = 1); 3072–3087 before 2.2; LUTs 1 and 2 before the missing file 3.
    const Case cases[] = {
        {"S-Log file missing", [](FlashTables& f) { f.removeLutFile(4); },
         [](AtmelFlash& w) { w.writeFullGammaTables(); }, pageRange(3072, 20),
         "Failed to write full gamma table. Gamma= SLog. " + missing.arg(4)},
        {"page of the 0.8 black table refused", [](FlashTables& f) { f.sim->rejectPage(3143); },
         [](AtmelFlash& w) { w.writeBlackGammaTables(); }, pageRange(3136, 7),
         "Failed to write black gamma table. Gamma=0.8. Page:3143. NAK received."},
        {"page of the 4/7 white table refused", [](FlashTables& f) { f.sim->rejectPage(3170); },
         [](AtmelFlash& w) { w.writeWhiteGammaTables(); }, pageRange(3168, 2),
         "Failed to write white gamma table. Gamma=0.571429. Page:3170. NAK received."},
        {"page of the 2.2 full table refused", [](FlashTables& f) { f.sim->rejectPage(3088); },
         [](AtmelFlash& w) { w.writeFullGammaTables(); }, pageRange(3072, 16),
         "Failed to write full gamma table. Gamma=2.2. Page:3088. NAK received."},
        {"LUT file 3 missing", [](FlashTables& f) { f.removeLutFile(3); },
         [](AtmelFlash& w) { w.writeLuts(); }, pageRange(3200, 8),
         "Failed to write lookup table 3. " + missing.arg(3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a cleared simulator with no refused page and all four LUT files
        // present, since an earlier case may have removed one.
        sim->clear();
        sim->rejectPage(std::nullopt);
        for (unsigned n = 1; n <= 4; ++n)
            writeLutFile(n);
        c.arrange(*this);
        auto writer = atmel();
        EXPECT_EQ(failureOf([&] { c.write(*writer); }), c.failure);
        EXPECT_EQ(sim->acceptedPages(), c.pages);
        // Access is disabled again even when the write stops with a failure.
        EXPECT_FALSE(writer->isAccessEnabled());
    }
}

TEST_F(FlashTables, OneLutFromTheCallersTable)
{
    // The caller's table is followed by other data; none of it may reach
    // the fourth page, which the table fills only partly.
    std::vector<quint16> memory(1024 + 64, 0xA5A5);
    // LUT 7 maps i to 8i % 1024, so it differs from the four files.
    const auto entries = lutEntries(7);
    std::copy(entries.begin(), entries.end(), memory.begin());

    StatusTexts status;
    auto writer = atmel(status.bar.get());
    // LUT 2 goes to 3200 + 4 × (2 − 1) = 3204; its four pages hold 1056 entries, so the last 1056
    // − 1024 = 32 must read zero, not 0xA5A5.
    writer->writeLut(2, memory.data());
    EXPECT_EQ(sim->acceptedPages(), pageRange(3204, 4));
    EXPECT_EQ(sim->entries16(3204, 4), padded(entries, 1056));
    // A single-LUT write shows one text naming its number.
    EXPECT_EQ(status.texts, (std::vector<QString>{"Writing Flash ... Lookup table 2"}));
    EXPECT_FALSE(writer->isAccessEnabled());

    // A refused page is reported as the page write put it.
    sim->clear();
    // Refusing 3205, the second of the four pages, leaves only 3204 accepted.
    sim->rejectPage(3205);
    // No "Failed to write lookup table" prefix is added to the page write's text here.
    EXPECT_EQ(failureOf([&] { writer->writeLut(2, memory.data()); }), "Page:3205. NAK received.");
    EXPECT_EQ(sim->acceptedPages(), pageRange(3204, 1));
    EXPECT_FALSE(writer->isAccessEnabled());

    // A number outside 1 to 4 would write over the neighbouring tables.
    sim->clear();
    // Both 0 and 5 fail before any page is sent, so the cleared simulator stays empty.
    for (const unsigned n : {0u, 5u})
        EXPECT_EQ(failureOf([&] { writer->writeLut(n, memory.data()); }),
                  QString("Invalid lut number (%1)").arg(n));
    EXPECT_TRUE(sim->acceptedPages().empty());
}

TEST_F(FlashTables, TwelveMegapixelFamilyRefusesTablesBeforeWriting)
{
    // Drops the current terminal and starts the simulator as the 4K SDI model, whose chip uses
    // 256-byte pages.
    pty.reset();
    start(Constants::kModelSdi4K);
    // With LUT file 4 present, the full gamma refusal cannot come from a missing S-Log source.
    writeLutFile(4);
    StatusTexts status;
    auto writer = atmel(status.bar.get());
    // ASSERT ends the test here if the model did not switch, since every case depends on this
    // model.
    ASSERT_EQ(writer->getPageSize(), 256u);
    const QString model = Constants::kModelSdi4K;
    const QString fpn =
        QString("Camera model \"%1\" does not support writing column FPN data to the flash").arg(model);
    const QString dark =
        QString("Camera model \"%1\" does not support writing column dark offset data to the flash")
            .arg(model);
    const auto values = filled(0.5);
    struct Case
    {
        std::function<void()> call;
        QString failure;
    };
    // Gamma writes, column writes and column initialisers are refused with texts naming the model;
    // only the LUT text names none.
    const Case cases[] = {
        {[&] { writer->writeFullGammaTables(); },
         QString("Camera model \"%1\" does not support full gamma tables in its flash").arg(model)},
        {[&] { writer->writeBlackGammaTables(); },
         QString("Camera model \"%1\" does not support black gamma tables in its flash").arg(model)},
        {[&] { writer->writeWhiteGammaTables(); },
         QString("Camera model \"%1\" does not support white gamma tables in its flash").arg(model)},
        {[&] { writer->writeColumnDarkOffsetTable(1, values); }, dark},
        {[&] { writer->writeColumnFpnTable(1, values, values, true, true); }, fpn},
        {[&] { writer->writeColumnFpnTableByClock(40, values, values, true, false); }, fpn},
        {[&] { writer->initializeColumnDarkOffsetTables(std::nullopt); }, dark},
        {[&] { writer->initializeColumnFpnTables(1); }, fpn},
        {[&] { writer->initializeColumnFpnTablesByClock(std::nullopt); }, fpn},
        {[&] { writer->writeLuts(); }, "Camera does not support LUTs stored in serial flash"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf(c.call), c.failure);
    EXPECT_TRUE(sim->acceptedPages().empty());
    EXPECT_TRUE(status.texts.empty());
    // The fifth case asks for a file for format 1, which would be 720p24_cfpn.txt; the file's
    // absence shows that the model check comes before the file.
    EXPECT_FALSE(QFile::exists("720p24_cfpn.txt"));
}

TEST(ColumnWords, FixedPointLayout)
{
    struct FpnCase
    {
        double gain;
        double offset;
        quint32 word;
    };
    // Gains 1 → 0x800 and 0.5 → 0x400 put the gain in the low twelve bits, with 2048 per unit, so
    // 1.99999 × 2048 = 4095.98 lands as 0xFFF. From bit 12 the offset counts 1024 per unit: 15.5
    // gives 0x3E00 there, and −0.5 gives 0x200 with bit 26 set. Negative zero sets no sign bit.
    for (const FpnCase c : {FpnCase{1, -0.5, 0x04200800}, FpnCase{1.99999, -15.9999, 0x07FFFFFF},
                            FpnCase{0, -0.0, 0}, FpnCase{1, 0, 0x800}, FpnCase{0.5, 15.5, 0x03E00400}})
        EXPECT_EQ(columnFpnWord(c.gain, c.offset), c.word) << c.gain << " " << c.offset;
    struct DarkCase
    {
        double offset;
        quint32 word;
    };
    // The dark offset counts 128 per unit, with bit 15 for the sign: 0.5 → 0x40, −1.5 → 0x8000 |
    // 0xC0, and 127.99 × 128 = 16382.72 lands as 0x3FFE.
    for (const DarkCase c :
         {DarkCase{-1.5, 0x80C0}, DarkCase{127.99, 0x3FFE}, DarkCase{-0.0, 0}, DarkCase{0.5, 0x40}})
        EXPECT_EQ(columnDarkOffsetWord(c.offset), c.word) << c.offset;
}

TEST_F(FlashTables, ColumnTablesFillSixteenPages)
{
    std::vector<double> gains(2048);
    std::vector<double> offsets(2048);
    std::vector<double> darks(2048);
    // The ranges are gains 0 to 1.99, offsets −15.5 to 15.5 and dark offsets −127.25 to 126.75, so
    // every column passes the checks and all three tables are written in full.
    for (int c = 0; c < 2048; ++c) {
        gains[c] = (c % 200) / 100.0;
        offsets[c] = (c % 31) - 15.5;
        darks[c] = (c % 255) - 127.25;
    }
    StatusTexts status;
    auto writer = atmel(status.bar.get());
    // Dark format 25 goes to page 3536, FPN format 2 to 3248 and clock 48 to 3264; the texts call
    // these 2048p60, 720p25 and 48 MHz.
    writer->writeColumnDarkOffsetTable(25, darks);
    writer->writeColumnFpnTable(2, gains, offsets, true, false);
    writer->writeColumnFpnTableByClock(48, gains, offsets, true, false);
    EXPECT_EQ(sim->acceptedPages(), pageRange(3536, 16) + pageRange(3248, 16) + pageRange(3264, 16));
    EXPECT_EQ(status.texts, (std::vector<QString>{
                                "Writing flash ... Column fixed pattern noise dark offset table (2048p60)",
                                "Writing Flash ... Column FPN table (720p25)",
                                "Writing Flash ... Column FPN table (48 MHz)"}));

    // 132 words a page: the last page holds columns 1981 to 2048, then
    // 64 zero words.
    std::vector<std::uint32_t> darkWords(16 * 132, 0);
    // 16 pages of 132 words give 2112 slots, filled with zero by default.
    std::vector<std::uint32_t> fpnWords(16 * 132, 0);
    // Column c goes to word c, and the 64 slots after column 2048 stay zero, as the pages hold
    // them.
    for (int c = 0; c < 2048; ++c) {
        darkWords[c] = columnDarkOffsetWord(darks[c]);
        fpnWords[c] = columnFpnWord(gains[c], offsets[c]);
    }
    EXPECT_EQ(sim->words32(3536, 16), darkWords);
    EXPECT_EQ(sim->words32(3248, 16), fpnWords);
    // The by-clock table stores the same words as the per-format table for the same inputs.
    EXPECT_EQ(sim->words32(3264, 16), fpnWords);
    // The file flag is false, so no 720p25_cfpn.txt is made.
    EXPECT_FALSE(QFile::exists("720p25_cfpn.txt"));
}

TEST_F(FlashTables, ColumnTableChecksComeBeforeAnyPage)
{
    auto writer = atmel();
    const auto ok = filled(1);
    struct Case
    {
        std::function<void()> call;
        QString failure;
    };
    // Each check must fail before a page is sent or a file is made, even in cases that ask for a
    // file. Formats are shown in hex, so 26 reads 0x1a, and 2049 gains are still reported as "Only
    // 2049". Clock 30 passes its clock check and fails only on the offset count.
    const Case cases[] = {
        {[&] { writer->writeColumnFpnTable(3, ok, ok, true, true); },
         "Cannot write column FPN table. Video format 0x3 is not supported"},
        {[&] { writer->writeColumnFpnTable(26, ok, ok, true, true); },
         "Cannot write column FPN table. Video format 0x1a is not supported"},
        {[&] { writer->writeColumnDarkOffsetTable(8, ok); },
         "Cannot write column FPN dark offset table. Video format 0x8 is not supported"},
        {[&] { writer->writeColumnDarkOffsetTable(1, filled(0, 2047)); },
         "Cannot write column FPN dark offset table. Only 2047 offsets were provided but 2048 are required"},
        {[&] { writer->writeColumnFpnTable(1, {}, ok, true, true); },
         "Cannot write column FPN table. Only 0 gains were provided"},
        {[&] { writer->writeColumnFpnTable(1, filled(1, 2049), ok, true, true); },
         "Cannot write column FPN table. Only 2049 gains were provided"},
        {[&] { writer->writeColumnFpnTable(1, ok, filled(0, 5), true, true); },
         "Cannot write column FPN table. Only 5 offsets were provided but 2048 are required"},
        {[&] { writer->writeColumnFpnTableByClock(42, ok, ok, true, true); },
         "Cannot write column FPN table. Clock frequency \"42 MHz\" is not supported"},
        {[&] { writer->writeColumnFpnTableByClock(30, ok, filled(0, 5), true, true); },
         "Cannot write column FPN table. Only 5 offsets were provided"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf(c.call), c.failure);
    EXPECT_TRUE(sim->acceptedPages().empty());
    // The current folder is the scratch folder, so an empty listing shows that no FPN file was
    // created.
    EXPECT_TRUE(QDir::current().entryList(QDir::Files).isEmpty());
}

TEST_F(FlashTables, ValueOutOfRangeStopsAtItsColumn)
{
    struct Case
    {
        bool darkTable;
        double gain;
        double offset;
        QString failure;
    };
    // NaN fails the range test and is reported as "nan", like any other offset out of range.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Dark offsets must lie strictly inside ±128 and FPN offsets strictly inside ±16; gains must
    // lie in [0, 2). With gain 7 and offset 20 both bad, only the offset is named, so the offset
    // is checked first.
    const Case cases[] = {
        {true, 0, 128,
         "Failed to save column FPN dark offset data to camera. The offset 128 for column 300 is out of "
         "range"},
        {true, 0, -128,
         "Failed to save column FPN dark offset data to camera. The offset -128 for column 300 is out of "
         "range"},
        {true, 0, nan,
         "Failed to save column FPN dark offset data to camera. The offset nan for column 300 is out of "
         "range"},
        {false, 1, 16,
         "Failed to save column FPN data to camera. The offset 16 for column 300 is out of range"},
        {false, 1, -16,
         "Failed to save column FPN data to camera. The offset -16 for column 300 is out of range"},
        {false, 2, 0, "Failed to save column FPN data to camera. The gain 2 for column 300 is out of range"},
        {false, -0.001, 0,
         "Failed to save column FPN data to camera. The gain -0.001 for column 300 is out of range"},
        {false, 7, 20,
         "Failed to save column FPN data to camera. The offset 20 for column 300 is out of range"},
    };
    auto writer = atmel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure.toStdString());
        sim->clear();
        auto gains = filled(1);
        auto offsets = filled(0);
        // Index 299 is column 300, because messages number columns from 1.
        gains[299] = c.gain;
        offsets[299] = c.offset;
        if (c.darkTable)
            EXPECT_EQ(failureOf([&] { writer->writeColumnDarkOffsetTable(1, offsets); }), c.failure);
        else
            EXPECT_EQ(failureOf([&] { writer->writeColumnFpnTable(1, gains, offsets, true, false); }),
                      c.failure);
        // Columns 1 to 264 fill the first two pages; column 300 is on the third.
        EXPECT_EQ(sim->acceptedPages(), pageRange(c.darkTable ? 3392 : 3232, 2));
    }
}

TEST_F(FlashTables, ColumnFpnFile)
{
    // Columns 0 and 1 reuse the encoded corner cases. Column 2's offset 1e6, column 5's offset 20
    // and column 6's gain 2 are out of range, and columns 3 and 4 keep gain 1 and offset 0.
    std::vector<double> gains = filled(1);
    std::vector<double> offsets = filled(0);
    gains[0] = 1;
    offsets[0] = -0.5;
    gains[1] = 1.99999;
    offsets[1] = -15.9999;
    gains[2] = 0.000012345;
    offsets[2] = 1e6;
    offsets[5] = 20;
    gains[6] = 2;
    // From column 7, gains rise to 2047 / 1100 ≈ 1.86 and offsets run from −15.75 to 15.25, so all
    // these columns are in range.
    for (int c = 7; c < 2048; ++c) {
        gains[c] = c / 1100.0;
        offsets[c] = (c % 32) - 15.75;
    }

    StatusTexts status;
    auto writer = atmel(status.bar.get());
    // With only the file flag set, format 1 writes 720p24_cfpn.txt in the current folder and sends
    // no page.
    writer->writeColumnFpnTable(1, gains, offsets, false, true);
    EXPECT_TRUE(sim->acceptedPages().empty());

    QByteArray expected = "Gain,Offset,Dword\n";
    for (int c = 0; c < 2048; ++c) {
        char line[80];
        // A column gets a word only if its gain lies in [0, 2) and its offset strictly inside ±16;
        // otherwise its line ends in NA.
        const bool valid = gains[c] >= 0 && gains[c] < 2 && offsets[c] > -16 && offsets[c] < 16;
        // %12g right-aligns each value in twelve places, so gain 1 becomes eleven spaces followed
        // by 1.
        if (valid)
            std::snprintf(line, sizeof line, "%12g,%12g,  0x%08X\n", gains[c], offsets[c],
                          columnFpnWord(gains[c], offsets[c]));
        else
            std::snprintf(line, sizeof line, "%12g,%12g,  NA\n", gains[c], offsets[c]);
        expected += line;
    }
    QFile file("720p24_cfpn.txt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();
    // One header line plus 2048 column lines gives 2049 newlines.
    EXPECT_EQ(written.count('\n'), 2049);
    EXPECT_TRUE(written.startsWith("Gain,Offset,Dword\n           1,        -0.5,  0x04200800\n"));
    EXPECT_EQ(written.toStdString(), expected.toStdString());

    // Both flags: the file is complete before a bad value stops the flash.
    EXPECT_EQ(failureOf([&] { writer->writeColumnFpnTableByClock(40, gains, offsets, true, true); }),
              "Failed to save column FPN data to camera. The offset 1e+06 for column 3 is out of range");
    // A by-clock file is named after its frequency and holds the same content.
    QFile byClock("40_cfpn.txt");
    ASSERT_TRUE(byClock.open(QIODevice::ReadOnly));
    EXPECT_EQ(byClock.readAll().toStdString(), expected.toStdString());
    EXPECT_TRUE(sim->acceptedPages().empty());

    // Neither flag: the checks and the text, nothing else.
    writer->writeColumnFpnTable(2, gains, offsets, false, false);
    EXPECT_FALSE(QFile::exists("720p25_cfpn.txt"));

    // A file that cannot be made fails before the flash is touched.
    ASSERT_TRUE(QDir::current().mkdir("720p50_cfpn.txt"));
    EXPECT_EQ(failureOf([&] { writer->writeColumnFpnTable(5, filled(1), filled(0), true, true); }),
              "Failed to save column FPN data to file. " + Common::fileErrorText(QFileDevice::OpenError));
    EXPECT_TRUE(sim->acceptedPages().empty());

    // The texts show file only, flash and file joined by a backslash, neither, and the failed
    // open, whose text was shown before it failed.
    EXPECT_EQ(status.texts, (std::vector<QString>{"Writing File ... Column FPN table (720p24)",
                                                  "Writing Flash\\File ... Column FPN table (40 MHz)",
                                                  "Writing  ... Column FPN table (720p25)",
                                                  "Writing Flash\\File ... Column FPN table (720p50)"}));
}

TEST_F(FlashTables, InitialisersWriteNeutralPagesWithPercentTexts)
{
    StatusTexts status;
    auto writer = atmel(status.bar.get());
    // Clock 48 initialises 16 pages from 3264, each word 0x800, which is gain 1 and offset 0.
    writer->initializeColumnFpnTablesByClock(48);
    EXPECT_EQ(sim->acceptedPages(), pageRange(3264, 16));
    std::vector<QString> texts;
    // 100 × (i + 1) / 16 in whole numbers: page 1 gives 6, page 4 gives 25 and page 16 gives 100.
    for (const int percent : {6, 12, 18, 25, 31, 37, 43, 50, 56, 62, 68, 75, 81, 87, 93, 100})
        texts.push_back(QString("Writing Flash ... Initializing column FPN tables %1%").arg(percent));
    EXPECT_EQ(status.texts, texts);
    EXPECT_EQ(sim->words32(3264, 16), std::vector<std::uint32_t>(16 * 132, 0x800));

    sim->clear();
    writer->initializeColumnFpnTablesByClock(40);
    writer->initializeColumnFpnTables(25);
    writer->initializeColumnDarkOffsetTables(7);
    // Clock 40 goes to 3280, FPN format 25 to 3376 and dark format 7 to 3456, each one 16-page
    // table.
    EXPECT_EQ(sim->acceptedPages(), pageRange(3280, 16) + pageRange(3376, 16) + pageRange(3456, 16));

    // Every table of a kind: 160 or 64 pages, the percentages whole numbers.
    struct All
    {
        std::function<void()> call;
        std::uint32_t first;
        unsigned count;
        std::uint32_t word;
        const char* text;
    };
    // Dark tables fill 3392–3551 and per-format FPN tables fill 3232–3391, ten tables each; the
    // by-clock tables fill 3232–3295, four tables. The neutral words are 0 and 0x800.
    const All all[] = {
        {[&] { writer->initializeColumnDarkOffsetTables(std::nullopt); }, 3392, 160, 0,
         "Writing Flash ... Initializing column dark offset tables "},
        {[&] { writer->initializeColumnFpnTables(std::nullopt); }, 3232, 160, 0x800,
         "Writing Flash ... Initializing column FPN tables "},
        {[&] { writer->initializeColumnFpnTablesByClock(std::nullopt); }, 3232, 64, 0x800,
         "Writing Flash ... Initializing column FPN tables "},
    };
    for (const All& a : all) {
        SCOPED_TRACE(a.text);
        sim->clear();
        status.texts.clear();
        a.call();
        EXPECT_EQ(sim->acceptedPages(), pageRange(a.first, a.count));
        EXPECT_EQ(sim->words32(a.first, a.count), std::vector<std::uint32_t>(a.count * 132, a.word));
        // Each text is shown before its page; the bar reports a change only.
        std::vector<QString> expected;
        for (unsigned i = 0; i < a.count; ++i) {
            // With 160 pages, page 1 gives 100 / 160 = 0 and page 2 gives 1, so repeated values
            // are dropped; with 64 pages, page 1 gives 1 and page 2 gives 3, so values are
            // skipped.
            const QString text = QString("%1%2%").arg(a.text).arg(100 * (i + 1) / a.count);
            if (expected.empty() || expected.back() != text)
                expected.push_back(text);
        }
        EXPECT_EQ(status.texts, expected);
        EXPECT_EQ(status.texts.front(), QString(a.text) + (a.count == 160 ? "0%" : "1%"));
    }
}

TEST_F(FlashTables, InitialisersRefuseKeysWithoutTables)
{
    auto writer = atmel();
    struct Case
    {
        std::function<void()> call;
        QString failure;
    };
    // Known formats without a table are named, 3 as 720p29.97 and 38 as 2048p30 4:4:4; numbers
    // outside the list, such as 50 or −1, get "Invalid video format".
    const Case cases[] = {
        {[&] { writer->initializeColumnFpnTablesByClock(42); },
         "Cannot initialize column FPN table. Clock freqency \"42\" MHz not supported"},
        {[&] { writer->initializeColumnFpnTables(3); },
         "Cannot initialize column FPN table. Video format 720p29.97 not supported"},
        {[&] { writer->initializeColumnDarkOffsetTables(38); },
         "Cannot initialize column dark offset table. Video format 2048p30 4:4:4 not supported"},
        {[&] { writer->initializeColumnFpnTables(50); }, "Invalid video format (50)"},
        {[&] { writer->initializeColumnDarkOffsetTables(-1); }, "Invalid video format (-1)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf(c.call), c.failure);
    EXPECT_TRUE(sim->acceptedPages().empty());

    // The newer SDI models keep no column tables here: nothing, no failure.
    pty.reset();
    start(Constants::kModelSdi2KNew);
    writer = atmel();
    ASSERT_EQ(writer->getModelId(), 41u);
    writer->initializeColumnDarkOffsetTables(std::nullopt);
    // Even the invalid format 50 passes without a failure here, so the model is checked before the
    // format.
    writer->initializeColumnFpnTables(50);
    EXPECT_TRUE(sim->acceptedPages().empty());
}

TEST_F(FlashTables, DefaultsOfEachSerialCameraClass)
{
    const auto lutPages = pageRange(3200, 16);
    // The gamma pages in write order are full, black and white, 56 pages in all.
    const auto gammaPages = pageRange(3072, 24) + pageRange(3136, 16) + pageRange(3168, 16);
    struct Case
    {
        const char* model;
        CameraClass cameraClass;
        std::vector<std::uint32_t> pages;
    };
    // The older 2K SDI model gets gamma, LUTs and every column table, 160 dark pages then 160 FPN
    // pages. The newer one gets gamma and LUTs only, kModelCameraLink2M gets LUTs and the four
    // by-clock tables, and the 12M classes get nothing.
    const Case cases[] = {
        {Constants::kModelSdi2K, CameraClass::Sdi,
         gammaPages + lutPages + pageRange(3392, 160) + pageRange(3232, 160)},
        {Constants::kModelSdi2KNew, CameraClass::Sdi, gammaPages + lutPages},
        {Constants::kModelCameraLink2M, CameraClass::CameraLink, lutPages + pageRange(3232, 64)},
        {Constants::kModelCameraLink12M, CameraClass::CameraLink12M, {}},
        {Constants::kModelSdi4K, CameraClass::Sdi12M, {}},
        {Constants::kModelCxp12M, CameraClass::Cxp12M, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        pty.reset();
        // The SDI port opens SDI cameras only; the other classes' pages take
        // the same frames over the same line, so they are written to an SDI
        // camera. The chip class is chosen here, not by the factory, so that
        // the Atmel chip of every class is seen.
        start(isSdiModel(c.model) ? c.model : Constants::kModelSdi2K);
        // Serial number and firmware version are taken from the connected camera, while the class
        // follows c.model.
        AtmelFlash writer(port, c.model, port->getSerialNumber(), port->getFirmwareVersion(), nullptr);
        ASSERT_EQ(writer.getCameraClass(), c.cameraClass);
        // "<no failure>" is the text for a call that throws nothing, so the defaults of every
        // class must complete.
        EXPECT_EQ(failureOf([&] { writer.initializeDefaults(); }), "<no failure>");
        EXPECT_EQ(sim->acceptedPages(), c.pages);
        EXPECT_EQ(sim->rejectedFrames(), 0u);
        EXPECT_FALSE(writer.isAccessEnabled());
    }

    // The Spansion chip belongs to the CoaXPress 12M models only.
    SpansionFlash spansion(port, Constants::kModelSdi2K, "1", 0, nullptr);
    EXPECT_EQ(failureOf([&] { spansion.initializeDefaults(); }),
              QString("Spansion Flash not present in camera model \"%1\"").arg(Constants::kModelSdi2K));
}
