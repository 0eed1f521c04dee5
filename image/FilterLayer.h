#pragma once
// The leaf that stands for an existing image (normally the host's input
// frame): read in place, copied only when a consumer needs its own buffer.
// The area-only form answers area questions and is never rendered.
#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "image/Exception.h"
#include "image/FilterBase.h"
#include "image/GpuRender.h"
#include "image/LayerBands.h"

namespace OV::Image {

template <class HostT>
class FilterLayer : public FilterBase<HostT> {
public:
    using typename FilterBase<HostT>::Layer;

    // The layer is not owned: it belongs to the host call and outlives the graph.
    explicit FilterLayer(Layer* layer) : layer(layer) {}
    explicit FilterLayer(const Rect& area) : area(area) {}

    const char* name() const override { return "layer"; }
    Rect outputArea() const override { return layer ? LayerTraits<Layer>::pixelArea(*layer) : area; }
    Rect inputArea(const Rect& requested, int) const override { return requested; }
    std::uint64_t workUnits() const override { return 0; }
    ProcessingMode processingMode(GpuContext* gpu) const override {
        return this->gpuEnabled(gpu) && context ? kModeKernel : kModeProcessor;
    }
    Layer* sourceLayer() const override { return layer; }
    // Reached only when the output has storage of its own.
    void processCPU(HostT& host, Layer& output, Layer* const*) override {
        if (!layer) throw OV::Exception("layer", "an area-only leaf has no pixels to render");
        const Rect& from = layerBounds(*layer);
        const Rect& to = layerBounds(output);
        // The output may already be the leaf's own image.
        if (pixelAddress(*layer, from.x0, from.y0) == pixelAddress(output, to.x0, to.y0)) return;
        checkSameFormat(output);
        copyLayerOnWorkers(host, output, *layer);
    }
    void compileKernel(HostT&, GpuContext* gpu, const PixelFormat&) override { context = gpu; }
    // A texture leaf is wrapped in the captured context and copied into the
    // output (entry 19); a bitmap leaf has no kernel (renderGPU uploads its
    // pixels into a device output instead).
    void runKernel(HostT&, GpuImage* output, void* const*) override {
        std::uint32_t id = 0, target = 0;
        if (!layer || !layerTextureName(*layer, id, target)) return;
        if (!output) throw std::invalid_argument("layer: no output image");
        const GpuDeviceTable& table = GPGPU::deviceTable(context, "layer");
        LayerRef<Layer> wrapped = wrapTextureLayer(*this, context);
        const GpuEndpoint from{wrapped.gpuImage->deviceObject, nullptr}, to{output->deviceObject, nullptr};
        GPGPU::checkDevice(GPGPU::need(table.copy, "layer", "copy")(context->device, context->queue,
                                                                   &wrapped.gpuImage->area, &output->area, &from,
                                                                   &to),
                           "layer", "the device copy failed");
    }

    // A byte copy is only right between images of one depth and channel order.
    void checkSameFormat(const Layer& output) const {
        using LT = LayerTraits<Layer>;
        if (LT::depth(*layer) != LT::depth(output))
            throw OV::Exception("layer", "the input's depth differs from the output's");
        int in[4], out[4];
        const bool inKnown = LT::permutation(*layer, in), outKnown = LT::permutation(output, out);
        if (inKnown != outKnown || (inKnown && !std::equal(in, in + 4, out)))
            throw OV::Exception("layer", "the input's channel order differs from the output's");
    }

    Layer* layer = nullptr;
    Rect area = kEmptyRect;
    GpuContext* context = nullptr;
};

}  // namespace OV::Image
