// Throughput of the byte buffer's kernels (zero, 8-bit fill, 32-bit fill,
// 32-bit byte swap) against memset and plain loops, at a size that fits the
// first-level cache, one that fits the last-level cache and one far beyond it
// (where the fills switch to non-temporal stores on processors that report
// their cache size). Reported in bytes/second.

#include "Common/common/buffer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>

namespace {

using Kernel = std::function<void(Common::Buffer& buffer, std::size_t size)>;

void measure(benchmark::State& state, const Kernel& kernel)
{
    const auto size = std::size_t(state.range(0));
    auto buffer = Common::Buffer::create(size);
    std::memset(buffer->data(), 1, size); // fault the pages in before timing
    for (auto _ : state) {
        kernel(*buffer, size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

uint32_t* words(Common::Buffer& buffer)
{
    return reinterpret_cast<uint32_t*>(buffer.data());
}

const bool registered = [] {
    const std::pair<const char*, Kernel> kernels[] = {
        {"BufferZero", [](Common::Buffer& b, std::size_t) { b.zero(); }},
        {"MemsetZero", [](Common::Buffer& b, std::size_t n) { std::memset(b.data(), 0, n); }},
        {"BufferFillChar", [](Common::Buffer& b, std::size_t) { b.fillChar(0x5A); }},
        {"MemsetFill", [](Common::Buffer& b, std::size_t n) { std::memset(b.data(), 0x5A, n); }},
        {"BufferFill32", [](Common::Buffer& b, std::size_t) { b.fill32(0x11223344u); }},
        {"LoopFill32",
         [](Common::Buffer& b, std::size_t n) {
             uint32_t* w = words(b);
             for (std::size_t i = 0; i < n / 4; ++i)
                 w[i] = 0x11223344u;
         }},
        {"BufferSwap32", [](Common::Buffer& b, std::size_t) { b.swapBytes32(); }},
        {"LoopSwap32",
         [](Common::Buffer& b, std::size_t n) {
             uint32_t* w = words(b);
             for (std::size_t i = 0; i < n / 4; ++i)
                 w[i] = __builtin_bswap32(w[i]);
         }},
    };
    for (const auto& [name, kernel] : kernels) {
        auto* bench = benchmark::RegisterBenchmark(
            name, [kernel = kernel](benchmark::State& state) { measure(state, kernel); });
        for (int64_t size : {int64_t(4) << 10, int64_t(1) << 20, int64_t(64) << 20})
            bench->Arg(size);
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
