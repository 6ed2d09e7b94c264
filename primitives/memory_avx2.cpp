#include "primitives/memory_avx2.h"

#include "primitives/cpu_feature.h"

#include <cstring>
#include <immintrin.h>

// Only the functions below are compiled for AVX2 (see convert_depth_avx2.cpp).
#pragma GCC push_options
#pragma GCC target("avx2")

namespace Primitives {
namespace Avx2 {
namespace {

// Unstreamed copies of at least this many bytes use rep movsb when Cpuid::hasFastStringMove() is
// true; smaller ones stay in the vector loop.
constexpr uint32_t kStringMoveFrom = 4096;

__m256i loadu(const void* p)
{
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

void storeu(void* p, __m256i v)
{
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

// A 32-byte store to a 16-byte-aligned address, streamed in two halves.
void store(void* p, __m256i v, bool stream)
{
    // Streaming goes out as two 16-byte non-temporal stores because _mm_stream_si128 needs only
    // 16-byte alignment, where a 32-byte stream store would need 32.
    if (stream) {
        _mm_stream_si128(static_cast<__m128i*>(p), _mm256_castsi256_si128(v));
        _mm_stream_si128(static_cast<__m128i*>(p) + 1, _mm256_extracti128_si256(v, 1));
    } else {
        storeu(p, v);
    }
}

uint32_t selection(const uint8_t* mask)
{
    // Bit i is set when mask[i] is non-zero. Adding 0x7F with unsigned saturation lifts any byte
    // from 1 up to at least 0x80 (1 gives 0x80, 0xFF stays 0xFF) and leaves 0 at 0x7F, and
    // movemask gathers the top bits.
    return uint32_t(_mm256_movemask_epi8(_mm256_adds_epu8(loadu(mask), _mm256_set1_epi8(0x7F))));
}

} // namespace

uint32_t masked8(const uint8_t* from, bool copy, uint8_t* d, uint32_t count, const uint8_t* mask)
{
    const __m256i pattern =
        copy ? _mm256_setzero_si256() : _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    uint32_t done = 0;
    // done never passes count, so the unsigned difference cannot wrap. The loop stops with fewer
    // than 32 elements left: count 70 returns 64.
    for (; count - done >= 32; done += 32) {
        const uint32_t sel = selection(mask + done);
        if (sel == 0)
            continue;
        const __m256i value = copy ? loadu(from + done) : pattern;
        if (sel == 0xFFFFFFFFu) {
            storeu(d + done, value);
            continue;
        }
        // Each 16-byte half is a block of its own, as in the 128-bit loop: one
        // that selects nothing is neither read nor written (it may be
        // read-only, or another thread's); a partly selected one is
        // rewritten whole, its unselected bytes with the values just read.
        const __m256i keep = _mm256_cmpeq_epi8(loadu(mask + done), _mm256_setzero_si256());
        for (int h = 0; h < 2; ++h) {
            const uint32_t half = (sel >> (16 * h)) & 0xFFFFu;
            if (half == 0)
                continue;
            __m128i* out = reinterpret_cast<__m128i*>(d + done + 16 * h);
            const __m128i v = h == 0 ? _mm256_castsi256_si128(value) : _mm256_extracti128_si256(value, 1);
            if (half == 0xFFFFu) {
                // d + done + 16 * h is on a 16-byte boundary because d is and done is a multiple
                // of 32, which the aligned load and store need.
                _mm_store_si128(out, v);
            } else {
                const __m128i k = h == 0 ? _mm256_castsi256_si128(keep) : _mm256_extracti128_si256(keep, 1);
                // blendv takes the old byte where keep's top bit is set, that is, where the mask
                // byte is zero.
                _mm_store_si128(out, _mm_blendv_epi8(v, _mm_load_si128(out), k));
            }
        }
    }
    return done;
}

uint32_t masked16(const uint8_t* from, bool copy, bool stream, uint8_t* d, uint32_t count, const uint8_t* mask)
{
    __m256i pattern = _mm256_setzero_si256();
    // A set repeats 8 bytes of from across each register that a fully selected block writes;
    // memcpy reads them with no alignment rule.
    if (!copy) {
        int64_t p;
        std::memcpy(&p, from, 8);
        pattern = _mm256_set1_epi64x(p);
    }
    uint32_t done = 0;
    for (; count - done >= 32; done += 32) {
        const uint32_t sel = selection(mask + done);
        if (sel == 0)
            continue;
        // Each mask byte governs one 2-byte element, so 32 elements span 64 destination bytes and
        // the byte offset is twice done.
        uint8_t* out = d + 2 * size_t(done);
        if (sel == 0xFFFFFFFFu) {
            for (int j = 0; j < 64; j += 32)
                store(out + j, copy ? loadu(from + 2 * size_t(done) + j) : pattern, stream);
        } else {
            // Only the selected elements are written.
            for (uint32_t bits = sel; bits != 0; bits &= bits - 1) {
                // bits &= bits - 1 clears the lowest set bit, so ctz visits the selected elements
                // in order: sel 0b1010 writes elements 1 and 3.
                const uint32_t i = uint32_t(__builtin_ctz(bits));
                std::memcpy(out + 2 * i, copy ? from + 2 * (size_t(done) + i) : from, 2);
            }
        }
    }
    return done;
}

uint32_t copyBlocks64(const uint8_t* s, uint8_t* d, uint32_t n, bool stream)
{
    uint32_t done = 0;
    // A 32-byte-aligned destination takes full 32-byte non-temporal stores, which need that
    // alignment; any other streamed destination uses 16-byte halves.
    if (stream && (reinterpret_cast<uintptr_t>(d) & 31u) == 0) {
        for (; n - done >= 64; done += 64) {
            const __m256i a = loadu(s + done), b = loadu(s + done + 32);
            _mm256_stream_si256(reinterpret_cast<__m256i*>(d + done), a);
            _mm256_stream_si256(reinterpret_cast<__m256i*>(d + done + 32), b);
        }
        return done;
    }
    if (stream) {
        for (; n - done >= 64; done += 64) {
            const __m256i a = loadu(s + done), b = loadu(s + done + 32);
            store(d + done, a, true);
            store(d + done + 32, b, true);
        }
        return done;
    }
    if (n >= kStringMoveFrom && Cpuid::hasFastStringMove()) {
        // The processor's string move keeps large copies near memory speed,
        // where the vector loop stays some way behind.
        size_t bytes = n & ~63u;
        const uint8_t* from = s;
        uint8_t* to = d;
        // rep movsb moves rcx bytes from rsi to rdi and advances all three, hence read-write
        // operands on copies of s and d. The memory clobber keeps the compiler from moving loads
        // or stores across it. n 5000 copies 4992 bytes.
        asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(bytes) : : "memory");
        return n & ~63u;
    }
    for (; n - done >= 64; done += 64) {
        const __m256i a = loadu(s + done), b = loadu(s + done + 32);
        storeu(d + done, a);
        storeu(d + done + 32, b);
    }
    return done;
}

uint32_t fillBlocks64(const uint8_t* pattern16, uint8_t* d, uint32_t n, bool stream)
{
    const __m256i v = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern16)));
    uint32_t done = 0;
    if (stream && (reinterpret_cast<uintptr_t>(d) & 31u) == 0) {
        for (; n - done >= 64; done += 64) {
            _mm256_stream_si256(reinterpret_cast<__m256i*>(d + done), v);
            _mm256_stream_si256(reinterpret_cast<__m256i*>(d + done + 32), v);
        }
        return done;
    }
    for (; n - done >= 64; done += 64) {
        store(d + done, v, stream);
        store(d + done + 32, v, stream);
    }
    return done;
}

uint32_t fillBlocks96(const uint8_t* pattern48, uint8_t* d, uint32_t n, bool stream)
{
    uint8_t twice[96];
    std::memcpy(twice, pattern48, 48);
    std::memcpy(twice + 48, pattern48, 48);
    // Two periods make 96 bytes, which is three whole registers. a holds pattern bytes 0 to 31, b
    // holds 32 to 47 then 0 to 15, and c holds 16 to 47, so each 96-byte step keeps the period. n
    // 200 returns 192.
    const __m256i a = loadu(twice), b = loadu(twice + 32), c = loadu(twice + 64);
    uint32_t done = 0;
    for (; n - done >= 96; done += 96) {
        store(d + done, a, stream);
        store(d + done + 32, b, stream);
        store(d + done + 64, c, stream);
    }
    return done;
}

} // namespace Avx2
} // namespace Primitives

#pragma GCC pop_options
