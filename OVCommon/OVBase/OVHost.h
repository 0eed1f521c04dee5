#pragma once
// The FxPlug host adapter's state: what one host call binds (API manager,
// filter object, host interfaces, render and image information), the cancel
// flag, the progress counters and the parameter tables. One adapter lives on
// the stack of each host call; nothing of it survives the call.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "OVCommon/OVBase/HostApp.h"
#include "OVCommon/OVBase/ParamTables.h"
#include "OVCommon/OVBase/ProgressLevel.h"
#include "image/Rect.h"
#include "platform/foundation/AppKit.h"
#include "platform/foundation/Dictionary.h"
#include "platform/fxplug/FxApiManager.h"
#include "platform/fxplug/FxHostAPI.h"
#include "platform/fxplug/FxImage.h"
#include "platform/fxplug/FxTypes.h"

namespace OV::Host::Param {
struct ParamDesc;
}

namespace OV::Host::FxPlug {

using OV::Image::Rect;

class Parameters;
class Layer;
class ImageParameterList;

using HostRenderInfo = FxRenderInfo;
using HostImageInfo = FxImageInfo;

// A request for an image besides the output: the image's layer index (0 the
// effect's own input), two words carried along.
struct FrameRequest {
    std::uint64_t layerIndex = 0;
    std::uint64_t word1 = 0;
    std::uint64_t word2 = 0;
};
// A request answered with a time offset from the frame's time.
struct FrameEntry {
    std::uint64_t layerIndex = 0;
    std::uint64_t word1 = 0;
    std::uint64_t word2 = 0;
    double timeOffset = 0.0;
};
using FrameRequestList = std::vector<FrameRequest>;
using FrameList = std::vector<FrameEntry>;

struct WordPair {
    std::uint64_t first = 0;
    std::uint32_t second = 0;
};
struct TimeRange {
    std::uint64_t start = 0;
    std::uint64_t duration = 0;
};

// The adapter's protocol, implemented by the plug-in's filter class: the body
// of a host worker thread and the keeping of the one message window.
class OVHostFxPlug_Plugin {
public:
    virtual ~OVHostFxPlug_Plugin();
    virtual void onThread(const Foundation::Dictionary& threadInfo) = 0;
    virtual void stopModalDialog(AppKit::Button* sender) = 0;
    virtual AppKit::Window* getModalDialog() = 0;
    virtual void setModalDialog(AppKit::Window* window) = 0;
};

// The effect's operations (creating parameters, the render road, ...) are
// virtual members that effects override; this class holds the state they share.
// An adapter without an effect declares nothing and renders nothing.
class Host : public HostApp {
public:
    // ---- operations, in the order the adapter's contract lists them ----
    virtual void showAbout();
    virtual bool includeParameter(const Param::ParamDesc& desc);
    // Creates the declared parameters in the host; true only when every one was created.
    virtual bool createParameters();
    virtual void parameterChanged(FxParamId id);
    virtual bool finishInitialSetup();
    // Asks for hardware rendering only on old systems with inputs wider or taller than 4096.
    virtual void frameSetup(bool& hardware, bool& software, const HostRenderInfo& info,
                            const HostImageInfo& input);
    virtual void frameSetupDefaultInput(bool& hardware, bool& software, const HostRenderInfo& info);
    // The render road. Failures of the render stage are logged here and answer
    // false; failures before it leave as exceptions.
    virtual bool renderFrame(FxImage* input, FxImage* output, const HostRenderInfo& info);
    virtual std::uint64_t temporalSampleCount(double time, FxParamId imageParameterId);
    virtual void temporalSampleTimes(std::vector<double>& times, FxParamId imageParameterId, double time);

    Host();
    Host(FxApiManager* manager, OVHostFxPlug_Plugin* filter);
    Host(FxApiManager* manager, OVHostFxPlug_Plugin* filter, const HostRenderInfo& renderInfo);
    Host(FxApiManager* manager, OVHostFxPlug_Plugin* filter, const HostRenderInfo& renderInfo,
         const HostImageInfo& imageInfo);
    virtual ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // A parameter set bound to the API manager and the tables, owned by the caller.
    virtual std::unique_ptr<Parameters> newParameters();
    virtual std::unique_ptr<Parameters> copyParameters(const Parameters& other);
    virtual void declareParameters(Parameters& params);
    virtual void preRenderFirst(Parameters& params, const Rect& outputBounds);
    virtual void preRenderSecond(Parameters& params, const Rect& outputBounds);
    virtual void renderLayers(Parameters& params, Layer& input, Layer& output, Layer& extra,
                              std::span<Layer* const> imageLayers);
    virtual void renderWithHooks(Parameters& params, Layer& input, Layer& output, Layer& extra,
                                 std::span<Layer* const> imageLayers);
    virtual void renderWithImageParameters(Parameters& params, Layer& input, Layer& output, Layer& extra,
                                           Layer* firstImageLayer, ImageParameterList& record);
    virtual void reservedHostHook();
    virtual Rect inputRegionOfInterest(Parameters& params, const Rect& outputBounds, const Rect& outputArea,
                                       FrameRequestList& requests);
    virtual TimeRange passThroughRange(const TimeRange& range);
    virtual void requiredInputFrames(Parameters& params, const FrameRequestList& requests, FrameList& frames);
    virtual const char* vendorIdentifier();
    virtual const char* vendorName();
    virtual const char* pluginName();
    virtual const char* pluginDescription();
    virtual const char* pluginVersion();
    virtual void fillWordPair(WordPair& pair);
    virtual int reservedFlagA();
    virtual const char* nameSuffix();
    virtual bool usesGpu();
    virtual bool reservedFlagB();
    virtual bool reservedFlagC();
    virtual bool supportsR4Formats();
    virtual void defaultSize(int& width, int& height);
    virtual bool handlesParameterChanges();
    // index -1: every parameter.
    virtual void onParameterChanged(Parameters& params, int index);

    // The render information's quality word and its factor (0.25, 0.75 or 1.0).
    void qualityScale(std::uint64_t& quality, float& factor) const;

    // Ties the adapter to one host call. Clears the cancel flag, forgets the
    // progress interface and the images; keeps the thread-count override and
    // the progress counters.
    void bindHost(FxApiManager* manager, OVHostFxPlug_Plugin* filter);
    void bindHost(FxApiManager* manager, OVHostFxPlug_Plugin* filter, const HostRenderInfo& renderInfo);
    void bindHost(FxApiManager* manager, OVHostFxPlug_Plugin* filter, const HostRenderInfo& renderInfo,
                  const HostImageInfo& imageInfo);

    HostApp& hostApp() { return *this; }
    const HostApp& hostApp() const { return *this; }

    void setParameterTables(ParamIdTable ids, ParamVersionTable versions, PushButtonTable pushButtons = {}) {
        idTable = ids;
        versionTable = versions;
        pushButtonTable = pushButtons;
    }

    // ---- the record (fields in the order the host layer reads them) ----
    std::string pendingMessages;                  // lines joined by "\n"; empty when none wait
    FxApiManager* apiManager = nullptr;           // not owned
    OVHostFxPlug_Plugin* filterObject = nullptr;  // not owned; thread target, window keeper
    FxProgressAPI* progressApi = nullptr;         // asked for on the first progress call
    FxHostResourcesAPI* resourcesApi = nullptr;   // asked for at every bind; may be null
    HostRenderInfo renderInfo{};
    HostImageInfo imageInfo{};
    std::uint64_t threadCountOverride = 0;        // 0 = the host's core count
    std::atomic<bool> cancelled{false};           // set by worker 0, read by every worker
    bool progressApiPending = true;               // progressApi not yet asked for since the bind
    FxImage* inputImage = nullptr;                // the current render's images, as the host gave them
    FxImage* outputImage = nullptr;
    ParamIdTable idTable{};
    ParamVersionTable versionTable{};
    PushButtonTable pushButtonTable{};
    bool temporalImages = false;                  // HostApp's temporal-bitmaps answer at bind
    ProgressLevels progress{};
};

// Image-reference position of a host id: 0 for id 0, 2 for the first image
// reference whose host id is id, 3 for the second, ...; std::invalid_argument
// "Invalid layer parameter" when none has it.
std::uint64_t imageParameterIndex(const Parameters& params, FxParamId id);

// What frame setup answers for a system release and an input (release
// compared byte by byte with "14.0"; null: hardware is never asked for).
void frameSetupAnswer(const char* release, const HostImageInfo& input, bool& hardware, bool& software);

// b when a is empty, a when b is empty, else the rect around both.
Rect boundingRect(const Rect& a, const Rect& b);
// The overlap of a and b is b.
bool rectContains(const Rect& a, const Rect& b);
// Each coordinate times f, truncated toward zero; results outside the
// 32-bit range saturate and NaN gives 0.
Rect scaleRect(const Rect& rect, float f);
// Wrapping 32-bit offsets (done on unsigned values).
Rect offsetRect(const Rect& rect, std::int32_t dx, std::int32_t dy);

}  // namespace OV::Host::FxPlug
