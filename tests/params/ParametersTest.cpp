/*
 * Tests the Parameters set. This covers clamping in the setters, typed round trips, point scaling,
 * index checks, change notifications, and the undo/redo history with its change groups and history
 * positions. The history works as follows. recordChange saves a parameter's current value before
 * it changes. Inside beginChangeGroup/endChangeGroup, those saved values collect into one undo
 * step. undo and redo swap the saved and current values between the two lists, and each change is
 * reported through the willChangeValue/didChangeValue hooks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "OVCommon/OVBase/Parameters.h"
#include "tests/params/EffectParams.h"

namespace {

using namespace OV::Host::Param;

// Records the change notifications it receives, as "w2" / "d2".
class LoggingParameters : public Parameters {
public:
    // Records hook calls in order, so tests can compare the exact sequence: "w" for before a
    // change, "d" for after.
    std::vector<std::string> log;
    void willChangeValue(int i) override { log.push_back("w" + std::to_string(i)); }
    void didChangeValue(int i) override { log.push_back("d" + std::to_string(i)); }
};

class ParametersTest : public ::testing::Test {
protected:
    // Seven parameters at indices 0 to 6. Index 2 has its minimum above its maximum, and index 6
    // carries the NoUndo flag, which both the history tests rely on.
    void SetUp() override {
        p.declare(makeFloatParam("F", 0, 50, 50, 1, 100, 1, 100, 0));       // 0
        p.declare(makeIntParam("I", 0, 7, 7, 0, 10, 0, 10, 0));             // 1
        p.declare(makeIntParam("Inv", 0, 0, 0, 0, 0, 5, 2, 0));             // 2: inverted range
        p.declare(makeToggleParam("T", 0, false, false, 0));                // 3
        ParamDesc pt;                                                        // 4
        pt.type = ParamType::Point;
        pt.name = "P";
        p.declare(pt);
        ParamDesc s;                                                         // 5
        s.type = ParamType::String;
        s.name = "S";
        s.values[kDefault].text = "default";
        p.declare(s);
        p.declare(makeFloatParam("NoUndo", 0, 1, 1, 0, 10, 0, 10, ParamFlag::NoUndo));  // 6
    }
    LoggingParameters p;
};

TEST_F(ParametersTest, SettersClampOnlyThePlainForms) {
    // Minimum 60 above maximum 40: the minimum test comes first, the maximum
    // test only when the minimum is not above the value, and NaN fails both.
    p.declare(makeFloatParam("InvF", 0, 0, 0, 60, 40, 60, 40, 0));
    // Worked traces for min 60, max 40: 50 is below 60, so the result is 60. 60 is not below 60
    // but is above 40, so the result is 40.
    const int inverted = p.count() - 1;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int index;
        double value, expected;
    } const floats[] = {
        {0, 150, 100}, {0, -3, 1}, {0, 42.5, 42.5}, {0, 1, 1}, {0, 100, 100},
        {inverted, 10, 60},   // below both: the minimum
        {inverted, 40, 60},   // at the maximum, below the minimum: the minimum
        {inverted, 50, 60},   // between: the minimum
        {inverted, 60, 40},   // at the minimum, above the maximum: the maximum
        {inverted, 90, 40},   // above both: the maximum
        {inverted, nan, nan},
    };
    for (const auto& c : floats) {
        p.setFloat(c.value, c.index);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(p.getFloat(c.index))) << c.index << ": " << c.value;
        else
            EXPECT_EQ(p.getFloat(c.index), c.expected) << c.index << ": " << c.value;
    }
    p.setFloat(std::numeric_limits<double>::quiet_NaN(), 0);
    EXPECT_TRUE(std::isnan(p.getFloat(0)));
    // The time-based setters store the value as given, without clamping: 150 and 99 both survive.
    p.setFloatAt(150, 0, 12.0);
    EXPECT_EQ(p.getFloat(0), 150);

    p.setInt(11, 1);
    EXPECT_EQ(p.getInt(1), 10);
    p.setInt(-1, 1);
    EXPECT_EQ(p.getInt(1), 0);
    p.setIntAt(99, 1, 0.0);
    EXPECT_EQ(p.getIntAt(1, 5.0), 99);
    p.setInt(3, 2);  // minimum 5, maximum 2: the minimum test comes first
    EXPECT_EQ(p.getInt(2), 5);
}

TEST_F(ParametersTest, TypedValuesRoundTrip) {
    p.setBool(true, 3);
    EXPECT_TRUE(p.getBool(3));
    EXPECT_TRUE(p.getBoolAt(3, 1.0));
    p.setColor({0.25, 0.5, 0.75}, 4);
    EXPECT_EQ(p.getColor(4), (Color{0.25, 0.5, 0.75}));
    p.setPoint({3, -4}, 4);
    EXPECT_EQ(p.getPoint(4), (Point{3, -4}));
    p.descriptor(4).flags |= ParamFlag::AbsolutePoint;
    // The base set scales points by 1, so the AbsolutePoint flag leaves the read unchanged.
    EXPECT_EQ(p.getPointAt(4, 0.0), (Point{3, -4}));
    p.setString("hello", 5);
    EXPECT_EQ(p.getString(5), "hello");
    EXPECT_EQ(p.getStringAt(5, 2.0), "hello");
    // The reserved queries are expected to return 0.
    EXPECT_EQ(p.getReserved(0), 0);
    EXPECT_EQ(p.reservedQuery(), 0);
}

TEST(ParametersPoint, ScaleAppliesUnlessAbsolute) {
    // A set whose points are scaled (2, 4): stored values are in unscaled units.
    class Scaled : public Parameters {
    public:
        // With scale (2, 4), setPoint divides before storing: x 8/2 = 4 into word 0, y 8/4 = 2
        // into word 1. getPoint multiplies back to (8, 8). The absolute parameter stores 8
        // unscaled.
        void pointScale(float& x, float& y) const override {
            x = 2.0f;
            y = 4.0f;
        }
    } p;
    ParamDesc pt;
    pt.type = ParamType::Point;
    p.declare(pt);
    p.declare(pt);
    p.descriptor(1).flags = ParamFlag::AbsolutePoint;
    for (int i = 0; i < 2; ++i) {
        p.setPoint({8, 8}, i);
        p.setPointAt({8, 8}, i, 1.0);
    }
    EXPECT_EQ(p.descriptor(0).current().asDouble(), 4.0);
    EXPECT_EQ(p.descriptor(0).current().word1, 2.0);
    EXPECT_EQ(p.getPoint(0), (Point{8, 8}));
    EXPECT_EQ(p.descriptor(1).current().asDouble(), 8.0);
    EXPECT_EQ(p.getPointAt(1, 0.0), (Point{8, 8}));
}

TEST(ParametersFloat, AbsoluteFlagChangesNothingForFloats) {
    Parameters p;
    p.declare(makeFloatParam("A", 0, 0, 0, 0, 100, 0, 100, 0));
    p.declare(makeFloatParam("B", 0, 0, 0, 0, 100, 0, 100, ParamFlag::AbsolutePoint));
    // -5 and 150 are clamped the same way with or without the flag.
    for (double v : {-5.0, 12.5, 150.0}) {
        p.setFloat(v, 0);
        p.setFloat(v, 1);
        EXPECT_EQ(p.getFloat(0), p.getFloat(1)) << v;
    }
}

TEST_F(ParametersTest, IndexesOutsideTheSetThrow) {
    // 7 equals the count, the first invalid index. The failed recordChange calls leave no undo
    // step.
    const int bad[] = {-1, 7, 1000};
    for (int i : bad) {
        EXPECT_THROW(p.getFloat(i), std::out_of_range) << i;
        EXPECT_THROW(p.getStringAt(i, 0), std::out_of_range) << i;
        EXPECT_THROW(p.setFloat(1.0, i), std::out_of_range) << i;
        EXPECT_THROW(p.setPointAt({1, 1}, i, 0), std::out_of_range) << i;
        EXPECT_THROW(p.recordChange(i), std::out_of_range) << i;
    }
    EXPECT_TRUE(p.undoList().empty());
}

TEST_F(ParametersTest, ResetNotifiesEveryParameterOnceInOrder) {
    p.setFloat(20, 0);
    p.setString("x", 5);
    p.log.clear();
    // Reset sends only the after-change hook, once per parameter in index order. It restores every
    // default, including string text.
    p.resetToDefaults();
    EXPECT_EQ(p.log, (std::vector<std::string>{"d0", "d1", "d2", "d3", "d4", "d5", "d6"}));
    EXPECT_EQ(p.getFloat(0), 50);
    EXPECT_EQ(p.getString(5), "default");
}

TEST_F(ParametersTest, GroupKeepsTheOldestValueAndUndoRedoSwap) {
    p.beginChangeGroup();
    // Inside a group, a second recordChange for the same index keeps the first saved value, 50, so
    // undo returns to the state before the group. Undo reports the change as will, then did.
    p.recordChange(0);
    p.setFloat(10, 0);
    p.recordChange(0);
    p.setFloat(20, 0);
    p.endChangeGroup();
    ASSERT_EQ(p.undoList().size(), 1u);
    EXPECT_EQ(p.undoList()[0].at(0).asDouble(), 50);

    p.log.clear();
    EXPECT_TRUE(p.undo());
    EXPECT_EQ(p.getFloat(0), 50);
    EXPECT_EQ(p.log, (std::vector<std::string>{"w0", "d0"}));
    EXPECT_TRUE(p.redo());
    EXPECT_EQ(p.getFloat(0), 20);
    EXPECT_FALSE(p.redo());
}

TEST_F(ParametersTest, NestedGroupsFormOneStep) {
    p.beginChangeGroup();
    p.recordChange(0);
    p.setFloat(10, 0);
    // The inner begin only deepens the nesting. Its change joins the outer group, so undo restores
    // all three values in one step.
    p.beginChangeGroup();  // nested: no new group
    p.recordChange(1);
    p.setInt(1, 1);
    p.endChangeGroup();
    p.recordChange(3);
    p.setBool(true, 3);
    p.endChangeGroup();
    ASSERT_EQ(p.undoList().size(), 1u);
    EXPECT_EQ(p.undoList()[0].size(), 3u);
    EXPECT_EQ(p.nesting(), 0);

    EXPECT_TRUE(p.undo());
    EXPECT_EQ(p.getFloat(0), 50);
    EXPECT_EQ(p.getInt(1), 7);
    EXPECT_FALSE(p.getBool(3));
    EXPECT_FALSE(p.undo());
    EXPECT_TRUE(p.redo());
    EXPECT_EQ(p.getFloat(0), 10);
    EXPECT_EQ(p.getInt(1), 1);
    EXPECT_TRUE(p.getBool(3));
}

TEST_F(ParametersTest, EmptyGroupsAreDropped) {
    p.recordChange(0);
    p.setFloat(10, 0);
    // An empty group is removed when it closes, at any depth. An extra close neither drops the
    // earlier step nor leaves the nesting negative.
    p.beginChangeGroup();
    p.endChangeGroup();
    EXPECT_EQ(p.undoList().size(), 1u);
    p.beginChangeGroup();
    p.beginChangeGroup();
    p.endChangeGroup();
    p.endChangeGroup();
    EXPECT_EQ(p.undoList().size(), 1u);
    p.endChangeGroup();  // unbalanced close: nothing dropped that holds changes
    EXPECT_EQ(p.undoList().size(), 1u);
    EXPECT_EQ(p.nesting(), 0);
    // A group left open and empty is dropped by undo before it steps back.
    p.beginChangeGroup();
    EXPECT_EQ(p.undoList().size(), 2u);
    EXPECT_TRUE(p.undo());
    EXPECT_TRUE(p.undoList().empty());
    EXPECT_EQ(p.getFloat(0), 50);
    p.beginChangeGroup();
    p.dropEmptyChangeGroup();
    EXPECT_TRUE(p.undoList().empty());
    EXPECT_EQ(p.nesting(), 0);
}

TEST_F(ParametersTest, ChangesOutsideAGroupAreStepsOfTheirOwn) {
    p.recordChange(0);
    p.setFloat(10, 0);
    p.recordChange(0);
    p.setFloat(20, 0);
    EXPECT_EQ(p.undoList().size(), 2u);
    EXPECT_TRUE(p.undo());
    EXPECT_EQ(p.getFloat(0), 10);
}

TEST_F(ParametersTest, NoUndoFlagAndRedoClearing) {
    EXPECT_FALSE(p.undo());
    p.recordChange(0);
    p.setFloat(10, 0);
    EXPECT_TRUE(p.undo());
    ASSERT_EQ(p.redoList().size(), 1u);
    p.log.clear();
    // A NoUndo parameter's recordChange does nothing. An ordinary recordChange clears the redo
    // list before any new value is set.
    p.recordChange(6);  // flag 0x1000: not even the redo list is cleared
    EXPECT_EQ(p.redoList().size(), 1u);
    EXPECT_TRUE(p.undoList().empty());
    EXPECT_TRUE(p.log.empty());
    p.recordChange(1);
    EXPECT_TRUE(p.redoList().empty());
    EXPECT_FALSE(p.redo());
}

TEST_F(ParametersTest, RecordAllChangesIsOneGroupOfEveryUndoableParameter) {
    // All six undoable parameters are saved as one group, and the nesting is restored afterwards.
    p.recordAllChanges();
    ASSERT_EQ(p.undoList().size(), 1u);
    EXPECT_EQ(p.undoList()[0].size(), 6u);  // index 6 carries 0x1000
    EXPECT_EQ(p.nesting(), 0);
}

TEST_F(ParametersTest, HistoryPosition) {
    for (double v : {10.0, 20.0, 30.0}) {
        p.recordChange(0);
        p.setFloat(v, 0);
    }
    // A target of n means n-1 steps in the undo list, and 0 means no target. Asking for a position
    // beyond the history redoes everything. That counts as success only if something was redone.
    // Reaching a position already occupied also counts as success.
    struct Step {
        std::uint64_t target;
        bool answer;
        std::size_t undoCount;
        double value;
    } const steps[] = {
        {0, false, 3, 30},  // no target: nothing moves
        {2, true, 1, 10},   // back to after the first change
        {2, true, 1, 10},   // already there
        {4, true, 3, 30},   // forward again
        {9, false, 3, 30},  // past the end with nothing to redo
        {1, true, 0, 50},   // everything undone
        {9, true, 3, 30},
    };
    for (const Step& s : steps) {
        p.setHistoryTarget(s.target);
        EXPECT_EQ(p.goToHistoryPosition(), s.answer) << s.target;
        EXPECT_EQ(p.undoList().size(), s.undoCount) << s.target;
        EXPECT_EQ(p.getFloat(0), s.value) << s.target;
    }
    p.setHistoryTarget(9);  // nothing left to redo
    EXPECT_FALSE(p.goToHistoryPosition());
    // Marks the current position: three undo steps give target 4.
    p.markHistoryPosition();
    EXPECT_EQ(p.historyTarget(), 4u);
}

TEST_F(ParametersTest, CopyValuesFromTakesDescriptorsAndHistory) {
    p.recordChange(0);
    p.setFloat(10, 0);
    p.setHistoryTarget(3);
    Parameters q;
    // The copy takes the descriptors, the undo history and the target. Undoing in q leaves p's
    // value at 10.
    q.copyValuesFrom(p);
    EXPECT_EQ(q.count(), p.count());
    EXPECT_EQ(q.getFloat(0), 10);
    EXPECT_EQ(q.undoList().size(), 1u);
    EXPECT_EQ(q.historyTarget(), 3u);
    EXPECT_TRUE(q.undo());
    EXPECT_EQ(q.getFloat(0), 50);
    EXPECT_EQ(p.getFloat(0), 10);
}

TEST_F(ParametersTest, ForeignChangeGroupChangesNothing) {
    Parameters::ChangeGroup g;
    g[0] = ParamValue::ofDouble(1);
    g[99] = ParamValue::ofDouble(2);
    // Index 99 is outside the set, so the whole group is refused. Index 0 keeps 50 and no redo
    // step is created.
    EXPECT_THROW(p.applyChangeGroup(g, Parameters::HistoryList::Redo), std::out_of_range);
    EXPECT_EQ(p.getFloat(0), 50);
    EXPECT_TRUE(p.redoList().empty());
}

}  // namespace
