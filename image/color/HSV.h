#pragma once
// HSV colour correction kernels: the portable rows, the entry blocks of the
// SSE2, SSSE3 and SSE4.1 builds, and the per-band choice between them.
#include <cstdint>

#include "image/CpuFeatures.h"
#include "image/ImageView.h"
#include "image/PixelType.h"
#include "image/Progress.h"
#include "image/Rect.h"

namespace OV::Image {

// What one HSV node asks of its pixels; 1.0 hue shift is a full turn.
struct HsvccParams {
    float hueShift;
    float saturationFactor;
    float valueFactor;
};

// An entry does one band and answers true, or answers false when it has no
// kernel for the type (indices 12 to 15). Margins of `src` are ignored.
using HsvccEntry = bool (*)(const ImageView& dst, const ImageView& src, const Rect& band, Progress& progress,
                            float hueShift, float saturationFactor, float valueFactor);

inline constexpr int kHsvccEntryCount = 16;

// One build's entries: the twelve pixel types in index order, then four
// entries that answer false.
struct HsvccEntryBlock {
    HsvccEntry entries[kHsvccEntryCount];
};

// Each build lives in its own namespace and translation units (one flag each).
namespace sse2 { extern const HsvccEntryBlock hsvccEntryBlock; }
namespace ssse3 { extern const HsvccEntryBlock hsvccEntryBlock; }
namespace sse41 { extern const HsvccEntryBlock hsvccEntryBlock; }

// The block of a build; null for Portable, which has rows but no entries.
const HsvccEntryBlock* hsvccEntries(IsaLevel level);

// Portable rows. The area must lie inside both views' bounds (no bounds test).
using HsvccRows = void (*)(const ImageView& dst, const ImageView& src, const Rect& area, const HsvccParams& params,
                           Progress& progress);
template <PixelType T>
void hsvccRowsPortable(const ImageView& dst, const ImageView& src, const Rect& area, const HsvccParams& params,
                       Progress& progress);
// One pixel; reads the source pixel at src.pixels (the driver's cursor).
template <PixelType T>
void hsvccPixelPortable(const HsvccParams& params, std::int32_t x, std::int32_t y, std::uint8_t* dst,
                        const ImageView& src);
HsvccRows hsvccPortableRows(PixelType type);

// One band as the HSV band render does it: the best build that `features`
// allows (SSE4.1, SSSE3, SSE2), else the portable rows. The band must lie
// inside the destination (OV::Exception otherwise); the part of it outside the
// source's bounds gets the corrected zero pixel. Answers the build that ran.
// `features` must not offer more than the processor has (pass cpuFeatures()).
IsaLevel hsvccBand(PixelType type, const ImageView& dst, const ImageView& src, const Rect& band, Progress& progress,
                   const HsvccParams& params, CpuFeatures features);
// The same with the features asked of cpuFeatures() (honours the override).
IsaLevel hsvccBand(PixelType type, const ImageView& dst, const ImageView& src, const Rect& band, Progress& progress,
                   const HsvccParams& params);

// Test hook: bands done by each build since the last reset, all threads.
std::uint64_t hsvccBandRuns(IsaLevel level);
void resetHsvccBandRuns();

}  // namespace OV::Image
