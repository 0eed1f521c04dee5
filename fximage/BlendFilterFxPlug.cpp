/*
 * Holds the one explicit instance of the blend node over FxPlug.
 */
#include "fximage/BlendFilterFxPlug.h"

namespace OV::Image {

template class BlendFilter<OV::Host::FxPlug::Host>;

}  // namespace OV::Image
