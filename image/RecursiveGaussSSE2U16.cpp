// The SSE2 line filter for U16 samples (built with -msse2 only).
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "image/RecursiveGaussKernels.h"

namespace OV::Image::sse2 {
#include "image/RecursiveGaussSSE2.inl"

// N = 1 serves recursiveGaussLine and the last lone line of a run; 2, 4 and 8 serve runLines,
// whose widest group for U16 is gaussLinesInFlight = 64 / (4 · 2) = 8, so no 16 is needed. U16
// lines never take the Streaming form, which only float lines use.
template void gaussPixelLines<SampleType::U16, false, 1>(const GaussLine&, std::int64_t, std::int64_t,
                                                  const RecursiveGaussCoefficients&, bool);
template void gaussPixelLines<SampleType::U16, false, 2>(const GaussLine&, std::int64_t, std::int64_t,
                                                  const RecursiveGaussCoefficients&, bool);
template void gaussPixelLines<SampleType::U16, false, 4>(const GaussLine&, std::int64_t, std::int64_t,
                                                  const RecursiveGaussCoefficients&, bool);
template void gaussPixelLines<SampleType::U16, false, 8>(const GaussLine&, std::int64_t, std::int64_t,
                                                  const RecursiveGaussCoefficients&, bool);
}  // namespace OV::Image::sse2
