/*
 * AVX2 row kernels for nearest-neighbour resizing. Each row kernel copies one destination row from
 * a source row through a table of column offsets and returns how many pixels it wrote. That count
 * is always a whole number of blocks, so the caller's pixel loop finishes the row. largestOffset
 * is computed once a call and passed to the row kernels as lastOffset, which bounds the wide loads
 * so they end no later than the last byte of the furthest source the table names. The stepTwo
 * flags, one byte per block of eight, choose the halving and doubling paths; otherwise a block is
 * gathered by byte shuffles inside 16-byte windows, or pixel by pixel.
 */
#include "primitives/resize_nearest_avx2.h"

#include <cstddef>
#include <cstring>
#include <immintrin.h>

// Only the functions below are compiled for AVX2 (see convert_depth_avx2.cpp).
#pragma GCC push_options
#pragma GCC target("avx2")

#include "primitives/offset_window_avx2.h"

namespace Primitives {
namespace Avx2 {

// Needs a count of at least 1, since offsets[0] is read first. Eight lanes keep running maxima
// over whole blocks of eight, then the rest is scanned one by one: with count 13, the vector
// covers offsets 0 to 7 and the tail loop 8 to 12.
int32_t largestOffset(const int32_t* offsets, int count)
{
    int32_t largest = offsets[0];
    int j = 0;
    if (count >= 8) {
        __m256i m = loadOffsets(offsets);
        for (j = 8; count - j >= 8; j += 8)
            m = _mm256_max_epi32(m, loadOffsets(offsets + j));
        // The lanes are spilled to memory to fold the eight maxima into one.
        int32_t lanes[8];
        std::memcpy(lanes, &m, sizeof lanes);
        for (int32_t v : lanes)
            largest = v > largest ? v : largest;
    }
    for (; j < count; ++j)
        largest = offsets[j] > largest ? offsets[j] : largest;
    return largest;
}

namespace {

// Whether the blocks of eight from j on have the flags asked for (see
// stepsOfTwo): `bytes` flags read as one little-endian number.
template <int Blocks> bool stepTwoRun(const uint8_t* flags, int j)
{
    static_assert(Blocks == 1 || Blocks == 2 || Blocks == 4, "blocks of one, two or four");
    // Every block but the last also carries the step on into the next.
    constexpr uint32_t want = Blocks == 1 ? 0x01u : Blocks == 2 ? 0x0103u : 0x01030303u;
    uint32_t got = 0;
    // j is a multiple of eight here, so flags + j / 8 is the block's own flag byte and the bytes
    // after it belong to the blocks that follow.
    std::memcpy(&got, flags + j / 8, Blocks);
    return (got & want) == want;
}

} // namespace

// Offsets count bytes. Each block of eight goes one of three ways. It takes 32 pixels at once when
// four flagged blocks halve and the 64-byte load stays within lastOffset. It takes one 16-byte
// window, shuffled, when distanceBytes accepts the block's offsets. Otherwise it is copied a byte
// at a time. Returns the pixels written, a multiple of eight.
int nearestRow8uC1(const uint8_t* row, uint8_t* dst, int count, const int32_t* colOffsets, int32_t lastOffset,
                   const uint8_t* stepTwo)
{
    // Masking each 16-bit lane to its low byte keeps the even-offset bytes, and packus cannot then
    // saturate since every value is at most 255.
    const __m256i low = _mm256_set1_epi16(0x00FF);
    int j = 0;
    for (; count - j >= 8;) {
        const int32_t first = colOffsets[j];
        // Halving: 32 pixels from every second of 64 bytes, while the 64
        // bytes end inside the row.
        if (stepTwo && count - j >= 32 && int64_t(first) + 63 <= lastOffset && stepTwoRun<4>(stepTwo, j)) {
            // Fetching ahead, as in nearestRow32.
            _mm_prefetch(reinterpret_cast<const char*>(row + first + 1024), _MM_HINT_T0);
            const __m256i a =
                _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + first)), low);
            const __m256i b =
                _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + first + 32)), low);
            // packus works per 128-bit half, so its 8-byte groups hold a's first eight, b's first
            // eight, a's last eight and b's last eight; 0xD8 reorders the groups 0, 2, 1, 3 into
            // source order.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j),
                                _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
            j += 32;
            continue;
        }
        __m128i bytes;
        // The window is 16 bytes from first, so its last byte, first + 15, must not pass
        // lastOffset.
        if (int64_t(first) + 15 <= lastOffset &&
            distanceBytes(loadOffsets(colOffsets + j), first, 15, bytes)) {
            const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + first));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + j), _mm_shuffle_epi8(window, bytes));
        } else {
            for (int k = 0; k < 8; ++k)
                dst[j + k] = row[colOffsets[j + k]];
        }
        j += 8;
    }
    return j;
}

// Does the same as the 8u rows, for 2-byte samples, with offsets and lastOffset counting samples.
// It takes 16 at once for two flagged halving blocks, or eight from one 16-byte window of eight
// samples; otherwise it copies sample by sample.
int nearestRow16C1(const uint16_t* row, uint16_t* dst, int count, const int32_t* colOffsets,
                   int32_t lastOffset, const uint8_t* stepTwo)
{
    // Keeping the low 16 bits of each 32-bit lane selects the even samples, and the unsigned
    // saturation of packus_epi32 leaves values up to 0xFFFF as they are.
    const __m256i low = _mm256_set1_epi32(0xFFFF);
    int j = 0;
    for (; count - j >= 8;) {
        const int32_t first = colOffsets[j];
        // Halving: 16 samples from every second of 32, as in the 8u rows.
        if (stepTwo && count - j >= 16 && int64_t(first) + 31 <= lastOffset && stepTwoRun<2>(stepTwo, j)) {
            _mm_prefetch(reinterpret_cast<const char*>(row + first + 512), _MM_HINT_T0);
            const __m256i a =
                _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + first)), low);
            const __m256i b =
                _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + first + 16)), low);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j),
                                _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8));
            j += 16;
            continue;
        }
        __m128i bytes;
        if (int64_t(first) + 7 <= lastOffset && distanceBytes(loadOffsets(colOffsets + j), first, 7, bytes)) {
            // Sample d takes bytes 2d and 2d + 1 of the window.
            const __m128i doubled = _mm_add_epi8(bytes, bytes);
            // Worked example: a distance of 3 becomes mask bytes 6 and 7. unpacklo interleaves 2d
            // with 2d + 1 for the eight distances, filling all 16 mask bytes.
            const __m128i mask = _mm_unpacklo_epi8(doubled, _mm_add_epi8(doubled, _mm_set1_epi8(1)));
            const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + first));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), _mm_shuffle_epi8(window, mask));
        } else {
            for (int k = 0; k < 8; ++k)
                std::memcpy(dst + j + k, row + colOffsets[j + k], 2);
        }
        j += 8;
    }
    return j;
}

// Packed 3-byte pixels, offsets in bytes. A block of eight is two groups of four: pixels j to j +
// 3 read from a 16-byte window at colOffsets[j], and j + 4 to j + 7 from one at colOffsets[j + 4].
// The block fits when every pixel starts 0 to 13 bytes after its window, so all three of its bytes
// lie inside; otherwise it is copied pixel by pixel.
int nearestRow8uC3(const uint8_t* row, uint8_t* dst, int count, const int32_t* colOffsets, int32_t lastOffset)
{
    // This is the last byte of the furthest source pixel, which spans lastOffset to lastOffset +
    // 2.
    const int64_t lastByte = int64_t(lastOffset) + 2;
    // Byte b (< 12) of a lane takes byte b % 3 of pixel b / 3; bytes 12 to 15 are not stored.
    const __m256i pixelOf = _mm256_setr_epi8(0, 0, 0, 4, 4, 4, 8, 8, 8, 12, 12, 12, -1, -1, -1, -1, 0, 0, 0,
                                             4, 4, 4, 8, 8, 8, 12, 12, 12, -1, -1, -1, -1);
    const __m256i byteOf = _mm256_setr_epi8(0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 0, 0, 0, 0, 1, 2, 0, 1, 2,
                                            0, 1, 2, 0, 1, 2, 0, 0, 0, 0);
    const __m256i lastStart = _mm256_set1_epi32(13);
    int j = 0;
    for (; count - j >= 8; j += 8) {
        const int32_t a = colOffsets[j], b = colOffsets[j + 4];
        if (int64_t(a) + 15 <= lastByte && int64_t(b) + 15 <= lastByte) {
            const __m256i firsts = _mm256_setr_epi32(a, a, a, a, b, b, b, b);
            const __m256i d = _mm256_sub_epi32(loadOffsets(colOffsets + j), firsts);
            // A negative distance reads as a large unsigned value, so min_epu32 with 13 changes it
            // and the block fails, as does any distance above 13.
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_min_epu32(d, lastStart), d)) == -1) {
                const __m256i window = _mm256_inserti128_si256(
                    _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + a))),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + b)), 1);
                // Shuffling d picks each distance's low byte for the three bytes of its pixel, and
                // byteOf adds 0, 1 and 2. Worked example: distances 0, 3, 3, 6 give 0,1,2, 3,4,5,
                // 3,4,5, 6,7,8.
                const __m256i mask = _mm256_add_epi8(_mm256_shuffle_epi8(d, pixelOf), byteOf);
                const __m256i out = _mm256_shuffle_epi8(window, mask);
                uint8_t* o = dst + size_t(j) * 3;
                const __m128i first = _mm256_castsi256_si128(out), second = _mm256_extracti128_si256(out, 1);
                // Only 12 bytes of each half are stored, 8 then 4, so the block writes exactly its
                // 24 bytes and nothing past them.
                _mm_storel_epi64(reinterpret_cast<__m128i*>(o), first);
                const uint32_t firstTail = uint32_t(_mm_extract_epi32(first, 2));
                std::memcpy(o + 8, &firstTail, 4);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 12), second);
                const uint32_t secondTail = uint32_t(_mm_extract_epi32(second, 2));
                std::memcpy(o + 20, &secondTail, 4);
                continue;
            }
        }
        for (int k = 0; k < 8; ++k)
            std::memcpy(dst + size_t(j + k) * 3, row + colOffsets[j + k], 3);
    }
    return j;
}

// Copies 4-byte pixels. For 8u C4 the offsets count bytes (elementBytes 1); for 4-byte elements
// they count elements (elementBytes 4), and shift turns them into byte positions. A block is taken
// as doubling when flag bit 2 is set, else as halving when bit 0 is set and the 64-byte load stays
// inside, else through two 16-byte windows, else pixel by pixel.
int nearestRow32(const void* row, void* dst, int count, const int32_t* colOffsets, int elementBytes,
                 int32_t lastOffset, const uint8_t* stepTwo)
{
    const uint8_t* base = static_cast<const uint8_t*>(row);
    uint8_t* out = static_cast<uint8_t*>(dst);
    const int shift = elementBytes == 4 ? 2 : 0;
    // This is the byte position of the last byte of the furthest source pixel.
    const int64_t lastByte = (int64_t(lastOffset) << shift) + 3;
    // Byte k of every pixel takes byte k of its source pixel.
    const __m256i lowByte = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0,
                                             4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
    const __m256i byteInPixel = _mm256_set1_epi32(0x03020100);
    const __m256i lastStart = _mm256_set1_epi32(12);
    int j = 0;
    for (; count - j >= 8; j += 8) {
        // Pixels j to j + 3 from a 16-byte window at the first of them, pixels
        // j + 4 to j + 7 from one at the fifth.
        const int64_t a = int64_t(colOffsets[j]) << shift, b = int64_t(colOffsets[j + 4]) << shift;
        // Enlarging by two: four pixels, each twice; all four are sources.
        if (stepTwo && (stepTwo[j / 8] & 4) != 0) {
            // No bound is checked because the flag means the four sources are consecutive from a,
            // so the 16 bytes loaded are exactly the block's sources.
            const __m256i four =
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + a)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + size_t(j) * 4),
                                _mm256_permutevar8x32_epi32(four, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3)));
            continue;
        }
        // Halving: eight pixels from every second of sixteen, while those
        // sixteen end inside the row. The shuffles move bits, never values.
        if (stepTwo && a + 63 <= lastByte && stepTwoRun<1>(stepTwo, j)) {
            // Source rows are read sparsely (every second one); fetching
            // ahead keeps the loads from waiting at every page.
            _mm_prefetch(reinterpret_cast<const char*>(base + a + 1024), _MM_HINT_T0);
            const __m256 x =
                _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + a)));
            const __m256 y =
                _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + a + 32)));
            // shuffle_ps with 0x88 takes elements 0 and 2 of x, then of y, in each half, giving x0
            // x2 y0 y2 | x4 x6 y4 y6; permute 0xD8 then gives x0 x2 x4 x6 y0 y2 y4 y6.
            const __m256i even = _mm256_castps_si256(_mm256_shuffle_ps(x, y, 0x88));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + size_t(j) * 4),
                                _mm256_permute4x64_epi64(even, 0xD8));
            continue;
        }
        if (a + 15 <= lastByte && b + 15 <= lastByte) {
            const __m256i firsts =
                _mm256_setr_epi32(colOffsets[j], colOffsets[j], colOffsets[j], colOffsets[j],
                                  colOffsets[j + 4], colOffsets[j + 4], colOffsets[j + 4], colOffsets[j + 4]);
            const __m256i d = _mm256_slli_epi32(_mm256_sub_epi32(loadOffsets(colOffsets + j), firsts), shift);
            // Each byte distance must be 0 to 12 so the pixel ends inside its window; negative
            // distances read as large unsigned values and fail.
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_min_epu32(d, lastStart), d)) == -1) {
                const __m256i window = _mm256_inserti128_si256(
                    _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + a))),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + b)), 1);
                // The low byte of each distance is spread over the pixel's four bytes and 0, 1, 2,
                // 3 is added: a distance of 8 gives mask bytes 8, 9, 10, 11.
                const __m256i mask = _mm256_add_epi8(_mm256_shuffle_epi8(d, lowByte), byteInPixel);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + size_t(j) * 4),
                                    _mm256_shuffle_epi8(window, mask));
                continue;
            }
        }
        for (int k = 0; k < 8; ++k)
            std::memcpy(out + size_t(j + k) * 4, base + (ptrdiff_t(colOffsets[j + k]) << shift), 4);
    }
    return j;
}

// src is the run's first source byte, and destination pixel j takes src[2 j]. Returns a multiple
// of 32 that is less than count, so the caller copies at least the last pixel.
int halveRun8u(const uint8_t* src, uint8_t* dst, int count)
{
    const __m256i low = _mm256_set1_epi16(0x00FF);
    int j = 0;
    // A block's last byte is 2 j + 63, the run's 2 count - 2.
    for (; count - j > 32; j += 32) {
        // Requiring 2 j + 63 <= 2 count - 2 gives count - j > 32. With count 64, only j = 0 runs
        // and 32 is returned.
        const __m256i a = _mm256_and_si256(loadu(src + 2 * j), low);
        const __m256i b = _mm256_and_si256(loadu(src + 2 * j + 32), low);
        storeu(dst + j, _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
    }
    return j;
}

// Destination pixel j takes source pixel j / 2, whose first byte is at 2 j. Each block of eight
// loads the 16 bytes of its four sources from src + 2 j and writes each source twice. Returns a
// multiple of eight.
int doubleRun32(const uint8_t* src, uint8_t* dst, int count)
{
    const __m256i twice = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    int j = 0;
    for (; count - j >= 8; j += 8) {
        storeu(dst + 4 * j, _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(_mm_loadu_si128(
                                                            reinterpret_cast<const __m128i*>(src + 2 * j))),
                                                        twice));
    }
    return j;
}

} // namespace Avx2
} // namespace Primitives

#pragma GCC pop_options
