#pragma once
// Balance (levels) kernels: parameter blocks, the portable rows, the entry
// blocks of the SSE2 and SSE4.1 builds, and the one-band render that picks
// between them.
#include <cstdint>

#include "image/CpuFeatures.h"
#include "image/ImageView.h"
#include "image/PixelType.h"
#include "image/Progress.h"
#include "image/Rect.h"

namespace OV::Image {

// The four variants, told apart by the node's clamp flag and gamma == 1.
enum class BalanceVariant : int { Plain = 0, Gamma = 1, Clamp = 2, GammaClamp = 3 };
inline constexpr int kBalanceVariantCount = 4;

constexpr bool isGammaVariant(BalanceVariant v) {
    return v == BalanceVariant::Gamma || v == BalanceVariant::GammaClamp;
}
constexpr bool isClampVariant(BalanceVariant v) {
    return v == BalanceVariant::Clamp || v == BalanceVariant::GammaClamp;
}
// NaN gamma is "not 1", so it picks a gamma variant.
constexpr BalanceVariant balanceVariantOf(bool clamp, float gamma) {
    const bool g = !(gamma == 1.0f);
    return clamp ? (g ? BalanceVariant::GammaClamp : BalanceVariant::Clamp)
                 : (g ? BalanceVariant::Gamma : BalanceVariant::Plain);
}
const char* balanceVariantName(BalanceVariant v);

// The node's colour map x * scale + offset (offset in colour units).
struct ScaleOffset {
    float scale;
    float offset;
};

// Exponent of the gamma variants: 1/gamma above 0.001, else 999.99994
// (1/0.001 in single precision), which also covers NaN and negative gammas.
float balanceExponent(float gamma);

// What the SIMD rows read: per-lane vectors in the pixel's memory order,
// offsets in raw sample units. `exponent` is read by the gamma variants only.
struct alignas(16) BalanceParams {
    float scale[4];
    float offset[4];
    float exponent[4];
};

// What the portable rows read: offset already in sample units.
struct PortableBalanceParams {
    float scale;
    float offset;
    float exponent;  // gamma variants only
};

// Lane (sample index in memory) of channel c (0 R, 1 G, 2 B, 3 A).
int balanceChannelLane(PixelType type, int channel);

// Fills the block as the scalar-argument entries do: colour lanes scale,
// offset x unit factor and E; the alpha lane 1, 0, 1.
BalanceParams makeBalanceParams(PixelType type, float scale, float offset, float gamma, bool gammaVariant);
// As the vector-argument entries do: scaleRGBA/offsetRGBA are four floats
// in R, G, B, A order; every lane's offset (alpha too) is multiplied by the
// unit factor; E goes to the colour lanes and 1 to alpha.
BalanceParams makeBalanceParams(PixelType type, const float* scaleRGBA, const float* offsetRGBA, float gamma,
                                bool gammaVariant);

// ---------------------------------------------------------------------------
// Entry blocks. An entry returns true when it has done the band. `gamma` is
// read by the gamma variants only. The source view is copied with zero
// margins; the caller's views are left as they are.
using BalanceScalarEntry = bool (*)(const ImageView& dst, const ImageView& src, const Rect& band,
                                    Progress& progress, float scale, float offset, float gamma);
using BalanceVectorEntry = bool (*)(const ImageView& dst, const ImageView& src, const Rect& band,
                                    Progress& progress, const float* scaleRGBA, const float* offsetRGBA,
                                    float gamma);

struct BalanceEntryPair {
    BalanceScalarEntry scalar;
    BalanceVectorEntry vector;
};

// For each pixel type in index order its scalar and vector form, then four
// pairs (type indices 12 to 15) that do nothing and return false.
struct BalanceEntryBlock {
    BalanceEntryPair entries[16];
};

// The entries of the type indices 12 to 15: read nothing, return false.
bool balanceScalarEntryUnavailable(const ImageView&, const ImageView&, const Rect&, Progress&, float, float, float);
bool balanceVectorEntryUnavailable(const ImageView&, const ImageView&, const Rect&, Progress&, const float*,
                                   const float*, float);

using BalanceRowsFn = void (*)(const ImageView& dst, const ImageView& src, const Rect& area,
                               const BalanceParams& params, Progress& progress);

// The eight blocks of the two builds, one per variant, and each build's row
// drivers (null for a type index outside 0..11).
namespace sse2 {
const BalanceEntryBlock& balanceEntryBlock(BalanceVariant v);
BalanceRowsFn balanceRowsFunction(BalanceVariant v, PixelType type);
}  // namespace sse2
namespace sse41 {
const BalanceEntryBlock& balanceEntryBlock(BalanceVariant v);
BalanceRowsFn balanceRowsFunction(BalanceVariant v, PixelType type);
}  // namespace sse41
// The block of a build and variant; null for levels without a balance
// build (portable, SSSE3).
const BalanceEntryBlock* balanceEntryBlock(IsaLevel level, BalanceVariant v);

// The SIMD row driver of one build, variant and type, straight (no block fill,
// no margin reset): for tests and benchmarks of the rows themselves. Null for
// levels without a balance build.
BalanceRowsFn balanceRowsFunction(IsaLevel level, BalanceVariant v, PixelType type);

// ---------------------------------------------------------------------------
// Portable rows, every pixel type and variant. Integer samples truncate toward
// zero after clamping to 0..unit; float samples keep NaN; alpha is copied.
void balanceRowsPortable(PixelType type, BalanceVariant v, const ImageView& dst, const ImageView& src,
                         const Rect& area, const PortableBalanceParams& params, Progress& progress);

// ---------------------------------------------------------------------------
// One band, as the filter's band render does it: the best build the feature
// mask allows (SSE4.1, then SSE2; balance has no SSSE3 build), the entry of
// the variant and type, else the portable rows. The band is clipped to the
// destination; regions of it outside the source are computed from the zero
// pixel. Returns the build that did the band's pixels. Throws OV::Exception
// for an unknown pixel type or a view without pixels.
IsaLevel renderBalanceBand(PixelType type, const ImageView& dst, const ImageView& src, const Rect& band,
                           Progress& progress, bool clamp, float gamma, ScaleOffset map);
// Same, with an explicit feature mask in place of cpuFeatures(); bits the
// processor lacks are ignored.
IsaLevel renderBalanceBand(PixelType type, const ImageView& dst, const ImageView& src, const Rect& band,
                           Progress& progress, bool clamp, float gamma, ScaleOffset map, CpuFeatures features);

// Test probe: the build that the most recent renderBalanceBand call used (any
// thread); Portable before the first call.
IsaLevel lastBalanceBuild();

}  // namespace OV::Image
