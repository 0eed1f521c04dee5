#pragma once
// Host services (global Fx names): resources (memory, cores, running work
// on the host's threads), progress, windows and temporal images.
#include <cstdint>
#include <functional>

#include "platform/foundation/AppKit.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/fxplug/FxApiManager.h"
#include "platform/fxplug/FxImage.h"
#include "platform/fxplug/FxTypes.h"

// Keys of the dictionary each host thread receives.
inline constexpr const char* kFxThreadNumberKey = "FxThreadNumber";  // Number: 0 ... n-1
inline constexpr const char* kFxThreadObjectKey = "FxThreadObject";  // the object passed in

// The target's selector, as one callback (e.g. the filter object's onThread:).
using FxThreadSelector = std::function<void(const Foundation::Dictionary& threadInfo)>;

class FxHostResourcesAPI : public virtual FxProtocolObject {
public:
    static constexpr FxProtocol kProtocol = FxProtocol::FxHostResourcesAPI;
    ~FxHostResourcesAPI() override;

    // allocateMemory:clear:clearWith:error: -- a block, or null with the error filled.
    virtual void* allocateMemory(std::uint64_t size, bool clear, std::uint8_t clearWith,
                                 Foundation::Error* error) = 0;
    // freeMemory:error:
    virtual bool freeMemory(void* block, Foundation::Error* error) = 0;
    virtual std::uint32_t numberOfCores() = 0;
    // performSelector:onTarget:withObject:onThreads:waitUntilDone:error: --
    // calls the selector on `threads` host threads, each with a dictionary of
    // kFxThreadNumberKey and kFxThreadObjectKey (= object); with
    // waitUntilDone, returns when all have returned.
    virtual bool performSelector(const FxThreadSelector& selector, const Foundation::Data& object,
                                 std::uint32_t threads, bool waitUntilDone,
                                 Foundation::Error* error) = 0;
};

class FxProgressAPI : public virtual FxProtocolObject {
public:
    static constexpr FxProtocol kProtocol = FxProtocol::FxProgressAPI;
    ~FxProgressAPI() override;

    // updateProgress: with a percentage; answers true (YES) when the user cancelled.
    virtual bool updateProgress(double percent) = 0;
    virtual bool userHasCancelled() = 0;
};

class FxWindowAPI : public virtual FxProtocolObject {
public:
    static constexpr FxProtocol kProtocol = FxProtocol::FxWindowAPI;
    ~FxWindowAPI() override;

    // createWindowWithContentRect: -- a window the host owns, or null.
    virtual AppKit::Window* createWindowWithContentRect(const AppKit::Rect& contentRect) = 0;
    virtual void destroyWindow(AppKit::Window* window) = 0;
};

class FxTemporalImageAPI : public virtual FxProtocolObject {
public:
    static constexpr FxProtocol kProtocol = FxProtocol::FxTemporalImageAPI;
    ~FxTemporalImageAPI() override;

    // The input at another time: one reference for the caller, who releases it.
    virtual bool getInputBitmap(FxBitmap*& bitmap, const FxRenderInfo& info, double time) = 0;
    virtual bool getInputTexture(FxTexture*& texture, const FxRenderInfo& info, double time) = 0;
};
