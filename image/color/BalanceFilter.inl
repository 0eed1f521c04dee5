// Bodies of BalanceFilter; included by the translation unit that
// instantiates the colour nodes for one host adapter.
#include <cstring>

#include "image/Exception.h"
#include "image/HostProgress.h"
#include "image/color/BalanceFilter.h"
#include "image/color/ColorRender.h"

namespace OV::Image {

template <class HostT>
BalanceFilter<HostT>::BalanceFilter(FilterBase<HostT>* input, bool clamp_, float inLow_, float inHigh_,
                                    float outLow_, float outHigh_, float gamma_)
    : inLow(inLow_), inHigh(inHigh_), outLow(outLow_), outHigh(outHigh_), gamma(gamma_), clamp(clamp_) {
    if (!input) throw OV::Exception("balance", "a colour node needs an input node");
    this->linkInput(input);
}

template <class HostT>
BalanceFilter<HostT>::~BalanceFilter() = default;

template <class HostT>
const char* BalanceFilter<HostT>::name() const {
    // NaN is "not 1", so it names a gamma kind.
    const bool power = !(gamma == 1.0f);
    if (clamp) return power ? "balance gamma clamp" : "balance clamp";
    return power ? "balance gamma" : "balance";
}

template <class HostT>
bool BalanceFilter<HostT>::feedsOnlyThis(const FilterBase<HostT>* input) const {
    return input->consumers.size() == 1 && input->consumers[0] == this;
}

template <class HostT>
int BalanceFilter<HostT>::absorbInput(FilterBase<HostT>* input) {
    if (!input || std::strcmp(input->name(), "balance") != 0 || !feedsOnlyThis(input)) return 0;
    // "balance" is a plain BalanceFilter or an HSVCCFilter in balance mode;
    // either renders its own scaleOffset, which is what gets folded.
    const auto* taken = dynamic_cast<const BalanceFilter*>(input);
    if (!taken) return 0;
    const ScaleOffset a = taken->scaleOffset();
    const ScaleOffset t = levelsScaleOffset(inLow, inHigh, outLow, outHigh);
    // The fold rewrites levels: a node that renders some other map keeps its input.
    const ScaleOffset rendered = scaleOffset();
    if (!(rendered.scale == t.scale && rendered.offset == t.offset)) return 0;
    if (!balanceFoldIsExact(a, t, inLow, inHigh, clamp, gamma)) return 0;
    const FoldedLevels folded = foldBalanceLevels(a, t, inLow, inHigh);
    outLow = folded.outLow;
    outHigh = folded.outHigh;
    return 1;
}

template <class HostT>
bool BalanceFilter<HostT>::sameOperation(const FilterBase<HostT>* other) const {
    if (!other || !this->sameKind(other)) return false;
    const auto* o = dynamic_cast<const BalanceFilter*>(other);
    if (!o) return false;
    // Float equality throughout: NaN never matches. Gamma counts, since the
    // names do not tell two gammas apart.
    if (!(o->inLow == inLow && o->inHigh == inHigh && o->outLow == outLow && o->outHigh == outHigh &&
          o->clamp == clamp && o->gamma == gamma))
        return false;
    const ScaleOffset mine = scaleOffset();
    const ScaleOffset theirs = o->scaleOffset();
    return mine.scale == theirs.scale && mine.offset == theirs.offset;
}

template <class HostT>
int BalanceFilter<HostT>::passThroughInput() const {
    return !clamp && inLow == outLow && inHigh == outHigh && gamma == 1.0f ? 0 : -1;
}

template <class HostT>
void BalanceFilter<HostT>::kernelArgs(KernelArgument* args) {
    const ScaleOffset map = scaleOffset();
    args[0].name = "scale";
    args[0].valueCount = 4;
    args[0].values[0] = args[0].values[1] = args[0].values[2] = map.scale;
    args[0].values[3] = 1.0f;
    args[1].name = "offset";
    args[1].valueCount = 4;
    args[1].values[0] = args[1].values[1] = args[1].values[2] = map.offset;
    args[1].values[3] = 0.0f;
    // Without a power step the third record stays nameless and ends the list.
    args[2] = KernelArgument{};
    if (!(gamma == 1.0f)) {
        args[2].name = "gamma";
        args[2].valueCount = 1;
        args[2].values[0] = balanceExponent(gamma);
    }
}

template <class HostT>
ScaleOffset BalanceFilter<HostT>::scaleOffset() const {
    return levelsScaleOffset(inLow, inHigh, outLow, outHigh);
}

template <class HostT>
void BalanceFilter<HostT>::processCPU(HostT& host, Layer& output, Layer* const* inputs) {
    colourPixelType(output, inputs ? inputs[0] : nullptr, name());
    Filter<HostT>::processCPU(host, output, inputs);
}

template <class HostT>
void BalanceFilter<HostT>::renderBand(const Rect& band, std::uint64_t threadNumber) {
    renderAsBalance(band, threadNumber);
}

template <class HostT>
void BalanceFilter<HostT>::renderAsBalance(const Rect& band, std::uint64_t threadNumber) {
    const Layer* input = this->inputLayers ? this->inputLayers[0] : nullptr;
    const PixelType type = colourPixelType(*this->outputLayer, input, name());
    ImageView dst, src;
    makeImageView(dst, *this->outputLayer);
    if (input && !isEmpty(layerBounds(*input))) makeImageView(src, *input);
    HostProgress<HostT> progress(this->renderHost, threadNumber);
    renderBalance(type, dst, src, band, progress, clamp, gamma, scaleOffset());
}

}  // namespace OV::Image
