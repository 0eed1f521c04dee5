// Bodies of HSVCCFilter; included by the translation unit that instantiates
// the colour nodes for one host adapter.
#include <cstring>

#include "image/HostProgress.h"
#include "image/color/BalanceFilter.inl"
#include "image/color/ColorRender.h"
#include "image/color/HSVCCFilter.h"

namespace OV::Image {

template <class HostT>
HSVCCFilter<HostT>::HSVCCFilter(FilterBase<HostT>* input, float hueShift_, float saturationFactor_,
                                float valueFactor_)
    : BalanceFilter<HostT>(input, false, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f),
      hueShift(hueShift_),
      saturationFactor(saturationFactor_),
      valueFactor(valueFactor_) {}

template <class HostT>
HSVCCFilter<HostT>::~HSVCCFilter() = default;

template <class HostT>
const char* HSVCCFilter<HostT>::name() const {
    return balanceMode() ? BalanceFilter<HostT>::name() : "HSVCC";
}

template <class HostT>
int HSVCCFilter<HostT>::absorbInput(FilterBase<HostT>* input) {
    // Only another HSV node: balance levels would never reach this node's
    // pixels. In balance mode this node renders a balance whose floor at 0
    // an HSV fold would drop, so it takes nothing.
    if (!input || balanceMode() || std::strcmp(input->name(), "HSVCC") != 0 || !this->feedsOnlyThis(input)) return 0;
    const auto* taken = dynamic_cast<const HSVCCFilter*>(input);
    if (!taken || !hsvFoldIsExact(taken->params(), params())) return 0;
    // Levels fold as the balance fold does (identity into identity, in practice).
    const ScaleOffset a = levelsScaleOffset(taken->inLow, taken->inHigh, taken->outLow, taken->outHigh);
    const ScaleOffset t = levelsScaleOffset(this->inLow, this->inHigh, this->outLow, this->outHigh);
    const FoldedLevels folded = foldBalanceLevels(a, t, this->inLow, this->inHigh);
    this->outLow = folded.outLow;
    this->outHigh = folded.outHigh;
    hueShift = sumHueShifts(taken->hueShift, hueShift);
    saturationFactor = taken->saturationFactor * saturationFactor;
    valueFactor = taken->valueFactor * valueFactor;
    return 1;
}

template <class HostT>
bool HSVCCFilter<HostT>::sameOperation(const FilterBase<HostT>* other) const {
    if (!BalanceFilter<HostT>::sameOperation(other)) return false;
    if (std::strcmp(name(), "HSVCC") != 0) return true;  // balance mode: its scaleOffset was compared
    const auto* o = dynamic_cast<const HSVCCFilter*>(other);
    return o && o->hueShift == hueShift && o->saturationFactor == saturationFactor && o->valueFactor == valueFactor;
}

template <class HostT>
int HSVCCFilter<HostT>::passThroughInput() const {
    if (!(hueShift == 0.0f && saturationFactor == 1.0f && valueFactor == 1.0f)) return -1;
    return BalanceFilter<HostT>::passThroughInput();
}

template <class HostT>
void HSVCCFilter<HostT>::kernelArgs(KernelArgument* args) {
    if (balanceMode()) {
        BalanceFilter<HostT>::kernelArgs(args);
        return;
    }
    args[0] = KernelArgument{};
    args[0].name = "ccH";
    args[0].valueCount = 1;
    args[0].values[0] = hueShift;
    args[1] = KernelArgument{};
    args[1].name = "ccSV";
    args[1].valueCount = 2;
    args[1].values[0] = saturationFactor;
    args[1].values[1] = valueFactor;
}

template <class HostT>
ScaleOffset HSVCCFilter<HostT>::scaleOffset() const {
    return ScaleOffset{valueFactor, 0.0f};
}

template <class HostT>
void HSVCCFilter<HostT>::renderBand(const Rect& band, std::uint64_t threadNumber) {
    if (balanceMode()) {
        this->renderAsBalance(band, threadNumber);
        return;
    }
    const Layer* input = this->inputLayers ? this->inputLayers[0] : nullptr;
    const PixelType type = colourPixelType(*this->outputLayer, input, "HSVCC");
    ImageView dst, src;
    makeImageView(dst, *this->outputLayer);
    if (input && !isEmpty(layerBounds(*input))) makeImageView(src, *input);
    HostProgress<HostT> progress(this->renderHost, threadNumber);
    renderHsvcc(type, dst, src, band, progress, params());
}

}  // namespace OV::Image
