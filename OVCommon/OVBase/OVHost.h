#pragma once
// The FxPlug host adapter's state: what one host call binds (API manager,
// filter object, host interfaces, render and image information), the cancel
// flag, the progress counters and the parameter tables. One adapter lives on
// the stack of each host call; nothing of it survives the call.
#include <atomic>
#include <cstdint>
#include <string>

#include "OVCommon/OVBase/HostApp.h"
#include "OVCommon/OVBase/ParamTables.h"
#include "OVCommon/OVBase/ProgressLevel.h"
#include "platform/foundation/AppKit.h"
#include "platform/foundation/Dictionary.h"
#include "platform/fxplug/FxApiManager.h"
#include "platform/fxplug/FxHostAPI.h"
#include "platform/fxplug/FxImage.h"
#include "platform/fxplug/FxTypes.h"

namespace OV::Host::FxPlug {

using HostRenderInfo = FxRenderInfo;
using HostImageInfo = FxImageInfo;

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
class Host : public HostApp {
public:
    Host();
    Host(FxApiManager* manager, OVHostFxPlug_Plugin* filter);
    Host(FxApiManager* manager, OVHostFxPlug_Plugin* filter, const HostRenderInfo& renderInfo);
    Host(FxApiManager* manager, OVHostFxPlug_Plugin* filter, const HostRenderInfo& renderInfo,
         const HostImageInfo& imageInfo);
    virtual ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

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

}  // namespace OV::Host::FxPlug
