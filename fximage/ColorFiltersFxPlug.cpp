// The one instance of the colour nodes: over the FxPlug host adapter.
#include "fximage/FxPlugHost.h"
#include "image/color/HSVCCFilter.inl"  // and BalanceFilter.inl

namespace OV::Image {

template class BalanceFilter<OV::Host::FxPlug::Host>;
template class HSVCCFilter<OV::Host::FxPlug::Host>;

}  // namespace OV::Image
