#pragma once
// The loading path of a plug-in module: one C entry, found with dlsym,
// answers the bundle identity and the principal class's factory.
#include <cstdint>

#include "platform/fxplug/FxApiManager.h"
#include "platform/fxplug/FxFilter.h"

// Bumped when this record changes; the host refuses other values.
inline constexpr std::uint32_t kFxPlugModuleAbi = 1;
inline constexpr const char* kFxPlugModuleEntrySymbol = "FxPlugModuleEntry";

struct FxPlugModuleInfo {
    std::uint32_t abi;               // kFxPlugModuleAbi
    const char* bundleIdentifier;    // reverse-DNS identifier of the plug-in's bundle
    const char* shortVersion;        // CFBundleShortVersionString
    const char* principalClassName;  // e.g. "VexelFxFilter"
    // alloc + initWithAPIManager: of the principal class: one reference, or null.
    FxFilter* (*createPrincipal)(FxApiManager* manager);
};

using FxPlugModuleEntryFunction = const FxPlugModuleInfo* (*)();

// Each module defines this, exported with C linkage.
extern "C" const FxPlugModuleInfo* FxPlugModuleEntry();
