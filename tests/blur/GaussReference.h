#pragma once
// An independent scalar model of the recursive Gaussian line filter, in both
// summation orders and with both builds' stores, plus small line fixtures.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "image/PixelType.h"
#include "image/RecursiveGauss.h"

namespace OV::Image::test {

enum class Build { Portable, SSE2 };

// The scratch of one channel x(0..L-1) after both passes (positions below a
// hold the causal pass alone), in the given build's summation order.
inline std::vector<double> modelScratch(const std::vector<double>& x, std::int64_t a,
                                        const RecursiveGaussCoefficients& k, Build build) {
    const std::int64_t L = std::int64_t(x.size());
    double c = 0, ce = 0, yb = 0, ze = 0;
    if (k.order == 0) {
        const std::int64_t n = std::min<std::int64_t>(L, std::int64_t(k.borderWeights.size()));
        double sw = 0;
        for (std::int64_t j = 0; j < n; ++j) {
            c += k.borderWeights[j] * x[j];
            ce += k.borderWeights[j] * x[L - 1 - j];
            sw += k.borderWeights[j];
        }
        if (sw != 0) c /= sw, ce /= sw;
        yb = ((1.0 / k.J + k.p0) * c) * 0.5;
        ze = ((1.0 / k.J - k.p0) * ce) * 0.5;
    }
    const auto step = [&](double n0, double n1, double n2, double n3, double i0, double i1, double i2, double i3,
                          double f1, double f2, double f3, double f4) {
        // n_k multiplies input i_k (i0 newest); f1 is the newest output state.
        if (build == Build::Portable)
            return ((((((n0 * i0 + n1 * i1) + n2 * i2) + n3 * i3) - k.d1 * f1) - k.d2 * f2) - k.d3 * f3) - k.d4 * f4;
        return ((((((n3 * i3 + n2 * i2) + n1 * i1) + n0 * i0) + (-k.d4) * f4) + (-k.d3) * f3) + (-k.d2) * f2) +
               (-k.d1) * f1;
    };
    std::vector<double> s(L);
    {
        double x1 = c, x2 = c, x3 = c, y1 = yb, y2 = yb, y3 = yb, y4 = yb;
        for (std::int64_t t = 0; t < L; ++t) {
            const double y = step(k.p0, k.p1, k.p2, k.p3, x[t], x1, x2, x3, y1, y2, y3, y4);
            s[t] = y;
            x3 = x2, x2 = x1, x1 = x[t];
            y4 = y3, y3 = y2, y2 = y1, y1 = y;
        }
    }
    {
        double x1 = ce, x2 = ce, x3 = ce, x4 = ce, z1 = ze, z2 = ze, z3 = ze, z4 = ze;
        for (std::int64_t t = L - 1; t >= a; --t) {
            const double z = step(k.q1, k.q2, k.q3, k.q4, x1, x2, x3, x4, z1, z2, z3, z4);
            s[t] += z;
            x4 = x3, x3 = x2, x2 = x1, x1 = x[t];
            z4 = z3, z3 = z2, z2 = z1, z1 = z;
        }
    }
    return s;
}

// The filtered values u (scaled sums) for source positions a .. a+M-1.
inline std::vector<double> modelSums(const std::vector<double>& x, std::int64_t a, std::int64_t M,
                                     const RecursiveGaussCoefficients& k, Build build) {
    const std::vector<double> s = modelScratch(x, a, k, build);
    std::vector<double> u(M);
    for (std::int64_t j = 0; j < M; ++j) u[j] = s[a + j] * k.J;
    return u;
}

template <SampleType S> struct SampleOf { using T = std::uint8_t; };
template <> struct SampleOf<SampleType::U15> { using T = std::uint16_t; };
template <> struct SampleOf<SampleType::U16> { using T = std::uint16_t; };
template <> struct SampleOf<SampleType::F32> { using T = float; };
template <SampleType S> using Sample = typename SampleOf<S>::T;

inline double integerMax(SampleType s) { return s == SampleType::U8 ? 255 : s == SampleType::U15 ? 32768 : 65535; }

// The store of u in each build.
template <SampleType S> Sample<S> modelStore(double u, Build build) {
    using T = Sample<S>;
    if constexpr (S == SampleType::F32) {
        return static_cast<float>(u);
    } else {
        const double max = integerMax(S);
        if (build == Build::Portable) {
            double r = u + 0.5;
            r = r > 0 ? r : 0;
            return r > max ? T(max) : T(r);
        }
        float f = static_cast<float>(u);
        if (std::isnan(f)) return 0;
        f = f > float(max) ? float(max) : f;
        if constexpr (S == SampleType::U8) {
            const float r = std::nearbyint(f);  // half to even
            return T(r < 0 ? 0 : r > 255 ? 255 : r);
        } else {
            const float r = std::nearbyint(f - 32768.0f);  // the shift is done in single precision
            const float hi = S == SampleType::U15 ? 0.0f : 32767.0f;
            return T((r < -32768.0f ? -32768.0f : r > hi ? hi : r) + 32768.0f);
        }
    }
}

// A line of `length` pixels of four interleaved channels, `stride` samples
// apart (negative: the line runs backwards through its buffer), with the
// buffer's first sample `shift` bytes into an aligned block.
template <SampleType S> struct PixelLine {
    using T = Sample<S>;
    std::int64_t length = 0, stride = 4;
    std::vector<std::uint8_t> bytes;
    std::size_t first = 0;  // byte offset of pixel 0

    PixelLine(std::int64_t n, std::int64_t sampleStride, std::size_t shift = 0) : length(n), stride(sampleStride) {
        const std::int64_t span = (n - 1) * std::abs(sampleStride) + 4;
        bytes.assign(std::size_t(span) * sizeof(T) + shift + 16, 0);
        std::size_t base = shift + (16 - reinterpret_cast<std::uintptr_t>(bytes.data()) % 16) % 16;
        first = base + (sampleStride < 0 ? std::size_t((n - 1) * -sampleStride) * sizeof(T) : 0);
    }
    T* pixel(std::int64_t t) { return reinterpret_cast<T*>(bytes.data() + first) + t * stride; }
    T get(std::int64_t t, int channel) {
        T v;
        std::memcpy(&v, pixel(t) + channel, sizeof(T));
        return v;
    }
    void set(std::int64_t t, int channel, T v) { std::memcpy(pixel(t) + channel, &v, sizeof(T)); }
    std::vector<double> channel(int c) {
        std::vector<double> x(length);
        for (std::int64_t t = 0; t < length; ++t) x[t] = double(get(t, c));
        return x;
    }
};

template <SampleType S> Sample<S> randomSample(std::mt19937& rng) {
    if constexpr (S == SampleType::F32)
        return std::uniform_real_distribution<float>(-0.5f, 1.5f)(rng);
    else
        return Sample<S>(std::uniform_int_distribution<int>(0, int(integerMax(S)))(rng));
}

template <SampleType S> void fillRandom(PixelLine<S>& line, std::mt19937& rng) {
    for (std::int64_t t = 0; t < line.length; ++t)
        for (int c = 0; c < 4; ++c) line.set(t, c, randomSample<S>(rng));
}

// Runs one build's line filter over all four channels of src into dst and
// answers the scratch as the build left it (portable: the last channel's).
template <SampleType S>
std::vector<double> runBuild(Build build, PixelLine<S>& src, PixelLine<S>& dst, std::int64_t a, std::int64_t M,
              const RecursiveGaussCoefficients& k) {
    std::vector<double> scratch(recursiveGaussScratchCount(build == Build::SSE2 ? IsaLevel::SSE2 : IsaLevel::Portable,
                                                           src.length));
    GaussLine line;
    line.source = src.pixel(0);
    line.destination = dst.pixel(0);
    line.scratch = scratch;
    line.type = S;
    line.sourceLength = src.length;
    line.destinationLength = M;
    line.sourceStride = src.stride;
    line.destinationStride = dst.stride;
    line.offset = a;
    if (build == Build::SSE2) {
        sse2::recursiveGaussLine(line, k);
        return scratch;
    }
    for (int c = 0; c < 4; ++c) {
        GaussLine one = line;
        one.source = src.pixel(0) + c;
        one.destination = dst.pixel(0) + c;
        portable::recursiveGaussLine(one, k);
    }
    return scratch;
}

}  // namespace OV::Image::test
