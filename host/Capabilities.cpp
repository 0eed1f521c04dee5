/*
 * Supplies the reference host's capabilities class, whose objects answer capability queries from a
 * CapabilityAnswers snapshot copied when each object is made. One mutex serialises creation,
 * answer changes and the last-manager record. The made and alive counts live in a State shared
 * with every object, so objects may outlive the class.
 */
#include "host/Capabilities.h"

namespace RefHost {
namespace {

class ScriptedCapabilities final : public FxHostCapabilities {
public:
    ScriptedCapabilities(const CapabilityAnswers& a, std::shared_ptr<CapabilitiesClass::State> state)
        : a_(a), state_(std::move(state)) {
        // made counts successful creations only; alive falls again in the destructor.
        ++state_->made;
        ++state_->alive;
    }

    // Every selector reads as supported except hostIsFCE when respondsToHostIsFCE is false.
    bool respondsToSelector(std::string_view selector) const override {
        return selector != "hostIsFCE" || a_.respondsToHostIsFCE;
    }
    bool hostIsFCP() override { return a_.hostIsFCP; }
    // False whenever the selector is unsupported, whatever hostIsFCE holds.
    bool hostIsFCE() override { return a_.respondsToHostIsFCE && a_.hostIsFCE; }
    bool hostIsMotion() override { return a_.hostIsMotion; }
    std::uint32_t hostVersionNumber() override { return a_.hostVersionNumber; }
    bool parameterChangedUsableForAllParameters() override { return a_.parameterChangedUsableForAllParameters; }
    bool notifiesParameterChangedForGenerators() override { return a_.notifiesParameterChangedForGenerators; }
    bool supportsTemporalBitmaps() override { return a_.supportsTemporalBitmaps; }
    bool supportsHiddenParameters() override { return a_.supportsHiddenParameters; }
    bool supportsDisabledParameters() override { return a_.supportsDisabledParameters; }
    bool supportsGroupParameters() override { return a_.supportsGroupParameters; }
    bool upscalesFields() override { return a_.upscalesFields; }
    bool formatsFloatRGBABitmapsAsARGB() override { return a_.formatsFloatRGBABitmapsAsARGB; }

private:
    // Private, so outside code cannot delete the object through this type.
    ~ScriptedCapabilities() override { --state_->alive; }

    CapabilityAnswers a_;
    std::shared_ptr<CapabilitiesClass::State> state_;
};

}  // namespace

CapabilitiesClass::CapabilitiesClass() = default;
CapabilitiesClass::~CapabilitiesClass() = default;

FxObject* CapabilitiesClass::newWithAPIManager(FxApiManager* manager) {
    std::lock_guard lock(mutex_);
    // Recorded even when creation is refused.
    lastManager_ = manager;
    if (answers_.refuseInit) return nullptr;
    // The object copies the current answers, so later setAnswers calls do not reach it.
    return new ScriptedCapabilities(answers_, state_);
}

void CapabilitiesClass::setAnswers(const CapabilityAnswers& answers) {
    std::lock_guard lock(mutex_);
    answers_ = answers;
}

CapabilityAnswers CapabilitiesClass::answers() const {
    std::lock_guard lock(mutex_);
    return answers_;
}

FxApiManager* CapabilitiesClass::lastManager() const {
    std::lock_guard lock(mutex_);
    return lastManager_;
}

}  // namespace RefHost
