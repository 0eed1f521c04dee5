/*
 * WindowHost owns every window it creates in a mutex-guarded list, counts creations, destructions
 * and destroys of unknown pointers, and lets tests press a button on a window that is still open.
 * PanelScript replaces AppKit's alert presenter and URL opener for its lifetime and records each
 * alert and URL. It answers panels from a queue of return codes or button titles, falling back to
 * the default return when the queue is empty.
 */
#include "host/WindowHost.h"

#include <algorithm>

namespace RefHost {

WindowHost::~WindowHost() = default;

AppKit::Window* WindowHost::createWindowWithContentRect(const AppKit::Rect& contentRect) {
    std::lock_guard lock(mutex_);
    if (refuse_) return nullptr;
    ++created_;
    // Every new window is titled, closable, miniaturizable and resizable; the list keeps windows
    // in creation order for openWindows.
    open_.push_back(std::make_unique<AppKit::Window>(
        contentRect, AppKit::kWindowStyleTitled | AppKit::kWindowStyleClosable |
                         AppKit::kWindowStyleMiniaturizable | AppKit::kWindowStyleResizable));
    return open_.back().get();
}

void WindowHost::destroyWindow(AppKit::Window* window) {
    // The removed window is moved here so that its destructor runs when doomed leaves scope, after
    // mutex_ has been released.
    std::unique_ptr<AppKit::Window> doomed;
    {
        std::lock_guard lock(mutex_);
        const auto it = std::find_if(open_.begin(), open_.end(), [&](const auto& w) { return w.get() == window; });
        // A pointer not in the list, including null or a window already destroyed, is only counted
        // in bad_ and left untouched.
        if (it == open_.end()) {
            ++bad_;
            return;
        }
        doomed = std::move(*it);
        open_.erase(it);
        ++destroyed_;
    }
}

std::vector<AppKit::Window*> WindowHost::openWindows() const {
    std::lock_guard lock(mutex_);
    std::vector<AppKit::Window*> out;
    for (const auto& w : open_) out.push_back(w.get());
    return out;
}

std::uint64_t WindowHost::windowsCreated() const { std::lock_guard lock(mutex_); return created_; }
std::uint64_t WindowHost::windowsDestroyed() const { std::lock_guard lock(mutex_); return destroyed_; }
std::uint64_t WindowHost::badDestroys() const { std::lock_guard lock(mutex_); return bad_; }

bool WindowHost::pressButton(AppKit::Window* window, const std::string& title) {
    AppKit::Button* button = nullptr;
    {
        std::lock_guard lock(mutex_);
        const bool isOpen =
            std::any_of(open_.begin(), open_.end(), [&](const auto& w) { return w.get() == window; });
        if (!isOpen) return false;
        // The lookup happens under the lock so the window cannot be destroyed in the middle of it.
        // The click runs unlocked because its action may call destroyWindow, which takes mutex_
        // again.
        button = window->findButton(title);
    }
    if (!button) return false;
    // The action may destroy the window; nothing of it is touched afterwards.
    button->performClick();
    return true;
}

void WindowHost::refuseCreation(bool refuse) {
    std::lock_guard lock(mutex_);
    refuse_ = refuse;
}

PanelScript::PanelScript() {
    previousPresenter_ = AppKit::setAlertPresenter([this](const AppKit::AlertRequest& r) { return present(r); });
    previousOpener_ = AppKit::setUrlOpener([this](const Foundation::URL& u) { return open(u); });
}

PanelScript::~PanelScript() {
    // Restores the presenter and opener saved at construction, even if setPanelsAvailable has
    // replaced the presenter since.
    AppKit::setAlertPresenter(std::move(previousPresenter_));
    AppKit::setUrlOpener(std::move(previousOpener_));
}

void PanelScript::setPanelsAvailable(bool available) {
    {
        std::lock_guard lock(mutex_);
        if (available_ == available) return;
        available_ = available;
    }
    // applicationLoad answers whether a presenter is installed.
    if (available)
        AppKit::setAlertPresenter([this](const AppKit::AlertRequest& r) { return present(r); });
    else
        AppKit::setAlertPresenter(nullptr);
}

void PanelScript::queueAnswer(int panelAnswer) {
    std::lock_guard lock(mutex_);
    answers_.emplace_back(panelAnswer);
}

void PanelScript::queuePress(std::string title) {
    std::lock_guard lock(mutex_);
    answers_.emplace_back(std::move(title));
}

std::vector<AppKit::AlertRequest> PanelScript::alerts() const {
    std::lock_guard lock(mutex_);
    return alerts_;
}

void PanelScript::setOpenAnswer(bool answer) {
    std::lock_guard lock(mutex_);
    openAnswer_ = answer;
}

std::vector<std::string> PanelScript::openedUrls() const {
    std::lock_guard lock(mutex_);
    return urls_;
}

int PanelScript::present(const AppKit::AlertRequest& request) {
    std::lock_guard lock(mutex_);
    alerts_.push_back(request);
    if (answers_.empty()) return AppKit::kAlertDefaultReturn;
    // Answers are used first in, first out, one per panel. After queueAnswer(2) and then
    // queuePress("Cancel"), the first panel answers 2, and the second compares "Cancel" with its
    // default, alternate and other buttons in that order.
    const auto next = std::move(answers_.front());
    answers_.pop_front();
    if (const int* code = std::get_if<int>(&next)) return *code;
    const std::string& title = std::get<std::string>(next);
    if (request.defaultButton == title) return AppKit::kAlertDefaultReturn;
    if (request.alternateButton == title) return AppKit::kAlertAlternateReturn;
    if (request.otherButton == title) return AppKit::kAlertOtherReturn;
    return AppKit::kAlertErrorReturn;
}

bool PanelScript::open(const Foundation::URL& url) {
    std::lock_guard lock(mutex_);
    urls_.push_back(url.absoluteString());
    return openAnswer_;
}

}  // namespace RefHost
