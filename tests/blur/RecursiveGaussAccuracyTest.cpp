// The coefficient record and what the filter computes: the recursion's
// impulse response against Deriche's closed form, the tiny-sigma record,
// border weights, bad radii, constant lines, and the filtered line against a
// double-precision direct convolution with a sampled Gaussian.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "image/RecursiveGauss.h"
#include "tests/blur/GaussReference.h"

namespace OV::Image::test {
namespace {

// Deriche's constants: a0 a1 b0 b1 c0 c1 w0 w1, orders 0, 1, 2.
const double kConstants[3][8] = {
    {1.68, 3.735, 1.783, 1.723, -0.6803, -0.2598, 0.6318, 1.997},
    {-0.6472, -4.531, 1.527, 1.516, 0.6494, 0.9557, 0.6719, 2.072},
    {-1.331, 3.661, 1.24, 1.314, 0.3225, -1.738, 0.748, 2.166},
};

// The causal impulse response the recursion must reproduce: two damped
// oscillations, n >= 0.
double closedForm(int order, double sigma, int n) {
    const double* k = kConstants[order];
    const double u = n / sigma;
    return (k[0] * std::cos(k[6] * u) + k[1] * std::sin(k[6] * u)) * std::exp(-k[2] * u) +
           (k[4] * std::cos(k[7] * u) + k[5] * std::sin(k[7] * u)) * std::exp(-k[3] * u);
}

// Whole line filter on one float channel, portable build.
std::vector<float> filterFloat(const std::vector<float>& x, const RecursiveGaussCoefficients& k) {
    std::vector<float> y(x.size());
    std::vector<double> scratch(x.size());
    GaussLine g;
    g.source = x.data();
    g.destination = y.data();
    g.scratch = scratch;
    g.type = SampleType::F32;
    g.sourceLength = g.destinationLength = std::int64_t(x.size());
    g.sourceStride = g.destinationStride = 1;
    portable::recursiveGaussLine(g, k);
    return y;
}

// An impulse in the middle of a zero line gives J times the closed form on
// both sides (mirrored, and negated for the odd first derivative), so p, q
// and d are Deriche's and the two passes meet without a double centre.
TEST(RecursiveGaussCoefficients, ImpulseResponseIsDericheClosedForm) {
    for (int order : {0, 1, 2}) {
        for (double sigma : {0.5, 1.0, 3.0, 10.0}) {
            const RecursiveGaussCoefficients k(order, sigma);
            const int centre = int(40 * sigma) + 8;
            std::vector<float> x(2 * centre + 1, 0.0f);
            x[centre] = 1.0f;
            std::vector<double> sums = modelSums(std::vector<double>(x.begin(), x.end()), 0, std::int64_t(x.size()),
                                                 k, Build::Portable);
            for (int n = 0; n <= centre; ++n) {
                const double h = closedForm(order, sigma, n);
                const double scale = 1e-12 * (1 + std::fabs(h));
                EXPECT_NEAR(sums[centre + n] / k.J, h, scale) << "order " << order << " sigma " << sigma << " n " << n;
                if (n > 0) {
                    EXPECT_NEAR(sums[centre - n] / k.J, order == 1 ? -h : h, scale)
                        << "order " << order << " sigma " << sigma << " n " << -n;
                }
            }
            // The scale makes the Gaussian's response sum to one, but for the
            // tail the impulse sum leaves out.
            if (order == 0) {
                const double total = std::accumulate(sums.begin(), sums.end(), 0.0);
                EXPECT_NEAR(total, 1.0, 5e-4) << "sigma " << sigma;
            }
        }
    }
}

// At or below sigma 0.001 the exponentials underflow: only p0 is left.
TEST(RecursiveGaussCoefficients, TinySigmaLeavesTheCentreTap) {
    for (int order : {0, 1, 2}) {
        for (double sigma : {0.0, 0.0001, 0.001}) {
            const RecursiveGaussCoefficients k(order, sigma);
            const double p0 = kConstants[order][0] + kConstants[order][4];
            EXPECT_EQ(k.order, order);
            EXPECT_EQ(k.p0, p0);
            for (double v : {k.p1, k.p2, k.p3, k.q1, k.q2, k.q3, k.q4, k.d1, k.d2, k.d3, k.d4}) EXPECT_EQ(v, 0.0);
            // The impulse response is p0 alone: S = |p0|.
            EXPECT_EQ(k.J, 1.0 / (2.0 * std::fabs(p0) - p0));
            ASSERT_EQ(k.borderWeights.size(), 1u);
            EXPECT_EQ(k.borderWeights[0], 1.0);
        }
    }
    // Orders other than 1 and 2 are the Gaussian.
    EXPECT_EQ(RecursiveGaussCoefficients(7, 2.0).order, 0);
    EXPECT_EQ(RecursiveGaussCoefficients(-1, 2.0).p1, RecursiveGaussCoefficients(0, 2.0).p1);
}

// ceil(3.5 sigma) weights of the normalised Gaussian at 0, 1, 2, ...
TEST(RecursiveGaussCoefficients, BorderWeights) {
    const struct {
        double sigma;
        std::size_t count;
    } cases[] = {{0.2, 1}, {0.3, 2}, {1.0, 4}, {2.9, 11}, {3.0, 11}, {5.0, 18}, {50.0, 175}};
    for (const auto& c : cases) {
        const RecursiveGaussCoefficients k(0, c.sigma);
        ASSERT_EQ(k.borderWeights.size(), c.count) << c.sigma;
        double sum = 0;
        for (std::size_t j = 0; j < c.count; ++j) {
            sum += k.borderWeights[j];
            EXPECT_NEAR(k.borderWeights[j] / k.borderWeights[0], std::exp(-0.5 * (j / c.sigma) * (j / c.sigma)),
                        1e-15);
        }
        EXPECT_NEAR(sum, 1.0, 1e-15);
        EXPECT_EQ(RecursiveGaussCoefficients(2, c.sigma).borderWeights.size(), c.count);
    }
    EXPECT_EQ(gaussSupport(5.0f), 18);
    EXPECT_EQ(gaussSupport(3.0f), 11);
    EXPECT_EQ(gaussSupport(0.2f), 1);
    EXPECT_EQ(gaussSupport(0.0f), 0);
}

// Radii that cannot be a size are refused, not converted.
TEST(RecursiveGaussCoefficients, RejectsBadSigma) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    for (double sigma : {-1.0, -1e-9, inf, -inf, nan, 1e10}) {
        EXPECT_THROW(RecursiveGaussCoefficients(0, sigma), std::invalid_argument) << sigma;
        EXPECT_THROW(gaussSupport(float(sigma)), std::invalid_argument) << sigma;
    }
    EXPECT_NO_THROW(RecursiveGaussCoefficients(0, -0.0));
}

// A constant line filters to itself from the first sample to the last.
TEST(RecursiveGaussLine, ConstantLineStaysConstant) {
    for (double sigma : {0.5, 2.0, 5.0, 10.0, 50.0, 100.0}) {
        const RecursiveGaussCoefficients k(0, sigma);
        for (std::int64_t L : {1, 2, 7, 64, 1000}) {
            SCOPED_TRACE(::testing::Message() << "sigma " << sigma << " L " << L);
            PixelLine<SampleType::F32> f(L, 4);
            PixelLine<SampleType::U8> b(L, 4);
            for (std::int64_t t = 0; t < L; ++t)
                for (int c = 0; c < 4; ++c) f.set(t, c, 0.25f * float(c + 1)), b.set(t, c, std::uint8_t(60 * c + 15));
            for (Build build : {Build::Portable, Build::SSE2}) {
                PixelLine<SampleType::F32> fo(L, 4);
                PixelLine<SampleType::U8> bo(L, 4);
                runBuild(build, f, fo, 0, L, k);
                runBuild(build, b, bo, 0, L, k);
                EXPECT_EQ(bo.bytes, b.bytes);
                for (std::int64_t t = 0; t < L; ++t)
                    for (int c = 0; c < 4; ++c)
                        ASSERT_NEAR(fo.get(t, c), f.get(t, c), 5e-4 * f.get(t, c)) << "t " << t;
            }
        }
    }
}

// Double-precision direct convolution with the sampled Gaussian (order 0)
// or its sampled derivatives, normalised by the Gaussian's sum; positions
// [margin, L - margin) only.
std::vector<double> convolve(const std::vector<double>& x, int order, double sigma, int margin) {
    const int R = margin;
    std::vector<double> w(2 * R + 1);
    double sum = 0;
    for (int i = -R; i <= R; ++i) sum += w[i + R] = std::exp(-0.5 * (i / sigma) * (i / sigma));
    const double s2 = sigma * sigma;
    for (int i = -R; i <= R; ++i) {
        const double g = w[i + R] / sum;
        w[i + R] = order == 0 ? g : order == 1 ? -i / s2 * g : (i * i / (s2 * s2) - 1 / s2) * g;
    }
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t t = R; t + R < x.size(); ++t) {
        double a = 0;
        for (int i = -R; i <= R; ++i) a += w[i + R] * x[t - i];
        y[t] = a;
    }
    return y;
}

// Largest distance from the convolution after fitting the filter's output
// scale (derivatives are normalised differently) by least squares.
double fittedError(const std::vector<float>& y, const std::vector<double>& ref, int order, int margin) {
    double num = 0, den = 0;
    for (std::size_t t = margin; t + margin < y.size(); ++t) num += y[t] * ref[t], den += double(y[t]) * y[t];
    const double alpha = order == 0 ? 1.0 : num / den;
    double err = 0;
    for (std::size_t t = margin; t + margin < y.size(); ++t) err = std::max(err, std::fabs(alpha * y[t] - ref[t]));
    return err;
}

// Away from the line's ends the filter is the Gaussian to within 1e-3 on a
// unit signal. The published derivative constants only reach that from
// sigma 1.5 (first) and 3 (second) on; below, their fit of the sampled kernel
// is a few percent off, so those are held to a bound relative to the output.
TEST(RecursiveGaussLine, MatchesDirectConvolution) {
    std::mt19937 rng(11);
    for (int order : {0, 1, 2}) {
        for (double sigma : {0.5, 1.0, 1.5, 2.0, 3.0, 5.0, 10.0, 20.0, 50.0}) {
            SCOPED_TRACE(::testing::Message() << "order " << order << " sigma " << sigma);
            const int margin = int(std::ceil(10 * sigma)) + 2;
            std::vector<float> x(2 * margin + 300);
            for (float& v : x) v = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
            const std::vector<double> ref = convolve(std::vector<double>(x.begin(), x.end()), order, sigma, margin);
            const double err = fittedError(filterFloat(x, RecursiveGaussCoefficients(order, sigma)), ref, order, margin);
            const bool published = order == 0 || (order == 1 && sigma >= 1.5) || (order == 2 && sigma >= 3);
            if (published) {
                EXPECT_LE(err, 1e-3);
            } else {
                double peak = 0;
                for (double v : ref) peak = std::max(peak, std::fabs(v));
                EXPECT_LE(err, 0.02 * peak);
            }
        }
    }
}

// 8-bit lines: within one unit of the rounded convolution, in both builds.
TEST(RecursiveGaussLine, MatchesDirectConvolutionU8) {
    std::mt19937 rng(12);
    for (double sigma : {0.5, 1.0, 2.0, 5.0, 20.0, 50.0}) {
        const int margin = int(std::ceil(10 * sigma)) + 2;
        const std::int64_t L = 2 * margin + 200;
        PixelLine<SampleType::U8> src(L, 4);
        fillRandom(src, rng);
        for (Build build : {Build::Portable, Build::SSE2}) {
            PixelLine<SampleType::U8> dst(L, 4);
            runBuild(build, src, dst, 0, L, RecursiveGaussCoefficients(0, sigma));
            for (int c = 0; c < 4; ++c) {
                const std::vector<double> ref = convolve(src.channel(c), 0, sigma, margin);
                for (std::int64_t t = margin; t < L - margin; ++t)
                    ASSERT_LE(std::fabs(dst.get(t, c) - ref[t]), 1.0) << "sigma " << sigma << " t " << t;
            }
        }
    }
}

}  // namespace
}  // namespace OV::Image::test
