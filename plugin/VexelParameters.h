#pragma once
// The effect's four parameters and the tables that tie them to host ids.
#include <array>

#include "OVCommon/OVBase/ParamTables.h"
#include "OVCommon/OVBase/Parameters.h"

// Parameter indexes (declaration order).
enum VexelParameter : int {
    kVexelTime = 0,        // "Vexel Time": the nominal gap between flashes, in frames
    kRandomVexel = 1,      // "Random Vexel": gap randomness, percent
    kIncreaseVexely = 2,   // "Increase Vexely": smaller blur, darker highlights
    kUnmasked = 3,         // "Unmasked": flash the picture itself instead of a stencil
};

// Host ids 1..4, one per index.
inline constexpr std::array<FxParamId, 4> kVexelParameterIds{1, 2, 3, 4};
// Every parameter up to id 4 exists from version 1 on.
inline constexpr std::array<OV::Host::FxPlug::ParamVersion, 2> kVexelParameterVersions{
    OV::Host::FxPlug::ParamVersion{1, 4}, OV::Host::FxPlug::ParamVersion{0, 0}};

// The "About" help button the filter class adds itself.
inline constexpr FxParamId kVexelAboutId = 1000;
inline constexpr FxParamFlags kVexelAboutFlags = 0x31;

// Appends the four descriptors (never clears the set).
void declareVexelParameters(OV::Host::Param::Parameters& params);
