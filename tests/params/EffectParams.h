#pragma once
// The effect's four parameters as it declares them, for the parameter tests.
#include "OVCommon/OVBase/Parameters.h"

namespace vexel_test {

using namespace OV::Host::Param;

inline void declareEffectParameters(Parameters& p) {
    p.declare(makeFloatParam("Vexel Time", fourCharCode("VXti"), 3.0, 3.0, 1.0, 100.0, 1.0, 100.0, 0x40));
    p.declare(makeFloatParam("Random Vexel", fourCharCode("VXrn"), 0.0, 0.0, 0.0, 100.0, 0.0, 100.0, 0x1));
    p.declare(makeToggleParam("Increase Vexely", fourCharCode("VXic"), false, false, 0));
    p.declare(makeToggleParam("Unmasked", fourCharCode("VXmk"), false, false, 0));
}

}  // namespace vexel_test
