#pragma once
// The effect as the host adapter sees it: VexelPlugin overrides the
// adapter's operations that make this effect, and VexelPluginFxPlug is the
// object the filter class builds on its stack for every host call.
#include <memory>
#include <span>
#include <string>

#include "OVCommon/OVBase/FxParameters.h"
#include "OVCommon/OVBase/Layer.h"
#include "OVCommon/OVBase/MessageWindow.h"
#include "OVCommon/OVBase/OVHost.h"
#include "platform/foundation/Bundle.h"
#include "plugin/VexelParameters.h"

// The chain frames over the FxPlug adapter (VexelChain.cpp).
namespace VexelChain {
using OV::Host::FxPlug::Host;
using OV::Host::FxPlug::Layer;
using OV::Host::FxPlug::Parameters;
using OV::Image::Rect;

// Builds the chain over the input layer and renders it into the output.
void render(Host& plugin, Parameters& params, Layer& input, Layer& output);
// The input area the chain needs for outputBounds, over an input of outputArea.
Rect inputRegion(Host& plugin, Parameters& params, const Rect& outputBounds, const Rect& outputArea);
// 0 when the chain is the input itself, else -1.
int identityInput(Host& plugin, Parameters& params, const Rect& area);
}  // namespace VexelChain

// The About box's first line.
inline constexpr const char* kVexelAboutTitleLine = "Vexel 1.0.2";
std::string vexelAboutText();

template <class HostT>
class VexelPlugin : public HostT {
public:
    using Parameters = OV::Host::FxPlug::Parameters;
    using Layer = OV::Host::FxPlug::Layer;
    using Rect = OV::Image::Rect;

    void showAbout() override {
        std::string text = vexelAboutText();
        appendAboutText(text);
        showMessage(text.c_str(), "Vexel");
    }
    ~VexelPlugin() override = default;
    void declareParameters(Parameters& params) override { declareVexelParameters(params); }
    void preRenderFirst(Parameters&, const Rect&) override {}
    void preRenderSecond(Parameters&, const Rect&) override {}
    void renderLayers(Parameters& params, Layer& input, Layer& output, Layer&, std::span<Layer* const>) override {
        VexelChain::render(*this, params, input, output);
    }
    Rect inputRegionOfInterest(Parameters& params, const Rect& outputBounds, const Rect& outputArea,
                               OV::Host::FxPlug::FrameRequestList&) override {
        return VexelChain::inputRegion(*this, params, outputBounds, outputArea);
    }
    const char* pluginName() override { return "Vexel"; }
    const char* pluginDescription() override { return "Flicker creation"; }
    const char* pluginVersion() override { return "1.0.2"; }
    void fillWordPair(OV::Host::FxPlug::WordPair& pair) override {
        pair.first = 1;
        pair.second = 2;
    }
    void defaultSize(int& width, int& height) override {
        width = 1024;
        height = 1024;
    }

    // ---- the effect's own operations ----
    virtual void reservedPluginHook() {}
    virtual int identityInputIndex(Parameters& params, const Rect& area) {
        return VexelChain::identityInput(*this, params, area);
    }
    // The hook for further About lines.
    virtual void appendAboutText(std::string& text) { text += ""; }
    virtual void showMessage(const char* text, const char* title) {
        OV::Host::FxPlug::messageWindow(*this, text, title, 0x8001);
    }
    virtual bool reservedPluginFlag() { return true; }
};

class VexelPluginFxPlug final : public VexelPlugin<OV::Host::FxPlug::Host> {
public:
    explicit VexelPluginFxPlug(std::shared_ptr<const Foundation::Bundle> bundle) : bundle(std::move(bundle)) {}
    ~VexelPluginFxPlug() override;

    // Kept for the effect; no operation reads it.
    std::shared_ptr<const Foundation::Bundle> bundle;
};
