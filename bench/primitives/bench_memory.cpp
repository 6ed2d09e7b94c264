// Copies, fills and masked writes against memcpy, memset and OpenCV.

#include "bench_support.h"

#include "primitives/copy_words32.h"
#include "primitives/fill_pattern.h"
#include "primitives/set_masked.h"

using namespace Primitives;
using namespace PrimitivesBench;

namespace {

// memcpy of n bytes is the yardstick for the copy kernels below. n comes from largeArrayArgs as
// range(0).
void BM_memcpy(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    Buffer src(n), dst(n);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_memcpy)->Apply(largeArrayArgs);

void BM_copyWords32(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    Buffer src(n), dst(n);
    for (auto _ : state) {
        // The count is in 32-bit words, n / 4, while the bytes processed still count n.
        copyWords32(src.as<uint32_t>(), dst.as<uint32_t>(), int32_t(n / 4));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_copyWords32)->Apply(largeArrayArgs);

void BM_copyWords32Plain(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    Buffer src(n), dst(n);
    for (auto _ : state) {
        // Takes the same arguments as copyWords32, so the two rows compare directly.
        copyWords32Plain(src.as<uint32_t>(), dst.as<uint32_t>(), int32_t(n / 4));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_copyWords32Plain)->Apply(largeArrayArgs);

void BM_copyBlock(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    // range(1) is 0 or 1 and is passed to copyBlock as its last argument. ArgsProduct crosses the
    // first three kLargeArrays sizes with {0, 1}, six runs in all.
    const uint32_t streaming = uint32_t(state.range(1));
    Buffer src(n), dst(n);
    for (auto _ : state) {
        copyBlock(src.data(), dst.data(), uint32_t(n), streaming);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_copyBlock)->ArgsProduct({{kLargeArrays[0], kLargeArrays[1], kLargeArrays[2]}, {0, 1}});

void BM_memset(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    Buffer dst(n);
    for (auto _ : state) {
        // 0x5A is also the first byte of every fill pattern below.
        std::memset(dst.data(), 0x5A, n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_memset)->Apply(largeArrayArgs);

// Fill is the kernel and Element its element size in bytes: 1, 4, 3, 6 or 12 in the registrations.
template <void (*Fill)(const void*, void*, uint32_t, uint32_t), size_t Element>
void BM_fillPattern(benchmark::State& state)
{
    // n is rounded down to whole elements. With Element 12, a size of 1,000,000 becomes 83,333 ×
    // 12 = 999,996.
    const size_t n = size_t(state.range(0)) / Element * Element;
    const uint32_t streaming = uint32_t(state.range(1));
    Buffer dst(n);
    // The 128 bytes repeat with period Element; for Element 3 they run 0x5A, 0x5B, 0x5C, 0x5A, and
    // so on. 128 bytes hold more than one element for every registered size.
    uint8_t pattern[128];
    for (size_t i = 0; i < sizeof pattern; ++i)
        pattern[i] = uint8_t(0x5A + i % Element);
    for (auto _ : state) {
        Fill(pattern, dst.data(), uint32_t(n), streaming);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK_TEMPLATE(BM_fillPattern, fillPattern8uC1, 1)
    ->ArgsProduct({{kLargeArrays[0], kLargeArrays[1], kLargeArrays[2]}, {0, 1}});
BENCHMARK_TEMPLATE(BM_fillPattern, fillPattern32C1, 4)
    ->ArgsProduct({{kLargeArrays[0], kLargeArrays[1], kLargeArrays[2]}, {0, 1}});
BENCHMARK_TEMPLATE(BM_fillPattern, fillPattern8uC3, 3)
    ->ArgsProduct({{kLargeArrays[0], kLargeArrays[1], kLargeArrays[2]}, {0, 1}});
BENCHMARK_TEMPLATE(BM_fillPattern, fillPattern16C3, 6)
    ->ArgsProduct({{kLargeArrays[0], kLargeArrays[1], kLargeArrays[2]}, {0, 1}});
BENCHMARK_TEMPLATE(BM_fillPattern, fillPattern32C3, 12)
    ->ArgsProduct({{kLargeArrays[0], kLargeArrays[1], kLargeArrays[2]}, {0, 1}});

// range(2) of the masked writes: the mask's shape.
enum MaskShape
{
    Disc = 0,
    Scattered = 1
};

// shapeArg names the range slot that holds the shape: 2 for the primitives, 3 for the OpenCV
// peers, whose range(2) is the type. Scattered selects scatteredMask; any other value gives the
// disc.
Buffer maskOf(const benchmark::State& state, int shapeArg)
{
    return state.range(shapeArg) == Scattered ? scatteredMask(frameOf(state)) : discMask(frameOf(state));
}

void maskedArgs(benchmark::internal::Benchmark* b)
{
    // Four runs: each frame with each shape, appended as width, height, shape.
    for (const Frame f : {kFrame1080p, kFrame4K})
        for (const int shape : {Disc, Scattered})
            b->Args({f.width, f.height, shape});
}

// Masked writes over a frame with a disc-shaped or a scattered mask.
template <void (*Set)(const void*, void*, uint32_t, const uint8_t*), int ElementBytes, int PatternBytes>
void BM_setMasked(benchmark::State& state)
{
    const Frame f = frameOf(state);
    const size_t pixels = size_t(f.width) * f.height;
    Buffer dst(pixels * ElementBytes);
    Buffer mask = maskOf(state, 2);
    // PatternBytes covers 16 elements for 8uC1 and 8uC3, 4 for 16C1 and 1 for 32C1. For 8uC3 the
    // bytes repeat 7, 8, 9, matching the first three channels of the cv::Scalar(7, 8, 9, 10) used
    // in BM_cvSetToMasked.
    uint8_t pattern[PatternBytes];
    for (int i = 0; i < PatternBytes; ++i)
        pattern[i] = uint8_t(7 + i % ElementBytes);
    for (auto _ : state) {
        Set(pattern, dst.data(), uint32_t(pixels), mask.data());
        benchmark::ClobberMemory();
    }
    // Throughput counts the whole frame, masked-out pixels included, so the mask shape changes the
    // time but not the byte count.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels * ElementBytes));
}
BENCHMARK_TEMPLATE(BM_setMasked, setMasked8uC1, 1, 16)->Apply(maskedArgs);
BENCHMARK_TEMPLATE(BM_setMasked, setMasked8uC3, 3, 48)->Apply(maskedArgs);
BENCHMARK_TEMPLATE(BM_setMasked, setMasked16C1, 2, 8)->Apply(maskedArgs);
BENCHMARK_TEMPLATE(BM_setMasked, setMasked32C1, 4, 4)->Apply(maskedArgs);

template <void (*Copy)(const void*, void*, uint32_t, const uint8_t*), int ElementBytes>
void BM_setMaskedCopy(benchmark::State& state)
{
    const Frame f = frameOf(state);
    const size_t pixels = size_t(f.width) * f.height;
    Buffer src(pixels * ElementBytes, 3), dst(pixels * ElementBytes);
    Buffer mask = maskOf(state, 2);
    for (auto _ : state) {
        Copy(src.data(), dst.data(), uint32_t(pixels), mask.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels * ElementBytes));
}
BENCHMARK_TEMPLATE(BM_setMaskedCopy, setMaskedCopy8uC1, 1)->Apply(maskedArgs);
BENCHMARK_TEMPLATE(BM_setMaskedCopy, setMaskedCopy8uC3, 3)->Apply(maskedArgs);
BENCHMARK_TEMPLATE(BM_setMaskedCopy, setMaskedCopy16C1, 2)->Apply(maskedArgs);
BENCHMARK_TEMPLATE(BM_setMaskedCopy, setMaskedCopy32C1, 4)->Apply(maskedArgs);

void BM_copyChannelC4Extract8u(benchmark::State& state)
{
    const Frame f = frameOf(state);
    const size_t pixels = size_t(f.width) * f.height;
    Buffer image(pixels * 4), plane(pixels);
    for (auto _ : state) {
        // The offset of 1 points at channel 1 of the first four-byte pixel, the same channel that
        // BM_cvMixChannelsExtract copies with fromTo {1, 0}. Only the one-byte plane is counted.
        copyChannelC4Extract8u(image.data() + 1, plane.data(), int32_t(pixels));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels));
}
BENCHMARK(BM_copyChannelC4Extract8u)->Apply(frameArgs);

void BM_copyChannelC4Insert8u(benchmark::State& state)
{
    const Frame f = frameOf(state);
    const size_t pixels = size_t(f.width) * f.height;
    Buffer image(pixels * 4), plane(pixels);
    for (auto _ : state) {
        // Writes the plane into channel 1 of each pixel and leaves channels 0, 2 and 3 alone; the
        // peer's fromTo {0, 1} does the same.
        copyChannelC4Insert8u(plane.data(), image.data() + 1, int32_t(pixels));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels));
}
BENCHMARK(BM_copyChannelC4Insert8u)->Apply(frameArgs);

#ifdef QUARN_BENCH_OPENCV

// Width, height, OpenCV type, mask shape.
void cvMaskedArgs(benchmark::internal::Benchmark* b)
{
    // Four types × two frames × two shapes give 16 runs. The shape sits in range(3), so the peers
    // call maskOf with 3.
    for (const int type : {CV_8UC1, CV_8UC3, CV_16UC1, CV_32SC1})
        for (const Frame f : {kFrame1080p, kFrame4K})
            for (const int shape : {Disc, Scattered})
                b->Args({f.width, f.height, type, shape});
}

void BM_cvSetToMasked(benchmark::State& state)
{
    const Frame f = frameOf(state);
    const int type = int(state.range(2));
    const size_t pixels = size_t(f.width) * f.height;
    // Here OpenCV allocates dst, unlike the primitives' Buffer destinations.
    cv::Mat dst(f.height, f.width, type);
    Buffer mask = maskOf(state, 3);
    // The Mat wraps the mask bytes without copying them. setTo writes only where a mask byte is
    // non-zero.
    cv::Mat maskMat(f.height, f.width, CV_8UC1, mask.data());
    const cv::Scalar value(7, 8, 9, 10);
    for (auto _ : state) {
        dst.setTo(value, maskMat);
        benchmark::ClobberMemory();
    }
    // Bytes per frame are pixels × elemSize, e.g. CV_8UC3 at 1080p gives 2,073,600 × 3 =
    // 6,220,800.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels * dst.elemSize()));
}
BENCHMARK(BM_cvSetToMasked)->Apply(cvMaskedArgs);

void BM_cvCopyToMasked(benchmark::State& state)
{
    const Frame f = frameOf(state);
    const int type = int(state.range(2));
    const size_t pixels = size_t(f.width) * f.height;
    cv::Mat src(f.height, f.width, type), dst(f.height, f.width, type);
    cv::randu(src, 0, 255);
    Buffer mask = maskOf(state, 3);
    cv::Mat maskMat(f.height, f.width, CV_8UC1, mask.data());
    for (auto _ : state) {
        src.copyTo(dst, maskMat);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels * dst.elemSize()));
}
BENCHMARK(BM_cvCopyToMasked)->Apply(cvMaskedArgs);

void BM_cvMixChannelsExtract(benchmark::State& state)
{
    const Frame f = frameOf(state);
    cv::Mat image(f.height, f.width, CV_8UC4, cv::Scalar(1, 2, 3, 4)), plane(f.height, f.width, CV_8UC1);
    // fromTo is a list of {source channel, destination channel} pairs, here channel 1 of image to
    // channel 0 of plane.
    const int fromTo[] = {1, 0};
    for (auto _ : state) {
        cv::mixChannels(&image, 1, &plane, 1, fromTo, 1);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size_t(f.width) * f.height));
}
BENCHMARK(BM_cvMixChannelsExtract)->Apply(frameArgs);

void BM_cvMixChannelsInsert(benchmark::State& state)
{
    const Frame f = frameOf(state);
    cv::Mat image(f.height, f.width, CV_8UC4, cv::Scalar(1, 2, 3, 4)), plane(f.height, f.width, CV_8UC1, 9);
    const int fromTo[] = {0, 1};
    for (auto _ : state) {
        cv::mixChannels(&plane, 1, &image, 1, fromTo, 1);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size_t(f.width) * f.height));
}
BENCHMARK(BM_cvMixChannelsInsert)->Apply(frameArgs);

#endif

} // namespace

int main(int argc, char** argv)
{
#ifdef QUARN_BENCH_OPENCV
    cv::setNumThreads(1); // every peer runs on one thread, as the primitives do
#endif
    benchmark::Initialize(&argc, argv);
    // Returns true when flags remain that the library did not consume; the program then exits with
    // 1 before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
