/*
 * Extends interleaved second-order recurrences x[k] = c * x[k - L] - x[k - 2L] with SSE, L being 8
 * floats or 4 doubles, so each register lane runs its own series. A window of four registers holds
 * the 2L values before the next index, and each step writes L outputs and moves the window on. The
 * in-place kernels reach a 16-byte boundary with scalar steps, stream whole steps there and
 * otherwise store unaligned. A final full step is computed and only the part still needed is
 * copied out.
 */
#include "primitives/recurrence_series.h"

#include "primitives/simd.h"

namespace Primitives {
namespace {

using namespace Simd;

// The 2L previous values, oldest first, carried from pass to pass.
struct Window32f
{
    // a and b hold x[k-16..k-9], c and d hold x[k-8..k-1], for the next index k.
    __m128 a, b, c, d;
    __m128 coefficient;

    // The next 8 values, and the window moved on past them.
    void next(__m128& e, __m128& f)
    {
        // Lane j of e is coefficient * x[k-8+j] - x[k-16+j], which is x[k+j]; f does the same for
        // k+4..k+7.
        e = _mm_sub_ps(_mm_mul_ps(coefficient, c), a);
        f = _mm_sub_ps(_mm_mul_ps(coefficient, d), b);
        a = c;
        b = d;
        c = e;
        d = f;
    }
};

Window32f window32f(const float* oldest, float coefficient)
{
    return {_mm_loadu_ps(oldest), _mm_loadu_ps(oldest + 4), _mm_loadu_ps(oldest + 8), _mm_loadu_ps(oldest + 12),
            _mm_set1_ps(coefficient)};
}

// Rounds in the current mode after clamping, so out-of-range values and NaN
// saturate instead of turning into the conversion's 0x80000000.
__m128i toInt16Lanes(__m128 v)
{
    v = _mm_max_ps(v, _mm_set1_ps(-32768.0f)); // NaN gives the second operand
    v = _mm_min_ps(v, _mm_set1_ps(32767.0f));
    return _mm_cvtps_epi32(v);
}

} // namespace

void recurrenceSeries32f(float* x, int64_t count, const float* coefficient)
{
    if (count <= 0)
        return;
    const float c = *coefficient;
    uint64_t n = uint64_t(count);
    const bool wordAligned = (address(x) & 3u) == 0;
    if (wordAligned && !aligned16(x)) {
        // Scalar steps fill the elements up to the next 16-byte boundary, which only a
        // 4-byte-aligned x can reach. Each step reads values written by earlier ones, so the order
        // matters.
        const uint64_t h = toBoundary16(x) / 4;
        if (n > h) {
            for (uint64_t k = 0; k < h; ++k)
                x[k] = c * x[int64_t(k) - 8] - x[int64_t(k) - 16];
            x += h;
            n -= h;
        }
    }
    // The window is loaded after the head so it holds the values just computed there.
    Window32f w = window32f(x - 16, c);
    if (n >= 8) {
        __m128 e, f;
        if (wordAligned && aligned16(x)) {
            for (; n >= 8; n -= 8, x += 8) {
                w.next(e, f);
                _mm_stream_ps(x, e);
                _mm_stream_ps(x + 4, f);
            }
            // sfence orders the non-temporal stores before any later store.
            _mm_sfence();
        } else {
            for (; n >= 8; n -= 8, x += 8) {
                w.next(e, f);
                _mm_storeu_ps(x, e);
                _mm_storeu_ps(x + 4, f);
            }
        }
    }
    if (n != 0) {
        __m128 e, f;
        w.next(e, f);
        alignas(16) float rest[8];
        _mm_store_ps(rest, e);
        _mm_store_ps(rest + 4, f);
        // The last step computes 8 values into a buffer and copies only n of them, so nothing past
        // the requested count is written.
        std::memcpy(x, rest, n * sizeof(float));
    }
}

void recurrenceSeries64f(double* x, int64_t count, const double* coefficient)
{
    if (count <= 0)
        return;
    const double c = *coefficient;
    uint64_t n = uint64_t(count);
    const bool wordAligned = (address(x) & 7u) == 0;
    // One scalar step moves an 8-byte-aligned x onto a 16-byte boundary, so wordAligned below
    // implies aligned streams. An x not on 8 bytes stays off the boundary and uses plain stores.
    if (!aligned16(x)) {
        // x need not be 8-byte aligned here.
        storeScalar(x, c * loadScalar<double>(x - 4) - loadScalar<double>(x - 8));
        ++x;
        --n;
    }
    const __m128d cc = _mm_set1_pd(c);
    __m128d a = _mm_loadu_pd(x - 8), b = _mm_loadu_pd(x - 6), cw = _mm_loadu_pd(x - 4), d = _mm_loadu_pd(x - 2);
    auto next = [&](__m128d& e, __m128d& f) {
        e = _mm_sub_pd(_mm_mul_pd(cc, cw), a);
        f = _mm_sub_pd(_mm_mul_pd(cc, d), b);
        a = cw;
        b = d;
        cw = e;
        d = f;
    };
    if (n >= 4) {
        __m128d e, f;
        if (wordAligned) {
            for (; n >= 4; n -= 4, x += 4) {
                next(e, f);
                _mm_stream_pd(x, e);
                _mm_stream_pd(x + 2, f);
            }
            _mm_sfence();
        } else {
            for (; n >= 4; n -= 4, x += 4) {
                next(e, f);
                _mm_storeu_pd(x, e);
                _mm_storeu_pd(x + 2, f);
            }
        }
    }
    if (n != 0) {
        __m128d e, f;
        next(e, f);
        alignas(16) double rest[4];
        _mm_store_pd(rest, e);
        _mm_store_pd(rest + 2, f);
        std::memcpy(x, rest, n * sizeof(double));
    }
}

// Reads the 16 floats at start without writing them. The window carries float values, so each
// int16 is converted once and never fed back.
void recurrenceSeries16s(const float* start, int16_t* d, uint32_t n, const float* coefficient)
{
    Window32f w = window32f(start, *coefficient);
    __m128 e, f;
    for (; n >= 8; n -= 8, d += 8) {
        w.next(e, f);
        // Packing with zero puts the four saturated lanes in the low half.
        store8(d, _mm_packs_epi32(toInt16Lanes(e), _mm_setzero_si128()));
        store8(d + 4, _mm_packs_epi32(toInt16Lanes(f), _mm_setzero_si128()));
    }
    if (n != 0) {
        w.next(e, f);
        alignas(16) int16_t rest[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(rest), _mm_packs_epi32(toInt16Lanes(e), toInt16Lanes(f)));
        std::memcpy(d, rest, n * sizeof(int16_t));
    }
}

} // namespace Primitives
