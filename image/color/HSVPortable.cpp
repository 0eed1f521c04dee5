// Portable HSV path (all twelve pixel types) and the per-band choice of build.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "image/Exception.h"
#include "image/color/HSV.h"

namespace OV::Image {

namespace portable {
#include "image/color/HSVPixel.inl"
}  // namespace portable

// Adapts the portable one-pixel step to a per-pixel call shape: x and y are not read, the source
// pixel is the one at src.pixels, and one corrected pixel is written to dst.
template <PixelType T>
void hsvccPixelPortable(const HsvccParams& params, std::int32_t, std::int32_t, std::uint8_t* dst,
                        const ImageView& src) {
    portable::hsvccPixelStep<T>(params, dst, src.pixels);
}

// Runs the portable step once per pixel of the area. Byte offsets are measured from each view's
// own bounds origin, so dst and src may start at different coordinates: for a 4-byte pixel,
// area.x0 = 10, dst.bounds.x0 = 8, y = 5, dst.bounds.y0 = 0 and rowBytes = 100 give dOff = 5 * 100
// + 2 * 4 = 508.
template <PixelType T>
void hsvccRowsPortable(const ImageView& dst, const ImageView& src, const Rect& area, const HsvccParams& params,
                       Progress& progress) {
    constexpr std::int64_t z = static_cast<std::int64_t>(PixelTraits<T>::size);
    // No rows means no progress report at all; an area with rows but no columns still reports.
    if (area.y1 <= area.y0) return;
    const std::int64_t rows = std::int64_t(area.y1) - area.y0;
    // The copy keeps the source's bounds, row pitch and other fields for the step, while only its
    // pixel pointer moves to the current pixel.
    ImageView cursor = src;  // its pixel pointer walks the source
    for (std::int64_t y = area.y0; y < area.y1; ++y) {
        const std::int64_t row = y - area.y0;
        std::int64_t dOff = (y - dst.bounds.y0) * dst.rowBytes + (std::int64_t(area.x0) - dst.bounds.x0) * z;
        std::int64_t sOff = (y - src.bounds.y0) * src.rowBytes + (std::int64_t(area.x0) - src.bounds.x0) * z;
        for (std::int64_t x = area.x0; x < area.x1; ++x, dOff += z, sOff += z) {
            cursor.pixels = src.pixels + sOff;
            hsvccPixelPortable<T>(params, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                  dst.pixels + dOff, cursor);
        }
        // Reports come after area rows 0, 32, 64 and so on; with 70 rows they come after rows 0,
        // 32 and 64.
        if ((row & 31) == 0) progress.update(row, rows);
    }
}

// Explicit instantiations of both templates for each of the twelve pixel types, so callers in
// other files can link against them.
#define OV_HSV_PORTABLE(TYPE)                                                                                  \
    template void hsvccRowsPortable<PixelType::TYPE>(const ImageView&, const ImageView&, const Rect&,         \
                                                     const HsvccParams&, Progress&);                         \
    template void hsvccPixelPortable<PixelType::TYPE>(const HsvccParams&, std::int32_t, std::int32_t,         \
                                                      std::uint8_t*, const ImageView&);
OV_HSV_PORTABLE(ARGB_U8)
OV_HSV_PORTABLE(ARGB_U15)
OV_HSV_PORTABLE(ARGB_U16)
OV_HSV_PORTABLE(ARGB_F32)
OV_HSV_PORTABLE(BGRA_U8)
OV_HSV_PORTABLE(BGRA_U15)
OV_HSV_PORTABLE(BGRA_U16)
OV_HSV_PORTABLE(BGRA_F32)
OV_HSV_PORTABLE(RGBA_U8)
OV_HSV_PORTABLE(RGBA_U15)
OV_HSV_PORTABLE(RGBA_U16)
OV_HSV_PORTABLE(RGBA_F32)
#undef OV_HSV_PORTABLE

HsvccRows hsvccPortableRows(PixelType type) {
    // visitPixelType turns the runtime type into a template argument; the result points at that
    // type's portable rows function.
    return visitPixelType(type, []<PixelType T>() -> HsvccRows { return &hsvccRowsPortable<T>; });
}

const HsvccEntryBlock* hsvccEntries(IsaLevel level) {
    switch (level) {
    case IsaLevel::SSE4_1: return &sse41::hsvccEntryBlock;
    case IsaLevel::SSSE3: return &ssse3::hsvccEntryBlock;
    case IsaLevel::SSE2: return &sse2::hsvccEntryBlock;
    default: return nullptr;
    }
}

namespace {

// One relaxed counter per level index below 4, read by hsvccBandRuns and cleared by
// resetHsvccBandRuns; the counts order no other memory.
std::atomic<std::uint64_t> gBandRuns[4];

IsaLevel recordRun(IsaLevel level) {
    gBandRuns[static_cast<int>(level)].fetch_add(1, std::memory_order_relaxed);
    return level;
}

// Runs the best build the mask allows on an area inside both views.
IsaLevel runBest(PixelType type, const ImageView& dst, const ImageView& src, const Rect& area, Progress& progress,
                 const HsvccParams& params, CpuFeatures features) {
    const int index = static_cast<int>(type);
    // A build never runs where the processor lacks its instructions, whatever the mask.
    features &= hardwareCpuFeatures();
    // Builds are tried from SSE4.1 down to SSE2. A level missing from the mask, or an entry that
    // answers false, passes to the next; the portable rows run only when no entry answered true.
    for (IsaLevel level : {IsaLevel::SSE4_1, IsaLevel::SSSE3, IsaLevel::SSE2}) {
        if (!(features & isaLevelBit(level))) continue;
        if (hsvccEntries(level)->entries[index](dst, src, area, progress, params.hueShift, params.saturationFactor,
                                                params.valueFactor))
            return level;
    }
    // The portable rows get a copy of the source with all four margins zeroed; the caller's view
    // keeps its margins.
    ImageView source = src;
    source.marginLeft = source.marginTop = source.marginRight = source.marginBottom = 0;
    hsvccPortableRows(type)(dst, source, area, params, progress);
    return IsaLevel::Portable;
}

}  // namespace

IsaLevel hsvccBand(PixelType type, const ImageView& dst, const ImageView& src, const Rect& band, Progress& progress,
                   const HsvccParams& params, CpuFeatures features) {
    const int index = static_cast<int>(type);
    if (index < 0 || index >= kPixelTypeCount)
        throw Exception("hsvccBand", "unknown pixel type " + std::to_string(index));
    // A band without pixels reads and writes nothing; the rows still report
    // progress for rows without columns.
    const bool hasPixels = band.x1 > band.x0 && band.y1 > band.y0;
    if (hasPixels && (!containsRect(dst.bounds, band) || dst.pixels == nullptr))
        throw Exception("hsvccBand", "band reaches outside the destination image");
    Rect inside = band;
    intersectRect(inside, src.bounds);
    // Fast path: the band lies wholly inside a source that has pixels, so one runBest covers it.
    if (!hasPixels || (inside == band && src.pixels != nullptr))
        return recordRun(runBest(type, dst, src, band, progress, params, features));

    // The band reaches outside the source: those pixels read as the zero
    // pixel, so they all get its corrected value.
    const std::size_t z = pixelSize(type);
    // A one-pixel view of zero bytes at (0, 0) is corrected once by the portable step; fill then
    // holds the value copied to every band pixel the source does not cover.
    alignas(16) std::uint8_t zero[16] = {};
    alignas(16) std::uint8_t fill[16] = {};
    ImageView zeroView;
    zeroView.bounds = Rect{0, 0, 1, 1};
    zeroView.pixels = zero;
    zeroView.rowBytes = 16;
    const HsvccParams p = params;
    visitPixelType(type, [&]<PixelType T>() { hsvccPixelPortable<T>(p, 0, 0, fill, zeroView); });
    // Worked in blocks of the report rhythm, so progress and cancel go by
    // the band's own rows whatever part of it the source covers.
    const std::int64_t rows = std::int64_t(band.y1) - band.y0;
    IsaLevel used = IsaLevel::Portable;
    Progress silent;
    // Blocks of 32 rows, the last one shorter: 70 rows give blocks starting at 0, 32 and 64, the
    // last holding 6 rows.
    for (std::int64_t first = 0; first < rows; first += 32) {
        const Rect block{band.x0, static_cast<std::int32_t>(band.y0 + first), band.x1,
                         static_cast<std::int32_t>(band.y0 + (first + 32 < rows ? first + 32 : rows))};
        Rect in = block;
        intersectRect(in, src.bounds);
        const bool hasInside = !isEmpty(in) && src.pixels != nullptr;
        for (std::int64_t y = block.y0; y < block.y1; ++y) {
            for (std::int64_t x = block.x0; x < block.x1; ++x) {
                // Covered pixels belong to runBest; x jumps to the last covered column so the
                // loop's increment resumes at in.x1, leaving only the columns left and right of
                // the covered run to be filled.
                if (hasInside && y >= in.y0 && y < in.y1 && x >= in.x0 && x < in.x1) {
                    x = in.x1 - 1;
                    continue;
                }
                std::memcpy(pixelPointer(dst, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), z), fill, z);
            }
        }
        // The inner run reports to a silent Progress so reportRow below is the band's only report;
        // used keeps the level of the last block with covered pixels, or Portable if none had any.
        if (hasInside) used = runBest(type, dst, src, in, silent, params, features);
        reportRow(progress, first, rows);
    }
    // Each band call adds exactly one count, here for the level of the last covered block.
    return recordRun(used);
}

IsaLevel hsvccBand(PixelType type, const ImageView& dst, const ImageView& src, const Rect& band, Progress& progress,
                   const HsvccParams& params) {
    return hsvccBand(type, dst, src, band, progress, params, cpuFeatures());
}

// Levels outside 0 to 3 read as zero instead of indexing past the counters.
std::uint64_t hsvccBandRuns(IsaLevel level) {
    const int i = static_cast<int>(level);
    return i >= 0 && i < 4 ? gBandRuns[i].load(std::memory_order_relaxed) : 0;
}

void resetHsvccBandRuns() {
    for (auto& r : gBandRuns) r.store(0, std::memory_order_relaxed);
}

}  // namespace OV::Image
