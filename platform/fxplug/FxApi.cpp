// Out-of-line destructors give every interface one home for its type
// information, shared by the host and the modules it loads.
#include "platform/fxplug/FxApiManager.h"
#include "platform/fxplug/FxFilter.h"
#include "platform/fxplug/FxHostAPI.h"
#include "platform/fxplug/FxHostCapabilities.h"
#include "platform/fxplug/FxParameterAPI.h"

#include <map>
#include <mutex>
#include <string>

// Maps each protocol to its own spelling; a value outside the enumeration, as from a cast, falls
// through to "unknown protocol".
const char* FxProtocolName(FxProtocol protocol) noexcept {
    switch (protocol) {
        case FxProtocol::FxParameterCreationAPI: return "FxParameterCreationAPI";
        case FxProtocol::FxParameterCreationAPI_v2: return "FxParameterCreationAPI_v2";
        case FxProtocol::FxParameterCreationAPI_v4: return "FxParameterCreationAPI_v4";
        case FxProtocol::FxParameterRetrievalAPI: return "FxParameterRetrievalAPI";
        case FxProtocol::FxParameterRetrievalAPI_v2: return "FxParameterRetrievalAPI_v2";
        case FxProtocol::FxParameterSettingAPI: return "FxParameterSettingAPI";
        case FxProtocol::FxParameterSettingAPI_v2: return "FxParameterSettingAPI_v2";
        case FxProtocol::FxVersioningAPI: return "FxVersioningAPI";
        case FxProtocol::FxKeyframeAPI: return "FxKeyframeAPI";
        case FxProtocol::FxHostResourcesAPI: return "FxHostResourcesAPI";
        case FxProtocol::FxProgressAPI: return "FxProgressAPI";
        case FxProtocol::FxWindowAPI: return "FxWindowAPI";
        case FxProtocol::FxTemporalImageAPI: return "FxTemporalImageAPI";
    }
    return "unknown protocol";
}

FxProtocolObject::~FxProtocolObject() = default;
FxApiManager::~FxApiManager() = default;
FxParameterCreationAPI::~FxParameterCreationAPI() = default;
FxParameterCreationAPI_v2::~FxParameterCreationAPI_v2() = default;
FxParameterCreationAPI_v4::~FxParameterCreationAPI_v4() = default;
FxParameterRetrievalAPI::~FxParameterRetrievalAPI() = default;
FxParameterRetrievalAPI_v2::~FxParameterRetrievalAPI_v2() = default;
FxParameterSettingAPI::~FxParameterSettingAPI() = default;
FxParameterSettingAPI_v2::~FxParameterSettingAPI_v2() = default;
FxVersioningAPI::~FxVersioningAPI() = default;
FxKeyframeAPI::~FxKeyframeAPI() = default;
FxHostResourcesAPI::~FxHostResourcesAPI() = default;
FxProgressAPI::~FxProgressAPI() = default;
FxWindowAPI::~FxWindowAPI() = default;
FxTemporalImageAPI::~FxTemporalImageAPI() = default;
FxHostCapabilities::~FxHostCapabilities() = default;
FxRuntimeClass::~FxRuntimeClass() = default;
FxFilter::~FxFilter() = default;

namespace {

std::mutex& classMutex() {
    static std::mutex m;
    return m;
}
// Registry of runtime classes keyed by name; std::less<> lets find take a string_view without
// building a std::string. It holds raw pointers it does not own, so each class must stay alive
// until it is unregistered.
std::map<std::string, FxRuntimeClass*, std::less<>>& classTable() {
    static std::map<std::string, FxRuntimeClass*, std::less<>> table;
    return table;
}

}  // namespace

// Returns null for a name that was never registered or has since been unregistered.
FxRuntimeClass* FxClassFromString(std::string_view name) {
    std::lock_guard lock(classMutex());
    const auto it = classTable().find(name);
    return it == classTable().end() ? nullptr : it->second;
}

// A later registration under the same name replaces the earlier one; a null class is ignored.
void FxRegisterClass(FxRuntimeClass* cls) {
    if (!cls) return;
    std::lock_guard lock(classMutex());
    classTable().insert_or_assign(cls->name(), cls);
}

void FxUnregisterClass(FxRuntimeClass* cls) {
    if (!cls) return;
    std::lock_guard lock(classMutex());
    const auto it = classTable().find(cls->name());
    // The pointer comparison keeps a stale unregister from removing a newer class under the same
    // name: register A, then register B under that name, then unregister A, and B stays in place.
    if (it != classTable().end() && it->second == cls) classTable().erase(it);
}

// Looks up the capabilities class, makes one instance and checks that it really is an
// FxHostCapabilities; the caller owns the one reference returned.
FxHostCapabilities* FxNewHostCapabilities(FxApiManager* manager) {
    FxRuntimeClass* cls = FxClassFromString(kFxHostCapabilitiesClassName);
    if (!cls) return nullptr;
    FxObject* object = cls->newWithAPIManager(manager);
    if (!object) return nullptr;
    if (auto* caps = dynamic_cast<FxHostCapabilities*>(object)) return caps;
    // An object of the wrong type still carries the reference newWithAPIManager gave, so it is
    // released here before answering null.
    object->release();
    return nullptr;
}
