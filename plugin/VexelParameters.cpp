/*
 * Appends the effect's four parameter descriptors in the order of VexelParameter.
 */
#include "plugin/VexelParameters.h"

#include "OVCommon/OVBase/ParamDesc.h"

void declareVexelParameters(OV::Host::Param::Parameters& params) {
    using namespace OV::Host::Param;
    // The chain reads parameters by index, so the order of these declarations must follow
    // VexelParameter.
    params.declare(makeFloatParam("Vexel Time", fourCharCode("VXti"), 3.0, 3.0, 1.0, 100.0, 1.0, 100.0,
                                  0x40));
    params.declare(makeFloatParam("Random Vexel", fourCharCode("VXrn"), 0.0, 0.0, 0.0, 100.0, 0.0, 100.0,
                                  0x1));
    params.declare(makeToggleParam("Increase Vexely", fourCharCode("VXic"), false, false, 0));
    params.declare(makeToggleParam("Unmasked", fourCharCode("VXmk"), false, false, 0));
}
