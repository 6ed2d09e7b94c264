// Conversions, lookups, column sums and channel kernels on 1080p and 4K
// frames, beside OpenCV's convertTo, LUT, reduce and mixChannels.

#include "bench_support.h"

#include "primitives/column_sums.h"
#include "primitives/convert_depth.h"
#include "primitives/lookup_region.h"
#include "primitives/shift_bits.h"
#include "primitives/shift_region.h"

#include <type_traits>

using namespace Primitives;
using namespace PrimitivesBench;

namespace {

// Pixels in the frame chosen by the run's arguments: 2,073,600 at 1080p or 8,294,400 at 4K.
size_t pixelsOf(const benchmark::State& state)
{
    const Frame f = frameOf(state);
    return size_t(f.width) * f.height;
}

// Bytes per second counts the destination written.
void setBytes(benchmark::State& state, size_t destinationBytes)
{
    // For example, a 16u-to-8u conversion at 4K counts 8,294,400 bytes an iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(destinationBytes));
}

// S and D are the source and destination element types. The kernel's final int comes straight from
// range(2), which streamArgs sets to 0 or 1.
template <typename S, typename D, void (*Convert)(const S*, D*, uint32_t, int)>
void BM_convertStreamable(benchmark::State& state)
{
    const size_t n = pixelsOf(state);
    Buffer src(n * sizeof(S)), dst(n * sizeof(D));
    for (auto _ : state) {
        Convert(src.as<S>(), dst.as<D>(), uint32_t(n), int(state.range(2)));
        benchmark::ClobberMemory();
    }
    // Counts destination bytes, e.g. 8u-to-32s at 1080p writes 2,073,600 × 4 = 8,294,400 bytes a
    // frame.
    setBytes(state, n * sizeof(D));
}

// For kernels without the extra int argument. frameArgs gives them two runs where streamArgs would
// give four.
template <typename S, void (*Convert)(const S*, uint8_t*, uint32_t)>
void BM_convertTo8u(benchmark::State& state)
{
    const size_t n = pixelsOf(state);
    Buffer src(n * sizeof(S)), dst(n);
    for (auto _ : state) {
        Convert(src.as<S>(), dst.data(), uint32_t(n));
        benchmark::ClobberMemory();
    }
    setBytes(state, n);
}

void streamArgs(benchmark::internal::Benchmark* b)
{
    // Each ArgsProduct crosses one frame with {0, 1}, giving the runs (1920, 1080, 0), (1920,
    // 1080, 1), (3840, 2160, 0) and (3840, 2160, 1).
    b->ArgsProduct({{1920}, {1080}, {0, 1}})->ArgsProduct({{3840}, {2160}, {0, 1}});
}

BENCHMARK_TEMPLATE(BM_convertStreamable, uint16_t, uint8_t, convertDepth16uTo8u)->Apply(streamArgs);
BENCHMARK_TEMPLATE(BM_convertStreamable, int16_t, uint8_t, convertDepth16sTo8u)->Apply(streamArgs);
BENCHMARK_TEMPLATE(BM_convertStreamable, uint8_t, uint16_t, convertDepth8uTo16u)->Apply(streamArgs);
BENCHMARK_TEMPLATE(BM_convertStreamable, uint8_t, int16_t, convertDepth8uTo16s)->Apply(streamArgs);
BENCHMARK_TEMPLATE(BM_convertStreamable, uint8_t, int32_t, convertDepth8uTo32s)->Apply(streamArgs);
BENCHMARK_TEMPLATE(BM_convertTo8u, uint16_t, convertDepthRounded16uTo8u)->Apply(frameArgs);
BENCHMARK_TEMPLATE(BM_convertTo8u, int32_t, convertDepth32sTo8u)->Apply(frameArgs);
BENCHMARK_TEMPLATE(BM_convertTo8u, int32_t, convertDepthRounded32sTo8u)->Apply(frameArgs);

void BM_convertDepthScaled32fTo8u(benchmark::State& state)
{
    const size_t n = pixelsOf(state);
    Buffer src(n * 4), dst(n);
    for (size_t i = 0; i < n; ++i)
        src.as<float>()[i] = float(i % 1000) * 0.3f - 20.0f;
    // The 32fTo8u peer in BM_cvConvertTo uses scale 0.9 and offset 1.5, two of these four values.
    const ClampScale32f p = {0.0f, 255.0f, 1.5f, 0.9f};
    for (auto _ : state) {
        convertDepthScaled32fTo8u(src.as<float>(), dst.data(), uint32_t(n), &p);
        benchmark::ClobberMemory();
    }
    setBytes(state, n);
}
BENCHMARK(BM_convertDepthScaled32fTo8u)->Apply(frameArgs);

void BM_convertDepthScaled8uTo32f(benchmark::State& state)
{
    const size_t n = pixelsOf(state);
    Buffer src(n), dst(n * 4);
    // The 8uTo32f peer uses scale 0.25 and offset 1.5; this array carries 1.5 four times, then
    // 0.25 four times.
    const float so[8] = {1.5f, 1.5f, 1.5f, 1.5f, 0.25f, 0.25f, 0.25f, 0.25f};
    for (auto _ : state) {
        convertDepthScaled8uTo32f(src.data(), dst.as<float>(), uint32_t(n), so, int(state.range(2)));
        benchmark::ClobberMemory();
    }
    setBytes(state, n * 4);
}
BENCHMARK(BM_convertDepthScaled8uTo32f)->Apply(streamArgs);

void BM_convertDepthRounded16uTo8uAC4(benchmark::State& state)
{
    // n counts elements, four a pixel, not pixels. The source takes n × 2 bytes and the
    // destination n.
    const size_t n = pixelsOf(state) * 4;
    Buffer src(n * 2), dst(n);
    for (auto _ : state) {
        convertDepthRounded16uTo8uAC4(src.as<uint16_t>(), dst.data(), uint32_t(n));
        benchmark::ClobberMemory();
    }
    setBytes(state, n);
}
BENCHMARK(BM_convertDepthRounded16uTo8uAC4)->Apply(frameArgs);

void BM_reverseChannels8uAC4(benchmark::State& state)
{
    const size_t n = pixelsOf(state) * 4;
    Buffer src(n), dst(n);
    for (auto _ : state) {
        reverseChannels8uAC4(src.data(), dst.data(), uint32_t(n));
        benchmark::ClobberMemory();
    }
    setBytes(state, n);
}
BENCHMARK(BM_reverseChannels8uAC4)->Apply(frameArgs);

void BM_mergeChannels8uAC4(benchmark::State& state)
{
    const size_t n = pixelsOf(state) * 4;
    Buffer a(n), b(n), c(n), dst(n);
    for (auto _ : state) {
        // b and c are passed one and two bytes in, so each source starts at the channel it
        // supplies. The peer BM_cvMixMergeAC4 picks the same channels with its 5 and 10.
        mergeChannels8uAC4(a.data(), b.data() + 1, c.data() + 2, dst.data(), uint32_t(n));
        benchmark::ClobberMemory();
    }
    setBytes(state, n);
}
BENCHMARK(BM_mergeChannels8uAC4)->Apply(frameArgs);

template <typename T, int Channels,
          void (*Lookup)(const T*, int32_t, T*, int32_t, uint32_t, uint32_t, const T*)>
void BM_lookupRegion(benchmark::State& state)
{
    const Frame f = frameOf(state);
    const size_t rowBytes = size_t(f.width) * Channels * sizeof(T);
    Buffer src(rowBytes * f.height), dst(rowBytes * f.height);
    // Room for four tables of 256 entries for 8-bit T or 65536 for 16-bit T, e.g. 65536 × 2 × 4 =
    // 524,288 bytes for lookupRegion16uC1.
    Buffer tables((sizeof(T) == 1 ? 256 : 65536) * sizeof(T) * 4);
    for (auto _ : state) {
        // Both steps equal rowBytes because rows are packed, e.g. 1920 × 3 = 5,760 bytes for 8uC3
        // at 1080p.
        Lookup(src.as<T>(), int32_t(rowBytes), dst.as<T>(), int32_t(rowBytes), uint32_t(f.width),
               uint32_t(f.height), tables.as<T>());
        benchmark::ClobberMemory();
    }
    setBytes(state, rowBytes * f.height);
}
BENCHMARK_TEMPLATE(BM_lookupRegion, uint8_t, 1, lookupRegion8uC1)->Apply(frameArgs);
BENCHMARK_TEMPLATE(BM_lookupRegion, uint8_t, 3, lookupRegion8uC3)->Apply(frameArgs);
BENCHMARK_TEMPLATE(BM_lookupRegion, uint8_t, 4, lookupRegion8uC4)->Apply(frameArgs);
BENCHMARK_TEMPLATE(BM_lookupRegion, uint16_t, 1, lookupRegion16uC1)->Apply(frameArgs);

void BM_replicateRegion8uC1ToC3(benchmark::State& state)
{
    const Frame f = frameOf(state);
    Buffer src(size_t(f.width) * f.height), dst(size_t(f.width) * f.height * 3);
    for (auto _ : state) {
        // Steps are in bytes: width for the one-channel source and width × 3 for the destination.
        replicateRegion8uC1ToC3(src.data(), f.width, dst.data(), f.width * 3, f.width, f.height);
        benchmark::ClobberMemory();
    }
    setBytes(state, size_t(f.width) * f.height * 3);
}
BENCHMARK(BM_replicateRegion8uC1ToC3)->Apply(frameArgs);

void BM_reverseChannels8uC3InPlace(benchmark::State& state)
{
    const size_t bytes = pixelsOf(state) * 3;
    Buffer image(bytes);
    for (auto _ : state) {
        // Works in place, so each iteration reverses the previous iteration's result; the bytes
        // written stay the same.
        reverseChannels8uC3InPlace(image.data(), uint32_t(bytes));
        benchmark::ClobberMemory();
    }
    setBytes(state, bytes);
}
BENCHMARK(BM_reverseChannels8uC3InPlace)->Apply(frameArgs);

// Column sums: bytes per second counts the source read.
template <typename T, int Channels, typename R,
          void (*Sums)(const T*, int32_t, uint32_t, uint64_t, R*)>
void BM_columnSums(benchmark::State& state)
{
    const Frame f = frameOf(state);
    const size_t rowBytes = size_t(f.width) * Channels * sizeof(T);
    // dst holds one sum per column and channel, width × Channels values of R. The float fill below
    // reads byte i × 4, the first byte of float i, before that float is written, so every value is
    // a whole number from 0 to 255.
    Buffer src(rowBytes * f.height), dst(size_t(f.width) * Channels * sizeof(R));
    // Floats as OpenCV's randu gives them: random bits would bring NaNs and
    // denormals, which no frame holds.
    if (std::is_same<T, float>::value)
        for (size_t i = 0; i < src.size() / sizeof(T); ++i)
            src.as<float>()[i] = float(src.data()[i * sizeof(T)]);
    for (auto _ : state) {
        Sums(src.as<T>(), int32_t(rowBytes), uint32_t(f.width), uint64_t(f.height), dst.as<R>());
        benchmark::ClobberMemory();
    }
    // Counts the source bytes read, not the single row written.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rowBytes * f.height));
}
BENCHMARK_TEMPLATE(BM_columnSums, uint8_t, 1, int32_t, columnSums8uC1)->Apply(frameArgs);
BENCHMARK_TEMPLATE(BM_columnSums, uint8_t, 4, int32_t, columnSums8uC4)->Apply(frameArgs);
BENCHMARK_TEMPLATE(BM_columnSums, uint16_t, 1, int32_t, columnSums16uC1)->Apply(frameArgs);
BENCHMARK_TEMPLATE(BM_columnSums, float, 1, float, columnSums32fC1)->Apply(frameArgs);
BENCHMARK_TEMPLATE(BM_columnSums, float, 4, float, columnSums32fC4)->Apply(frameArgs);

// Shifts have no OpenCV peer; memcpy of the same bytes is the yardstick.
void BM_shiftBitsRight16u(benchmark::State& state)
{
    const size_t n = pixelsOf(state);
    Buffer src(n * 2), dst(n * 2);
    for (auto _ : state) {
        // Shifts right by 4 bits. The destination is as large as the source, so the rate compares
        // with memcpy throughput.
        shiftBitsRight16u(src.as<uint16_t>(), 4, dst.as<uint16_t>(), uint32_t(n));
        benchmark::ClobberMemory();
    }
    setBytes(state, n * 2);
}
BENCHMARK(BM_shiftBitsRight16u)->Apply(frameArgs);

void BM_shiftRegionRight16uC3(benchmark::State& state)
{
    const Frame f = frameOf(state);
    // Width × 3 channels × 2 bytes, e.g. 3840 × 6 = 23,040 at 4K. It serves as both steps because
    // rows are packed.
    const size_t rowBytes = size_t(f.width) * 3 * 2;
    Buffer src(rowBytes * f.height), dst(rowBytes * f.height);
    const uint32_t counts[3] = {2, 4, 6};
    for (auto _ : state) {
        shiftRegionRight16uC3(src.as<uint16_t>(), int32_t(rowBytes), dst.as<uint16_t>(), int32_t(rowBytes),
                              uint32_t(f.width), uint32_t(f.height), counts);
        benchmark::ClobberMemory();
    }
    setBytes(state, rowBytes * f.height);
}
BENCHMARK(BM_shiftRegionRight16uC3)->Apply(frameArgs);

#ifdef QUARN_BENCH_OPENCV

// convertTo from `from` to `to` with the given scale and offset.
void BM_cvConvertTo(benchmark::State& state, int from, int to, double scale, double offset)
{
    const Frame f = frameOf(state);
    cv::Mat src(f.height, f.width, from), dst(f.height, f.width, to);
    // randu with bounds 0 and 255 gives every source type the same spread of values.
    cv::randu(src, 0, 255);
    for (auto _ : state) {
        src.convertTo(dst, to, scale, offset);
        benchmark::ClobberMemory();
    }
    setBytes(state, dst.total() * dst.elemSize());
}
// 65535 / 257 = 255, so the full 16u range maps onto 0..255.
BENCHMARK_CAPTURE(BM_cvConvertTo, 16uTo8u, CV_16UC1, CV_8UC1, 1.0 / 257, 0.0)->Apply(frameArgs);
// -32768 / 257 + 128 ≈ 0.5 and 32767 / 257 + 128 ≈ 255.5, which spreads the signed range over
// 0..255.
BENCHMARK_CAPTURE(BM_cvConvertTo, 16sTo8u, CV_16SC1, CV_8UC1, 1.0 / 257, 128.0)->Apply(frameArgs);
// 2147483647 / 16843009 ≈ 127.5, and adding 127.5 gives 255; -2147483648 maps to about 0.
BENCHMARK_CAPTURE(BM_cvConvertTo, 32sTo8u, CV_32SC1, CV_8UC1, 1.0 / 16843009, 127.5)->Apply(frameArgs);
BENCHMARK_CAPTURE(BM_cvConvertTo, 32fTo8u, CV_32FC1, CV_8UC1, 0.9, 1.5)->Apply(frameArgs);
// 255 × 257 = 65535, the top of 16u.
BENCHMARK_CAPTURE(BM_cvConvertTo, 8uTo16u, CV_8UC1, CV_16UC1, 257.0, 0.0)->Apply(frameArgs);
// 0 maps to -32768, and 255 × 257 − 32768 = 32767.
BENCHMARK_CAPTURE(BM_cvConvertTo, 8uTo16s, CV_8UC1, CV_16SC1, 257.0, -32768.0)->Apply(frameArgs);
// 255 × 16843009 = 4,294,967,295, and subtracting 2,147,483,648 gives 2,147,483,647; 0 maps to
// -2,147,483,648.
BENCHMARK_CAPTURE(BM_cvConvertTo, 8uTo32s, CV_8UC1, CV_32SC1, 16843009.0, -2147483648.0)->Apply(frameArgs);
BENCHMARK_CAPTURE(BM_cvConvertTo, 8uTo32f, CV_8UC1, CV_32FC1, 0.25, 1.5)->Apply(frameArgs);
BENCHMARK_CAPTURE(BM_cvConvertTo, 16uTo8uC4, CV_16UC4, CV_8UC4, 1.0 / 257, 0.0)->Apply(frameArgs);

void BM_cvLUT(benchmark::State& state, int type)
{
    const Frame f = frameOf(state);
    cv::Mat src(f.height, f.width, type), dst(f.height, f.width, type);
    cv::randu(src, 0, 255);
    // One row of 256 entries with as many channels as the source, so each channel is looked up in
    // its own column of the table.
    cv::Mat table(1, 256, CV_MAKETYPE(CV_8U, CV_MAT_CN(type)));
    cv::randu(table, 0, 255);
    for (auto _ : state) {
        cv::LUT(src, table, dst);
        benchmark::ClobberMemory();
    }
    setBytes(state, dst.total() * dst.elemSize());
}
BENCHMARK_CAPTURE(BM_cvLUT, 8uC1, CV_8UC1)->Apply(frameArgs);
BENCHMARK_CAPTURE(BM_cvLUT, 8uC3, CV_8UC3)->Apply(frameArgs);
BENCHMARK_CAPTURE(BM_cvLUT, 8uC4, CV_8UC4)->Apply(frameArgs);

void BM_cvReduceSum(benchmark::State& state, int type, int sumType)
{
    const Frame f = frameOf(state);
    cv::Mat src(f.height, f.width, type), dst;
    cv::randu(src, 0, 255);
    for (auto _ : state) {
        // dim 0 collapses all rows into one row of column sums. The first call allocates dst and
        // later calls reuse it.
        cv::reduce(src, dst, 0, cv::REDUCE_SUM, sumType);
        benchmark::ClobberMemory();
    }
    // Counts source bytes, as BM_columnSums does.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.total() * src.elemSize()));
}
BENCHMARK_CAPTURE(BM_cvReduceSum, 8uC1, CV_8UC1, CV_32S)->Apply(frameArgs);
BENCHMARK_CAPTURE(BM_cvReduceSum, 8uC4, CV_8UC4, CV_32S)->Apply(frameArgs);
// OpenCV sums 16u rows only into floating point.
BENCHMARK_CAPTURE(BM_cvReduceSum, 16uC1, CV_16UC1, CV_32F)->Apply(frameArgs);
BENCHMARK_CAPTURE(BM_cvReduceSum, 32fC1, CV_32FC1, CV_32F)->Apply(frameArgs);
BENCHMARK_CAPTURE(BM_cvReduceSum, 32fC4, CV_32FC4, CV_32F)->Apply(frameArgs);

// mixChannels as the peer of channel reversal, merging and replication.
void BM_cvMixReverseAC4(benchmark::State& state)
{
    const Frame f = frameOf(state);
    cv::Mat src(f.height, f.width, CV_8UC4, cv::Scalar(1, 2, 3, 4)), dst(f.height, f.width, CV_8UC4);
    // The pairs swap channels 0 and 2 and keep channel 1. Channel 3 of dst is never written.
    const int fromTo[] = {0, 2, 1, 1, 2, 0};
    for (auto _ : state) {
        cv::mixChannels(&src, 1, &dst, 1, fromTo, 3);
        benchmark::ClobberMemory();
    }
    setBytes(state, dst.total() * 4);
}
BENCHMARK(BM_cvMixReverseAC4)->Apply(frameArgs);

void BM_cvMixMergeAC4(benchmark::State& state)
{
    const Frame f = frameOf(state);
    cv::Mat src[3] = {cv::Mat(f.height, f.width, CV_8UC4, cv::Scalar(1)), cv::Mat(f.height, f.width, CV_8UC4, cv::Scalar(2)),
                      cv::Mat(f.height, f.width, CV_8UC4, cv::Scalar(3))};
    cv::Mat dst(f.height, f.width, CV_8UC4);
    // mixChannels numbers input channels across all three four-channel mats: 0 to 3, 4 to 7, then
    // 8 to 11. So 5 is channel 1 of the second mat and 10 is channel 2 of the third.
    const int fromTo[] = {0, 0, 5, 1, 10, 2};
    for (auto _ : state) {
        cv::mixChannels(src, 3, &dst, 1, fromTo, 3);
        benchmark::ClobberMemory();
    }
    setBytes(state, dst.total() * 4);
}
BENCHMARK(BM_cvMixMergeAC4)->Apply(frameArgs);

void BM_cvMixReplicateC3(benchmark::State& state)
{
    const Frame f = frameOf(state);
    cv::Mat src(f.height, f.width, CV_8UC1, cv::Scalar(7)), dst(f.height, f.width, CV_8UC3);
    // Source channel 0 goes to each of the three destination channels.
    const int fromTo[] = {0, 0, 0, 1, 0, 2};
    for (auto _ : state) {
        cv::mixChannels(&src, 1, &dst, 1, fromTo, 3);
        benchmark::ClobberMemory();
    }
    setBytes(state, dst.total() * 3);
}
BENCHMARK(BM_cvMixReplicateC3)->Apply(frameArgs);

// cvtColor, the call a user would make to spread grey into BGR or swap the
// outer channels (out of place: in place it copies first).
void BM_cvCvtColor(benchmark::State& state, int from, int code)
{
    const Frame f = frameOf(state);
    cv::Mat src(f.height, f.width, from), dst;
    cv::randu(src, 0, 255);
    // One untimed call lets cvtColor allocate dst, so the loop measures conversion and not
    // allocation.
    cv::cvtColor(src, dst, code);
    for (auto _ : state) {
        cv::cvtColor(src, dst, code);
        benchmark::ClobberMemory();
    }
    // Both codes produce three bytes a pixel, e.g. 6,220,800 bytes at 1080p.
    setBytes(state, dst.total() * dst.elemSize());
}
BENCHMARK_CAPTURE(BM_cvCvtColor, GRAY2BGR, CV_8UC1, cv::COLOR_GRAY2BGR)->Apply(frameArgs);
BENCHMARK_CAPTURE(BM_cvCvtColor, BGR2RGB, CV_8UC3, cv::COLOR_BGR2RGB)->Apply(frameArgs);

#endif

} // namespace
