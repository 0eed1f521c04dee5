/*
 * Builds the coefficients of a fourth-order recursive filter for a Gaussian or its first or second
 * derivative, then runs it along pixel lines. One coefficient object serves one sigma and order.
 * checkGaussLine validates a line's lengths, strides, pointers and scratch, recursiveGaussLevel
 * picks the instruction set, and recursiveGaussScratchCount sizes scratch for that level. The line
 * functions hand whole pixels to the SSE2 kernels or split them into four channels for the
 * portable one.
 */
#include "image/RecursiveGauss.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace OV::Image {

namespace {

// Deriche's published constants for the Gaussian and its derivatives.
struct DericheConstants {
    double a0, a1, b0, b1, c0, c1, w0, w1;
};
// The row index is the order: 0 for the Gaussian, 1 for the first derivative, 2 for the second.
constexpr DericheConstants kDeriche[3] = {
    {1.68, 3.735, 1.783, 1.723, -0.6803, -0.2598, 0.6318, 1.997},
    {-0.6472, -4.531, 1.527, 1.516, 0.6494, 0.9557, 0.6719, 2.072},
    {-1.331, 3.661, 1.24, 1.314, 0.3225, -1.738, 0.748, 2.166},
};

// A sigma of 0 is accepted and filtered as this value, so its support is ceil(0.0035) = 1 sample.
constexpr double kMinSigma = 0.001;
// The impulse response is summed for at most this many samples, or until one falls below the
// cutoff.
constexpr int kImpulseSteps = 1024;
constexpr double kImpulseCutoff = 0.00001;

[[noreturn]] void badSigma(const char* where) {
    throw std::invalid_argument(std::string(where) + ": sigma must be finite and not negative");
}

std::int32_t supportCount(double support, const char* where) {
    // Also catches NaN: the comparison fails.
    if (!(support >= 0.0 && support <= double(std::numeric_limits<std::int32_t>::max())))
        throw std::invalid_argument(std::string(where) + ": blur radius too large");
    return static_cast<std::int32_t>(support);
}

}  // namespace

// Example: sigma 2 gives ceil(7) = 7 and sigma 1.1 gives ceil(3.85) = 4; a NaN, infinite or
// negative sigma throws.
std::int32_t gaussSupport(float sigma) {
    if (!std::isfinite(sigma) || sigma < 0.0f) badSigma("gaussSupport");
    return supportCount(double(std::ceil(3.5f * sigma)), "gaussSupport");
}

RecursiveGaussCoefficients::RecursiveGaussCoefficients(int derivative, double sigma) {
    if (!std::isfinite(sigma) || sigma < 0.0) badSigma("RecursiveGaussCoefficients");
    // Any derivative other than 1 or 2 selects the plain Gaussian.
    order = (derivative == 1 || derivative == 2) ? derivative : 0;
    const DericheConstants& k = kDeriche[order];
    const double s = sigma < kMinSigma ? kMinSigma : sigma;
    const std::int32_t count = supportCount(std::ceil(3.5 * s), "RecursiveGaussCoefficients");

    const double eb0 = -k.b0 / s, eb1 = -k.b1 / s;
    // Products of exponentials as one exponential of the summed exponents, so
    // that none of them underflows early.
    const double e0 = std::exp(eb0), e1 = std::exp(eb1);
    const double e0e1 = std::exp(eb0 + eb1);
    const double e0e0 = std::exp(2.0 * eb0), e1e1 = std::exp(2.0 * eb1);
    const double e0e1e1 = std::exp(eb0 + 2.0 * eb1), e1e0e0 = std::exp(eb1 + 2.0 * eb0);
    const double e0e0e1e1 = std::exp(2.0 * eb0 + 2.0 * eb1);
    const double C0 = std::cos(k.w0 / s), S0 = std::sin(k.w0 / s);
    const double C1 = std::cos(k.w1 / s), S1 = std::sin(k.w1 / s);

    // As the impulse loop below shows, p0..p3 weight the current and three earlier inputs, and
    // d1..d4 weight four earlier outputs.
    p0 = k.a0 + k.c0;
    p1 = e1 * (k.c1 * S1 - (k.c0 + 2.0 * k.a0) * C1) + e0 * (k.a1 * S0 - (2.0 * k.c0 + k.a0) * C0);
    p2 = 2.0 * e0e1 * ((k.a0 + k.c0) * C1 * C0 - k.a1 * C1 * S0 - k.c1 * C0 * S1) + k.c0 * e0e0 + k.a0 * e1e1;
    p3 = e1e0e0 * (k.c1 * S1 - k.c0 * C1) + e0e1e1 * (k.a1 * S0 - k.a0 * C0);
    d1 = -2.0 * e1 * C1 - 2.0 * e0 * C0;
    d2 = 4.0 * C1 * C0 * e0e1 + e1e1 + e0e0;
    d3 = -2.0 * C0 * e0e1e1 - 2.0 * C1 * e1e0e0;
    d4 = e0e0e1e1;
    // Each q is its p minus the matching d times p0, and q4 has no p term; order 1 negates all
    // four, matching the odd symmetry of the first derivative.
    q1 = p1 - d1 * p0;
    q2 = p2 - d2 * p0;
    q3 = p3 - d3 * p0;
    q4 = -d4 * p0;
    if (order == 1) {
        q1 = -q1;
        q2 = -q2;
        q3 = -q3;
        q4 = -q4;
    }

    // Scale: the causal response to a unit impulse, summed in magnitude until
    // it dies out; both passes together then sum to 2S - p0.
    double x1 = 0, x2 = 0, x3 = 0, y1 = 0, y2 = 0, y3 = 0, y4 = 0, sum = 0;
    // Runs the recursion on a unit impulse: x0 is 1 only at t = 0, so the first output is p0
    // itself.
    for (int t = 0; t < kImpulseSteps; ++t) {
        const double x0 = t == 0 ? 1.0 : 0.0;
        const double y = ((((((p0 * x0 + p1 * x1) + p2 * x2) + p3 * x3) - d1 * y1) - d2 * y2) - d3 * y3) - d4 * y4;
        if (std::fabs(y) < kImpulseCutoff) break;
        sum += std::fabs(y);
        x3 = x2, x2 = x1, x1 = x0;
        y4 = y3, y3 = y2, y2 = y1, y1 = y;
    }
    const double gain = 2.0 * sum - p0;
    // A gain of exactly 0 leaves J at 1, so nothing divides by zero.
    J = gain != 0.0 ? 1.0 / gain : 1.0;

    // Half a Gaussian sampled at j = 0..count-1 and normalised to sum 1; sigma 1 gives count 4 and
    // weights of about 0.571, 0.346, 0.077 and 0.006.
    borderWeights.resize(static_cast<std::size_t>(count));
    double total = 0;
    for (std::int32_t j = 0; j < count; ++j) {
        const double u = j / s;
        borderWeights[j] = std::exp(-0.5 * (u * u));
        total += borderWeights[j];
    }
    if (total > 0)
        for (double& w : borderWeights) w /= total;
}

// A 16-bit depth whose white is 32768 is the U15 type; any depth other than 16 or 32 reads as
// 8-bit.
SampleType gaussLineSampleType(int depth, double white) {
    if (depth == 16) return white == 32768.0 ? SampleType::U15 : SampleType::U16;
    if (depth == 32) return SampleType::F32;
    return SampleType::U8;
}

void checkGaussLine(const GaussLine& line, int channels) {
    const std::int64_t L = line.sourceLength, M = line.destinationLength, a = line.offset;
    if (L < 1) throw std::invalid_argument("recursiveGaussLine: empty source line");
    // Testing M > L - a instead of a + M > L keeps the sum from overflowing; with L 10 and offset
    // 3, M may be at most 7.
    if (a < 0 || M < 0 || a > L || M > L - a)
        throw std::invalid_argument("recursiveGaussLine: destination range outside the source line");
    // The farthest sample of each line must have an address offset that
    // 64-bit arithmetic can form.
    std::int64_t reach;
    // An INT64_MIN stride is rejected first because std::abs of it overflows; the destination
    // stride is checked only when the range is not empty.
    if (line.sourceStride == std::numeric_limits<std::int64_t>::min() ||
        line.destinationStride == std::numeric_limits<std::int64_t>::min() ||
        __builtin_mul_overflow(L - 1, std::abs(line.sourceStride), &reach) ||
        (M > 0 && __builtin_mul_overflow(M - 1, std::abs(line.destinationStride), &reach)))
        throw std::invalid_argument("recursiveGaussLine: stride too large for the line");
    if (!line.source || (M > 0 && !line.destination))
        throw std::invalid_argument("recursiveGaussLine: missing source or destination");
    // The scratch must hold at least `channels` entries per source sample.
    if (!line.scratch.data() || line.scratch.size() / std::size_t(channels) < std::uint64_t(L))
        throw std::invalid_argument("recursiveGaussLine: scratch too small for the line");
    switch (line.type) {
    case SampleType::U8: case SampleType::U15: case SampleType::U16: case SampleType::F32: break;
    default: throw std::invalid_argument("recursiveGaussLine: unknown sample type");
    }
}

IsaLevel recursiveGaussLevel(CpuFeatures features) {
    return (features & kCpuSSE2) ? IsaLevel::SSE2 : IsaLevel::Portable;
}

std::size_t recursiveGaussScratchCount(IsaLevel level, std::int64_t sourceLength) {
    if (sourceLength < 0) throw std::invalid_argument("recursiveGaussScratchCount: negative line length");
    // The portable path filters one channel at a time and needs one entry per sample, the vector
    // path four; the limit keeps the result's byte count within size_t.
    const std::uint64_t perSample = level == IsaLevel::Portable ? 1 : 4;
    const std::uint64_t limit = std::numeric_limits<std::size_t>::max() / sizeof(double) / perSample;
    if (std::uint64_t(sourceLength) > limit) throw std::bad_alloc();
    return std::size_t(sourceLength) * perSample;
}

void recursiveGaussPixelLine(IsaLevel level, const GaussLine& line, const RecursiveGaussCoefficients& c) {
    if (level != IsaLevel::Portable) {
        sse2::recursiveGaussLine(line, c);
        return;
    }
    const std::size_t bytes = sampleSize(line.type);
    // The portable kernel sees one channel: each pass shifts both pointers by one sample and keeps
    // strides and scratch, so the four passes reuse the same scratch in turn.
    for (int channel = 0; channel < 4; ++channel) {
        GaussLine one = line;
        one.source = static_cast<const std::uint8_t*>(line.source) + channel * bytes;
        if (line.destination) one.destination = static_cast<std::uint8_t*>(line.destination) + channel * bytes;
        portable::recursiveGaussLine(one, c);
    }
}

void recursiveGaussPixelLines(IsaLevel level, const GaussLine& line, std::int64_t count, std::int64_t sourceStep,
                              std::int64_t destinationStep, const RecursiveGaussCoefficients& c) {
    if (level != IsaLevel::Portable) {
        sse2::recursiveGaussLines(line, count, sourceStep, destinationStep, c);
        return;
    }
    if (count < 0) throw std::invalid_argument("recursiveGaussLines: negative line count");
    const auto bytes = static_cast<std::int64_t>(sampleSize(line.type));
    // The farthest line's offsets first: nothing is read unless every line's can be formed.
    std::int64_t reach;
    // Steps count in samples: with count 3, step 4096 and U16, the last line starts 2*4096*2 =
    // 16384 bytes on.
    if (count > 0 && (__builtin_mul_overflow(count - 1, sourceStep, &reach) || __builtin_mul_overflow(reach, bytes, &reach) ||
                      __builtin_mul_overflow(count - 1, destinationStep, &reach) ||
                      __builtin_mul_overflow(reach, bytes, &reach)))
        throw std::invalid_argument("recursiveGaussLines: line step too large");
    GaussLine one = line;
    // Trimmed to what one portable line needs, since lines and channels run one after another on
    // the same scratch.
    one.scratch = line.scratch.first(std::min(line.scratch.size(), recursiveGaussScratchCount(level, line.sourceLength)));
    for (std::int64_t i = 0; i < count; ++i) {
        one.source = static_cast<const std::uint8_t*>(line.source) + i * sourceStep * bytes;
        if (line.destination) one.destination = static_cast<std::uint8_t*>(line.destination) + i * destinationStep * bytes;
        recursiveGaussPixelLine(level, one, c);
    }
}

}  // namespace OV::Image
