#pragma once
// The bytes of every camera transfer, EEPROM and flash page, image, table and
// device description. A buffer has a fixed size and either memory of its own,
// 32-byte aligned and taken only when the bytes are first touched, or memory
// borrowed from the caller. Buffers are shared through std::shared_ptr.
//
// Thread safety: taking the memory on first use is guarded, so any thread may
// touch a shared buffer first; the bytes themselves are not guarded.

#include "Common/common/attribute_value.h"
#include "Common/common/tessel_api.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Common {

class Buffer : public TesselApi::Object
{
public:
    using Handle = std::shared_ptr<Buffer>;

    explicit Buffer(std::size_t size);
    // Wraps the caller's memory, which must outlive the buffer and is never
    // freed by it.
    Buffer(uint8_t* memory, std::size_t size);
    ~Buffer() override;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // A new buffer of `size` bytes; empty when the heap has no room for it.
    static Handle create(std::size_t size);

    virtual std::size_t size() const;
    // The kind and attribute query of the library's objects: a buffer has
    // neither, so they answer 0 and a value holding an empty text.
    virtual int kind() const;
    virtual AttributeValue property() const;

    // The first byte, taking the memory first when needed: logs and throws
    // when it cannot be had; null for a buffer of 0 bytes.
    uint8_t* data();
    // data() + index; the index must lie within the size.
    uint8_t* dataAt(std::size_t index);

    // An aligned block of `n` bytes, kept as the buffer's own; null when it
    // cannot be had (also for n of 2^31 and more).
    virtual void* allocate(std::size_t n);

    // Status results as the aligned-memory functions give them.
    int zero(std::size_t from = 0);
    // Throws when `from` is not below the size.
    int fillChar(char value, std::size_t from = 0);
    // Every whole 32-bit word; the last size mod 4 bytes are left alone.
    int fill32(uint32_t value);
    int swapBytes32();

    // -1 when the sizes differ, else the byte comparison (negative, 0,
    // positive). When the contents differ, the given counters receive the
    // number of differing bytes and of differing bits.
    int compare(const Handle& other, uint64_t* differingBytes = nullptr, uint64_t* differingBits = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace Common
