/*
 * Implements the store behind the parameter interfaces. Each host-side call takes the mutex and
 * runs countAndCheck, which counts the call and applies the scripted refusal rules. It then finds
 * the parameter and reads or writes its per-channel values, keyframes, text or flags. Parameters
 * sit in a vector in creation order, with GroupEnd markers appended by endGroup that lookups skip.
 * Values at a time come from channelValue. The inspection methods use the same lock, and
 * pressButton runs an action only after releasing it.
 */
#include "host/ParameterStore.h"

#include <bit>
#include <iterator>

namespace RefHost {

const char* paramKindName(ParamKind kind) noexcept {
    switch (kind) {
        case ParamKind::IntSlider: return "int slider";
        case ParamKind::FloatSlider: return "float slider";
        case ParamKind::AngleSlider: return "angle slider";
        case ParamKind::Toggle: return "toggle";
        case ParamKind::Popup: return "popup";
        case ParamKind::Color: return "colour";
        case ParamKind::Point: return "point";
        case ParamKind::String: return "string";
        case ParamKind::GroupStart: return "group start";
        case ParamKind::GroupEnd: return "group end";
        case ParamKind::ImageReference: return "image reference";
        case ParamKind::HelpButton: return "help button";
        case ParamKind::PushButton: return "push button";
    }
    // Reached only for a value outside the enumeration, since the switch has no default.
    return "?";
}

const char* paramOpName(ParamOp op) noexcept {
    // The table must list ParamOp in declaration order with exactly kParamOpCount entries, because
    // the enumerator's underlying value indexes it: SetFloat (10) gives "SetFloat".
    static const char* const names[kParamOpCount] = {
        "Create", "GetFloat", "GetInt", "GetBool", "GetColor", "GetPoint", "GetString", "GetFlags",
        "GetBitmap", "GetTexture", "SetFloat", "SetInt", "SetBool", "SetColor", "SetPoint",
        "SetString", "SetFlags", "ChannelCount", "HasKeyframe", "AddKeyframe"};
    const auto i = static_cast<std::size_t>(op);
    return i < kParamOpCount ? names[i] : "?";
}

std::uint32_t channelCountOf(ParamKind kind) noexcept {
    switch (kind) {
        case ParamKind::IntSlider:
        case ParamKind::FloatSlider:
        case ParamKind::AngleSlider:
        case ParamKind::Toggle:
        case ParamKind::Popup: return 1;
        case ParamKind::Color: return 3;
        case ParamKind::Point: return 2;
        // Strings, groups, image references and buttons carry no channels, so create gives them
        // empty values and keyframes, and any channel index on them is out of range.
        default: return 0;
    }
}

namespace {

// Only these kinds blend between keyframes in channelValue; ints, toggles and popups hold the
// earlier keyframe's value until the next one.
bool interpolatesLinearly(ParamKind kind) {
    return kind == ParamKind::FloatSlider || kind == ParamKind::AngleSlider ||
           kind == ParamKind::Color || kind == ParamKind::Point;
}

bool isRead(ParamOp op) {
    // Relies on GetFloat through GetTexture being contiguous in ParamOp, so GetString, GetFlags
    // and the image reads count as reads for totalReads.
    return op >= ParamOp::GetFloat && op <= ParamOp::GetTexture;
}

// Which value calls a kind answers.
bool opFits(ParamOp op, ParamKind kind) {
    switch (op) {
        case ParamOp::GetFloat:
        case ParamOp::SetFloat: return kind == ParamKind::FloatSlider || kind == ParamKind::AngleSlider;
        case ParamOp::GetInt:
        case ParamOp::SetInt: return kind == ParamKind::IntSlider || kind == ParamKind::Popup;
        case ParamOp::GetBool:
        case ParamOp::SetBool: return kind == ParamKind::Toggle;
        case ParamOp::GetColor:
        case ParamOp::SetColor: return kind == ParamKind::Color;
        case ParamOp::GetPoint:
        case ParamOp::SetPoint: return kind == ParamKind::Point;
        case ParamOp::GetString:
        case ParamOp::SetString: return kind == ParamKind::String;
        case ParamOp::GetBitmap:
        case ParamOp::GetTexture: return kind == ParamKind::ImageReference;
        // Ops without a value type (Create, GetFlags, SetFlags, ChannelCount and the keyframe
        // calls) fit every kind.
        default: return true;
    }
}

// Keyframe values arrive as 64-bit words. Ints and popups take the low 32 bits as a signed
// integer, so 0xFFFFFFFF gives -1.0. Toggles take the lowest byte as 0 or 1, and every other kind
// reinterprets the whole word as a double.
double decodeKeyframeValue(ParamKind kind, std::uint64_t word) {
    switch (kind) {
        case ParamKind::IntSlider:
        case ParamKind::Popup:
            return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(word)));
        case ParamKind::Toggle: return (word & 0xFF) != 0 ? 1.0 : 0.0;
        default: return std::bit_cast<double>(word);
    }
}

}  // namespace

bool ParameterStore::countAndCheck(ParamOp op, FxParamId id) {
    // The call is counted before any rule is consulted, so refused calls appear in calls_ too.
    ++calls_[{op, id}];
    bool refused = false;
    // Every matching rule advances its own seen counter, even once another rule has refused, so
    // rules add up independently. A rule with no id matches any id.
    for (Rule& r : rules_) {
        if (r.op != op || (r.id && *r.id != id)) continue;
        const std::uint64_t n = r.seen++;
        // With after 2 and times 1, matching calls 0 and 1 pass and call 2 is refused. Comparing n
        // - after against times keeps the default UINT64_MAX from overflowing.
        if (n >= r.after && n - r.after < r.times) refused = true;
    }
    if (refused) ++refusals_[{op, id}];
    return refused;
}

// GroupEnd markers carry id 0; skipping them, together with create rejecting id 0, makes find(0)
// always null.
HostParameter* ParameterStore::find(FxParamId id) {
    for (HostParameter& p : params_)
        if (p.id == id && p.kind != ParamKind::GroupEnd) return &p;
    return nullptr;
}

const HostParameter* ParameterStore::find(FxParamId id) const {
    // The const overload reuses the mutable lookup without changing anything.
    return const_cast<ParameterStore*>(this)->find(id);
}

// Channels past the values give 0.0, and a channel without keyframes gives its constant value.
// Otherwise lower_bound finds the first key at or after time. An exact hit returns that key, and
// times outside the keys clamp to the end keys. Between keys, kinds that do not blend step to the
// earlier key.
double ParameterStore::channelValue(const HostParameter& p, std::uint32_t channel, double time) {
    if (channel >= p.values.size()) return 0.0;
    if (channel >= p.keyframes.size() || p.keyframes[channel].empty()) return p.values[channel];
    const auto& keys = p.keyframes[channel];
    const auto next = keys.lower_bound(time);
    if (next != keys.end() && next->first == time) return next->second;
    if (next == keys.begin()) return next->second;      // before the first keyframe
    const auto prev = std::prev(next);
    if (next == keys.end()) return prev->second;         // after the last keyframe
    if (!interpolatesLinearly(p.kind)) return prev->second;
    // For keys 0 -> 0 and 10 -> 100 at time 2.5: t is 0.25 and the result is 25.
    const double t = (time - prev->first) / (next->first - prev->first);
    return prev->second + (next->second - prev->second) * t;
}

bool ParameterStore::create(HostParameter parameter) {
    std::lock_guard lock(mutex_);
    // Refusal is checked before validation, so a refused creation is counted even when its id is
    // bad.
    if (countAndCheck(ParamOp::Create, parameter.id)) return false;
    if (parameter.id == 0 || find(parameter.id)) return false;
    const std::uint32_t channels = channelCountOf(parameter.kind);
    // Defaults are padded with zeros or truncated to the kind's channel count. Values and
    // keyframes are then sized from them, and later per-channel indexing relies on the two vectors
    // having equal length.
    parameter.defaults.resize(channels, 0.0);
    parameter.values = parameter.defaults;
    parameter.keyframes.assign(channels, {});
    parameter.text = parameter.defaultText;
    // Open groups are counted so endGroup can refuse an end with no matching start.
    if (parameter.kind == ParamKind::GroupStart) ++openGroups_;
    params_.push_back(std::move(parameter));
    return true;
}

bool ParameterStore::endGroup() {
    std::lock_guard lock(mutex_);
    if (countAndCheck(ParamOp::Create, 0)) return false;
    // Ends can never outnumber starts; the marker keeps id 0 and no channels.
    if (openGroups_ == 0) return false;
    --openGroups_;
    HostParameter end;
    end.kind = ParamKind::GroupEnd;
    params_.push_back(std::move(end));
    return true;
}

bool ParameterStore::getValues(ParamOp op, FxParamId id, double time, std::vector<double>& out) {
    std::lock_guard lock(mutex_);
    if (countAndCheck(op, id)) return false;
    const HostParameter* p = find(id);
    if (!p || !opFits(op, p->kind)) return false;
    // Output is sized to the channel count and left untouched on any failure.
    out.resize(p->values.size());
    for (std::uint32_t c = 0; c < out.size(); ++c) out[c] = channelValue(*p, c, time);
    return true;
}

bool ParameterStore::getString(FxParamId id, std::string& out) {
    std::lock_guard lock(mutex_);
    if (countAndCheck(ParamOp::GetString, id)) return false;
    const HostParameter* p = find(id);
    if (!p || p->kind != ParamKind::String) return false;
    out = p->text;
    return true;
}

bool ParameterStore::getFlags(FxParamId id, FxParamFlags& out) {
    std::lock_guard lock(mutex_);
    if (countAndCheck(ParamOp::GetFlags, id)) return false;
    const HostParameter* p = find(id);
    if (!p) return false;
    // Flags apply to every kind, including group starts and buttons.
    out = p->flags;
    return true;
}

bool ParameterStore::setValues(ParamOp op, FxParamId id, double time, const std::vector<double>& in) {
    std::lock_guard lock(mutex_);
    if (countAndCheck(op, id)) return false;
    HostParameter* p = find(id);
    // The size check also keeps keyframes[c] below in range, since create gave both vectors the
    // same length.
    if (!p || !opFits(op, p->kind) || in.size() != p->values.size()) return false;
    for (std::uint32_t c = 0; c < in.size(); ++c) {
        // An animated channel gets a keyframe at the time; a still one a new value.
        if (!p->keyframes[c].empty())
            p->keyframes[c][time] = in[c];
        else
            p->values[c] = in[c];
    }
    return true;
}

bool ParameterStore::setString(FxParamId id, const std::string& text) {
    std::lock_guard lock(mutex_);
    if (countAndCheck(ParamOp::SetString, id)) return false;
    HostParameter* p = find(id);
    if (!p || p->kind != ParamKind::String) return false;
    p->text = text;
    return true;
}

bool ParameterStore::setFlags(FxParamId id, FxParamFlags flags) {
    std::lock_guard lock(mutex_);
    if (countAndCheck(ParamOp::SetFlags, id)) return false;
    HostParameter* p = find(id);
    if (!p) return false;
    p->flags = flags;
    return true;
}

// Only counts the call and checks the kind; no image data passes through the store.
bool ParameterStore::imageRead(ParamOp op, FxParamId id) {
    std::lock_guard lock(mutex_);
    if (countAndCheck(op, id)) return false;
    const HostParameter* p = find(id);
    return p && opFits(op, p->kind);
}

FxStatus ParameterStore::channelCount(FxParamId id, std::uint32_t& count) {
    std::lock_guard lock(mutex_);
    // Unlike the bool calls, these distinguish a refusal from an unknown id, and the output is
    // untouched on failure.
    if (countAndCheck(ParamOp::ChannelCount, id)) return kFxStatusRefused;
    const HostParameter* p = find(id);
    if (!p) return kFxStatusUnknownParameter;
    count = channelCountOf(p->kind);
    return kFxStatusOk;
}

FxStatus ParameterStore::hasKeyframe(FxParamId id, std::uint32_t channel, double time, bool& has) {
    std::lock_guard lock(mutex_);
    if (countAndCheck(ParamOp::HasKeyframe, id)) return kFxStatusRefused;
    const HostParameter* p = find(id);
    if (!p) return kFxStatusUnknownParameter;
    if (channel >= p->keyframes.size()) return kFxStatusBadChannel;
    // Only an exact time match counts; there is no tolerance between nearby times.
    has = p->keyframes[channel].count(time) != 0;
    return kFxStatusOk;
}

FxStatus ParameterStore::addKeyframe(const FxKeyframe& keyframe, FxParamId id, std::uint32_t channel) {
    std::lock_guard lock(mutex_);
    if (countAndCheck(ParamOp::AddKeyframe, id)) return kFxStatusRefused;
    HostParameter* p = find(id);
    if (!p) return kFxStatusUnknownParameter;
    if (channel >= p->keyframes.size()) return kFxStatusBadChannel;
    // A key already at that time is replaced. The decoded value is stored, while added_ keeps the
    // raw keyframe in call order for addedKeyframes.
    p->keyframes[channel][keyframe.time] = decodeKeyframeValue(p->kind, keyframe.value);
    added_.emplace_back(id, keyframe);
    return kFxStatusOk;
}

void ParameterStore::refuse(ParamOp op, std::optional<FxParamId> id, std::uint64_t after, std::uint64_t times) {
    std::lock_guard lock(mutex_);
    // A new rule's seen starts at 0, so `after` counts matching calls from now on.
    rules_.push_back(Rule{op, id, after, times});
}

void ParameterStore::clearRefusals() {
    std::lock_guard lock(mutex_);
    // Only the rules go; call and refusal counters stay until resetCounters.
    rules_.clear();
}

std::uint64_t ParameterStore::calls(ParamOp op, std::optional<FxParamId> id) const {
    std::lock_guard lock(mutex_);
    std::uint64_t n = 0;
    // Without an id, the counts for every id of the op are summed.
    for (const auto& [key, count] : calls_)
        if (key.first == op && (!id || key.second == *id)) n += count;
    return n;
}

std::uint64_t ParameterStore::refusals(ParamOp op, std::optional<FxParamId> id) const {
    std::lock_guard lock(mutex_);
    std::uint64_t n = 0;
    for (const auto& [key, count] : refusals_)
        if (key.first == op && (!id || key.second == *id)) n += count;
    return n;
}

std::uint64_t ParameterStore::totalReads() const {
    std::lock_guard lock(mutex_);
    std::uint64_t n = 0;
    for (const auto& [key, count] : calls_)
        if (isRead(key.first)) n += count;
    return n;
}

void ParameterStore::resetCounters() {
    std::lock_guard lock(mutex_);
    calls_.clear();
    refusals_.clear();
}

bool ParameterStore::has(FxParamId id) const {
    std::lock_guard lock(mutex_);
    return find(id) != nullptr;
}

std::optional<HostParameter> ParameterStore::parameter(FxParamId id) const {
    std::lock_guard lock(mutex_);
    const HostParameter* p = find(id);
    if (!p) return std::nullopt;
    return *p;
}

std::vector<FxParamId> ParameterStore::ids() const {
    std::lock_guard lock(mutex_);
    std::vector<FxParamId> out;
    for (const HostParameter& p : params_)
        if (p.kind != ParamKind::GroupEnd) out.push_back(p.id);
    return out;
}

std::size_t ParameterStore::size() const {
    std::lock_guard lock(mutex_);
    // Includes GroupEnd markers, so it can exceed ids().size().
    return params_.size();
}

void ParameterStore::clear() {
    std::lock_guard lock(mutex_);
    params_.clear();
    openGroups_ = 0;
    added_.clear();
}

// Neither counted nor subject to refusals, and no kind check, unlike getValues.
std::optional<double> ParameterStore::valueAt(FxParamId id, std::uint32_t channel, double time) const {
    std::lock_guard lock(mutex_);
    const HostParameter* p = find(id);
    if (!p || channel >= p->values.size()) return std::nullopt;
    return channelValue(*p, channel, time);
}

bool ParameterStore::setValue(FxParamId id, std::uint32_t channel, double value) {
    std::lock_guard lock(mutex_);
    HostParameter* p = find(id);
    if (!p || channel >= p->values.size()) return false;
    // Changes only the constant value; while the channel has keyframes, channelValue ignores it.
    p->values[channel] = value;
    return true;
}

bool ParameterStore::setKeyframe(FxParamId id, std::uint32_t channel, double time, double value) {
    std::lock_guard lock(mutex_);
    HostParameter* p = find(id);
    if (!p || channel >= p->keyframes.size()) return false;
    // Stores the double without decoding and does not record it in added_. It also turns a still
    // channel into an animated one for setValues.
    p->keyframes[channel][time] = value;
    return true;
}

std::vector<std::pair<FxParamId, FxKeyframe>> ParameterStore::addedKeyframes() const {
    std::lock_guard lock(mutex_);
    return added_;
}

// False for unknown ids, non-button kinds or an empty action. The action is copied under the lock
// and run after release, so it may call back into the store without deadlocking on the
// non-recursive mutex.
bool ParameterStore::pressButton(FxParamId id) {
    FxAction action;
    {
        std::lock_guard lock(mutex_);
        const HostParameter* p = find(id);
        if (!p || (p->kind != ParamKind::HelpButton && p->kind != ParamKind::PushButton) || !p->action)
            return false;
        action = p->action;
    }
    action();
    return true;
}

}  // namespace RefHost
