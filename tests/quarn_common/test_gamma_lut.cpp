// Gamma tables computed from a gamma value and LUT tables read from the
// users' LUT files: the values the cameras get, and every way a LUT file can
// be refused.

#include "Common/common/buffer.h"
#include "Common/common/general_exception.h"
#include "quarn_common/quarn_common.h"
#include "tests/quarn_common/scratch_tree.h"

#include <gtest/gtest.h>

#include <functional>

using namespace QuarnCommon;

namespace {

// Reads entry index as a 16-bit value stored low byte first at byte offset 2 * index. For index 5
// it combines bytes 10 and 11, so 0xFA and 0x03 give 1018.
unsigned entry(Common::Buffer& table, unsigned index)
{
    const std::uint8_t* bytes = table.dataAt(2 * index);
    return bytes[0] | unsigned(bytes[1]) << 8;
}

// Runs the call and returns the GeneralException message, or the marker "<no failure>" when the
// call returns. Any other exception type leaves the test. One string comparison then checks both
// whether a call failed and its exact wording.
QString failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Common::GeneralException& e) {
        return QString::fromUtf8(e.message());
    }
    return QStringLiteral("<no failure>");
}

enum class Kind
{
    Full,
    Black,
    White
};

// The White case breaks out of the switch to the final return, so every path returns a table
// without a default label. Any value outside the three enumerators also ends at the white creator.
std::shared_ptr<Common::Buffer> make(Kind kind, double gamma, unsigned byteSize)
{
    switch (kind) {
    case Kind::Full:
        return createFullGammaTable(gamma, byteSize);
    case Kind::Black:
        return createBlackGammaTable(gamma, byteSize);
    case Kind::White:
        break;
    }
    return createWhiteGammaTable(gamma, byteSize);
}

// A complete LUT file body (without its name line): input i gives 1023 - i,
// one line per input in ascending order, each ended by a line feed.
QString dataLines()
{
    QString text;
    for (int i = 0; i < 1024; ++i)
        text += QString("%1,%2\n").arg(i).arg(1023 - i);
    return text;
}

// Replaces the data line of one input (counted from the line after the name
// line, from 1) by another text.
QString withLine(int lineNumber, const QString& replacement)
{
    // Splitting text that ends in a line feed gives 1025 pieces, the last one empty. Input i
    // therefore sits at index i, and joining again restores the final line feed. lineNumber must
    // be 1 to 1025.
    QStringList lines = dataLines().split('\n');
    lines[lineNumber - 1] = replacement;
    return lines.join('\n');
}

// Each test gets its own ScratchTree to write LUT files into under "work/". loadLut finds the
// files written under "work/lut/" by number alone.
class LutFiles : public ::testing::Test
{
protected:
    TestSupport::ScratchTree tree;
};

// These are the expected message tails, each appended right after "on line N", so the "!" closes
// that sentence. textE gives the whole message for the first input that has no line.
const QString textA =
    "!\n\nThe lut file must contain 1024 lines and each line must consist of an input value "
    "and an output value separated by a comma. The values must be between 0 and 1023.";
const QString textB = "!\n\nInput values must be between 0 and 1023.";
const QString textC = "!\n\nOutput values must be between 0 and 1023.";
const QString textD = "!The input values on each line in the lut file must be unique.";
QString textE(int input)
{
    return QString(
               "The LUT file is missing an input value entry (%1). The LUT file must contain an entry for "
               "each input value (from 0 to 1023 inclusive)")
        .arg(input);
}

} // namespace

TEST(GammaTables, ValuesLimitAndZeroTail)
{
    struct Case
    {
        Kind kind;
        double gamma;
        unsigned index;
        unsigned value;
    };
    const Case cases[] = {
        {Kind::Full, 2, 1, 32},      {Kind::Full, 2, 256, 512},    {Kind::Full, 2, 1023, 1023},
        {Kind::Full, 2.2, 1, 44},    {Kind::Full, 2.2, 512, 747},  {Kind::Full, 2.2, 1023, 1023},
        {Kind::Full, 1.25, 0, 0},    {Kind::Black, 0.5, 256, 128}, {Kind::Black, 0.5, 511, 510},
        {Kind::Black, 2, 1, 23},     {Kind::Black, 2, 256, 362},   {Kind::Black, 2, 511, 511},
        {Kind::White, 0.5, 0, 513},  {Kind::White, 0.5, 255, 895}, {Kind::White, 2, 0, 512},
        {Kind::White, 2, 510, 1000},
    };
    for (const Case& c : cases) {
        // The kind prints as its enumerator number: 0 Full, 1 Black, 2 White.
        SCOPED_TRACE(testing::Message() << int(c.kind) << " gamma " << c.gamma << " entry " << c.index);
        // A full table has 1024 two-byte entries and so needs 2048 bytes; black and white tables
        // have 512 entries in 1024 bytes. Every Full case fits 1023 * (index / 1023)^(1 / gamma),
        // rounded. Gamma 2 at 256 gives 1023 * 0.5002, about 512, and gamma 2.2 at 512 gives about
        // 746.9, so 747.
        const auto table = make(c.kind, c.gamma, c.kind == Kind::Full ? 2048 : 1024);
        EXPECT_EQ(entry(*table, c.index), c.value);
    }

    // Only the last entry of the 2.2 table meets the limit; the white table
    // always ends at the top of the range.
    const auto full22 = createFullGammaTable(2.2, 2048);
    // ASSERT stops at the first entry above 1023 rather than reporting up to 1024 failures.
    for (unsigned i = 0; i < 1024; ++i)
        ASSERT_LE(entry(*full22, i), 1023u) << i;
    // Entry 511 is the last of the 512 white entries.
    for (const double gamma : {0.5, 4.0 / 7, 2.0 / 3, 0.8, 1.25, 1.5, 1.75, 2.0})
        EXPECT_EQ(entry(*createWhiteGammaTable(gamma, 1024), 511), 1023u) << gamma;

    // A gamma below 0 makes 0 to a negative power: the top level.
    EXPECT_EQ(entry(*createFullGammaTable(-1, 2048), 0), 1023u);
    EXPECT_EQ(entry(*createBlackGammaTable(-1, 1024), 0), 1023u);

    // Tables sized to whole flash pages are zero after their entries.
    struct Tail
    {
        Kind kind;
        unsigned entries;
        unsigned byteSize;
    };
    // These byte sizes exceed the table data by 64 and 32 bytes. The loop checks every byte from 2
    // * entries to the end, for the full table bytes 2048 to 2111.
    for (const Tail t :
         {Tail{Kind::Full, 1024, 2112}, Tail{Kind::Black, 512, 1056}, Tail{Kind::White, 512, 1056}}) {
        const auto table = make(t.kind, 1.5, t.byteSize);
        // The returned buffer has the requested size, not just the size of the table data.
        ASSERT_EQ(table->size(), t.byteSize);
        for (unsigned i = 2 * t.entries; i < t.byteSize; ++i)
            ASSERT_EQ(table->data()[i], 0) << "byte " << i << " of " << int(t.kind);
    }
}

TEST(GammaTables, BufferBelowTheTableIsRefused)
{
    // 256-byte flash pages give four and two pages of 1024 and 512 bytes,
    // half of what the tables need.
    EXPECT_EQ(failureOf([] { createFullGammaTable(2, 1024); }), "Gamma table buffer too small (1024 bytes)");
    // One byte short is refused as well, so the size is not rounded up.
    EXPECT_EQ(failureOf([] { createFullGammaTable(2, 2047); }), "Gamma table buffer too small (2047 bytes)");
    EXPECT_EQ(failureOf([] { createBlackGammaTable(2, 512); }), "Gamma table buffer too small (512 bytes)");
    EXPECT_EQ(failureOf([] { createWhiteGammaTable(2, 1023); }), "Gamma table buffer too small (1023 bytes)");
    // Exactly the table size is accepted and kept as the buffer size.
    EXPECT_EQ(createWhiteGammaTable(2, 1024)->size(), 1024u);
}

TEST_F(LutFiles, ContentsAndFailures)
{
    struct Case
    {
        const char* what;
        QByteArray bytes;
        QString failure; // empty: read without failure
        unsigned output5 = 1018;
    };
    // Every case prefixes these 1024 data lines, or a changed copy from withLine, with a name
    // line. Failing cases use the short name L, since the name is only checked after a successful
    // read.
    const QByteArray full = dataLines().toUtf8();
    const Case cases[] = {
        {"complete file", "Linear\n" + full, {}},
        {"no final line break", "Linear\n" + full.chopped(1), {}},
        {"CR LF line ends", "Linear\r\n" + QByteArray(full).replace("\n", "\r\n"), {}},
        {"largest output, blanks around numbers", "Linear\n" + withLine(6, " 5 , 1023").toUtf8(), {}, 1023},
        {"only the name line", "Linear\n", textE(0)},
        {"name line is a pair", "0,0\n" + full,
         "The first line in the file does not contain a valid lut name"},
        {"empty name line", "\n" + full, "The first line in the file does not contain a valid lut name"},
        {"empty file", "", "The first line in the file does not contain a valid lut name"},
        {"output above range", "L\n" + withLine(6, "5,1024").toUtf8(),
         "Invalid output value (1024) on line 6" + textC},
        {"input above range", "L\n" + withLine(6, "1024,5").toUtf8(),
         "Invalid input value (1024) on line 6" + textB},
        {"input no number", "L\n" + withLine(1, "abc,7").toUtf8(),
         "Invalid input value (abc) on line 1" + textB},
        {"input with a percent sign", "L\n" + withLine(1, "%2,7").toUtf8(),
         "Invalid input value (%2) on line 1" + textB},
        {"input empty", "L\n" + withLine(1, ",7").toUtf8(), "Invalid input value () on line 1" + textB},
        {"input beyond 16 bits", "L\n" + withLine(1, "65536,7").toUtf8(),
         "Invalid input value (65536) on line 1" + textB},
        {"output no number", "L\n" + withLine(2, "1,x1").toUtf8(),
         "Invalid output value (x1) on line 2" + textC},
        {"third line of the file is line 2", "L\n" + withLine(2, "1;5").toUtf8(),
         "Invalid number of parameters on line 2" + textA},
        {"three fields", "L\n" + withLine(3, "2,5,6").toUtf8(),
         "Invalid number of parameters on line 3" + textA},
        {"blank line after the name", "L\n\n" + full, "Invalid number of parameters on line 1" + textA},
        {"blank line before the end", "L\n" + full + "\n",
         "Invalid number of parameters on line 1025" + textA},
        {"duplicate input", "L\n" + withLine(9, "3,0").toUtf8(),
         "Duplicate input value (3) detected on line 9" + textD},
        {"1025th data line", "L\n" + full + "17,17\n",
         "Duplicate input value (17) detected on line 1025" + textD},
        {"missing input", "L\n" + withLine(701, "").toUtf8().replace("\n\n", "\n"), textE(700)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case rewrites the same file, and write returns its full path.
        const QString path = tree.write("work/table.lut", c.bytes);
        // The placeholder shows whether a successful read set the name, which is checked against
        // "Linear" below.
        QString name = "<untouched>";
        std::shared_ptr<Common::Buffer> table;
        // The lambda captures table by reference, so a table read without failure is still
        // available after failureOf returns.
        EXPECT_EQ(failureOf([&] { table = readLutFile(path, &name); }),
                  c.failure.isEmpty() ? QStringLiteral("<no failure>") : c.failure);
        if (c.failure.isEmpty()) {
            ASSERT_TRUE(table);
            // The result is 2048 bytes, one two-byte entry per input value, whatever the blanks,
            // line ends or final line break of the file.
            ASSERT_EQ(table->size(), 2048u);
            EXPECT_EQ(name, "Linear");
            for (unsigned i = 0; i < 1024; ++i)
                ASSERT_EQ(entry(*table, i), i == 5 ? c.output5 : 1023 - i) << i;
        }
    }

    // This is a path in the scratch tree where no file was written. The message quotes the path in
    // full, and nullptr is passed for the name.
    const QString missing = tree.path("work/none.lut");
    EXPECT_EQ(failureOf([&] { readLutFile(missing, nullptr); }),
              QString("File \"%1\" could not be opened").arg(missing));
}

// The name line as editors save it: UTF-8 where its bytes are UTF-8, else
// Latin-1 (an older Windows editor's "Café" is one byte 0xE9). The table
// after it is read the same either way.
TEST_F(LutFiles, NameLineIsUtf8OrElseLatin1)
{
    const QByteArray full = dataLines().toUtf8();
    struct Case
    {
        const char* what;
        QByteArray bytes;
        QString name;
    };
    // A byte-order mark is not part of the name. In the mixed case, the valid pair C3 A9 followed
    // by a lone E9 is not UTF-8, so the whole line is read as Latin-1, giving three characters
    // where UTF-8 would give two. The 100000-byte line yields a 1024-character name, and the data
    // still begin on the following line.
    const Case cases[] = {
        {"UTF-8", "Caf\xc3\xa9\n" + full, QStringLiteral("Caf\u00e9")},
        {"Latin-1", "Caf\xe9\n" + full, QStringLiteral("Caf\u00e9")},
        {"Latin-1, CR LF line ends", "Caf\xe9\r\n" + QByteArray(full).replace("\n", "\r\n"),
         QStringLiteral("Caf\u00e9")},
        {"UTF-8 with a byte-order mark",
         "\xef\xbb\xbf"
         "Caf\xc3\xa9\n" +
             full,
         QStringLiteral("Caf\u00e9")},
        {"beyond Latin-1 in UTF-8", "\xe2\x82\xac 1\n" + full, QStringLiteral("\u20ac 1")},
        {"not all UTF-8: all Latin-1", "Caf\xc3\xa9 \xe9\n" + full, QStringLiteral("Caf\u00c3\u00a9 \u00e9")},
        {"a C1 control stays for the writers to judge", "Caf\x85\n" + full, QStringLiteral("Caf\u0085")},
        {"a name line longer than any name is read to its first 1024 bytes",
         QByteArray(100000, 'x') + "\n" + full, QString(1024, QLatin1Char('x'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString name;
        std::shared_ptr<Common::Buffer> table;
        EXPECT_EQ(failureOf([&] { table = readLutFile(tree.write("work/table.lut", c.bytes), &name); }),
                  QStringLiteral("<no failure>"));
        EXPECT_EQ(name.toStdString(), c.name.toStdString());
        ASSERT_TRUE(table);
        // Whatever the name's encoding, the table is the same.
        for (unsigned i = 0; i < 1024; ++i)
            ASSERT_EQ(entry(*table, i), 1023 - i) << i;
    }

    // A whole file in UTF-16 with its byte-order mark is read as such.
    QByteArray utf16("\xff\xfe");
    const QString text = QStringLiteral("Caf\u00e9\n") + dataLines();
    // text.utf16() gives two-byte code units in host byte order, so the written bytes match their
    // FF FE mark, which is little-endian, when the host is little-endian.
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QString name;
    const auto table = readLutFile(tree.write("work/table.lut", utf16), &name);
    EXPECT_EQ(name, QStringLiteral("Caf\u00e9"));
    // Entry 7 is 1023 - 7 = 1016.
    EXPECT_EQ(entry(*table, 7), 1016u);
}

TEST_F(LutFiles, LoadedByNumberPrefix)
{
    const QByteArray full = dataLines().toUtf8();
    // None of these three files is found for lut 1: one has the prefix 12, one a dash after the 1,
    // one a .txt extension.
    tree.write("work/lut/12_x.lut", "Twelve\n" + full);
    tree.write("work/lut/1-x.lut", "Dash\n" + full);
    tree.write("work/lut/1_y.txt", "Text\n" + full);
    EXPECT_EQ(failureOf([] { loadLut(1, nullptr); }),
              "The initialization file for lut 1 was not found in the current folder.");

    tree.write("work/lut/1_.lut", "One\n" + full);
    QString name;
    // Once 1_.lut exists, lut 1 loads, and its name comes from the file's name line.
    const auto table = loadLut(1, &name);
    EXPECT_EQ(name, "One");
    EXPECT_EQ(entry(*table, 0), 1023u);

    // A bad file is read and refused, not skipped.
    tree.write("work/lut/4_slog.lut", "SLog\n");
    // The file holds only a name line, so loading fails with the same missing-input message for
    // input 0 that readLutFile gives.
    EXPECT_EQ(failureOf([] { loadLut(4, nullptr); }), textE(0));
}
