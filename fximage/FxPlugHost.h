#pragma once
// The graph over the FxPlug host adapter: its traits, and the one instance of
// every graph template (built in GraphFxPlug.cpp; declared here so that no
// other translation unit instantiates them again).
#include <array>
#include <cstdint>

#include "OVCommon/OVBase/HostThread.h"
#include "OVCommon/OVBase/Layer.h"
#include "OVCommon/OVBase/OVHost.h"
#include "image/AlphaFilters.h"
#include "image/ClearFilter.h"
#include "image/Filter.h"
#include "image/FilterBase.h"
#include "image/FilterLayer.h"
#include "image/GraphDriver.h"
#include "image/HostTraits.h"
#include "fximage/FxPlugTraits.h"

namespace OV::Image {

// Short names for the FxPlug instance.
namespace FxGraph {
using Host = OV::Host::FxPlug::Host;
using Layer = OV::Host::FxPlug::Layer;
using Node = FilterBase<Host>;
using Ref = LayerRef<Layer>;
}  // namespace FxGraph

extern template class FilterBase<OV::Host::FxPlug::Host>;
extern template class Filter<OV::Host::FxPlug::Host>;
extern template class AlphaFilter<OV::Host::FxPlug::Host>;
extern template class PremultAlphaFilter<OV::Host::FxPlug::Host>;
extern template class UnmultAlphaFilter<OV::Host::FxPlug::Host>;
extern template class ClearFilter<OV::Host::FxPlug::Host>;
extern template class FilterLayer<OV::Host::FxPlug::Host>;

}  // namespace OV::Image
