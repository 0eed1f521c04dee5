#pragma once
// The reference host's capabilities class (namespace RefHost): registered
// under "FxHostCapabilities" while present, with scripted answers.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/fxplug/FxHostCapabilities.h"

namespace RefHost {

struct CapabilityAnswers {
    bool hostIsFCP = false;
    bool hostIsFCE = false;
    bool respondsToHostIsFCE = true;
    bool hostIsMotion = false;
    std::uint32_t hostVersionNumber = 0;
    bool parameterChangedUsableForAllParameters = true;
    bool notifiesParameterChangedForGenerators = true;
    bool supportsTemporalBitmaps = true;
    bool supportsHiddenParameters = true;
    bool supportsDisabledParameters = true;
    bool supportsGroupParameters = true;
    bool upscalesFields = false;
    bool formatsFloatRGBABitmapsAsARGB = false;
    // initWithAPIManager: answers nil.
    bool refuseInit = false;
};

class CapabilitiesClass final : public FxRuntimeClass {
public:
    CapabilitiesClass();
    ~CapabilitiesClass() override;

    const std::string& name() const override { return name_; }
    FxObject* newWithAPIManager(FxApiManager* manager) override;

    // Objects made from now on answer these; live objects keep what they had.
    void setAnswers(const CapabilityAnswers& answers);
    CapabilityAnswers answers() const;

    std::uint64_t objectsMade() const { return state_->made.load(); }
    std::uint64_t objectsAlive() const { return state_->alive.load(); }
    // The API manager the last object was made with.
    FxApiManager* lastManager() const;

    struct State {
        std::atomic<std::uint64_t> made{0};
        std::atomic<std::uint64_t> alive{0};
    };

private:
    std::string name_ = kFxHostCapabilitiesClassName;
    mutable std::mutex mutex_;
    CapabilityAnswers answers_;
    FxApiManager* lastManager_ = nullptr;
    // Shared with the objects, which may outlive the class.
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace RefHost
