/*
 * Scripted fakes for the host side of FxPlug. FakeCaps answers every capability query from a
 * CapsScript, and ScopedCapsClass registers a runtime class that hands out those objects for as
 * long as it lives. FakeParamHost keeps parameter values in a map keyed by id, logs every typed
 * call as text and refuses any selector named in `refuse`. FakeApiManager maps protocols to
 * objects, and serveParams points every parameter protocol at one FakeParamHost. The code under
 * test asks the manager for an interface and calls it, and the tests then inspect `asked`,
 * `calls`, `params` and `added`.
 */
#pragma once
// Small scripted stand-ins for the host side of the FxPlug interfaces, enough
// for the parameter sets, the host identification and the adapter's binding.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/fxplug/FxApiManager.h"
#include "platform/fxplug/FxHostAPI.h"
#include "platform/fxplug/FxHostCapabilities.h"
#include "platform/fxplug/FxParameterAPI.h"

namespace vexel_test {

// Answers of a scripted capabilities object.
struct CapsScript {
    // respondsToFce defaults to true, so code that checks for the hostIsFCE method sees it unless
    // a case turns this off.
    bool fcp = false, fce = false, respondsToFce = true, motion = false;
    std::uint32_t version = 0;
    bool paramChangedAll = false, notifiesGenerators = false, temporal = false;
    bool hidden = false, disabled = false, groups = false, upscales = false, floatArgb = false;
};

// Each query returns its field of the script, which is copied at construction, so later edits to a
// CapsScript do not reach an existing object.
class FakeCaps : public FxHostCapabilities {
public:
    explicit FakeCaps(CapsScript s) : s_(s) {}
    bool hostIsFCP() override { return s_.fcp; }
    bool hostIsFCE() override { return s_.fce; }
    bool hostIsMotion() override { return s_.motion; }
    std::uint32_t hostVersionNumber() override { return s_.version; }
    bool parameterChangedUsableForAllParameters() override { return s_.paramChangedAll; }
    bool notifiesParameterChangedForGenerators() override { return s_.notifiesGenerators; }
    bool supportsTemporalBitmaps() override { return s_.temporal; }
    bool supportsHiddenParameters() override { return s_.hidden; }
    bool supportsDisabledParameters() override { return s_.disabled; }
    bool supportsGroupParameters() override { return s_.groups; }
    bool upscalesFields() override { return s_.upscales; }
    bool formatsFloatRGBABitmapsAsARGB() override { return s_.floatArgb; }
    // Only "hostIsFCE" is scripted here and every other selector goes to the base class. hostIsFCE
    // itself still returns `fce` when called, even if respondsToFce is false.
    bool respondsToSelector(std::string_view sel) const override {
        if (sel == "hostIsFCE") return s_.respondsToFce;
        return FxHostCapabilities::respondsToSelector(sel);
    }

private:
    CapsScript s_;
};

// Registers the class "FxHostCapabilities" for its lifetime.
class ScopedCapsClass : public FxRuntimeClass {
public:
    // The class can be found only between construction and destruction, so it must outlive every
    // lookup the test makes.
    explicit ScopedCapsClass(CapsScript s) : script(s) { FxRegisterClass(this); }
    ~ScopedCapsClass() override { FxUnregisterClass(this); }
    const std::string& name() const override { return name_; }
    // The manager argument is ignored. Each call counts one object in `made` and returns a new
    // FakeCaps built from the script as it is now; this class keeps no pointer to it.
    FxObject* newWithAPIManager(FxApiManager*) override {
        ++made;
        return new FakeCaps(script);
    }
    // Public so that a test can change it between creations.
    CapsScript script;
    int made = 0;

private:
    // Holds kFxHostCapabilitiesClassName, the name under which the code under test looks the class
    // up.
    std::string name_ = kFxHostCapabilitiesClassName;
};

// Sets the main bundle for its lifetime (none when the identifier is nullopt).
class ScopedMainBundle {
public:
    // A value makes a bundle with that identifier and short version, and nullopt clears the main
    // bundle.
    explicit ScopedMainBundle(std::optional<std::string> id, std::string shortVersion = {}) {
        if (id)
            Foundation::Bundle::setMainBundle(
                std::make_shared<Foundation::Bundle>(Foundation::Bundle::withIdentity(*id, shortVersion)));
        else
            Foundation::Bundle::setMainBundle(nullptr);
    }
    // Clears the main bundle rather than restoring whatever was set before.
    ~ScopedMainBundle() { Foundation::Bundle::setMainBundle(nullptr); }
};

// One stored host parameter.
struct FakeParam {
    // getIntValue truncates x toward zero, so 2.9 reads as 2, and getBoolValue treats any non-zero
    // x as true.
    double x = 0, y = 0, z = 0;  // float/int/bool in x; colour x y z; point x y
    std::string text;
    FxParamFlags flags = 0;
};

// Retrieval, setting (both versions), versioning and keyframes over a table
// of parameters by id; every call can be refused by name.
class FakeParamHost : public FxParameterRetrievalAPI_v2,
                      public FxParameterSettingAPI_v2,
                      public FxVersioningAPI,
                      public FxKeyframeAPI {
public:
    // Reads and writes go through operator[], so an unknown id is inserted zeroed and read as 0 or
    // empty text instead of failing.
    std::map<FxParamId, FakeParam> params;
    // A selector is refused only when it matches an entry exactly.
    std::vector<std::string> refuse;  // selector names answered NO
    std::vector<std::string> calls;   // "getFloatValue 3 @2.5"
    // Returned, unlogged and never refused, by versionAtCreation.
    std::uint32_t creationVersion = 0;
    // Keyframes: channels per id, existing (id, channel, time), added records.
    std::map<FxParamId, std::uint32_t> channels;
    // Returned by channelCount and by param (the has-keyframe query). Their output values are set
    // whatever status is returned.
    FxStatus channelStatus = kFxStatusOk, hasKeyStatus = kFxStatusOk;
    // Keys are matched on id, channel and time, and time is compared with ==.
    std::vector<std::tuple<FxParamId, std::uint32_t, double>> existingKeys;
    struct Added {
        FxParamId id;
        std::uint32_t channel;
        FxKeyframe key;
    };
    std::vector<Added> added;

    // Logs before checking the refusal list, so refused calls appear in `calls` too.
    // std::to_string prints six decimals, so time 2.5 becomes "@2.500000". Flag and string calls
    // pass no time.
    bool ok(const std::string& sel, FxParamId id, std::optional<double> time = std::nullopt) {
        calls.push_back(sel + " " + std::to_string(id) + (time ? " @" + std::to_string(*time) : ""));
        for (const auto& r : refuse)
            if (r == sel) return false;
        return true;
    }

    // Each getter follows this shape: on a refusal it returns false and leaves the output
    // untouched, otherwise it copies the stored fields.
    bool getFloatValue(double& v, FxParamId id, double t) override {
        if (!ok("getFloatValue", id, t)) return false;
        v = params[id].x;
        return true;
    }
    bool getIntValue(std::int32_t& v, FxParamId id, double t) override {
        if (!ok("getIntValue", id, t)) return false;
        v = static_cast<std::int32_t>(params[id].x);
        return true;
    }
    bool getBoolValue(bool& v, FxParamId id, double t) override {
        if (!ok("getBoolValue", id, t)) return false;
        v = params[id].x != 0;
        return true;
    }
    bool getRedValue(double& r, double& g, double& b, FxParamId id, double t) override {
        if (!ok("getRedValue", id, t)) return false;
        r = params[id].x, g = params[id].y, b = params[id].z;
        return true;
    }
    bool getXValue(double& x, double& y, FxParamId id, double t) override {
        if (!ok("getXValue", id, t)) return false;
        x = params[id].x, y = params[id].y;
        return true;
    }
    bool getParameterFlags(FxParamFlags& f, FxParamId id) override {
        if (!ok("getParameterFlags", id)) return false;
        f = params[id].flags;
        return true;
    }
    // Always refused and not logged.
    bool getBitmap(FxBitmap*&, double*, double*, const FxRenderInfo&, FxParamId, double) override { return false; }
    bool getTexture(FxTexture*&, double*, double*, const FxRenderInfo&, FxParamId, double) override { return false; }
    bool getStringParameterValue(std::string& v, FxParamId id) override {
        if (!ok("getStringParameterValue", id)) return false;
        v = params[id].text;
        return true;
    }

    // Each setter writes only the fields of its kind, so the other fields keep their earlier
    // values.
    bool setFloatValue(double v, FxParamId id, double t) override {
        if (!ok("setFloatValue", id, t)) return false;
        params[id].x = v;
        return true;
    }
    bool setIntValue(std::int32_t v, FxParamId id, double t) override {
        if (!ok("setIntValue", id, t)) return false;
        params[id].x = v;
        return true;
    }
    bool setBoolValue(bool v, FxParamId id, double t) override {
        if (!ok("setBoolValue", id, t)) return false;
        // Stores 1 or 0, which getBoolValue reads back as true or false.
        params[id].x = v ? 1 : 0;
        return true;
    }
    bool setRedValue(double r, double g, double b, FxParamId id, double t) override {
        if (!ok("setRedValue", id, t)) return false;
        params[id].x = r, params[id].y = g, params[id].z = b;
        return true;
    }
    bool setXValue(double x, double y, FxParamId id, double t) override {
        if (!ok("setXValue", id, t)) return false;
        params[id].x = x, params[id].y = y;
        return true;
    }
    bool setParameterFlags(FxParamFlags f, FxParamId id) override {
        if (!ok("setParameterFlags", id)) return false;
        params[id].flags = f;
        return true;
    }
    bool setStringParameterValue(const std::string& v, FxParamId id) override {
        if (!ok("setStringParameterValue", id)) return false;
        params[id].text = v;
        return true;
    }

    std::uint32_t versionAtCreation() override { return creationVersion; }

    // Logged but not refusable through `refuse`. The count comes from `channels` (0 for an id
    // never set) and the status from channelStatus, even when that status is a failure.
    FxStatus channelCount(std::uint32_t& count, FxParamId id) override {
        calls.push_back("channelCount " + std::to_string(id));
        count = channels[id];
        return channelStatus;
    }
    // Not logged. `has` is true only for an exact match in existingKeys, and the status is
    // hasKeyStatus either way.
    FxStatus param(FxParamId id, std::uint32_t channel, bool& has, double time) override {
        has = false;
        for (const auto& [i, c, t] : existingKeys)
            if (i == id && c == channel && t == time) has = true;
        return hasKeyStatus;
    }
    // Records every key with its id and channel and always succeeds.
    FxStatus addKeyframe(const FxKeyframe& key, FxParamId id, std::uint32_t channel) override {
        added.push_back({id, channel, key});
        return kFxStatusOk;
    }
};

// Allocates nothing, reports every free as successful, claims four cores and refuses every thread
// selector.
class FakeResources : public FxHostResourcesAPI {
public:
    void* allocateMemory(std::uint64_t, bool, std::uint8_t, Foundation::Error*) override { return nullptr; }
    bool freeMemory(void*, Foundation::Error*) override { return true; }
    std::uint32_t numberOfCores() override { return 4; }
    bool performSelector(const FxThreadSelector&, const Foundation::Data&, std::uint32_t, bool,
                         Foundation::Error*) override {
        return false;
    }
};

// Answers each protocol from a table; missing entries answer null.
class FakeApiManager : public FxApiManager {
public:
    // Not owned: the entries point at objects the test keeps alive.
    std::map<FxProtocol, FxProtocolObject*> apis;
    std::vector<FxProtocol> asked;
    // Logs every protocol asked for, including those with no entry, in the order asked.
    FxProtocolObject* apiForProtocol(FxProtocol p) override {
        asked.push_back(p);
        const auto it = apis.find(p);
        return it == apis.end() ? nullptr : it->second;
    }
    // The parameter host behind every parameter protocol.
    void serveParams(FakeParamHost& h, bool strings = true, bool versioning = true, bool keyframes = true) {
        apis[FxProtocol::FxParameterRetrievalAPI] = static_cast<FxParameterRetrievalAPI_v2*>(&h);
        apis[FxProtocol::FxParameterSettingAPI] = static_cast<FxParameterSettingAPI_v2*>(&h);
        if (strings) {
            apis[FxProtocol::FxParameterRetrievalAPI_v2] = static_cast<FxParameterRetrievalAPI_v2*>(&h);
            apis[FxProtocol::FxParameterSettingAPI_v2] = static_cast<FxParameterSettingAPI_v2*>(&h);
        }
        if (versioning) apis[FxProtocol::FxVersioningAPI] = static_cast<FxVersioningAPI*>(&h);
        if (keyframes) apis[FxProtocol::FxKeyframeAPI] = static_cast<FxKeyframeAPI*>(&h);
    }
};

}  // namespace vexel_test
