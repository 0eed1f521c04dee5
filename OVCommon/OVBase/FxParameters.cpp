/*
 * Adapts the host-neutral parameter set to an FxPlug host. Each read or write maps a descriptor
 * index to a host id through the id and version tables, then calls the host's retrieval or setting
 * interface. When the id is 0, it falls back to the base class. A failing host call throws
 * std::invalid_argument. The version at creation, read when the set is built, decides which ids an
 * instance sees; createHostParameters overrides it to the newest so that every declared parameter
 * is created. Angles are kept in degrees here and sent in radians to the host.
 */
#include "OVCommon/OVBase/FxParameters.h"

#include <stdexcept>
#include <string>

#include "platform/fxplug/FxHostCapabilities.h"

namespace OV::Host::FxPlug {

namespace ParamFlag = OV::Host::Param::ParamFlag;
using OV::Host::Param::ParamType;
using Base = OV::Host::Param::Parameters;

namespace {

// Every host refusal or missing interface ends in this throw, so callers see std::invalid_argument
// with the name of the failed call.
[[noreturn]] void refused(const char* text) { throw std::invalid_argument(text); }

}  // namespace

Parameters::Parameters(FxApiManager* manager, ParamIdTable ids, ParamVersionTable versions,
                       PushButtonTable pushButtons, double time)
    : apiManager_(manager),
      retrieval_(FxApiFor<FxParameterRetrievalAPI>(manager)),
      setting_(FxApiFor<FxParameterSettingAPI>(manager)),
      time_(time),
      idTable_(ids),
      versionTable_(versions),
      pushButtonTable_(pushButtons) {
    // Runs after every member is initialised, since it needs apiManager_.
    readVersionAtCreation();
}

Parameters::Parameters(const Host& host)
    : Parameters(host.apiManager, host.idTable, host.versionTable, host.pushButtonTable, 0.0) {}

Parameters::Parameters(const Parameters& other) = default;
Parameters::~Parameters() = default;

// ---- ids and versions ------------------------------------------------------

FxParamId Parameters::parameterIdForIndex(int index) const {
    if (index < 0) throw std::out_of_range("parameterIdForIndex: negative index " + std::to_string(index));
    // Without an id table the id is index + 1 (index 0 gives id 1), and no version check applies.
    if (idTable_.empty()) return static_cast<FxParamId>(index) + 1;
    if (static_cast<std::size_t>(index) >= idTable_.size())
        throw std::out_of_range("parameterIdForIndex: index " + std::to_string(index) + " past the id table (" +
                                std::to_string(idTable_.size()) + " entries)");
    const FxParamId id = idTable_[static_cast<std::size_t>(index)];
    // The end of the table ends the walk as the pair {0, 0} does.
    for (const ParamVersion& pair : versionTable_) {
        if (pair.version == 0 && pair.highestId == 0) break;
        // The first pair whose version reaches the creating version decides, and only ids up to
        // its highestId exist. Example: ids {5, 9, 12}, pairs {1, 9}, {2, 12}, {0, 0}, version 1.
        // Index 2 gives 12, pair {1, 9} matches, and 12 > 9, so the result is 0. With
        // kNewestVersion, a pair's version must reach that value to match, otherwise the walk ends
        // and the id stands.
        if (pair.version >= versionAtCreation_) return id <= pair.highestId ? id : 0;
    }
    return id;
}

std::int64_t Parameters::parameterIndexForId(FxParamId id) const {
    // Inverse of the index + 1 rule: id 4 gives index 3.
    if (idTable_.empty()) return static_cast<std::int64_t>(id) - 1;
    // Only entries that also have a descriptor are searched, and a 0 entry ends the search early.
    const std::size_t n = std::min(idTable_.size(), descriptors().size());
    for (std::size_t i = 0; i < n && idTable_[i] != 0; ++i)
        if (idTable_[i] == id) return static_cast<std::int64_t>(i);
    return id;
}

void Parameters::readVersionAtCreation() {
    // With no versioning interface, the instance counts as made by the newest version, so every id
    // is visible.
    auto* versioning = FxApiFor<FxVersioningAPI>(apiManager_);
    if (!versioning) {
        versionAtCreation_ = kNewestVersion;
        return;
    }
    versionAtCreation_ = versioning->versionAtCreation();
    // A nonzero version is kept as reported; only 0 needs the host check below.
    if (versionAtCreation_ != 0) return;
    // Until the host proves recent enough, 0 is replaced by the newest version. That stands if no
    // capabilities object comes back.
    versionAtCreation_ = kNewestVersion;
    const FxRef<FxHostCapabilities> caps = FxRef<FxHostCapabilities>::adopt(FxNewHostCapabilities(apiManager_));
    if (!caps) return;
    // A host reporting 0 is believed when it is recent enough to mean it.
    std::uint32_t threshold = 0;
    // The threshold depends on which host answers. hostIsFCE is asked only when the object
    // responds to it, and a host that is none of the three keeps threshold 0.
    if (caps->hostIsFCP())
        threshold = 6u << 24;
    else if (caps->respondsToSelector("hostIsFCE") && caps->hostIsFCE())
        threshold = 4u << 24;
    else if (caps->hostIsMotion())
        threshold = 3u << 24;
    // If the host's version number reaches the threshold, the reported 0 is accepted as the real
    // version at creation.
    if (caps->hostVersionNumber() >= threshold) versionAtCreation_ = 0;
}

const PushButtonRecord* Parameters::findPushButton(std::uint64_t index) const {
    for (const PushButtonRecord& r : pushButtonTable_) {
        // A null selector ends the table like a terminator, and the first record with the index
        // wins.
        if (!r.selector) return nullptr;
        if (r.index == index) return &r;
    }
    return nullptr;
}

void Parameters::addMissingKeyframes(int index, std::uint64_t valueWord, double time) {
    // Looked up on the first call and kept; a host without it makes the whole call a no-op.
    if (!keyframes_) keyframes_ = FxApiFor<FxKeyframeAPI>(apiManager_);
    if (!keyframes_) return;
    const FxParamId id = parameterIdForIndex(index);
    // No host parameter in this instance, so there is nothing to keyframe.
    if (id == 0) return;
    std::uint32_t channels = 0;
    if (keyframes_->channelCount(channels, id) != kFxStatusOk || channels == 0) return;
    for (std::uint32_t c = 0; c < channels; ++c) {
        bool has = false;
        // A failed query skips that channel rather than ending the loop, and channels already
        // keyed at this time are left as they are.
        if (keyframes_->param(id, c, has, time) != kFxStatusOk || has) continue;
        FxKeyframe key;
        key.kind = 2;
        key.time = time;
        key.value = valueWord;
        keyframes_->addKeyframe(key, id, c);
    }
}

FxParamId Parameters::hostId(int index, const char* where) const {
    checkIndex(index, where);
    return parameterIdForIndex(index);
}

// ---- reads -----------------------------------------------------------------

double Parameters::getFloat(int index) const { return getFloatAt(index, time_); }
// Each untimed read uses the set's current time_, the value that setTime changes.
std::int32_t Parameters::getInt(int index) const { return getIntAt(index, time_); }
bool Parameters::getBool(int index) const { return getBoolAt(index, time_); }
Color Parameters::getColor(int index) const { return getColorAt(index, time_); }
Point Parameters::getPoint(int index) const { return getPointAt(index, time_); }
std::string Parameters::getString(int index) const { return getStringAt(index, time_); }

double Parameters::getFloatAt(int index, double time) const {
    const FxParamId id = hostId(index, "getFloatAt");
    // Id 0 means the instance has no host parameter here, so the base set's value answers.
    if (id == 0) return Base::getFloatAt(index, time);
    double v = 0.0;
    if (!retrieval_ || !retrieval_->getFloatValue(v, id, time)) refused("getFloatValue failed");
    // The host holds angles in radians: 1.5708 read back gives about 90 degrees.
    if (descriptor(index).flags & ParamFlag::Angle) v *= kRadiansToDegrees;
    return v;
}

std::int32_t Parameters::getIntAt(int index, double time) const {
    const FxParamId id = hostId(index, "getIntAt");
    if (id == 0) return Base::getIntAt(index, time);
    std::int32_t v = 0;
    if (!retrieval_ || !retrieval_->getIntValue(v, id, time)) refused("getIntValue failed");
    return v;
}

bool Parameters::getBoolAt(int index, double time) const {
    const FxParamId id = hostId(index, "getBoolAt");
    if (id == 0) return Base::getBoolAt(index, time);
    bool v = false;
    if (!retrieval_ || !retrieval_->getBoolValue(v, id, time)) refused("getBoolValue failed");
    return v;
}

Color Parameters::getColorAt(int index, double time) const {
    const FxParamId id = hostId(index, "getColorAt");
    if (id == 0) return Base::getColorAt(index, time);
    Color c;
    // One host call fills red, green and blue together.
    if (!retrieval_ || !retrieval_->getRedValue(c.red, c.green, c.blue, id, time)) refused("getRedValue failed");
    return c;
}

Point Parameters::getPointAt(int index, double time) const {
    const FxParamId id = hostId(index, "getPointAt");
    if (id == 0) return Base::getPointAt(index, time);
    Point p;
    if (!retrieval_ || !retrieval_->getXValue(p.x, p.y, id, time)) refused("getXValue failed");
    return p;
}

std::string Parameters::getStringAt(int index, double time) const {
    const FxParamId id = hostId(index, "getStringAt");
    if (id == 0) return Base::getStringAt(index, time);
    // Fetched lazily; the member is mutable so that a const read can cache it. The host string
    // call takes no time, so time only matters on the id-0 path.
    if (!stringRetrieval_) stringRetrieval_ = FxApiFor<FxParameterRetrievalAPI_v2>(apiManager_);
    // A host without string reads answers the declared default.
    if (!stringRetrieval_) return descriptor(index).defaultValue().text;
    std::string v;
    if (!stringRetrieval_->getStringParameterValue(v, id)) refused("getStringParameterValue failed");
    return v;
}

// ---- writes (never clamped in this set) ---------------------------------------

void Parameters::setFloat(double value, int index) { setFloatAt(value, index, time_); }
void Parameters::setInt(std::int32_t value, int index) { setIntAt(value, index, time_); }
void Parameters::setBool(bool value, int index) { setBoolAt(value, index, time_); }
void Parameters::setColor(const Color& value, int index) { setColorAt(value, index, time_); }
void Parameters::setPoint(const Point& value, int index) { setPointAt(value, index, time_); }
void Parameters::setString(const std::string& value, int index) { setStringAt(value, index, time_); }

void Parameters::setFloatAt(double value, int index, double time) {
    const FxParamId id = hostId(index, "setFloatAt");
    if (id == 0) return Base::setFloatAt(value, index, time);
    // Degrees become radians before sending, mirroring getFloatAt: 90 goes out as about 1.5708.
    if (descriptor(index).flags & ParamFlag::Angle) value *= kDegreesToRadians;
    if (!setting_ || !setting_->setFloatValue(value, id, time)) refused("setFloatValue failed");
}

void Parameters::setIntAt(std::int32_t value, int index, double time) {
    const FxParamId id = hostId(index, "setIntAt");
    if (id == 0) return Base::setIntAt(value, index, time);
    if (!setting_ || !setting_->setIntValue(value, id, time)) refused("setIntValue failed");
}

void Parameters::setBoolAt(bool value, int index, double time) {
    const FxParamId id = hostId(index, "setBoolAt");
    if (id == 0) return Base::setBoolAt(value, index, time);
    if (!setting_ || !setting_->setBoolValue(value, id, time)) refused("setBoolValue failed");
}

void Parameters::setColorAt(const Color& value, int index, double time) {
    const FxParamId id = hostId(index, "setColorAt");
    if (id == 0) return Base::setColorAt(value, index, time);
    if (!setting_ || !setting_->setRedValue(value.red, value.green, value.blue, id, time))
        refused("setRedValue failed");
}

void Parameters::setPointAt(const Point& value, int index, double time) {
    const FxParamId id = hostId(index, "setPointAt");
    if (id == 0) return Base::setPointAt(value, index, time);
    if (!setting_ || !setting_->setXValue(value.x, value.y, id, time)) refused("setXValue failed");
}

void Parameters::setStringAt(const std::string& value, int index, double time) {
    const FxParamId id = hostId(index, "setStringAt");
    if (id == 0) return Base::setStringAt(value, index, time);
    // Looked up on the first write and kept, as for string reads.
    if (!stringSetting_) stringSetting_ = FxApiFor<FxParameterSettingAPI_v2>(apiManager_);
    if (!stringSetting_) return;  // a host without string writes drops them
    if (!stringSetting_->setStringParameterValue(value, id)) refused("setStringParameterValue failed");
}

void Parameters::setVisible(bool show, int index) {
    const FxParamId id = hostId(index, "setVisible");
    // With no host parameter, nothing falls back to the base set, unlike the setters.
    if (id == 0) return;
    FxParamFlags flags = 0;
    if (!retrieval_ || !retrieval_->getParameterFlags(flags, id)) refused("getParameterFlags failed");
    // Reading the flags first keeps every other flag bit, so only the hidden bit changes.
    flags = show ? (flags & ~kFxParameterFlagHidden) : (flags | kFxParameterFlagHidden);
    if (!setting_ || !setting_->setParameterFlags(flags, id)) refused("setParameterFlags failed");
}

// ---- creation ------------------------------------------------------------------

FxParamFlags hostParameterFlags(const ParamDesc& desc) {
    // Each descriptor flag adds its host bits. For example, HostFlag01 with HostFlag10 gives 0x11.
    FxParamFlags f = 0;
    if (desc.flags & ParamFlag::HostFlags22) f |= 0x22;
    if (desc.flags & ParamFlag::HostFlag01) f |= 0x01;
    if (desc.flags & ParamFlag::HostFlag08) f |= 0x08;
    if (desc.flags & ParamFlag::HostFlag10) f |= 0x10;
    return f;
}

HostCreationApis HostCreationApis::from(FxApiManager* manager) {
    HostCreationApis a;
    a.v4 = FxApiFor<FxParameterCreationAPI_v4>(manager);
    // These assignments need v4 to convert to v2 and v2 to the base interface, so a v4 host fills
    // all three fields from one lookup.
    a.v2 = a.v4 ? a.v4 : FxApiFor<FxParameterCreationAPI_v2>(manager);
    a.api = a.v2 ? a.v2 : FxApiFor<FxParameterCreationAPI>(manager);
    return a;
}

bool createHostParameter(const HostCreationApis& apis, const ParamDesc& desc, FxParamId id,
                         const FxAction& pushAction) {
    FxParameterCreationAPI& api = *apis.api;
    using OV::Host::Param::kDefault;
    using OV::Host::Param::kParamMax;
    using OV::Host::Param::kParamMin;
    using OV::Host::Param::kSliderMax;
    using OV::Host::Param::kSliderMin;
    const FxParamFlags flags = hostParameterFlags(desc);
    const auto& v = desc.values;
    switch (desc.type) {
    case ParamType::IntSlider:
        // Int sliders step by 1 and float sliders by 0.01. All of their bounds are read from the
        // descriptor's value slots.
        return api.addIntSlider(desc.name, id, v[kDefault].asInt(), v[kParamMin].asInt(), v[kParamMax].asInt(),
                                v[kSliderMin].asInt(), v[kSliderMax].asInt(), 1, flags);
    case ParamType::FloatSlider:
        // Angle sliders take the default in radians and ignore the descriptor's bounds. They use
        // the fixed range below, with 0x100 added to the flags.
        if (desc.flags & ParamFlag::Angle)
            return api.addAngleSlider(desc.name, id, v[kDefault].asDouble() * kDegreesToRadians,
                                      -3.4028234663852886e+38, 3.4028234663852886e+38, flags | 0x100);
        return api.addFloatSlider(desc.name, id, v[kDefault].asDouble(), v[kParamMin].asDouble(),
                                  v[kParamMax].asDouble(), v[kSliderMin].asDouble(), v[kSliderMax].asDouble(),
                                  0.01, flags);
    case ParamType::Toggle:
        return api.addToggleButton(desc.name, id, v[kDefault].asBool(), flags);
    case ParamType::String:
    case ParamType::String2:
        if (apis.v2) return apis.v2->addStringParameter(desc.name, id, v[kDefault].text, flags);
        return true;  // strings need a version-2 host: skipped, not failed
    case ParamType::Popup:
        return api.addPopupMenu(desc.name, id, v[kDefault].asInt(), desc.popupEntries, flags);
    case ParamType::Color:
        return api.addColorParameter(desc.name, id, v[kDefault].asDouble(), v[kDefault].word1, v[kDefault].word2,
                                     flags);
    case ParamType::Point:
        return api.addPointParameter(desc.name, id, v[kDefault].asDouble(), v[kDefault].word1, flags);
    case ParamType::GroupStart:
        return api.startParameterSubGroup(desc.name, id, flags);
    case ParamType::GroupEnd:
        return api.endParameterSubGroup();
    case ParamType::ImageReference:
        return api.addImageReference(desc.name, id, flags);
    case ParamType::PushButton:
        // Only a v4 host gets the button, and its answer is dropped, so a push button never fails
        // creation.
        if (apis.v4) apis.v4->addPushButton(desc.name, id, pushAction, 0x11);
        return true;
    default:
        return true;
    }
}

bool createHostParameters(FxApiManager* manager, Parameters& params, OVHostFxPlug_Plugin* filter,
                          const std::function<bool(const ParamDesc&)>& include) {
    const HostCreationApis apis = HostCreationApis::from(manager);
    if (!apis.api) return false;
    // Every declared parameter is created, whatever version made the instance.
    params.setVersionAtCreation(kNewestVersion);
    bool result = true;
    FxParamId nextId = 1;
    for (int i = 0; i < params.count(); ++i) {
        const ParamDesc& desc = params.descriptor(i);
        if (include && !include(desc)) continue;
        // Without a table, nextId counts only included descriptors. If include rejects index 1,
        // indices 0 and 2 get ids 1 and 2.
        const FxParamId id = params.idTable().empty() ? nextId++ : params.parameterIdForIndex(i);
        FxAction action;
        // An action is built only for a push button with a table record and a non-null filter,
        // otherwise an empty action is passed. The lambda holds the selector and the filter
        // pointer.
        if (desc.type == ParamType::PushButton)
            if (const PushButtonRecord* r = params.findPushButton(static_cast<std::uint64_t>(i)); r && filter)
                action = [selector = r->selector, filter] { selector(*filter); };
        // A failure marks the result false, but creation goes on with the remaining descriptors.
        if (!createHostParameter(apis, desc, id, action)) result = false;
    }
    return result;
}

}  // namespace OV::Host::FxPlug
