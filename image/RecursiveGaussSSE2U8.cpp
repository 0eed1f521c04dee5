// The SSE2 line filter for U8 samples (built with -msse2 only).
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "image/RecursiveGaussKernels.h"

namespace OV::Image::sse2 {
#include "image/RecursiveGaussSSE2.inl"

template void gaussPixelLine<SampleType::U8, false>(const GaussLine&, const RecursiveGaussCoefficients&);
}  // namespace OV::Image::sse2
