// The module's one C entry: the bundle identity and the principal class.
#include "platform/fxplug/FxPlugModule.h"
#include "plugin/VexelFxFilter.h"

namespace {

FxFilter* createVexelFxFilter(FxApiManager* manager) {
    try {
        return VexelFxFilter::create(manager);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const FxPlugModuleInfo* FxPlugModuleEntry() {
    static const FxPlugModuleInfo info{kFxPlugModuleAbi, kVexelBundleIdentifier, kVexelShortVersion, "VexelFxFilter",
                                       &createVexelFxFilter};
    return &info;
}
