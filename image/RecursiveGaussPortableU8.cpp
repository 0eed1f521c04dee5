// The portable line filter for U8 samples.
#include <algorithm>
#include <cstdint>

#include "image/RecursiveGaussKernels.h"

namespace OV::Image::portable {
#include "image/RecursiveGaussPortable.inl"

template void gaussChannelLine<SampleType::U8>(const GaussLine&, const RecursiveGaussCoefficients&);
}  // namespace OV::Image::portable
