// The reference host's parameters through the FxPlug interfaces: creation,
// typed reads and writes, keyframes, buttons, counters and refusals.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "host/HostBitmap.h"
#include "host/ReferenceHost.h"
#include "platform/fxplug/FxPlug.h"

namespace {

using RefHost::ParamKind;
using RefHost::ParamOp;

// Each test gets its own host. SetUp fetches the four parameter interfaces, and if any of them is
// missing the assertion ends the test before it can use a null pointer.
class Parameters : public ::testing::Test {
protected:
    void SetUp() override {
        create = FxApiFor<FxParameterCreationAPI_v4>(&host);
        get = FxApiFor<FxParameterRetrievalAPI_v2>(&host);
        set = FxApiFor<FxParameterSettingAPI_v2>(&host);
        keys = FxApiFor<FxKeyframeAPI>(&host);
        ASSERT_TRUE(create && get && set && keys);
    }
    // The effect's kinds of parameter, ids 1-4, plus a colour, a point, a string and an image.
    void createSet() {
        // The arguments are id 1, default 0.5, parameter range 0 to 10, slider range 0 to 5, delta
        // 0.01 and flags 0x01, which CreatedWithKindRangesAndFlags reads back.
        ASSERT_TRUE(create->addFloatSlider("Vexel Time", 1, 0.5, 0, 10, 0, 5, 0.01, 0x01));
        ASSERT_TRUE(create->addIntSlider("Random Vexel", 2, 7, 0, 100, 0, 50, 1, 0));
        ASSERT_TRUE(create->addToggleButton("Unmasked", 3, false, 0));
        // The bounds are the largest finite float, written as doubles.
        ASSERT_TRUE(create->addAngleSlider("Angle", 4, 0.25, -3.4028234663852886e+38, 3.4028234663852886e+38, 0x100));
        ASSERT_TRUE(create->addColorParameter("Colour", 5, 0.1, 0.2, 0.3, 0));
        ASSERT_TRUE(create->addPointParameter("Centre", 6, 0.5, 0.25, 0));
        ASSERT_TRUE(create->addStringParameter("Label", 7, "default", 0));
        ASSERT_TRUE(create->addImageReference("Matte", 8, 0));
        // The default of the popup is the entry index 1, which reads back through getIntValue.
        ASSERT_TRUE(create->addPopupMenu("Mode", 9, 1, {"A", "B", "C"}, 0));
    }

    RefHost::ReferenceHost host;
    FxParameterCreationAPI_v4* create = nullptr;
    FxParameterRetrievalAPI_v2* get = nullptr;
    FxParameterSettingAPI_v2* set = nullptr;
    FxKeyframeAPI* keys = nullptr;
};

// Creation checks: groups have to be opened before they are closed, ids have to be new and
// nonzero, and each parameter keeps the kind, name, ranges and flags it was created with.
TEST_F(Parameters, CreatedWithKindRangesAndFlags) {
    createSet();
    ASSERT_TRUE(create->startParameterSubGroup("Group", 20, 0));
    ASSERT_TRUE(create->endParameterSubGroup());
    EXPECT_FALSE(create->endParameterSubGroup());              // no open group
    EXPECT_FALSE(create->addToggleButton("Again", 3, true, 0));  // id taken
    EXPECT_FALSE(create->addToggleButton("Zero", 0, true, 0));   // ids start at 1
    // The group takes an id of its own, 20. The refused duplicate and the refused zero id add
    // nothing.
    EXPECT_EQ(host.parameters().ids(), (std::vector<FxParamId>{1, 2, 3, 4, 5, 6, 7, 8, 9, 20}));

    const auto time = host.parameters().parameter(1);
    ASSERT_TRUE(time);
    EXPECT_EQ(time->kind, ParamKind::FloatSlider);
    EXPECT_EQ(time->name, "Vexel Time");
    EXPECT_EQ(time->flags, 0x01u);
    EXPECT_EQ(time->parameterMax, 10);
    EXPECT_EQ(time->sliderMax, 5);
    EXPECT_EQ(time->delta, 0.01);
    EXPECT_EQ(host.parameters().parameter(9)->menuEntries, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(host.parameters().parameter(4)->flags, 0x100u);
}

// Each getter returns whether it succeeded and writes through its reference argument, so each &&
// checks both the answer and the value.
TEST_F(Parameters, TypedReadsAndWritesRoundTrip) {
    createSet();
    double d = 0, r = 0, g = 0, b = 0, x = 0, y = 0;
    std::int32_t i = 0;
    bool flag = true;
    std::string s;
    EXPECT_TRUE(get->getFloatValue(d, 1, 0) && d == 0.5);
    EXPECT_TRUE(get->getIntValue(i, 2, 0) && i == 7);
    EXPECT_TRUE(get->getBoolValue(flag, 3, 0) && !flag);
    EXPECT_TRUE(get->getFloatValue(d, 4, 0) && d == 0.25);
    EXPECT_TRUE(get->getRedValue(r, g, b, 5, 0) && r == 0.1 && g == 0.2 && b == 0.3);
    EXPECT_TRUE(get->getXValue(x, y, 6, 0) && x == 0.5 && y == 0.25);
    EXPECT_TRUE(get->getStringParameterValue(s, 7) && s == "default");
    EXPECT_TRUE(get->getIntValue(i, 9, 0) && i == 1);

    EXPECT_TRUE(set->setFloatValue(150, 1, 0));  // the host keeps what it is sent
    EXPECT_TRUE(set->setIntValue(-3, 2, 0));
    EXPECT_TRUE(set->setBoolValue(true, 3, 0));
    EXPECT_TRUE(set->setRedValue(1, 0.5, 0, 5, 0));
    EXPECT_TRUE(set->setXValue(-1, 2, 6, 0));
    EXPECT_TRUE(set->setStringParameterValue("new", 7));
    // Parameter 1 has no keyframes, so a read at time 99 gives back the 150 written at time 0.
    EXPECT_TRUE(get->getFloatValue(d, 1, 99) && d == 150);
    EXPECT_TRUE(get->getIntValue(i, 2, 0) && i == -3);
    EXPECT_TRUE(get->getBoolValue(flag, 3, 0) && flag);
    EXPECT_TRUE(get->getRedValue(r, g, b, 5, 0) && r == 1 && g == 0.5 && b == 0);
    EXPECT_TRUE(get->getXValue(x, y, 6, 0) && x == -1 && y == 2);
    EXPECT_TRUE(get->getStringParameterValue(s, 7) && s == "new");

    // Flags: hide and show.
    FxParamFlags f = 0;
    // Creation flags 0x1; OR-ing in the hidden flag reads back as 0x5, so that flag is bit 0x4
    // here.
    EXPECT_TRUE(get->getParameterFlags(f, 1) && f == 0x1);
    EXPECT_TRUE(set->setParameterFlags(f | kFxParameterFlagHidden, 1));
    EXPECT_TRUE(get->getParameterFlags(f, 1) && f == 0x5);
}

// A read or write that names the wrong kind or an unknown id fails and leaves the caller's
// variable as it was.
TEST_F(Parameters, WrongKindOrUnknownIdAnswersNoAndLeavesOutValues) {
    createSet();
    double d = -7;
    std::int32_t i = -7;
    bool flag = true;
    std::string s = "keep";
    EXPECT_FALSE(get->getFloatValue(d, 2, 0));  // an int parameter
    EXPECT_FALSE(get->getIntValue(i, 1, 0));
    EXPECT_FALSE(get->getBoolValue(flag, 42, 0));
    EXPECT_FALSE(get->getStringParameterValue(s, 1));
    EXPECT_EQ(d, -7);
    EXPECT_EQ(i, -7);
    EXPECT_TRUE(flag);
    EXPECT_EQ(s, "keep");
    // Parameter 3 is a toggle, so a float write to it is refused.
    EXPECT_FALSE(set->setFloatValue(1, 3, 0));
    EXPECT_FALSE(set->setParameterFlags(0, 42));
}

TEST_F(Parameters, RefusedReadAnswersNoAndIsCounted) {
    createSet();
    // The second read of parameter 1 and every later one is refused.
    host.parameters().refuse(ParamOp::GetFloat, 1, /*after*/ 1);
    double d = -1;
    EXPECT_TRUE(get->getFloatValue(d, 1, 0));
    d = -1;
    EXPECT_FALSE(get->getFloatValue(d, 1, 0));
    EXPECT_EQ(d, -1);
    EXPECT_FALSE(get->getFloatValue(d, 1, 0));
    EXPECT_TRUE(get->getFloatValue(d, 4, 0));  // another id is not touched
    // Refused calls are still counted: 3 calls on id 1, of which 2 were refused, and 4 GetFloat
    // calls in all once the read of id 4 is added.
    EXPECT_EQ(host.parameters().calls(ParamOp::GetFloat, 1), 3u);
    EXPECT_EQ(host.parameters().refusals(ParamOp::GetFloat, 1), 2u);
    EXPECT_EQ(host.parameters().calls(ParamOp::GetFloat), 4u);
    EXPECT_EQ(host.parameters().totalReads(), 4u);

    // A single refusal of any id, then success again.
    host.parameters().clearRefusals();
    // No id means any id. The exhausted-count argument of 1 limits this to a single refusal: the
    // first write fails and the second succeeds.
    host.parameters().refuse(ParamOp::SetBool, std::nullopt, 0, 1);
    EXPECT_FALSE(set->setBoolValue(true, 3, 0));
    EXPECT_TRUE(set->setBoolValue(true, 3, 0));

    // Creation can be refused too.
    host.parameters().refuse(ParamOp::Create, 30);
    EXPECT_FALSE(create->addToggleButton("Refused", 30, true, 0));
    // A refused creation leaves no parameter behind under id 30.
    EXPECT_FALSE(host.parameters().has(30));

    // resetCounters sets the read counters back to zero.
    host.parameters().resetCounters();
    EXPECT_EQ(host.parameters().totalReads(), 0u);
}

TEST_F(Parameters, KeyframedValuesInterpolate) {
    createSet();
    auto& store = host.parameters();
    // Float: linear between keyframes, held before the first and after the last.
    ASSERT_TRUE(store.setKeyframe(1, 0, 10, 1.0));
    ASSERT_TRUE(store.setKeyframe(1, 0, 20, 3.0));
    struct Case { double time; double value; };
    // Traced: 15 lies halfway between 10 and 20, giving 1 + 0.5 × 2 = 2; 17.5 gives 1 + 0.75 × 2 =
    // 2.5; times 0 and 99 hold the first and last values.
    for (const Case c : {Case{0, 1.0}, Case{10, 1.0}, Case{15, 2.0}, Case{17.5, 2.5}, Case{20, 3.0}, Case{99, 3.0}}) {
        double d = 0;
        ASSERT_TRUE(get->getFloatValue(d, 1, c.time));
        EXPECT_DOUBLE_EQ(d, c.value) << "time " << c.time;
    }
    // Toggle and int: steps.
    ASSERT_TRUE(store.setKeyframe(3, 0, 10, 1));
    ASSERT_TRUE(store.setKeyframe(3, 0, 20, 0));
    ASSERT_TRUE(store.setKeyframe(2, 0, 0, 10));
    ASSERT_TRUE(store.setKeyframe(2, 0, 10, 20));
    bool flag = false;
    std::int32_t i = 0;
    // A step holds the earlier keyframe's value right up to the next keyframe's time: 19.9 still
    // gives 1, while 20 gives 0, and 9.99 gives 10 for the int.
    EXPECT_TRUE(get->getBoolValue(flag, 3, 19.9) && flag);
    EXPECT_TRUE(get->getBoolValue(flag, 3, 20) && !flag);
    EXPECT_TRUE(get->getIntValue(i, 2, 9.99) && i == 10);
    EXPECT_TRUE(get->getIntValue(i, 2, 10) && i == 20);
    // Colour channels interpolate each on its own.
    ASSERT_TRUE(store.setKeyframe(5, 0, 0, 0.0));
    ASSERT_TRUE(store.setKeyframe(5, 0, 4, 1.0));
    double r = 0, g = 0, b = 0;
    EXPECT_TRUE(get->getRedValue(r, g, b, 5, 1));
    EXPECT_DOUBLE_EQ(r, 0.25);
    EXPECT_EQ(g, 0.2);
    // A write to an animated channel sets a keyframe at its time.
    EXPECT_TRUE(set->setFloatValue(5.0, 1, 30));
    double d = 0;
    EXPECT_TRUE(get->getFloatValue(d, 1, 25) && d == 4.0);
}

TEST_F(Parameters, KeyframeInterface) {
    createSet();
    std::uint32_t channels = 0;
    // The float has one channel, the colour three, the point two and the image reference none; an
    // unknown id is not answered with kFxStatusOk.
    EXPECT_EQ(keys->channelCount(channels, 1), kFxStatusOk);
    EXPECT_EQ(channels, 1u);
    EXPECT_EQ(keys->channelCount(channels, 5), kFxStatusOk);
    EXPECT_EQ(channels, 3u);
    EXPECT_EQ(keys->channelCount(channels, 6), kFxStatusOk);
    EXPECT_EQ(channels, 2u);
    EXPECT_EQ(keys->channelCount(channels, 8), kFxStatusOk);
    EXPECT_EQ(channels, 0u);
    EXPECT_NE(keys->channelCount(channels, 42), kFxStatusOk);

    bool has = true;
    // param reports through has whether channel 0 holds a keyframe at time 12.
    EXPECT_EQ(keys->param(1, 0, has, 12), kFxStatusOk);
    EXPECT_FALSE(has);
    FxKeyframe k;
    k.time = 12;
    // A float keyframe carries the bit pattern of its double in the 64-bit value word.
    k.value = std::bit_cast<std::uint64_t>(2.5);
    EXPECT_EQ(keys->addKeyframe(k, 1, 0), kFxStatusOk);
    EXPECT_EQ(keys->param(1, 0, has, 12), kFxStatusOk);
    EXPECT_TRUE(has);
    EXPECT_NE(keys->param(1, 1, has, 12), kFxStatusOk);  // no second channel
    double d = 0;
    // The only keyframe is at time 12, so a read at time 0 is held at its 2.5.
    EXPECT_TRUE(get->getFloatValue(d, 1, 0) && d == 2.5);
    // A toggle's value word is a bool in its low byte.
    FxKeyframe t;
    t.time = 3;
    t.value = 0x100;  // low byte 0
    EXPECT_EQ(keys->addKeyframe(t, 3, 0), kFxStatusOk);
    // 0x100 has a low byte of 0, so the toggle reads 0 at time 3.
    EXPECT_EQ(host.parameters().valueAt(3, 0, 3), 0.0);
    // Each keyframe added through the interface is recorded with its parameter id: two so far, the
    // first on parameter 1.
    ASSERT_EQ(host.parameters().addedKeyframes().size(), 2u);
    EXPECT_EQ(host.parameters().addedKeyframes()[0].first, 1u);
    EXPECT_EQ(host.parameters().addedKeyframes()[0].second.kind, 2u);

    // With only the operation given, the same call that succeeded above is now refused.
    host.parameters().refuse(ParamOp::AddKeyframe);
    EXPECT_NE(keys->addKeyframe(k, 1, 0), kFxStatusOk);
}

// createSet is not called here, so ids 1000 and 11 are free.
TEST_F(Parameters, HelpAndPushButtonsRunTheirActions) {
    int about = 0, push = 0;
    ASSERT_TRUE(create->addHelpButton("About", 1000, [&] { ++about; }, 0x31));
    ASSERT_TRUE(create->addPushButton("Reset", 11, [&] { ++push; }, 0x11));
    EXPECT_EQ(host.parameters().parameter(1000)->kind, ParamKind::HelpButton);
    EXPECT_EQ(host.parameters().parameter(1000)->flags, 0x31u);
    // Each press runs the button's action once, so the two presses of 11 count 2; an id with no
    // button answers false and runs nothing.
    EXPECT_TRUE(host.parameters().pressButton(1000));
    EXPECT_TRUE(host.parameters().pressButton(11));
    EXPECT_TRUE(host.parameters().pressButton(11));
    EXPECT_FALSE(host.parameters().pressButton(12));
    EXPECT_EQ(about, 1);
    EXPECT_EQ(push, 2);
}

TEST_F(Parameters, ImagesOfImageParametersAndTemporalInput) {
    createSet();
    FxBitmap* bitmap = nullptr;
    const FxRenderInfo info;
    // No image provider has been set yet, so the read fails.
    EXPECT_FALSE(get->getBitmap(bitmap, nullptr, nullptr, info, 8, 0));  // no provider
    RefHost::BitmapSpec spec;
    spec.width = 2, spec.height = 2;
    auto image = RefHost::HostBitmap::make(spec);
    ASSERT_TRUE(image);
    std::vector<std::pair<FxParamId, double>> asked;
    // The provider records each id and time it is asked for and returns the image with an extra
    // retain for the caller.
    host.setImageProvider([&](FxParamId id, double time) {
        asked.emplace_back(id, time);
        return FxRef<FxImage>::retaining(image.get());
    });
    double ox = -1, oy = -1;
    ASSERT_TRUE(get->getBitmap(bitmap, &ox, &oy, info, 8, 4));
    EXPECT_EQ(bitmap, image.get());
    // The count is 2: one reference is held by image and one was handed out, and the release below
    // gives that one back.
    EXPECT_EQ(image->retainCount(), 2u);  // one for the caller
    bitmap->release();
    FxTexture* texture = nullptr;
    // This call still asks the provider, which is why {8, 4} appears twice in asked; the read of
    // parameter 1 is turned away before the provider is asked.
    EXPECT_FALSE(get->getTexture(texture, nullptr, nullptr, info, 8, 4));  // a bitmap is not a texture
    EXPECT_FALSE(get->getBitmap(bitmap, nullptr, nullptr, info, 1, 4));    // not an image parameter

    auto* temporal = FxApiFor<FxTemporalImageAPI>(&host);
    ASSERT_NE(temporal, nullptr);
    // The temporal input at time 7 asks the provider for id 0.
    ASSERT_TRUE(temporal->getInputBitmap(bitmap, info, 7));
    bitmap->release();
    EXPECT_EQ(asked, (std::vector<std::pair<FxParamId, double>>{{8, 4}, {8, 4}, {0, 7}}));
    // After the two releases only the test's own reference is left.
    EXPECT_EQ(image->retainCount(), 1u);
}

}  // namespace
