#pragma once
// The per-sample-type bodies of the recursive Gaussian line filter, one
// instance per (type, build) translation unit. Internal to the blur.
#include <cstdint>

#include "image/PixelType.h"
#include "image/RecursiveGauss.h"

namespace OV::Image {

namespace portable {
// One channel; the line is already checked.
template <SampleType S>
void gaussChannelLine(const GaussLine& line, const RecursiveGaussCoefficients& k);
}  // namespace portable

namespace sse2 {
// Four interleaved channels of N lines of the first one's shape, steps apart
// (in samples); the lines are already checked and the scratch holds N lines'
// worth. `Streaming` (float only): source and destination pixels are 16-byte
// aligned, so the body loads aligned and writes past the cache.
// `mayShorten`: the scratch need not hold every sum afterwards (a lone line
// may be stored as it goes, a grey line computes one pair of channels).
template <SampleType S, bool Streaming, int N>
void gaussPixelLines(const GaussLine& line, std::int64_t sourceStep, std::int64_t destinationStep,
                     const RecursiveGaussCoefficients& k, bool mayShorten);
}  // namespace sse2

}  // namespace OV::Image
