/*
 * Builds, shows, closes and feeds the filter object's single message window. The filter object
 * keeps the window, so a second request brings the open one to the front instead of making
 * another. Messages queued between calls are joined into one text and shown together by
 * showPendingMessages.
 */
#include "OVCommon/OVBase/MessageWindow.h"

#include <memory>
#include <string>

namespace OV::Host::FxPlug {

namespace {
AppKit::Rect toAppKit(const WindowRect& r) { return AppKit::Rect{r.x, r.y, r.width, r.height}; }
}  // namespace

int messageWindow(Host& host, const char* text, const char* /*title*/, int /*flags*/) {
    OVHostFxPlug_Plugin* filter = host.filterObject;
    if (!filter) return 0;
    if (AppKit::Window* open = filter->getModalDialog()) {
        open->makeKeyAndOrderFront();
        return 0;
    }
    FxWindowAPI* windows = FxApiFor<FxWindowAPI>(host.apiManager);
    if (!windows) return 0;
    AppKit::Window* window = windows->createWindowWithContentRect(toAppKit(kMessageContentRect));
    if (!window) return 0;

    // The reference is taken before the pointer is moved into the content view, since `field` is
    // empty afterwards.
    auto field = std::make_unique<AppKit::TextField>(toAppKit(kMessageTextFrame));
    AppKit::TextField& textField = *field;
    textField.setBezeled(false);
    textField.setBackgroundColor(window->backgroundColor());
    textField.setEditable(false);
    textField.setSelectable(false);
    window->contentView().addSubview(std::move(field));
    textField.setStringValue(text ? text : "");
    // The text is set before sizing, so the fitted frame read below measures it.
    textField.sizeToFit();

    const AppKit::Rect fitted = textField.frame();
    const AppKit::Rect frame = window->frame();
    // Example: fitted text of 300 by 40 in a 446 by 266 frame gives a 348 by 118 frame, and the
    // button then sits at x 233.
    const WindowRect newFrame = messageWindowFrame(fitted.width, fitted.height, frame.width, frame.height);
    window->setFrame(toAppKit(newFrame), false);

    auto button = std::make_unique<AppKit::Button>(toAppKit(messageButtonFrame(newFrame.width)));
    button->setTitle("OK");
    button->setBezelStyle(1);
    // The lambda holds the filter pointer, not the adapter, so the button's action does not reach
    // back into this adapter.
    button->setAction([filter](AppKit::Button* sender) { filter->stopModalDialog(sender); });
    window->contentView().addSubview(std::move(button));

    window->setStyleMask(window->styleMask() & ~(AppKit::kWindowStyleClosable | AppKit::kWindowStyleMiniaturizable |
                                                 AppKit::kWindowStyleResizable));
    filter->setModalDialog(window);
    window->center();
    window->makeKeyAndOrderFront();
    return 0;
}

void closeMessageWindow(Host& host) {
    OVHostFxPlug_Plugin* filter = host.filterObject;
    if (!filter) return;
    AppKit::Window* window = filter->getModalDialog();
    if (!window) return;
    if (FxWindowAPI* windows = FxApiFor<FxWindowAPI>(host.apiManager)) windows->destroyWindow(window);
    filter->setModalDialog(nullptr);
}

void queueMessage(Host& host, const char* text) {
    if (!host.pendingMessages.empty()) host.pendingMessages += "\n";
    host.pendingMessages += text ? text : "";
}

void showPendingMessages(Host& host) {
    if (host.pendingMessages.empty()) return;
    // The text is moved out and then cleared, because a moved-from string is only valid, not
    // guaranteed empty.
    const std::string text = std::move(host.pendingMessages);
    host.pendingMessages.clear();
    messageWindow(host, text.c_str());
}

}  // namespace OV::Host::FxPlug
