// Bad-pixel maps of the six families, through the real SDI port on a
// pseudo-terminal and the CoaXPress register path, checked word by word in
// the simulated camera's EEPROM and by its per-page write counters.

#include "Common/common/general_exception.h"
#include "quarn_common/eeprom_access.h"
#include "quarn_common/eeprom_access_camera_link_12m.h"
#include "tests/quarn_common/test_eeprom_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

using namespace EepromTest;
using QuarnCommon::CameraClass;
using QuarnCommon::EEPROMAccess;
using QuarnCommon::PixelCoordinate;
using Map = std::vector<PixelCoordinate>;
using Set = std::set<std::uint32_t>;

namespace {

struct Target
{
    const char* name;
    CameraClass cameraClass;
    bool registers;
    const char* hardware;
    // Where the map lies: the counted list's count page 128, or the region.
    bool counted;
    unsigned regionStart;
    unsigned regionPages;
    unsigned capacity;
};

const Target targets[] = {
    {"Sdi", CameraClass::Sdi, false, "1", true, 128, 0, 255},
    {"CameraLink", CameraClass::CameraLink, false, "1", true, 128, 0, 255},
    {"Cxp", CameraClass::Cxp, false, "1", true, 128, 0, 255},
    {"CxpRegisters", CameraClass::Cxp, true, "1", true, 128, 0, 255},
    {"Sdi12M", CameraClass::Sdi12M, false, "1", false, 75, 16, 512},
    {"Cxp12M", CameraClass::Cxp12M, false, "1", false, 67, 16, 512},
    {"Cxp12MRegisters", CameraClass::Cxp12M, true, "1", false, 67, 16, 512},
    {"CameraLink12MVersion1", CameraClass::CameraLink12M, false, "1", false, 75, 8, 256},
    {"CameraLink12MVersion2", CameraClass::CameraLink12M, false, "2", false, 67, 16, 512},
};

uint32_t wordOf(const PixelCoordinate& p)
{
    return (p.row - 1) << 16 | (p.column - 1);
}

// n sorted pixels spread over rows and columns.
Map mapOf(size_t n)
{
    Map map;
    for (size_t i = 0; i < n; ++i)
        map.emplace_back(uint32_t(1 + i / 40), uint32_t(1 + (i % 40) * 3));
    return map;
}

// Leaves freed blocks full of other bytes where the next buffers are likely
// taken from, so memory a writer forgets to clear shows in the EEPROM.
void dirtyTheHeap(size_t upTo)
{
    std::vector<std::shared_ptr<Common::Buffer>> blocks;
    for (size_t size = 32; size <= upTo; size += 32) {
        blocks.push_back(std::make_shared<Common::Buffer>(size));
        blocks.back()->fillChar(static_cast<char>(0xA5), 0);
    }
}

// Page reads since the traces were cleared: hidden-mode read sequences, or
// page selections of the register window.
unsigned readTransfers(const CamSim::SimEeprom& eeprom)
{
    unsigned n = 0;
    for (const std::string& line : eeprom.commandTrace())
        n += line.rfind("...8", 0) == 0;
    for (const auto& access : eeprom.registerTrace())
        n += access.write && access.address == CamSim::SimEeprom::pageRegister && access.bytes.size() == 4 &&
             (access.bytes[2] & 1) == 0;
    return n;
}

class BadPixels : public ::testing::TestWithParam<Target>
{
protected:
    void SetUp() override
    {
        rig = std::make_unique<FamilyRig>(GetParam().cameraClass, GetParam().registers, GetParam().hardware);
        eeprom = rig->eeprom;
        access = rig->access;
        pageSize = eeprom->pageSizeInBytes();
    }

    // The pages written since the last call, with their counts.
    std::map<unsigned, unsigned> writtenPages()
    {
        std::map<unsigned, unsigned> written;
        for (unsigned p = 0; p < eeprom->pageCount(); ++p) {
            const unsigned n = eeprom->writeCount(p) - seen[p];
            if (n != 0)
                written[p] = n;
            seen[p] = eeprom->writeCount(p);
        }
        return written;
    }

    std::unique_ptr<FamilyRig> rig;
    CamSim::SimEeprom* eeprom = nullptr;
    std::shared_ptr<EEPROMAccess> access;
    unsigned pageSize = 0;
    std::map<unsigned, unsigned> seen;
};

std::string targetName(const ::testing::TestParamInfo<Target>& info)
{
    return info.param.name;
}

void PrintTo(const Target& target, std::ostream* out)
{
    *out << target.name;
}

} // namespace

// Writes maps of the edge-case sizes and checks the stored words, the pages
// written (once each, no other page) and the map read back.
TEST_P(BadPixels, MapsOfEveryLengthRoundTrip)
{
    const Target& t = GetParam();
    const unsigned dwords = pageSize / 4;
    const std::vector<size_t> counted{0, 1, 9, 255, 256};
    const std::vector<size_t> marked{0, 31, 32, 255, 256, 511, 512, 600};
    for (size_t n : t.counted ? counted : marked) {
        const Map map = mapOf(n);
        dirtyTheHeap(size_t(pageSize) * 32);
        access->writeBadPixelMap(map, nullptr, nullptr);
        const size_t stored = std::min<size_t>(n, t.capacity);
        std::map<unsigned, unsigned> expectedPages;
        if (t.counted) {
            const auto count = eeprom->page(128);
            EXPECT_EQ(wordOf(count, 0), stored) << n;
            for (unsigned i = 1; i < dwords; ++i)
                EXPECT_EQ(wordOf(count, i), 0u) << n;
            expectedPages[128] = 1;
            const unsigned listPages = unsigned((stored + dwords - 1) / dwords);
            for (unsigned p = 0; p < listPages; ++p)
                expectedPages[129 + p] = 1;
            // The words after the last entry of the last list page are zero.
            const auto list = eeprom->pages(129, listPages);
            for (size_t i = 0; i < size_t(listPages) * dwords; ++i)
                ASSERT_EQ(wordOf(list, i), i < stored ? wordOf(map[i]) : 0u) << n << " word " << i;
        } else {
            // The SDI 12M family writes only the pages up to the end marker.
            const unsigned pages = t.cameraClass == CameraClass::Sdi12M
                                       ? std::min(16u, unsigned(((n + 1) * 4 + pageSize - 1) / pageSize))
                                       : t.regionPages;
            for (unsigned p = 0; p < pages; ++p)
                expectedPages[t.regionStart + p] = 1;
            const auto region = eeprom->pages(t.regionStart, pages);
            for (size_t i = 0; i < size_t(pages) * dwords; ++i)
                ASSERT_EQ(wordOf(region, i), i < stored ? wordOf(map[i]) : 0xFFFFFFFFu) << n << " word " << i;
        }
        EXPECT_EQ(writtenPages(), expectedPages) << n;

        Map back{{7, 7}};
        access->readBadPixelMap(back);
        EXPECT_EQ(back, Map(map.begin(), map.begin() + long(stored))) << n;
    }
}

// Unsorted maps and pixels that cannot be stored are refused before anything
// is written; the order test takes rows and columns as unsigned numbers.
TEST_P(BadPixels, RefusedMapsWriteNothing)
{
    const std::string unsorted = "Bad pixel map is not sorted by row/col";
    const std::pair<Map, std::string> cases[] = {
        {{{5, 3}, {5, 3}}, unsorted},
        {{{5, 3}, {4, 9}}, unsorted},
        {{{5, 3}, {5, 2}}, unsorted},
        {{{0, 1}}, "Bad pixel map holds an invalid pixel (row 0, col 1)"},
        {{{1, 0}}, "Bad pixel map holds an invalid pixel (row 1, col 0)"},
        {{{2, 2}, {65537, 1}}, "Bad pixel map holds an invalid pixel (row 65537, col 1)"},
        {{{1, 65537}}, "Bad pixel map holds an invalid pixel (row 1, col 65537)"},
        // Its word is the end marker: a 12M family would read the list as ending there.
        {{{2, 2}, {65536, 65536}}, "Bad pixel map holds an invalid pixel (row 65536, col 65536)"},
    };
    LogCapture log;
    for (const auto& [map, text] : cases) {
        EXPECT_EQ(failureText([&] { access->writeBadPixelMap(map, nullptr, nullptr); }), text);
        ASSERT_FALSE(log.records().empty());
        EXPECT_EQ(log.records().back().level, 7);
        EXPECT_NE(log.records().back().file.find("eeprom_access.cpp"), std::string::npos);
    }
    EXPECT_EQ(eeprom->totalWriteCount(), 0u);

    // The extremes that can be stored, word for word, and read back unchanged.
    const Map edges{{1, 1}, {3, 6}, {3072, 4096}, {65536, 65535}};
    access->writeBadPixelMap(edges, nullptr, nullptr);
    const auto words = eeprom->page(GetParam().counted ? 129 : GetParam().regionStart);
    EXPECT_EQ(wordOf(words, 0), 0u);
    EXPECT_EQ(wordOf(words, 1), 0x00020005u);
    EXPECT_EQ(wordOf(words, 2), 0x0BFF0FFFu);
    EXPECT_EQ(wordOf(words, 3), 0xFFFFFFFEu);
    Map back;
    access->readBadPixelMap(back);
    EXPECT_EQ(back, edges);
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, BadPixels, ::testing::ValuesIn(targets), targetName);

// A count of 0, or above the 255 entries the list holds (an erased EEPROM
// reads ffffffff), is an empty map, and no list page is read for it.
TEST(CountedBadPixels, CountsOutsideTheListReadEmpty)
{
    for (const Target& t : targets) {
        if (!t.counted)
            continue;
        FamilyRig rig(t.cameraClass, t.registers);
        for (uint32_t count : {0u, 256u, 0xFFFFFFFFu}) {
            std::vector<uint8_t> page(32, 0);
            std::memcpy(page.data(), &count, 4);
            rig.eeprom->setPage(128, page);
            rig.eeprom->clearTraces();
            Map map{{1, 1}};
            rig.access->readBadPixelMap(map);
            EXPECT_TRUE(map.empty()) << t.name << " " << count;
            EXPECT_EQ(readTransfers(*rig.eeprom), 1u) << t.name << " " << count;
        }
    }
}

// The list goes before the count: when the list cannot be written, the
// count page keeps describing the list that is still there.
TEST(CountedBadPixels, FailedListWriteLeavesTheCountAlone)
{
    for (const Target& t : targets) {
        if (!t.counted)
            continue;
        FamilyRig rig(t.cameraClass, t.registers);
        rig.access->writeBadPixelMap(mapOf(3), nullptr, nullptr);
        const auto countPage = rig.eeprom->page(128);
        const auto listPage = rig.eeprom->page(129);
        rig.eeprom->refuseStoreOf(130);
        EXPECT_NE(failureText([&] { rig.access->writeBadPixelMap(mapOf(9), nullptr, nullptr); }),
                  "(no failure)")
            << t.name;
        EXPECT_EQ(rig.eeprom->page(128), countPage) << t.name;
        EXPECT_EQ(rig.eeprom->writeCount(128), 1u) << t.name;
        Map back;
        rig.access->readBadPixelMap(back);
        EXPECT_EQ(back, mapOf(3)) << t.name;
        if (!t.registers) {
            EXPECT_EQ(rig.eeprom->page(129), listPage) << t.name;
        }
    }
}

// Entries on defective rows or columns take no word and do not count
// towards the capacity; the region follows the hardware version.
TEST(CameraLink12MBadPixels, DefectiveRowsAndColumnsAreLeftOut)
{
    const Map map{{10, 20}, {11, 5}, {11, 7}, {12, 1}, {13, 2}};
    const Set rows{10, 12};
    const Set columns{7};
    for (const auto& [hardware, start, pages] :
         {std::tuple<const char*, unsigned, unsigned>{"1", 75, 8}, {"2", 67, 16}}) {
        FamilyRig rig(CameraClass::CameraLink12M, false, hardware);
        rig.access->writeBadPixelMap(map, &columns, &rows);
        const auto region = rig.eeprom->pages(start, pages);
        EXPECT_EQ(wordOf(region, 0), wordOf({11, 5})) << hardware;
        EXPECT_EQ(wordOf(region, 1), wordOf({13, 2})) << hardware;
        EXPECT_EQ(wordOf(region, 2), 0xFFFFFFFFu) << hardware;
        EXPECT_EQ(rig.eeprom->totalWriteCount(), pages) << hardware;
        EXPECT_EQ(rig.eeprom->writeCount(start), 1u) << hardware;
        EXPECT_EQ(rig.eeprom->writeCount(82), 1u) << hardware;
        Map back;
        rig.access->readBadPixelMap(back);
        EXPECT_EQ(back, (Map{{11, 5}, {13, 2}})) << hardware;

        // A full region of kept entries: the capacity counts stored words only.
        Map many{{1, 1}};
        const Map tail = mapOf(600);
        for (const PixelCoordinate& p : tail)
            many.emplace_back(p.row + 1, p.column);
        const Set first{1};
        rig.access->writeBadPixelMap(many, nullptr, &first);
        rig.access->readBadPixelMap(back);
        EXPECT_EQ(back, Map(many.begin() + 1, many.begin() + 1 + pages * 32)) << hardware;

        // Order is checked over the whole map, left-out entries included.
        const unsigned before = rig.eeprom->totalWriteCount();
        EXPECT_EQ(failureText([&] {
                      rig.access->writeBadPixelMap({{5, 3}, {4, 9}}, nullptr, &rows);
                  }),
                  "Bad pixel map is not sorted by row/col");
        const Set four{4};
        EXPECT_EQ(failureText([&] {
                      rig.access->writeBadPixelMap({{5, 3}, {4, 9}}, nullptr, &four);
                  }),
                  "Bad pixel map is not sorted by row/col");
        EXPECT_EQ(rig.eeprom->totalWriteCount(), before) << hardware;
    }

    // Without a hardware version the region is not known: refused, nothing written.
    FamilyRig unknown(CameraClass::CameraLink12M, false, "zz");
    EXPECT_NE(failureText([&] { unknown.access->writeBadPixelMap(map, nullptr, nullptr); }), "(no failure)");
    EXPECT_EQ(unknown.eeprom->totalWriteCount(), 0u);
}

// The camera port's own operations reach the family of its model.
TEST(CameraPortBadPixels, ForwardersReadAndWriteTheFamilyMap)
{
    for (CameraClass cameraClass : {CameraClass::Sdi, CameraClass::Sdi12M}) {
        FamilyRig rig(cameraClass, false);
        const Map map{{2, 3}, {2, 4}, {900, 1}};
        rig.port->writeBadPixelMap(map);
        Map back;
        rig.port->readBadPixelMap(back);
        EXPECT_EQ(back, map);
        EXPECT_EQ(rig.eeprom->writeCount(cameraClass == CameraClass::Sdi ? 128 : 75), 1u);
    }
}
