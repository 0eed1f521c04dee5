/*
 * Answers the host's filter messages for the effect. Each message that needs the effect builds a
 * VexelPluginFxPlug through bindPlugin, which ties it to the API manager and this filter and loads
 * the parameter tables, then makes one call on it. Calls that can throw are wrapped so that any
 * exception becomes a false answer. renderOutput also logs out-of-memory errors, thrown strings
 * and standard exception messages with a "Vexel: " prefix. getOutputWidth passes the input size
 * straight through.
 */
#include "plugin/VexelFxFilter.h"

#include <exception>
#include <new>
#include <string>

#include "OVCommon/OVBase/HostThread.h"
#include "OVCommon/OVBase/MessageWindow.h"
#include "platform/foundation/Log.h"
#include "platform/fxplug/FxParameterAPI.h"
#include "plugin/VexelParameters.h"
#include "plugin/VexelPlugin.h"

namespace {

// Null or empty text logs nothing, so an exception with an empty message leaves no line in the
// log.
void logWithPrefix(const char* text) {
    if (text && *text) Foundation::log(std::string("Vexel: ") + text);
}

}  // namespace

// The caller owns the new filter; VexelModule wraps this call so that a throw becomes a null
// answer.
VexelFxFilter* VexelFxFilter::create(FxApiManager* manager) { return new VexelFxFilter(manager); }

VexelFxFilter::VexelFxFilter(FxApiManager* manager)
    : apiManager_(manager),
      bundle_(std::make_shared<const Foundation::Bundle>(
          Foundation::Bundle::withIdentity(kVexelBundleIdentifier, kVexelShortVersion))) {
    // The first bind asks the host for its capabilities and resources.
    VexelPluginFxPlug plugin(bundle_);
    bindPlugin(plugin);
}

VexelFxFilter::~VexelFxFilter() {
    // A fresh plug-in is bound only to close the message window, so an open About window closes
    // when the host releases the filter.
    VexelPluginFxPlug plugin(bundle_);
    bindPlugin(plugin);
    OV::Host::FxPlug::closeMessageWindow(plugin);
}

void VexelFxFilter::bindPlugin(VexelPluginFxPlug& plugin) {
    plugin.bindHost(apiManager_, this);
    // Every path binds these tables before touching parameters, since they map the effect's
    // indexes to host ids 1 to 4.
    plugin.setParameterTables(kVexelParameterIds, kVexelParameterVersions);
}

Foundation::Dictionary VexelFxFilter::properties() {
    VexelPluginFxPlug plugin(bundle_);
    bindPlugin(plugin);
    const bool r4 = plugin.supportsR4Formats();
    using Foundation::Number;
    Foundation::Dictionary d;
    d.setObject(kFxPropertySupportsRowBytes, Number::withBool(true));
    d.setObject(kFxPropertySupportsR408, Number::withBool(r4));
    d.setObject(kFxPropertySupportsR4fl, Number::withBool(r4));
    d.setObject(kFxPropertyIsThreadSafe, Number::withBool(true));
    d.setObject(kFxPropertyDesiredProcessingColorInfo, Number::withInt(2));
    return d;
}

bool VexelFxFilter::addParameters() {
    // Without the parameter creation interface, false is answered before any plug-in object is
    // built.
    if (!FxApiFor<FxParameterCreationAPI>(apiManager_)) return false;
    try {
        VexelPluginFxPlug plugin(bundle_);
        bindPlugin(plugin);
        plugin.bindHost(apiManager_, this);
        if (auto* v4 = FxApiFor<FxParameterCreationAPI_v4>(apiManager_))
            v4->addHelpButton("About", kVexelAboutId, [this] { doAbout(); }, kVexelAboutFlags);
        return plugin.createParameters();
    } catch (...) {
        return false;
    }
}

bool VexelFxFilter::parameterChanged(FxParamId id) {
    try {
        VexelPluginFxPlug plugin(bundle_);
        bindPlugin(plugin);
        plugin.bindHost(apiManager_, this);
        plugin.parameterChanged(id);
        return true;
    } catch (...) {
        return false;
    }
}

bool VexelFxFilter::finishInitialSetup(Foundation::Error*) {
    try {
        VexelPluginFxPlug plugin(bundle_);
        bindPlugin(plugin);
        plugin.bindHost(apiManager_, this);
        plugin.finishInitialSetup();
        return true;
    } catch (...) {
        return false;
    }
}

bool VexelFxFilter::getOutputWidth(std::uint64_t* width, std::uint64_t* height, const FxImageInfo& input,
                                   const FxRenderInfo&) {
    // The output keeps the input's size; null pointers are skipped, and the answer is still true.
    if (width) *width = input.width;
    if (height) *height = input.height;
    return true;
}

bool VexelFxFilter::frameSetup(const FxRenderInfo& info, const FxImageInfo& input, bool* hardware, bool* software) {
    try {
        VexelPluginFxPlug plugin(bundle_);
        bindPlugin(plugin);
        plugin.bindHost(apiManager_, this, info, input);
        // Software-only rendering is the default unless the plug-in's frameSetup changes it;
        // results go only to non-null pointers.
        bool hw = false, sw = true;
        plugin.frameSetup(hw, sw, info, input);
        if (hardware) *hardware = hw;
        if (software) *software = sw;
        return true;
    } catch (...) {
        return false;
    }
}

bool VexelFxFilter::renderOutput(FxImage* output, FxImage* input, const FxRenderInfo& info) {
    try {
        VexelPluginFxPlug plugin(bundle_);
        bindPlugin(plugin);
        // A null output is bound with an all-zero image description, and renderFrame then receives
        // the null output.
        const FxImageInfo outputInfo = output ? output->imageInfo() : FxImageInfo{};
        plugin.bindHost(apiManager_, this, info, outputInfo);
        return plugin.renderFrame(input, output, info);
    } catch (const std::bad_alloc&) {
        // bad_alloc is caught before std::exception, which it derives from, so it gets this fixed
        // message instead of its own text.
        Foundation::log("Vexel: Out of memory!");
    } catch (const std::string& text) {
        logWithPrefix(text.c_str());
    } catch (const std::exception& e) {
        logWithPrefix(e.what());
    } catch (...) {
    }
    // Every failure path, including the silently swallowed exception types, ends here with false.
    return false;
}

// Passes no sender to stopModalDialog, so the windows close through the same message-window path
// as in the destructor.
void VexelFxFilter::destroyAllWindows() { stopModalDialog(nullptr); }

void VexelFxFilter::onThread(const Foundation::Dictionary& threadInfo) {
    OV::Host::FxPlug::runThreadWorker(threadInfo);
}

void VexelFxFilter::stopModalDialog(AppKit::Button*) {
    VexelPluginFxPlug plugin(bundle_);
    bindPlugin(plugin);
    OV::Host::FxPlug::closeMessageWindow(plugin);
}

void VexelFxFilter::doAbout() {
    VexelPluginFxPlug plugin(bundle_);
    bindPlugin(plugin);
    // showAbout builds the About text and shows it in the host's message window.
    plugin.showAbout();
}
