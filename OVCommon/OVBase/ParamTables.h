#pragma once
// The effect's static tables that tie parameter indexes to host parameters.
// Each is passed with its size (a span) and never read past its end.
#include <cstdint>
#include <span>

#include "platform/fxplug/FxTypes.h"

namespace OV::Host::FxPlug {

class OVHostFxPlug_Plugin;

// From `version` on, the host holds the parameters with ids up to `highestId`.
// Pairs in ascending version order; the pair {0, 0} ends the table.
struct ParamVersion {
    std::uint32_t version = 0;
    std::uint32_t highestId = 0;
};

// A push button's action: a selector of the filter object.
using PushButtonSelector = void (*)(OVHostFxPlug_Plugin& filter);

// A record whose selector is null ends the table.
struct PushButtonRecord {
    std::uint64_t index = 0;
    PushButtonSelector selector = nullptr;
};

using ParamIdTable = std::span<const FxParamId>;
using ParamVersionTable = std::span<const ParamVersion>;
using PushButtonTable = std::span<const PushButtonRecord>;

}  // namespace OV::Host::FxPlug
