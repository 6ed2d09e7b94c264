#pragma once

// Test memory for the kernels: a window of bytes starting a chosen number of
// bytes past a 16-byte boundary, between two inaccessible guard pages, so
// that a kernel reading or writing well outside its range faults at once.
// The window ends fewer than 16 bytes before the guard page that follows it
// (exactly at it when offset + size is a multiple of 16, so a test that runs
// every offset meets the flush case for each size); the bytes between the
// window and the guard pages hold canaries, so a stray write that stays short
// of a guard page is caught by guardsIntact().

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace PrimitivesTest {

class GuardedBuffer
{
public:
    // offset: the window's address modulo 16 (values from 16 on count modulo 16).
    GuardedBuffer(size_t bytes, size_t offset) : m_bytes(bytes)
    {
        const size_t page = pageSize();
        m_dataPages = (bytes + 16 + page - 1) / page;
        m_mapping = Pool::take(m_dataPages);
        uint8_t* dataEnd = dataStart() + m_dataPages * page;
        const size_t pad = (32 - (bytes + offset) % 16) % 16;
        m_start = size_t(dataEnd - pad - bytes - dataStart());
        for (size_t i = 0; i < m_dataPages * page; ++i)
            dataStart()[i] = canary(i);
    }

    ~GuardedBuffer()
    {
        if (m_mapping)
            Pool::give(m_mapping, m_dataPages);
    }

    GuardedBuffer(GuardedBuffer&& other) noexcept
        : m_bytes(other.m_bytes), m_dataPages(other.m_dataPages),
          m_mapping(std::exchange(other.m_mapping, nullptr)), m_start(other.m_start)
    {
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(GuardedBuffer&&) = delete;

    uint8_t* data() { return dataStart() + m_start; }
    const uint8_t* data() const { return dataStart() + m_start; }
    template <typename T>
    T* as()
    {
        return reinterpret_cast<T*>(data());
    }
    size_t size() const { return m_bytes; }

    bool guardsIntact() const
    {
        for (size_t i = 0; i < m_start; ++i)
            if (dataStart()[i] != canary(i))
                return false;
        for (size_t i = m_start + m_bytes; i < m_dataPages * pageSize(); ++i)
            if (dataStart()[i] != canary(i))
                return false;
        return true;
    }

    void fillRandom(uint32_t seed)
    {
        std::mt19937 rng(seed);
        for (size_t i = 0; i < m_bytes; ++i)
            data()[i] = uint8_t(rng());
    }

    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(data(), data() + m_bytes); }

    static size_t pageSize()
    {
        static const size_t size = size_t(sysconf(_SC_PAGESIZE));
        return size;
    }

private:
    // Mappings of one guard page, the data pages and another guard page. The
    // tests make hundreds of thousands of buffers, so small mappings are kept
    // for reuse rather than mapped and protected each time.
    class Pool
    {
    public:
        static uint8_t* take(size_t dataPages)
        {
            auto& list = entries();
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].first == dataPages) {
                    uint8_t* m = list[i].second;
                    list[i] = list.back();
                    list.pop_back();
                    return m;
                }
            const size_t page = pageSize();
            void* m = mmap(nullptr, (dataPages + 2) * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (m == MAP_FAILED)
                throw std::runtime_error("guarded buffer: mmap failed");
            uint8_t* base = static_cast<uint8_t*>(m);
            if (mprotect(base + page, dataPages * page, PROT_READ | PROT_WRITE) != 0)
                throw std::runtime_error("guarded buffer: mprotect failed");
            return base;
        }

        static void give(uint8_t* mapping, size_t dataPages)
        {
            auto& list = entries();
            if (dataPages <= kPooledPages && list.size() < kPooled)
                list.emplace_back(dataPages, mapping);
            else
                munmap(mapping, (dataPages + 2) * pageSize());
        }

    private:
        static constexpr size_t kPooled = 64;
        static constexpr size_t kPooledPages = 16;

        struct Entries : std::vector<std::pair<size_t, uint8_t*>>
        {
            ~Entries()
            {
                for (auto& e : *this)
                    munmap(e.second, (e.first + 2) * pageSize());
            }
        };

        static Entries& entries()
        {
            thread_local Entries list;
            return list;
        }
    };

    static uint8_t canary(size_t i) { return uint8_t(0xA5 ^ (i * 7)); }

    uint8_t* dataStart() const { return m_mapping + pageSize(); }

    size_t m_bytes;
    size_t m_dataPages = 0;
    uint8_t* m_mapping = nullptr;
    size_t m_start = 0;
};

// memcmp for ranges that may be empty (an empty vector's data() may be null,
// which memcmp must not be given).
inline bool sameBytes(const void* a, const void* b, size_t n)
{
    return n == 0 || std::memcmp(a, b, n) == 0;
}

inline std::vector<uint8_t> randomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = uint8_t(rng());
    return v;
}

// Sizes around a vector block of `block` bytes: small ones, then one below,
// at and above one, two and three blocks plus a few odd lengths.
inline std::vector<size_t> sizesAround(size_t block)
{
    std::vector<size_t> sizes = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33};
    for (size_t k = 1; k <= 3; ++k)
        for (long d = -1; d <= 1; ++d)
            sizes.push_back(k * block + d);
    sizes.push_back(5 * block + 13);
    return sizes;
}

} // namespace PrimitivesTest
