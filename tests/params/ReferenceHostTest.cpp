// The parameter sets, host identification and binding against the reference host.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "OVCommon/OVBase/FxParameters.h"
#include "OVCommon/OVBase/OVHost.h"
#include "host/ReferenceHost.h"
#include "tests/params/EffectParams.h"

namespace {

using namespace OV::Host::FxPlug;
using RefHost::ParamOp;

constexpr FxParamId kEffectIds[] = {1, 2, 3, 4};
constexpr ParamVersion kEffectVersions[] = {{1, 4}, {0, 0}};

// Each test gets a fresh ReferenceHost, so parameters, refusals, availability and capability
// answers set in one test never reach another.
class ReferenceHostTest : public ::testing::Test {
protected:
    // The effect's parameters created in the host, the way the adapter makes them.
    void createEffect() {
        // Declares the effect's parameters into a set, then has the host create them. An ASSERT in
        // this helper only leaves the helper, so a failed creation still lets the calling test
        // continue.
        Parameters p(&host, kEffectIds, kEffectVersions, {}, 0.0);
        vexel_test::declareEffectParameters(p);
        ASSERT_TRUE(createHostParameters(&host, p, nullptr));
    }
    std::unique_ptr<Parameters> effectSet(double time) {
        // Builds a new set over the parameters the host already holds, reading at the given time.
        // Tests call this again after changing the host so that the set they read sees the change.
        auto p = std::make_unique<Parameters>(&host, kEffectIds, kEffectVersions, PushButtonTable{}, time);
        vexel_test::declareEffectParameters(*p);
        return p;
    }

    RefHost::ReferenceHost host;
};

// Set indices map to kEffectIds in order: index 0 is id 1 and index 3 is id 4, as the reads below
// show.
TEST_F(ReferenceHostTest, EffectParametersCreatedAndReadAtTheFramesTime) {
    createEffect();
    ASSERT_EQ(host.parameters().size(), 4u);
    const auto time = host.parameters().parameter(1);
    ASSERT_TRUE(time);
    EXPECT_EQ(time->kind, RefHost::ParamKind::FloatSlider);
    EXPECT_EQ(time->name, "Vexel Time");
    EXPECT_EQ(time->flags, 0x01u);
    EXPECT_EQ(time->parameterMin, 1.0);
    EXPECT_EQ(time->delta, 0.01);
    EXPECT_EQ(host.parameters().parameter(3)->kind, RefHost::ParamKind::Toggle);

    // Keyframes on id 1 go from 10 at time 0 to 20 at time 10. Reading at time 5 gives the
    // midpoint 15, and setTime(10) gives 20.
    ASSERT_TRUE(host.parameters().setKeyframe(1, 0, 0.0, 10.0));
    ASSERT_TRUE(host.parameters().setKeyframe(1, 0, 10.0, 20.0));
    ASSERT_TRUE(host.parameters().setValue(4, 0, 1.0));
    auto p = effectSet(5.0);
    EXPECT_EQ(p->getFloat(0), 15.0);
    EXPECT_TRUE(p->getBool(3));
    EXPECT_FALSE(p->getBool(2));
    p->setTime(10.0);
    EXPECT_EQ(p->getFloat(0), 20.0);

    p->setFloat(150, 0);  // the FxPlug set does not clamp; the host holds what it was sent
    // One SetFloat call is recorded against id 1 for the write to index 0, so the out-of-range
    // value did reach the host.
    EXPECT_EQ(host.parameters().calls(ParamOp::SetFloat, 1), 1u);
}

TEST_F(ReferenceHostTest, RefusedReadsAndWritesCarryTheirTexts) {
    createEffect();
    auto p = effectSet(0.0);
    struct Case {
        ParamOp op;
        std::function<void()> call;
        const char* text;
    } const cases[] = {
        {ParamOp::GetFloat, [&] { p->getFloat(0); }, "getFloatValue failed"},
        {ParamOp::GetBool, [&] { p->getBool(3); }, "getBoolValue failed"},
        {ParamOp::SetFloat, [&] { p->setFloat(2, 1); }, "setFloatValue failed"},
        {ParamOp::SetBool, [&] { p->setBool(true, 2); }, "setBoolValue failed"},
        {ParamOp::GetFlags, [&] { p->setVisible(false, 0); }, "getParameterFlags failed"},
        {ParamOp::SetFlags, [&] { p->setVisible(false, 0); }, "setParameterFlags failed"},
    };
    // Refusals are cleared before each case so that only that case's operation fails. setVisible
    // first reads the flags and then writes them, so refusing GetFlags makes it fail at the read
    // and refusing SetFlags makes it fail at the write.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        host.parameters().clearRefusals();
        host.parameters().refuse(c.op);
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
    host.parameters().clearRefusals();
    // With the retrieval API withdrawn, a set built afterwards fails its reads with the same
    // exception type.
    host.setAvailable(FxProtocol::FxParameterRetrievalAPI, false);
    auto bare = effectSet(0.0);
    EXPECT_THROW(bare->getFloat(0), std::invalid_argument);
}

TEST_F(ReferenceHostTest, SetVisibleKeepsTheOtherFlags) {
    createEffect();
    auto p = effectSet(0.0);
    p->setVisible(false, 0);
    // Hiding turns the flags from 0x1 into 0x5, so it sets 0x4 and keeps 0x1. Showing clears 0x4
    // again.
    EXPECT_EQ(host.parameters().parameter(1)->flags, 0x5u);
    p->setVisible(true, 0);
    EXPECT_EQ(host.parameters().parameter(1)->flags, 0x1u);
}

TEST_F(ReferenceHostTest, CreationRefusedOnceAnswersNo) {
    // Only creation of id 2 is refused, so a single failure makes the whole call answer false.
    host.parameters().refuse(ParamOp::Create, FxParamId{2});
    Parameters p(&host, kEffectIds, kEffectVersions, {}, 0.0);
    vexel_test::declareEffectParameters(p);
    EXPECT_FALSE(createHostParameters(&host, p, nullptr));
    EXPECT_EQ(host.parameters().size(), 3u);  // the others were still created
}

TEST_F(ReferenceHostTest, VersionAtCreationAndCapabilitiesObjects) {
    host.setVersionAtCreation(0);
    host.setCapabilitiesPresent(true);
    RefHost::CapabilityAnswers a;
    a.hostIsMotion = true;
    a.hostVersionNumber = 2u << 24;  // Motion 2 reporting 0: not believed
    host.capabilities().setAnswers(a);
    // With the host reporting 0 and a Motion major version of 2, the set reports kNewestVersion.
    // With major version 3, the reported 0 is kept.
    EXPECT_EQ(effectSet(0.0)->versionAtCreation(), kNewestVersion);
    a.hostVersionNumber = 3u << 24;
    host.capabilities().setAnswers(a);
    EXPECT_EQ(effectSet(0.0)->versionAtCreation(), 0u);
    EXPECT_EQ(host.capabilities().objectsAlive(), 0u);  // each one released

    // Without a capabilities object, the host's version-at-creation value of 1 is passed through
    // unchanged.
    host.setCapabilitiesPresent(false);
    host.setVersionAtCreation(1);
    EXPECT_EQ(effectSet(0.0)->versionAtCreation(), 1u);
}

TEST_F(ReferenceHostTest, IdentificationWithAndWithoutTheCapabilitiesClass) {
    struct Case {
        const char* id;
        HostKind withoutClass;
    } const cases[] = {
        {"com.apple.finalcut", HostKind::FinalCutPro},
        {"com.apple.FINALCUTPRO", HostKind::FinalCutPro},
        {"com.apple.finalcutexpress", HostKind::FinalCutExpress},
        {"Com.Apple.FinalCutTrial", HostKind::FinalCutPro},
        {"com.apple.motion", HostKind::Motion},
        {"COM.APPLE.MOTIONAPP", HostKind::Motion},
        {"org.example.other", HostKind::Unidentified},
    };
    // Motion answers are used whenever the capabilities object is present.
    RefHost::CapabilityAnswers motion;
    motion.hostIsMotion = true;
    motion.hostVersionNumber = 0x05100000;
    host.capabilities().setAnswers(motion);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        host.setApplicationBundle(std::string(c.id), std::string("10.1.3"));
        // Without the class, the kind comes from the bundle id, matched regardless of case, and
        // the version stays 0.
        host.setCapabilitiesPresent(false);
        {
            Host h(&host, nullptr);
            EXPECT_EQ(h.capabilities(), nullptr);
            h.identifyHost();
            EXPECT_EQ(h.kind(), c.withoutClass);
            EXPECT_EQ(h.version(), 0u);
        }
        host.setCapabilitiesPresent(true);
        {
            Host h(&host, nullptr);
            ASSERT_NE(h.capabilities(), nullptr);
            h.identifyHost();
            // With the class present, only these two ids are reported as Final Cut Pro, carrying
            // the bundle version 10.1.3 packed as 0x0A130000. Every other id, including the
            // Express and upper-case ones, takes the Motion answer 0x05100000.
            const bool fcpOnMotion = std::string(c.id) == "com.apple.finalcut" ||
                                     std::string(c.id) == "Com.Apple.FinalCutTrial";
            EXPECT_EQ(h.kind(), fcpOnMotion ? HostKind::FinalCutPro : HostKind::Motion);
            EXPECT_EQ(h.version(), fcpOnMotion ? 0x0A130000u : 0x05100000u);
        }
        // Each Host must have released the capabilities objects it obtained by the time its scope
        // ends.
        EXPECT_EQ(host.capabilities().objectsAlive(), 0u);
    }
}

TEST_F(ReferenceHostTest, BindingAgainAfterACancel) {
    Host h;
    h.bindHost(&host, nullptr);
    ASSERT_NE(h.resourcesApi, nullptr);
    EXPECT_EQ(h.resourcesApi->numberOfCores(), host.numberOfCores());
    h.cancelled = true;
    // A non-null progress API and a cleared pending flag make the reset by the second bind
    // visible.
    h.progressApi = FxApiFor<FxProgressAPI>(&host);
    h.progressApiPending = false;
    host.setAvailable(FxProtocol::FxHostResourcesAPI, false);
    // The second bind clears the cancel flag, drops the progress API and marks it pending again.
    // It also drops the resources API, which the host no longer offers.
    h.bindHost(&host, nullptr, FxRenderInfo{});
    EXPECT_FALSE(h.cancelled.load());
    EXPECT_EQ(h.progressApi, nullptr);
    EXPECT_TRUE(h.progressApiPending);
    EXPECT_EQ(h.resourcesApi, nullptr);
}

}  // namespace
