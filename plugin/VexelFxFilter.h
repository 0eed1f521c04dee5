#pragma once
// The plug-in's principal class: the only object the host talks to. Each
// message that needs the effect builds a VexelPluginFxPlug on its own
// stack, binds it, makes one call and destroys it; only the host's API
// manager, the bundle and the open About window live between messages.
#include <memory>

#include "OVCommon/OVBase/OVHost.h"
#include "platform/foundation/Bundle.h"
#include "platform/fxplug/FxFilter.h"

class VexelPluginFxPlug;

// The bundle identity the module answers.
inline constexpr const char* kVexelBundleIdentifier = "com.orvane.vexel";
inline constexpr const char* kVexelShortVersion = "1.0.2";

class VexelFxFilter final : public FxFilter, public OV::Host::FxPlug::OVHostFxPlug_Plugin {
public:
    // initWithAPIManager: one reference, owned by the caller.
    static VexelFxFilter* create(FxApiManager* manager);

    Foundation::Dictionary properties() override;
    bool variesOverTime() override { return true; }
    bool addParameters() override;
    bool parameterChanged(FxParamId id) override;
    bool finishInitialSetup(Foundation::Error* error) override;
    bool getOutputWidth(std::uint64_t* width, std::uint64_t* height, const FxImageInfo& input,
                        const FxRenderInfo& info) override;
    bool frameSetup(const FxRenderInfo& info, const FxImageInfo& input, bool* hardware, bool* software) override;
    bool renderOutput(FxImage* output, FxImage* input, const FxRenderInfo& info) override;
    bool frameCleanup() override { return true; }
    AppKit::View* createViewForParm(FxParamId) override { return nullptr; }
    void destroyAllWindows() override;

    // The adapter's protocol.
    void onThread(const Foundation::Dictionary& threadInfo) override;
    void stopModalDialog(AppKit::Button* sender) override;
    AppKit::Window* getModalDialog() override { return dialog_; }
    void setModalDialog(AppKit::Window* window) override { dialog_ = window; }

    // The "About" button's action.
    void doAbout();

    FxApiManager* apiManager() const noexcept { return apiManager_; }
    const std::shared_ptr<const Foundation::Bundle>& bundle() const noexcept { return bundle_; }

private:
    explicit VexelFxFilter(FxApiManager* manager);
    // dealloc: closes the About window.
    ~VexelFxFilter() override;

    // A plug-in object bound to this filter, with the effect's tables set.
    void bindPlugin(VexelPluginFxPlug& plugin);

    FxApiManager* apiManager_;  // not owned
    std::shared_ptr<const Foundation::Bundle> bundle_;
    AppKit::Window* dialog_ = nullptr;  // owned by the host's window interface
};
