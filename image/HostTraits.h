#pragma once
// What the graph needs of a host adapter and of its layers, gathered in two
// traits so that the image library names no host. Each adapter specialises
// both (the FxPlug adapter in fximage/FxPlugHost.h).
//
// HostTraits<HostT> provides:
//   using Layer;                                   the adapter's layer class
//   static Layer* newLayer(HostT&);                a layer without image
//   static void forkJoin(HostT&, fn, data, n);     the host fork-join (n 0: all cores)
//   static ProgressLevel& progressLevel(HostT&, i) the nested progress counters
//   static void updateProgress(HostT&, worker, done, total)
// LayerTraits<LayerT> provides:
//   static std::uint64_t depth(const LayerT&);     bits per sample, 0 without image
//   static bool permutation(const LayerT&, int (&)[4]); red, green, blue, alpha positions
//   static Rect& pixelArea(LayerT&);
//   static void allocateBitmap(LayerT&, const Rect&, std::uint64_t depth);
//   static void allocateBitmapLike(LayerT&, const LayerT& like, const Rect&);
// Plain layer operations (pixelAddress, layerHasStorage, layerRowBytes,
// layerOriginIsZero, borrowLayerArea, copyLayerOverlap, clearLayerArea,
// layerBounds) are found by argument-dependent lookup.
#include <cstdint>

#include "image/LayerRef.h"

namespace OV::Image {

template <class HostT> struct HostTraits;
template <class LayerT> struct LayerTraits;

// channels 4, scale 1; type from the depth (32 float, 16 half, else 8-bit);
// order packed from the layer's permutation (identity without one); flag 2
// for a zero origin, toggled by negative row bytes.
template <class LayerT>
PixelFormat pixelFormatOf(const LayerT& layer) {
    PixelFormat f;
    const std::uint64_t depth = LayerTraits<LayerT>::depth(layer);
    f.channelType = depth == 32 ? kChannelF32 : depth == 16 ? kChannelF16 : kChannelU8;
    int p[4];
    f.orderCode = LayerTraits<LayerT>::permutation(layer, p) ? packChannelOrder(p) : std::uint8_t(27);
    f.flags = layerOriginIsZero(layer) ? kFlagBottomRowFirst : 0;
    if (layerRowBytes(layer) < 0) f.flags ^= kFlagBottomRowFirst;
    f.white = 0;
    return f;
}

template <class LayerT>
PixelFormat pixelFormatOf(const LayerRef<LayerT>& ref) {
    if (ref.gpuImage && ref.gpuImage->deviceObject) return ref.gpuImage->format;
    if (ref.layer && layerHasStorage(*ref.layer)) return pixelFormatOf(*ref.layer);
    return kDefaultPixelFormat;
}

// Mode 1: a device image with a device object; otherwise a layer whose
// first pixel has an address (a texture does not count).
template <class LayerT>
bool hasStorageFor(const LayerRef<LayerT>& ref, ProcessingMode mode) {
    if (mode == kModeKernel) return ref.gpuImage && ref.gpuImage->deviceObject;
    if (!ref.layer) return false;
    const Rect& b = layerBounds(*ref.layer);
    return pixelAddress(*ref.layer, b.x0, b.y0) != nullptr;
}

}  // namespace OV::Image
