#pragma once
// The reference host's windows and panels (namespace RefHost): headless
// windows made and destroyed through the window interface, and scripted
// alert panels and URL opening installed into AppKit while the host lives.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/AppKit.h"
#include "platform/fxplug/FxHostAPI.h"

namespace RefHost {

class WindowHost final : public FxWindowAPI {
public:
    ~WindowHost() override;

    AppKit::Window* createWindowWithContentRect(const AppKit::Rect& contentRect) override;
    void destroyWindow(AppKit::Window* window) override;

    // Windows still open, in creation order.
    std::vector<AppKit::Window*> openWindows() const;
    std::uint64_t windowsCreated() const;
    std::uint64_t windowsDestroyed() const;
    // destroyWindow calls with a window this host does not have open.
    std::uint64_t badDestroys() const;
    // The user presses the button with this title; false when there is none.
    bool pressButton(AppKit::Window* window, const std::string& title);
    // Window creation answers null while refused.
    void refuseCreation(bool refuse);

private:
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<AppKit::Window>> open_;
    std::uint64_t created_ = 0, destroyed_ = 0, bad_ = 0;
    bool refuse_ = false;
};

class PanelScript {
public:
    // Installs itself as AppKit's alert presenter and URL opener.
    PanelScript();
    // Puts the previous presenter and opener back.
    ~PanelScript();
    PanelScript(const PanelScript&) = delete;
    PanelScript& operator=(const PanelScript&) = delete;

    // Whether panels can be shown at all (applicationLoad); true by default.
    void setPanelsAvailable(bool available);
    // The next panel answers this code (kAlertDefaultReturn, ...).
    void queueAnswer(int panelAnswer);
    // The next panel is answered by pressing the button with this title
    // (a title the panel does not show answers kAlertErrorReturn).
    void queuePress(std::string title);
    // Panels without a queued answer press the default button.
    std::vector<AppKit::AlertRequest> alerts() const;

    // What the opener answers (true by default) and what it was asked.
    void setOpenAnswer(bool answer);
    std::vector<std::string> openedUrls() const;

private:
    int present(const AppKit::AlertRequest& request);
    bool open(const Foundation::URL& url);

    mutable std::mutex mutex_;
    bool available_ = true;
    std::deque<std::variant<int, std::string>> answers_;
    std::vector<AppKit::AlertRequest> alerts_;
    bool openAnswer_ = true;
    std::vector<std::string> urls_;
    AppKit::AlertPresenter previousPresenter_;
    AppKit::UrlOpener previousOpener_;
};

}  // namespace RefHost
