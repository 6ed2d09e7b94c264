#pragma once

// The shift of one 128-bit vector and of one sample, shared by the array and
// region shift kernels. Every 32-bit count is valid: counts of the element
// width or more give 0 (left, logical right) or the sign fill (arithmetic).

#include "primitives/simd.h"

#include <type_traits>

namespace Primitives {
namespace Shift {

enum class Op { Left, Right };

// Right shifts are logical for unsigned T and arithmetic for signed T.
template <typename T, Op O>
class Shifter
{
public:
    static constexpr uint32_t kWidth = sizeof(T) * 8;

    explicit Shifter(uint32_t count)
        : m_count(count), m_register(_mm_cvtsi32_si128(int(count)))
    {
        if (sizeof(T) == 1) {
            if (std::is_signed<T>::value) {
                // Clamped before the 8 is added, so the largest counts cannot wrap.
                const uint32_t clamped = count < 8 ? count : 8;
                m_register = _mm_cvtsi32_si128(int(clamped + 8));
            } else {
                const uint32_t mask = count >= 8 ? 0 : (O == Op::Left ? (0xFFu << count) : (0xFFu >> count));
                m_byteMask = _mm_set1_epi8(char(mask & 0xFF));
            }
        }
    }

    __m128i operator()(__m128i v) const
    {
        if (sizeof(T) == 1) {
            if (std::is_signed<T>::value) {
                const __m128i zero = _mm_setzero_si128();
                const __m128i lo = _mm_sra_epi16(_mm_unpacklo_epi8(zero, v), m_register);
                const __m128i hi = _mm_sra_epi16(_mm_unpackhi_epi8(zero, v), m_register);
                return _mm_packs_epi16(lo, hi);
            }
            const __m128i s = O == Op::Left ? _mm_sll_epi16(v, m_register) : _mm_srl_epi16(v, m_register);
            return _mm_and_si128(s, m_byteMask);
        }
        if (sizeof(T) == 2) {
            if (O == Op::Left)
                return _mm_sll_epi16(v, m_register);
            return std::is_signed<T>::value ? _mm_sra_epi16(v, m_register) : _mm_srl_epi16(v, m_register);
        }
        if (O == Op::Left)
            return _mm_sll_epi32(v, m_register);
        return std::is_signed<T>::value ? _mm_sra_epi32(v, m_register) : _mm_srl_epi32(v, m_register);
    }

    T operator()(T x) const
    {
        using U = std::make_unsigned_t<T>;
        if (O == Op::Left)
            return m_count >= kWidth ? T(0) : T(U(U(x) << m_count));
        if (std::is_signed<T>::value)
            return T(x >> (m_count >= kWidth ? kWidth - 1 : m_count));
        return m_count >= kWidth ? T(0) : T(U(x) >> m_count);
    }

private:
    uint32_t m_count;
    __m128i m_register;
    __m128i m_byteMask = _mm_setzero_si128();
};

// One run of n samples from s to d (the same array or disjoint ones).
template <typename T, typename F>
void shiftRun(const T* s, T* d, uint32_t n, const F& shift)
{
    using namespace Simd;
    constexpr uint32_t kPer16 = 16 / sizeof(T);
    auto singles = [&](uint32_t k) {
        for (uint32_t i = 0; i < k; ++i)
            storeAt(d, i, shift(loadAt(s, i)));
        s += k;
        d += k;
        n -= k;
    };
    auto group8 = [&] {
        store8(d, shift(load8(s)));
        s += 8 / sizeof(T);
        d += 8 / sizeof(T);
        n -= 8 / sizeof(T);
    };
    if (sizeof(T) > 1 && (address(d) & (sizeof(T) - 1)) != 0) {
        // Elements that can never reach a 16-byte boundary: eight bytes at a time.
        while (n * sizeof(T) >= 8)
            group8();
        singles(n);
        return;
    }
    const uint32_t head = toBoundary16(d) / uint32_t(sizeof(T));
    if (n >= head) {
        singles(head);
        auto body = [&](auto load) {
            for (; n >= 4 * kPer16; n -= 4 * kPer16, s += 4 * kPer16, d += 4 * kPer16) {
                const __m128i a = load(s), b = load(s + kPer16), c = load(s + 2 * kPer16),
                              e = load(s + 3 * kPer16);
                storeAligned(d, shift(a));
                storeAligned(d + kPer16, shift(b));
                storeAligned(d + 2 * kPer16, shift(c));
                storeAligned(d + 3 * kPer16, shift(e));
            }
        };
        if (aligned16(s))
            body([](const T* p) { return loadAligned(p); });
        else
            body([](const T* p) { return loadAny(p); });
    }
    for (uint32_t blocks = 2; blocks >= 1; --blocks) {
        if (n >= blocks * kPer16) {
            for (uint32_t b = 0; b < blocks; ++b)
                storeAny(d + b * kPer16, shift(loadAny(s + b * kPer16)));
            s += blocks * kPer16;
            d += blocks * kPer16;
            n -= blocks * kPer16;
        }
    }
    if (n * sizeof(T) >= 8)
        group8();
    singles(n);
}

} // namespace Shift
} // namespace Primitives
