#pragma once
// The plug-in's principal class as the host sees it (global Fx names): the
// filter messages, the window-host message and the custom-view message. The
// host makes it through the module's entry with its API manager, sends it
// messages on its threads and releases it (dealloc) at the end.
#include <cstdint>

#include "platform/foundation/AppKit.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/fxplug/FxImage.h"
#include "platform/fxplug/FxObject.h"
#include "platform/fxplug/FxTypes.h"

// Keys of the properties dictionary.
inline constexpr const char* kFxPropertySupportsRowBytes = "SupportsRowBytes";
inline constexpr const char* kFxPropertySupportsR408 = "SupportsR408";
inline constexpr const char* kFxPropertySupportsR4fl = "SupportsR4fl";
inline constexpr const char* kFxPropertyIsThreadSafe = "IsThreadSafe";
inline constexpr const char* kFxPropertyDesiredProcessingColorInfo = "DesiredProcessingColorInfo";

class FxFilter : public FxObject {
public:
    virtual Foundation::Dictionary properties() = 0;
    virtual bool variesOverTime() = 0;
    virtual bool addParameters() = 0;
    virtual bool parameterChanged(FxParamId id) = 0;
    virtual bool finishInitialSetup(Foundation::Error* error) = 0;
    // getOutputWidth:height:withInput:withInfo: (null pointers are skipped).
    virtual bool getOutputWidth(std::uint64_t* width, std::uint64_t* height,
                                const FxImageInfo& input, const FxRenderInfo& info) = 0;
    virtual bool frameSetup(const FxRenderInfo& info, const FxImageInfo& input,
                            bool* hardware, bool* software) = 0;
    // renderOutput:withInput:withInfo: (either image may be null).
    virtual bool renderOutput(FxImage* output, FxImage* input, const FxRenderInfo& info) = 0;
    virtual bool frameCleanup() = 0;
    // createViewForParm: -- null when the plug-in has no custom view.
    virtual AppKit::View* createViewForParm(FxParamId id) = 0;
    // The window host closes every window the plug-in opened.
    virtual void destroyAllWindows() = 0;

protected:
    ~FxFilter() override;
};
