/*
 * Tests the parameter descriptor helpers. These include four-character codes, the bit-level layout
 * of value words, the defaults set by the toggle factory, copying, popup entry lookup and
 * selection, the saved-in-preset flag bit, and applying code records to one descriptor or to a
 * whole Parameters set. The record functions check sizes first, so a record that does not fit
 * throws std::out_of_range and leaves the descriptors unchanged.
 */
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

#include "OVCommon/OVBase/ParamDesc.h"
#include "OVCommon/OVBase/Parameters.h"
#include "tests/params/EffectParams.h"

namespace {

using namespace OV::Host::Param;

// Characters are packed with the first one in the highest byte, so 'V' (0x56) leads both results.
TEST(ParamDesc, FourCharCodesPackFirstCharacterHigh) {
    EXPECT_EQ(fourCharCode("VXti"), 0x56587469);
    EXPECT_EQ(fourCharCode("VXmk"), 0x56586D6B);
}

// setBool writes only the low byte of word 0, and setInt writes only the low 32 bits. The high
// bytes left over from -1.0 survive both. asBool reads only the low byte, so 0x100 reads as false.
TEST(ParamDesc, ValueWordsKeepTheBitsTheyDoNotOwn) {
    ParamValue v = ParamValue::ofDouble(-1.0);  // every byte of word 0 set high
    v.setBool(false);
    EXPECT_EQ(v.word0 & ~std::uint64_t{0xFF}, ParamValue::ofDouble(-1.0).word0 & ~std::uint64_t{0xFF});
    v.setInt(-7);
    EXPECT_EQ(v.asInt(), -7);
    EXPECT_EQ(v.word0 >> 32, ParamValue::ofDouble(-1.0).word0 >> 32);
    EXPECT_TRUE(ParamValue::ofInt(0x100).asInt() == 0x100 && !ParamValue::ofInt(0x100).asBool());
}

TEST(ParamDesc, EffectToggleDeclarationWords) {
    const ParamDesc d = makeToggleParam("Unmasked", fourCharCode("VXmk"), false, false, 0);
    const std::array<bool, 6> expected = {false, false, false, true, false, true};
    // The toggle sets only values 3 and 5 true when called with these false arguments.
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(d.values[i].asBool(), expected[i]) << i;
    EXPECT_EQ(d.extra, 0);
    EXPECT_EQ(d.scale, 1.0);
    EXPECT_EQ(d.tag, -1);
    EXPECT_TRUE(d.entryValues.empty() && d.popupEntries.empty());
}

// Copies are deep: the popup strings, value text and entry vector of b can change without touching
// a. Assigning back makes the two equal again.
TEST(ParamDesc, CopyIsIndependent) {
    ParamDesc a = makeIntParam("Menu", 0, 0, 0, 0, 2, 0, 2, 0);
    a.type = ParamType::Popup;
    a.popupEntries = {"one", "two"};
    a.values[kDefault].text = "def";
    ParamDesc b = a;
    b.popupEntries[0] = "changed";
    b.values[kDefault].text = "other";
    b.entryValues.push_back(5);
    EXPECT_EQ(a.popupEntries[0], "one");
    EXPECT_EQ(a.values[kDefault].text, "def");
    EXPECT_TRUE(a.entryValues.empty());
    b = a;
    EXPECT_EQ(a, b);
}

TEST(ParamDesc, PopupEntryValue) {
    struct Case {
        std::vector<std::int32_t> entries;
        std::int32_t index;
        std::int32_t expected;
    };
    const Case cases[] = {
        {{}, 0, 0}, {{}, 1, 0}, {{}, -1, 0},
        {{10, 20}, 0, 10}, {{10, 20}, 1, 20}, {{10, 20}, 2, 0}, {{10, 20}, -1, 0},
    };
    // An empty entry table or an index outside 0..size-1 gives 0 rather than throwing.
    for (const Case& c : cases) {
        ParamDesc d;
        d.entryValues = c.entries;
        d.current().setInt(c.index);
        EXPECT_EQ(popupEntryValue(d), c.expected) << "index " << c.index;
    }
}

// Selection picks the first matching entry (index 1, not 2, for 20). A value with no entry leaves
// the current index as it was.
TEST(ParamDesc, SelectPopupEntryByValue) {
    ParamDesc d;
    d.entryValues = {10, 20, 20};
    d.current().setInt(0);
    selectPopupEntryByValue(d, 20);
    EXPECT_EQ(d.current().asInt(), 1);
    selectPopupEntryByValue(d, 30);
    EXPECT_EQ(d.current().asInt(), 1);
    selectPopupEntryByValue(d, 10);
    EXPECT_EQ(d.current().asInt(), 0);
}

// Bit 0x10 is set when the value is not saved in a preset and cleared when it is. The other bits
// (0x1041) are unchanged.
TEST(ParamDesc, SavedInPresetTogglesOnlyItsBit) {
    ParamDesc d;
    d.flags = 0x1041;
    setSavedInPreset(d, false);
    EXPECT_EQ(d.flags, 0x1051);
    setSavedInPreset(d, true);
    EXPECT_EQ(d.flags, 0x1041);
}

TEST(ParamDesc, CodeRecordCopiesAsManyEntriesAsTheDescriptorHolds) {
    ParamDesc d;
    d.entryValues = {1, 2};
    const std::int32_t values[] = {7, 8, 9};
    // Only as many values as the descriptor already has entries are copied, so 9 is dropped. An
    // empty span changes only the code and extra. Fewer values than entries throws before anything
    // is written.
    applyCodeRecord(d, {fourCharCode("abcd"), 42, values});
    EXPECT_EQ(d.code, fourCharCode("abcd"));
    EXPECT_EQ(d.extra, 42);
    EXPECT_EQ(d.entryValues, (std::vector<std::int32_t>{7, 8}));

    applyCodeRecord(d, {5, 6, {}});  // no entry values: only code and extra
    EXPECT_EQ(d.code, 5);
    EXPECT_EQ(d.entryValues, (std::vector<std::int32_t>{7, 8}));

    const ParamDesc before = d;
    EXPECT_THROW(applyCodeRecord(d, {1, 1, std::span<const std::int32_t>(values, 1)}), std::out_of_range);
    EXPECT_EQ(d, before);
}

TEST(ParamDesc, CodeRecordsAreSizedWithTheirTable) {
    Parameters p;
    vexel_test::declareEffectParameters(p);
    const CodeRecord records[] = {{1, 10, {}}, {2, 20, {}}, {3, 30, {}}, {4, 40, {}}};
    // The record count must equal the parameter count, four here. Both the short span and the
    // three-record table throw before the first descriptor is touched, so descriptor 0 keeps code
    // 1.
    applyCodeRecords(p, records);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.descriptor(i).code, i + 1);
        EXPECT_EQ(p.descriptor(i).extra, (i + 1) * 10);
    }
    // Too few records: refused before any descriptor changes.
    EXPECT_THROW(applyCodeRecords(p, std::span<const CodeRecord>(records, 3)), std::out_of_range);
    const CodeRecord others[] = {{9, 9, {}}, {9, 9, {}}, {9, 9, {}}};
    EXPECT_THROW(applyCodeRecords(p, others), std::out_of_range);
    EXPECT_EQ(p.descriptor(0).code, 1);
}

}  // namespace
