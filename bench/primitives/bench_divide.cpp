// Divisions over whole 1080p and 4K frames (one element a pixel, complex
// members one complex element a pixel) beside cv::divide (array by array with
// scale 2^-s, by a scalar, scalar by array) and cv::divSpectrums (complex 32f
// and 64f). The complex 16s and 32s-by-16s members have no peer and are
// reported alone. One thread; time per iteration is time per frame. Speed
// only: OpenCV's rounding and zero-divisor rules differ.

#include "bench_support.h"

#include "primitives/divide_float.h"
#include "primitives/divide_scaled.h"

#include <vector>

#ifdef QUARN_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

using namespace Primitives;
using namespace PrimitivesBench;

namespace {

// Registers two runs for each benchmark: the width and height of a 1080p frame, then of a 4K
// frame, as range(0) and range(1), reported in milliseconds.
void frameArgs(benchmark::internal::Benchmark* b)
{
    b->Args({kFrame1080p.width, kFrame1080p.height})->Args({kFrame4K.width, kFrame4K.height});
    b->Unit(benchmark::kMillisecond);
}

// Width times height, e.g. 1920 × 1080 = 2,073,600 or 3840 × 2160 = 8,294,400, both well inside
// int.
int pixels(const benchmark::State& state)
{
    return int(state.range(0) * state.range(1));
}

// Divisors made non-zero so both sides run their ordinary paths.
template <typename T> void nonZero(Buffer& b)
{
    T* p = b.as<T>();
    // Integers only ever meet the zero test; p[i] != p[i] holds just for a floating-point NaN.
    // Either case is replaced by 3.
    for (size_t i = 0; i < b.size() / sizeof(T); ++i)
        if (p[i] == T(0) || p[i] != p[i])
            p[i] = T(3);
}

template <typename T> void smallFloats(Buffer& b)
{
    T* p = b.as<T>();
    // Element i becomes (1 + (i × 7919) mod 1000) / 7, so values lie between 1/7 and 1000/7 and
    // are never zero or NaN; e.g. i = 1 gives (1 + 919) / 7 ≈ 131.4. Complex buffers get their
    // real and imaginary parts filled as separate elements.
    for (size_t i = 0; i < b.size() / sizeof(T); ++i)
        p[i] = T(1 + (i * 7919) % 1000) / T(7);
}

// One enumerator per division kernel. BM_divide is instantiated once per enumerator, and because M
// is a template parameter, every test on M below is settled at compile time.
enum Member
{
    Scaled8u,
    Scaled16s,
    Scaled32s,
    ScaledComplex16s,
    Scaled32sBy16s,
    ByConst8u,
    ByConst16s,
    ByConstComplex16s,
    ConstBy16u,
    Float32f,
    FloatConstBy32f,
    Float64f,
    FloatComplex32f,
    FloatComplex64f
};

template <Member M> void BM_divide(benchmark::State& state)
{
    const size_t n = size_t(pixels(state));
    // Bytes per pixel of b and dst: 1 for 8u, 4 for 32-bit and for complex 16s (two int16 halves),
    // 8 for 64f and complex 32f, 16 for complex 64f, and 2 for the rest. Scaled32sBy16s falls into
    // that last group through its 16s divisor and result.
    const size_t elem = M == Scaled32s || M == Float32f || M == FloatConstBy32f || M == ScaledComplex16s ||
                                M == ByConstComplex16s
                            ? 4
                            : (M == Float64f || M == FloatComplex32f
                                   ? 8
                                   : (M == FloatComplex64f ? 16 : (M == Scaled8u || M == ByConst8u ? 1 : 2)));
    // Only Scaled32sBy16s has a wider numerator: a holds int32 at 4 bytes a pixel, while b and dst
    // hold int16.
    Buffer a(n * (M == Scaled32sBy16s ? 4 : elem), 1), b(n * elem, 2), dst(n * elem, 3);
    // Float kinds fill both operands with smallFloats. Integer kinds leave a as constructed and
    // only have the zeros in b replaced.
    if (M == Float32f || M == FloatConstBy32f || M == FloatComplex32f) {
        smallFloats<float>(a);
        smallFloats<float>(b);
    } else if (M == Float64f || M == FloatComplex64f) {
        smallFloats<double>(a);
        smallFloats<double>(b);
    } else if (elem == 1) {
        nonZero<uint8_t>(b);
    } else if (elem == 2 || M == ScaledComplex16s) {
        nonZero<int16_t>(b);
    } else {
        nonZero<int32_t>(b);
    }
    // This is the pixel count, not the element count, so the complex kernels receive n complex
    // values.
    const int32_t count = int32_t(n);
    const float constant = 3.0f;
    for (auto _ : state) {
        switch (M) {
        case Scaled8u:
            // The exponent -2 gives scale 2^2 = 4 under the 2^-s rule, matching the 4.0 passed to
            // cv::divide in BM_cvDivide.
            benchmark::DoNotOptimize(divideScaled8u(b.data(), a.data(), dst.data(), count, -2));
            break;
        case Scaled16s:
            benchmark::DoNotOptimize(
                divideScaled16s(b.as<int16_t>(), a.as<int16_t>(), dst.as<int16_t>(), count, -2));
            break;
        case Scaled32s:
            benchmark::DoNotOptimize(
                divideScaled32s(b.as<int32_t>(), a.as<int32_t>(), dst.as<int32_t>(), count, -2));
            break;
        case ScaledComplex16s:
            benchmark::DoNotOptimize(
                divideScaledComplex16s(b.as<int16_t>(), a.as<int16_t>(), dst.as<int16_t>(), count, -2));
            break;
        case Scaled32sBy16s:
            benchmark::DoNotOptimize(
                divideScaled32sBy16s(b.as<int16_t>(), a.as<int32_t>(), dst.as<int16_t>(), count, 2));
            break;
        case ByConst8u:
            divideScaledByConst8u(a.data(), 3, dst.data(), count, -2);
            break;
        case ByConst16s:
            divideScaledByConst16s(a.as<int16_t>(), 3, dst.as<int16_t>(), count, -2);
            break;
        case ByConstComplex16s:
            divideScaledByConstComplex16s(a.as<int16_t>(), 0x00020003u, dst.as<int16_t>(), count, -2);
            break;
        case ConstBy16u:
            benchmark::DoNotOptimize(divideConstBy16u(b.as<uint16_t>(), 60000, dst.as<uint16_t>(), count));
            break;
        case Float32f:
            benchmark::DoNotOptimize(divideFloat32f(b.as<float>(), a.as<float>(), dst.as<float>(), count));
            break;
        case FloatConstBy32f:
            benchmark::DoNotOptimize(divideFloatConstBy32f(b.as<float>(), &constant, dst.as<float>(), count));
            break;
        case Float64f:
            benchmark::DoNotOptimize(divideFloat64f(b.as<double>(), a.as<double>(), dst.as<double>(), count));
            break;
        case FloatComplex32f:
            benchmark::DoNotOptimize(
                divideFloatComplex32f(b.as<float>(), a.as<float>(), dst.as<float>(), count));
            break;
        case FloatComplex64f:
            benchmark::DoNotOptimize(
                divideFloatComplex64f(b.as<double>(), a.as<double>(), dst.as<double>(), count));
            break;
        }
        // The by-constant calls are not wrapped in DoNotOptimize. ClobberMemory after every call
        // still forces all writes to dst to be kept.
        benchmark::ClobberMemory();
    }
    // Throughput counts the dst bytes of one frame. For example, Float64f at 1080p writes
    // 2,073,600 × 8 = 16,588,800 bytes an iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dst.size()));
}
// Fourteen registrations, each over both frame sizes, give 28 runs.
BENCHMARK_TEMPLATE(BM_divide, Scaled8u)->Apply(frameArgs);
BENCHMARK_TEMPLATE(BM_divide, Scaled16s)->Apply(frameArgs);
BENCHMARK_TEMPLATE(BM_divide, Scaled32s)->Apply(frameArgs);
BENCHMARK_TEMPLATE(BM_divide, ScaledComplex16s)->Apply(frameArgs);
BENCHMARK_TEMPLATE(BM_divide, Scaled32sBy16s)->Apply(frameArgs);
BENCHMARK_TEMPLATE(BM_divide, ByConst8u)->Apply(frameArgs);
BENCHMARK_TEMPLATE(BM_divide, ByConst16s)->Apply(frameArgs);
BENCHMARK_TEMPLATE(BM_divide, ByConstComplex16s)->Apply(frameArgs);
BENCHMARK_TEMPLATE(BM_divide, ConstBy16u)->Apply(frameArgs);
BENCHMARK_TEMPLATE(BM_divide, Float32f)->Apply(frameArgs);
BENCHMARK_TEMPLATE(BM_divide, FloatConstBy32f)->Apply(frameArgs);
BENCHMARK_TEMPLATE(BM_divide, Float64f)->Apply(frameArgs);
BENCHMARK_TEMPLATE(BM_divide, FloatComplex32f)->Apply(frameArgs);
BENCHMARK_TEMPLATE(BM_divide, FloatComplex64f)->Apply(frameArgs);

#ifdef QUARN_BENCH_OPENCV

// range(2): the OpenCV type; range(3): 0 array by array (scale 4), 1 by a
// scalar, 2 scalar by array, 3 divSpectrums.
void BM_cvDivide(benchmark::State& state)
{
    // Width is range(0) and height is range(1), the order used by frameArgs and cvDivideArgs.
    const int type = int(state.range(2));
    const int rows = int(state.range(1)), cols = int(state.range(0));
    // In buffers placed as ours are: where large arrays lie relative to each
    // other (the allocator's choice) moves a division over them by up to 25 %.
    const size_t bytes = size_t(rows) * size_t(cols) * CV_ELEM_SIZE(type);
    // Each buffer holds rows × cols × element size, e.g. CV_64FC2 at 4K needs 8,294,400 × 16 =
    // 132,710,400 bytes. A cv::Mat built on external data does not own it, so the Buffers free the
    // memory.
    Buffer aBytes(bytes, 1), bBytes(bytes, 2), dstBytes(bytes, 3);
    cv::Mat a(rows, cols, type, aBytes.data()), b(rows, cols, type, bBytes.data());
    cv::Mat dst(rows, cols, type, dstBytes.data());
    // randu draws from [1, 200), so no divisor is zero.
    cv::randu(a, 1, 200);
    cv::randu(b, 1, 200);
    // Touched before timing: on this virtual machine first-touch page faults
    // of a 4K 64f destination cost more than the division itself.
    dst.setTo(0);
    for (auto _ : state) {
        switch (state.range(3)) {
        case 0:
            cv::divide(a, b, dst, 4.0);
            break;
        case 1:
            cv::divide(a, cv::Scalar::all(3.0), dst, 4.0);
            break;
        case 2:
            // Divides the constant 60000 by b, the same constant that divideConstBy16u receives.
            cv::divide(60000.0, b, dst);
            break;
        default:
            // With flags 0 there is no row-wise transform and b is not conjugated.
            cv::divSpectrums(a, b, dst, 0);
            break;
        }
        benchmark::ClobberMemory();
    }
    // Bytes counted as dst elements × element size, the same count BM_divide uses.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dst.total() * dst.elemSize()));
}

void cvDivideArgs(benchmark::internal::Benchmark* b)
{
    // Each pair is {OpenCV type, range(3) case}. Eleven pairs × two frames give 22 runs, each
    // appended as width, height, type, case.
    const int cases[][2] = {{CV_8UC1, 0},  {CV_16SC1, 0}, {CV_32SC1, 0}, {CV_32FC1, 0},
                            {CV_64FC1, 0}, {CV_8UC1, 1},  {CV_16SC1, 1}, {CV_16UC1, 2},
                            {CV_32FC1, 2}, {CV_32FC2, 3}, {CV_64FC2, 3}};
    for (const auto& c : cases)
        for (const Frame f : {kFrame1080p, kFrame4K})
            b->Args({f.width, f.height, c[0], c[1]});
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_cvDivide)->Apply(cvDivideArgs);

#endif

} // namespace
