#pragma once
// The levels node: maps inLow to outLow and inHigh to outHigh with a straight
// line over the colour samples, optionally after a power (gamma other than 1)
// and with an optional clamp to [0, 1]; negative results become 0 and alpha
// is kept. Four kinds by name: "balance", "balance clamp", "balance gamma",
// "balance gamma clamp".
//
// Member bodies live in BalanceFilter.inl, instantiated per host adapter
// (fximage/ColorFiltersFxPlug.cpp for the FxPlug adapter).
#include <cstddef>
#include <cstdint>

#include "image/Filter.h"
#include "image/color/Balance.h"

namespace OV::Image {

// The map of a set of levels, in single precision: scale (outHigh - outLow) /
// (inHigh - inLow), 1e38 for equal input levels, capped at 255 from above
// only (negative and NaN scales stay); offset outLow - inLow * scale.
ScaleOffset levelsScaleOffset(float inLow, float inHigh, float outLow, float outHigh);

// T's new output levels after taking in an input whose rendered map is `a`:
// T's own map `t` applied to `a` at T's input levels.
struct FoldedLevels {
    float outLow;
    float outHigh;
};
FoldedLevels foldBalanceLevels(ScaleOffset a, ScaleOffset t, float inLow, float inHigh);

// Whether a node T (map `t`, input levels, clamp, gamma) that takes in a plain
// balance with rendered map `a` renders what the two did in turn (up to
// rounding). Refused: a gamma T (its power comes before the joint line); the
// input's floor at 0 or an integer sample's ceiling at 1 mattering to T; a
// joint scale the cap of 255 would change; values that are not finite.
bool balanceFoldIsExact(ScaleOffset a, ScaleOffset t, float inLow, float inHigh, bool clamp, float gamma);

template <class HostT>
class BalanceFilter : public Filter<HostT> {
public:
    using typename FilterBase<HostT>::Layer;

    // Links the node after `input`; a null input throws OV::Exception, a
    // failed link passes its exception on with nothing linked.
    BalanceFilter(FilterBase<HostT>* input, bool clamp, float inLow, float inHigh, float outLow, float outHigh,
                  float gamma);
    ~BalanceFilter() override;

    const char* name() const override;
    int absorbInput(FilterBase<HostT>* input) override;
    bool sameOperation(const FilterBase<HostT>* other) const override;
    int passThroughInput() const override;
    int kernelTraits() const override { return 3; }
    bool canRenderInPlace(int) const override { return true; }
    KernelRecord kernelSource(HostT&, GpuContext*, const PixelFormat&) override { return KernelRecord{}; }
    std::size_t kernelArgCount() const override { return 3; }
    void kernelArgs(KernelArgument* args) override;
    // Refuses on the calling thread, before any worker starts, a format that
    // no colour loop renders.
    void processCPU(HostT& host, Layer& output, Layer* const* inputs) override;
    void renderBand(const Rect& band, std::uint64_t threadNumber) override;

    // The colour map x * scale + offset the node renders (after the power in
    // the gamma kinds). HSVCCFilter answers its value scaling.
    virtual ScaleOffset scaleOffset() const;

    // Settings; only absorbInput changes them after construction (outLow, outHigh).
    float inLow;
    float inHigh;
    float outLow;
    float outHigh;
    float gamma;
    bool clamp;

protected:
    // The balance render of one band with this node's scaleOffset, clamp and gamma.
    void renderAsBalance(const Rect& band, std::uint64_t threadNumber);
    // The input feeds this node alone, so taking it over changes no other node.
    bool feedsOnlyThis(const FilterBase<HostT>* input) const;
};

}  // namespace OV::Image
