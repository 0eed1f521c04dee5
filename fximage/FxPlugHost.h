#pragma once
// The graph over the FxPlug host adapter: its traits, and the one instance of
// every graph template (built in GraphFxPlug.cpp and GpuRenderFxPlug.cpp;
// declared here so that no other translation unit instantiates them again).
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
#include "image/GpuRender.h"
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

// The GPU render mode's transfers and launches (built in GpuRenderFxPlug.cpp).
extern template void runFusedKernel<FxGraph::Host>(FxGraph::Node&, FxGraph::Host&, GpuImage*, void* const*);
extern template FxGraph::Ref wrapTextureLayer<FxGraph::Host>(FxGraph::Node&, GpuContext*);
extern template void uploadLayer<FxGraph::Host>(FxGraph::Node&, FxGraph::Host&, GpuContext*, GpuHost*,
                                                const FxGraph::Layer*, FxGraph::Ref&, bool);
extern template void downloadLayer<FxGraph::Host>(FxGraph::Node&, FxGraph::Host&, GpuContext*, GpuHost*,
                                                  const FxGraph::Layer*, FxGraph::Ref&, bool);
extern template PixelFormat deviceFormatOf<FxGraph::Layer>(const GpuContext&, const FxGraph::Layer&);

}  // namespace OV::Image
