#pragma once

// Test memory placed flush against an inaccessible page, so that a kernel
// reading or writing even one byte past the end (or before the start) of its
// range faults at once instead of passing unnoticed.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace PrimitivesTest {

class PageGuardedBuffer
{
public:
    // Which side of the bytes the inaccessible page lies on.
    enum class Guard
    {
        After,
        Before
    };

    explicit PageGuardedBuffer(size_t bytes, Guard guard = Guard::After) : m_bytes(bytes)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t dataPages = (bytes + page - 1) / page + (bytes == 0 ? 1 : 0);
        m_mapped = (dataPages + 1) * page;
        void* base = mmap(nullptr, m_mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            throw std::runtime_error("mmap failed");
        m_base = static_cast<uint8_t*>(base);
        if (guard == Guard::After) {
            uint8_t* fence = m_base + dataPages * page;
            mprotect(fence, page, PROT_NONE);
            m_data = fence - bytes;
        } else {
            mprotect(m_base, page, PROT_NONE);
            m_data = m_base + page;
        }
        std::memset(m_data, 0, bytes);
    }
    ~PageGuardedBuffer() { munmap(m_base, m_mapped); }
    PageGuardedBuffer(const PageGuardedBuffer&) = delete;
    PageGuardedBuffer& operator=(const PageGuardedBuffer&) = delete;

    uint8_t* data() { return m_data; }
    template <typename T> T* as() { return reinterpret_cast<T*>(m_data); }
    size_t size() const { return m_bytes; }

private:
    size_t m_bytes;
    size_t m_mapped = 0;
    uint8_t* m_base = nullptr;
    uint8_t* m_data = nullptr;
};

} // namespace PrimitivesTest
