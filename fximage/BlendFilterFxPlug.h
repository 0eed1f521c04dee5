#pragma once
// The blend node over the FxPlug host adapter: its one instance is built in
// BlendFilterFxPlug.cpp, so no other unit instantiates it again.
#include "fximage/FxPlugHost.h"
#include "image/blend/BlendFilter.h"

namespace OV::Image {

extern template class BlendFilter<OV::Host::FxPlug::Host>;

}  // namespace OV::Image
