#pragma once
// Blend entry blocks of the SSE2, SSSE3 and SSE4.1 builds, the kernels each
// entry forwards to, and the per-band choice between the builds and the
// portable row drivers.
#include <cstdint>

#include "image/CpuFeatures.h"
#include "image/ImageView.h"
#include "image/PixelType.h"
#include "image/Progress.h"
#include "image/Rect.h"

namespace OV::Image {

// An entry renders `area` of dst in `mode` and answers true, or answers false
// without touching anything when it has no kernel (type indices 12 to 15, and
// any type blendKernelsBuilt leaves out). Only bounds, pixels and rowBytes of
// the three views are read.
using BlendEntry = bool (*)(const ImageView& dst, const ImageView& backdrop, const ImageView& layer, const Rect& area,
                            Progress& progress, std::int32_t mode, float opacity);

inline constexpr int kBlendEntryCount = 16;

// One build's entries: the twelve pixel types in index order, then four that
// answer false.
struct BlendEntryBlock {
    BlendEntry entries[kBlendEntryCount];
};

// The pixel types whose kernels a build has. An entry of any other type
// answers false, and the band falls back to the next build and finally to
// the portable drivers. Each kernel family turns its own type on here and
// provides blendDispatch<T> in that build's namespace.
constexpr bool blendKernelsBuilt(PixelType type, IsaLevel level) {
    const bool simd = level == IsaLevel::SSE2 || level == IsaLevel::SSSE3 || level == IsaLevel::SSE4_1;
    return simd && (type == PixelType::RGBA_U8 || type == PixelType::ARGB_U8 || type == PixelType::RGBA_F32 ||
                    type == PixelType::ARGB_F32 || type == PixelType::BGRA_U8 || type == PixelType::BGRA_F32 ||
                    sampleTypeOf(type) == SampleType::U16 || sampleTypeOf(type) == SampleType::U15);
}

// Each build lives in its own namespace and translation units (one flag each).
namespace sse2 {
template <PixelType T>
void blendDispatch(const ImageView& dst, const ImageView& backdrop, const ImageView& layer, const Rect& area,
                   Progress& progress, std::int32_t mode, float opacity);
extern const BlendEntryBlock blendEntryBlock;
}  // namespace sse2
namespace ssse3 {
template <PixelType T>
void blendDispatch(const ImageView& dst, const ImageView& backdrop, const ImageView& layer, const Rect& area,
                   Progress& progress, std::int32_t mode, float opacity);
extern const BlendEntryBlock blendEntryBlock;
}  // namespace ssse3
namespace sse41 {
template <PixelType T>
void blendDispatch(const ImageView& dst, const ImageView& backdrop, const ImageView& layer, const Rect& area,
                   Progress& progress, std::int32_t mode, float opacity);
extern const BlendEntryBlock blendEntryBlock;
}  // namespace sse41

// The block of a build; null for Portable, which has drivers but no entries.
const BlendEntryBlock* blendEntries(IsaLevel level);

// The blocks a band may call, highest build first. Tests put recording
// blocks here; renders use blendEntryBlocks().
struct BlendEntryBlocks {
    const BlendEntryBlock* sse41;
    const BlendEntryBlock* ssse3;
    const BlendEntryBlock* sse2;
    // The processor the blocks run on: a build whose bit it lacks never runs
    // (the real blocks: this processor; test blocks stand in for any).
    CpuFeatures hardware = ~CpuFeatures{0};
};
const BlendEntryBlocks& blendEntryBlocks();

// One band of a blend: with the SSE4.1 bit of `features` set, the SSE4.1
// entry of the type; on false (or without the bit) SSSE3, then SSE2, each
// only when its bit is set; else the portable driver of the mode (41: Normal
// with the sources exchanged; 0 and every value outside 1–41: Normal) with
// zero margins and one zero pixel. Answers the build that did the band.
// Throws OV::Exception, writing nothing, for a type index outside 0–11, a
// band with pixels outside the destination, a view with pixels in its bounds
// but no storage, or a portable fall-back for a type without portable
// drivers. The real blocks run only where the processor has their build,
// whatever `features` offers.
IsaLevel blendBand(PixelType type, const ImageView& dst, const ImageView& backdrop, const ImageView& layer,
                   const Rect& band, Progress& progress, std::int32_t mode, float opacity, CpuFeatures features,
                   const BlendEntryBlocks& blocks);
// The same with cpuFeatures() (asked anew, honouring the override mask) and
// the real blocks.
IsaLevel blendBand(PixelType type, const ImageView& dst, const ImageView& backdrop, const ImageView& layer,
                   const Rect& band, Progress& progress, std::int32_t mode, float opacity);

// Test hook: bands done by each build since the last reset, all threads.
std::uint64_t blendBandRuns(IsaLevel level);
void resetBlendBandRuns();

}  // namespace OV::Image
