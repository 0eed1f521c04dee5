// The portable line filter for F32 samples.
#include <algorithm>
#include <cstdint>

#include "image/RecursiveGaussKernels.h"

namespace OV::Image::portable {
#include "image/RecursiveGaussPortable.inl"

template void gaussChannelLine<SampleType::F32>(const GaussLine&, const RecursiveGaussCoefficients&);
}  // namespace OV::Image::portable
