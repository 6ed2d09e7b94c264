#include "primitives/column_sums.h"

#include "primitives/simd.h"

#include <type_traits>

namespace Primitives {
namespace {

using namespace Simd;

// Columns are summed a tile at a time into accumulators that stay in the
// first-level cache while the rows of the band stream past.
constexpr uint32_t kTile = 4096;

template <typename T>
using Sum = std::conditional_t<std::is_same<T, float>::value, float, uint32_t>;

// acc[i] += row[i] for i < n, exactly as the scalar sum would; rows may be
// misaligned for their element type.
void addRow(const uint16_t* row, uint32_t* acc, uint32_t n)
{
    const __m128i zero = _mm_setzero_si128();
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i v = loadAny(row + i);
        storeAligned(acc + i, _mm_add_epi32(loadAligned(acc + i), _mm_unpacklo_epi16(v, zero)));
        storeAligned(acc + i + 4, _mm_add_epi32(loadAligned(acc + i + 4), _mm_unpackhi_epi16(v, zero)));
    }
    for (; i < n; ++i)
        acc[i] += loadAt(row, i);
}

void addRow(const int16_t* row, uint32_t* acc, uint32_t n)
{
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i v = loadAny(row + i);
        const __m128i sign = _mm_srai_epi16(v, 15);
        storeAligned(acc + i, _mm_add_epi32(loadAligned(acc + i), _mm_unpacklo_epi16(v, sign)));
        storeAligned(acc + i + 4, _mm_add_epi32(loadAligned(acc + i + 4), _mm_unpackhi_epi16(v, sign)));
    }
    for (; i < n; ++i)
        acc[i] += uint32_t(int32_t(loadAt(row, i)));
}

void addRow(const float* row, float* acc, uint32_t n)
{
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_store_ps(acc + i, _mm_add_ps(_mm_load_ps(acc + i), _mm_loadu_ps(row + i)));
    for (; i < n; ++i)
        acc[i] += loadAt(row, i);
}

// Four rows a pass, each added to the sum in band order (((acc + row 0) +
// row 1) + ...), so the float sums are those of one row at a time while the
// accumulators are read and written once per four rows.
void addRows4(const uint8_t* source, int32_t step, float* acc, uint32_t n)
{
    const float* r0 = reinterpret_cast<const float*>(source);
    const float* r1 = reinterpret_cast<const float*>(source + step);
    const float* r2 = reinterpret_cast<const float*>(source + 2 * ptrdiff_t(step));
    const float* r3 = reinterpret_cast<const float*>(source + 3 * ptrdiff_t(step));
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128 a = _mm_add_ps(_mm_load_ps(acc + i), _mm_loadu_ps(r0 + i));
        a = _mm_add_ps(a, _mm_loadu_ps(r1 + i));
        a = _mm_add_ps(a, _mm_loadu_ps(r2 + i));
        _mm_store_ps(acc + i, _mm_add_ps(a, _mm_loadu_ps(r3 + i)));
    }
    for (; i < n; ++i)
        acc[i] = acc[i] + loadAt(r0, i) + loadAt(r1, i) + loadAt(r2, i) + loadAt(r3, i);
}

template <typename T>
void sumTile(const uint8_t* source, int32_t step, uint32_t n, uint64_t rows, Sum<T>* acc)
{
    for (uint32_t i = 0; i < n; ++i)
        acc[i] = 0;
    uint64_t r = 0;
    if constexpr (std::is_same<T, float>::value)
        for (; rows - r >= 4; r += 4, source += 4 * ptrdiff_t(step))
            addRows4(source, step, acc, n);
    for (; r < rows; ++r, source += step)
        addRow(reinterpret_cast<const T*>(source), acc, n);
}

// Bytes are first summed in 16-bit lanes, up to 257 rows at a time (257 x 255
// still fits), which halves the work per row; the wrap-around of the 32-bit
// sums is the same either way.
template <>
void sumTile<uint8_t>(const uint8_t* source, int32_t step, uint32_t n, uint64_t rows, uint32_t* acc)
{
    alignas(16) uint16_t partial[kTile];
    for (uint32_t i = 0; i < n; ++i)
        acc[i] = 0;
    const __m128i zero = _mm_setzero_si128();
    while (rows != 0) {
        const uint32_t chunk = rows > 257 ? 257 : uint32_t(rows);
        for (uint32_t i = 0; i < n; ++i)
            partial[i] = 0;
        for (uint32_t r = 0; r < chunk; ++r, source += step) {
            uint32_t i = 0;
            for (; i + 16 <= n; i += 16) {
                const __m128i v = loadAny(source + i);
                storeAligned(partial + i, _mm_add_epi16(loadAligned(partial + i), _mm_unpacklo_epi8(v, zero)));
                storeAligned(partial + i + 8,
                             _mm_add_epi16(loadAligned(partial + i + 8), _mm_unpackhi_epi8(v, zero)));
            }
            for (; i < n; ++i)
                partial[i] = uint16_t(partial[i] + source[i]);
        }
        addRow(partial, acc, n);
        rows -= chunk;
    }
}

// Sums of `elements` consecutive elements a row; `store` moves each tile's
// sums to the destination.
template <typename T, typename Store>
void columnSums(const T* source, int32_t step, uint32_t elements, uint64_t rows, Store store)
{
    alignas(16) Sum<T> acc[kTile];
    const uint8_t* s = reinterpret_cast<const uint8_t*>(source);
    for (uint32_t first = 0; first < elements; first += kTile) {
        const uint32_t n = elements - first < kTile ? elements - first : kTile;
        sumTile<T>(s + size_t(first) * sizeof(T), step, n, rows, acc);
        store(first, acc, n);
    }
}

template <typename T, typename R>
void packed(const T* source, int32_t step, uint32_t elements, uint64_t rows, R* sums)
{
    columnSums(source, step, elements, rows, [sums](uint32_t first, const Sum<T>* acc, uint32_t n) {
        std::memcpy(sums + first, acc, n * sizeof(R));
    });
}

// Three channels: packed C3 sums, or AC4 pixels whose three sums go into
// slots of four. A tile holds whole pixels (kTile is a multiple of 4).
template <typename T, typename R>
void threeChannels(const T* source, int32_t step, uint32_t width, uint64_t rows, R* sums, int32_t pixelStep)
{
    if (pixelStep != 4) {
        packed(source, step, width * 3, rows, sums);
        return;
    }
    columnSums(source, step, width * 4, rows, [sums](uint32_t first, const Sum<T>* acc, uint32_t n) {
        for (uint32_t i = 0; i < n; i += 4)
            std::memcpy(sums + first + i, acc + i, 3 * sizeof(R));
    });
}

} // namespace

void columnSums8uC1(const uint8_t* s, int32_t step, uint32_t w, uint64_t rows, int32_t* d) { packed(s, step, w, rows, d); }
void columnSums16uC1(const uint16_t* s, int32_t step, uint32_t w, uint64_t rows, int32_t* d) { packed(s, step, w, rows, d); }
void columnSums16sC1(const int16_t* s, int32_t step, uint32_t w, uint64_t rows, int32_t* d) { packed(s, step, w, rows, d); }
void columnSums32fC1(const float* s, int32_t step, uint32_t w, uint64_t rows, float* d) { packed(s, step, w, rows, d); }

void columnSums8uC3(const uint8_t* s, int32_t step, uint32_t w, uint64_t rows, int32_t* d, int32_t p) { threeChannels(s, step, w, rows, d, p); }
void columnSums16uC3(const uint16_t* s, int32_t step, uint32_t w, uint64_t rows, int32_t* d, int32_t p) { threeChannels(s, step, w, rows, d, p); }
void columnSums16sC3(const int16_t* s, int32_t step, uint32_t w, uint64_t rows, int32_t* d, int32_t p) { threeChannels(s, step, w, rows, d, p); }
void columnSums32fC3(const float* s, int32_t step, uint32_t w, uint64_t rows, float* d, int32_t p) { threeChannels(s, step, w, rows, d, p); }

void columnSums8uC4(const uint8_t* s, int32_t step, uint32_t w, uint64_t rows, int32_t* d) { packed(s, step, w * 4, rows, d); }
void columnSums16uC4(const uint16_t* s, int32_t step, uint32_t w, uint64_t rows, int32_t* d) { packed(s, step, w * 4, rows, d); }
void columnSums16sC4(const int16_t* s, int32_t step, uint32_t w, uint64_t rows, int32_t* d) { packed(s, step, w * 4, rows, d); }
void columnSums32fC4(const float* s, int32_t step, uint32_t w, uint64_t rows, float* d) { packed(s, step, w * 4, rows, d); }

} // namespace Primitives
