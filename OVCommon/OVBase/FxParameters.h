#pragma once
// The parameter set the host adapter gives an effect: descriptors, defaults,
// history and preset file of the host-neutral set, with every value read from
// and written to the host's parameter at the frame's time.
#include <cstdint>
#include <functional>

#include "OVCommon/OVBase/OVHost.h"
#include "OVCommon/OVBase/ParamTables.h"
#include "OVCommon/OVBase/Parameters.h"
#include "platform/fxplug/FxApiManager.h"
#include "platform/fxplug/FxParameterAPI.h"

namespace OV::Host::FxPlug {

using OV::Host::Param::Color;
using OV::Host::Param::ParamDesc;
using OV::Host::Param::Point;

// Host parameters created for ids past this version's table are hidden from
// older instances; this value means "the newest version".
inline constexpr std::uint32_t kNewestVersion = 0x7FFFFFFF;

// Degrees in the system, radians at the host.
inline constexpr double kRadiansToDegrees = 57.29577951308232;
inline constexpr double kDegreesToRadians = 0.017453292519943295;

class Parameters : public OV::Host::Param::Parameters {
public:
    // Asks the manager for the retrieval and setting interfaces and reads the
    // version at creation. Missing interfaces are allowed: a host read or
    // write through one fails as a refusal would.
    Parameters(FxApiManager* manager, ParamIdTable ids, ParamVersionTable versions, PushButtonTable pushButtons,
               double time);
    // The adapter's manager and tables, time 0.
    explicit Parameters(const Host& host);
    Parameters(const Parameters& other);
    ~Parameters() override;

    double time() const { return time_; }
    void setTime(double time) { time_ = time; }
    std::uint32_t versionAtCreation() const { return versionAtCreation_; }
    void setVersionAtCreation(std::uint32_t version) { versionAtCreation_ = version; }
    FxApiManager* apiManager() const { return apiManager_; }
    ParamIdTable idTable() const { return idTable_; }
    ParamVersionTable versionTable() const { return versionTable_; }
    PushButtonTable pushButtonTable() const { return pushButtonTable_; }

    // 0: the host has no parameter for this index in this instance.
    // std::out_of_range for a negative index or one past the id table.
    FxParamId parameterIdForIndex(int index) const;
    // The index of a host id; the id itself when the table does not hold it.
    std::int64_t parameterIndexForId(FxParamId id) const;
    void readVersionAtCreation();
    const PushButtonRecord* findPushButton(std::uint64_t index) const;
    // Adds a keyframe holding valueWord at time to every channel that has none there.
    void addMissingKeyframes(int index, std::uint64_t valueWord, double time);

    double getFloat(int index) const override;
    std::int32_t getInt(int index) const override;
    bool getBool(int index) const override;
    Color getColor(int index) const override;
    Point getPoint(int index) const override;
    std::string getString(int index) const override;
    double getFloatAt(int index, double time) const override;
    std::int32_t getIntAt(int index, double time) const override;
    bool getBoolAt(int index, double time) const override;
    Color getColorAt(int index, double time) const override;
    Point getPointAt(int index, double time) const override;
    std::string getStringAt(int index, double time) const override;

    void setFloat(double value, int index) override;
    void setInt(std::int32_t value, int index) override;
    void setBool(bool value, int index) override;
    void setColor(const Color& value, int index) override;
    void setPoint(const Point& value, int index) override;
    void setString(const std::string& value, int index) override;
    void setFloatAt(double value, int index, double time) override;
    void setIntAt(std::int32_t value, int index, double time) override;
    void setBoolAt(bool value, int index, double time) override;
    void setColorAt(const Color& value, int index, double time) override;
    void setPointAt(const Point& value, int index, double time) override;
    void setStringAt(const std::string& value, int index, double time) override;
    void setVisible(bool show, int index) override;

private:
    // The host id of a declared parameter (index checked against the descriptors).
    FxParamId hostId(int index, const char* where) const;

    FxApiManager* apiManager_;
    FxParameterRetrievalAPI* retrieval_;
    FxParameterSettingAPI* setting_;
    // Asked for on first use, then kept.
    mutable FxParameterRetrievalAPI_v2* stringRetrieval_ = nullptr;
    FxKeyframeAPI* keyframes_ = nullptr;
    FxParameterSettingAPI_v2* stringSetting_ = nullptr;
    double time_;
    ParamIdTable idTable_;
    ParamVersionTable versionTable_;
    PushButtonTable pushButtonTable_;
    std::uint32_t versionAtCreation_ = kNewestVersion;
};

// ---- creating the host's parameters ---------------------------------------

// The host flags of a descriptor: 0x22 for 0x20, 0x01 for 0x40, 0x08 for
// 0x100, 0x10 for 0x4000.
FxParamFlags hostParameterFlags(const ParamDesc& desc);

// The creation interfaces a host offers: the newest it answered for, and the
// later versions when it has them (strings need v2, push buttons v4).
struct HostCreationApis {
    FxParameterCreationAPI* api = nullptr;
    FxParameterCreationAPI_v2* v2 = nullptr;
    FxParameterCreationAPI_v4* v4 = nullptr;
    static HostCreationApis from(FxApiManager* manager);
};

// Creates the host parameter of one descriptor and answers the host's answer.
// Kinds that make no parameter (internal values, unknown types, strings on a
// host without a version-2 interface) and push buttons (whose answer is not
// counted) answer true. Angle defaults are sent in radians. apis.api must be set.
bool createHostParameter(const HostCreationApis& apis, const ParamDesc& desc, FxParamId id,
                         const FxAction& pushAction);

// Creates the host parameter of every descriptor that include accepts, in
// declaration order, through the newest creation interface the host has.
// Answers true only when every creation succeeded (false without any
// creation interface). Ids come from the set's id table, or count from 1
// without one; push-button actions from its push-button table, sent to filter.
bool createHostParameters(FxApiManager* manager, Parameters& params, OVHostFxPlug_Plugin* filter,
                          const std::function<bool(const ParamDesc&)>& include = {});

}  // namespace OV::Host::FxPlug
