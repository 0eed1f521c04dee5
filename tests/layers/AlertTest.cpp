/*
 * Table tests for the alert and message-window helpers. alertButtonsForFlags turns a flag word
 * into whether a panel shows, its three button titles and its kind. alertAnswer maps a panel
 * result to a return code, and isAbsoluteUrl accepts only strings that open with a scheme. The
 * layout functions size a message window to its text and place its button.
 */
#include <gtest/gtest.h>

#include <string>

#include "OVCommon/OVBase/AlertButtons.h"
#include "OVCommon/OVBase/MessageWindowLayout.h"
#include "OVCommon/OVBase/UrlCheck.h"

namespace {
using namespace OV::Host::System;

std::string title(const char* s) { return s ? s : "<none>"; }

TEST(AlertButtons, Table) {
    struct Case {
        std::uint32_t flags;
        bool panel;
        const char *def, *alt, *other;
        AlertPanelKind kind;
    };
    const Case cases[] = {
        {0x2, true, "Yes", "No", nullptr, AlertPanelKind::Informational},
        {0x1 | 0x4 | 0x80, true, "Save", "Don't Save", "Cancel", AlertPanelKind::Informational},
        {0x2 | 0x100 | 0x2000, true, "Revert", "No", nullptr, AlertPanelKind::Critical},
        {0x0, false, nullptr, nullptr, nullptr, AlertPanelKind::Informational},
        {0x4 | 0x80 | 0x100, false, nullptr, nullptr, nullptr, AlertPanelKind::Informational},
        {0x1 | 0x4000, true, nullptr, nullptr, nullptr, AlertPanelKind::Alert},
        {0x2 | 0x80, true, "Yes", "Don't Save", nullptr, AlertPanelKind::Informational},
        {0x1 | 0x1000 | 0x2000, true, nullptr, nullptr, nullptr, AlertPanelKind::Alert},
        {0x1 | 0x2000 | 0x8000, true, nullptr, nullptr, nullptr, AlertPanelKind::Critical},
        {0x1 | 0x8000 | 0x4000, true, nullptr, nullptr, nullptr, AlertPanelKind::Informational},
    };
    for (const Case& c : cases) {
        const AlertButtons b = alertButtonsForFlags(c.flags);
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        EXPECT_EQ(b.showPanel, c.panel);
        // Titles and kind are checked only for flag words that show a panel.
        if (!c.panel) continue;
        EXPECT_EQ(title(b.defaultTitle), title(c.def));
        EXPECT_EQ(title(b.alternateTitle), title(c.alt));
        EXPECT_EQ(title(b.otherTitle), title(c.other));
        EXPECT_EQ(b.kind, c.kind);
    }
}

TEST(AlertButtons, PanelAnswers) {
    EXPECT_EQ(alertAnswer(kPanelDefault), 1);
    EXPECT_EQ(alertAnswer(kPanelAlternate), 3);
    EXPECT_EQ(alertAnswer(kPanelOther), 2);
    // Any result other than default or alternate, here 7, answers 2, the same as the other button.
    EXPECT_EQ(alertAnswer(7), 2);
}

TEST(OpenUrl, OnlyAbsoluteUrlsWithAScheme) {
    for (const char* good : {"https://example.org/a?b=c", "mailto:someone@example.org", "x-y+z.1:rest"})
        EXPECT_TRUE(isAbsoluteUrl(good)) << good;
    // The rejected inputs are: empty, no scheme, nothing before or after the colon, a scheme
    // starting with a digit or dash, and any space, newline, underscore or DEL.
    for (const char* bad : {"", "example.org", "/etc/passwd", "relative/path", ":nothing", "http:",
                            "1http://x", "-x:y", "ht tp://x", "http://x y", "http://x\n", "a b:c",
                            "ht_tp://x", "http://x\x7f"})
        EXPECT_FALSE(isAbsoluteUrl(bad)) << bad;
}

TEST(MessageWindowLayout, FitsTheTextUpToTheWidestWindow) {
    using namespace OV::Host::FxPlug;
    // A frame 22 points taller than its content (title bar), as wide.
    const WindowRect narrow = messageWindowFrame(100, 17, 446, 266);
    EXPECT_EQ(narrow, (WindowRect{0, 0, 148, 95}));
    // The button is 95 wide and sits 20 points in from the right: 33 + 95 = 128 of 148.
    EXPECT_EQ(messageButtonFrame(narrow.width), (WindowRect{33, 12, 95, 32}));
    const WindowRect wide = messageWindowFrame(1000, 17, 446, 266);
    EXPECT_EQ(wide.width, 446);
    EXPECT_EQ(messageButtonFrame(wide.width).x, 331);
    // Text wider than the limit caps the window at the given maximum width, 446 or 450. The button
    // keeps its distance from the right, so x is 446 - 115 = 331, just as 148 - 115 = 33.
    EXPECT_EQ(messageWindowFrame(398, 34, 450, 270), (WindowRect{0, 0, 450, 116}));
}

}  // namespace
