#pragma once
// Portable blend row drivers of the four host pixel types (RGBA_U8, ARGB_U8,
// RGBA_F32, ARGB_F32): one driver per mode 0–40, each walking an area in a
// border (every source pixel bounds-tested, the zero pixel outside) and
// an interior where both sources are present and no test is made.
#include <cstdint>

#include "image/ImageView.h"
#include "image/PixelType.h"
#include "image/Progress.h"
#include "image/Rect.h"
#include "image/blend/BlendMode.h"
#include "image/blend/BlendPixel.h"

namespace OV::Image {

// What the portable steps read besides the two pixels.
struct PortableBlendParams {
    float opacity;
};

// Writes every pixel of `area` into dst from the two sources in mode M and
// reports progress after each row whose offset from area.y0 is a multiple of
// 32. Source margins are ignored (treated as 0); a source with empty bounds
// reads as the zero pixel everywhere, as does every position outside a
// source's bounds. A null zero pixel reads as all zero bytes. The destination
// may share storage with either source. Throws OV::Exception, writing
// nothing, when the area has pixels outside the destination's bounds or a
// view with pixels in its bounds has no storage.
template <PixelType T, BlendMode M>
    requires kHasPortableBlend<T>
void blendRowsPortable(const ImageView& dst, const SourceView& backdrop, const SourceView& layer, const Rect& area,
                       const PortableBlendParams& params, Progress& progress);

// The bounds-tested step: the pixel (x, y) of each source when it lies inside
// that source's bounds (addressed from the view's origin), else its zero
// pixel; the result goes to `dst`, which needs no alignment.
template <PixelType T, BlendMode M>
    requires kHasPortableBlend<T>
void blendPixelPortable(const PortableBlendParams& params, std::int32_t x, std::int32_t y, std::uint8_t* dst,
                        const SourceView& backdrop, const SourceView& layer);

using BlendRowsFn = void (*)(const ImageView& dst, const SourceView& backdrop, const SourceView& layer,
                             const Rect& area, const PortableBlendParams& params, Progress& progress);

// The driver of a mode number: 1–40 their own, 0 and every other value
// Normal. Behind (41) is the caller's to handle (Normal, sources exchanged).
template <PixelType T>
    requires kHasPortableBlend<T>
BlendRowsFn blendRowsFunction(std::int32_t mode);

// Any mode of any host type, Behind included (the sources exchanged for 41).
// Throws OV::Exception for a pixel type without portable drivers.
void blendRowsPortableByMode(PixelType type, std::int32_t mode, const ImageView& dst, const SourceView& backdrop,
                             const SourceView& layer, const Rect& area, const PortableBlendParams& params,
                             Progress& progress);

}  // namespace OV::Image
