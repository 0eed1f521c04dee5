#pragma once
// The graph node that lays a top layer (input 1) over a backdrop (input 0) in
// one of the blend modes with an opacity, and the band renders of the four
// host pixel types.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "image/Exception.h"
#include "image/Filter.h"
#include "image/HostProgress.h"
#include "image/HostTraits.h"
#include "image/ImageView.h"
#include "image/blend/BlendArea.h"
#include "image/blend/BlendEntries.h"
#include "image/blend/BlendMode.h"

namespace OV::Image {

// Darken, StencilAlpha and StencilLuma are defined only where both inputs are.
constexpr bool blendModeIntersects(std::int32_t mode) { return mode == 1 || mode == 30 || mode == 31; }

template <class HostT>
class BlendFilter : public Filter<HostT> {
public:
    using Base = FilterBase<HostT>;
    using typename Base::Layer;

    // Links the backdrop, then the layer. A null input is refused before any
    // link is made; a failing link leaves no link behind.
    BlendFilter(Base* backdrop, Base* layer, std::int32_t mode, float opacity) : blendMode(mode), opacity(opacity) {
        if (!backdrop || !layer) throw std::invalid_argument("BlendFilter: an input is missing");
        try {
            this->linkInput(backdrop);
            this->linkInput(layer);
        } catch (...) {
            disconnectInputs<HostT>(this);
            throw;
        }
    }

    ~BlendFilter() override { releaseProgramHandle(blendProgram); }

    const char* name() const override { return blendModeName(blendMode); }
    std::string kernelName() const override { return std::string("k") + name(); }

    Rect outputArea() const override {
        if (this->areaMode == 0 && blendModeIntersects(blendMode)) return intersectInputAreas<HostT>(*this);
        return combineInputAreas<HostT>(*this);
    }
    std::string areaFormula() const override {
        if (this->areaMode == 0 && blendModeIntersects(blendMode)) return "intersect(bounds1, bounds2)";
        return areaFormulaByMode<HostT>(*this);
    }
    // Never more of an input than it defines; nothing of an input it lacks.
    Rect inputArea(const Rect& area, int index) const override {
        if (index < 0 || std::size_t(index) >= this->inputs.size()) return kEmptyRect;
        Rect r = area;
        return intersectRect(r, this->inputs[std::size_t(index)]->outputArea());
    }

    bool sameOperation(const Base* other) const override {
        const auto* o = dynamic_cast<const BlendFilter*>(other);
        return this->sameKind(other) && o && o->blendMode == blendMode && o->opacity == opacity;
    }
    bool mixesInputs() const override { return true; }
    int kernelTraits() const override { return 3; }
    bool canRenderInPlace(int index) const override { return index == 0 || index == 1; }

    // Refuses, before any worker starts, what no band render can blend; then
    // blends the whole output with progress to the host.
    void processCPU(HostT& host, Layer& output, Layer* const* inputs) override {
        checkFormats(output, inputs);
        reportProgress = true;
        Filter<HostT>::processCPU(host, output, inputs);
    }

    KernelRecord kernelSource(HostT&, GpuContext*, const PixelFormat&) override { return KernelRecord{}; }
    void compileKernel(HostT&, GpuContext*, const PixelFormat&) override {}
    // "Behind" is Normal with the roles exchanged: the kernel gets input 1 first.
    void runKernel(HostT& host, GpuImage* output, void* const* inputObjects) override {
        if (blendMode == 41 && inputObjects) {
            void* const swapped[2] = {inputObjects[1], inputObjects[0]};
            Base::runKernel(host, output, swapped);
            return;
        }
        Base::runKernel(host, output, inputObjects);
    }
    std::size_t kernelArgCount() const override { return 1; }
    void kernelArgs(KernelArgument* args) override {
        args[0].name = "opacity";
        args[0].valueCount = 1;
        args[0].values[0] = opacity;
    }

    void renderBand(const Rect& band, std::uint64_t threadNumber) override;

    // The pixel type of a render, from the output's depth and channel order;
    // OV::Exception for a depth other than 8 or 32, an unknown channel order,
    // an output without pixels in memory, or an input with pixels whose depth
    // or channel order differs from the output's. An input without pixels
    // (empty bounds) reads as transparent.
    PixelType checkFormats(const Layer& output, const Layer* const* inputs) const;

    bool reportProgress = false;  // true while the whole output is blended
    std::int32_t blendMode;
    float opacity;
    ProgramHandle blendProgram;  // empty: no device program in this build
};

// The band render of one host pixel type: progress to the host when the
// filter says so, views of the three layers, then the best build.
template <PixelType T, class HostT>
void renderBlend(const BlendFilter<HostT>& filter, const Rect& band, std::uint64_t threadNumber);

// ---------------------------------------------------------------------------

namespace blend_detail {

// A layer as a blend source: its pixels in memory, or none when its bounds
// hold no pixel (then everything reads as the zero pixel).
template <class LayerT> ImageView sourceView(const LayerT& layer) {
    ImageView v;
    const Rect& b = layerBounds(layer);
    if (isEmpty(b)) {
        v.bounds = b;
        return v;
    }
    makeImageView(v, layer);
    return v;
}

}  // namespace blend_detail

template <class HostT>
PixelType BlendFilter<HostT>::checkFormats(const Layer& output, const Layer* const* inputs) const {
    using LT = LayerTraits<Layer>;
    const std::string where = std::string("BlendFilter ") + name();
    const std::uint64_t depth = LT::depth(output);
    if (depth != 8 && depth != 32)
        throw OV::Exception(where, "no blend path for an output of depth " + std::to_string(depth));
    const Rect& ob = layerBounds(output);
    if (!isEmpty(ob) && pixelAddress(output, ob.x0, ob.y0) == nullptr)
        throw OV::Exception(where, "the output has no pixels in memory");
    auto layoutOf = [&](const Layer& layer, const char* which) {
        int p[4];
        if (!LT::permutation(layer, p))
            throw OV::Exception(where, std::string("no blend path for the channel order of the ") + which);
        if (p[0] == 0 && p[1] == 1 && p[2] == 2 && p[3] == 3) return false;
        if (p[0] == 1 && p[1] == 2 && p[2] == 3 && p[3] == 0) return true;
        throw OV::Exception(where, std::string("no blend path for the channel order of the ") + which);
    };
    const bool argb = layoutOf(output, "output");
    if (!inputs || this->inputs.size() < 2 || !inputs[0] || !inputs[1])
        throw OV::Exception(where, "the blend needs its two input images");
    for (int k = 0; k < 2; ++k) {
        const Layer& in = *inputs[k];
        const char* which = k == 0 ? "backdrop" : "top layer";
        const Rect& b = layerBounds(in);
        if (isEmpty(b)) continue;
        if (pixelAddress(in, b.x0, b.y0) == nullptr)
            throw OV::Exception(where, std::string("the ") + which + " has no pixels in memory");
        if (LT::depth(in) != depth)
            throw OV::Exception(where, std::string("the ") + which + "'s depth differs from the output's");
        if (layoutOf(in, which) != argb)
            throw OV::Exception(where, std::string("the ") + which + "'s channel order differs from the output's");
    }
    if (depth == 8) return argb ? PixelType::ARGB_U8 : PixelType::RGBA_U8;
    return argb ? PixelType::ARGB_F32 : PixelType::RGBA_F32;
}

template <class HostT>
void BlendFilter<HostT>::renderBand(const Rect& band, std::uint64_t threadNumber) {
    switch (checkFormats(*this->outputLayer, this->inputLayers)) {
    case PixelType::ARGB_U8: renderBlend<PixelType::ARGB_U8>(*this, band, threadNumber); break;
    case PixelType::RGBA_U8: renderBlend<PixelType::RGBA_U8>(*this, band, threadNumber); break;
    case PixelType::ARGB_F32: renderBlend<PixelType::ARGB_F32>(*this, band, threadNumber); break;
    default: renderBlend<PixelType::RGBA_F32>(*this, band, threadNumber); break;
    }
}

template <PixelType T, class HostT>
void renderBlend(const BlendFilter<HostT>& filter, const Rect& band, std::uint64_t threadNumber) {
    HostProgress<HostT> hostProgress(filter.renderHost, threadNumber);
    Progress quiet;
    Progress& progress = filter.reportProgress ? static_cast<Progress&>(hostProgress) : quiet;
    ImageView dst;
    makeImageView(dst, *filter.outputLayer);
    const ImageView backdrop = blend_detail::sourceView(*filter.inputLayers[0]);
    const ImageView layer = blend_detail::sourceView(*filter.inputLayers[1]);
    blendBand(T, dst, backdrop, layer, band, progress, filter.blendMode, filter.opacity);
}

}  // namespace OV::Image
