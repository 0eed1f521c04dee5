// The one instance of the blur filters: over the FxPlug host adapter.
#include "fximage/GaussianBlurFxPlug.h"
#include "image/GaussianBlurFilter.inl"

namespace OV::Image {

template class FilterSeparable<OV::Host::FxPlug::Host>;
template class BlurFilterBase<OV::Host::FxPlug::Host>;
template class GaussianBlurFilter<OV::Host::FxPlug::Host>;

}  // namespace OV::Image
