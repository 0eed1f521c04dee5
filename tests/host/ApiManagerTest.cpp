// The reference host as API manager: switchable protocols, strict versions,
// the capabilities class and the application bundle.
#include <gtest/gtest.h>

#include "host/ReferenceHost.h"
#include "platform/fxplug/FxPlug.h"

namespace {

using RefHost::ReferenceHost;

// Lists each protocol once. The static_assert ties the list's length to kFxProtocolCount, so a new
// protocol left out of the list fails to compile.
constexpr FxProtocol kAll[] = {
    FxProtocol::FxParameterCreationAPI,   FxProtocol::FxParameterCreationAPI_v2,
    FxProtocol::FxParameterCreationAPI_v4, FxProtocol::FxParameterRetrievalAPI,
    FxProtocol::FxParameterRetrievalAPI_v2, FxProtocol::FxParameterSettingAPI,
    FxProtocol::FxParameterSettingAPI_v2, FxProtocol::FxVersioningAPI,
    FxProtocol::FxKeyframeAPI,           FxProtocol::FxHostResourcesAPI,
    FxProtocol::FxProgressAPI,           FxProtocol::FxWindowAPI,
    FxProtocol::FxTemporalImageAPI,
};
static_assert(std::size(kAll) == kFxProtocolCount);

TEST(ApiManager, ProtocolSwitchedOffAnswersNullAndTheOthersStay) {
    // A fresh host for each protocol keeps one switch-off from carrying into the next iteration.
    for (const FxProtocol off : kAll) {
        ReferenceHost host;
        host.setAvailable(off, false);
        for (const FxProtocol p : kAll) {
            if (p == off)
                EXPECT_EQ(host.apiForProtocol(p), nullptr) << FxProtocolName(p);
            else
                EXPECT_NE(host.apiForProtocol(p), nullptr) << FxProtocolName(p) << " with " << FxProtocolName(off)
                                                           << " off";
        }
        // The single request made in the inner loop is counted even though it was answered with
        // null.
        EXPECT_EQ(host.apiRequests(off), 1u);
        host.setAvailable(off, true);
        EXPECT_NE(host.apiForProtocol(off), nullptr);
    }
    ReferenceHost host;
    // Switching everything off makes every request answer null.
    host.setAllAvailable(false);
    for (const FxProtocol p : kAll) EXPECT_EQ(host.apiForProtocol(p), nullptr);
}

TEST(ApiManager, TypedObjectsAndVersionsAreSeparate) {
    ReferenceHost host;
    EXPECT_NE(FxApiFor<FxParameterCreationAPI_v4>(&host), nullptr);
    EXPECT_NE(FxApiFor<FxParameterRetrievalAPI_v2>(&host), nullptr);
    EXPECT_NE(FxApiFor<FxParameterSettingAPI_v2>(&host), nullptr);
    EXPECT_NE(FxApiFor<FxHostResourcesAPI>(&host), nullptr);
    EXPECT_NE(FxApiFor<FxKeyframeAPI>(&host), nullptr);
    // A host without the later versions gives an object that is only the first one.
    host.setAvailable(FxProtocol::FxParameterCreationAPI_v2, false);
    host.setAvailable(FxProtocol::FxParameterCreationAPI_v4, false);
    auto* v1 = FxApiFor<FxParameterCreationAPI>(&host);
    ASSERT_NE(v1, nullptr);
    EXPECT_EQ(dynamic_cast<FxParameterCreationAPI_v2*>(v1), nullptr);
    EXPECT_EQ(FxApiFor<FxParameterCreationAPI_v2>(&host), nullptr);
    // With their v2 protocols still on, the first-version retrieval and setting objects are still
    // not v2 objects, so each version is served as an object of its own.
    EXPECT_EQ(dynamic_cast<FxParameterRetrievalAPI_v2*>(FxApiFor<FxParameterRetrievalAPI>(&host)), nullptr);
    EXPECT_EQ(dynamic_cast<FxParameterSettingAPI_v2*>(FxApiFor<FxParameterSettingAPI>(&host)), nullptr);
}

TEST(ApiManager, VersioningAnswersTheScriptedVersion) {
    ReferenceHost host;
    auto* versioning = FxApiFor<FxVersioningAPI>(&host);
    ASSERT_NE(versioning, nullptr);
    EXPECT_EQ(versioning->versionAtCreation(), 0u);
    host.setVersionAtCreation(1);
    EXPECT_EQ(versioning->versionAtCreation(), 1u);
}

TEST(Capabilities, AbsentByDefaultPresentWithScriptedAnswers) {
    ReferenceHost host;
    // Capabilities are absent until setCapabilitiesPresent(true), so creation returns null.
    EXPECT_EQ(FxNewHostCapabilities(&host), nullptr);

    RefHost::CapabilityAnswers a;
    a.hostIsMotion = true;
    a.hostVersionNumber = 0x03000000;
    a.respondsToHostIsFCE = false;
    a.formatsFloatRGBABitmapsAsARGB = true;
    host.capabilities().setAnswers(a);
    // The answers are set before presence is switched on and before the object is created.
    host.setCapabilitiesPresent(true);
    FxHostCapabilities* caps = FxNewHostCapabilities(&host);
    ASSERT_NE(caps, nullptr);
    // The capabilities records the manager that was passed to the last creation.
    EXPECT_EQ(host.capabilities().lastManager(), &host);
    EXPECT_TRUE(caps->hostIsMotion());
    EXPECT_FALSE(caps->hostIsFCP());
    // respondsToHostIsFCE false makes only that selector unanswered, while hostIsMotion still
    // responds.
    EXPECT_FALSE(caps->respondsToSelector("hostIsFCE"));
    EXPECT_TRUE(caps->respondsToSelector("hostIsMotion"));
    EXPECT_EQ(caps->hostVersionNumber(), 0x03000000u);
    EXPECT_TRUE(caps->formatsFloatRGBABitmapsAsARGB());
    // objectsAlive falls back to 0 on release, while objectsMade keeps counting every object ever
    // created.
    EXPECT_EQ(host.capabilities().objectsAlive(), 1u);
    caps->release();
    EXPECT_EQ(host.capabilities().objectsAlive(), 0u);
    EXPECT_EQ(host.capabilities().objectsMade(), 1u);

    // refuseInit makes creation fail even while the class is present.
    a.refuseInit = true;
    host.capabilities().setAnswers(a);
    EXPECT_EQ(FxNewHostCapabilities(&host), nullptr);
    host.setCapabilitiesPresent(false);
    // Once presence is off, looking the class up by name fails.
    EXPECT_EQ(FxClassFromString(kFxHostCapabilitiesClassName), nullptr);
}

TEST(Capabilities, ClassLeavesWithItsHost) {
    {
        // The class is registered only while a host with capabilities present exists, and
        // destroying that host removes it.
        ReferenceHost host;
        host.setCapabilitiesPresent(true);
        EXPECT_NE(FxClassFromString(kFxHostCapabilitiesClassName), nullptr);
    }
    EXPECT_EQ(FxClassFromString(kFxHostCapabilitiesClassName), nullptr);
}

TEST(ApplicationBundle, IdentifierAndVersionAndRestore) {
    // Kept so the test can check that destroying the host restores whatever main bundle was there
    // before.
    const auto before = Foundation::Bundle::mainBundle();
    {
        ReferenceHost host;
        host.setApplicationBundle("COM.APPLE.FINALCUT", "10.1.3");
        auto main = Foundation::Bundle::mainBundle();
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->bundleIdentifier(), "COM.APPLE.FINALCUT");
        EXPECT_EQ(main->shortVersion(), "10.1.3");
        // nullopt keeps a main bundle but with no identifier and no version, whereas
        // removeApplicationBundle removes the bundle altogether.
        host.setApplicationBundle(std::nullopt);
        ASSERT_NE(Foundation::Bundle::mainBundle(), nullptr);
        EXPECT_FALSE(Foundation::Bundle::mainBundle()->bundleIdentifier().has_value());
        EXPECT_FALSE(Foundation::Bundle::mainBundle()->shortVersion().has_value());
        host.removeApplicationBundle();
        EXPECT_EQ(Foundation::Bundle::mainBundle(), nullptr);
    }
    EXPECT_EQ(Foundation::Bundle::mainBundle(), before);
}

}  // namespace
