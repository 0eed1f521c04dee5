#pragma once
// The HSV colour-correction node: turns the hue by hueShift (turns), scales
// saturation and value; alpha is kept. It carries the balance settings of
// its base (identity levels, no clamp, gamma 1). With hueShift 0 and
// saturationFactor 1 ("balance mode") it is a value scaling: it takes the
// balance name and renders as a plain balance with scale valueFactor.
//
// Member bodies live in HSVCCFilter.inl, instantiated per host adapter
// (fximage/ColorFiltersFxPlug.cpp for the FxPlug adapter).
#include <cstddef>
#include <cstdint>

#include "image/color/BalanceFilter.h"
#include "image/color/HSV.h"

namespace OV::Image {

// Two hue shifts in turn as one: the sum, wrapped back into (-1, 1), the
// range over which the kernels turn a hue correctly.
float sumHueShifts(float first, float second);

// Whether an HSV node T that takes in an HSV node A (both out of balance
// mode) renders what the two did in turn, up to rounding. A's result must
// convert back to the same hue, saturation and value in every sample type:
// its saturation and value factors within [0, 1] (no negative, no store
// clipped at 0 or 1), and both hue shifts inside (-1, 1); everything finite.
bool hsvFoldIsExact(const HsvccParams& taken, const HsvccParams& taker);

template <class HostT>
class HSVCCFilter : public BalanceFilter<HostT> {
public:
    using typename FilterBase<HostT>::Layer;

    HSVCCFilter(FilterBase<HostT>* input, float hueShift, float saturationFactor, float valueFactor);
    ~HSVCCFilter() override;

    const char* name() const override;
    int absorbInput(FilterBase<HostT>* input) override;
    bool sameOperation(const FilterBase<HostT>* other) const override;
    int passThroughInput() const override;
    std::size_t kernelArgCount() const override { return balanceMode() ? 3 : 2; }
    void kernelArgs(KernelArgument* args) override;
    void renderBand(const Rect& band, std::uint64_t threadNumber) override;
    // {valueFactor, 0}: the levels take no part.
    ScaleOffset scaleOffset() const override;

    // hueShift == 0 and saturationFactor == 1 (float equality; -0 counts, NaN never).
    bool balanceMode() const { return hueShift == 0.0f && saturationFactor == 1.0f; }
    HsvccParams params() const { return HsvccParams{hueShift, saturationFactor, valueFactor}; }

    float hueShift;
    float saturationFactor;
    float valueFactor;
};

}  // namespace OV::Image
