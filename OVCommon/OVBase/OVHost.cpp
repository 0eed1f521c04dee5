/*
 * Each constructor delegates to the matching bindHost overload. Each overload first runs the
 * smaller one, then adds render information and then image information.
 */
#include "OVCommon/OVBase/OVHost.h"

namespace OV::Host::FxPlug {

OVHostFxPlug_Plugin::~OVHostFxPlug_Plugin() = default;

Host::Host() = default;

Host::Host(FxApiManager* manager, OVHostFxPlug_Plugin* filter) { bindHost(manager, filter); }

Host::Host(FxApiManager* manager, OVHostFxPlug_Plugin* filter, const HostRenderInfo& info) {
    bindHost(manager, filter, info);
}

Host::Host(FxApiManager* manager, OVHostFxPlug_Plugin* filter, const HostRenderInfo& info,
           const HostImageInfo& image) {
    bindHost(manager, filter, info, image);
}

Host::~Host() = default;

// Resets only the per-call pointers, the cancel flag and the progress lookup. Pending messages,
// parameter tables, the thread-count override, the progress counters and, for this overload,
// render and image information keep their earlier values.
void Host::bindHost(FxApiManager* manager, OVHostFxPlug_Plugin* filter) {
    ensureCapabilities(manager);
    apiManager = manager;
    filterObject = filter;
    progressApi = nullptr;
    progressApiPending = true;
    cancelled.store(false, std::memory_order_relaxed);
    inputImage = nullptr;
    outputImage = nullptr;
    resourcesApi = FxApiFor<FxHostResourcesAPI>(manager);
    // This is read after ensureCapabilities has been given the new manager.
    temporalImages = supportsTemporalBitmaps();
}

void Host::bindHost(FxApiManager* manager, OVHostFxPlug_Plugin* filter, const HostRenderInfo& info) {
    bindHost(manager, filter);
    renderInfo = info;
}

void Host::bindHost(FxApiManager* manager, OVHostFxPlug_Plugin* filter, const HostRenderInfo& info,
                    const HostImageInfo& image) {
    bindHost(manager, filter, info);
    imageInfo = image;
}

}  // namespace OV::Host::FxPlug
