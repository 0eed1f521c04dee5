#pragma once
// The band renders of the colour nodes: which pixel type a band is rendered
// in, and the one-band balance and HSV renders over the kernels' best build.
// The nodes call these from their renderBand on the host's workers.
#include <cstdint>

#include "image/HostTraits.h"
#include "image/ImageView.h"
#include "image/PixelType.h"
#include "image/Progress.h"
#include "image/Rect.h"
#include "image/color/Balance.h"
#include "image/color/HSV.h"

namespace OV::Image {

// What a band render needs to know of one layer to pick its loops.
struct ColourLayerFormat {
    std::uint64_t depth = 0;   // bits per sample; 0 without image
    bool orderKnown = false;   // the layer's channel order has a permutation
    int redPosition = -1;      // sample index of red: 1 is the ARGB layout
    bool hasPixels = false;    // the first pixel has an address in memory
    bool empty = true;         // the bounds cover no pixel
};

// The host pixel type of a colour render: RGBA_U8, ARGB_U8, RGBA_F32 or
// ARGB_F32 from the output's depth and channel order. Throws OV::Exception
// (text "<where>: ...") for any other depth, an unknown channel order, an
// output without pixels in memory, or an input whose depth or layout differs
// from the output's. An input whose bounds are empty reads as transparent.
PixelType colourPixelType(const ColourLayerFormat& output, const ColourLayerFormat& input, const char* where);

template <class LayerT>
ColourLayerFormat colourLayerFormat(const LayerT* layer) {
    ColourLayerFormat f;
    if (!layer) return f;
    using LT = LayerTraits<LayerT>;
    const Rect& b = layerBounds(*layer);
    f.empty = isEmpty(b);
    f.depth = LT::depth(*layer);
    // Filled only when the order is known, so never read unset.
    int order[4] = {-1, -1, -1, -1};
    f.orderKnown = LT::permutation(*layer, order);
    f.redPosition = f.orderKnown ? order[0] : -1;
    f.hasPixels = !f.empty && pixelAddress(*layer, b.x0, b.y0) != nullptr;
    return f;
}

template <class LayerT>
PixelType colourPixelType(const LayerT& output, const LayerT* input, const char* where) {
    return colourPixelType(colourLayerFormat(&output), colourLayerFormat(input), where);
}

// One band of a balance node (or an HSV node in balance mode): clipped to the
// destination, the region outside the source read as the zero pixel, on the
// best build cpuFeatures() offers (SSE4.1, SSE2), else the portable rows.
// `map` is the node's scaleOffset in colour units.
void renderBalance(PixelType type, const ImageView& dst, const ImageView& src, const Rect& band, Progress& progress,
                   bool clamp, float gamma, ScaleOffset map);

// One band of an HSV node out of balance mode: SSE4.1, SSSE3, SSE2, else portable.
void renderHsvcc(PixelType type, const ImageView& dst, const ImageView& src, const Rect& band, Progress& progress,
                 const HsvccParams& params);

}  // namespace OV::Image
