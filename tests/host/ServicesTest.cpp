// Progress and cancel, windows, alert panels and URL opening, host bitmaps.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "host/HostBitmap.h"
#include "host/ReferenceHost.h"

namespace {

using RefHost::ReferenceHost;

TEST(Progress, CancelArrivesAtTheKthReport) {
    ReferenceHost host;
    auto* progress = FxApiFor<FxProgressAPI>(&host);
    ASSERT_NE(progress, nullptr);
    // updateProgress answers true once the user has cancelled.
    EXPECT_TRUE(progress->updateProgress(1) == false);
    // Counted from this call: the reports at 10 and 20 are the first and second, and the third, at
    // 30, brings the cancel.
    host.progress().cancelAtReport(3);  // counted from now
    EXPECT_FALSE(progress->updateProgress(10));
    EXPECT_FALSE(progress->userHasCancelled());
    EXPECT_FALSE(progress->updateProgress(20));
    EXPECT_TRUE(progress->updateProgress(30));
    EXPECT_TRUE(progress->updateProgress(40));  // stays cancelled
    EXPECT_TRUE(progress->userHasCancelled());
    // The report made before cancelAtReport is kept as well, so there are five, and index 3 is the
    // report at 30.
    const auto reports = host.progress().reports();
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[3].percent, 30);
    EXPECT_EQ(reports[3].taskIndex, -1);  // not on a host worker
    // Only the two userHasCancelled calls count as queries; updateProgress does not add to them.
    EXPECT_EQ(host.progress().cancelQueries(), 2u);

    // reset clears the cancel, so reporting carries on.
    host.progress().reset();
    EXPECT_FALSE(progress->updateProgress(50));
    host.progress().cancelAtPercent(45);
    // The threshold includes its own value: 44.9 passes and 45 cancels.
    EXPECT_FALSE(progress->updateProgress(44.9));
    EXPECT_TRUE(progress->updateProgress(45));
    host.progress().reset();
    host.progress().cancelNow();
    EXPECT_TRUE(progress->userHasCancelled());
}

TEST(Progress, ReportsFromWorkersRecordTheirNumbers) {
    ReferenceHost host;
    auto* progress = FxApiFor<FxProgressAPI>(&host);
    auto* resources = FxApiFor<FxHostResourcesAPI>(&host);
    // Each of the 4 workers runs this selector once and makes 25 reports, 100 in all.
    const FxThreadSelector sel = [&](const Foundation::Dictionary&) {
        for (int i = 0; i < 25; ++i) progress->updateProgress(i);
    };
    ASSERT_TRUE(resources->performSelector(sel, {}, 4, true, nullptr));
    const auto reports = host.progress().reports();
    ASSERT_EQ(reports.size(), 100u);
    int perWorker[4] = {0, 0, 0, 0};
    for (const auto& r : reports) {
        // Each report carries the index of the worker that made it, from 0 to 3, and each index
        // shows up exactly 25 times.
        ASSERT_GE(r.taskIndex, 0);
        ASSERT_LT(r.taskIndex, 4);
        ++perWorker[r.taskIndex];
    }
    for (int n : perWorker) EXPECT_EQ(n, 25);
}

TEST(Windows, CreatePressDestroy) {
    ReferenceHost host;
    auto* api = FxApiFor<FxWindowAPI>(&host);
    ASSERT_NE(api, nullptr);
    AppKit::Window* w = api->createWindowWithContentRect({0, 0, 446, 244});
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->contentRect(), (AppKit::Rect{0, 0, 446, 244}));
    // addSubview returns the view it added, which is cast back to a Button so that its title and
    // action can be set.
    auto* button = static_cast<AppKit::Button*>(
        w->contentView().addSubview(std::make_unique<AppKit::Button>(AppKit::Rect{331, 12, 95, 32})));
    button->setTitle("OK");
    // The button's own action destroys the window while the press is still being handled.
    button->setAction([&](AppKit::Button*) { api->destroyWindow(w); });
    EXPECT_EQ(host.windows().openWindows(), std::vector<AppKit::Window*>{w});
    // Buttons are found by title, and this window has no Cancel button.
    EXPECT_FALSE(host.windows().pressButton(w, "Cancel"));
    EXPECT_TRUE(host.windows().pressButton(w, "OK"));  // the action destroys the window
    EXPECT_TRUE(host.windows().openWindows().empty());
    // Once the window is destroyed, a press on it finds nothing.
    EXPECT_FALSE(host.windows().pressButton(w, "OK"));
    api->destroyWindow(w);  // already gone: recorded, nothing freed twice
    EXPECT_EQ(host.windows().windowsCreated(), 1u);
    EXPECT_EQ(host.windows().windowsDestroyed(), 1u);
    EXPECT_EQ(host.windows().badDestroys(), 1u);
    // While creation is refused, createWindowWithContentRect returns null.
    host.windows().refuseCreation(true);
    EXPECT_EQ(api->createWindowWithContentRect({0, 0, 10, 10}), nullptr);
}

TEST(Panels, ScriptedAnswersAndRecords) {
    ReferenceHost host;
    AppKit::AlertRequest save;
    save.style = AppKit::AlertStyle::Warning;
    save.title = "Vexel";
    save.message = "Save %s?";
    save.defaultButton = "Save";
    save.alternateButton = "Don't Save";
    save.otherButton = "Cancel";
    EXPECT_TRUE(AppKit::applicationLoad());
    EXPECT_EQ(AppKit::runAlertPanel(save), AppKit::kAlertDefaultReturn);  // nothing queued: default
    // Queued presses are used up in order. Don't Save is the alternate button and Cancel the other
    // one; Revert matches no button and gives the error return, while a queued answer of 7 is
    // returned as it is.
    host.panels().queuePress("Don't Save");
    host.panels().queuePress("Cancel");
    host.panels().queuePress("Revert");
    host.panels().queueAnswer(7);
    EXPECT_EQ(AppKit::runAlertPanel(save), AppKit::kAlertAlternateReturn);
    EXPECT_EQ(AppKit::runAlertPanel(save), AppKit::kAlertOtherReturn);
    EXPECT_EQ(AppKit::runAlertPanel(save), AppKit::kAlertErrorReturn);
    EXPECT_EQ(AppKit::runAlertPanel(save), 7);
    const auto alerts = host.panels().alerts();
    // All five panels are recorded, the first one with nothing queued included.
    ASSERT_EQ(alerts.size(), 5u);
    EXPECT_EQ(alerts[1].message, "Save %s?");
    EXPECT_EQ(alerts[1].otherButton, "Cancel");

    // applicationLoad follows whether panels are available.
    host.panels().setPanelsAvailable(false);
    EXPECT_FALSE(AppKit::applicationLoad());
    host.panels().setPanelsAvailable(true);
    EXPECT_TRUE(AppKit::applicationLoad());

    const auto url = Foundation::URL::URLWithString("https://orvane.example/vexel");
    ASSERT_TRUE(url);
    EXPECT_TRUE(AppKit::openURL(*url));
    host.panels().setOpenAnswer(false);
    EXPECT_FALSE(AppKit::openURL(*url));
    // Both opens are recorded, the refused one included.
    EXPECT_EQ(host.panels().openedUrls().size(), 2u);
}

// The test clears the global presenter and saves it. The host installs its own presenter only
// while it exists and puts back the null presenter when it goes, so applicationLoad fails
// afterwards. The saved presenter is put back at the end for the tests that follow.
TEST(Panels, HostPutsThePreviousPresenterBack) {
    AppKit::AlertPresenter saved = AppKit::setAlertPresenter(nullptr);
    { ReferenceHost host; EXPECT_TRUE(AppKit::applicationLoad()); }
    EXPECT_FALSE(AppKit::applicationLoad());
    AppKit::setAlertPresenter(std::move(saved));
}

TEST(HostBitmap, LayoutsTable) {
    struct Case {
        RefHost::BitmapSpec spec;
        std::int64_t rowBytes;
        std::uint64_t alignment;  // dataPtr's offset from a 64-byte boundary, for top-down bitmaps
    };
    auto spec = [](std::uint64_t w, std::uint64_t h, std::uint64_t d) {
        RefHost::BitmapSpec s;
        s.width = w, s.height = h, s.depth = d;
        return s;
    };
    // At depth 8 a pixel takes 4 bytes, as the plain 3-pixel case's 12 shows; 20 bytes of padding
    // make a row 32 bytes.
    Case padded{spec(3, 4, 8), 0, 0};
    padded.spec.padding = 20;
    padded.rowBytes = 32;
    // 5 pixels × 4 channels × 4 bytes = 80 bytes per row, and misalign 4 moves dataPtr 4 bytes
    // past a 64-byte boundary.
    Case unaligned{spec(5, 3, 32), 80, 4};
    unaligned.spec.misalign = 4;
    // 2 × 4 × 2 = 16 bytes per row; a bottom-up bitmap walks its rows backwards, so rowBytes is
    // −16.
    Case upwards{spec(2, 3, 16), -16, 0};
    upwards.spec.bottomUp = true;
    // An explicit row length of 100 is used as given.
    Case chosen{spec(2, 2, 8), 100, 0};
    chosen.spec.rowBytes = 100;
    chosen.spec.origin = kFxImageOriginTopLeft;
    chosen.spec.premultiplied = false;
    chosen.spec.channelOrder = 2;
    const Case cases[] = {{spec(3, 2, 8), 12, 0}, padded, unaligned, upwards, chosen};
    for (const Case& c : cases) {
        auto b = RefHost::HostBitmap::make(c.spec);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->rowBytes(), c.rowBytes);
        EXPECT_EQ(b->imageType(), kFxImageTypeBitmap);
        EXPECT_EQ(b->bytes(), c.spec.depth / 8);
        EXPECT_EQ(b->origin(), c.spec.origin);
        EXPECT_EQ(b->isPremultiplied(), c.spec.premultiplied);
        EXPECT_EQ(b->imageInfo().channelOrder, c.spec.channelOrder);
        EXPECT_EQ(b->imageInfo().imageKind, kFxImageTypeBitmap);
        // A bottom-up bitmap's dataPtr is not checked for alignment.
        if (!c.spec.bottomUp) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b->dataPtr()) % 64, c.alignment);
        }
        // Every pixel byte is writable and reads back, first and last row included.
        b->fill([](std::uint64_t x, std::uint64_t y, std::uint64_t i) { return std::uint8_t(x * 16 + y * 4 + i); });
        for (std::uint64_t y = 0; y < b->height(); ++y) {
            const std::uint8_t* r = b->row(y);
            // A row's first byte is x 0, channel 0, which gives y × 4. Its last byte is the last
            // channel of the last pixel: for the 3-pixel case that is 2 × 16 + 4y + 3.
            EXPECT_EQ(r[0], std::uint8_t(y * 4));
            EXPECT_EQ(r[b->packedRowBytes() - 1], std::uint8_t((b->width() - 1) * 16 + y * 4 + b->packedRowBytes() / b->width() - 1));
        }
    }
    // A depth of 12 bits is not a whole number of bytes, so make gives back nothing.
    EXPECT_FALSE(RefHost::HostBitmap::make(spec(2, 2, 12)));
    RefHost::BitmapSpec shortRows = spec(4, 2, 8);
    // 4 pixels × 4 bytes need 16 bytes per row, and 8 is too few.
    shortRows.rowBytes = 8;
    EXPECT_FALSE(RefHost::HostBitmap::make(shortRows));
    RefHost::BitmapSpec noRowBytes = spec(1, 1, 8);
    // A bitmap made with respondsToRowBytes set to false says it does not respond to rowBytes.
    noRowBytes.respondsToRowBytes = false;
    EXPECT_FALSE(RefHost::HostBitmap::make(noRowBytes)->respondsToSelector("rowBytes"));
}

TEST(HostBitmap, UpwardRowsLieBackwardsInMemory) {
    RefHost::BitmapSpec s;
    s.width = 1, s.height = 3, s.depth = 8, s.bottomUp = true;
    auto b = RefHost::HostBitmap::make(s);
    ASSERT_TRUE(b);
    // One 8-bit pixel gives rows of 4 bytes, so bottom-up row 1 sits 4 bytes below row 0 and row 2
    // sits 8 bytes below it.
    EXPECT_EQ(b->row(1), b->row(0) - 4);
    EXPECT_EQ(b->row(2), b->row(0) - 8);
}

}  // namespace
