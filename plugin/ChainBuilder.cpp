/*
 * Builds one frame's filter graph inside a ChainBuilder, whose filters vector owns every node made
 * by add and frees them in the destructor. buildChain evaluates the flicker curve at the host's
 * frame time, chains balance, grey and blur stages off the source (unmultiplied first when the
 * input is premultiplied), then ends in a blend, a clear node or the input leaf, depending on
 * Unmasked and the curve value.
 */
#include "plugin/ChainBuilder.h"

#include "OVCommon/OVBase/Layer.h"
#include "image/BlurFilterBase.h"
#include "fximage/GaussianBlurFxPlug.h"
#include "fximage/BlendFilterFxPlug.h"
#include "image/color/BalanceFilter.h"
#include "image/color/HSVCCFilter.h"
#include "plugin/VexelParameters.h"

namespace {

using Host = OV::Host::FxPlug::Host;
using Node = ChainBuilder::Node;

// The stencil's strength and the blur's size, per "Increase Vexely".
constexpr float kBlurRadius = 30.0f, kBoostedBlurRadius = 15.0f;
constexpr float kOutputHigh = 1.0f, kBoostedOutputHigh = 0.2f;
constexpr float kStencilInputLow = 0.11f, kStencilInputHigh = 0.165f;
constexpr int kStencilLuma = 31, kNormal = 0;

}  // namespace

// Frees only the nodes listed in filters; the input leaf never enters that list, so it stays with
// the caller.
ChainBuilder::~ChainBuilder() { OV::Image::deleteFilters(filters); }

float flickerValue(ChainBuilder& builder, float t, float period, float spread) {
    // Each builder starts its generator at the default state and the curve always walks from time
    // 0, so a given frame gets the same on/off answer on every build.
    return flickerValue(builder.generator, t, period, spread);
}

Node* buildChain(ChainBuilder& builder, OV::Host::FxPlug::Parameters& params, bool inputPremultiplied,
                 bool outputPremultiplied) {
    using namespace OV::Image;
    Host& plugin = *builder.plugin;

    // A scale that cannot size a blur is refused here, before any node exists.
    float scaleX = 0, scaleY = 0;
    OV::Host::FxPlug::renderScale(plugin, scaleX, scaleY);
    const float t = static_cast<float>(plugin.renderInfo.time);

    const float period = static_cast<float>(params.getFloat(kVexelTime));
    // Percent to fraction: with period 3 and spread 25 percent, the gaps fall between 3 × 0.75 =
    // 2.25 and 3 × 1.25 = 3.75.
    const float spread = static_cast<float>(params.getFloat(kRandomVexel) / 100.0);
    const float a = flickerValue(builder, t, period, spread);

    Node* source = builder.input;
    if (inputPremultiplied) source = builder.add<UnmultAlphaFilter<Host>>(source);

    const bool boost = params.getBool(kIncreaseVexely);
    const float radius = boost ? kBoostedBlurRadius : kBlurRadius;
    const float outHigh = boost ? kBoostedOutputHigh : kOutputHigh;

    Node* balance = builder.add<BalanceFilter<Host>>(source, true, kStencilInputLow, kStencilInputHigh, 0.0f,
                                                     outHigh, 1.0f);
    // Grey at each pixel's HSV value.
    Node* grey = builder.add<HSVCCFilter<Host>>(balance, 0.0f, 0.0f, 1.0f);
    // The radius is scaled to output pixels: at render scale 0.5, the base radius of 30 becomes
    // 15.
    Node* blur = builder.add<GaussianBlurFilter<Host>>(grey, BlurRadius{radius * scaleX, radius * scaleY, 0.0f}, 0, 0);

    const float clampedLow = 0.0f > a ? 0.0f : a;
    const float opacity = 1.0f < clampedLow ? 1.0f : clampedLow;

    Node* end = nullptr;
    if (!params.getBool(kUnmasked)) {
        end = builder.add<BlendFilter<Host>>(source, blur, kStencilLuma, opacity);
    } else if (opacity < 1.0f) {
        Node* clear = builder.add<ClearFilter<Host>>();
        // A fully off frame answers the clear node alone, with no premultiply step, so the frame
        // is transparent whatever the input holds.
        if (!(opacity > 0.0f)) return clear;
        end = builder.add<BlendFilter<Host>>(source, clear, kNormal, opacity);
    } else {
        // When the picture is shown unchanged and both flags agree, the leaf itself is answered,
        // which VexelChain treats as the identity case.
        if (inputPremultiplied == outputPremultiplied) return builder.input;
        end = source;
    }
    if (outputPremultiplied) end = builder.add<PremultAlphaFilter<Host>>(end);
    return end;
}
