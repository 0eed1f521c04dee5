/*
 * Implements the reference host's service lookup: apiForProtocol counts each request and returns
 * one object per protocol, unless the protocol has been marked unavailable. Resources routes
 * memory calls to the host's memory and runs dispatches on the host pool, with faults a test can
 * script. Versioning reports a settable version, and TemporalImages serves image 0 of the image
 * source at the asked time. The constructor saves the process's main bundle, and the destructor
 * unregisters the capabilities class and restores that bundle, so a test's bundle and class
 * changes end with the host.
 */
#include "host/ReferenceHost.h"

#include <mutex>
#include <thread>

#include "host/ParameterApis.h"

namespace RefHost {

class ReferenceHost::Resources final : public FxHostResourcesAPI {
public:
    explicit Resources(ReferenceHost& host) : host_(host) {
        // hardware_concurrency returns 0 when the count is unknown; 1 is used instead.
        const unsigned hw = std::thread::hardware_concurrency();
        cores_ = hw ? hw : 1;
    }

    void* allocateMemory(std::uint64_t size, bool clear, std::uint8_t clearWith, Foundation::Error* error) override {
        return host_.memory_.allocate(size, clear, clearWith, error);
    }
    bool freeMemory(void* block, Foundation::Error* error) override { return host_.memory_.free(block, error); }
    std::uint32_t numberOfCores() override { return cores_.load(); }

    bool performSelector(const FxThreadSelector& selector, const Foundation::Data& object, std::uint32_t threads,
                         bool waitUntilDone, Foundation::Error* error) override {
        // The faults are copied under the lock so that a concurrent setDispatchFaults cannot
        // change them mid-dispatch; every call is counted, refused ones included.
        DispatchFaults faults;
        {
            std::lock_guard lock(mutex_);
            faults = faults_;
            ++dispatches_;
        }
        // A refused dispatch or an empty selector runs nothing and reports error 10.
        if (faults.refuse || !selector) {
            Foundation::setError(error, "RefHost", 10, "dispatch refused");
            return false;
        }
        std::uint32_t run = threads;
        // runOnly only lowers the worker count, e.g. threads 8 with runOnly 3 starts 3 workers
        // while each still sees threads as 8.
        if (faults.runOnly && *faults.runOnly < run) run = *faults.runOnly;
        const bool bad = faults.badWorkerIndex;
        // Copies: with waitUntilDone NO the caller's objects may be gone.
        host_.pool_.run(
            run,
            [selector, object, threads, bad](std::uint32_t index) {
                Foundation::Dictionary info;
                // With badWorkerIndex, the worker whose index is threads - 1 reports the number
                // threads, one past the range 0..threads-1; e.g. with 4 threads, worker 3 reports
                // 4.
                const std::uint32_t number = (bad && index + 1 == threads) ? threads : index;
                info.setObject(kFxThreadNumberKey, Foundation::Number::withUnsigned(number));
                info.setObject(kFxThreadObjectKey, object);
                selector(info);
            },
            waitUntilDone);
        // The work has already run or been queued at this point; only the answer is false, with
        // error 11.
        if (faults.answerNoAfterRunning) {
            Foundation::setError(error, "RefHost", 11, "dispatch reported failure");
            return false;
        }
        return true;
    }

    // Atomic because plug-in threads read it while a test may set it.
    std::atomic<std::uint32_t> cores_;
    std::mutex mutex_;
    DispatchFaults faults_;
    std::uint64_t dispatches_ = 0;

private:
    ReferenceHost& host_;
};

class ReferenceHost::Versioning final : public FxVersioningAPI {
public:
    std::uint32_t versionAtCreation() override { return version.load(); }
    std::atomic<std::uint32_t> version{0};
};

class ReferenceHost::TemporalImages final : public FxTemporalImageAPI {
public:
    explicit TemporalImages(ImageSource& images) : images_(images) {}
    // The render info is ignored; a null image from the source makes the call answer false.
    bool getInputBitmap(FxBitmap*& bitmap, const FxRenderInfo& info, double time) override {
        (void)info;
        bitmap = handOut<FxBitmap>(images_.image(0, time));
        return bitmap != nullptr;
    }
    bool getInputTexture(FxTexture*& texture, const FxRenderInfo& info, double time) override {
        (void)info;
        texture = handOut<FxTexture>(images_.image(0, time));
        return texture != nullptr;
    }

private:
    ImageSource& images_;
};

ReferenceHost::ReferenceHost()
    : resources_(std::make_unique<Resources>(*this)),
      versioning_(std::make_unique<Versioning>()),
      temporal_(std::make_unique<TemporalImages>(images_)),
      previousMainBundle_(Foundation::Bundle::mainBundle()),
      panels_(std::make_unique<PanelScript>()) {
    // Every protocol starts available with no requests counted; an API is built for each index,
    // though protocols served by the dedicated objects below never return theirs.
    for (std::size_t i = 0; i < kFxProtocolCount; ++i) {
        parameterApis_[i] = makeParameterApi(static_cast<FxProtocol>(i), parameters_, images_);
        available_[i] = true;
        requests_[i] = 0;
    }
}

ReferenceHost::~ReferenceHost() {
    // Unregisters the class if the test left it registered, and puts back the bundle saved at
    // construction.
    setCapabilitiesPresent(false);
    Foundation::Bundle::setMainBundle(previousMainBundle_);
}

FxProtocolObject* ReferenceHost::apiForProtocol(FxProtocol protocol) {
    const auto i = static_cast<std::size_t>(protocol);
    if (i >= kFxProtocolCount) return nullptr;
    // The request is counted before the availability check, so asking for an unavailable protocol
    // still counts; an out-of-range protocol is not counted.
    ++requests_[i];
    if (!available_[i]) return nullptr;
    switch (protocol) {
        case FxProtocol::FxHostResourcesAPI: return resources_.get();
        case FxProtocol::FxVersioningAPI: return versioning_.get();
        case FxProtocol::FxTemporalImageAPI: return temporal_.get();
        case FxProtocol::FxProgressAPI: return &progress_;
        case FxProtocol::FxWindowAPI: return &windows_;
        default: return parameterApis_[i].get();
    }
}

void ReferenceHost::setAvailable(FxProtocol protocol, bool available) {
    const auto i = static_cast<std::size_t>(protocol);
    if (i < kFxProtocolCount) available_[i] = available;
}

bool ReferenceHost::isAvailable(FxProtocol protocol) const {
    const auto i = static_cast<std::size_t>(protocol);
    return i < kFxProtocolCount && available_[i];
}

void ReferenceHost::setAllAvailable(bool available) {
    for (auto& a : available_) a = available;
}

std::uint64_t ReferenceHost::apiRequests(FxProtocol protocol) const {
    const auto i = static_cast<std::size_t>(protocol);
    // An out-of-range protocol answers 0 rather than failing.
    return i < kFxProtocolCount ? requests_[i].load() : 0;
}

void ReferenceHost::setNumberOfCores(std::uint32_t cores) { resources_->cores_ = cores; }
std::uint32_t ReferenceHost::numberOfCores() const { return resources_->cores_; }

void ReferenceHost::setDispatchFaults(const DispatchFaults& faults) {
    std::lock_guard lock(resources_->mutex_);
    resources_->faults_ = faults;
}

std::uint64_t ReferenceHost::dispatches() const {
    std::lock_guard lock(resources_->mutex_);
    return resources_->dispatches_;
}

void ReferenceHost::setVersionAtCreation(std::uint32_t version) { versioning_->version = version; }

void ReferenceHost::setCapabilitiesPresent(bool present) {
    // The flag is set before registering or unregistering, so capabilitiesPresent() answers the
    // requested state.
    capabilitiesPresent_ = present;
    if (present)
        FxRegisterClass(&capabilitiesClass_);
    else
        FxUnregisterClass(&capabilitiesClass_);
}

bool ReferenceHost::capabilitiesPresent() const { return capabilitiesPresent_; }

void ReferenceHost::setApplicationBundle(std::optional<std::string> identifier,
                                         std::optional<std::string> shortVersion) {
    Foundation::Bundle::InfoDictionary info;
    // Without a short version the info dictionary stays empty; the identifier may also be absent.
    if (shortVersion) info.emplace(Foundation::kBundleShortVersionKey, *shortVersion);
    Foundation::Bundle::setMainBundle(std::make_shared<const Foundation::Bundle>(std::move(identifier), std::move(info)));
}

// Leaves the process with no main bundle until another is set or the host is destroyed.
void ReferenceHost::removeApplicationBundle() { Foundation::Bundle::setMainBundle(nullptr); }

}  // namespace RefHost
