#pragma once
// The host-capabilities class (global Fx names). It is found by name at run
// time (FxClassFromString("FxHostCapabilities")) and may be missing; an
// instance is made with the API manager and released by its maker.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fxplug/FxApiManager.h"
#include "platform/fxplug/FxObject.h"

inline constexpr const char* kFxHostCapabilitiesClassName = "FxHostCapabilities";

class FxHostCapabilities : public FxObject {
public:
    virtual bool hostIsFCP() = 0;
    // Older hosts do not implement it: ask respondsToSelector("hostIsFCE") first.
    virtual bool hostIsFCE() = 0;
    virtual bool hostIsMotion() = 0;
    // major << 24 | minor << 20 | patch << 16 | build << 8
    virtual std::uint32_t hostVersionNumber() = 0;
    virtual bool parameterChangedUsableForAllParameters() = 0;
    virtual bool notifiesParameterChangedForGenerators() = 0;
    virtual bool supportsTemporalBitmaps() = 0;
    virtual bool supportsHiddenParameters() = 0;
    virtual bool supportsDisabledParameters() = 0;
    virtual bool supportsGroupParameters() = 0;
    virtual bool upscalesFields() = 0;
    virtual bool formatsFloatRGBABitmapsAsARGB() = 0;

protected:
    ~FxHostCapabilities() override;
};

// A class of the object runtime: makes instances initialised with the API manager.
class FxRuntimeClass {
public:
    virtual ~FxRuntimeClass();
    virtual const std::string& name() const = 0;
    // alloc + initWithAPIManager: -- one reference for the caller, or null.
    virtual FxObject* newWithAPIManager(FxApiManager* manager) = 0;
};

// NSClassFromString: the class registered under the name, or null.
FxRuntimeClass* FxClassFromString(std::string_view name);
// The embedding host registers its classes (the class must outlive its
// registration); unregistering removes the entry only if it is that class.
void FxRegisterClass(FxRuntimeClass* cls);
void FxUnregisterClass(FxRuntimeClass* cls);

// The capabilities object, or null when the class is missing or refuses.
FxHostCapabilities* FxNewHostCapabilities(FxApiManager* manager);
