#pragma once
// The blur's parameters (a radius per axis, a threshold and a derivative
// order per axis), its area rule, its merge rules for the graph simplifier
// and its device passes. Bodies live in GaussianBlurFilter.inl.
#include <cstdint>

#include "image/FilterSeparable.h"

namespace OV::Image {

// sigma along rows (x) and along columns (y), and the threshold.
struct BlurRadius {
    float x = 0.0f;
    float y = 0.0f;
    float threshold = 0.0f;
};

template <class HostT>
class BlurFilterBase : public FilterSeparable<HostT> {
public:
    using typename FilterBase<HostT>::Layer;

    ~BlurFilterBase() override;

    // Grown by each axis's support ceilf(3.5 sigma), clipped to the node's output area.
    Rect inputArea(const Rect& area, int index) const override;
    // Takes over a like blur that feeds this node alone: same name and pass
    // state, no threshold on either, orders summing to at most 2 per axis.
    // The radii add (kept as the simplifier expects, not as variances).
    int absorbInput(FilterBase<HostT>* input) override;
    bool sameOperation(const FilterBase<HostT>* other) const override;
    // 0 (a copy of input 0) when both radii are at most 0.001 and both orders 0.
    int passThroughInput() const override;
    // Asks the device whether it filters this format with paired taps; compiles nothing.
    void compileKernel(HostT& host, GpuContext* context, const PixelFormat& format) override;
    // The intermediate image of an unsplit node.
    std::uint64_t extraMemory(GpuContext* context, const Rect& area, const PixelFormat& format) const override;
    void runHorizontalKernel(HostT& host, GpuImage* output, void* outputObject, void* const* inputs) override;
    void runVerticalKernel(HostT& host, GpuImage* output, void* outputObject, void* const* inputs) override;

    ProgramHandle horizontalProgram;
    float radiusX = 0.0f;
    float radiusY = 0.0f;
    float threshold = 0.0f;
    std::int32_t orderX = 0;
    std::int32_t orderY = 0;
    bool pairedTaps = true;
    bool thresholdEnabled = false;

protected:
    // Radii that are negative, not finite or whose support does not fit in
    // 32 bits, and orders outside 0..2, throw std::invalid_argument; so does
    // a missing input. Links the input last.
    BlurFilterBase(FilterBase<HostT>* input, const BlurRadius& radius, int orderX, int orderY);
};

}  // namespace OV::Image
