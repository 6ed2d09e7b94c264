// Six-tap resizing of whole frames (1080p to 4K and 4K to 1080p), the plain
// kernels and the folded-border kernels of both groups, beside cv::resize
// with INTER_LANCZOS4 (8 x 8 taps; there is no six-tap peer). One thread;
// time per iteration is time per frame. Speed only: the kernels differ.
// The plain six-tap kernels read a source padded by two pixels before and
// three after; the folded ones read the frame itself.

#include "bench_support.h"

#include "primitives/resize_kernel_table.h"
#include "primitives/resize_six_tap.h"
#include "primitives/resize_six_tap_border.h"
#include "primitives/six_tap_weights.h"

#include <cmath>
#include <type_traits>
#include <vector>

#ifdef QUARN_BENCH_OPENCV
#include <opencv2/imgproc.hpp>
#endif

using namespace Primitives;
using namespace PrimitivesBench;

namespace {

// One axis of a six-tap resize: an anchor index and six weights for each destination position.
struct SixTapAxis
{
    std::vector<int32_t> index; // anchor, clamped to the frame
    std::vector<float> weights; // six per position, 16-byte aligned storage
};

// Maps each destination centre onto the source with half-pixel alignment, x = (j + 0.5) * src /
// dst - 0.5. For 1080 to 2160, j = 0 gives x = -0.25, which is clamped to anchor 0 with fraction
// 0, and j = 1 gives anchor 0 with fraction 0.25. For 2160 to 1080, j = 0 gives anchor 0 with
// fraction 0.5.
SixTapAxis sixTapAxis(int srcSize, int dstSize)
{
    SixTapAxis axis;
    std::vector<float> fractions;
    for (int j = 0; j < dstSize; ++j) {
        const double x = (j + 0.5) * srcSize / dstSize - 0.5;
        int i = int(std::floor(x));
        double f = x - i;
        // An anchor outside the frame is pinned to the first or last pixel, and its fraction is
        // zeroed so the weights stay centred on that edge pixel.
        if (i < 0) {
            i = 0;
            f = 0;
        } else if (i > srcSize - 1) {
            i = srcSize - 1;
            f = 0;
        }
        axis.index.push_back(i);
        fractions.push_back(float(f));
    }
    // Six weights per destination position are derived from the fractions by sixTapWeights using
    // sixTapWeightTable.
    axis.weights.resize(6 * size_t(dstSize));
    sixTapWeights(fractions.data(), uint32_t(dstSize), axis.weights.data(), sixTapWeightTable);
    return axis;
}

template <typename T> constexpr int sixTapType()
{
    return std::is_same<T, uint8_t>::value ? 0 : (std::is_same<T, uint16_t>::value ? 1 : 2);
}

void sixTapArgs(benchmark::internal::Benchmark* b)
{
    b->Args({1920, 1080, 3840, 2160})->Args({3840, 2160, 1920, 1080});
    b->Unit(benchmark::kMillisecond);
}

// Folded false: resizeSixTap* on a padded source; true: resizeSixTapBorder*.
// Group 0 vector, 48 plain.
template <typename T, int Channels, int Group, bool Folded> void BM_resizeSixTap(benchmark::State& state)
{
    const int srcWidth = int(state.range(0)), srcHeight = int(state.range(1));
    const int dstWidth = int(state.range(2)), dstHeight = int(state.range(3));
    // The plain kernels get a frame padded by 2 pixels before and 3 after on each axis, hence the
    // extra 5 in width and height. The folded kernels get the frame unpadded.
    const int pad = Folded ? 0 : 2;
    const int paddedWidth = srcWidth + (Folded ? 0 : 5), paddedHeight = srcHeight + (Folded ? 0 : 5);
    // srcStep includes the padding, so the row offsets built from it step over the padded rows.
    const int srcStep = paddedWidth * Channels, dstStep = dstWidth * Channels;
    Buffer src(size_t(srcStep) * paddedHeight * sizeof(T)), dst(size_t(dstStep) * dstHeight * sizeof(T));
    if (std::is_floating_point<T>::value)
        for (size_t i = 0; i < src.size() / sizeof(T); ++i)
            src.as<T>()[i] = T(i % 251);
    const SixTapAxis rows = sixTapAxis(srcHeight, dstHeight), cols = sixTapAxis(srcWidth, dstWidth);
    std::vector<int32_t> rowOffsets, colOffsets;
    for (int32_t y : rows.index)
        rowOffsets.push_back(y * srcStep);
    for (int32_t x : cols.index)
        colOffsets.push_back(x * Channels);
    // origin points at pixel (0, 0) of the frame, two rows and two pixels into the padding. In the
    // folded case it is the start of the buffer.
    const T* origin = src.as<T>() + size_t(pad) * srcStep + pad * Channels;
    const int n = Channels == 1 ? 1 : Channels;
    std::vector<Buffer> buffers;
    for (int k = 0; k < 6; ++k)
        buffers.emplace_back(size_t(dstWidth) * n * sizeof(float) + 64);
    float* b[6];
    for (int k = 0; k < 6; ++k)
        b[k] = buffers[size_t(k)].as<float>();
    const int type = sixTapType<T>();
    // True when upscaling or keeping the height. Only the folded kernels receive it.
    const bool oneRowSteps = dstHeight >= srcHeight;
    for (auto _ : state) {
        // Entry bases are 46 for folded one-channel, 43 for folded multi-channel, 33 for plain
        // one-channel and 29 for plain multi-channel, each plus type plus Group. For example,
        // folded uint8_t with three channels in the plain group gives 43 + 0 + 48 = 91.
        if (Folded && Channels == 1)
            resizeKernel<ResizeSixTapBorderC1<T>>(46 + type + Group)(
                origin, dst.as<T>(), srcStep, dstStep, dstWidth, dstHeight, rowOffsets.data(),
                colOffsets.data(), rows.weights.data(), cols.weights.data(), b[0], b[1], b[2], b[3], b[4],
                b[5], 0, 0, srcWidth, srcHeight, oneRowSteps);
        else if (Folded)
            resizeKernel<ResizeSixTapBorderCn<T>>(43 + type + Group)(
                origin, dst.as<T>(), srcStep, dstStep, dstWidth, dstHeight, rowOffsets.data(),
                colOffsets.data(), rows.weights.data(), cols.weights.data(), b[0], b[1], b[2], b[3], b[4],
                b[5], 0, 0, srcWidth, srcHeight, oneRowSteps, Channels, Channels);
        else if (Channels == 1)
            resizeKernel<ResizeSixTapC1<T>>(33 + type +
                                            Group)(origin, dst.as<T>(), srcStep, dstStep, dstWidth, dstHeight,
                                                   rowOffsets.data(), colOffsets.data(), rows.weights.data(),
                                                   cols.weights.data(), b[0], b[1], b[2], b[3], b[4], b[5]);
        else
            resizeKernel<ResizeSixTapCn<T>>(29 + type + Group)(
                origin, dst.as<T>(), srcStep, dstStep, dstWidth, dstHeight, rowOffsets.data(),
                colOffsets.data(), rows.weights.data(), cols.weights.data(), b[0], b[1], b[2], b[3], b[4],
                b[5], Channels, Channels);
        // Keeps the destination writes observable, so the kernel call is not dropped from the
        // timed loop.
        benchmark::ClobberMemory();
    }
    // Throughput counts destination bytes only, one output frame per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dst.size()));
}

// Registers four variants per type and channel count: plain and folded, each in the vector group
// and the plain group.
#define SIX_TAP_BENCH(T, C)                                                                                  \
    BENCHMARK_TEMPLATE(BM_resizeSixTap, T, C, 0, false)->Apply(sixTapArgs);                                  \
    BENCHMARK_TEMPLATE(BM_resizeSixTap, T, C, 48, false)->Apply(sixTapArgs);                                 \
    BENCHMARK_TEMPLATE(BM_resizeSixTap, T, C, 0, true)->Apply(sixTapArgs);                                   \
    BENCHMARK_TEMPLATE(BM_resizeSixTap, T, C, 48, true)->Apply(sixTapArgs)

SIX_TAP_BENCH(uint8_t, 1);
SIX_TAP_BENCH(uint8_t, 3);
SIX_TAP_BENCH(uint8_t, 4);
SIX_TAP_BENCH(uint16_t, 1);
SIX_TAP_BENCH(float, 1);

#ifdef QUARN_BENCH_OPENCV

void BM_cvResizeLanczos4(benchmark::State& state)
{
    const int type = int(state.range(4));
    // cv::Mat takes rows first, so range(1) and range(3) are the heights.
    cv::Mat src(int(state.range(1)), int(state.range(0)), type),
        dst(int(state.range(3)), int(state.range(2)), type);
    // Fills the source with uniform values from 0 up to, but not including, 200.
    cv::randu(src, 0, 200);
    for (auto _ : state) {
        cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_LANCZOS4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dst.total() * dst.elemSize()));
}

void lanczosArgs(benchmark::internal::Benchmark* b)
{
    // Five types times the two six-tap geometries gives 10 runs.
    for (int type : {CV_8UC1, CV_8UC3, CV_8UC4, CV_16UC1, CV_32FC1}) {
        b->Args({1920, 1080, 3840, 2160, type});
        b->Args({3840, 2160, 1920, 1080, type});
    }
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_cvResizeLanczos4)->Apply(lanczosArgs);

#endif

} // namespace
