/*
 * Premultiplies or unmultiplies an image's colours by its alpha, band by band, and may write over
 * its input's buffer. processCPU first picks one of four pixel types from the output and input
 * layers (depth 8 or 32, RGBA or ARGB order). It throws if the layers disagree or fit no loop,
 * keeps the type in type_, then hands over to the base filter. renderBand wraps both layers in
 * ImageViews and runs alphaRows with the stored operation and type. Two subclasses fix the
 * operation and the name.
 */
#pragma once
// Premultiply and unmultiply: per-pixel filters of one input that render in
// bands and in place over their input's buffer.
#include <cstdint>
#include <string>

#include "image/AlphaRows.h"
#include "image/Exception.h"
#include "image/Filter.h"
#include "image/HostProgress.h"
#include "image/ImageView.h"

namespace OV::Image {

template <class HostT>
class AlphaFilter : public Filter<HostT> {
public:
    using typename FilterBase<HostT>::Layer;

    // Each output pixel depends only on the input pixel at the same position, which the pixel
    // loops copy into a local array before storing.
    bool canRenderInPlace(int) const override { return true; }
    void compileKernel(HostT&, GpuContext*, const PixelFormat&) override {}
    // Refuses, before any worker starts, what no band loop can render.
    void processCPU(HostT& host, Layer& output, Layer* const* inputs) override {
        // type_ is set here, before the base filter runs, and every renderBand reads it; a null
        // inputs array reaches pixelTypeFor as a null input and throws.
        type_ = pixelTypeFor(output, inputs ? inputs[0] : nullptr);
        Filter<HostT>::processCPU(host, output, inputs);
    }
    void renderBand(const Rect& band, std::uint64_t threadNumber) override {
        ImageView dst, src;
        makeImageView(dst, *this->outputLayer);
        makeImageView(src, *this->inputLayers[0]);
        // Progress is reported through the host for this worker's thread number.
        HostProgress<HostT> progress(this->renderHost, threadNumber);
        alphaRows(operation_, type_, dst, src, band, progress);
    }

protected:
    AlphaFilter(FilterBase<HostT>* input, AlphaOperation operation) : operation_(operation) {
        this->linkInput(input);
    }

private:
    PixelType pixelTypeFor(const Layer& output, const Layer* input) const {
        using LT = LayerTraits<Layer>;
        const std::string where = this->name();
        const std::uint64_t depth = LT::depth(output);
        if (depth != 8 && depth != 32)
            throw OV::Exception(where, "no pixel loop for an output of depth " + std::to_string(depth));
        if (!input || !layerHasStorage(*input) || LT::depth(*input) != depth)
            throw OV::Exception(where, "the input's pixels do not match the output's depth");
        int out[4], in[4];
        if (!LT::permutation(output, out) || !LT::permutation(*input, in))
            throw OV::Exception(where, "no pixel loop for this channel order");
        // Red at sample 1 is the ARGB layout; input and output must agree.
        const bool argb = out[0] == 1;
        if (argb != (in[0] == 1)) throw OV::Exception(where, "the input's channel order differs from the output's");
        // Depth 8 selects the byte loops and depth 32 the float loops.
        if (depth == 8) return argb ? PixelType::ARGB_U8 : PixelType::RGBA_U8;
        return argb ? PixelType::ARGB_F32 : PixelType::RGBA_F32;
    }

    AlphaOperation operation_;
    // Holds a real value only after processCPU has run.
    PixelType type_ = PixelType::RGBA_U8;
};

template <class HostT>
class PremultAlphaFilter : public AlphaFilter<HostT> {
public:
    explicit PremultAlphaFilter(FilterBase<HostT>* input) : AlphaFilter<HostT>(input, AlphaOperation::Premultiply) {}
    const char* name() const override { return "PremultAlpha"; }
};

template <class HostT>
class UnmultAlphaFilter : public AlphaFilter<HostT> {
public:
    explicit UnmultAlphaFilter(FilterBase<HostT>* input) : AlphaFilter<HostT>(input, AlphaOperation::Unmultiply) {}
    const char* name() const override { return "UnmultAlpha"; }
};

}  // namespace OV::Image
