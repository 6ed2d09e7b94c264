#pragma once

// Test memory for the kernels: a window of bytes placed a chosen number of
// bytes past a 64-byte boundary, with canary bytes on both sides so that a
// kernel writing outside its range is caught.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace PrimitivesTest {

class GuardedBuffer
{
public:
    static constexpr size_t kGuard = 64;

    GuardedBuffer(size_t bytes, size_t offset) : m_bytes(bytes), m_storage(bytes + offset + 3 * kGuard)
    {
        const uintptr_t base = reinterpret_cast<uintptr_t>(m_storage.data());
        const size_t lead = ((base + kGuard - 1) & ~uintptr_t(kGuard - 1)) - base;
        m_start = lead + kGuard + offset;
        for (size_t i = 0; i < m_storage.size(); ++i)
            m_storage[i] = canary(i);
    }

    uint8_t* data() { return m_storage.data() + m_start; }
    const uint8_t* data() const { return m_storage.data() + m_start; }
    template <typename T>
    T* as()
    {
        return reinterpret_cast<T*>(data());
    }
    size_t size() const { return m_bytes; }

    bool guardsIntact() const
    {
        for (size_t i = 0; i < m_start; ++i)
            if (m_storage[i] != canary(i))
                return false;
        for (size_t i = m_start + m_bytes; i < m_storage.size(); ++i)
            if (m_storage[i] != canary(i))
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

private:
    static uint8_t canary(size_t i) { return uint8_t(0xA5 ^ (i * 7)); }

    size_t m_bytes;
    std::vector<uint8_t> m_storage;
    size_t m_start = 0;
};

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
