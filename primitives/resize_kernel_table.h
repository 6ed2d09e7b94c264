#pragma once

// The table of resize kernels, the only way the library offers them. Entries
// are numbered 1 to 96 (entry k at index k - 1): 1 to 48 the vector group,
// 49 to 96 the plain group, entry k + 48 the plain twin of entry k with the
// same argument list. A caller converts an entry to its method's signature
// (resizeKernel below) before calling it.
//
//   entries  method                        types (in this order)   layout
//    1- 4    nearest                       8u 16u 32f 16s          C3 or AC4 (dstPixelStep 3 or 4)
//    5- 8    nearest                       8u 16u 32f 16s          C1
//    9-12    nearest                       8u 16u 32f 16s          C4
//   13-16    linear                        8u 16u 32f 16s          Cn (pixelStep, channels)
//   17-20    linear                        8u 16u 32f 16s          C1
//   21-24    cubic                         8u 16u 32f 16s          Cn
//   25-28    cubic                         8u 16u 32f 16s          C1
//   29-32    six-tap                       8u 16u 32f 16s          Cn
//   33-36    six-tap                       8u 16u 32f 16s          C1
//   37-39    cubic Lagrange                8u 16u 32f              Cn
//   40-42    cubic Lagrange                8u 16u 32f              C1
//   43-45    six-tap with folded borders   8u 16u 32f              Cn
//   46-48    six-tap with folded borders   8u 16u 32f              C1
//
// The nearest entries and their plain twins are the same functions
// (resize_nearest.h); the linear ones are in resize_linear.h, the cubic ones
// in resize_cubic.h and the cubic Lagrange ones in resize_cubic_lagrange.h
// (same signatures as cubic, one fraction per row and column in place of the
// weight records), the six-tap ones in resize_six_tap.h and the folded-border
// ones in resize_six_tap_border.h.

#include <cstdint>

namespace Primitives {

using ResizeKernelAddress = void (*)();

extern const ResizeKernelAddress resizeKernelTable[96];

// Entry `entry` (1 to 96) as a kernel of signature F.
template <typename F> F resizeKernel(int entry)
{
    return reinterpret_cast<F>(resizeKernelTable[entry - 1]);
}

// Signatures of the nearest kernels (three-channel ones take dstPixelStep).
template <typename T>
using ResizeNearestC3 = void (*)(const T* src, T* dst, int dstStep, int dstWidth, int dstHeight,
                                 const int32_t* rowOffsets, const int32_t* colOffsets, int dstPixelStep);
template <typename T>
using ResizeNearest = void (*)(const T* src, T* dst, int dstStep, int dstWidth, int dstHeight,
                               const int32_t* rowOffsets, const int32_t* colOffsets);

// Signatures of the linear kernels: sample, row weight, column weight and
// buffer element types.
template <typename T, typename RW, typename CW, typename B>
using ResizeLinearC1 = void (*)(const T* src, T* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                                const int32_t* rowOffsets, const int32_t* colOffsets, const RW* rowWeights,
                                const CW* colWeights, B* buffer0, B* buffer1);
template <typename T, typename RW, typename CW, typename B>
using ResizeLinearCn = void (*)(const T* src, T* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                                const int32_t* rowOffsets, const int32_t* colOffsets, const RW* rowWeights,
                                const CW* colWeights, B* buffer0, B* buffer1, int pixelStep, int channels);

// Signatures of the cubic kernels: four float buffers, four-float weight
// records.
template <typename T>
using ResizeCubicC1 = void (*)(const T* src, T* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                               const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                               const float* colWeights, float* buffer0, float* buffer1, float* buffer2,
                               float* buffer3);
template <typename T>
using ResizeCubicCn = void (*)(const T* src, T* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                               const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                               const float* colWeights, float* buffer0, float* buffer1, float* buffer2,
                               float* buffer3, int pixelStep, int channels);

} // namespace Primitives
