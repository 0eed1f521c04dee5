#include "image/color/ColorRender.h"

#include <string>

#include "image/Exception.h"

namespace OV::Image {

PixelType colourPixelType(const ColourLayerFormat& output, const ColourLayerFormat& input, const char* where) {
    const std::string place = where ? where : "colour render";
    // Only 8-bit and float loops exist; anything else would leave the output
    // unwritten while the render reported success.
    if (output.depth != 8 && output.depth != 32)
        throw Exception(place, "no colour loop for an output of depth " + std::to_string(output.depth));
    if (!output.orderKnown) throw Exception(place, "the output's channel order is not supported");
    if (!output.empty && !output.hasPixels) throw Exception(place, "the output has no pixels in memory");
    const bool argb = output.redPosition == 1;
    if (!input.empty) {
        if (input.depth != output.depth) throw Exception(place, "the input's depth differs from the output's");
        if (!input.orderKnown || (input.redPosition == 1) != argb)
            throw Exception(place, "the input's channel order differs from the output's");
        if (!input.hasPixels) throw Exception(place, "the input has no pixels in memory");
    }
    if (output.depth == 8) return argb ? PixelType::ARGB_U8 : PixelType::RGBA_U8;
    return argb ? PixelType::ARGB_F32 : PixelType::RGBA_F32;
}

void renderBalance(PixelType type, const ImageView& dst, const ImageView& src, const Rect& band, Progress& progress,
                   bool clamp, float gamma, ScaleOffset map) {
    renderBalanceBand(type, dst, src, band, progress, clamp, gamma, map);
}

void renderHsvcc(PixelType type, const ImageView& dst, const ImageView& src, const Rect& band, Progress& progress,
                 const HsvccParams& params) {
    // The HSV band wants its rows inside the destination; a band is never
    // written past the output's bounds.
    Rect area = band;
    if (!isEmpty(band)) {
        intersectRect(area, dst.bounds);
        if (isEmpty(area)) return;
    }
    hsvccBand(type, dst, src, area, progress, params);
}

}  // namespace OV::Image
