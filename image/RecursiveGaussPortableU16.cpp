// The portable line filter for U16 samples.
#include <algorithm>
#include <cstdint>

#include "image/RecursiveGaussKernels.h"

namespace OV::Image::portable {
#include "image/RecursiveGaussPortable.inl"

template void gaussChannelLine<SampleType::U16>(const GaussLine&, const RecursiveGaussCoefficients&);
}  // namespace OV::Image::portable
