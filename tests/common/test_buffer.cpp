/*
 * Tests the aligned memory kernels and Common::Buffer. FakeCache replaces the cache-size query for
 * one scope so the non-temporal threshold can be driven. Arena gives a 32-aligned range with guard
 * bytes, and checkKernels runs fillBytes, fillWords and swapWords at an offset, then compares the
 * whole arena, guards included, with plain loops. The remaining tests pin the status codes of the
 * C-style helpers, allocation alignment, the mapping of cache descriptors to sizes, and Buffer's
 * lazy allocation, bounds checks, comparison counters, failure message and virtual table order.
 */
#include "Common/common/aligned_memory.h"
#include "Common/common/buffer.h"
#include "Common/common/general_exception.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using Common::Buffer;

namespace {

// A scope in which the processor reports a cache of `bytes` bytes (0: none).
class FakeCache
{
public:
    // The query lambda has no captures, so the size lives in a static member; two nested FakeCache
    // scopes would share one value, and the inner destructor would clear the query for both.
    explicit FakeCache(std::size_t bytes)
    {
        s_bytes = bytes;
        Common::setCacheSizeQuery([] { return s_bytes; });
    }
    ~FakeCache() { Common::setCacheSizeQuery(nullptr); }

private:
    static inline std::size_t s_bytes = 0;
};

// Room for a range at any offset with guard bytes on both sides.
struct Arena
{
    // at() rounds data()+32 down to a 32-byte boundary, which always lands between data()+1 and
    // data()+32, so offset 0 is 32-aligned with at least one 0xEE guard byte before it (data() at
    // 0x1005 gives 0x1020); for offsets up to 96 the range ends inside the vector.
    explicit Arena(std::size_t size) : bytes(size + 128, 0xEE) {}
    uint8_t* at(std::size_t offset)
    {
        auto base = reinterpret_cast<uintptr_t>(bytes.data() + 32);
        return reinterpret_cast<uint8_t*>((base & ~uintptr_t(31)) + offset);
    }
    std::vector<uint8_t> bytes;
};

void expectFilled(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected, const char* what,
                  std::size_t offset, std::size_t length)
{
    // The assertion returns early on unequal sizes, so std::mismatch never reads expected past its
    // end.
    ASSERT_EQ(actual.size(), expected.size());
    const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin());
    EXPECT_TRUE(mismatch.first == actual.end())
        << what << " at offset " << offset << ", length " << length << ": first difference at byte "
        << (mismatch.first - actual.begin());
}

// Runs every kernel on [offset, offset + length) and compares the whole arena
// with the same work done by plain loops.
void checkKernels(std::size_t offset, std::size_t length)
{
    Arena arena(length + 64);
    // The i*7+1 pattern makes neighbouring bytes differ, so a kernel that writes one byte too many
    // or too few changes a byte the expected copy keeps.
    for (std::size_t i = 0; i < arena.bytes.size(); ++i)
        arena.bytes[i] = uint8_t(i * 7 + 1);
    const std::vector<uint8_t> original = arena.bytes;
    // start is the range's index in the vector, which differs from offset by the rounding slack
    // at() skips.
    const std::size_t start = std::size_t(arena.at(offset) - arena.bytes.data());
    // The word kernels cover only whole words: length 7 gives one word, and bytes 4 to 6 must stay
    // as they were.
    const std::size_t words = length / 4;

    Common::AlignedMemory::fillBytes(arena.at(offset), length, 0x5A);
    std::vector<uint8_t> expected = original;
    for (std::size_t i = 0; i < length; ++i)
        expected[start + i] = 0x5A;
    expectFilled(arena.bytes, expected, "fillBytes", offset, length);

    arena.bytes = original;
    Common::AlignedMemory::fillWords(arena.at(offset), words, 0x11223344u);
    expected = original;
    for (std::size_t i = 0; i < words * 4; ++i)
        expected[start + i] = uint8_t(0x11223344u >> (8 * (i % 4)));
    expectFilled(arena.bytes, expected, "fillWords", offset, length);

    arena.bytes = original;
    Common::AlignedMemory::swapWords(arena.at(offset), words);
    expected = original;
    for (std::size_t w = 0; w < words; ++w)
        std::reverse(expected.begin() + long(start + 4 * w), expected.begin() + long(start + 4 * w + 4));
    expectFilled(arena.bytes, expected, "swapWords", offset, length);
}

} // namespace

TEST(AlignedMemory, BlocksAreAlignedTo32)
{
    // Lengths around 32 check that sizes that are not multiples of 32 still get aligned blocks,
    // and the memset shows that every byte can be written.
    for (int length : {1, 31, 32, 33, 4096}) {
        void* block = Common::alignedAlloc(length);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u) << length;
        std::memset(block, 0xAB, std::size_t(length));
        Common::alignedFree(block);
    }
    // Zero and negative lengths give null, and freeing null must be accepted.
    EXPECT_EQ(Common::alignedAlloc(0), nullptr);
    EXPECT_EQ(Common::alignedAlloc(-1), nullptr);
    Common::alignedFree(nullptr);
}

TEST(AlignedMemory, StatusResults)
{
    uint32_t words[4] = {};
    auto* bytes = reinterpret_cast<uint8_t*>(words);
    struct Case
    {
        const char* what;
        int status;
        int expected;
    };
    // Null is checked before length, so a null pointer returns -8 even with a bad length, and a
    // length of zero or below returns -6.
    const Case cases[] = {
        {"zero null", Common::zeroBytes(nullptr, 0), -8},
        {"zero null, length", Common::zeroBytes(nullptr, 4), -8},
        {"zero 0", Common::zeroBytes(bytes, 0), -6},
        {"zero -1", Common::zeroBytes(bytes, -1), -6},
        {"zero", Common::zeroBytes(bytes, 16), 0},
        {"set null", Common::setBytes(1, nullptr, -1), -8},
        {"set 0", Common::setBytes(1, bytes, 0), -6},
        {"set", Common::setBytes(1, bytes, 16), 0},
        {"set32 null", Common::set32(1, nullptr, 4), -8},
        {"set32 -5", Common::set32(1, words, -5), -6},
        {"set32", Common::set32(1, words, 4), 0},
        {"swap null", Common::swapBytes32(nullptr, 4), -8},
        {"swap 0", Common::swapBytes32(words, 0), -6},
        {"swap", Common::swapBytes32(words, 4), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.status, c.expected) << c.what;
    // The braced list runs the calls in order, so words ends as the swap left it: setBytes gave
    // 0x01010101, set32 made each word 1, and swapBytes32 turned that into 0x01000000.
    EXPECT_EQ(words[0], 0x01000000u);
}

TEST(AlignedMemory, KernelsMatchPlainLoopsAtEveryAlignment)
{
    // Each alignment and length is checked with 32-byte stores both allowed and forbidden.
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "32-byte stores" : "16-byte stores");
        Common::setWideStoresAllowed(wide);
        for (std::size_t offset = 0; offset < 32; ++offset) {
            // Lengths 0 to 80 at offsets 0 to 31 cover ranges shorter than, equal to and just over
            // one or two 32-byte stores, with heads and tails of every size.
            for (std::size_t length = 0; length <= 80; ++length)
                checkKernels(offset, length);
            for (std::size_t length : {127, 128, 129, 255, 1000, 4099})
                checkKernels(offset, length);
        }
    }
    // The setting outlives this test, so it is left allowed for the tests that follow.
    Common::setWideStoresAllowed(true);
}

TEST(AlignedMemory, NonTemporalStoresAboveTheCacheSize)
{
    struct Case
    {
        std::size_t cache;
        std::size_t length;
        bool words;
        bool streams;
    };
    // From the cases, byte fills stream once the aligned bulk exceeds both 512 KiB and the cache
    // size (524,304 bytes with a 256 KiB cache does); word fills stream once the bulk holds more
    // than 262,144 words and more than cache / 4 words; a cache size of 0 never streams.
    const Case cases[] = {
        {8 << 20, 1 << 20, false, false}, // 1 MiB with an 8 MiB cache
        {8 << 20, 16 << 20, false, true}, // 16 MiB with an 8 MiB cache
        {0, 16 << 20, false, false},      // no cache size known (another vendor)
        {1 << 20, (1 << 20) + 16, false, true},
        {1 << 20, (1 << 20) - 16, false, false},
        {256 << 10, 524288, false, false}, // never asked at or below 512 KiB
        {256 << 10, 524288 + 16, false, true},
        {1 << 20, (1 << 20) + 16, true, true},
        {1 << 20, 1 << 20, true, false}, // 262,144 words: never asked
        {1048592, 1048592, true, false}, // words must be more than cache / 4
        {1048588, 1048592, true, true},
        {512 << 10, 262144 * 4, true, false}, // fewer than 262,145 words: never asked
    };
    for (const Case& c : cases) {
        FakeCache cache(c.cache);
        const std::vector<std::size_t> offsets =
            c.words ? std::vector<std::size_t>{0, 4, 8, 16} : std::vector<std::size_t>{0, 1, 3, 16};
        for (std::size_t offset : offsets) {
            // A 16-byte aligned bulk of exactly `length` bytes after the head.
            const std::size_t head = offset == 0 ? 0 : 16 - offset;
            Arena arena(c.length + head + 32);
            uint8_t* start = arena.at(offset);
            const uint64_t before = Common::nonTemporalFillCount();
            if (c.words)
                Common::AlignedMemory::fillWords(start, (c.length + head) / 4, 0xA1B2C3D4u);
            else
                Common::AlignedMemory::fillBytes(start, c.length + head, 0x3C);
            // A qualifying fill adds exactly one to the counter whatever its head, so the
            // difference is 1 or 0.
            EXPECT_EQ(Common::nonTemporalFillCount() - before, c.streams ? 1u : 0u)
                << c.cache << " " << c.length << " offset " << offset;
            if (!c.words) {
                // The guard bytes just before and after the range must still hold 0xEE, and every
                // byte between them must be 0x3C.
                EXPECT_EQ(start[-1], 0xEE);
                EXPECT_EQ(start[c.length + head], 0xEE);
                EXPECT_EQ(std::count(start, start + c.length + head, 0x3C), long(c.length + head));
            }
        }
    }
    // Correctness right around the threshold at every alignment.
    FakeCache cache(1 << 20);
    // Lengths 20 bytes either side of a 1 MiB cache send both the ordinary and the streaming path
    // through the full comparison.
    for (std::size_t offset = 0; offset < 16; ++offset)
        for (std::size_t length : {(1u << 20) - 20, (1u << 20) + 20})
            checkKernels(offset, length);
}

TEST(AlignedMemory, CacheDescriptors)
{
    struct Case
    {
        uint32_t eax, ebx, ecx, edx;
        std::size_t size;
    };
    // Each case gives the four register values and the size expected; a register with bit 31 set
    // is skipped, eax's low byte must be 1, and when several descriptors appear, the table's order
    // rather than their position decides.
    const Case cases[] = {
        {0x00004D01, 0, 0, 0, 16u << 20},
        {0x00000001, 0, 0, 0x00000011, 0}, // no descriptor of a large cache (0x11 is not one)
        {0x00000001, 0x00004400, 0x000000EC, 0, 24u << 20},  // the table order decides, largest first
        {0x00000001, 0x80000049, 0x00000043, 0, 512u << 10}, // a register with bit 31 set is ignored
        {0x00004902, 0, 0, 0, 0},                            // iteration count other than 1
        {0x00000001, 0, 0x48000000, 0, 3u << 20},
        {0x00000001, 0, 0, 0x4E000000, 6u << 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Common::cacheSizeFromDescriptors(c.eax, c.ebx, c.ecx, c.edx), c.size) << std::hex << c.eax;
}

TEST(Buffer, EmptyBuffer)
{
    // create(0) holds no memory: data() is null, zero answers with the null status -8, and
    // fillChar throws instead of returning a status.
    auto buffer = Buffer::create(0);
    EXPECT_EQ(buffer->data(), nullptr);
    EXPECT_EQ(buffer->zero(0), -8);
    EXPECT_THROW(buffer->fillChar('x', 0), Common::GeneralException);
    EXPECT_EQ(buffer->compare(Buffer::create(0)), 0);
}

TEST(Buffer, SixBytesLeaveTheTailAlone)
{
    uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    // A buffer made from a pointer borrows it: its operations write straight into bytes, and
    // dropping the buffer leaves the array alone.
    auto borrowed = std::make_shared<Buffer>(bytes, 6);
    // Six bytes hold one whole word, so swapBytes32 and fill32 touch only bytes 0 to 3.
    EXPECT_EQ(borrowed->swapBytes32(), 0);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), (std::vector<uint8_t>{4, 3, 2, 1, 5, 6}));
    EXPECT_EQ(borrowed->fill32(0xAABBCCDDu), 0);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), (std::vector<uint8_t>{0xDD, 0xCC, 0xBB, 0xAA, 5, 6}));
    // Filling from offset 4 writes bytes 4 and 5 and leaves byte 3.
    EXPECT_EQ(borrowed->fillChar('z', 4), 0);
    EXPECT_EQ(bytes[3], 0xAA);
    EXPECT_EQ(bytes[4], 'z');
    // zero(2) clears from offset 2 to the end; offsets 6 and 7 are past the last byte and return
    // -6.
    EXPECT_EQ(borrowed->zero(2), 0);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), (std::vector<uint8_t>{0xDD, 0xCC, 0, 0, 0, 0}));
    EXPECT_EQ(borrowed->zero(6), -6);
    EXPECT_EQ(borrowed->zero(7), -6);
    EXPECT_EQ(borrowed->data(), bytes);
    EXPECT_EQ(borrowed->dataAt(5), bytes + 5);
    borrowed.reset(); // must not free the stack array
}

TEST(Buffer, Compare)
{
    auto a = Buffer::create(4);
    auto b = Buffer::create(4);
    std::memcpy(a->data(), "\x00\xFF\x00\x00", 4);
    std::memcpy(b->data(), "\x00\x0F\x00\x01", 4);
    uint64_t bytes = 99, bits = 99;
    // The counters are differing bytes and differing bits: byte 1 differs in 4 bits (FF against
    // 0F) and byte 3 in 1 bit, giving 2 and 5; a compares greater because its first differing byte
    // is larger.
    EXPECT_GT(a->compare(b, &bytes, &bits), 0);
    EXPECT_EQ(bytes, 2u);
    EXPECT_EQ(bits, 5u);
    // Either counter pointer may be null.
    EXPECT_LT(b->compare(a, nullptr, &bits), 0);
    std::memcpy(b->data(), a->data(), 4);
    bytes = bits = 99;
    EXPECT_EQ(a->compare(b, &bytes, &bits), 0);
    EXPECT_EQ(bytes, 99u) << "counters are left alone when the contents are equal";
    EXPECT_EQ(Buffer::create(4)->compare(Buffer::create(5)), -1);
    EXPECT_EQ(a->compare(nullptr), -1);
}

TEST(Buffer, MemoryIsTakenOnFirstUseAndAligned)
{
    auto buffer = Buffer::create(1000);
    // The first data() call allocates the block; later calls return the same 32-aligned block.
    uint8_t* first = buffer->data();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 32, 0u);
    EXPECT_EQ(buffer->data(), first);
    EXPECT_EQ(buffer->fillChar(char(0xC3)), 0);
    EXPECT_EQ(std::count(first, first + 1000, 0xC3), 1000);

    // Several threads touching a shared buffer first all see one block.
    auto shared = Buffer::create(4096);
    // Eight threads make the first data() call on a fresh buffer; all of them must get one
    // pointer, so the block is taken only once.
    std::vector<uint8_t*> seen(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] { seen[t] = shared->data(); });
    for (auto& thread : threads)
        thread.join();
    for (uint8_t* p : seen)
        EXPECT_EQ(p, seen[0]);
}

TEST(Buffer, AllocationFailureLogsAndThrowsWithTheSize)
{
    TestSupport::LogScope scope;
    // create succeeds for 3,221,225,472 bytes because memory is taken only on first use, and the
    // message shows that size as 3GB.
    auto buffer = Buffer::create(3221225472ULL);
    ASSERT_TRUE(buffer);
    try {
        buffer->data();
        FAIL() << "nothing thrown";
    } catch (const Common::GeneralException& e) {
        EXPECT_STREQ(e.message(), "Could not allocate a buffer of size 3GB, insufficient memory.");
    }
    // The failure writes exactly one captured log entry.
    EXPECT_EQ(scope.capture->taken().size(), 1u);
    // Nothing was taken, so a later use tries again (and fails again).
    EXPECT_THROW(buffer->zero(), Common::GeneralException);
}

TEST(Buffer, FillCharBeyondTheEndChangesNothing)
{
    TestSupport::LogScope scope;
    auto buffer = Buffer::create(8);
    buffer->zero();
    try {
        // Offset 8 equals the size, one past the last byte, so fillChar throws and the zeroed
        // contents stay as they were.
        buffer->fillChar('x', 8);
        FAIL() << "nothing thrown";
    } catch (const Common::GeneralException& e) {
        EXPECT_STREQ(e.message(), "Invalid offset for Common::Buffer::fillChar");
    }
    EXPECT_EQ(std::count(buffer->data(), buffer->data() + 8, 0), 8);
}

// The place of a virtual operation in its class's table, as the x86-64 C++
// ABI encodes it in a pointer to the member (byte offset + 1).
template <typename Member> std::size_t virtualSlot(Member member)
{
    static_assert(sizeof(Member) >= sizeof(std::uintptr_t));
    std::uintptr_t bits = 0;
    // Only the first word of the member pointer is read: a stored value of 25 gives (25 − 1) / 8 =
    // slot 3 with 8-byte pointers.
    std::memcpy(&bits, &member, sizeof bits);
    return (bits - 1) / sizeof(void*);
}

TEST(Buffer, VirtualOperationsInOrderWithTheirAnswers)
{
    // The destructor takes the first two places (complete and deleting).
    EXPECT_EQ(virtualSlot(&Buffer::size), 2u);
    EXPECT_EQ(virtualSlot(&Buffer::kind), 3u);
    EXPECT_EQ(virtualSlot(&Buffer::property), 4u);
    EXPECT_EQ(virtualSlot(&Buffer::allocate), 5u);

    // Owned and borrowed buffers must both answer kind 0 and an empty text property.
    Buffer owned(16);
    uint8_t bytes[4] = {};
    Buffer borrowed(bytes, sizeof bytes);
    for (const Buffer* buffer : {&owned, &borrowed}) {
        EXPECT_EQ(buffer->kind(), 0);
        const Common::AttributeValue value = buffer->property();
        ASSERT_EQ(value.which(), 4); // the text kind
        EXPECT_TRUE(boost::get<TesselApi::String>(value).empty());
    }
}
