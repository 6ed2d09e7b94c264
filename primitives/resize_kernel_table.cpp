/*
 * Lists the address of every resize kernel in one fixed array. The array holds a vector group of
 * 48 followed by a plain group of 48 in the same order, so index k + 48 is the plain counterpart
 * of index k. Within each group the order is nearest (12), linear (8), cubic (8), six-tap (8),
 * cubic Lagrange (6) and six-tap border (6). Moving or adding an entry shifts every later index.
 */
#include "primitives/resize_kernel_table.h"

#include "primitives/resize_cubic.h"
#include "primitives/resize_cubic_lagrange.h"
#include "primitives/resize_linear.h"
#include "primitives/resize_nearest.h"
#include "primitives/resize_six_tap.h"
#include "primitives/resize_six_tap_border.h"

namespace Primitives {
namespace {

// Casts any kernel, whatever its signature, to the one address type the table stores. A caller
// must cast an entry back to that kernel's exact signature before calling it, since calling
// through another function type is undefined.
template <typename F> ResizeKernelAddress entry(F f)
{
    return reinterpret_cast<ResizeKernelAddress>(f);
}

} // namespace

// Nearest entries are ordered by channel form first: C3 for 8u, 16u, 32f and 16s, then C1, then
// C4. The other families go Cn then C1.
#define QUARN_NEAREST_ENTRIES                                                                                \
    entry(resizeNearest8uC3), entry(resizeNearest16uC3), entry(resizeNearest32fC3),                          \
        entry(resizeNearest16sC3), entry(resizeNearest8uC1), entry(resizeNearest16uC1),                      \
        entry(resizeNearest32fC1), entry(resizeNearest16sC1), entry(resizeNearest8uC4),                      \
        entry(resizeNearest16uC4), entry(resizeNearest32fC4), entry(resizeNearest16sC4)

// The argument is pasted onto each name, empty for the vector group and Plain for the plain group,
// so both expand to the same eight-entry order.
#define QUARN_SIX_TAP_ENTRIES(plain)                                                                         \
    entry(resizeSixTap8uCn##plain), entry(resizeSixTap16uCn##plain), entry(resizeSixTap32fCn##plain),        \
        entry(resizeSixTap16sCn##plain), entry(resizeSixTap8uC1##plain), entry(resizeSixTap16uC1##plain),    \
        entry(resizeSixTap32fC1##plain), entry(resizeSixTap16sC1##plain)

// Six-tap border kernels have no 16s form, so this expands to six entries.
#define QUARN_FOLDED_ENTRIES(plain)                                                                          \
    entry(resizeSixTapBorder8uCn##plain), entry(resizeSixTapBorder16uCn##plain),                             \
        entry(resizeSixTapBorder32fCn##plain), entry(resizeSixTapBorder8uC1##plain),                         \
        entry(resizeSixTapBorder16uC1##plain), entry(resizeSixTapBorder32fC1##plain)

// The 96 must match the entries: with fewer, the rest would be null addresses; with more,
// compilation fails. For example, resizeCubic8uCn sits at 20 and resizeCubicLagrange8uCn at 36,
// with their Plain forms at 68 and 84.
const ResizeKernelAddress resizeKernelTable[96] = {
    // Vector group.
    QUARN_NEAREST_ENTRIES,
    entry(resizeLinear8uCn),
    entry(resizeLinear16uCn),
    entry(resizeLinear32fCn),
    entry(resizeLinear16sCn),
    entry(resizeLinear8uC1),
    entry(resizeLinear16uC1),
    entry(resizeLinear32fC1),
    entry(resizeLinear16sC1),
    entry(resizeCubic8uCn),
    entry(resizeCubic16uCn),
    entry(resizeCubic32fCn),
    entry(resizeCubic16sCn),
    entry(resizeCubic8uC1),
    entry(resizeCubic16uC1),
    entry(resizeCubic32fC1),
    entry(resizeCubic16sC1),
    QUARN_SIX_TAP_ENTRIES(),
    entry(resizeCubicLagrange8uCn),
    entry(resizeCubicLagrange16uCn),
    entry(resizeCubicLagrange32fCn),
    entry(resizeCubicLagrange8uC1),
    entry(resizeCubicLagrange16uC1),
    entry(resizeCubicLagrange32fC1),
    QUARN_FOLDED_ENTRIES(),
    // Plain group: the nearest kernels have no vector form and serve both.
    QUARN_NEAREST_ENTRIES,
    entry(resizeLinear8uCnPlain),
    entry(resizeLinear16uCnPlain),
    entry(resizeLinear32fCnPlain),
    entry(resizeLinear16sCnPlain),
    entry(resizeLinear8uC1Plain),
    entry(resizeLinear16uC1Plain),
    entry(resizeLinear32fC1Plain),
    entry(resizeLinear16sC1Plain),
    entry(resizeCubic8uCnPlain),
    entry(resizeCubic16uCnPlain),
    entry(resizeCubic32fCnPlain),
    entry(resizeCubic16sCnPlain),
    entry(resizeCubic8uC1Plain),
    entry(resizeCubic16uC1Plain),
    entry(resizeCubic32fC1Plain),
    entry(resizeCubic16sC1Plain),
    QUARN_SIX_TAP_ENTRIES(Plain),
    entry(resizeCubicLagrange8uCnPlain),
    entry(resizeCubicLagrange16uCnPlain),
    entry(resizeCubicLagrange32fCnPlain),
    entry(resizeCubicLagrange8uC1Plain),
    entry(resizeCubicLagrange16uC1Plain),
    entry(resizeCubicLagrange32fC1Plain),
    QUARN_FOLDED_ENTRIES(Plain),
};

} // namespace Primitives
