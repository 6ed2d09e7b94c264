/*
 * Holds a fixed number of bytes that are either borrowed or taken through the virtual allocate on
 * the first data() call. Impl keeps the pointer as an atomic set once under a mutex, so concurrent
 * first touches take one block. The fill, zero and swap methods hand the range to the
 * AlignedMemory kernels with the same status codes.
 */
#include "Common/common/buffer.h"

#include "Common/common/aligned_memory.h"
#include "Common/common/general_exception.h"
#include "Common/common/system.h"

#include <QString>

#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>

namespace Common {

struct Buffer::Impl
{
    Buffer* owner = nullptr;
    void* allocation = nullptr;
    // Set once, under `firstUse`; read without the lock afterwards.
    std::atomic<uint8_t*> memory{nullptr};
    std::size_t capacity = 0;
    std::size_t end = 0;
    std::size_t offset = 0;
    std::mutex firstUse;

    // The acquire load pairs with the release store below; the second load under the lock keeps
    // two first touches from allocating twice. A buffer of 0 bytes gives null and never allocates.
    uint8_t* bytes()
    {
        uint8_t* m = memory.load(std::memory_order_acquire);
        if (m || end == 0)
            return m ? m + offset : nullptr;
        std::lock_guard<std::mutex> lock(firstUse);
        m = memory.load(std::memory_order_relaxed);
        if (!m) {
            // allocate also keeps the block as the buffer's own for the destructor; failure throws
            // with the size in readable units.
            m = static_cast<uint8_t*>(owner->allocate(end));
            if (!m) {
                COMMON_THROW(QStringLiteral("Could not allocate a buffer of size %1, insufficient memory.")
                                 .arg(QString::fromUtf8(formatWithUnit(double(end), "B", true).c_str())));
            }
            memory.store(m, std::memory_order_release);
        }
        return m + offset;
    }

    std::size_t size() const { return end - offset; }
};

Buffer::Buffer(std::size_t size) : d(std::make_unique<Impl>())
{
    d->owner = this;
    d->capacity = size;
    d->end = size;
}

Buffer::Buffer(uint8_t* memory, std::size_t size) : Buffer(size)
{
    d->memory.store(memory);
}

Buffer::~Buffer()
{
    // Borrowed memory leaves allocation null, so nothing is freed for it.
    alignedFree(d->allocation);
}

Buffer::Handle Buffer::create(std::size_t size)
{
    Buffer* buffer = new Buffer(size);
    if (!buffer)
        return {};
    return Handle(buffer);
}

std::size_t Buffer::size() const
{
    return d->size();
}

int Buffer::kind() const
{
    return 0;
}

AttributeValue Buffer::property() const
{
    return TesselApi::String();
}

uint8_t* Buffer::data()
{
    return d->bytes();
}

uint8_t* Buffer::dataAt(std::size_t index)
{
    return data() + index;
}

void* Buffer::allocate(std::size_t n)
{
    // alignedAlloc takes an int, so larger sizes are refused rather than cut short.
    if (n == 0 || n > std::size_t(INT_MAX))
        return nullptr;
    void* block = alignedAlloc(static_cast<int>(n));
    if (block) {
        // A new block replaces the previous own one; on failure the old block stays.
        alignedFree(d->allocation);
        d->allocation = block;
    }
    return block;
}

int Buffer::zero(std::size_t from)
{
    uint8_t* bytes = data();
    if (!bytes)
        return kStatusNullPointer;
    if (from >= size())
        return kStatusBadLength;
    AlignedMemory::fillBytes(bytes + from, size() - from, 0);
    return kStatusOk;
}

int Buffer::fillChar(char value, std::size_t from)
{
    // Unlike zero, a bad offset throws, so a 0-byte buffer always throws here.
    if (from >= size())
        COMMON_THROW(QStringLiteral("Invalid offset for Common::Buffer::fillChar"));
    AlignedMemory::fillBytes(data() + from, size() - from, static_cast<uint8_t>(value));
    return kStatusOk;
}

int Buffer::fill32(uint32_t value)
{
    uint8_t* bytes = data();
    if (!bytes)
        return kStatusNullPointer;
    // Size 3 has no whole word and answers kStatusBadLength; size 10 fills two words and keeps the
    // last two bytes.
    if (size() / 4 == 0)
        return kStatusBadLength;
    AlignedMemory::fillWords(bytes, size() / 4, value);
    return kStatusOk;
}

int Buffer::swapBytes32()
{
    uint8_t* bytes = data();
    if (!bytes)
        return kStatusNullPointer;
    if (size() / 4 == 0)
        return kStatusBadLength;
    AlignedMemory::swapWords(bytes, size() / 4);
    return kStatusOk;
}

int Buffer::compare(const Handle& other, uint64_t* differingBytes, uint64_t* differingBits)
{
    if (!other || other->size() != size())
        return -1;
    if (size() == 0)
        return 0;
    const uint8_t* mine = data();
    const uint8_t* theirs = other->data();
    const int result = std::memcmp(mine, theirs, size());
    // Counts are worked out only when the contents differ and a counter was given; bytes 0x0F and
    // 0x0A differ by 0x05, one byte and two bits.
    if (result != 0 && (differingBytes || differingBits)) {
        uint64_t bytes = 0;
        uint64_t bits = 0;
        for (std::size_t i = 0; i < size(); ++i) {
            const unsigned difference = unsigned(mine[i] ^ theirs[i]);
            bytes += difference != 0;
            bits += unsigned(__builtin_popcount(difference));
        }
        if (differingBytes)
            *differingBytes = bytes;
        if (differingBits)
            *differingBits = bits;
    }
    return result;
}

} // namespace Common
