#pragma once
// The host's API manager and its protocols (global Fx names). Every
// interface object belongs to the host and lives as long as the manager;
// callers never release it. A protocol the host lacks answers null, and
// every caller tests for it.
#include <cstddef>
#include <cstdint>

enum class FxProtocol : std::uint32_t {
    FxParameterCreationAPI,
    FxParameterCreationAPI_v2,
    FxParameterCreationAPI_v4,
    FxParameterRetrievalAPI,
    FxParameterRetrievalAPI_v2,
    FxParameterSettingAPI,
    FxParameterSettingAPI_v2,
    FxVersioningAPI,
    FxKeyframeAPI,
    FxHostResourcesAPI,
    FxProgressAPI,
    FxWindowAPI,
    FxTemporalImageAPI,
};
inline constexpr std::size_t kFxProtocolCount = 13;

// The protocol's name as the platform spells it ("FxProgressAPI").
const char* FxProtocolName(FxProtocol protocol) noexcept;

// Base of every interface object (virtual, so one host object may serve several protocols).
class FxProtocolObject {
public:
    virtual ~FxProtocolObject();
};

class FxApiManager {
public:
    virtual ~FxApiManager();
    // apiForProtocol: the host's object for the protocol, or null.
    virtual FxProtocolObject* apiForProtocol(FxProtocol protocol) = 0;
};

// The typed answer: null without a manager, when the host lacks the protocol,
// or when its object does not implement the interface.
template <class Api>
Api* FxApiFor(FxApiManager* manager) {
    if (!manager) return nullptr;
    return dynamic_cast<Api*>(manager->apiForProtocol(Api::kProtocol));
}
