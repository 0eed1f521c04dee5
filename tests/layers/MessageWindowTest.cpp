/*
 * Checks the message window, the alert panel and URL opening against the reference host's window
 * and panel services. The fixture binds its adapter to a test filter, and that filter keeps the
 * one open window as its modal dialog. Pressing OK goes through the filter's stop call back into
 * closeMessageWindow. The tests check window geometry, reuse of an open window, queued messages
 * shown as one text, and the several ways no window appears. The alert tests map flag sets to
 * buttons and answers, and the URL tests check which strings reach the host.
 */
#include <gtest/gtest.h>

#include <string>

#include "LayerTestSupport.h"
#include "OVCommon/OVBase/Alert.h"

namespace layertest {
namespace {

// Binding with the filter matters: an adapter without a filter object cannot keep a window, as the
// last window test shows.
class MessageWindows : public HostFixture {
protected:
    MessageWindows() { host.bindHost(&ref, &filter); }

    // Returns the first text field among the window's views, or null when there is none.
    AppKit::TextField* textOf(AppKit::Window* window) {
        for (AppKit::View* v : window->allViews())
            if (auto* t = dynamic_cast<AppKit::TextField*>(v)) return t;
        return nullptr;
    }

    TestFilter filter{&ref};
};

// The longest line has 27 characters and there are two lines, so the field is fitted to them. The
// window adds 24 on each side, 44 below the field and 12 above it, plus the title bar. OK sits 115
// from the right edge, leaving 20 after its 95 width.
TEST_F(MessageWindows, GeometryAndSettings) {
    const char* text = "Vexel 1.0.2\nA flicker for your footage.";
    EXPECT_EQ(messageWindow(host, text, "ignored", 7), 0);
    ASSERT_EQ(ref.windows().openWindows().size(), 1u);
    AppKit::Window* window = ref.windows().openWindows()[0];
    EXPECT_EQ(filter.getModalDialog(), window);

    AppKit::TextField* field = textOf(window);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->stringValue(), text);
    EXPECT_FALSE(field->isBezeled());
    EXPECT_FALSE(field->isEditable());
    EXPECT_FALSE(field->isSelectable());
    EXPECT_EQ(field->backgroundColor(), window->backgroundColor());
    // Fitted: 27 characters on the longest line, two lines.
    const double tw = 27 * AppKit::TextField::kCharacterWidth + AppKit::TextField::kInset;
    const double th = 2 * AppKit::TextField::kLineHeight + AppKit::TextField::kInset;
    EXPECT_EQ(field->frame(), (AppKit::Rect{24, 44, tw, th}));

    const double W = tw + 48, H = th + 56 + AppKit::Window::kTitleBarHeight;
    EXPECT_EQ(window->frame().width, W);
    EXPECT_EQ(window->frame().height, H);
    EXPECT_EQ(window->contentRect().height, th + 56);
    AppKit::Button* ok = window->findButton("OK");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->frame(), (AppKit::Rect{W - 115, 12, 95, 32}));
    EXPECT_EQ(ok->bezelStyle(), 1);
    EXPECT_EQ(window->styleMask(), AppKit::kWindowStyleTitled);  // no close, minimise or resize
    EXPECT_TRUE(window->isCentered());
    EXPECT_TRUE(window->isVisible());
}

// A 200-character line would need a far wider field, so the window stops at 446 wide and OK
// follows the right edge to 331.
TEST_F(MessageWindows, LongLinesStopAtTheWidestWindow) {
    messageWindow(host, std::string(200, 'x').c_str());
    AppKit::Window* window = ref.windows().openWindows().at(0);
    EXPECT_EQ(window->frame().width, 446);
    EXPECT_EQ(window->findButton("OK")->frame().x, 446 - 115);
}

// A second request reuses the open window: no new window, its first text kept, and a second
// order-front. OK destroys it once and clears the filter's dialog, so a later close sends nothing
// and makes no bad destroy.
TEST_F(MessageWindows, AskingAgainRaisesTheOpenWindowAndOkClosesIt) {
    messageWindow(host, "first");
    AppKit::Window* window = ref.windows().openWindows().at(0);
    messageWindow(host, "second");
    EXPECT_EQ(ref.windows().windowsCreated(), 1u);
    EXPECT_EQ(window->orderFrontCount(), 2);
    EXPECT_EQ(textOf(window)->stringValue(), "first");

    ASSERT_TRUE(ref.windows().pressButton(window, "OK"));
    EXPECT_TRUE(ref.windows().openWindows().empty());
    EXPECT_EQ(ref.windows().windowsDestroyed(), 1u);
    EXPECT_EQ(filter.getModalDialog(), nullptr);
    closeMessageWindow(host);  // nothing open: nothing sent
    EXPECT_EQ(ref.windows().windowsDestroyed(), 1u);
    EXPECT_EQ(ref.windows().badDestroys(), 0u);
}

// Queued messages are only shown on request, joined with newlines into one window, and the queue
// is emptied; an empty queue shows nothing.
TEST_F(MessageWindows, QueuedLinesShowAsOneText) {
    queueMessage(host, "one");
    queueMessage(host, "two");
    queueMessage(host, "three");
    EXPECT_EQ(ref.windows().windowsCreated(), 0u);
    showPendingMessages(host);
    EXPECT_TRUE(host.pendingMessages.empty());
    ASSERT_EQ(ref.windows().openWindows().size(), 1u);
    EXPECT_EQ(textOf(ref.windows().openWindows()[0])->stringValue(), "one\ntwo\nthree");
    closeMessageWindow(host);
    showPendingMessages(host);  // nothing pending: no window
    EXPECT_EQ(ref.windows().windowsCreated(), 1u);
}

// Each case still returns 0 and opens no window: the window interface missing, creation refused,
// or an adapter with no filter object to keep the window.
TEST_F(MessageWindows, NoWindowInterfaceNoWindow) {
    ref.setAvailable(FxProtocol::FxWindowAPI, false);
    EXPECT_EQ(messageWindow(host, "hello"), 0);
    EXPECT_EQ(filter.getModalDialog(), nullptr);
    ref.setAvailable(FxProtocol::FxWindowAPI, true);
    ref.windows().refuseCreation(true);
    EXPECT_EQ(messageWindow(host, "hello"), 0);
    EXPECT_EQ(filter.getModalDialog(), nullptr);
    Host bare(&ref, nullptr);  // no filter object to keep a window
    ref.windows().refuseCreation(false);
    EXPECT_EQ(messageWindow(bare, "hello"), 0);
    EXPECT_EQ(ref.windows().windowsCreated(), 0u);
}

// ---- alert panels and URLs ----

using Panels = HostFixture;

// The pressed button sets the answer: the default button gives 1, the alternate 3 and the other 2.
// With nothing queued the panel's default is taken. The recorded alerts show which buttons and
// style each flag set produced.
TEST_F(Panels, ButtonPressesAndAnswers) {
    struct Case {
        std::uint32_t flags;
        const char* press;  // null: the panel's default
        int answer;
    };
    const Case cases[] = {
        {0x2, "Yes", 1},
        {0x2, "No", 3},
        {0x1 | 0x4 | 0x80, "Save", 1},
        {0x1 | 0x4 | 0x80, "Don't Save", 3},
        {0x1 | 0x4 | 0x80, "Cancel", 2},
        {0x2 | 0x100 | 0x2000, "Revert", 1},
        {0x1 | 0x4000, nullptr, 1},
    };
    for (const Case& c : cases) {
        if (c.press) ref.panels().queuePress(c.press);
        EXPECT_EQ(OV::Host::System::alertBox("Message", "Title", c.flags), c.answer) << c.press;
    }
    const auto alerts = ref.panels().alerts();
    ASSERT_EQ(alerts.size(), std::size(cases));
    EXPECT_EQ(alerts[0].style, AppKit::AlertStyle::Informational);
    EXPECT_EQ(alerts[0].defaultButton, "Yes");
    EXPECT_EQ(alerts[0].alternateButton, "No");
    EXPECT_EQ(alerts[0].otherButton, std::nullopt);
    EXPECT_EQ(alerts[2].defaultButton, "Save");
    EXPECT_EQ(alerts[2].alternateButton, "Don't Save");
    EXPECT_EQ(alerts[2].otherButton, "Cancel");
    EXPECT_EQ(alerts[5].style, AppKit::AlertStyle::Critical);
    EXPECT_EQ(alerts[5].defaultButton, "Revert");
    EXPECT_EQ(alerts[5].alternateButton, "No");
    EXPECT_EQ(alerts[6].style, AppKit::AlertStyle::Warning);
    EXPECT_EQ(alerts[6].defaultButton, std::nullopt);
    EXPECT_EQ(alerts[0].title, "Title");
}

// Flags 0, or panels being unavailable, give 2 without showing a panel. The message is shown as
// given, with its percent sequences left as text.
TEST_F(Panels, NoPanelAnswers2AndTheMessageIsText) {
    EXPECT_EQ(OV::Host::System::alertBox("Message", "Title", 0), 2);
    EXPECT_TRUE(ref.panels().alerts().empty());
    ref.panels().setPanelsAvailable(false);
    EXPECT_EQ(OV::Host::System::alertBox("Message", "Title", 0x2), 2);
    EXPECT_TRUE(ref.panels().alerts().empty());
    ref.panels().setPanelsAvailable(true);
    OV::Host::System::alertBox("100%s done %n", nullptr, 0x1);
    ASSERT_EQ(ref.panels().alerts().size(), 1u);
    EXPECT_EQ(ref.panels().alerts()[0].message, "100%s done %n");
}

// openUrl returns the host's answer for a string it accepts. A string with no scheme, an
// option-like or path string, one with a space, an empty or scheme-only string, or null returns
// false. These never reach the host, so only the two accepted URLs are recorded.
TEST_F(Panels, OpenUrlAnswersWhetherItOpened) {
    EXPECT_TRUE(OV::Host::System::openUrl("https://example.org/vexel"));
    ref.panels().setOpenAnswer(false);
    EXPECT_FALSE(OV::Host::System::openUrl("https://example.org/other"));
    ref.panels().setOpenAnswer(true);
    for (const char* bad : {"example.org", "-oProxyCommand=x:y", "/tmp/file", "https://a b", "", "https:"})
        EXPECT_FALSE(OV::Host::System::openUrl(bad)) << bad;
    EXPECT_FALSE(OV::Host::System::openUrl(nullptr));
    EXPECT_EQ(ref.panels().openedUrls(),
              (std::vector<std::string>{"https://example.org/vexel", "https://example.org/other"}));
}

}  // namespace
}  // namespace layertest
