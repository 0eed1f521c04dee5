// The one instance of the GPU render mode's graph side (kernel launches and
// transfers) over the FxPlug host adapter. Callers outside the graph (tests,
// a filter's own GPU render) link to these; an optimiser that inlines every
// use inside the graph keeps no copy of its own to link against.
#include "fximage/FxPlugHost.h"
#include "image/FilterBase.inl"  // with GpuRender.inl

namespace OV::Image {

using OV::Host::FxPlug::Host;
using HostLayer = OV::Host::FxPlug::Layer;

template void runFusedKernel<Host>(FilterBase<Host>&, Host&, GpuImage*, void* const*);
template LayerRef<HostLayer> wrapTextureLayer<Host>(FilterBase<Host>&, GpuContext*);
template void uploadLayer<Host>(FilterBase<Host>&, Host&, GpuContext*, GpuHost*, const HostLayer*,
                                LayerRef<HostLayer>&, bool);
template void downloadLayer<Host>(FilterBase<Host>&, Host&, GpuContext*, GpuHost*, const HostLayer*,
                                  LayerRef<HostLayer>&, bool);
template PixelFormat deviceFormatOf<HostLayer>(const GpuContext&, const HostLayer&);

}  // namespace OV::Image
