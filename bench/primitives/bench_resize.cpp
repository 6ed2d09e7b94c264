// Nearest and linear resizing of whole frames (1080p to 4K, 4K to 1080p and
// 1080p to 1440p) through the resize kernel table, beside cv::resize
// (INTER_NEAREST, INTER_LINEAR) and libyuv's scalers (kFilterNone,
// kFilterBilinear); cubic and cubic Lagrange resizing (1080p to 4K and back)
// beside cv::resize with INTER_CUBIC. All on one thread. The tables are built once per
// geometry, outside the timed loop (BM_buildLinearTables times that). Time
// per iteration is time per frame. This compares speed only: the sampling
// and the fixed-point precision differ between the three.

#include "bench_support.h"

#include "primitives/resize_kernel_table.h"
#include "tests/primitives/resize_tables.h"

#include <vector>

#ifdef QUARN_BENCH_OPENCV
#include <opencv2/imgproc.hpp>
#endif
#ifdef QUARN_BENCH_LIBYUV
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>
#include <libyuv/scale_rgb.h>
#endif

using namespace Primitives;
using namespace PrimitivesBench;

namespace {

struct Geometry
{
    int srcWidth, srcHeight, dstWidth, dstHeight;
};

Geometry geometryOf(const benchmark::State& state)
{
    return {int(state.range(0)), int(state.range(1)), int(state.range(2)), int(state.range(3))};
}

void resizeArgs(benchmark::internal::Benchmark* b)
{
    // Three geometries: 1080p up to 4K, 4K down to 1080p, and 1080p up to 1440p. The order of each
    // row matches geometryOf, and every run is reported in milliseconds.
    b->Args({1920, 1080, 3840, 2160})->Args({3840, 2160, 1920, 1080})->Args({1920, 1080, 2560, 1440});
    b->Unit(benchmark::kMillisecond);
}

void setFrameBytes(benchmark::State& state, size_t dstBytes)
{
    // Throughput counts destination bytes only, one full output frame per iteration. An 8-bit
    // three-channel 4K output adds 3840 * 2160 * 3 bytes per frame; the source size does not enter
    // the figure.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dstBytes));
}

// Entry numbers of the vector group; the plain twin is 48 further on.
template <typename T> constexpr int typeIndex()
{
    // Every type other than uint8_t and uint16_t maps to 2, so float lands there. The index is
    // added to a base entry, so the three element types of one kernel sit next to each other.
    return std::is_same<T, uint8_t>::value ? 0 : std::is_same<T, uint16_t>::value ? 1 : 2;
}

template <int Channels> constexpr int nearestEntry(int type)
{
    // A three-channel kernel starts at 1, one channel at 5, and every other channel count (here
    // four) at 9. For example, uint16_t with three channels gives entry 2, and uint8_t with four
    // channels gives entry 9.
    return (Channels == 3 ? 1 : Channels == 1 ? 5 : 9) + type;
}

template <typename T, int Channels> void BM_resizeNearest(benchmark::State& state)
{
    const Geometry g = geometryOf(state);
    // Steps are counted in elements, not bytes, and rows are packed with no padding. A 1920-wide
    // three-channel source therefore has srcStep 5760.
    const int srcStep = g.srcWidth * Channels, dstStep = g.dstWidth * Channels;
    // Both frames come from Buffer, so they start as seeded random bytes and are 64-byte aligned.
    // Only the destination size feeds the byte counter.
    Buffer src(size_t(srcStep) * g.srcHeight * sizeof(T)), dst(size_t(dstStep) * g.dstHeight * sizeof(T));
    // The tables are built once, before the timed loop. Row entries come from nearestIndices
    // scaled by srcStep, and column entries are scaled by Channels, so both index elements of the
    // source.
    const std::vector<int32_t> rows =
        PrimitivesTest::offsetsOf(PrimitivesTest::nearestIndices(g.srcHeight, g.dstHeight), srcStep);
    const std::vector<int32_t> cols =
        PrimitivesTest::offsetsOf(PrimitivesTest::nearestIndices(g.srcWidth, g.dstWidth), Channels);
    // The entry is fixed at compile time from the type and channel count, and the same entry is
    // fetched from the table on every iteration.
    const int entry = nearestEntry<Channels>(typeIndex<T>());
    for (auto _ : state) {
        // Channels is a template constant, so only one branch survives per instantiation. The
        // three-channel kernel has its own signature, with a trailing channel count of 3.
        if (Channels == 3)
            resizeKernel<ResizeNearestC3<T>>(entry)(src.as<T>(), dst.as<T>(), dstStep, g.dstWidth,
                                                    g.dstHeight, rows.data(), cols.data(), 3);
        else
            resizeKernel<ResizeNearest<T>>(entry)(src.as<T>(), dst.as<T>(), dstStep, g.dstWidth, g.dstHeight,
                                                  rows.data(), cols.data());
        // Without this barrier the kernel's writes to dst could be treated as dead, and the timed
        // work could shrink.
        benchmark::ClobberMemory();
    }
    setFrameBytes(state, dst.size());
}
BENCHMARK_TEMPLATE(BM_resizeNearest, uint8_t, 1)->Apply(resizeArgs);
BENCHMARK_TEMPLATE(BM_resizeNearest, uint8_t, 3)->Apply(resizeArgs);
BENCHMARK_TEMPLATE(BM_resizeNearest, uint8_t, 4)->Apply(resizeArgs);
BENCHMARK_TEMPLATE(BM_resizeNearest, uint16_t, 3)->Apply(resizeArgs);
BENCHMARK_TEMPLATE(BM_resizeNearest, uint16_t, 1)->Apply(resizeArgs);
BENCHMARK_TEMPLATE(BM_resizeNearest, float, 1)->Apply(resizeArgs);

// Maps a pixel type to the weight type and the intermediate row element type used by the linear
// kernels. 8-bit pixels go through int16_t rows, 16-bit pixels stay uint16_t, and float uses float
// for both.
template <typename T> struct LinearTypes;
template <> struct LinearTypes<uint8_t>
{
    using Weight = uint16_t;
    using Element = int16_t;
};
template <> struct LinearTypes<uint16_t>
{
    using Weight = uint16_t;
    using Element = uint16_t;
};
template <> struct LinearTypes<float>
{
    using Weight = float;
    using Element = float;
};

// Group 0 is the vector group, 48 the plain group.
template <typename T, int Channels, int Group> void BM_resizeLinear(benchmark::State& state)
{
    using W = typename LinearTypes<T>::Weight;
    using B = typename LinearTypes<T>::Element;
    const Geometry g = geometryOf(state);
    const int srcStep = g.srcWidth * Channels, dstStep = g.dstWidth * Channels;
    Buffer src(size_t(srcStep) * g.srcHeight * sizeof(T)), dst(size_t(dstStep) * g.dstHeight * sizeof(T));
    // Only float frames are refilled, with the values 0..250. This replaces arbitrary random bit
    // patterns with ordinary finite numbers. Integer frames keep their random bytes.
    if (std::is_floating_point<T>::value)
        for (size_t i = 0; i < src.size() / sizeof(T); ++i)
            src.as<T>()[i] = T(i % 251);
    // The offsets and weights are built outside the loop, so their cost is left out here;
    // BM_buildLinearTables measures it separately.
    const auto t =
        PrimitivesTest::linearTables<W>(g.srcWidth, g.srcHeight, g.dstWidth, g.dstHeight, srcStep, Channels);
    // Two scratch rows of dstStep + 1 elements of type B each. They are passed to every kernel
    // call in the order buffer0, then buffer1.
    Buffer buffer0(size_t(dstStep + 1) * sizeof(B)), buffer1(size_t(dstStep + 1) * sizeof(B));
    const int type = typeIndex<T>();
    for (auto _ : state) {
        // For one channel the entry is 17 + type + Group, otherwise 13 + type + Group. For
        // example, uint16_t with one channel in the plain group gives 17 + 1 + 48 = 66, and
        // uint8_t with four channels in the vector group gives 13.
        if (Channels == 1)
            resizeKernel<ResizeLinearC1<T, W, W, B>>(17 + type + Group)(
                src.as<T>(), dst.as<T>(), srcStep, dstStep, g.dstWidth, g.dstHeight, t.rowOffsets.data(),
                t.colOffsets.data(), t.rowWeights.data(), t.colWeights.data(), buffer0.as<B>(),
                buffer1.as<B>());
        else
            resizeKernel<ResizeLinearCn<T, W, W, B>>(13 + type + Group)(
                src.as<T>(), dst.as<T>(), srcStep, dstStep, g.dstWidth, g.dstHeight, t.rowOffsets.data(),
                t.colOffsets.data(), t.rowWeights.data(), t.colWeights.data(), buffer0.as<B>(),
                buffer1.as<B>(), Channels, Channels);
        benchmark::ClobberMemory();
    }
    setFrameBytes(state, dst.size());
}
// Each type and channel count is registered twice, once with Group 0 and once with Group 48, so
// the two kernel groups are timed on the same geometries.
BENCHMARK_TEMPLATE(BM_resizeLinear, uint8_t, 1, 0)->Apply(resizeArgs);
BENCHMARK_TEMPLATE(BM_resizeLinear, uint8_t, 1, 48)->Apply(resizeArgs);
BENCHMARK_TEMPLATE(BM_resizeLinear, uint8_t, 3, 0)->Apply(resizeArgs);
BENCHMARK_TEMPLATE(BM_resizeLinear, uint8_t, 3, 48)->Apply(resizeArgs);
BENCHMARK_TEMPLATE(BM_resizeLinear, uint8_t, 4, 0)->Apply(resizeArgs);
BENCHMARK_TEMPLATE(BM_resizeLinear, uint8_t, 4, 48)->Apply(resizeArgs);
BENCHMARK_TEMPLATE(BM_resizeLinear, uint16_t, 1, 0)->Apply(resizeArgs);
BENCHMARK_TEMPLATE(BM_resizeLinear, uint16_t, 1, 48)->Apply(resizeArgs);
BENCHMARK_TEMPLATE(BM_resizeLinear, float, 1, 0)->Apply(resizeArgs);
BENCHMARK_TEMPLATE(BM_resizeLinear, float, 1, 48)->Apply(resizeArgs);

// Only the 4K up and down geometries are used. cvArgs drops the 2560-wide case for INTER_CUBIC in
// the same way, so the cubic comparisons line up.
void fourTapArgs(benchmark::internal::Benchmark* b)
{
    b->Args({1920, 1080, 3840, 2160})->Args({3840, 2160, 1920, 1080});
    b->Unit(benchmark::kMillisecond);
}

// Cubic (Lagrange false) or cubic Lagrange (true) kernels, vector group
// (Group 0) or plain group (48); the tables built once per geometry.
template <typename T, int Channels, int Group, bool Lagrange> void BM_resizeFourTap(benchmark::State& state)
{
    const Geometry g = geometryOf(state);
    const int srcStep = g.srcWidth * Channels, dstStep = g.dstWidth * Channels;
    Buffer src(size_t(srcStep) * g.srcHeight * sizeof(T)), dst(size_t(dstStep) * g.dstHeight * sizeof(T));
    if (std::is_floating_point<T>::value)
        for (size_t i = 0; i < src.size() / sizeof(T); ++i)
            src.as<T>()[i] = T(i % 251);
    const auto t =
        PrimitivesTest::cubicTables(g.srcWidth, g.srcHeight, g.dstWidth, g.dstHeight, srcStep, Channels);
    // One set of cubic tables serves both kernels. The Lagrange variant reads the fraction arrays
    // and the cubic variant reads the weight arrays, while the offsets are shared.
    const float* rowWeights = Lagrange ? t.rowFractions.data() : t.rowWeights.data();
    const float* colWeights = Lagrange ? t.colFractions.data() : t.colWeights.data();
    // Four scratch buffers of dstStep * 4 bytes, which is dstStep floats each. They are handed to
    // the kernel as float rows in index order.
    std::vector<Buffer> buffers;
    for (int k = 0; k < 4; ++k)
        buffers.emplace_back(size_t(dstStep) * 4);
    const int type = typeIndex<T>();
    // The one-channel entry follows the multi-channel one, 4 entries later for cubic and 3 for
    // Lagrange. For example, cubic uint16_t in the vector group gives cn = 22 and c1 = 26, and
    // Lagrange float in the plain group gives cn = 87 and c1 = 90.
    const int cn = (Lagrange ? 37 : 21) + type + Group, c1 = cn + (Lagrange ? 3 : 4);
    for (auto _ : state) {
        if (Channels == 1)
            resizeKernel<ResizeCubicC1<T>>(c1)(
                src.as<T>(), dst.as<T>(), srcStep, dstStep, g.dstWidth, g.dstHeight, t.rowOffsets.data(),
                t.colOffsets.data(), rowWeights, colWeights, buffers[0].as<float>(), buffers[1].as<float>(),
                buffers[2].as<float>(), buffers[3].as<float>());
        else
            resizeKernel<ResizeCubicCn<T>>(cn)(
                src.as<T>(), dst.as<T>(), srcStep, dstStep, g.dstWidth, g.dstHeight, t.rowOffsets.data(),
                t.colOffsets.data(), rowWeights, colWeights, buffers[0].as<float>(), buffers[1].as<float>(),
                buffers[2].as<float>(), buffers[3].as<float>(), Channels, Channels);
        benchmark::ClobberMemory();
    }
    setFrameBytes(state, dst.size());
}
BENCHMARK_TEMPLATE(BM_resizeFourTap, uint8_t, 1, 0, false)->Apply(fourTapArgs);
BENCHMARK_TEMPLATE(BM_resizeFourTap, uint8_t, 1, 48, false)->Apply(fourTapArgs);
BENCHMARK_TEMPLATE(BM_resizeFourTap, uint8_t, 3, 0, false)->Apply(fourTapArgs);
BENCHMARK_TEMPLATE(BM_resizeFourTap, uint8_t, 3, 48, false)->Apply(fourTapArgs);
BENCHMARK_TEMPLATE(BM_resizeFourTap, uint8_t, 4, 0, false)->Apply(fourTapArgs);
BENCHMARK_TEMPLATE(BM_resizeFourTap, uint8_t, 4, 48, false)->Apply(fourTapArgs);
BENCHMARK_TEMPLATE(BM_resizeFourTap, uint16_t, 1, 0, false)->Apply(fourTapArgs);
BENCHMARK_TEMPLATE(BM_resizeFourTap, uint16_t, 1, 48, false)->Apply(fourTapArgs);
BENCHMARK_TEMPLATE(BM_resizeFourTap, float, 1, 0, false)->Apply(fourTapArgs);
BENCHMARK_TEMPLATE(BM_resizeFourTap, float, 1, 48, false)->Apply(fourTapArgs);
BENCHMARK_TEMPLATE(BM_resizeFourTap, uint8_t, 1, 0, true)->Apply(fourTapArgs);
BENCHMARK_TEMPLATE(BM_resizeFourTap, uint8_t, 1, 48, true)->Apply(fourTapArgs);
BENCHMARK_TEMPLATE(BM_resizeFourTap, uint8_t, 3, 0, true)->Apply(fourTapArgs);
BENCHMARK_TEMPLATE(BM_resizeFourTap, uint8_t, 3, 48, true)->Apply(fourTapArgs);
BENCHMARK_TEMPLATE(BM_resizeFourTap, uint8_t, 4, 0, true)->Apply(fourTapArgs);
BENCHMARK_TEMPLATE(BM_resizeFourTap, uint8_t, 4, 48, true)->Apply(fourTapArgs);
BENCHMARK_TEMPLATE(BM_resizeFourTap, uint16_t, 1, 0, true)->Apply(fourTapArgs);
BENCHMARK_TEMPLATE(BM_resizeFourTap, uint16_t, 1, 48, true)->Apply(fourTapArgs);
BENCHMARK_TEMPLATE(BM_resizeFourTap, float, 1, 0, true)->Apply(fourTapArgs);
BENCHMARK_TEMPLATE(BM_resizeFourTap, float, 1, 48, true)->Apply(fourTapArgs);

// What a caller pays once per geometry: offsets and 14-bit weights.
void BM_buildLinearTables(benchmark::State& state)
{
    // The tables are built for a four-channel layout with uint16_t weights, and the build is the
    // only work timed in the loop.
    const Geometry g = geometryOf(state);
    for (auto _ : state) {
        auto t = PrimitivesTest::linearTables<uint16_t>(g.srcWidth, g.srcHeight, g.dstWidth, g.dstHeight,
                                                        g.srcWidth * 4, 4);
        // Keeping the weights pointer observable stops the compiler from discarding the whole
        // build. The tables are rebuilt on every iteration.
        benchmark::DoNotOptimize(t.colWeights.data());
    }
}
// This reuses the three resize geometries but reports in microseconds, because building tables is
// much cheaper than resizing a frame.
BENCHMARK(BM_buildLinearTables)->Apply(resizeArgs)->Unit(benchmark::kMicrosecond);

#ifdef QUARN_BENCH_OPENCV

// range(4): the OpenCV type, range(5): the interpolation.
void BM_cvResize(benchmark::State& state)
{
    const Geometry g = geometryOf(state);
    // cv::Mat takes rows (height) before columns (width). The type comes from range(4), so one
    // function covers every depth and channel count.
    cv::Mat src(g.srcHeight, g.srcWidth, int(state.range(4))),
        dst(g.dstHeight, g.dstWidth, int(state.range(4)));
    // Fills the source with uniform values from 0 up to, but not including, 200.
    cv::randu(src, 0, 200);
    for (auto _ : state) {
        // The output size is taken from dst, so the scale factors are passed as 0. The
        // interpolation comes from range(5).
        cv::resize(src, dst, dst.size(), 0, 0, int(state.range(5)));
        benchmark::ClobberMemory();
    }
    // Counts the destination's bytes in the same way as setFrameBytes does for the kernel runs.
    setFrameBytes(state, dst.total() * dst.elemSize());
}

void cvArgs(benchmark::internal::Benchmark* b)
{
    const int geometries[3][4] = {
        {1920, 1080, 3840, 2160}, {3840, 2160, 1920, 1080}, {1920, 1080, 2560, 1440}};
    // Three interpolations times five types times three geometries, minus the five cubic 1440p
    // cases, gives 40 runs.
    for (int interpolation : {cv::INTER_NEAREST, cv::INTER_LINEAR, cv::INTER_CUBIC})
        for (int type : {CV_8UC1, CV_8UC3, CV_8UC4, CV_16UC1, CV_32FC1})
            for (const auto& g : geometries)
                if (interpolation != cv::INTER_CUBIC || g[2] != 2560)
                    b->Args({g[0], g[1], g[2], g[3], type, interpolation});
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_cvResize)->Apply(cvArgs);

#endif

#ifdef QUARN_BENCH_LIBYUV

// range(4): samples a pixel (1, 3 or 4; 16 for 16-bit one-channel),
// range(5): the libyuv filter mode.
void BM_libyuvScale(benchmark::State& state)
{
    const Geometry g = geometryOf(state);
    const int kind = int(state.range(4));
    const auto filter = libyuv::FilterMode(state.range(5));
    // Kind 16 is one 16-bit sample per pixel, so 2 bytes. The other kinds are already bytes per
    // pixel.
    const size_t bytes = kind == 16 ? 2 : size_t(kind);
    Buffer src(size_t(g.srcWidth) * g.srcHeight * bytes), dst(size_t(g.dstWidth) * g.dstHeight * bytes);
    // These strides are in bytes and are used by the 8-bit scalers only.
    const int srcStride = int(g.srcWidth * bytes), dstStride = int(g.dstWidth * bytes);
    for (auto _ : state) {
        switch (kind) {
        case 1:
            libyuv::ScalePlane(src.data(), srcStride, g.srcWidth, g.srcHeight, dst.data(), dstStride,
                               g.dstWidth, g.dstHeight, filter);
            break;
        case 3:
            libyuv::RGBScale(src.data(), srcStride, g.srcWidth, g.srcHeight, dst.data(), dstStride,
                             g.dstWidth, g.dstHeight, filter);
            break;
        case 4:
            libyuv::ARGBScale(src.data(), srcStride, g.srcWidth, g.srcHeight, dst.data(), dstStride,
                              g.dstWidth, g.dstHeight, filter);
            break;
        default:
            // The 16-bit scaler takes strides in uint16_t elements, so the widths are passed as
            // the strides instead of the byte strides above.
            libyuv::ScalePlane_16(src.as<uint16_t>(), g.srcWidth, g.srcWidth, g.srcHeight, dst.as<uint16_t>(),
                                  g.dstWidth, g.dstWidth, g.dstHeight, filter);
            break;
        }
        benchmark::ClobberMemory();
    }
    setFrameBytes(state, dst.size());
}

void libyuvArgs(benchmark::internal::Benchmark* b)
{
    const int geometries[3][4] = {
        {1920, 1080, 3840, 2160}, {3840, 2160, 1920, 1080}, {1920, 1080, 2560, 1440}};
    // Two filters times four kinds times three geometries gives 24 runs, with no geometry
    // excluded.
    for (int filter : {int(libyuv::kFilterNone), int(libyuv::kFilterBilinear)})
        for (int kind : {1, 3, 4, 16})
            for (const auto& g : geometries)
                b->Args({g[0], g[1], g[2], g[3], kind, filter});
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_libyuvScale)->Apply(libyuvArgs);

#endif

} // namespace
