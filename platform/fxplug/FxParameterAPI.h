/*
 * Declares the host's parameter interfaces as abstract classes reached through the API manager. A
 * plug-in asks FxApiFor for one, gets null when the host lacks it, and otherwise calls its pure
 * virtual methods. Later versions derive from earlier ones, and each class carries its own
 * kProtocol for the lookup. Every root interface inherits FxProtocolObject virtually, so one host
 * object may serve several of them.
 */
#pragma once
// Parameter interfaces of the host (global Fx names): creation, retrieval,
// setting and their later versions, versioning and keyframes. Each call
// answers true (YES) on success; out values are filled only on success.
// Times are frame numbers. A selector becomes the method named after its
// first keyword; an action selector becomes a callback.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/fxplug/FxApiManager.h"
#include "platform/fxplug/FxImage.h"
#include "platform/fxplug/FxTypes.h"

// The action of a button (the filter object's selector, e.g. doAbout:).
using FxAction = std::function<void()>;

class FxParameterCreationAPI : public virtual FxProtocolObject {
public:
    // kProtocol is what FxApiFor passes to apiForProtocol; the object returned is then
    // dynamic_cast to this class.
    static constexpr FxProtocol kProtocol = FxProtocol::FxParameterCreationAPI;
    ~FxParameterCreationAPI() override;

    // The id given here is the key later passed to getFloatValue, setFloatValue and the filter's
    // parameterChanged for this slider, so ids must stay the same from one release to the next.
    virtual bool addFloatSlider(const std::string& name, FxParamId id, double defaultValue,
                                double parameterMin, double parameterMax, double sliderMin,
                                double sliderMax, double delta, FxParamFlags flags) = 0;
    virtual bool addIntSlider(const std::string& name, FxParamId id, std::int32_t defaultValue,
                              std::int32_t parameterMin, std::int32_t parameterMax,
                              std::int32_t sliderMin, std::int32_t sliderMax, std::int32_t delta,
                              FxParamFlags flags) = 0;
    // Values in radians.
    virtual bool addAngleSlider(const std::string& name, FxParamId id, double defaultValue,
                                double parameterMin, double parameterMax, FxParamFlags flags) = 0;
    virtual bool addToggleButton(const std::string& name, FxParamId id, bool defaultValue,
                                 FxParamFlags flags) = 0;
    virtual bool addColorParameter(const std::string& name, FxParamId id, double defaultRed,
                                   double defaultGreen, double defaultBlue, FxParamFlags flags) = 0;
    virtual bool addPointParameter(const std::string& name, FxParamId id, double defaultX,
                                   double defaultY, FxParamFlags flags) = 0;
    virtual bool addPopupMenu(const std::string& name, FxParamId id, std::int32_t defaultValue,
                              const std::vector<std::string>& menuEntries, FxParamFlags flags) = 0;
    virtual bool addImageReference(const std::string& name, FxParamId id, FxParamFlags flags) = 0;
    virtual bool startParameterSubGroup(const std::string& name, FxParamId id, FxParamFlags flags) = 0;
    virtual bool endParameterSubGroup() = 0;
};

// Derives from the first creation interface, and _v4 derives from this one, so an object found
// under a later protocol also offers every earlier call. Each class's kProtocol hides its base's,
// so FxApiFor picks the version by the type it is given.
class FxParameterCreationAPI_v2 : public FxParameterCreationAPI {
public:
    static constexpr FxProtocol kProtocol = FxProtocol::FxParameterCreationAPI_v2;
    ~FxParameterCreationAPI_v2() override;

    // A string parameter's value is read back only through FxParameterRetrievalAPI_v2 and written
    // only through FxParameterSettingAPI_v2, which are later versions as well.
    virtual bool addStringParameter(const std::string& name, FxParamId id,
                                    const std::string& defaultValue, FxParamFlags flags) = 0;
};

class FxParameterCreationAPI_v4 : public FxParameterCreationAPI_v2 {
public:
    static constexpr FxProtocol kProtocol = FxProtocol::FxParameterCreationAPI_v4;
    ~FxParameterCreationAPI_v4() override;

    // The action is taken by value as a std::function, so the host may keep its own copy and call
    // it after this call returns. Whatever the callback captures must stay valid as long as the
    // host may press the button.
    virtual bool addHelpButton(const std::string& name, FxParamId id, FxAction action,
                               FxParamFlags flags) = 0;
    virtual bool addPushButton(const std::string& name, FxParamId id, FxAction action,
                               FxParamFlags flags) = 0;
};

class FxParameterRetrievalAPI : public virtual FxProtocolObject {
public:
    static constexpr FxProtocol kProtocol = FxProtocol::FxParameterRetrievalAPI;
    ~FxParameterRetrievalAPI() override;

    // Out values are references, not pointers, so each call needs a real variable. On failure the
    // variable keeps what it held before, so give it a fallback first.
    virtual bool getFloatValue(double& value, FxParamId id, double time) = 0;
    virtual bool getIntValue(std::int32_t& value, FxParamId id, double time) = 0;
    virtual bool getBoolValue(bool& value, FxParamId id, double time) = 0;
    // getRedValue fills all three colour channels in one call, and getXValue fills both
    // coordinates, matching addColorParameter and addPointParameter.
    virtual bool getRedValue(double& red, double& green, double& blue, FxParamId id, double time) = 0;
    virtual bool getXValue(double& x, double& y, FxParamId id, double time) = 0;
    virtual bool getParameterFlags(FxParamFlags& flags, FxParamId id) = 0;
    // The image of an image parameter: one reference for the caller, who releases it.
    // Null offset pointers are not asked.
    virtual bool getBitmap(FxBitmap*& bitmap, double* layerOffsetX, double* layerOffsetY,
                           const FxRenderInfo& requestInfo, FxParamId id, double time) = 0;
    // The same ownership applies to getBitmap: wrapping the received image with FxRef::adopt hands
    // its one release to a scope.
    virtual bool getTexture(FxTexture*& texture, double* layerOffsetX, double* layerOffsetY,
                            const FxRenderInfo& requestInfo, FxParamId id, double time) = 0;
};

class FxParameterRetrievalAPI_v2 : public FxParameterRetrievalAPI {
public:
    static constexpr FxProtocol kProtocol = FxProtocol::FxParameterRetrievalAPI_v2;
    ~FxParameterRetrievalAPI_v2() override;

    virtual bool getStringParameterValue(std::string& value, FxParamId id) = 0;
};

class FxParameterSettingAPI : public virtual FxProtocolObject {
public:
    static constexpr FxProtocol kProtocol = FxProtocol::FxParameterSettingAPI;
    ~FxParameterSettingAPI() override;

    virtual bool setFloatValue(double value, FxParamId id, double time) = 0;
    virtual bool setIntValue(std::int32_t value, FxParamId id, double time) = 0;
    virtual bool setBoolValue(bool value, FxParamId id, double time) = 0;
    virtual bool setRedValue(double red, double green, double blue, FxParamId id, double time) = 0;
    virtual bool setXValue(double x, double y, FxParamId id, double time) = 0;
    virtual bool setParameterFlags(FxParamFlags flags, FxParamId id) = 0;
};

class FxParameterSettingAPI_v2 : public FxParameterSettingAPI {
public:
    static constexpr FxProtocol kProtocol = FxProtocol::FxParameterSettingAPI_v2;
    ~FxParameterSettingAPI_v2() override;

    virtual bool setStringParameterValue(const std::string& value, FxParamId id) = 0;
};

// versionAtCreation answers 0 both when the host does not say and for a real version 0, so the two
// cannot be told apart.
class FxVersioningAPI : public virtual FxProtocolObject {
public:
    static constexpr FxProtocol kProtocol = FxProtocol::FxVersioningAPI;
    ~FxVersioningAPI() override;

    // The plug-in version that created this effect instance (0 when the host does not say).
    virtual std::uint32_t versionAtCreation() = 0;
};

// Unlike the other interfaces, these calls answer FxStatus rather than bool, so success is tested
// against the status value, not by truth.
class FxKeyframeAPI : public virtual FxProtocolObject {
public:
    static constexpr FxProtocol kProtocol = FxProtocol::FxKeyframeAPI;
    ~FxKeyframeAPI() override;

    // channelCount:forParam:
    virtual FxStatus channelCount(std::uint32_t& count, FxParamId id) = 0;
    // param:channel:hasKeyframe:atTime:
    virtual FxStatus param(FxParamId id, std::uint32_t channel, bool& hasKeyframe, double time) = 0;
    // addKeyframe:toParam:andChannel:
    virtual FxStatus addKeyframe(const FxKeyframe& keyframe, FxParamId id, std::uint32_t channel) = 0;
};
