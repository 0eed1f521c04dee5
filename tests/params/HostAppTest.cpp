/*
 * Tests how the host application gets identified and what it reports. The tests cover
 * version-string packing, how a capabilities object and the main bundle identifier decide the host
 * kind, the fallback answers given without capabilities, and how the Host record binds to an API
 * manager. The fakes in FakeFxHost stand in for the platform. ScopedCapsClass registers a scripted
 * capabilities class for its lifetime, and ScopedMainBundle sets the bundle identifier and short
 * version for its lifetime. Each HostApp or Host must be created inside those scopes to see them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "OVCommon/OVBase/HostApp.h"
#include "OVCommon/OVBase/Layer.h"
#include "OVCommon/OVBase/LayerFormat.h"
#include "OVCommon/OVBase/OVHost.h"
#include "tests/params/FakeFxHost.h"

namespace {

using namespace OV::Host::FxPlug;
using vexel_test::CapsScript;
using vexel_test::ScopedCapsClass;
using vexel_test::ScopedMainBundle;

TEST(HostVersion, PackedFields) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> expected;
    } const cases[] = {
        {"10.1.3", 0x0A130000u}, {"10.1", 0x0A100000u}, {"10.1.3.4", 0x0A130400u},
        {"10.1x", 0x0A100000u},  {"6.0.1 (beta)", 0x06010000u}, {"255.15.15.255", 0xFFFFFF00u},
        {"10", std::nullopt},    {"", std::nullopt},         {"abc", std::nullopt},
        {"-1.2", std::nullopt},  {"1.-2", std::nullopt},
        {"256.1", std::nullopt}, {"10.16", std::nullopt},   {"10.1.16", std::nullopt},
        {"10.1.3.256", std::nullopt}, {"99999999999.1", std::nullopt}, {" 10.1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseHostVersion(c.text), c.expected) << '"' << c.text << '"';
}

// Capabilities answering Motion inside a Final Cut bundle: Final Cut Pro on the Motion engine.
TEST(HostApp, FinalCutOnTheMotionEngine) {
    struct Case {
        const char* id;
        std::string shortVersion;
        HostKind kind;
        std::uint32_t version;
    } const cases[] = {
        {"COM.APPLE.FINALCUT", "10.1.3", HostKind::FinalCutPro, 0x0A130000},
        {"com.apple.FinalCut", "10.1", HostKind::FinalCutPro, 0x0A100000},
        {"com.apple.finalcuttrial", "no number", HostKind::FinalCutPro, 0x0A000000},
        {"com.apple.finalcut", "", HostKind::FinalCutPro, 0x0A000000},  // no short version at all
        {"com.apple.finalcut", "10.99", HostKind::FinalCutPro, 0x0A000000},
        {"com.apple.finalcutpro", "10.1.3", HostKind::Motion, 0x05000000},
        {"com.apple.finalcutexpress", "10.1.3", HostKind::Motion, 0x05000000},
        {"com.apple.motion", "10.1.3", HostKind::Motion, 0x05000000},
        {"Com.Apple.MotionApp", "10.1.3", HostKind::Motion, 0x05000000},
        {"org.example.editor", "10.1.3", HostKind::Motion, 0x05000000},
    };
    // The capabilities always answer Motion with version 0x05000000. Only the bundle identifiers
    // "com.apple.finalcut" and "com.apple.finalcuttrial", matched without regard to case, turn
    // this into Final Cut Pro. In that case the version comes from the bundle's short version
    // string, and it falls back to 0x0A000000 when that string is empty, not a number, or out of
    // range (minor 99 exceeds one nibble). Every other identifier, including "finalcutpro" and
    // "finalcutexpress", stays Motion with the capabilities' version.
    CapsScript s;
    s.motion = true;
    s.version = 0x05000000;
    ScopedCapsClass caps(s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ScopedMainBundle bundle(std::string(c.id), c.shortVersion);
        HostApp app;
        app.ensureCapabilities(nullptr);
        ASSERT_NE(app.capabilities(), nullptr);
        app.identifyHost();
        EXPECT_EQ(app.kind(), c.kind);
        EXPECT_EQ(app.family(), c.kind == HostKind::Motion ? HostFamily::Motion : HostFamily::FinalCut);
        EXPECT_EQ(app.version(), c.version);
    }
}

TEST(HostApp, CapabilitiesDecideTheKind) {
    struct Case {
        const char* what;
        CapsScript script;
        HostKind kind;
    };
    // The fcp answer wins even when motion is also set. An fce answer counts only when the object
    // also declares the method (respondsToFce). Without that, or with no flag at all, the host
    // stays Unidentified.
    CapsScript fcp, fce, fceSilent, motion, none;
    fcp.fcp = true;
    fcp.motion = true;
    fce.fce = true;
    fceSilent.fce = true;  // answers YES but does not declare the method
    fceSilent.respondsToFce = false;
    motion.motion = true;
    const Case cases[] = {
        {"fcp", fcp, HostKind::FinalCutPro},
        {"fce", fce, HostKind::FinalCutExpress},
        {"fce without the method", fceSilent, HostKind::Unidentified},
        {"motion", motion, HostKind::Motion},
        {"nothing", none, HostKind::Unidentified},
    };
    // The bundle names Final Cut Express in every case, so the expected kinds show that the
    // capabilities object, not the bundle, decides. The version is always the capabilities'
    // 0x07000000.
    ScopedMainBundle bundle(std::string("com.apple.finalcutexpress"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CapsScript s = c.script;
        s.version = 0x07000000;
        ScopedCapsClass caps(s);
        HostApp app;
        app.ensureCapabilities(nullptr);
        app.identifyHost();
        EXPECT_EQ(app.kind(), c.kind);
        EXPECT_EQ(app.version(), 0x07000000u);
    }
}

// With no capabilities class, the bundle identifier alone decides, compared whole and without
// regard to case. A longer or shorter string such as "finalcutexpress2" or "motio" matches
// nothing. The version stays 0 even though a short version "10.1.3" is present.
TEST(HostApp, BundleIdentifierWithoutCapabilities) {
    struct Case {
        std::optional<std::string> id;
        HostFamily family;
        HostKind kind;
    } const cases[] = {
        {"com.apple.motionapp", HostFamily::Motion, HostKind::Motion},
        {"COM.APPLE.MOTION", HostFamily::Motion, HostKind::Motion},
        {"com.apple.FinalCut", HostFamily::FinalCut, HostKind::FinalCutPro},
        {"com.apple.finalcuttrial", HostFamily::FinalCut, HostKind::FinalCutPro},
        {"Com.Apple.FinalCutPro", HostFamily::FinalCut, HostKind::FinalCutPro},
        {"com.Apple.FinalCutExpress", HostFamily::FinalCut, HostKind::FinalCutExpress},
        {"com.apple.finalcutexpress2", HostFamily::Unidentified, HostKind::Unidentified},
        {"com.apple.motio", HostFamily::Unidentified, HostKind::Unidentified},
        {std::nullopt, HostFamily::Unidentified, HostKind::Unidentified},  // no main bundle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.value_or("<none>"));
        ScopedMainBundle bundle(c.id, "10.1.3");
        HostApp app;
        ASSERT_EQ(app.capabilities(), nullptr);  // no class registered
        EXPECT_EQ(app.identifyHost(), c.family);
        EXPECT_EQ(app.kind(), c.kind);
        EXPECT_EQ(app.version(), 0u);
    }
}

// Once a kind is found, later identifyHost calls keep it, even after the main bundle changes to
// another host's identifier.
TEST(HostApp, IdentityIsKeptOnceFound) {
    HostApp app;
    {
        ScopedMainBundle bundle(std::string("com.apple.motion"));
        app.identifyHost();
    }
    ScopedMainBundle other(std::string("com.apple.finalcutpro"));
    app.identifyHost();
    EXPECT_EQ(app.kind(), HostKind::Motion);
}

// With no capabilities object these answers depend only on the bundle's kind. Motion (version 0)
// has no temporal bitmaps but does have hidden, disabled and group parameters and field upscaling.
// Final Cut has the reverse. An unknown host answers yes to everything. The time argument of
// supportsTemporalBitmaps does not change the fallback answer.
TEST(HostApp, FallbackAnswersWithoutCapabilities) {
    struct Case {
        const char* id;
        bool temporal, hidden, paramChangedAll;
    } const cases[] = {
        {"com.apple.motion", false, true, false},  // Motion with version 0
        {"com.apple.finalcutpro", true, false, false},
        {"com.apple.finalcutexpress", true, false, false},
        {"org.example.editor", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ScopedMainBundle bundle(std::string(c.id));
        HostApp app;
        EXPECT_EQ(app.supportsTemporalBitmaps(), c.temporal);
        EXPECT_EQ(app.supportsTemporalBitmaps(12.0), c.temporal);
        EXPECT_EQ(app.supportsHiddenParameters(), c.hidden);
        EXPECT_EQ(app.supportsDisabledParameters(), c.hidden);
        EXPECT_EQ(app.supportsGroupParameters(), c.hidden);
        EXPECT_EQ(app.upscalesFields(), c.hidden);
        EXPECT_EQ(app.parameterChangedUsableForAllParameters(), c.paramChangedAll);
        EXPECT_EQ(app.notifiesParameterChangedForGenerators(), c.paramChangedAll);
    }
}

TEST(HostApp, CapabilityAnswersComeFromTheObject) {
    CapsScript s;
    s.motion = true;  // Motion version 0: the fallback would say no temporal bitmaps
    s.temporal = true;
    s.hidden = false;
    s.groups = true;
    s.paramChangedAll = true;
    s.notifiesGenerators = false;
    ScopedCapsClass caps(s);
    ScopedMainBundle bundle(std::string("com.apple.motion"));
    {
        HostApp app;
        app.ensureCapabilities(nullptr);
        EXPECT_TRUE(app.supportsTemporalBitmaps());
        EXPECT_FALSE(app.supportsHiddenParameters());
        EXPECT_TRUE(app.supportsGroupParameters());
        EXPECT_TRUE(app.parameterChangedUsableForAllParameters());
        EXPECT_FALSE(app.notifiesParameterChangedForGenerators());
    }
    // Changing the script after registration affects HostApps created afterwards.
    // notifiesParameterChangedForGenerators is true only when both notifiesGenerators and
    // paramChangedAll are set, as app2 shows with paramChangedAll cleared.
    caps.script.notifiesGenerators = true;
    HostApp app;
    app.ensureCapabilities(nullptr);
    EXPECT_TRUE(app.notifiesParameterChangedForGenerators());
    caps.script.paramChangedAll = false;
    HostApp app2;
    app2.ensureCapabilities(nullptr);
    EXPECT_FALSE(app2.notifiesParameterChangedForGenerators());
}

// ---- the adapter's binding ------------------------------------------------

class FakeProgress : public FxProgressAPI {
public:
    // Never reports cancellation, so it only has to satisfy the protocol when placed in the
    // manager's table.
    bool updateProgress(double) override { return false; }
    bool userHasCancelled() override { return false; }
};

// A default Host has no API pointers and no tables. progressApiPending starts true, so the
// progress API has not been looked up yet. Its HostApp has not identified anything.
TEST(HostBinding, DefaultRecord) {
    Host h;
    EXPECT_EQ(h.apiManager, nullptr);
    EXPECT_EQ(h.filterObject, nullptr);
    EXPECT_EQ(h.resourcesApi, nullptr);
    EXPECT_TRUE(h.progressApiPending);
    EXPECT_FALSE(h.cancelled.load());
    EXPECT_TRUE(h.idTable.empty() && h.versionTable.empty() && h.pushButtonTable.empty());
    EXPECT_EQ(h.threadCountOverride, 0u);
    EXPECT_TRUE(h.pendingMessages.empty());
    for (const auto& level : h.progress) EXPECT_EQ(level._d, 0u);
    EXPECT_EQ(h.hostApp().kind(), HostKind::Unidentified);
}

TEST(HostBinding, SecondBindClearsCancelAndProgressState) {
    ScopedMainBundle bundle(std::string("com.apple.motion"));
    vexel_test::FakeApiManager manager;
    vexel_test::FakeResources resources;
    FakeProgress progress;
    manager.apis[FxProtocol::FxHostResourcesAPI] = &resources;
    manager.apis[FxProtocol::FxProgressAPI] = &progress;

    FxRenderInfo info;
    info.time = 12.0;
    info.scaleX = 0.5;
    FxImageInfo image;
    image.width = 640;
    // The full constructor stores the render and image information and looks up the resources API
    // from the manager. temporalImages is false because Motion with version 0 and no capabilities
    // object has no temporal bitmaps.
    Host h(&manager, nullptr, info, image);
    EXPECT_EQ(h.apiManager, &manager);
    EXPECT_EQ(h.resourcesApi, &resources);
    EXPECT_EQ(h.renderInfo, info);
    EXPECT_EQ(h.imageInfo, image);
    EXPECT_FALSE(h.temporalImages);  // Motion, version 0, no capabilities object
    EXPECT_EQ(h.capabilities(), nullptr);

    // What a render leaves behind.
    h.cancelled = true;
    h.progressApi = &progress;
    h.progressApiPending = false;
    h.threadCountOverride = 3;
    h.progress[1] = {2, 5, 1, false};
    std::uint32_t pixel = 0;
    FxImageInfo one;
    one.width = one.height = 1;
    one.depth = 8;
    // A real 1×1 8-bit bitmap, owned through FxRef, so the image pointers are non-null before the
    // rebind clears them.
    FxRef<FxBitmap> bitmap = FxRef<FxBitmap>::adopt(FxBitmap::create(one, 4, &pixel));
    ASSERT_TRUE(bitmap);
    h.inputImage = h.outputImage = bitmap.get();

    // Removing the resources API before the short bind shows that bindHost looks it up again
    // rather than keeping the old pointer. The bind clears the cancel flag, the progress API, and
    // the input and output images, but keeps the thread override, the progress levels and the
    // render information.
    manager.apis.erase(FxProtocol::FxHostResourcesAPI);
    h.bindHost(&manager, nullptr);
    EXPECT_FALSE(h.cancelled.load());
    EXPECT_EQ(h.progressApi, nullptr);
    EXPECT_TRUE(h.progressApiPending);
    EXPECT_EQ(h.inputImage, nullptr);
    EXPECT_EQ(h.outputImage, nullptr);
    EXPECT_EQ(h.resourcesApi, nullptr);  // asked again at every bind
    EXPECT_EQ(h.threadCountOverride, 3u);
    EXPECT_EQ(h.progress[1]._n, 2u);
    EXPECT_EQ(h.renderInfo, info);  // the short bind leaves the render information
}

TEST(HostBinding, CapabilitiesMadeOnceAndAskedForTemporalBitmaps) {
    CapsScript s;
    s.temporal = true;
    ScopedCapsClass caps(s);
    vexel_test::FakeApiManager manager;
    Host h;
    h.bindHost(&manager, nullptr);
    h.bindHost(&manager, nullptr);
    // Two binds produce only one capabilities object. temporalImages is then taken from that
    // object's temporal answer.
    EXPECT_EQ(caps.made, 1);
    EXPECT_NE(h.capabilities(), nullptr);
    EXPECT_TRUE(h.temporalImages);
}

// Band renders on the host's workers ask for channel orders, and so identify
// the host, all at once: every thread gets the one answer (ThreadSanitizer
// builds also check that they only read).
TEST(HostBinding, ConcurrentIdentificationGivesOneAnswer) {
    struct Case {
        const char* what;
        std::optional<std::string> bundle;
        bool capabilities;
        HostKind kind;
        std::uint64_t byteOrder, floatOrder;  // 8-bit word 0, 32-bit word 2
    } const cases[] = {
        {"no main bundle", std::nullopt, false, HostKind::Unidentified, kChannelOrderRGBA, kChannelOrderARGB},
        {"Final Cut bundle", "com.apple.finalcut", false, HostKind::FinalCutPro, kChannelOrderARGB,
         kChannelOrderRGBA},
        {"Motion capabilities", "com.apple.motion", true, HostKind::Motion, kChannelOrderARGB, kChannelOrderARGB},
    };
    // Eight threads start together through the latch and each run 200 rounds. Every mismatch in
    // kind, family or channel order is counted in one atomic. The alternation (t + i) % 2 means
    // identification is triggered from the channel-order path in some rounds and from identifyHost
    // in others. The three cases give distinct byte and float orders, so a thread that saw a
    // half-identified host would be caught.
    constexpr int kThreads = 8, kRounds = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CapsScript script;
        script.motion = true;
        std::optional<ScopedCapsClass> capsClass;
        if (c.capabilities) capsClass.emplace(script);
        ScopedMainBundle bundle(c.bundle);
        vexel_test::FakeApiManager manager;
        Host h;
        h.bindHost(&manager, nullptr);
        ASSERT_EQ(h.capabilities() != nullptr, c.capabilities);

        HostImageInfo bytes, floats;
        bytes.depth = 8;
        bytes.imageKind = kFxImageTypeBitmap;
        floats.depth = 32;
        floats.imageKind = kFxImageTypeBitmap;
        floats.channelOrder = 2;
        std::atomic<int> wrong{0};
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                for (int i = 0; i < kRounds; ++i) {
                    // Half the threads ask for the channel order first.
                    const bool byOrder = (t + i) % 2 == 0;
                    if (byOrder && hostChannelOrderCode(&h.hostApp(), bytes, false) != c.byteOrder) ++wrong;
                    if (h.identifyHost() != h.family() || h.kind() != c.kind) ++wrong;
                    if (hostChannelOrderCode(&h.hostApp(), floats, false) != c.floatOrder) ++wrong;
                    if (!byOrder && hostChannelOrderCode(&h.hostApp(), bytes, false) != c.byteOrder) ++wrong;
                }
            });
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(wrong.load(), 0);
        EXPECT_EQ(h.kind(), c.kind);
    }
}

}  // namespace
