// The in-memory ZIP reader over archives that minizip's writer makes, some of
// them patched afterwards to lie about their sizes or their CRC.

#include "Common/common/zip_reader.h"
#include "tests/common/zip_fixtures.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

namespace {

using CamSim::makeZip;
using CamSim::ZipEntry;

std::vector<std::string> listed(const std::string& archive, bool* ok = nullptr)
{
    std::list<ZipReader::Entry> entries;
    const bool result = ZipReader(archive.data(), archive.size()).listEntries(entries);
    if (ok)
        *ok = result;
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back(entry.name + ":" + std::to_string(entry.uncompressedSize));
    return names;
}

// Extracts `name` into a sink of `capacity` bytes; the sink's bytes come back
// in `out` (up to what was written, judged by the fill byte).
bool extract(const std::string& archive, const std::string& name, std::size_t capacity, std::string& out)
{
    std::string sink(capacity, '\xEE');
    ZipReader::MemorySink memory{sink.data(), capacity};
    const bool ok = ZipReader(archive.data(), archive.size()).extract(name, memory, std::string());
    out = sink;
    return ok;
}

TEST(ZipReader, ListsEntriesCutAtTheLastBackslashOnly)
{
    const std::string archive = makeZip({{"a/b/desc.xml", "<x/>", false},
                                         {"c\\d\\cam.xml", "12345", true},
                                         {"folder\\", "", false},
                                         {"last.zip", std::string(1000, 'z'), true}});
    bool ok = false;
    EXPECT_EQ(listed(archive, &ok),
              (std::vector<std::string>{"a/b/desc.xml:4", "cam.xml:5", "last.zip:1000"}));
    EXPECT_TRUE(ok);

    // An archive without entries lists nothing and succeeds; bytes that are
    // no archive fail both operations.
    EXPECT_TRUE(listed(makeZip({}), &ok).empty());
    EXPECT_TRUE(ok);
    const std::string junk = "this is not a ZIP archive at all, not even close";
    EXPECT_TRUE(listed(junk, &ok).empty());
    EXPECT_FALSE(ok);
    std::string out;
    EXPECT_FALSE(extract(junk, "", 64, out));
    EXPECT_FALSE(extract(makeZip({}), "", 64, out));
}

TEST(ZipReader, ExtractsStoredAndDeflatedEntriesByName)
{
    const std::string big(50000, 'q');
    const std::string archive =
        makeZip({{"skip\\", "", false}, {"one.xml", "first", false}, {"x\\two.xml", big, true}});
    std::string out;
    ASSERT_TRUE(extract(archive, "", 5, out)); // the first entry with a name
    EXPECT_EQ(out, "first");
    ASSERT_TRUE(extract(archive, "two.xml", big.size(), out));
    EXPECT_EQ(out, big);

    // An unknown name writes nothing; a sink too small fails.
    EXPECT_FALSE(extract(archive, "three.xml", 8, out));
    EXPECT_EQ(out, std::string(8, '\xEE'));
    EXPECT_FALSE(extract(archive, "two.xml", big.size() - 1, out));
}

TEST(ZipReader, RefusesEntriesWhoseSizeOrCrcLies)
{
    const std::string data = "<RegisterDescription>0123456789</RegisterDescription>";
    const std::string good = makeZip({{"desc.xml", data, false}});
    std::string out;
    ASSERT_TRUE(extract(good, "", data.size(), out));

    struct Case
    {
        const char* what;
        std::string archive;
        std::size_t capacity;
    };
    const std::vector<Case> cases = {
        // Declares more than it holds: the reader would stop short quietly.
        {"declared size too large",
         TestSupport::withDeclaredSize(good, static_cast<uint32_t>(data.size() + 10)), data.size() + 10},
        // Declares less: the data is cut and the CRC no longer matches.
        {"declared size too small",
         TestSupport::withDeclaredSize(good, static_cast<uint32_t>(data.size() - 10)), data.size()},
        {"corrupted data", TestSupport::withCorruptedData(good), data.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(extract(c.archive, "", c.capacity, out));
    }
}

} // namespace
