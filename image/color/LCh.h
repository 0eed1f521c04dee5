#pragma once
// LCh colour-range operations: the colour model (sRGB, CIE Lab and LCh in
// normalised units), colour ranges and their parameter blocks, and the entry
// blocks of the nine operations in the SSE2, SSSE3 and SSE4.1 builds.
//
// Normalised units: L = L*/105, a = a*/128, b = b*/128, C = chroma/128, H =
// hue angle in turns, in (0, 1] as the forward conversions give it.
#include <cstdint>

#include "image/CpuFeatures.h"
#include "image/ImageView.h"
#include "image/PixelType.h"
#include "image/Progress.h"
#include "image/Rect.h"

namespace OV::Image {

// A soft box in normalised LCh. The hue is measured from low H, so a range
// across the turn boundary has high H above 1 (or low H below 0).
struct LChRange {
    float low[3];       // H, C, L
    float high[3];      // H, C, L
    float softness[3];  // H, C, L: one softness outside weighs exp(-0.5)
};

// Parameter block of the eight range operations. The vectors hold H, C, L, 0.
struct alignas(16) RangeKernelParams {
    alignas(16) float low[4];
    alignas(16) float high[4];
    alignas(16) float invSoftness[4];  // 1/softness, or 999.99994 at or below 0.001 (and NaN)
    // RangeLChAdjust(Inverse) only: the caller's values, unchanged.
    alignas(16) float hueShift;
    float chromaFactor;
    float lightnessFactor;
    float unused;
};

// Parameter block of LChAdjust: the hue turn and chroma factor as a 2 x 2
// matrix over (a, b), the lightness factor in lane 0.
struct alignas(16) LChAdjustParams {
    alignas(16) float directRow[4];  // lightnessFactor, c, c, 0
    alignas(16) float crossRow[4];   // 0, -s, s, 0
    alignas(16) float hueShift;
    float chromaFactor;
    float lightnessFactor;
    float unused;
};

// The single-precision value of 1/0.001 that every softness at or below
// 0.001 (zero, negative, NaN) turns into.
inline constexpr float kHardInvSoftness = 0x1.f3fffep+9f;  // 999.99994

RangeKernelParams makeRangeKernelParams(const LChRange& range);
RangeKernelParams makeRangeKernelParams(const LChRange& range, float hueShift, float chromaFactor,
                                        float lightnessFactor);
LChAdjustParams makeLChAdjustParams(float hueShift, float chromaFactor, float lightnessFactor);

// Scalar conversions: outputs first, then inputs. Nothing is clamped.
void SrgbToLab(float* L, float* a, float* b, float R, float G, float B);
void SrgbToLch(float* L, float* C, float* H, float R, float G, float B);
void LabToSrgb(float* R, float* G, float* B, float L, float a, float b);
void LchToSrgb(float* R, float* G, float* B, float L, float C, float H);

// Weight of one colour given as {H, C, L, 0}, in [0, 1]; the hue lane of
// `lch` is replaced by the moved hue.
float RangeWeight(const RangeKernelParams* params, float* lch);

// Entries. The area is clipped to the destination's bounds; a source pixel
// outside its view's bounds (or of a view without pixels) reads as zero.
using RangeEntry = bool (*)(const ImageView& dst, const ImageView& first, const ImageView& second,
                            const Rect& area, Progress& progress, const LChRange& range);
using RangeAdjustEntry = bool (*)(const ImageView& dst, const ImageView& first, const ImageView& second,
                                  const Rect& area, Progress& progress, const LChRange& range, float hueShift,
                                  float chromaFactor, float lightnessFactor);
using LChAdjustEntry = bool (*)(const ImageView& dst, const ImageView& src, const Rect& area, Progress& progress,
                                float hueShift, float chromaFactor, float lightnessFactor);

inline constexpr int kLChEntryCount = 16;  // twelve pixel types, then four that answer false

struct RangeEntryBlock {
    RangeEntry entries[kLChEntryCount];
};
struct RangeAdjustEntryBlock {
    RangeAdjustEntry entries[kLChEntryCount];
};
struct LChAdjustEntryBlock {
    LChAdjustEntry entries[kLChEntryCount];
};

// The nine blocks of one build.
struct LChEntryBlocks {
    const RangeEntryBlock* rangeMix;
    const RangeEntryBlock* rangeMask;
    const RangeEntryBlock* rangeMatte;
    const RangeEntryBlock* rangeMixInverse;
    const RangeEntryBlock* rangeMaskInverse;
    const RangeEntryBlock* rangeMatteInverse;
    const RangeAdjustEntryBlock* rangeLChAdjust;
    const RangeAdjustEntryBlock* rangeLChAdjustInverse;
    const LChAdjustEntryBlock* lchAdjust;
};

#define OV_LCH_BUILD_BLOCKS                                       \
    extern const RangeEntryBlock rangeMixEntryBlock;              \
    extern const RangeEntryBlock rangeMaskEntryBlock;             \
    extern const RangeEntryBlock rangeMatteEntryBlock;            \
    extern const RangeEntryBlock rangeMixInverseEntryBlock;       \
    extern const RangeEntryBlock rangeMaskInverseEntryBlock;      \
    extern const RangeEntryBlock rangeMatteInverseEntryBlock;     \
    extern const RangeAdjustEntryBlock rangeLChAdjustEntryBlock;  \
    extern const RangeAdjustEntryBlock rangeLChAdjustInverseEntryBlock; \
    extern const LChAdjustEntryBlock lchAdjustEntryBlock;         \
    extern const LChEntryBlocks lchEntryBlocks;
namespace sse2 { OV_LCH_BUILD_BLOCKS }
namespace ssse3 { OV_LCH_BUILD_BLOCKS }
namespace sse41 { OV_LCH_BUILD_BLOCKS }
#undef OV_LCH_BUILD_BLOCKS

// The blocks of a build; null for Portable (these operations have no
// portable path). The caller checks the processor (cpuFeatures()).
const LChEntryBlocks* lchEntryBlocks(IsaLevel level);

}  // namespace OV::Image
