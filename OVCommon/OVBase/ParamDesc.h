#pragma once
// How an effect describes one of its parameters, once, for every parameter set.
#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace OV::Host::Param {

// Kinds of parameter; the numbers are stable (they are what the effect declares).
enum class ParamType : std::int32_t {
    IntSlider = 1,
    FloatSlider = 2,
    Toggle = 3,
    String = 4,
    Popup = 5,
    String2 = 6,  // a second string kind, handled exactly like String
    Color = 7,
    Point = 8,
    GroupStart = 9,
    GroupEnd = 10,
    ImageReference = 11,
    Internal = 12,
    PushButton = 13,
};

// Flag bits of ParamDesc::flags that the system tests.
namespace ParamFlag {
inline constexpr std::int32_t AbsolutePoint = 0x1;   // point getters/setters skip pointScale
inline constexpr std::int32_t Angle = 0x2;           // host radians, system degrees
inline constexpr std::int32_t NotSaved = 0x10;       // left out of preset files
inline constexpr std::int32_t HostFlags22 = 0x20;    // host parameter flags 0x22
inline constexpr std::int32_t HostFlag01 = 0x40;     // host parameter flag 0x01
inline constexpr std::int32_t HostFlag08 = 0x100;    // host parameter flag 0x08
inline constexpr std::int32_t NoUndo = 0x1000;       // changes are not recorded for undo
inline constexpr std::int32_t HostFlag10 = 0x4000;   // host parameter flag 0x10
}  // namespace ParamFlag

// Four characters packed into an int, the first in the most significant byte.
constexpr std::int32_t fourCharCode(const char (&s)[5]) {
    return static_cast<std::int32_t>((std::uint32_t(std::uint8_t(s[0])) << 24) |
                                     (std::uint32_t(std::uint8_t(s[1])) << 16) |
                                     (std::uint32_t(std::uint8_t(s[2])) << 8) |
                                     std::uint32_t(std::uint8_t(s[3])));
}

// One value of a parameter. word0 is read by kind: a double (float slider, red,
// x), a signed 32-bit int in its low half (int, popup, image reference) or a
// bool in its low byte (toggle); writes by kind leave the bits they do not own.
struct ParamValue {
    std::uint64_t word0 = 0;
    double word1 = 0.0;  // green, or y
    double word2 = 0.0;  // blue
    std::string text;    // string parameters

    double asDouble() const { return std::bit_cast<double>(word0); }
    std::int32_t asInt() const { return static_cast<std::int32_t>(static_cast<std::uint32_t>(word0)); }
    bool asBool() const { return (word0 & 0xFFu) != 0; }

    void setDouble(double v) { word0 = std::bit_cast<std::uint64_t>(v); }
    void setInt(std::int32_t v) { word0 = (word0 & ~std::uint64_t{0xFFFFFFFFu}) | static_cast<std::uint32_t>(v); }
    void setBool(bool v) { word0 = (word0 & ~std::uint64_t{0xFFu}) | (v ? 1u : 0u); }

    static ParamValue ofDouble(double v) { ParamValue p; p.setDouble(v); return p; }
    static ParamValue ofInt(std::int32_t v) { ParamValue p; p.setInt(v); return p; }
    static ParamValue ofBool(bool v) { ParamValue p; p.setBool(v); return p; }

    friend bool operator==(const ParamValue&, const ParamValue&) = default;
};

// Indices into ParamDesc::values.
enum ParamValueSlot : std::size_t {
    kCurrent = 0,
    kDefault = 1,
    kSliderMin = 2,
    kSliderMax = 3,
    kParamMin = 4,
    kParamMax = 5,
};

// The descriptor an effect declares; copies are deep and independent.
struct ParamDesc {
    ParamType type = ParamType::FloatSlider;
    std::string name;
    std::int32_t code = 0;
    std::int32_t extra = 0;                  // written only by applyCodeRecord
    std::vector<std::int32_t> entryValues;   // one per popup entry
    std::vector<std::string> popupEntries;   // menu entries, in menu order
    std::array<ParamValue, 6> values{};      // see ParamValueSlot
    std::int32_t flags = 0;
    double scale = 1.0;                      // carried along, read by nothing
    std::int64_t tag = -1;                   // carried along, read by nothing

    ParamValue& current() { return values[kCurrent]; }
    const ParamValue& current() const { return values[kCurrent]; }
    const ParamValue& defaultValue() const { return values[kDefault]; }

    friend bool operator==(const ParamDesc&, const ParamDesc&) = default;
};

// A declaration of the kind every effect makes: word 0 of all six values.
ParamDesc makeFloatParam(std::string name, std::int32_t code, double current, double def,
                         double sliderMin, double sliderMax, double paramMin, double paramMax,
                         std::int32_t flags);
ParamDesc makeIntParam(std::string name, std::int32_t code, std::int32_t current, std::int32_t def,
                       std::int32_t sliderMin, std::int32_t sliderMax, std::int32_t paramMin,
                       std::int32_t paramMax, std::int32_t flags);
ParamDesc makeToggleParam(std::string name, std::int32_t code, bool current, bool def, std::int32_t flags);

// Code, extra word and (optionally) new entry values for one descriptor.
// entryValues, when not empty, must hold at least as many values as the
// descriptor's entry-value vector; the vector's size never changes.
struct CodeRecord {
    std::int32_t code = 0;
    std::int32_t extra = 0;
    std::span<const std::int32_t> entryValues{};
};

// Flag 0x10 cleared when save, set otherwise; other bits untouched.
void setSavedInPreset(ParamDesc& desc, bool save);
// Throws std::out_of_range (descriptor unchanged) when the record's entry
// values are fewer than the descriptor's.
void applyCodeRecord(ParamDesc& desc, const CodeRecord& record);
// The entry value at the current index; 0 when the index is outside the entries.
std::int32_t popupEntryValue(const ParamDesc& desc);
// Current index := first entry equal to value; unchanged when none is.
void selectPopupEntryByValue(ParamDesc& desc, std::int32_t value);

}  // namespace OV::Host::Param
