// Baseline code of the image operations: the choice of build and the checked
// calls in front of the entry blocks.
#include "image/ops/Ops.h"

#include <cstddef>

namespace OV::Image::ops {

namespace sse2 { void median9Lanes(Median9Domain, const std::uint8_t (*)[16], std::uint8_t*); }
namespace sse41 { void median9Lanes(Median9Domain, const std::uint8_t (*)[16], std::uint8_t*); }

// Only SSE2 and SSE4.1 have ops blocks here; SSSE3, Portable and any other level give null.
const OpsEntryBlocks* entryBlocks(IsaLevel level) {
    switch (level) {
    case IsaLevel::SSE2: return &sse2::entryBlocks;
    case IsaLevel::SSE4_1: return &sse41::entryBlocks;
    default: return nullptr;
    }
}

// Chooses from the processor's features alone, preferring SSE4.1; without SSE2 the result is
// Portable, and checkedBlocks then fails every checked call.
IsaLevel selectedBuild() {
    const CpuFeatures f = cpuFeatures();
    if (f & kCpuSSE4_1) return IsaLevel::SSE4_1;
    if (f & kCpuSSE2) return IsaLevel::SSE2;
    return IsaLevel::Portable;
}

// Dispatches to that build's lane median; for any other level nothing is written to out16 and the
// answer is false.
bool median9Lanes(IsaLevel level, Median9Domain domain, const std::uint8_t (*taps)[16], std::uint8_t* out16) {
    if (level == IsaLevel::SSE2) sse2::median9Lanes(domain, taps, out16);
    else if (level == IsaLevel::SSE4_1) sse41::median9Lanes(domain, taps, out16);
    else return false;
    return true;
}

namespace {

bool validType(PixelType type) {
    const int v = static_cast<int>(type);
    return v >= 0 && v < kPixelTypeCount;
}

// Half-open bounds: a rect with x1 <= x0 or y1 <= y0 holds no pixels.
bool hasPixels(const Rect& r) { return r.x1 > r.x0 && r.y1 > r.y0; }

// Edges may coincide, so a rect counts as inside itself.
bool inside(const Rect& outer, const Rect& inner) {
    return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 && inner.y1 <= outer.y1;
}

// Byte range [lo, hi) that the rows `rows` of a view cover, relative to its
// pixel pointer; false when it cannot be represented in 64 bits.
struct Span {
    std::int64_t lo, hi;
};
// The first and last row offsets are ordered because rowBytes may be negative, then the left
// column's offset and the row width in bytes are added, each step overflow-checked. Bounds at (0,
// 0), rows 2 to 4, columns 3 to 5, rowBytes 100 and 4-byte pixels give [212, 320); rowBytes -100
// gives [-288, -180). The last row is y1 - 1, so rows must hold pixels.
bool viewSpan(const ImageView& v, const Rect& rows, std::size_t pixelBytes, Span& span) {
    std::int64_t first = 0, last = 0, width = 0;
    const std::int64_t w = std::int64_t(rows.x1) - rows.x0;
    if (__builtin_mul_overflow(std::int64_t(rows.y0) - v.bounds.y0, v.rowBytes, &first) ||
        __builtin_mul_overflow(std::int64_t(rows.y1) - 1 - v.bounds.y0, v.rowBytes, &last) ||
        __builtin_mul_overflow(w, std::int64_t(pixelBytes), &width))
        return false;
    std::int64_t x = 0;
    if (__builtin_mul_overflow(std::int64_t(rows.x0) - v.bounds.x0, std::int64_t(pixelBytes), &x)) return false;
    const std::int64_t a = first < last ? first : last, b = first < last ? last : first;
    if (__builtin_add_overflow(a, x, &span.lo)) return false;
    std::int64_t end = 0;
    if (__builtin_add_overflow(b, x, &end) || __builtin_add_overflow(end, width, &span.hi)) return false;
    return true;
}

// The destination's rows of the area against a whole source.
bool overlaps(const ImageView& dst, const Rect& area, const ImageView& src, std::size_t z) {
    Span d{}, s{};
    if (!viewSpan(dst, area, z, d) || !viewSpan(src, src.bounds, z, s)) return true;
    const auto base = [](const ImageView& v) { return reinterpret_cast<std::uintptr_t>(v.pixels); };
    // Compared as addresses; both spans are representable offsets.
    const std::int64_t shift = std::int64_t(base(src) - base(dst));
    std::int64_t slo = 0, shi = 0;
    if (__builtin_add_overflow(s.lo, shift, &slo) || __builtin_add_overflow(s.hi, shift, &shi)) return true;
    return slo < d.hi && d.lo < shi;
}

// What every checked call needs: a known type, a build that can run, a
// destination that holds the area and whose rows can be addressed.
const OpsEntryBlocks* checkedBlocks(PixelType type, const ImageView& dst, const Rect& area, IsaLevel& level) {
    if (!validType(type)) return nullptr;
    level = selectedBuild();
    const OpsEntryBlocks* blocks = entryBlocks(level);
    if (!blocks) return nullptr;
    if (hasPixels(area)) {
        Span span{};
        if (!dst.pixels || !inside(dst.bounds, area) || !viewSpan(dst, area, pixelSize(type), span)) return nullptr;
    }
    return blocks;
}

// A source of a per-pixel operation is read at every area pixel, unchecked.
bool sourceHoldsArea(PixelType type, const ImageView& src, const Rect& area) {
    // An empty area needs nothing from the source; otherwise the source must have pixels, contain
    // the area and give a representable span.
    if (!hasPixels(area)) return true;
    Span span{};
    return src.pixels && inside(src.bounds, area) && viewSpan(src, area, pixelSize(type), span);
}

// A median source needs a pixel to clamp to, and the destination must not
// share memory with it: later footprints would read filtered pixels.
bool medianSourceUsable(PixelType type, const ImageView& dst, const Rect& area, const ImageView& src) {
    // The whole source span is tested rather than the area's rows, since neighbouring pixels
    // around the area are read too; an empty area skips the overlap test.
    if (!hasPixels(src.bounds) || !src.pixels) return false;
    Span span{};
    if (!viewSpan(src, src.bounds, pixelSize(type), span)) return false;
    return !hasPixels(area) || !overlaps(dst, area, src, pixelSize(type));
}

int index(PixelType type) { return static_cast<int>(type); }

}  // namespace

// checkedBlocks still gates the call, so on a processor left at Portable the fill answers false,
// as it does for a null rgb.
bool solidFill(PixelType type, const ImageView& dst, const Rect& area, Progress& progress, const float* rgb) {
    IsaLevel level{};
    if (!checkedBlocks(type, dst, area, level) || !rgb) return false;
    // The fill exists in the SSE2 build only.
    return sse2::entryBlocks.solidFill->entries[index(type)](dst, area, progress, rgb);
}

// Each checked call answers false on a failed check or a null array argument, and otherwise gives
// the answer of the selected build's entry for the type.
bool linearGradient(PixelType type, const ImageView& dst, const Rect& area, Progress& progress, const float* stops,
                    const float* rgb, const float* points) {
    IsaLevel level{};
    const OpsEntryBlocks* b = checkedBlocks(type, dst, area, level);
    if (!b || !stops || !rgb || !points) return false;
    return b->linearGradient->entries[index(type)](dst, area, progress, stops, rgb, points);
}

bool radialGradient(PixelType type, const ImageView& dst, const Rect& area, Progress& progress, const float* centre,
                    const float* rgb, float r1, float r2, float aspect) {
    IsaLevel level{};
    const OpsEntryBlocks* b = checkedBlocks(type, dst, area, level);
    if (!b || !centre || !rgb) return false;
    return b->radialGradient->entries[index(type)](dst, area, progress, centre, rgb, r1, r2, aspect);
}

bool gradientMap(PixelType type, const ImageView& dst, const ImageView& src, const Rect& area, Progress& progress,
                 const float* thresholds, const float* rgb) {
    IsaLevel level{};
    const OpsEntryBlocks* b = checkedBlocks(type, dst, area, level);
    if (!b || !thresholds || !rgb || !sourceHoldsArea(type, src, area)) return false;
    return b->gradientMap->entries[index(type)](dst, src, area, progress, thresholds, rgb);
}

// Both sources must hold the area; the inverse form below makes the same checks.
bool edgeMagnitude(PixelType type, const ImageView& dst, const ImageView& a, const ImageView& bv, const Rect& area,
                   Progress& progress, float threshold) {
    IsaLevel level{};
    const OpsEntryBlocks* b = checkedBlocks(type, dst, area, level);
    if (!b || !sourceHoldsArea(type, a, area) || !sourceHoldsArea(type, bv, area)) return false;
    return b->edgeMagnitude->entries[index(type)](dst, a, bv, area, progress, threshold);
}

bool edgeMagnitudeInverse(PixelType type, const ImageView& dst, const ImageView& a, const ImageView& bv,
                          const Rect& area, Progress& progress, float threshold) {
    IsaLevel level{};
    const OpsEntryBlocks* b = checkedBlocks(type, dst, area, level);
    if (!b || !sourceHoldsArea(type, a, area) || !sourceHoldsArea(type, bv, area)) return false;
    return b->edgeMagnitudeInverse->entries[index(type)](dst, a, bv, area, progress, threshold);
}

bool absDifference(PixelType type, const ImageView& dst, const ImageView& a, const ImageView& bv, const Rect& area,
                   Progress& progress) {
    IsaLevel level{};
    const OpsEntryBlocks* b = checkedBlocks(type, dst, area, level);
    if (!b || !sourceHoldsArea(type, a, area) || !sourceHoldsArea(type, bv, area)) return false;
    return b->absDifference->entries[index(type)](dst, a, bv, area, progress);
}

// The median calls check the source for a pixel to clamp to and for no shared memory with the
// destination's rows, not for coverage, so a source smaller than the area is accepted.
bool median3x3(PixelType type, const ImageView& dst, const ImageView& src, const Rect& area, Progress& progress) {
    IsaLevel level{};
    const OpsEntryBlocks* b = checkedBlocks(type, dst, area, level);
    if (!b || !medianSourceUsable(type, dst, area, src)) return false;
    return b->median3x3->entries[index(type)](dst, src, area, progress);
}

bool medianSharpen(PixelType type, const ImageView& dst, const ImageView& src, const Rect& area, Progress& progress,
                   float amount) {
    IsaLevel level{};
    const OpsEntryBlocks* b = checkedBlocks(type, dst, area, level);
    if (!b || !medianSourceUsable(type, dst, area, src)) return false;
    return b->medianSharpen->entries[index(type)](dst, src, area, progress, amount);
}

// Both sources go through the median checks, each against the same destination rows.
bool medianDifferenceBlend(PixelType type, const ImageView& dst, const ImageView& a, const ImageView& bv,
                           const Rect& area, Progress& progress, float amount) {
    IsaLevel level{};
    const OpsEntryBlocks* b = checkedBlocks(type, dst, area, level);
    if (!b || !medianSourceUsable(type, dst, area, a) || !medianSourceUsable(type, dst, area, bv)) return false;
    return b->medianDifferenceBlend->entries[index(type)](dst, a, bv, area, progress, amount);
}

// All three sources must hold the area; x is passed on unchecked.
bool clampedRatioGain(PixelType type, const ImageView& dst, const ImageView& a, const ImageView& bv,
                      const ImageView& c, const Rect& area, Progress& progress, float x) {
    IsaLevel level{};
    const OpsEntryBlocks* b = checkedBlocks(type, dst, area, level);
    if (!b || !sourceHoldsArea(type, a, area) || !sourceHoldsArea(type, bv, area) || !sourceHoldsArea(type, c, area))
        return false;
    return b->clampedRatioGain->entries[index(type)](dst, a, bv, c, area, progress, x);
}

}  // namespace OV::Image::ops
