#pragma once
// Image operations of the library: solid fill, linear and radial gradients,
// gradient map, edge magnitude and its inverse, absolute difference, 3x3
// median, median sharpen, median difference blend and clamped ratio gain.
//
// Each operation has one entry block per instruction-set build (SSE2 and
// SSE4.1; the solid fill SSE2 only). Entry v serves PixelType v; entries 12 to
// 15 answer false and touch nothing. The entries check nothing: the area lies
// inside the destination (and, for the per-pixel operations with sources,
// inside every source), median sources hold at least one pixel. The checked
// calls at the end of this header test those conditions first.
#include <cstdint>

#include "image/CpuFeatures.h"
#include "image/ImageView.h"
#include "image/PixelType.h"
#include "image/Progress.h"
#include "image/Rect.h"

namespace OV::Image {

inline constexpr int kOpsEntryCount = 16;

template <class Entry>
struct PixelTypeEntryBlock {
    Entry entries[kOpsEntryCount];
};

using SolidFillEntry = bool (*)(const ImageView& dst, const Rect& area, Progress& progress, const float* rgb);
using LinearGradientEntry = bool (*)(const ImageView& dst, const Rect& area, Progress& progress, const float* stops,
                                     const float* rgb, const float* points);
using RadialGradientEntry = bool (*)(const ImageView& dst, const Rect& area, Progress& progress, const float* centre,
                                     const float* rgb, float r1, float r2, float aspect);
using GradientMapEntry = bool (*)(const ImageView& dst, const ImageView& src, const Rect& area, Progress& progress,
                                  const float* thresholds, const float* rgb);
using EdgeMagnitudeEntry = bool (*)(const ImageView& dst, const ImageView& a, const ImageView& b, const Rect& area,
                                    Progress& progress, float threshold);
using AbsDifferenceEntry = bool (*)(const ImageView& dst, const ImageView& a, const ImageView& b, const Rect& area,
                                    Progress& progress);
using Median3x3Entry = bool (*)(const ImageView& dst, const ImageView& src, const Rect& area, Progress& progress);
using MedianSharpenEntry = bool (*)(const ImageView& dst, const ImageView& src, const Rect& area, Progress& progress,
                                    float amount);
using MedianDifferenceBlendEntry = bool (*)(const ImageView& dst, const ImageView& a, const ImageView& b,
                                            const Rect& area, Progress& progress, float amount);
using ClampedRatioGainEntry = bool (*)(const ImageView& dst, const ImageView& a, const ImageView& b,
                                       const ImageView& c, const Rect& area, Progress& progress, float x);

// All entry blocks of one build; solidFill is null in the SSE4.1 build.
struct OpsEntryBlocks {
    const PixelTypeEntryBlock<SolidFillEntry>* solidFill;
    const PixelTypeEntryBlock<LinearGradientEntry>* linearGradient;
    const PixelTypeEntryBlock<RadialGradientEntry>* radialGradient;
    const PixelTypeEntryBlock<GradientMapEntry>* gradientMap;
    const PixelTypeEntryBlock<EdgeMagnitudeEntry>* edgeMagnitude;
    const PixelTypeEntryBlock<EdgeMagnitudeEntry>* edgeMagnitudeInverse;
    const PixelTypeEntryBlock<AbsDifferenceEntry>* absDifference;
    const PixelTypeEntryBlock<Median3x3Entry>* median3x3;
    const PixelTypeEntryBlock<MedianSharpenEntry>* medianSharpen;
    const PixelTypeEntryBlock<MedianDifferenceBlendEntry>* medianDifferenceBlend;
    const PixelTypeEntryBlock<ClampedRatioGainEntry>* clampedRatioGain;
};

namespace ops {
// Each build lives in its own namespace and translation units (one flag each).
namespace sse2 { extern const OpsEntryBlocks entryBlocks; }
namespace sse41 { extern const OpsEntryBlocks entryBlocks; }

// The blocks of a build (SSE2 or SSE4_1); null for the other levels.
const OpsEntryBlocks* entryBlocks(IsaLevel level);

// The build the checked calls use: SSE4.1 where cpuFeatures() offers it,
// else SSE2; Portable when neither (the checked calls then answer false).
IsaLevel selectedBuild();

// Number domains of the median-of-nine network, for checking it directly.
enum class Median9Domain : int { U8, U16, S16, S32, F32 };
// Runs the network of `level` (SSE2 or SSE4_1) lane by lane on nine vectors of
// 16 bytes in footprint order; false for another level.
bool median9Lanes(IsaLevel level, Median9Domain domain, const std::uint8_t (*taps)[16], std::uint8_t* out16);

// Checked calls. Each answers false and writes nothing when: the pixel type is
// not one of the twelve; no SSE2 build can run; the area is not inside the
// destination's bounds (an area without pixels is always accepted); a
// per-pixel operation's area is not inside a source's bounds; a median
// operation's source has no pixel; or a median operation's destination memory
// overlaps a source's. Otherwise it runs the selected build and answers true.
// Views whose extent in bytes cannot be represented are refused too.
bool solidFill(PixelType type, const ImageView& dst, const Rect& area, Progress& progress, const float* rgb);
bool linearGradient(PixelType type, const ImageView& dst, const Rect& area, Progress& progress, const float* stops,
                    const float* rgb, const float* points);
bool radialGradient(PixelType type, const ImageView& dst, const Rect& area, Progress& progress, const float* centre,
                    const float* rgb, float r1, float r2, float aspect);
bool gradientMap(PixelType type, const ImageView& dst, const ImageView& src, const Rect& area, Progress& progress,
                 const float* thresholds, const float* rgb);
bool edgeMagnitude(PixelType type, const ImageView& dst, const ImageView& a, const ImageView& b, const Rect& area,
                   Progress& progress, float threshold);
bool edgeMagnitudeInverse(PixelType type, const ImageView& dst, const ImageView& a, const ImageView& b,
                          const Rect& area, Progress& progress, float threshold);
bool absDifference(PixelType type, const ImageView& dst, const ImageView& a, const ImageView& b, const Rect& area,
                   Progress& progress);
bool median3x3(PixelType type, const ImageView& dst, const ImageView& src, const Rect& area, Progress& progress);
bool medianSharpen(PixelType type, const ImageView& dst, const ImageView& src, const Rect& area, Progress& progress,
                   float amount);
bool medianDifferenceBlend(PixelType type, const ImageView& dst, const ImageView& a, const ImageView& b,
                           const Rect& area, Progress& progress, float amount);
bool clampedRatioGain(PixelType type, const ImageView& dst, const ImageView& a, const ImageView& b,
                      const ImageView& c, const Rect& area, Progress& progress, float x);

}  // namespace ops
}  // namespace OV::Image
