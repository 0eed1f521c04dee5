#pragma once
// Views of images that row drivers walk, and the interior-region helpers.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "image/PixelType.h"
#include "image/Rect.h"

namespace OV::Image {

// Float destinations of at least this many bytes are written with streaming
// stores where a kernel's stores are whole aligned vectors: such a frame does
// not stay in a last-level cache for the next stage anyway, and streaming
// stores skip reading each line before filling it (a third of a read-write
// stage's memory traffic). The kernels end such a band with a store fence.
inline constexpr std::int64_t kStreamingStoreBytes = std::int64_t(32) << 20;

struct ImageView {
    Rect bounds = kEmptyRect;
    std::uint8_t* pixels = nullptr;  // pixel (bounds.x0, bounds.y0)
    std::int64_t rowBytes = 0;       // negative for bottom-up rows
    // Footprint of one output pixel: left/top <= 0, right/bottom >= 0.
    std::int32_t marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
};

// A source view; pixels outside `bounds` read as the all-zero `zeroPixel`.
struct SourceView : ImageView {
    const std::uint8_t* zeroPixel = nullptr;
};

// Byte offset of (x, y) from view.pixels, in 64 bits.
inline std::int64_t pixelOffset(const ImageView& v, std::int32_t x, std::int32_t y, std::size_t pixelBytes) {
    return (std::int64_t(y) - v.bounds.y0) * v.rowBytes + (std::int64_t(x) - v.bounds.x0) * std::int64_t(pixelBytes);
}
// Address of (x, y); only for points inside the view's bounds.
inline std::uint8_t* pixelPointer(const ImageView& v, std::int32_t x, std::int32_t y, std::size_t pixelBytes) {
    return v.pixels + pixelOffset(v, x, y, pixelBytes);
}
inline bool insideBounds(const Rect& b, std::int32_t x, std::int32_t y) {
    return x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1;
}
// The source pixel at (x, y), or the zero pixel outside the bounds.
inline const std::uint8_t* sourcePixel(const SourceView& v, std::int32_t x, std::int32_t y, std::size_t pixelBytes) {
    return insideBounds(v.bounds, x, y) ? pixelPointer(v, x, y, pixelBytes) : v.zeroPixel;
}

// The part of `area` where every pixel's footprint lies inside the view's
// bounds, before the caller intersects it with the area. A view without an
// interior on either axis (empty bounds, or bounds narrower than the footprint)
// yields a region that is empty after that intersection, so every pixel takes
// the bounds-tested path.
Rect interiorRegionOf(const ImageView& view, const Rect& area);

// One instance per pixel type; all compute the same result.
template <PixelType T>
inline Rect interiorRegion(const ImageView& view, const Rect& area) { return interiorRegionOf(view, area); }

// Fills bounds, pixels and rowBytes from a layer (margins untouched). The
// layer operations are found by argument-dependent lookup.
template <class LayerT>
void makeImageView(ImageView& view, const LayerT& layer) {
    const Rect b = layerBounds(layer);
    view.pixels = static_cast<std::uint8_t*>(pixelAddress(layer, b.x0, b.y0));
    const auto rowBytes = layerRowBytes(layer);
    using RowBytes = decltype(rowBytes);
    // A 32-bit row distance is signed even when its type is not (bottom-up rows).
    if constexpr (std::is_unsigned_v<RowBytes> && sizeof(RowBytes) == 4)
        view.rowBytes = static_cast<std::int32_t>(rowBytes);
    else
        view.rowBytes = static_cast<std::int64_t>(rowBytes);
    view.bounds = b;
}

}  // namespace OV::Image
