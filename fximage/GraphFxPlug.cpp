// The one instance of the graph: over the FxPlug host adapter.
#include "fximage/FxPlugHost.h"
#include "image/GraphDriver.inl"

namespace OV::Image {

using OV::Host::FxPlug::Host;
using HostLayer = OV::Host::FxPlug::Layer;

// Explicit instantiations of the filter class templates over the FxPlug Host, so the member
// definitions from GraphDriver.inl are emitted here for other translation units to link against.
template class FilterBase<Host>;
template class Filter<Host>;
template class AlphaFilter<Host>;
template class PremultAlphaFilter<Host>;
template class UnmultAlphaFilter<Host>;
template class ClearFilter<Host>;
template class FilterLayer<Host>;

// The graph-editing functions, instantiated for Host; each takes the filter nodes by pointer.
template void linkInput<Host>(FilterBase<Host>*, FilterBase<Host>*);
template void disconnectInputs<Host>(FilterBase<Host>*);
template void unlinkConsumer<Host>(FilterBase<Host>*, FilterBase<Host>*);
template void replaceNode<Host>(FilterBase<Host>*, FilterBase<Host>*);
template void spliceInput<Host>(FilterBase<Host>*, FilterBase<Host>*);

// Traversal, rendering and memory functions over a graph's filter, instantiated for Host with its
// Layer type.
template void runGraph<Host>(FilterBase<Host>*, Host&, HostLayer&);
template void simplifyGraph<Host>(FilterBase<Host>*);
template void pruneGraph<Host>(FilterBase<Host>*);
template void requestArea<Host>(FilterBase<Host>*, const Rect&);
template void renderGraph<Host>(FilterBase<Host>*, Host&, HostLayer&);
template std::uint64_t estimateMemory<Host>(FilterBase<Host>*, GpuContext*, const PixelFormat&);
template std::uint64_t memoryBudget<Host>(const FilterBase<Host>*, GpuContext*);
template void deleteFilters<Host>(std::vector<FilterBase<Host>*>&);

}  // namespace OV::Image
