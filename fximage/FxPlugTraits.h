#pragma once
// The image library's view of the FxPlug host adapter: its host and layer
// traits. Apart from the graph's instances (FxPlugHost.h), so that the host
// layer itself can run the library's host-generic helpers (the parallel
// clears of image/LayerBands.h) without the filters.
#include <cstdint>

#include "OVCommon/OVBase/HostThread.h"
#include "OVCommon/OVBase/Layer.h"
#include "OVCommon/OVBase/OVHost.h"
#include "image/HostTraits.h"

namespace OV::Image {

template <>
struct HostTraits<OV::Host::FxPlug::Host> {
    using Host = OV::Host::FxPlug::Host;
    using Layer = OV::Host::FxPlug::Layer;

    static Layer* newLayer(Host& host) { return new Layer(&host); }
    static void forkJoin(Host& host, OV::Host::WorkerFunction function, void* data, std::uint64_t count) {
        OV::Host::FxPlug::Thread::thread(host, function, data, count);
    }
    static OV::Host::FxPlug::ProgressLevel& progressLevel(Host& host, std::size_t level) {
        return host.progress[level];
    }
    static void updateProgress(Host& host, std::uint64_t worker, std::uint64_t done, std::uint64_t total) {
        OV::Host::FxPlug::hostUpdateProgress(host, worker, done, total);
    }
};

template <>
struct LayerTraits<OV::Host::FxPlug::Layer> {
    using Layer = OV::Host::FxPlug::Layer;

    static std::uint64_t depth(const Layer& layer) { return layer.image ? layer.image->depth() : 0; }
    static bool permutation(const Layer& layer, int (&order)[4]) {
        return OV::Host::FxPlug::layerChannelPermutation(layer, order);
    }
    static Rect& pixelArea(Layer& layer) { return layer.pixelArea; }
    static const Rect& pixelArea(const Layer& layer) { return layer.pixelArea; }
    static void allocateBitmap(Layer& layer, const Rect& area, std::uint64_t depth) {
        layer.allocateBitmap(area, depth);
    }
    static void allocateBitmapLike(Layer& layer, const Layer& like, const Rect& area) {
        layer.allocateBitmapLike(like, area);
    }
};

}  // namespace OV::Image
