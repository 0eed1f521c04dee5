// AppKit stand-ins: headless windows and views, alert presenters, URL openers.
#include <gtest/gtest.h>

#include <memory>

#include "platform/foundation/AppKit.h"

namespace {

// The measured size is the longest line's character count times 7 plus 4 for the width, and the
// line count times 16 plus 4 for the height; sizeToFit keeps the origin and changes only width and
// height.
TEST(TextField, SizeToFitMeasuresLinesAndCodePoints) {
    AppKit::TextField field(AppKit::Rect{24, 44, 402, 67});
    field.setStringValue("Vexel 1.0.2\nline two is longer\n\xC3\xA9");
    field.sizeToFit();
    const AppKit::Rect f = field.frame();
    EXPECT_EQ(f.x, 24);
    EXPECT_EQ(f.y, 44);
    // Worked value: 7 * 18 + 4 = 130.
    EXPECT_EQ(f.width, 7.0 * 18 + 4);  // "line two is longer": 18 characters
    // Three lines: 16 * 3 + 4 = 52.
    EXPECT_EQ(f.height, 16.0 * 3 + 4);
}

TEST(Window, FrameContentCentreAndStyle) {
    AppKit::Window w(AppKit::Rect{0, 0, 446, 244}, AppKit::kWindowStyleTitled | AppKit::kWindowStyleClosable);
    // The constructor's rect is the content rect, and the frame grows by the title bar height on
    // top of it, so the content height stays 244.
    EXPECT_EQ(w.frame(), (AppKit::Rect{0, 0, 446, 244 + AppKit::Window::kTitleBarHeight}));
    EXPECT_EQ(w.contentRect().height, 244);
    // setFrame works the other way: the given rect is the whole frame, so the content view loses
    // the title bar height from the 100.
    w.setFrame(AppKit::Rect{0, 0, 300, 100}, false);
    EXPECT_EQ(w.contentView().frame(), (AppKit::Rect{0, 0, 300, 100 - AppKit::Window::kTitleBarHeight}));
    // Clearing bits that were never set has no effect, so only the titled bit remains.
    w.setStyleMask(w.styleMask() & ~(AppKit::kWindowStyleClosable | AppKit::kWindowStyleMiniaturizable |
                                     AppKit::kWindowStyleResizable));
    EXPECT_EQ(w.styleMask(), AppKit::kWindowStyleTitled);
    w.center();
    EXPECT_TRUE(w.isCentered());
    // The expectations assume a 1920 by 1080 screen: x = (1920 - 300) / 2 = 810 and y = (1080 -
    // 100) / 2 = 490.
    EXPECT_EQ(w.frame().x, (1920 - 300) / 2.0);
    EXPECT_EQ(w.frame().y, (1080 - 100) / 2.0);
    // Centring does not show the window, and each makeKeyAndOrderFront call is counted, including
    // a repeat.
    EXPECT_FALSE(w.isVisible());
    w.makeKeyAndOrderFront();
    w.makeKeyAndOrderFront();
    EXPECT_EQ(w.orderFrontCount(), 2);
}

// The action destroys the window that owns the button while performClick is still running, so the
// click must not touch the button or window after the action returns.
TEST(Window, ButtonActionMayDestroyItsWindow) {
    auto window = std::make_unique<AppKit::Window>(AppKit::Rect{0, 0, 446, 244}, AppKit::kWindowStyleTitled);
    // addSubview hands back a raw pointer to the added view; the content view keeps ownership, and
    // the cast recovers the concrete type.
    auto* text = static_cast<AppKit::TextField*>(
        window->contentView().addSubview(std::make_unique<AppKit::TextField>(AppKit::Rect{24, 44, 402, 67})));
    auto* button = static_cast<AppKit::Button*>(
        window->contentView().addSubview(std::make_unique<AppKit::Button>(AppKit::Rect{331, 12, 95, 32})));
    button->setTitle("OK");
    int presses = 0;
    button->setAction([&](AppKit::Button* sender) {
        EXPECT_EQ(sender->title(), "OK");
        ++presses;
        // This destroys the button and text field along with the window, so both raw pointers
        // dangle after the click.
        window.reset();  // "OK" closes the window that holds the button
    });
    // Every check that reads the views runs before the click, while the pointers are still valid.
    EXPECT_EQ(text->superview(), &window->contentView());
    EXPECT_EQ(window->allViews().size(), 2u);
    EXPECT_EQ(window->findButton("Cancel"), nullptr);
    // findButton matches on the title, so this finds the button titled "OK" and the "Cancel"
    // lookup above finds nothing.
    ASSERT_EQ(window->findButton("OK"), button);
    button->performClick();
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(window, nullptr);
}

TEST(AlertPanel, PresenterDecidesAndItsAbsenceMeansNoPanels) {
    // setAlertPresenter returns the previous presenter; it is put back at the end so that later
    // tests see the same presenter.
    AppKit::AlertPresenter saved = AppKit::setAlertPresenter(nullptr);
    AppKit::AlertRequest request;
    // The percent signs must reach the presenter as plain text, not as a format.
    request.message = "100% %s";
    request.defaultButton = "Yes";
    EXPECT_FALSE(AppKit::applicationLoad());
    EXPECT_EQ(AppKit::runAlertPanel(request), AppKit::kAlertErrorReturn);

    std::string seen;
    // The returned presenter is dropped here, because saved already holds the original one.
    AppKit::setAlertPresenter([&](const AppKit::AlertRequest& r) {
        seen = r.message;
        return AppKit::kAlertAlternateReturn;
    });
    EXPECT_TRUE(AppKit::applicationLoad());
    EXPECT_EQ(AppKit::runAlertPanel(request), AppKit::kAlertAlternateReturn);
    EXPECT_EQ(seen, "100% %s");
    AppKit::setAlertPresenter(std::move(saved));
}

TEST(OpenUrl, InstalledOpenerReceivesTheUrl) {
    std::vector<std::string> opened;
    // openURL passes on whatever the opener returns, so this opener's false becomes openURL's
    // result.
    AppKit::UrlOpener saved = AppKit::setUrlOpener([&](const Foundation::URL& u) {
        opened.push_back(u.absoluteString());
        return false;
    });
    // The shell-like text and the %20 escape survive parsing unchanged in absoluteString.
    const auto url = Foundation::URL::URLWithString("https://orvane.example/$(rm%20-rf)");
    ASSERT_TRUE(url);
    EXPECT_FALSE(AppKit::openURL(*url));
    EXPECT_EQ(opened, std::vector<std::string>{"https://orvane.example/$(rm%20-rf)"});
    AppKit::setUrlOpener(std::move(saved));
}

}  // namespace
