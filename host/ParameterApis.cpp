/*
 * Implements each version of the parameter creation, retrieval, setting and keyframe protocols as
 * a thin adapter over one ParameterStore, plus an ImageSource for images. Shared behaviour lives
 * in class templates parameterised by the protocol's base class, and the final classes pick a base
 * version and add only what that version introduces. Each call builds or unpacks a vector of
 * doubles and forwards it with a ParamOp naming the expected kind. makeParameterApi picks the
 * class from the protocol; objects hold references, so the store and source must outlive them.
 */
#include "host/ParameterApis.h"

namespace RefHost {
namespace {

// Fills the fields every kind shares; callers then add defaults and ranges.
HostParameter described(ParamKind kind, const std::string& name, FxParamId id, FxParamFlags flags) {
    HostParameter p;
    p.kind = kind;
    p.name = name;
    p.id = id;
    p.flags = flags;
    return p;
}

// Each add* builds a HostParameter and returns whatever the store's create returns, so success is
// decided there alone.
template <class Base>
class CreationCommon : public Base {
public:
    explicit CreationCommon(ParameterStore& s) : store_(s) {}

    bool addFloatSlider(const std::string& name, FxParamId id, double def, double pmin, double pmax,
                        double smin, double smax, double delta, FxParamFlags flags) override {
        HostParameter p = described(ParamKind::FloatSlider, name, id, flags);
        // Defaults hold one double per channel: one here, three for a colour, two for a point.
        p.defaults = {def};
        p.parameterMin = pmin, p.parameterMax = pmax, p.sliderMin = smin, p.sliderMax = smax, p.delta = delta;
        return store_.create(std::move(p));
    }
    bool addIntSlider(const std::string& name, FxParamId id, std::int32_t def, std::int32_t pmin,
                      std::int32_t pmax, std::int32_t smin, std::int32_t smax, std::int32_t delta,
                      FxParamFlags flags) override {
        HostParameter p = described(ParamKind::IntSlider, name, id, flags);
        // Int defaults and ranges are kept as doubles, which hold any int32 exactly.
        p.defaults = {double(def)};
        p.parameterMin = pmin, p.parameterMax = pmax, p.sliderMin = smin, p.sliderMax = smax, p.delta = delta;
        return store_.create(std::move(p));
    }
    bool addAngleSlider(const std::string& name, FxParamId id, double def, double pmin, double pmax,
                        FxParamFlags flags) override {
        HostParameter p = described(ParamKind::AngleSlider, name, id, flags);
        p.defaults = {def};
        p.parameterMin = pmin, p.parameterMax = pmax;
        return store_.create(std::move(p));
    }
    bool addToggleButton(const std::string& name, FxParamId id, bool def, FxParamFlags flags) override {
        HostParameter p = described(ParamKind::Toggle, name, id, flags);
        // A toggle is stored as 1.0 or 0.0.
        p.defaults = {def ? 1.0 : 0.0};
        return store_.create(std::move(p));
    }
    bool addColorParameter(const std::string& name, FxParamId id, double r, double g, double b,
                           FxParamFlags flags) override {
        HostParameter p = described(ParamKind::Color, name, id, flags);
        p.defaults = {r, g, b};
        return store_.create(std::move(p));
    }
    bool addPointParameter(const std::string& name, FxParamId id, double x, double y, FxParamFlags flags) override {
        HostParameter p = described(ParamKind::Point, name, id, flags);
        p.defaults = {x, y};
        return store_.create(std::move(p));
    }
    bool addPopupMenu(const std::string& name, FxParamId id, std::int32_t def,
                      const std::vector<std::string>& entries, FxParamFlags flags) override {
        HostParameter p = described(ParamKind::Popup, name, id, flags);
        p.defaults = {double(def)};
        // The entries are copied into the parameter, and the default is kept as a double.
        p.menuEntries = entries;
        return store_.create(std::move(p));
    }
    bool addImageReference(const std::string& name, FxParamId id, FxParamFlags flags) override {
        // Image references and group starts carry no defaults.
        return store_.create(described(ParamKind::ImageReference, name, id, flags));
    }
    bool startParameterSubGroup(const std::string& name, FxParamId id, FxParamFlags flags) override {
        return store_.create(described(ParamKind::GroupStart, name, id, flags));
    }
    // The result is the store's, which tracks the open group.
    bool endParameterSubGroup() override { return store_.endGroup(); }

protected:
    ParameterStore& store_;
};

// Adds string parameters for the versions built on it, v2 and v4.
template <class Base>
class CreationStrings : public CreationCommon<Base> {
public:
    using CreationCommon<Base>::CreationCommon;
    bool addStringParameter(const std::string& name, FxParamId id, const std::string& def,
                            FxParamFlags flags) override {
        HostParameter p = described(ParamKind::String, name, id, flags);
        p.defaultText = def;
        // this-> is needed because store_ lives in a base that depends on the template parameter.
        return this->store_.create(std::move(p));
    }
};

// Version 1 has no string parameters.
class CreationV1 final : public CreationCommon<FxParameterCreationAPI> {
    using CreationCommon::CreationCommon;
};
class CreationV2 final : public CreationStrings<FxParameterCreationAPI_v2> {
    using CreationStrings::CreationStrings;
};
class CreationV4 final : public CreationStrings<FxParameterCreationAPI_v4> {
public:
    using CreationStrings::CreationStrings;
    bool addHelpButton(const std::string& name, FxParamId id, FxAction action, FxParamFlags flags) override {
        HostParameter p = described(ParamKind::HelpButton, name, id, flags);
        // The action is moved into the parameter description handed to the store.
        p.action = std::move(action);
        return store_.create(std::move(p));
    }
    bool addPushButton(const std::string& name, FxParamId id, FxAction action, FxParamFlags flags) override {
        HostParameter p = described(ParamKind::PushButton, name, id, flags);
        p.action = std::move(action);
        return store_.create(std::move(p));
    }
};

// Each getter asks the store for values at the given time with an op naming the expected kind.
// Outputs are written only when the store succeeds and otherwise keep their old values.
template <class Base>
class RetrievalCommon : public Base {
public:
    RetrievalCommon(ParameterStore& s, ImageSource& images) : store_(s), images_(images) {}

    bool getFloatValue(double& value, FxParamId id, double time) override {
        std::vector<double> v;
        if (!store_.getValues(ParamOp::GetFloat, id, time, v)) return false;
        value = v[0];
        return true;
    }
    bool getIntValue(std::int32_t& value, FxParamId id, double time) override {
        std::vector<double> v;
        if (!store_.getValues(ParamOp::GetInt, id, time, v)) return false;
        // Converted with toInt, which truncates and maps out-of-range values to 0.
        value = toInt(v[0]);
        return true;
    }
    bool getBoolValue(bool& value, FxParamId id, double time) override {
        std::vector<double> v;
        if (!store_.getValues(ParamOp::GetBool, id, time, v)) return false;
        // Any non-zero stored value reads as true.
        value = v[0] != 0.0;
        return true;
    }
    bool getRedValue(double& r, double& g, double& b, FxParamId id, double time) override {
        std::vector<double> v;
        if (!store_.getValues(ParamOp::GetColor, id, time, v)) return false;
        r = v[0], g = v[1], b = v[2];
        return true;
    }
    bool getXValue(double& x, double& y, FxParamId id, double time) override {
        std::vector<double> v;
        if (!store_.getValues(ParamOp::GetPoint, id, time, v)) return false;
        x = v[0], y = v[1];
        return true;
    }
    bool getParameterFlags(FxParamFlags& flags, FxParamId id) override { return store_.getFlags(id, flags); }
    bool getBitmap(FxBitmap*& bitmap, double* offsetX, double* offsetY, const FxRenderInfo& info,
                   FxParamId id, double time) override {
        (void)info;
        // The store first checks that this id may be read as an image with this op; only then is
        // the source asked.
        if (!store_.imageRead(ParamOp::GetBitmap, id)) return false;
        // handOut adds one reference for the caller, or gives null when there is no image or it is
        // a texture, and the call then returns false. Offsets are always reported as zero.
        bitmap = handOut<FxBitmap>(images_.image(id, time));
        if (offsetX) *offsetX = 0;
        if (offsetY) *offsetY = 0;
        return bitmap != nullptr;
    }
    bool getTexture(FxTexture*& texture, double* offsetX, double* offsetY, const FxRenderInfo& info,
                    FxParamId id, double time) override {
        (void)info;
        if (!store_.imageRead(ParamOp::GetTexture, id)) return false;
        texture = handOut<FxTexture>(images_.image(id, time));
        if (offsetX) *offsetX = 0;
        if (offsetY) *offsetY = 0;
        return texture != nullptr;
    }

protected:
    // Keyframed ints interpolate as steps, so the stored value is whole; the
    // guard keeps a NaN or huge value from being undefined.
    static std::int32_t toInt(double d) {
        // The negated range test lets NaN, which fails both comparisons, yield 0. In range, the
        // cast truncates toward zero, so -2.7 gives -2.
        if (!(d >= -2147483648.0 && d <= 2147483647.0)) return 0;
        return static_cast<std::int32_t>(d);
    }
    ParameterStore& store_;
    ImageSource& images_;
};

class RetrievalV1 final : public RetrievalCommon<FxParameterRetrievalAPI> {
    using RetrievalCommon::RetrievalCommon;
};
class RetrievalV2 final : public RetrievalCommon<FxParameterRetrievalAPI_v2> {
public:
    using RetrievalCommon::RetrievalCommon;
    // String values take no time argument.
    bool getStringParameterValue(std::string& value, FxParamId id) override { return store_.getString(id, value); }
};

template <class Base>
class SettingCommon : public Base {
public:
    explicit SettingCommon(ParameterStore& s) : store_(s) {}

    bool setFloatValue(double value, FxParamId id, double time) override {
        // Values go out as one double per channel, mirroring the getters.
        return store_.setValues(ParamOp::SetFloat, id, time, {value});
    }
    bool setIntValue(std::int32_t value, FxParamId id, double time) override {
        return store_.setValues(ParamOp::SetInt, id, time, {double(value)});
    }
    bool setBoolValue(bool value, FxParamId id, double time) override {
        return store_.setValues(ParamOp::SetBool, id, time, {value ? 1.0 : 0.0});
    }
    bool setRedValue(double r, double g, double b, FxParamId id, double time) override {
        return store_.setValues(ParamOp::SetColor, id, time, {r, g, b});
    }
    bool setXValue(double x, double y, FxParamId id, double time) override {
        return store_.setValues(ParamOp::SetPoint, id, time, {x, y});
    }
    // Flags are set without a time.
    bool setParameterFlags(FxParamFlags flags, FxParamId id) override { return store_.setFlags(id, flags); }

protected:
    ParameterStore& store_;
};

class SettingV1 final : public SettingCommon<FxParameterSettingAPI> {
    using SettingCommon::SettingCommon;
};
class SettingV2 final : public SettingCommon<FxParameterSettingAPI_v2> {
public:
    using SettingCommon::SettingCommon;
    bool setStringParameterValue(const std::string& value, FxParamId id) override {
        return store_.setString(id, value);
    }
};

class Keyframes final : public FxKeyframeAPI {
public:
    explicit Keyframes(ParameterStore& s) : store_(s) {}
    // The keyframe calls pass through the store's FxStatus rather than a bool.
    FxStatus channelCount(std::uint32_t& count, FxParamId id) override { return store_.channelCount(id, count); }
    FxStatus param(FxParamId id, std::uint32_t channel, bool& has, double time) override {
        return store_.hasKeyframe(id, channel, time, has);
    }
    FxStatus addKeyframe(const FxKeyframe& keyframe, FxParamId id, std::uint32_t channel) override {
        return store_.addKeyframe(keyframe, id, channel);
    }

private:
    ParameterStore& store_;
};

}  // namespace

// Any protocol not listed, including versions with no case here, gets null.
std::unique_ptr<FxProtocolObject> makeParameterApi(FxProtocol protocol, ParameterStore& store, ImageSource& images) {
    switch (protocol) {
        case FxProtocol::FxParameterCreationAPI: return std::make_unique<CreationV1>(store);
        case FxProtocol::FxParameterCreationAPI_v2: return std::make_unique<CreationV2>(store);
        case FxProtocol::FxParameterCreationAPI_v4: return std::make_unique<CreationV4>(store);
        case FxProtocol::FxParameterRetrievalAPI: return std::make_unique<RetrievalV1>(store, images);
        case FxProtocol::FxParameterRetrievalAPI_v2: return std::make_unique<RetrievalV2>(store, images);
        case FxProtocol::FxParameterSettingAPI: return std::make_unique<SettingV1>(store);
        case FxProtocol::FxParameterSettingAPI_v2: return std::make_unique<SettingV2>(store);
        case FxProtocol::FxKeyframeAPI: return std::make_unique<Keyframes>(store);
        default: return nullptr;
    }
}

}  // namespace RefHost
