#pragma once
// Whole-image copies and clears over the host's workers. A big frame is split
// into row bands, one per worker, each handled through a borrowed view of its
// band; small images (and copies between images that share memory) stay on
// the calling thread, where a fork would cost more than it saves.
#include <cstdint>
#include <memory>

#include "image/HostTraits.h"
#include "image/Rect.h"

namespace OV::Image {

// Bytes from which a copy or clear is split across the workers.
inline constexpr std::uint64_t kParallelLayerBytes = std::uint64_t(1) << 20;

namespace layer_bands {

// Rows y0 + floor(i h / n) to y0 + floor((i + 1) h / n) of `area`.
inline Rect rowBand(const Rect& area, std::uint64_t index, std::uint64_t count) {
    const auto h = static_cast<unsigned __int128>(rectHeight(area));
    return Rect{area.x0, static_cast<std::int32_t>(area.y0 + std::int64_t(h * index / count)), area.x1,
                static_cast<std::int32_t>(area.y0 + std::int64_t(h * (index + 1) / count))};
}

template <class LayerT>
std::uint64_t areaBytes(const LayerT& layer, const Rect& area) {
    return static_cast<std::uint64_t>(rectWidth(area)) * static_cast<std::uint64_t>(rectHeight(area)) *
           (LayerTraits<LayerT>::depth(layer) / 8 * 4);
}

// The bytes the rows of `area` span in the layer's memory, [lo, hi).
template <class LayerT>
void spannedBytes(const LayerT& layer, const Rect& area, std::uintptr_t& lo, std::uintptr_t& hi) {
    const auto first = reinterpret_cast<std::uintptr_t>(pixelAddress(layer, area.x0, area.y0));
    const auto last = reinterpret_cast<std::uintptr_t>(pixelAddress(layer, area.x0, area.y1 - 1));
    const std::uint64_t row = areaBytes(layer, Rect{area.x0, area.y0, area.x1, area.y0 + 1});
    lo = first < last ? first : last;
    hi = (first < last ? last : first) + row;
}

template <class HostT>
struct BandJob {
    using Layer = typename HostTraits<HostT>::Layer;
    HostT* host;
    Layer* destination;
    const Layer* source;  // null: clear
    Rect area;
};

template <class HostT>
void bandWorker(std::uint64_t index, std::uint64_t count, std::uint64_t, void* data) {
    using HT = HostTraits<HostT>;
    const auto& job = *static_cast<const BandJob<HostT>*>(data);
    const Rect band = rowBand(job.area, index, count);
    if (isEmpty(band)) return;
    std::unique_ptr<typename HT::Layer> to(HT::newLayer(*job.host));
    borrowLayerArea(*to, *job.destination, band);
    if (!job.source) {
        clearLayerArea(*to, band);
        return;
    }
    std::unique_ptr<typename HT::Layer> from(HT::newLayer(*job.host));
    borrowLayerArea(*from, *job.source, band);
    copyLayerOverlap(*to, *from);
}

}  // namespace layer_bands

// clearLayerArea(layer, layerBounds(layer)), across the workers when big.
template <class HostT, class LayerT>
void clearLayerOnWorkers(HostT& host, LayerT& layer) {
    const Rect area = layerBounds(layer);
    if (isEmpty(area) || layer_bands::areaBytes(layer, area) < kParallelLayerBytes ||
        !pixelAddress(layer, area.x0, area.y0)) {
        clearLayerArea(layer, area);
        return;
    }
    layer_bands::BandJob<HostT> job{&host, &layer, nullptr, area};
    HostTraits<HostT>::forkJoin(host, &layer_bands::bandWorker<HostT>, &job, 0);
}

// The same for a failure path: never throws; should the workers fail too,
// the layer is cleared on this thread.
template <class HostT, class LayerT>
void clearLayerAfterFailure(HostT& host, LayerT& layer) noexcept {
    try {
        clearLayerOnWorkers(host, layer);
        return;
    } catch (...) {
    }
    try {
        clearLayerArea(layer, layerBounds(layer));
    } catch (...) {
    }
}

// copyLayerOverlap(destination, source), across the workers when big and
// the two images' rows do not share memory.
template <class HostT, class LayerT>
void copyLayerOnWorkers(HostT& host, LayerT& destination, const LayerT& source) {
    Rect area = layerBounds(destination);
    intersectRect(area, layerBounds(source));
    if (isEmpty(area) || layer_bands::areaBytes(destination, area) < kParallelLayerBytes ||
        LayerTraits<LayerT>::depth(destination) != LayerTraits<LayerT>::depth(source) ||
        !pixelAddress(destination, area.x0, area.y0) || !pixelAddress(source, area.x0, area.y0)) {
        copyLayerOverlap(destination, source);
        return;
    }
    std::uintptr_t dLo, dHi, sLo, sHi;
    layer_bands::spannedBytes(destination, area, dLo, dHi);
    layer_bands::spannedBytes(source, area, sLo, sHi);
    if (dLo < sHi && sLo < dHi) {
        copyLayerOverlap(destination, source);  // one image: memmove row by row, in order
        return;
    }
    layer_bands::BandJob<HostT> job{&host, &destination, &source, area};
    HostTraits<HostT>::forkJoin(host, &layer_bands::bandWorker<HostT>, &job, 0);
}

}  // namespace OV::Image
