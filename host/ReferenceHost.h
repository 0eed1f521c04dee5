#pragma once
// The reference host (namespace RefHost): the in-process host that the
// tests drive the plug-in with. It is the API manager; every optional
// interface can be switched off, and every service records what it was
// asked and can be scripted to fail.
//
// Process-wide pieces (the capabilities class table, the main bundle, the
// alert presenter and URL opener) name the most recently made host while it
// lives; tests use one host at a time.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/Capabilities.h"
#include "host/HostMemory.h"
#include "host/ImageSource.h"
#include "host/ParameterStore.h"
#include "host/ProgressRecorder.h"
#include "host/ThreadPool.h"
#include "host/WindowHost.h"
#include "platform/foundation/Bundle.h"
#include "platform/fxplug/FxApiManager.h"
#include "platform/fxplug/FxHostAPI.h"

namespace RefHost {

// Ways the host's dispatch onto its threads can misbehave.
struct DispatchFaults {
    // Answers NO with an error and calls nothing.
    bool refuse = false;
    // Runs only the first `runOnly` worker numbers (when fewer than asked).
    std::optional<std::uint32_t> runOnly;
    // The last worker receives the number n instead of n - 1.
    bool badWorkerIndex = false;
    // Runs every worker, then answers NO anyway.
    bool answerNoAfterRunning = false;
};

class ReferenceHost final : public FxApiManager {
public:
    ReferenceHost();
    ~ReferenceHost() override;
    ReferenceHost(const ReferenceHost&) = delete;
    ReferenceHost& operator=(const ReferenceHost&) = delete;

    // ---- The API manager ----
    FxProtocolObject* apiForProtocol(FxProtocol protocol) override;
    void setAvailable(FxProtocol protocol, bool available);
    bool isAvailable(FxProtocol protocol) const;
    void setAllAvailable(bool available);
    std::uint64_t apiRequests(FxProtocol protocol) const;

    // ---- Services ----
    ParameterStore& parameters() noexcept { return parameters_; }
    HostMemory& memory() noexcept { return memory_; }
    ThreadPool& threads() noexcept { return pool_; }
    ProgressRecorder& progress() noexcept { return progress_; }
    WindowHost& windows() noexcept { return windows_; }
    PanelScript& panels() noexcept { return *panels_; }

    // numberOfCores (0 is allowed, to test hosts that report none).
    void setNumberOfCores(std::uint32_t cores);
    std::uint32_t numberOfCores() const;
    void setDispatchFaults(const DispatchFaults& faults);
    std::uint64_t dispatches() const;

    // versionAtCreation of the effect instance.
    void setVersionAtCreation(std::uint32_t version);

    // Images of image parameters and of the input at other times (id 0).
    void setImageProvider(ImageProvider provider) { images_.setProvider(std::move(provider)); }

    // ---- Identity ----
    // The class "FxHostCapabilities" exists (registered) or not; absent by default.
    void setCapabilitiesPresent(bool present);
    bool capabilitiesPresent() const;
    CapabilitiesClass& capabilities() noexcept { return capabilitiesClass_; }
    // The host application's main bundle (an identifier of none makes a bundle without one).
    void setApplicationBundle(std::optional<std::string> identifier,
                              std::optional<std::string> shortVersion = std::nullopt);
    void removeApplicationBundle();

private:
    class Resources;
    class Versioning;
    class TemporalImages;

    ParameterStore parameters_;
    HostMemory memory_;
    ProgressRecorder progress_;
    WindowHost windows_;
    ImageSource images_;
    CapabilitiesClass capabilitiesClass_;
    std::unique_ptr<Resources> resources_;
    std::unique_ptr<Versioning> versioning_;
    std::unique_ptr<TemporalImages> temporal_;
    std::array<std::unique_ptr<FxProtocolObject>, kFxProtocolCount> parameterApis_;
    std::array<std::atomic<bool>, kFxProtocolCount> available_;
    std::array<std::atomic<std::uint64_t>, kFxProtocolCount> requests_;
    std::atomic<bool> capabilitiesPresent_{false};
    std::shared_ptr<const Foundation::Bundle> previousMainBundle_;
    std::unique_ptr<PanelScript> panels_;
    // Last: its threads may still call into the services above until it is joined.
    ThreadPool pool_;
};

}  // namespace RefHost
