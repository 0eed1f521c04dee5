/*
 * Tests of the FxPlug parameter set against FakeParamHost served through FakeApiManager. They
 * cover how indexes map to host ids under id and version tables, and how the version at creation
 * follows from the versioning interface and the host's capabilities. They also cover each typed
 * read and write with the text of its failure, the fallbacks when interfaces are missing, angle
 * conversion, the hidden flag and keyframe filling. The rest cover push-button lookup, building a
 * set from the Host adapter and creating host parameters through a recording FakeCreation. Each
 * test gets a fresh fixture whose SetUp serves every parameter protocol from `host`.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "OVCommon/OVBase/FxParameters.h"
#include "tests/params/EffectParams.h"
#include "tests/params/FakeFxHost.h"

namespace {

using namespace OV::Host::FxPlug;
using OV::Host::Param::fourCharCode;
using OV::Host::Param::kDefault;
using OV::Host::Param::makeFloatParam;
using OV::Host::Param::ParamType;
using vexel_test::FakeApiManager;
using vexel_test::FakeParamHost;

// Host ids of the effect's four parameters in declaration order. With kEffectVersions and an
// instance of version 1, id 9 in place of 4 would be hidden (see IdsAndIndexes).
constexpr FxParamId kEffectIds[] = {1, 2, 3, 4};
constexpr ParamVersion kEffectVersions[] = {{1, 4}, {0, 0}};

class FxParametersTest : public ::testing::Test {
protected:
    // Serves strings, versioning and keyframes too, so tests that need less build their own
    // manager.
    void SetUp() override { manager.serveParams(host); }

    // The effect's four, then an angle, a colour, a point and a string (ids 1..8 without a table).
    static void declareAll(Parameters& p) {
        vexel_test::declareEffectParameters(p);
        // Without an id table, index i maps to host id i + 1, so this angle (index 4) is host id
        // 5, Tint is 6, Pos is 7 and Label is 8.
        p.declare(makeFloatParam("Angle", 0, 0, 45, -360, 360, -360, 360, OV::Host::Param::ParamFlag::Angle));
        ParamDesc color;
        color.type = ParamType::Color;
        color.name = "Tint";
        p.declare(color);
        ParamDesc point;
        point.type = ParamType::Point;
        point.name = "Pos";
        p.declare(point);
        ParamDesc text;
        text.type = ParamType::String;
        text.name = "Label";
        // The declared default is what getString answers when the host offers no string interface.
        text.values[kDefault].text = "default text";
        p.declare(text);
    }

    FakeParamHost host;
    FakeApiManager manager;
};

TEST_F(FxParametersTest, IdsAndIndexes) {
    // No tables: index 0 is id 1, id 0 has no index (-1) and a negative index throws.
    Parameters plain(&manager, {}, {}, {}, 0.0);
    declareAll(plain);
    EXPECT_EQ(plain.parameterIdForIndex(0), 1u);
    EXPECT_EQ(plain.parameterIndexForId(1), 0);
    EXPECT_EQ(plain.parameterIndexForId(0), -1);
    EXPECT_THROW(plain.parameterIdForIndex(-1), std::out_of_range);

    // Each case forces a creation version and asks which id index 3 maps to; 0 means the id is
    // hidden from that version.
    struct Case {
        std::vector<FxParamId> ids;
        std::vector<ParamVersion> versions;
        std::uint32_t versionAtCreation;
        int index;
        FxParamId expected;
    } const cases[] = {
        {{1, 2, 3, 4}, {{1, 4}, {0, 0}}, 1, 3, 4},
        {{1, 2, 3, 4}, {{1, 4}, {0, 0}}, 0, 3, 4},
        {{1, 2, 3, 9}, {{1, 4}, {0, 0}}, 1, 3, 0},   // hidden from a version-1 instance
        {{1, 2, 3, 9}, {{1, 4}, {0, 0}}, 2, 3, 9},   // later versions reach {0, 0}
        {{1, 2, 3, 9}, {}, 1, 3, 9},                 // no version table
        {{1, 2, 3, 9}, {{1, 4}}, 2, 3, 9},           // a table without its end pair ends with the span
        {{1, 2, 3, 9}, {{1, 4}, {5, 9}, {0, 0}}, 3, 3, 9},
    };
    // setVersionAtCreation overrides whatever the host reported when the set was built.
    for (const Case& c : cases) {
        Parameters p(&manager, c.ids, c.versions, {}, 0.0);
        p.setVersionAtCreation(c.versionAtCreation);
        EXPECT_EQ(p.parameterIdForIndex(c.index), c.expected) << "version " << c.versionAtCreation;
    }

    Parameters effect(&manager, kEffectIds, kEffectVersions, {}, 0.0);
    vexel_test::declareEffectParameters(effect);
    EXPECT_EQ(effect.parameterIndexForId(3), 2);
    // With an id table, an id outside it comes back unchanged as an index, whereas the plain set
    // answers -1 for id 0.
    EXPECT_EQ(effect.parameterIndexForId(1000), 1000);
    EXPECT_THROW(effect.parameterIdForIndex(4), std::out_of_range);  // past the id table
}

// Id 9 is hidden from a version-1 instance, so reads, writes and visibility changes for index 3
// stay in memory and never reach the host.
TEST_F(FxParametersTest, HiddenIdAnswersFromMemory) {
    const FxParamId ids[] = {1, 2, 3, 9};
    host.creationVersion = 1;
    Parameters p(&manager, ids, kEffectVersions, {}, 0.0);
    vexel_test::declareEffectParameters(p);
    ASSERT_EQ(p.versionAtCreation(), 1u);
    // Only the calls made below are checked.
    host.calls.clear();
    EXPECT_FALSE(p.getBool(3));
    p.setBool(true, 3);
    // The value held in memory is the one just set, whatever time it is read at.
    EXPECT_TRUE(p.getBoolAt(3, 7.0));
    p.setVisible(false, 3);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(FxParametersTest, VersionAtCreation) {
    using vexel_test::CapsScript;
    struct Case {
        const char* what;
        bool versioning;
        std::uint32_t reported;
        std::optional<CapsScript> caps;
        std::uint32_t expected;
    };
    auto caps = [](bool fcp, bool fce, bool respondsFce, bool motion, std::uint32_t version) {
        CapsScript s;
        s.fcp = fcp, s.fce = fce, s.respondsToFce = respondsFce, s.motion = motion, s.version = version;
        return s;
    };
    // In each case the major version sits in the top byte of hostVersionNumber. A reported 0 stays
    // 0 for Final Cut Pro 6, Final Cut Express 4, an unidentified host and the case whose FCE
    // method is missing. It becomes kNewestVersion for older majors, for Motion 2 and when no
    // capabilities class is registered.
    const Case cases[] = {
        {"no versioning interface", false, 0, std::nullopt, kNewestVersion},
        {"host says 5", true, 5, std::nullopt, 5},
        {"0 without capabilities", true, 0, std::nullopt, kNewestVersion},
        {"0 from Final Cut Pro 6", true, 0, caps(true, false, true, false, 6u << 24), 0},
        {"0 from Final Cut Pro 5", true, 0, caps(true, false, true, false, 5u << 24), kNewestVersion},
        {"0 from Final Cut Express 4", true, 0, caps(false, true, true, false, 4u << 24), 0},
        {"0 from Final Cut Express 3", true, 0, caps(false, true, true, false, 3u << 24), kNewestVersion},
        {"FCE answer without the method", true, 0, caps(false, true, false, true, 3u << 24), 0},
        {"0 from Motion 2", true, 0, caps(false, false, true, true, 2u << 24), kNewestVersion},
        {"0 from an unidentified host", true, 0, caps(false, false, true, false, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeApiManager m;
        m.serveParams(host, true, c.versioning);
        host.creationVersion = c.reported;
        // Declared inside the loop, so each case's registration ends before the next case begins,
        // and the set below is destroyed first.
        std::optional<vexel_test::ScopedCapsClass> cls;
        if (c.caps) cls.emplace(*c.caps);
        Parameters p(&m, {}, {}, {}, 0.0);
        EXPECT_EQ(p.versionAtCreation(), c.expected);
        // Exactly one capabilities object is made per set.
        if (cls) {
            EXPECT_EQ(cls->made, 1);
        }
    }
}

// Every typed host call: the value on success, the text of the refusal.
TEST_F(FxParametersTest, HostReadsAndWrites) {
    // Calls without an explicit time use the set's time of 2.5.
    Parameters p(&manager, {}, {}, {}, 2.5);
    declareAll(p);
    host.params[1].x = 42;
    // Fields in order: x, y, z, text, flags.
    host.params[6] = {0.25, 0.5, 0.75, {}, 0};
    host.params[7] = {3, 4, 0, {}, 0};
    host.params[8].text = "from host";
    EXPECT_EQ(p.getFloat(0), 42);
    EXPECT_EQ(host.calls.back(), "getFloatValue 1 @2.500000");  // the set's time
    EXPECT_EQ(p.getColor(5), (Color{0.25, 0.5, 0.75}));
    EXPECT_EQ(p.getPoint(6), (Point{3, 4}));
    EXPECT_EQ(p.getString(7), "from host");
    // Index 2 is host id 3, the first toggle.
    host.params[3].x = 5;  // any non-zero answer is true
    EXPECT_TRUE(p.getBool(2));

    // The host receives 150 although the declared range ends at 100.
    p.setFloat(150, 0);  // no clamping in this set
    EXPECT_EQ(host.params[1].x, 150);
    EXPECT_EQ(p.descriptor(0).current().asDouble(), 3.0);  // the descriptor is not touched
    p.setColorAt({1, 2, 3}, 5, 1.0);
    EXPECT_EQ(host.params[6].z, 3);
    p.setPointAt({-1, -2}, 6, 1.0);
    EXPECT_EQ(host.params[7].y, -2);
    p.setString("to host", 7);
    EXPECT_EQ(host.params[8].text, "to host");
    p.setBool(true, 3);
    EXPECT_EQ(host.params[4].x, 1);

    // Refusing a selector must make the call throw std::invalid_argument with "<selector> failed".
    // setVisible appears twice because it reads the flags before writing them, so either refusal
    // stops it.
    struct Case {
        const char* selector;
        std::function<void()> call;
        const char* text;
    } const cases[] = {
        {"getFloatValue", [&] { p.getFloat(0); }, "getFloatValue failed"},
        {"getIntValue", [&] { p.getIntAt(0, 0); }, "getIntValue failed"},
        {"getBoolValue", [&] { p.getBool(2); }, "getBoolValue failed"},
        {"getRedValue", [&] { p.getColor(5); }, "getRedValue failed"},
        {"getXValue", [&] { p.getPoint(6); }, "getXValue failed"},
        {"getStringParameterValue", [&] { p.getString(7); }, "getStringParameterValue failed"},
        {"setFloatValue", [&] { p.setFloat(1, 0); }, "setFloatValue failed"},
        {"setIntValue", [&] { p.setInt(1, 0); }, "setIntValue failed"},
        {"setBoolValue", [&] { p.setBool(true, 2); }, "setBoolValue failed"},
        {"setRedValue", [&] { p.setColor({}, 5); }, "setRedValue failed"},
        {"setXValue", [&] { p.setPoint({}, 6); }, "setXValue failed"},
        {"setStringParameterValue", [&] { p.setString("x", 7); }, "setStringParameterValue failed"},
        {"getParameterFlags", [&] { p.setVisible(false, 0); }, "getParameterFlags failed"},
        {"setParameterFlags", [&] { p.setVisible(false, 0); }, "setParameterFlags failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        host.refuse = {c.selector};
        const auto before = p.descriptors();
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        // A failed call leaves the in-memory descriptors as they were.
        EXPECT_EQ(p.descriptors(), before);
    }
}

TEST_F(FxParametersTest, MissingInterfacesFailOrFallBack) {
    FakeApiManager bare;  // no parameter interface at all
    Parameters p(&bare, {}, {}, {}, 0.0);
    declareAll(p);
    // With no versioning interface the set takes the newest version.
    EXPECT_EQ(p.versionAtCreation(), kNewestVersion);
    try {
        p.getFloat(0);
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "getFloatValue failed");
    }
    EXPECT_THROW(p.setBool(true, 2), std::invalid_argument);
    EXPECT_THROW(p.setVisible(true, 0), std::invalid_argument);
    // Strings: reads answer the default, writes are dropped.
    p.setString("dropped", 7);
    // Changing the current text in memory does not change the answer: the fallback reads the
    // declared default.
    p.descriptor(7).current().text = "in memory";
    EXPECT_EQ(p.getString(7), "default text");
    p.addMissingKeyframes(0, 0, 1.0);  // no keyframe interface: nothing
}

// Only the first-version interfaces are served, so string writes never reach the host and reads
// fall back to the default.
TEST_F(FxParametersTest, StringsWithoutTheSecondVersion) {
    FakeApiManager m;
    m.serveParams(host, /*strings=*/false);
    Parameters p(&m, {}, {}, {}, 0.0);
    declareAll(p);
    p.setStringAt("other", 7, 0.0);
    EXPECT_TRUE(host.params[8].text.empty());
    EXPECT_EQ(p.getStringAt(7, 0.0), "default text");
}

// The host holds radians and the set shows degrees, but only for parameters flagged as angles: π
// reads as 180 and 90 is written as π/2. The equalities are exact, so the conversion must land on
// these doubles.
TEST_F(FxParametersTest, AngleConversion) {
    Parameters p(&manager, {}, {}, {}, 0.0);
    declareAll(p);
    host.params[5].x = 3.141592653589793;
    EXPECT_EQ(p.getFloat(4), 180.0);
    p.setFloatAt(90, 4, 0.0);
    EXPECT_EQ(host.params[5].x, 1.5707963267948966);
    host.params[1].x = 3.141592653589793;  // not an angle: as the host holds it
    EXPECT_EQ(p.getFloat(0), 3.141592653589793);
}

// Hiding sets bit 0x4 (0x1 becomes 0x5) and showing clears it, leaving the other bits as they
// were.
TEST_F(FxParametersTest, SetVisibleFlipsTheHiddenBit) {
    Parameters p(&manager, {}, {}, {}, 0.0);
    declareAll(p);
    host.params[1].flags = 0x1;
    p.setVisible(false, 0);
    EXPECT_EQ(host.params[1].flags, 0x5u);
    p.setVisible(true, 0);
    EXPECT_EQ(host.params[1].flags, 0x1u);
}

// Index 8 is one past the eight declared. Each bad index throws out_of_range before the host is
// asked anything.
TEST_F(FxParametersTest, IndexesOutsideTheSetThrowBeforeAskingTheHost) {
    Parameters p(&manager, {}, {}, {}, 0.0);
    declareAll(p);
    host.calls.clear();
    EXPECT_THROW(p.getFloat(8), std::out_of_range);
    EXPECT_THROW(p.setFloat(1, -1), std::out_of_range);
    EXPECT_THROW(p.setVisible(true, 99), std::out_of_range);
    EXPECT_TRUE(host.calls.empty());
}

// Index 1 is host id 2, which has three channels, and channel 1 already has a key at 4.0. So keys
// are added for channels 0 and 2 only, each with kind 2, the given time and value, and zeroed
// reserved words.
TEST_F(FxParametersTest, MissingKeyframesAreAdded) {
    Parameters p(&manager, kEffectIds, kEffectVersions, {}, 0.0);
    vexel_test::declareEffectParameters(p);
    host.channels[2] = 3;
    host.existingKeys = {{2, 1, 4.0}};
    p.addMissingKeyframes(1, 0x1234, 4.0);
    ASSERT_EQ(host.added.size(), 2u);
    EXPECT_EQ(host.added[0].channel, 0u);
    EXPECT_EQ(host.added[1].channel, 2u);
    const FxKeyframe& k = host.added[0].key;
    EXPECT_EQ(k.kind, 2u);
    EXPECT_EQ(k.time, 4.0);
    EXPECT_EQ(k.value, 0x1234u);
    EXPECT_EQ(k.reserved[0] | k.reserved[1] | k.reserved[2] | k.reserved[3], 0u);

    host.added.clear();
    // When the has-key query fails, each channel is skipped; when channelCount fails, no channel
    // is visited.
    host.hasKeyStatus = kFxStatusRefused;  // every channel's query fails: skipped
    p.addMissingKeyframes(1, 1, 5.0);
    host.hasKeyStatus = kFxStatusOk;
    host.channelStatus = kFxStatusRefused;
    p.addMissingKeyframes(1, 1, 5.0);
    EXPECT_TRUE(host.added.empty());
}

// Two distinct functions, so a lookup can be checked by the address it returns.
void noop(OVHostFxPlug_Plugin&) {}
void other(OVHostFxPlug_Plugin&) {}

TEST_F(FxParametersTest, PushButtonTable) {
    // The first record for an index wins. A record with a null selector ends the table, so the
    // second record for 7 is never reached.
    const PushButtonRecord table[] = {{3, &noop}, {5, &other}, {3, &other}, {7, nullptr}, {7, &noop}};
    Parameters p(&manager, {}, {}, table, 0.0);
    ASSERT_NE(p.findPushButton(3), nullptr);
    EXPECT_EQ(p.findPushButton(3)->selector, &noop);  // the first record of the index
    EXPECT_EQ(p.findPushButton(5)->selector, &other);
    EXPECT_EQ(p.findPushButton(7), nullptr);  // behind the end record
    EXPECT_EQ(p.findPushButton(4), nullptr);
    const PushButtonRecord endFirst[] = {{3, nullptr}, {3, &noop}};
    Parameters q(&manager, {}, {}, endFirst, 0.0);
    EXPECT_EQ(q.findPushButton(3), nullptr);
    // A table without an end record still answers null for an index it lacks.
    const PushButtonRecord unterminated[] = {{1, &noop}};
    Parameters r(&manager, {}, {}, unterminated, 0.0);
    EXPECT_EQ(r.findPushButton(2), nullptr);
}

// The set takes the adapter's manager and tables by reference to the same storage (the id table's
// data pointer is kEffectIds itself) and starts at time 0.
TEST_F(FxParametersTest, BuiltFromTheAdapter) {
    Host adapter;
    adapter.bindHost(&manager, nullptr);
    adapter.setParameterTables(kEffectIds, kEffectVersions);
    Parameters p(adapter);
    EXPECT_EQ(p.apiManager(), &manager);
    EXPECT_EQ(p.idTable().data(), kEffectIds);
    EXPECT_EQ(p.versionTable().size(), 2u);
    EXPECT_EQ(p.time(), 0.0);

    vexel_test::declareEffectParameters(p);
    p.recordChange(0);
    // A copy keeps the undo list and the same id table storage.
    Parameters copy(p);
    EXPECT_EQ(copy.undoList().size(), 1u);
    EXPECT_EQ(copy.idTable().data(), kEffectIds);
}

// ---- creating the host's parameters ----------------------------------------

class FakeCreation : public FxParameterCreationAPI_v4 {
public:
    std::vector<std::string> calls;
    std::set<std::string> refuse;  // parameter names answered NO
    FxAction lastAction;
    double lastDefault = 0;

    // Logs "kind name id flags" and answers NO for any parameter whose name is in `refuse`.
    bool answer(const std::string& what, const std::string& name, FxParamId id, FxParamFlags flags) {
        calls.push_back(what + " " + name + " " + std::to_string(id) + " " + std::to_string(flags));
        return !refuse.count(name);
    }
    bool addFloatSlider(const std::string& n, FxParamId id, double d, double, double, double, double, double,
                        FxParamFlags f) override {
        lastDefault = d;
        return answer("float", n, id, f);
    }
    bool addIntSlider(const std::string& n, FxParamId id, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                      std::int32_t, std::int32_t, FxParamFlags f) override {
        return answer("int", n, id, f);
    }
    bool addAngleSlider(const std::string& n, FxParamId id, double d, double, double, FxParamFlags f) override {
        lastDefault = d;
        return answer("angle", n, id, f);
    }
    bool addToggleButton(const std::string& n, FxParamId id, bool, FxParamFlags f) override {
        return answer("toggle", n, id, f);
    }
    bool addColorParameter(const std::string& n, FxParamId id, double, double, double, FxParamFlags f) override {
        return answer("color", n, id, f);
    }
    bool addPointParameter(const std::string& n, FxParamId id, double, double, FxParamFlags f) override {
        return answer("point", n, id, f);
    }
    bool addPopupMenu(const std::string& n, FxParamId id, std::int32_t, const std::vector<std::string>&,
                      FxParamFlags f) override {
        return answer("popup", n, id, f);
    }
    bool addImageReference(const std::string& n, FxParamId id, FxParamFlags f) override {
        return answer("image", n, id, f);
    }
    bool startParameterSubGroup(const std::string& n, FxParamId id, FxParamFlags f) override {
        return answer("group", n, id, f);
    }
    // Logged with an empty name, id 0 and flags 0.
    bool endParameterSubGroup() override { return answer("endgroup", "", 0, 0); }
    bool addStringParameter(const std::string& n, FxParamId id, const std::string&, FxParamFlags f) override {
        return answer("string", n, id, f);
    }
    bool addHelpButton(const std::string& n, FxParamId id, FxAction, FxParamFlags f) override {
        return answer("help", n, id, f);
    }
    bool addPushButton(const std::string& n, FxParamId id, FxAction a, FxParamFlags f) override {
        lastAction = std::move(a);
        return answer("push", n, id, f);
    }
};

class CountingFilter : public OVHostFxPlug_Plugin {
public:
    int presses = 0;
    void onThread(const Foundation::Dictionary&) override {}
    void stopModalDialog(AppKit::Button*) override {}
    AppKit::Window* getModalDialog() override { return nullptr; }
    void setModalDialog(AppKit::Window*) override {}
};

// Casts the plugin to CountingFilter, so it may only be bound to one.
void press(OVHostFxPlug_Plugin& f) { ++static_cast<CountingFilter&>(f).presses; }

TEST_F(FxParametersTest, CreationAnswersYesOnlyWhenEveryParameterWasCreated) {
    FakeCreation creation;
    manager.apis[FxProtocol::FxParameterCreationAPI_v4] = &creation;
    Parameters p(&manager, kEffectIds, kEffectVersions, {}, 0.0);
    vexel_test::declareEffectParameters(p);
    // The declared flags 0x40 and 0x1 reach the host as 1 and 0, and creating the parameters
    // leaves the version at the newest.
    EXPECT_TRUE(createHostParameters(&manager, p, nullptr));
    EXPECT_EQ(creation.calls, (std::vector<std::string>{"float Vexel Time 1 1", "float Random Vexel 2 0",
                                                        "toggle Increase Vexely 3 0", "toggle Unmasked 4 0"}));
    EXPECT_EQ(p.versionAtCreation(), kNewestVersion);

    // A refusal in the middle is not hidden by the later successes.
    creation.calls.clear();
    creation.refuse = {"Random Vexel"};
    // Every parameter is still attempted after the refusal, but the answer is NO.
    EXPECT_FALSE(createHostParameters(&manager, p, nullptr));
    EXPECT_EQ(creation.calls.size(), 4u);

    FakeApiManager none;
    // A manager without a creation interface answers NO.
    EXPECT_FALSE(createHostParameters(&none, p, nullptr));
}

TEST_F(FxParametersTest, CreationOfEveryKind) {
    FakeCreation creation;
    manager.apis[FxProtocol::FxParameterCreationAPI] = static_cast<FxParameterCreationAPI*>(&creation);
    manager.apis[FxProtocol::FxParameterCreationAPI_v4] = &creation;
    const PushButtonRecord buttons[] = {{9, &press}, {0, nullptr}};
    Parameters p(&manager, {}, {}, buttons, 0.0);
    declareAll(p);  // ids 1..8
    // Turned into host flags 59 for Vexel Time (see the first expected call).
    p.descriptor(0).flags = 0x20 | 0x40 | 0x100 | 0x4000;
    ParamDesc internal;
    internal.type = ParamType::Internal;
    p.declare(internal);  // index 8: no host parameter, yet it takes id 8
    ParamDesc button;
    button.type = ParamType::PushButton;
    button.name = "Go";
    p.declare(button);  // index 9
    creation.refuse = {"Go"};  // a push button's answer is not counted
    CountingFilter filter;
    EXPECT_TRUE(createHostParameters(&manager, p, &filter,
                                     [](const ParamDesc& d) { return d.name != "Random Vexel"; }));
    // The filter skips Random Vexel, and Angle, the fifth declared, is created with id 4.
    EXPECT_EQ(creation.calls[0], "float Vexel Time 1 59");  // 0x22 | 0x01 | 0x08 | 0x10
    EXPECT_EQ(creation.calls[3], "angle Angle 4 256");
    // lastDefault was last written by addAngleSlider, so it holds Angle's default of 45° in
    // radians.
    EXPECT_DOUBLE_EQ(creation.lastDefault, 45 * kDegreesToRadians);
    EXPECT_EQ(creation.calls[4], "color Tint 5 0");
    EXPECT_EQ(creation.calls[6], "string Label 7 0");
    // The push button takes id 9, the index under which the table holds `press`. Its refusal does
    // not turn the overall answer to NO.
    EXPECT_EQ(creation.calls[7], "push Go 9 17");
    ASSERT_TRUE(creation.lastAction);
    // Calling the recorded action runs `press` on the filter passed to createHostParameters.
    creation.lastAction();
    EXPECT_EQ(filter.presses, 1);

    // Through a first-version interface strings are skipped, the rest created.
    FakeApiManager old;
    old.apis[FxProtocol::FxParameterCreationAPI] = static_cast<FxParameterCreationAPI*>(&creation);
    creation.calls.clear();
    // Label is the only parameter the filter lets through, and a first-version interface skips
    // strings, so nothing is created yet the answer is YES.
    EXPECT_TRUE(createHostParameters(&old, p, nullptr, [](const ParamDesc& d) { return d.name == "Label"; }));
    EXPECT_EQ(creation.calls.size(), 0u);
}

}  // namespace
