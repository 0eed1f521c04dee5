/*
 * Implements a headless window toolkit: views own their subviews through unique_ptr, a window
 * keeps a content view sized to its frame minus the title bar, and a button runs its action
 * callback. Alert panels and URL opening go through two process-wide callback slots, each behind
 * its own mutex. Callers copy the callback under the lock and invoke it only after releasing, so
 * the callback may itself replace the slot without deadlocking. Without an installed opener, a URL
 * is handed to a spawned xdg-open process.
 */
#include "platform/foundation/AppKit.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

extern char** environ;

namespace AppKit {

View::~View() = default;

// A null view is refused and answered as null; otherwise the parent pointer is set before the
// move, and the answered pointer stays valid as long as this view keeps the subview.
View* View::addSubview(std::unique_ptr<View> view) {
    if (!view) return nullptr;
    view->superview_ = this;
    subviews_.push_back(std::move(view));
    return subviews_.back().get();
}

// Bytes of the form 10xxxxxx are UTF-8 continuation bytes and are skipped, so a two-byte "é"
// counts once. Example: "ab\nc" gives 2 lines and a longest line of 2, so width 7*2+4 = 18 and
// height 16*2+4 = 36; empty text still counts one line, giving 4 by 20.
void TextField::sizeToFit() {
    std::size_t lines = 1, longest = 0, current = 0;
    for (const char ch : text_) {
        if (ch == '\n') {
            longest = std::max(longest, current);
            current = 0;
            ++lines;
        } else if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) {
            ++current;  // count code points, not continuation bytes
        }
    }
    // The last line has no trailing newline, so its count is folded in here.
    longest = std::max(longest, current);
    Rect f = frame();
    f.width = kCharacterWidth * static_cast<double>(longest) + kInset;
    f.height = kLineHeight * static_cast<double>(lines) + kInset;
    setFrame(f);
}

void Button::performClick() {
    // A copy: the action may destroy the window, and this button with it.
    const Action action = action_;
    if (action) action(this);
}

Window::Window(Rect contentRect, std::uint64_t styleMask)
    : frame_(contentRect), style_(styleMask), content_(Rect{0, 0, contentRect.width, contentRect.height}) {
    // Example: a 400x300 content rect with the titled bit gives a 400x322 frame, while the content
    // view stays 400x300 at the origin.
    if (style_ & kWindowStyleTitled) frame_.height += kTitleBarHeight;
}

Window::~Window() = default;

Rect Window::contentRect() const noexcept {
    Rect r = frame_;
    // Clamped at zero so a frame shorter than the title bar yields an empty content height rather
    // than a negative one.
    if (style_ & kWindowStyleTitled) r.height = std::max(0.0, r.height - kTitleBarHeight);
    return r;
}

void Window::setFrame(Rect frame, bool display) noexcept {
    (void)display;  // nothing is drawn
    frame_ = frame;
    const Rect c = contentRect();
    content_.setFrame(Rect{0, 0, c.width, c.height});
}

void Window::center() noexcept {
    // Example: a frame 400 wide gives x = (1920 - 400) / 2 = 760; a frame larger than the screen
    // gets a negative origin.
    frame_.x = kScreen.x + (kScreen.width - frame_.width) / 2;
    frame_.y = kScreen.y + (kScreen.height - frame_.height) / 2;
    centered_ = true;
}

void Window::makeKeyAndOrderFront() { ++orderFrontCount_; }

// Iterative pre-order walk: subviews are pushed in reverse so the first added is popped first, and
// the content view itself is left out of the result.
std::vector<View*> Window::allViews() {
    std::vector<View*> out;
    std::vector<View*> stack{&content_};
    while (!stack.empty()) {
        View* v = stack.back();
        stack.pop_back();
        if (v != &content_) out.push_back(v);
        const auto& subs = v->subviews();
        for (auto it = subs.rbegin(); it != subs.rend(); ++it) stack.push_back(it->get());
    }
    return out;
}

Button* Window::findButton(const std::string& title) {
    for (View* v : allViews())
        if (auto* b = dynamic_cast<Button*>(v); b && b->title() == title) return b;
    return nullptr;
}

namespace {

// Function-local statics are created on first use with thread-safe initialisation, so no ordering
// between translation units matters.
std::mutex& presenterMutex() {
    static std::mutex m;
    return m;
}
AlertPresenter& presenterSlot() {
    static AlertPresenter p;
    return p;
}
std::mutex& openerMutex() {
    static std::mutex m;
    return m;
}
UrlOpener& openerSlot() {
    static UrlOpener o;
    return o;
}

bool systemOpen(const Foundation::URL& url) {
    // An argument vector, never a shell: the URL cannot become a command.
    std::string program = "xdg-open";
    std::string argument = url.absoluteString();
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH; a nonzero answer means the process was never started.
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    // An interrupted wait is retried; any other wait error counts as failure.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    // Only a normal exit with status 0 counts as success; a child killed by a signal answers
    // false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

AlertPresenter setAlertPresenter(AlertPresenter presenter) {
    std::lock_guard lock(presenterMutex());
    // The previous presenter goes back to the caller so it can be restored later.
    AlertPresenter previous = std::move(presenterSlot());
    presenterSlot() = std::move(presenter);
    return previous;
}

bool applicationLoad() {
    std::lock_guard lock(presenterMutex());
    return static_cast<bool>(presenterSlot());
}

int runAlertPanel(const AlertRequest& request) {
    // Copied under the lock and called outside it, so a long-running or re-installing presenter
    // never holds the mutex.
    AlertPresenter presenter;
    {
        std::lock_guard lock(presenterMutex());
        presenter = presenterSlot();
    }
    return presenter ? presenter(request) : kAlertErrorReturn;
}

UrlOpener setUrlOpener(UrlOpener opener) {
    std::lock_guard lock(openerMutex());
    UrlOpener previous = std::move(openerSlot());
    openerSlot() = std::move(opener);
    return previous;
}

bool openURL(const Foundation::URL& url) {
    UrlOpener opener;
    {
        std::lock_guard lock(openerMutex());
        opener = openerSlot();
    }
    // An empty opener means none is installed, so the system opener is used.
    return opener ? opener(url) : systemOpen(url);
}

}  // namespace AppKit
