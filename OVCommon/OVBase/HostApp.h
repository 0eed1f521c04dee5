#pragma once
// Which FxPlug host application loaded the plug-in, and what it can do:
// asked of the host's capabilities object when there is one, else worked out
// from the main bundle's identifier.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/fxplug/FxHostCapabilities.h"
#include "platform/fxplug/FxObject.h"

namespace Foundation {
class Bundle;
}

namespace OV::Host::FxPlug {

enum class HostFamily : std::uint32_t { Motion = 0, FinalCut = 1, Unidentified = 2 };
enum class HostKind : std::uint32_t { Motion = 0, FinalCutPro = 1, FinalCutExpress = 2, Unidentified = 3 };

// "major.minor[.patch[.build]]" packed as major << 24 | minor << 20 |
// patch << 16 | build << 8. Fields are non-negative decimal numbers read from
// the start of the text up to the first that is not; nullopt when fewer than
// two are there or a field does not fit its bits (8, 4, 4, 8).
std::optional<std::uint32_t> parseHostVersion(std::string_view text);

class HostApp {
public:
    explicit HostApp(FxApiManager* manager = nullptr);
    ~HostApp();
    HostApp(const HostApp&) = delete;
    HostApp& operator=(const HostApp&) = delete;

    // Makes the capabilities object once; a host without the class has none.
    void ensureCapabilities(FxApiManager* manager);
    FxHostCapabilities* capabilities() const { return capabilities_.get(); }

    HostFamily identifyHost();
    HostFamily family() const { return family_; }
    HostKind kind() const { return kind_; }
    // 0 until identification found one.
    std::uint32_t version() const { return version_; }

    bool parameterChangedUsableForAllParameters();
    bool notifiesParameterChangedForGenerators();
    bool supportsTemporalBitmaps();
    bool supportsTemporalBitmaps(double time);
    bool supportsHiddenParameters();
    bool supportsDisabledParameters();
    bool supportsGroupParameters();
    bool upscalesFields();

private:
    void identifyFromCapabilities();
    void identifyFromBundle();
    // The fallback of the four feature questions: false for Final Cut Pro and Express.
    bool featureFallback();

    // Band renders on the host's workers ask too: the first call identifies,
    // later ones only read.
    std::mutex identifyMutex_;
    bool identified_ = false;
    std::shared_ptr<const Foundation::Bundle> mainBundle_;
    HostFamily family_ = HostFamily::Unidentified;
    HostKind kind_ = HostKind::Unidentified;
    std::uint32_t version_ = 0;
    FxRef<FxHostCapabilities> capabilities_;
};

}  // namespace OV::Host::FxPlug
