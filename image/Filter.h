#pragma once
// A filter whose pixel work splits into horizontal bands of output rows:
// processCPU fans the rows out over the host's workers and each worker
// renders its band through renderBand.
#include <cstdint>

#include "image/FilterBase.h"

namespace OV::Image {

template <class HostT>
class Filter : public FilterBase<HostT> {
public:
    using typename FilterBase<HostT>::Layer;

    Filter() = default;

    // Stores the render's host and layers, then runs one band per worker and
    // rethrows the first worker failure.
    void processCPU(HostT& host, Layer& output, Layer* const* inputs) override;
    virtual void renderBand(const Rect& band, std::uint64_t threadNumber) = 0;

    // Worker i of n takes rows y0 + i*h/n up to y0 + (i+1)*h/n of the bounds:
    // the bands tile the rows in order and differ by at most one row.
    static Rect bandOf(const Rect& bounds, std::uint64_t index, std::uint64_t count);

    // Valid during processCPU only; band workers read them.
    HostT* renderHost = nullptr;
    Rect bandArea = kEmptyRect;  // kept for the layout; nothing reads it
    Layer* outputLayer = nullptr;
    Layer* const* inputLayers = nullptr;

private:
    static void bandWorker(std::uint64_t index, std::uint64_t count, std::uint64_t threadNumber, void* data);
};

template <class HostT>
Rect Filter<HostT>::bandOf(const Rect& bounds, std::uint64_t index, std::uint64_t count) {
    const std::uint64_t h = std::uint64_t(rectHeight(bounds));
    if (count == 0) count = 1;
    return Rect{bounds.x0, static_cast<std::int32_t>(bounds.y0 + std::int64_t(index * h / count)), bounds.x1,
                static_cast<std::int32_t>(bounds.y0 + std::int64_t((index + 1) * h / count))};
}

template <class HostT>
void Filter<HostT>::processCPU(HostT& host, Layer& output, Layer* const* inputs) {
    renderHost = &host;
    outputLayer = &output;
    inputLayers = inputs;
    HostTraits<HostT>::forkJoin(host, &Filter::bandWorker, this, 0);
}

template <class HostT>
void Filter<HostT>::bandWorker(std::uint64_t index, std::uint64_t count, std::uint64_t threadNumber, void* data) {
    auto* self = static_cast<Filter*>(data);
    self->renderBand(bandOf(layerBounds(*self->outputLayer), index, count), threadNumber);
}

}  // namespace OV::Image
