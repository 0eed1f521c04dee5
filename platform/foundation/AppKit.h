#pragma once
// The user-interface pieces the host layer uses (namespace AppKit): windows
// with a content view, text fields and buttons, alert panels and opening a
// URL. Nothing is drawn: a window is a record of its frame, style and views,
// and alert panels and URL opening go to presenters that the embedding host
// installs (the reference host scripts them).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Url.h"

namespace AppKit {

// Points, origin at the bottom left.
struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const Color&) const = default;
};

// The window background every window answers.
inline constexpr Color kWindowBackgroundColor{0.93, 0.93, 0.93, 1.0};

class View {
public:
    explicit View(Rect frame) : frame_(frame) {}
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    Rect frame() const noexcept { return frame_; }
    void setFrame(Rect frame) noexcept { frame_ = frame; }
    View* superview() const noexcept { return superview_; }

    // The view keeps the subview; answers it.
    View* addSubview(std::unique_ptr<View> view);
    const std::vector<std::unique_ptr<View>>& subviews() const noexcept { return subviews_; }

private:
    Rect frame_;
    View* superview_ = nullptr;
    std::vector<std::unique_ptr<View>> subviews_;
};

class TextField : public View {
public:
    // Text metrics of this headless system, used by sizeToFit.
    static constexpr double kCharacterWidth = 7.0;
    static constexpr double kLineHeight = 16.0;
    static constexpr double kInset = 4.0;

    explicit TextField(Rect frame) : View(frame) {}

    void setBezeled(bool v) noexcept { bezeled_ = v; }
    bool isBezeled() const noexcept { return bezeled_; }
    void setBackgroundColor(Color c) noexcept { background_ = c; }
    Color backgroundColor() const noexcept { return background_; }
    void setEditable(bool v) noexcept { editable_ = v; }
    bool isEditable() const noexcept { return editable_; }
    void setSelectable(bool v) noexcept { selectable_ = v; }
    bool isSelectable() const noexcept { return selectable_; }
    void setStringValue(std::string text) { text_ = std::move(text); }
    const std::string& stringValue() const noexcept { return text_; }

    // Keeps the origin; width := kCharacterWidth x the longest line's
    // characters + kInset, height := kLineHeight x lines + kInset
    // (lines split at "\n"; a character is a UTF-8 code point).
    void sizeToFit();

private:
    bool bezeled_ = true;
    bool editable_ = true;
    bool selectable_ = true;
    Color background_{1, 1, 1, 1};
    std::string text_;
};

class Button : public View {
public:
    // The target and its selector, as one callback; the argument is the sender.
    using Action = std::function<void(Button* sender)>;

    explicit Button(Rect frame) : View(frame) {}

    void setTitle(std::string title) { title_ = std::move(title); }
    const std::string& title() const noexcept { return title_; }
    void setBezelStyle(int style) noexcept { bezelStyle_ = style; }
    int bezelStyle() const noexcept { return bezelStyle_; }
    void setAction(Action action) { action_ = std::move(action); }
    bool hasAction() const noexcept { return static_cast<bool>(action_); }
    // A press: runs the action, if any.
    void performClick();

private:
    std::string title_;
    int bezelStyle_ = 0;
    Action action_;
};

// Style mask bits.
inline constexpr std::uint64_t kWindowStyleTitled = 0x1;
inline constexpr std::uint64_t kWindowStyleClosable = 0x2;
inline constexpr std::uint64_t kWindowStyleMiniaturizable = 0x4;
inline constexpr std::uint64_t kWindowStyleResizable = 0x8;

class Window {
public:
    // The frame adds a title bar of this height above the content of a titled window.
    static constexpr double kTitleBarHeight = 22.0;
    // The screen that `center` uses.
    static constexpr Rect kScreen{0, 0, 1920, 1080};

    Window(Rect contentRect, std::uint64_t styleMask);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    Rect frame() const noexcept { return frame_; }
    // The content area of the current frame.
    Rect contentRect() const noexcept;
    void setFrame(Rect frame, bool display) noexcept;
    View& contentView() noexcept { return content_; }
    Color backgroundColor() const noexcept { return kWindowBackgroundColor; }
    std::uint64_t styleMask() const noexcept { return style_; }
    void setStyleMask(std::uint64_t mask) noexcept { style_ = mask; }
    // Centres the frame on kScreen.
    void center() noexcept;
    void makeKeyAndOrderFront();

    bool isVisible() const noexcept { return orderFrontCount_ > 0; }
    int orderFrontCount() const noexcept { return orderFrontCount_; }
    bool isCentered() const noexcept { return centered_; }

    // Headless helpers: every view of the content in depth-first order, and
    // the first button with the title (null when none).
    std::vector<View*> allViews();
    Button* findButton(const std::string& title);

private:
    Rect frame_;
    std::uint64_t style_;
    View content_;
    int orderFrontCount_ = 0;
    bool centered_ = false;
};

// ---- Alert panels ----
enum class AlertStyle { Warning, Critical, Informational };

struct AlertRequest {
    AlertStyle style = AlertStyle::Informational;
    std::string title;
    std::string message;  // shown as text, never as a format
    std::optional<std::string> defaultButton;
    std::optional<std::string> alternateButton;
    std::optional<std::string> otherButton;
};

// Answers of a panel.
inline constexpr int kAlertDefaultReturn = 1;
inline constexpr int kAlertAlternateReturn = 0;
inline constexpr int kAlertOtherReturn = -1;
inline constexpr int kAlertErrorReturn = -2;

using AlertPresenter = std::function<int(const AlertRequest&)>;
// The embedding host installs the presenter; answers the previous one.
AlertPresenter setAlertPresenter(AlertPresenter presenter);
// NSApplicationLoad: true when panels can be shown (a presenter is installed).
bool applicationLoad();
// Shows the panel and answers the button pressed; kAlertErrorReturn without a presenter.
int runAlertPanel(const AlertRequest& request);

// ---- Opening URLs (the shared workspace) ----
using UrlOpener = std::function<bool(const Foundation::URL&)>;
// Installs an opener (empty restores the system one); answers the previous one.
UrlOpener setUrlOpener(UrlOpener opener);
// openURL: answers whether the URL was handed to an application. The system
// opener starts "xdg-open" with the URL as its one argument (no shell).
bool openURL(const Foundation::URL& url);

}  // namespace AppKit
