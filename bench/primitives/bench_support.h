#pragma once

// Buffers and frame sizes shared by the primitives benchmarks.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#ifdef QUARN_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace PrimitivesBench {

struct Frame
{
    int width;
    int height;
};

constexpr Frame kFrame1080p = {1920, 1080};
constexpr Frame kFrame4K = {3840, 2160};

// Byte counts of the "large array" runs: about an 8u C4 1080p frame, a 4K
// one, and one far beyond any cache.
constexpr int64_t kLargeArrays[] = {1920 * 1080 * 4, 3840 * 2160 * 4, 256 << 20};

struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};

// A 64-byte-aligned buffer of random bytes.
class Buffer
{
public:
    explicit Buffer(size_t bytes, uint32_t seed = 1)
        : m_bytes(bytes), m_data(static_cast<uint8_t*>(std::aligned_alloc(64, (bytes + 63) & ~size_t(63))))
    {
        std::mt19937 rng(seed);
        uint32_t* w = reinterpret_cast<uint32_t*>(m_data.get());
        for (size_t i = 0; i < bytes / 4; ++i)
            w[i] = rng();
        for (size_t i = bytes & ~size_t(3); i < bytes; ++i)
            m_data.get()[i] = uint8_t(rng());
    }
    uint8_t* data() { return m_data.get(); }
    template <typename T>
    T* as()
    {
        return reinterpret_cast<T*>(m_data.get());
    }
    size_t size() const { return m_bytes; }

private:
    size_t m_bytes;
    std::unique_ptr<uint8_t, FreeDeleter> m_data;
};

// A mask shaped like real image masks: a filled disc over the middle of the
// frame (non-zero inside), so most 16-byte blocks are wholly in or out.
inline Buffer discMask(const Frame& f)
{
    Buffer m(size_t(f.width) * f.height);
    const double cx = f.width / 2.0, cy = f.height / 2.0, r = f.height * 0.45;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const double dx = x - cx, dy = y - cy;
            m.data()[size_t(y) * f.width + x] = dx * dx + dy * dy <= r * r ? 0xFF : 0;
        }
    return m;
}

// A mask with no shape: each byte is 0 or not at random, so nearly every
// 16-byte block is partly selected.
inline Buffer scatteredMask(const Frame& f)
{
    Buffer m(size_t(f.width) * f.height, 7);
    for (size_t i = 0; i < m.size(); ++i)
        m.data()[i] = m.data()[i] & 1 ? m.data()[i] : 0;
    return m;
}

inline void frameArgs(benchmark::internal::Benchmark* b)
{
    b->Args({kFrame1080p.width, kFrame1080p.height})->Args({kFrame4K.width, kFrame4K.height});
}

inline void largeArrayArgs(benchmark::internal::Benchmark* b)
{
    for (int64_t bytes : kLargeArrays)
        b->Arg(bytes);
}

inline Frame frameOf(const benchmark::State& state)
{
    return {int(state.range(0)), int(state.range(1))};
}

} // namespace PrimitivesBench
