// Body of the portable blend row drivers, included by one baseline unit per
// host pixel type, which instantiates the 41 modes of its type.
//
// Positions are kept as 64-bit byte offsets from each view's origin pixel and
// turned into addresses only for pixels inside that view, so no pointer is
// ever formed outside a buffer. Pixels are copied into aligned locals before
// the step runs: host rows need no alignment, and the destination may be one
// of the sources.
#include <array>
#include <cstring>
#include <utility>
#include <string>

#include "image/Exception.h"
#include "image/blend/BlendRows.h"

namespace OV::Image {

namespace blendrows {

alignas(16) inline constexpr std::uint8_t kZeroPixel[16] = {};

template <PixelType T> struct LocalPixel {
    alignas(16) BlendSample<T> v[4];
};

template <PixelType T> inline void loadPixel(LocalPixel<T>& p, const std::uint8_t* src) {
    std::memcpy(p.v, src, PixelTraits<T>::size);
}

template <PixelType T> inline void storePixel(std::uint8_t* dst, const BlendResult<T>& r) {
    if constexpr (PixelTraits<T>::sample == SampleType::U8) {
        for (int i = 0; i < 4; ++i) dst[i] = static_cast<std::uint8_t>((r >> (8 * i)) & 0xFFu);
    } else {
        std::memcpy(dst, r.v, PixelTraits<T>::size);
    }
}

inline bool holdsPixels(const Rect& r) { return r.x1 > r.x0 && r.y1 > r.y0; }

// The driver's copy of a source: margins 0, a zero pixel always present, and
// no pixel at all when it has no storage (only allowed for empty bounds).
inline SourceView frameCopy(const SourceView& v, const char* what) {
    SourceView c = v;
    c.marginLeft = c.marginTop = c.marginRight = c.marginBottom = 0;
    if (c.zeroPixel == nullptr) c.zeroPixel = kZeroPixel;
    if (c.pixels == nullptr && holdsPixels(c.bounds))
        throw Exception("blendRowsPortable", std::string(what) + " has bounds but no pixels");
    return c;
}

}  // namespace blendrows

template <PixelType T, BlendMode M>
    requires kHasPortableBlend<T>
void blendPixelPortable(const PortableBlendParams& params, std::int32_t x, std::int32_t y, std::uint8_t* dst,
                        const SourceView& backdrop, const SourceView& layer) {
    constexpr std::size_t z = PixelTraits<T>::size;
    blendrows::LocalPixel<T> b, s;
    blendrows::loadPixel<T>(b, insideBounds(backdrop.bounds, x, y) && backdrop.pixels ? pixelPointer(backdrop, x, y, z)
                                               : (backdrop.zeroPixel ? backdrop.zeroPixel : blendrows::kZeroPixel));
    blendrows::loadPixel<T>(s, insideBounds(layer.bounds, x, y) && layer.pixels ? pixelPointer(layer, x, y, z)
                                               : (layer.zeroPixel ? layer.zeroPixel : blendrows::kZeroPixel));
    blendrows::storePixel<T>(dst, blendPixel<T, M>(b.v, s.v, params.opacity));
}

template <PixelType T, BlendMode M>
    requires kHasPortableBlend<T>
void blendRowsPortable(const ImageView& dst, const SourceView& backdrop, const SourceView& layer, const Rect& area,
                       const PortableBlendParams& params, Progress& progress) {
    constexpr std::int64_t z = static_cast<std::int64_t>(PixelTraits<T>::size);
    if (area.y1 <= area.y0) return;
    const bool hasColumns = area.x1 > area.x0;
    if (hasColumns && (dst.pixels == nullptr || !containsRect(dst.bounds, area)))
        throw Exception("blendRowsPortable", "the area reaches outside the destination image");

    // 1. Private copies of the views and the parameters.
    const SourceView bv = blendrows::frameCopy(backdrop, "the backdrop");
    const SourceView sv = blendrows::frameCopy(layer, "the layer");
    const PortableBlendParams p = params;

    // 2. Interior: the area where both sources are present; without one, every
    // pixel takes the bounds-tested step (an empty source has no interior, not
    // the strip just outside its bounds).
    Rect interior = area;
    intersectRect(interior, interiorRegion<T>(bv, area));
    intersectRect(interior, interiorRegion<T>(sv, area));
    if (!blendrows::holdsPixels(bv.bounds) || !blendrows::holdsPixels(sv.bounds) ||
        !blendrows::holdsPixels(interior))
        interior = Rect{area.x0, area.y0, area.x0, area.y0};

    const std::int64_t rows = std::int64_t(area.y1) - area.y0;
    for (std::int64_t y = area.y0; y < area.y1; ++y) {
        const auto yi = static_cast<std::int32_t>(y);
        if (hasColumns) {
            std::uint8_t* row = pixelPointer(dst, area.x0, yi, z);
            const bool middle = y >= interior.y0 && y < interior.y1;
            const std::int32_t xi0 = middle ? interior.x0 : area.x1;
            const std::int32_t xi1 = middle ? interior.x1 : area.x1;
            std::int64_t x = area.x0;
            std::uint8_t* d = row;
            for (; x < xi0; ++x, d += z)
                blendPixelPortable<T, M>(p, static_cast<std::int32_t>(x), yi, d, bv, sv);
            if (xi0 < xi1) {
                // Inside both sources: addresses are formed only here.
                const std::uint8_t* bp = pixelPointer(bv, xi0, yi, z);
                const std::uint8_t* sp = pixelPointer(sv, xi0, yi, z);
                blendrows::LocalPixel<T> b, s;
                for (; x < xi1; ++x, d += z, bp += z, sp += z) {
                    blendrows::loadPixel<T>(b, bp);
                    blendrows::loadPixel<T>(s, sp);
                    blendrows::storePixel<T>(d, blendPixel<T, M>(b.v, s.v, p.opacity));
                }
            }
            for (; x < area.x1; ++x, d += z)
                blendPixelPortable<T, M>(p, static_cast<std::int32_t>(x), yi, d, bv, sv);
        }
        reportRow(progress, y - area.y0, rows);
    }
}

template <PixelType T>
    requires kHasPortableBlend<T>
BlendRowsFn blendRowsFunction(std::int32_t mode) {
    static constexpr auto table = []<int... I>(std::integer_sequence<int, I...>) {
        return std::array<BlendRowsFn, sizeof...(I)>{&blendRowsPortable<T, static_cast<BlendMode>(I)>...};
    }(std::make_integer_sequence<int, kBlendFormulaCount>{});
    if (mode < 1 || mode >= kBlendFormulaCount) mode = 0;
    return table[static_cast<std::size_t>(mode)];
}

#define OV_BLEND_ROWS_STEP(M, T)                                                                                  \
    template void blendRowsPortable<T, BlendMode::M>(const ImageView&, const SourceView&, const SourceView&,      \
                                                     const Rect&, const PortableBlendParams&, Progress&);         \
    template void blendPixelPortable<T, BlendMode::M>(const PortableBlendParams&, std::int32_t, std::int32_t,     \
                                                      std::uint8_t*, const SourceView&, const SourceView&);
#define OV_BLEND_ROWS_INSTANTIATE(T)                                                                              \
    OV_BLEND_FORMULA_MODES(OV_BLEND_ROWS_STEP, PixelType::T)                                                      \
    template BlendRowsFn blendRowsFunction<PixelType::T>(std::int32_t);

}  // namespace OV::Image
