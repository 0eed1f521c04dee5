#pragma once
// The reference host's parameters (namespace RefHost): stored by id with
// kind, ranges, flags and keyframes (linear for float channels, step for
// the others), help and push buttons with their actions, counts of every
// call, and scripted refusals of any read, write or creation. It serves the
// creation, retrieval, setting and keyframe interfaces (ReferenceHost hands
// out one object per protocol version, so a missing version stays missing).
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/fxplug/FxParameterAPI.h"
#include "platform/fxplug/FxTypes.h"

namespace RefHost {

enum class ParamKind {
    IntSlider, FloatSlider, AngleSlider, Toggle, Popup, Color, Point, String,
    GroupStart, GroupEnd, ImageReference, HelpButton, PushButton,
};
const char* paramKindName(ParamKind kind) noexcept;

// Every call the store answers; a refusal rule names one of these
// (endParameterSubGroup counts as Create with id 0).
enum class ParamOp {
    Create,
    GetFloat, GetInt, GetBool, GetColor, GetPoint, GetString, GetFlags, GetBitmap, GetTexture,
    SetFloat, SetInt, SetBool, SetColor, SetPoint, SetString, SetFlags,
    ChannelCount, HasKeyframe, AddKeyframe,
};
inline constexpr std::size_t kParamOpCount = 20;
const char* paramOpName(ParamOp op) noexcept;

struct HostParameter {
    ParamKind kind = ParamKind::FloatSlider;
    FxParamId id = 0;
    std::string name;
    FxParamFlags flags = 0;
    // One value per channel (int, toggle and popup values are stored as doubles).
    std::vector<double> defaults;
    std::vector<double> values;
    double parameterMin = 0, parameterMax = 0, sliderMin = 0, sliderMax = 0, delta = 0;
    std::vector<std::string> menuEntries;
    std::string defaultText, text;
    FxAction action;
    // Per channel: time -> value.
    std::vector<std::map<double, double>> keyframes;
};

// Number of value channels of a kind (colour 3, point 2, sliders, toggles and popups 1, others 0).
std::uint32_t channelCountOf(ParamKind kind) noexcept;

class ParameterStore {
public:
    ParameterStore() = default;
    ParameterStore(const ParameterStore&) = delete;
    ParameterStore& operator=(const ParameterStore&) = delete;

    // ---- The host side of the interfaces (what the facades call) ----
    bool create(HostParameter parameter);
    bool endGroup();
    bool getValues(ParamOp op, FxParamId id, double time, std::vector<double>& out);
    bool getString(FxParamId id, std::string& out);
    bool getFlags(FxParamId id, FxParamFlags& out);
    bool setValues(ParamOp op, FxParamId id, double time, const std::vector<double>& in);
    bool setString(FxParamId id, const std::string& text);
    bool setFlags(FxParamId id, FxParamFlags flags);
    // Counts and checks an image read (the image comes from the host's provider).
    bool imageRead(ParamOp op, FxParamId id);
    FxStatus channelCount(FxParamId id, std::uint32_t& count);
    FxStatus hasKeyframe(FxParamId id, std::uint32_t channel, double time, bool& has);
    FxStatus addKeyframe(const FxKeyframe& keyframe, FxParamId id, std::uint32_t channel);

    // ---- Scripting and inspection (tests) ----
    // The matching calls (op, and id when given) succeed `after` times, then
    // are refused `times` times (forever by default). Rules add up.
    void refuse(ParamOp op, std::optional<FxParamId> id = std::nullopt, std::uint64_t after = 0,
                std::uint64_t times = UINT64_MAX);
    void clearRefusals();
    // Calls made (refused ones included), for one id or all.
    std::uint64_t calls(ParamOp op, std::optional<FxParamId> id = std::nullopt) const;
    std::uint64_t refusals(ParamOp op, std::optional<FxParamId> id = std::nullopt) const;
    std::uint64_t totalReads() const;  // every Get* call
    void resetCounters();

    bool has(FxParamId id) const;
    std::optional<HostParameter> parameter(FxParamId id) const;
    // Creation order.
    std::vector<FxParamId> ids() const;
    std::size_t size() const;
    void clear();

    // The value of one channel at a time (keyframes interpolated), or none.
    std::optional<double> valueAt(FxParamId id, std::uint32_t channel, double time) const;
    // Sets the constant value (keyframes stay).
    bool setValue(FxParamId id, std::uint32_t channel, double value);
    bool setKeyframe(FxParamId id, std::uint32_t channel, double time, double value);
    // Keyframes the plug-in added through the keyframe interface, in call order.
    std::vector<std::pair<FxParamId, FxKeyframe>> addedKeyframes() const;
    // Presses a help or push button: runs its action (outside the store's lock).
    bool pressButton(FxParamId id);

private:
    struct Rule {
        ParamOp op;
        std::optional<FxParamId> id;
        std::uint64_t after;
        std::uint64_t times;
        std::uint64_t seen = 0;
    };
    // Counts the call; true when a rule refuses it. Caller holds the lock.
    bool countAndCheck(ParamOp op, FxParamId id);
    HostParameter* find(FxParamId id);
    const HostParameter* find(FxParamId id) const;
    static double channelValue(const HostParameter& p, std::uint32_t channel, double time);

    mutable std::mutex mutex_;
    std::vector<HostParameter> params_;
    int openGroups_ = 0;
    std::vector<Rule> rules_;
    std::map<std::pair<ParamOp, FxParamId>, std::uint64_t> calls_;
    std::map<std::pair<ParamOp, FxParamId>, std::uint64_t> refusals_;
    std::vector<std::pair<FxParamId, FxKeyframe>> added_;
};

}  // namespace RefHost
