#pragma once
// Deriche's fourth-order recursive Gaussian (and its first and second
// derivatives) along one line of samples. The cost per sample does not depend
// on sigma. Two builds compute the same filter: the portable one filters one
// channel per call, the SSE2 one the four interleaved channels of a pixel in
// two pairs of doubles. They differ only in the summation order of a step and
// in the integer rounding of the store.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "image/CpuFeatures.h"
#include "image/PixelType.h"

namespace OV::Image {

struct RecursiveGaussCoefficients {
    // order: 1 or 2 for the derivatives, anything else is the Gaussian itself.
    // sigma below 0.001 counts as 0.001. Throws std::invalid_argument for a
    // negative or non-finite sigma, or one whose support ceil(3.5 sigma) does
    // not fit in 32 bits.
    RecursiveGaussCoefficients(int order, double sigma);

    // ceil(3.5 sigma) entries; for order 0 the normalised Gaussian at 0, 1, 2, ...
    // that the border estimates use. Derivatives only use the count.
    std::vector<double> borderWeights;
    double p0 = 0, p1 = 0, p2 = 0, p3 = 0;  // causal numerator
    double q1 = 0, q2 = 0, q3 = 0, q4 = 0;  // anti-causal numerator
    double d1 = 0, d2 = 0, d3 = 0, d4 = 0;  // denominator of both passes
    double J = 1;                           // output scale
    std::int32_t order = 0;                 // 0, 1 or 2
};

// ceil(3.5 sigma) in single precision as a 32-bit count, the support the blur
// grows its areas by. Throws std::invalid_argument for a negative, non-finite or
// unrepresentable result.
std::int32_t gaussSupport(float sigma);

// The sample type a line of `depth` bits per sample with the layer's white
// value is filtered as: 16 bits with white 32768 is U15, other 16-bit is U16,
// 32 is float, anything else 8-bit.
SampleType gaussLineSampleType(int depth, double white);

// One line: the result for source position offset + j goes to destination
// position j, j = 0 ... destinationLength - 1. Strides count samples of the
// type and may be negative. The scratch takes one double per source sample
// and channel filtered (1 portable, 4 SSE2).
struct GaussLine {
    const void* source = nullptr;
    void* destination = nullptr;
    std::span<double> scratch;
    SampleType type = SampleType::U8;
    std::int64_t sourceLength = 0;       // L >= 1
    std::int64_t destinationLength = 0;  // M, offset + M <= L
    std::int64_t sourceStride = 0;
    std::int64_t destinationStride = 0;
    std::int64_t offset = 0;             // a >= 0
};

// Throws std::invalid_argument unless 1 <= L, 0 <= a, 0 <= M, a + M <= L, the
// pointers are set (unless nothing is read or written) and the scratch holds
// `channels` doubles per source sample.
void checkGaussLine(const GaussLine& line, int channels);

namespace portable {
// One channel. Checks the line first (checkGaussLine).
void recursiveGaussLine(const GaussLine& line, const RecursiveGaussCoefficients& c);
}  // namespace portable

namespace sse2 {
// The four interleaved channels starting at source/destination. Checks the
// line first. Only call when the processor has SSE2.
void recursiveGaussLine(const GaussLine& line, const RecursiveGaussCoefficients& c);
// `count` lines as recursiveGaussPixelLines describes; checks the first and
// the last line and the scratch.
void recursiveGaussLines(const GaussLine& line, std::int64_t count, std::int64_t sourceStep,
                         std::int64_t destinationStep, const RecursiveGaussCoefficients& c);
}  // namespace sse2

// The build the blur passes use: SSE2 when the mask has the SSE2 bit, else
// portable. Ask once per render (the mask honours setCpuFeatureOverride).
IsaLevel recursiveGaussLevel(CpuFeatures features = cpuFeatures());

// Doubles of scratch a worker needs for lines of up to `sourceLength` samples
// with the four channels of a pixel. Throws std::bad_alloc when the size
// cannot be represented.
std::size_t recursiveGaussScratchCount(IsaLevel level, std::int64_t sourceLength);

// Filters the four interleaved channels of each pixel of a line in `level`'s
// build: one SSE2 call, or four portable calls (source and destination moved on
// by one sample per channel) reusing the same scratch.
void recursiveGaussPixelLine(IsaLevel level, const GaussLine& line, const RecursiveGaussCoefficients& c);

// The most lines recursiveGaussPixelLines runs together: the pixels of the
// type that fill a 64-byte cache line (16, 8 or 4). Columns grouped by this
// many are read and written a cache line at a time.
constexpr std::int64_t gaussLinesInFlight(SampleType type) { return 64 / (4 * std::int64_t(sampleSize(type))); }

// `count` lines of the same shape as `line`: line i reads from line.source +
// i * sourceStep and writes to line.destination + i * destinationStep (steps
// count samples). The scratch holds recursiveGaussScratchCount(level, L)
// doubles for each of min(count, gaussLinesInFlight(type)) lines. The result is exactly that of `count` single-line calls;
// the SSE2 build runs up to gaussLinesInFlight lines side by side, so that
// neighbouring columns are written a cache line at a time, and stores a lone
// line as its anti-causal pass goes when its destination is apart from its
// source. Every line is read before any is written; the scratch's contents
// afterwards are not specified.
void recursiveGaussPixelLines(IsaLevel level, const GaussLine& line, std::int64_t count, std::int64_t sourceStep,
                              std::int64_t destinationStep, const RecursiveGaussCoefficients& c);

}  // namespace OV::Image
