#pragma once
// The Gaussian blur the effect builds. Before rendering it splits itself
// into a horizontal-pass node and a vertical-pass node; each pass runs the
// recursive Gaussian line filter (SSE2 or portable) over the host's workers.
// Bodies live in GaussianBlurFilter.inl; the FxPlug instance is declared in
// fximage/GaussianBlurFxPlug.h.
#include <cstddef>
#include <cstdint>

#include "image/BlurFilterBase.h"

namespace OV::Image {

// What the blur asks of a host beyond HostTraits: one worker's scratch,
// taken from the host's memory. Each adapter specialises it:
//   using Scratch;   owns its memory, gives it back in its destructor
//   static double* allocate(Scratch&, HostT&, std::size_t doubles);
//     16-byte aligned; std::bad_alloc when the host has no memory left
template <class HostT> struct BlurHostTraits;

template <class HostT>
class GaussianBlurFilter : public BlurFilterBase<HostT> {
public:
    using typename FilterBase<HostT>::Layer;

    // The effect passes sigma = R x render scale per axis, threshold 0 and
    // both orders 0. See BlurFilterBase for what is refused.
    GaussianBlurFilter(FilterBase<HostT>* input, const BlurRadius& radius, int orderX = 0, int orderY = 0);

    const char* name() const override { return "gaussianBlur"; }
    // An unsplit node becomes input -> horizontal node -> this (vertical).
    void prepare(HostT& host) override;
    // Blurs input 0 into the output: a borrowed view of the input grown by
    // the support, the passes the coefficient records call for, and an
    // intermediate image when both run.
    void processCPU(HostT& host, Layer& output, Layer* const* inputs) override;
    void renderBand(const Rect&, std::uint64_t) override {}
    void renderColumnBand(const Rect&, std::uint64_t) override {}
};

}  // namespace OV::Image
