// The 16-bit blend kernels against the in-test model on random pixels (every
// mode, type, build and step); the builds against each other; the three
// channel orders against each other; the stores (saturation, the SSE2 /
// SSE4.1 window) and the exhaustive sample round trip.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "image/blend/BlendKernels.h"
#include "tests/blend/BlendKernelU16Model.h"

namespace OV::Image {
namespace {

using namespace BlendTest;
namespace M = BlendTest::U16Model;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Random pixels that reach the guards: sample 0, 1, 32767, 32768, 65534 and
// 65535 often, alphas 0 and 65535 often, greys, near-greys and equal pairs.
struct PixelSource {
    std::mt19937 rng;
    int sample() {
        static const int special[] = {0, 1, 32767, 32768, 65534, 65535, 16384, 49151};
        return rng() % 4 == 0 ? special[rng() % 8] : int(rng() & 0xFFFF);
    }
    Rgba16 pixel() {
        Rgba16 p{sample(), sample(), sample(), sample()};
        switch (rng() % 8) {
        case 0: p.a = (rng() & 1) ? 65535 : 0; break;
        case 1: p.g = p.b = p.r; break;                                            // grey
        case 2: p.g = std::min(65535, p.r + int(rng() % 3)), p.b = std::max(0, p.r - int(rng() % 3)); break;
        case 3: p.g = p.r; break;                                                  // tied channels
        default: break;
        }
        return p;
    }
    std::vector<Rgba16> pixels(std::size_t n) {
        std::vector<Rgba16> v(n);
        for (auto& p : v) p = pixel();
        return v;
    }
};

// Whether the builds may differ on a value x = v·65535 (SSE2 subtracts 32768
// first): below 16384, within 2^-10 of a half-integer without being one.
bool inStoreWindow(float x) {
    if (!(x > 0.5f && x < 16384.0f)) return false;
    const float half = std::floor(x) + 0.5f;
    return x != half && std::fabs(x - half) <= 0x1p-10f;
}

const float kOpacities[] = {-1.0f, 1.0f, 0.0f, 0.5f, 2.0f, -0.5f, kNaN, 1.5f, -1.0f, -1.0f, -1.0f, -1.0f};

template <PixelType T> void checkAgainstModel() {
    const M::Policy pol = M::policyOf(T);
    PixelSource src{std::mt19937(unsigned(T) * 7919u)};
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto builds = kernelBuilds();
    long windowHits = 0;
    for (std::int32_t mode = 0; mode <= 41; ++mode) {
        for (float opacity : kOpacities) {
            if (opacity == -1.0f) opacity = unit(src.rng);  // the random ones
            const auto b = src.pixels(2816), s = src.pixels(2816);
            for (Step step : {Step::Quad, Step::QuadUnaligned, Step::Pixel}) {
                std::vector<std::vector<Rgba16>> got;
                for (IsaLevel level : builds) got.push_back(runKernelRow16<T>(level, mode, opacity, b, s, step));
                int wrong = 0;
                for (std::size_t i = 0; i < b.size() && wrong < 3; ++i) {
                    const Rgba16& bi = mode == 41 ? s[i] : b[i];
                    const Rgba16& si = mode == 41 ? b[i] : s[i];
                    for (std::size_t l = 0; l < builds.size(); ++l) {
                        const Rgba16 want = M::expected(mode, bi, si, opacity, builds[l], step == Step::Pixel, pol);
                        if (got[l][i] == want) continue;
                        ++wrong;
                        ADD_FAILURE() << isaLevelName(builds[l]) << ", mode " << mode << ", " << stepName(step)
                                      << ", opacity " << opacity << ": " << bi << " under " << si << " gave "
                                      << got[l][i] << ", want " << want;
                    }
                    // SSSE3 is SSE2; SSE4.1 differs from it only in the store window.
                    if (builds.size() == 3) {
                        EXPECT_EQ(got[1][i], got[0][i]) << "mode " << mode;
                        if (got[2][i] != got[0][i]) {
                            const M::Out o = M::quadFloat(std::uint32_t(mode) - 1u < 40u ? mode : 0, bi, si,
                                                          opacity, pol);
                            const float xs[4] = {o.r * 65535.0f, o.g * 65535.0f, o.b * 65535.0f, o.a * 65535.0f};
                            const int d[4] = {got[2][i].r - got[0][i].r, got[2][i].g - got[0][i].g,
                                              got[2][i].b - got[0][i].b, got[2][i].a - got[0][i].a};
                            for (int c = 0; c < 4; ++c)
                                if (d[c] != 0) {
                                    ++windowHits;
                                    EXPECT_TRUE(inStoreWindow(xs[c]) && std::abs(d[c]) == 1)
                                        << "mode " << mode << ", x " << xs[c] << ", difference " << d[c];
                                }
                        }
                    }
                }
            }
        }
    }
    ::testing::Test::RecordProperty("store_window_hits", std::to_string(windowHits));
}

TEST(BlendKernelU16Model, RgbaU16EveryModeBuildAndStep) { checkAgainstModel<PixelType::RGBA_U16>(); }
TEST(BlendKernelU16Model, BgraU16EveryModeBuildAndStep) { checkAgainstModel<PixelType::BGRA_U16>(); }
TEST(BlendKernelU16Model, ArgbU16EveryModeBuildAndStep) { checkAgainstModel<PixelType::ARGB_U16>(); }

// Every number outside 1–41 is Normal.
TEST(BlendKernelU16Model, UnknownModesAreNormal) {
    PixelSource src{std::mt19937(9)};
    const auto b = src.pixels(24), s = src.pixels(24);
    for (IsaLevel level : kernelBuilds())
        for (Step step : {Step::Quad, Step::Pixel}) {
            const auto normal = runKernelRow16<PixelType::BGRA_U16>(level, 0, 0.6f, b, s, step);
            for (std::int32_t mode : {-1, 42, 1000, INT_MIN, INT_MAX})
                EXPECT_EQ(runKernelRow16<PixelType::BGRA_U16>(level, mode, 0.6f, b, s, step), normal) << mode;
        }
}

// The three channel orders give the same (R, G, B, A) for the same pixels in
// every mode, build and step, except where their rules pin a difference:
// - AlphaAdd's 1-pixel step with a NaN alpha sum (RGBA_U16 caps the sum at 1,
//   the others keep NaN and store alpha 0);
// - ClipColor of a grey that the luma shift leaves just below 0 (Hue,
//   Saturation, Color, Luminosity): BGRA_U16 and ARGB_U16 give 0 there,
//   RGBA_U16 the luma grey. Color of an opaque grey top 62767 over (0, 0, 0,
//   33466) is such a pixel (4-pixel step: 30715 against 30714); the rows carry
//   it. Where the model's two rules differ, each type must give its own.
TEST(BlendKernelU16Model, ChannelOrdersAgreeUnderPermutation) {
    PixelSource src{std::mt19937(17)};
    const M::Policy rgbaRule = M::policyOf(PixelType::RGBA_U16), bgraRule = M::policyOf(PixelType::BGRA_U16);
    long ruleDifferences = 0;
    for (std::int32_t mode = 0; mode <= 41; ++mode)
        for (float opacity : {0.73f, 1.0f, 2.0f, -0.25f, kNaN}) {
            auto b = src.pixels(256), s = src.pixels(256);
            b.insert(b.end(), 4, Rgba16{0, 0, 0, 33466});  // a whole 4-pixel run
            s.insert(s.end(), 4, Rgba16{62767, 62767, 62767, 65535});
            for (IsaLevel level : kernelBuilds())
                for (Step step : {Step::Quad, Step::Pixel}) {
                    const auto rgba = runKernelRow16<PixelType::RGBA_U16>(level, mode, opacity, b, s, step);
                    const auto bgra = runKernelRow16<PixelType::BGRA_U16>(level, mode, opacity, b, s, step);
                    const auto argb = runKernelRow16<PixelType::ARGB_U16>(level, mode, opacity, b, s, step);
                    EXPECT_EQ(bgra, argb) << isaLevelName(level) << ", mode " << mode << ", " << stepName(step);
                    if (mode == 34 && step == Step::Pixel && std::isnan(opacity)) {
                        for (std::size_t i = 0; i < b.size(); ++i) {
                            EXPECT_EQ(rgba[i], (Rgba16{0, 0, 0, 65535}));
                            EXPECT_EQ(bgra[i], (Rgba16{0, 0, 0, 0}));
                        }
                        continue;
                    }
                    for (std::size_t i = 0; i < b.size(); ++i) {
                        const bool pixelStep = step == Step::Pixel;
                        const Rgba16 greyRule = M::expected(mode, b[i], s[i], opacity, level, pixelStep, rgbaRule);
                        const Rgba16 zeroRule = M::expected(mode, b[i], s[i], opacity, level, pixelStep, bgraRule);
                        if (mode >= 26 && mode <= 29 && greyRule != zeroRule) {
                            ++ruleDifferences;
                            EXPECT_EQ(rgba[i], greyRule) << "mode " << mode << ", " << b[i] << " under " << s[i];
                            EXPECT_EQ(bgra[i], zeroRule) << "mode " << mode << ", " << b[i] << " under " << s[i];
                            continue;
                        }
                        EXPECT_EQ(rgba[i], bgra[i]) << isaLevelName(level) << ", mode " << mode << ", "
                                                    << stepName(step) << ", opacity " << opacity << ": " << b[i]
                                                    << " under " << s[i];
                    }
                }
        }
    EXPECT_GT(ruleDifferences, 0);
}

// HardMix on the line b + s = 65535 (opaque greys): 43561 pairs give 65535
// and 21975 give 0, in every type, build and step.
TEST(BlendKernelU16Model, HardMixOnTheSumLine) {
    std::vector<Rgba16> b(65536), s(65536);
    for (int v = 0; v < 65536; ++v) b[v] = {v, v, v, 65535}, s[v] = {65535 - v, 65535 - v, 65535 - v, 65535};
    for (PixelType type : kU16Types)
        for (IsaLevel level : kernelBuilds())
            for (Step step : {Step::Quad, Step::Pixel}) {
                const auto got = visitPixelType(type, [&]<PixelType T>() {
                    return runKernelRow16<T>(level, 20, 1.0f, b, s, step);
                });
                int ones = 0, zeros = 0;
                for (const Rgba16& p : got) {
                    ones += p == Rgba16{65535, 65535, 65535, 65535};
                    zeros += p == Rgba16{0, 0, 0, 65535};
                }
                EXPECT_EQ(ones, 43561) << isaLevelName(level) << ", " << stepName(step) << ", type " << int(type);
                EXPECT_EQ(zeros, 21975);
            }
}

// ---------------------------------------------------------------------------
// Stores. Normal over a transparent black backdrop with an opaque black top
// writes alpha = opacity exactly (as = 65535·K·opacity, ao = as), so the
// alpha sample is the build's store of any value we choose.

int storedThroughNormal(PixelType type, IsaLevel level, float v, Step step) {
    return visitPixelType(type, [&]<PixelType T>() {
        return runKernelPixel16<T>(level, 0, v, {0, 0, 0, 0}, {0, 0, 0, 65535}, step).a;
    });
}

// The value v whose product with 65535 is exactly x.
float valueStoredAs(float x) {
    const float v = x / 65535.0f;
    EXPECT_EQ(v * 65535.0f, x) << "no single-precision value scales to " << x;
    return v;
}

TEST(BlendKernelU16Store, SaturationAndTheBuildWindow) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float x;     // v·65535
        int sse2;    // the SSE2 and SSSE3 builds
        int sse41;
    } cases[] = {
        {-1.0f, 0, 0}, {-0.25f, 0, 0}, {-inf, 0, 0}, {kNaN, 0, 0},
        {65535.5f, 65535, 65535}, {0x1p31f, 65535, 65535}, {0x1p40f, 65535, 65535}, {inf, 65535, 65535},
        {std::numeric_limits<float>::max(), 65535, 65535},
        {65534.5f, 65534, 65534}, {32767.5f, 32768, 32768}, {0.5f, 0, 0}, {1.5f, 2, 2},
        {7245.4990234375f, 7246, 7245}, {12412.5009765625f, 12412, 12413}, {16384.498046875f, 16384, 16384},
        {0.5f + 0x1p-24f, 0, 1}, {2.5f + 0x1p-22f, 2, 3}, {2.5f - 0x1p-22f, 2, 2},
        {16383.5f - 0x1p-10f, 16384, 16383}, {16384.5f - 0x1p-9f, 16384, 16384},
    };
    for (const auto& c : cases) {
        // +inf as the value: the largest float, which the store's ×65535 turns
        // into +inf (an infinite opacity would make ao NaN).
        const float v = c.x == inf                               ? std::numeric_limits<float>::max()
                        : c.x == std::numeric_limits<float>::max() ? c.x / 65535.0f
                        : std::isfinite(c.x)                     ? valueStoredAs(c.x)
                                                                 : c.x;
        for (PixelType type : kU16Types)
            for (IsaLevel level : kernelBuilds())
                for (Step step : {Step::Quad, Step::Pixel})
                    EXPECT_EQ(storedThroughNormal(type, level, v, step), level == IsaLevel::SSE4_1 ? c.sse41 : c.sse2)
                        << "x " << c.x << ", " << isaLevelName(level) << ", " << stepName(step) << ", type "
                        << int(type);
    }
}

// Average of opaque greys whose exact mean is a half below 16384.
TEST(BlendKernelU16Store, AverageOnAHalfDiffersBetweenBuilds) {
    const struct {
        int b, s, sse2, sse41;
    } cases[] = {{660, 9631, 5146, 5145}, {15844, 2901, 9372, 9373}};
    for (const auto& c : cases)
        for (PixelType type : kU16Types)
            for (IsaLevel level : kernelBuilds())
                for (Step step : {Step::Quad, Step::Pixel}) {
                    const int want = level == IsaLevel::SSE4_1 ? c.sse41 : c.sse2;
                    const Rgba16 got = visitPixelType(type, [&]<PixelType T>() {
                        return runKernelPixel16<T>(level, 36, 1.0f, {c.b, c.b, c.b, 65535}, {c.s, c.s, c.s, 65535},
                                                   step);
                    });
                    EXPECT_EQ(got, (Rgba16{want, want, want, 65535})) << isaLevelName(level) << ", " << c.b;
                }
}

// The alpha each value v stores through the real 4-pixel store of `level`:
// Normal of an opaque black top over transparent black at opacity v writes
// alpha v (as = (65535·K)·v = v, ao = as). One call per value, on buffers
// made once.
std::vector<int> storedAlphas(IsaLevel level, const std::vector<float>& values) {
    constexpr PixelType T = PixelType::ARGB_U16;
    RowBuffer bb(32, 0), sb(32, 0), db(32, 0);
    for (int i = 0; i < 4; ++i) std::memcpy(sb.data() + 8 * i, bytes16<T>({0, 0, 0, 65535}).data(), 8);
    const RowViews v = rowViews(4, 8, db.data(), bb.data(), sb.data());
    const auto entry = blendEntries(level)->entries[int(T)];
    std::vector<int> out;
    out.reserve(values.size());
    Progress progress;
    for (float value : values) {
        EXPECT_TRUE(entry(v.d, v.b, v.s, v.d.bounds, progress, 0, value));
        out.push_back(rgba16Of<T>(db.data()).a);
    }
    return out;
}

// The SSE2 and SSE4.1 stores differ on exactly 131072 values x = v·65535, all
// within 2^-10 of a half-integer below 16384 (16384 between 0.5 and 1, 8192
// in each binade from 1 to 16384), by one, each build as the model's store:
// every float within 2^-8 of every such half-integer, through the real
// stores, and a sparse sweep of every binade from 0.5 to 32768 besides.
TEST(BlendKernelU16Store, TheStoresDifferOnExactly131072Values) {
    const auto builds = kernelBuilds();
    if (builds.back() != IsaLevel::SSE4_1) GTEST_SKIP() << "no SSE4.1 on this processor";
    std::vector<float> xs;
    for (int n = 0; n < 16384; ++n) {
        const float hi = float(n) + (0.5f + 0x1p-8f);
        // From 0.5 up where n is 0: below it no value scales to every float.
        for (float x = n == 0 ? 0.5f : float(n) + (0.5f - 0x1p-8f); x < hi; x = std::nextafterf(x, hi))
            xs.push_back(x);
    }
    const std::size_t windowCount = xs.size();
    std::vector<float> values(windowCount);
    for (std::size_t i = 0; i < windowCount; ++i) values[i] = valueStoredAs(xs[i]);
    for (float v = 0.5f / 65535.0f; v < 0.5f; v = std::nextafterf(v + v * 0x1p-11f, 1.0f)) {
        values.push_back(v);
        xs.push_back(v * 65535.0f);
    }
    const auto sse2 = storedAlphas(IsaLevel::SSE2, values);
    const auto sse41 = storedAlphas(IsaLevel::SSE4_1, values);
    long windowDiffer = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        ASSERT_EQ(sse2[i], M::storeScaled(xs[i], IsaLevel::SSE2)) << xs[i];
        ASSERT_EQ(sse41[i], M::storeScaled(xs[i], IsaLevel::SSE4_1)) << xs[i];
        if (sse2[i] == sse41[i]) continue;
        EXPECT_TRUE(inStoreWindow(xs[i]) && std::abs(sse2[i] - sse41[i]) == 1) << xs[i];
        windowDiffer += i < windowCount;
    }
    EXPECT_EQ(windowDiffer, 131072);
}

// On the real kernels: opaque tops of every alpha over transparent black at
// opacities below 1/4 put every stored alpha below 16384; the SSE2 and SSE4.1
// builds then differ exactly where the model's forms differ.
TEST(BlendKernelU16Store, BuildsDifferOnlyInTheWindow) {
    const auto builds = kernelBuilds();
    if (builds.back() != IsaLevel::SSE4_1) GTEST_SKIP() << "no SSE4.1 on this processor";
    std::vector<Rgba16> b(65536, Rgba16{0, 0, 0, 0}), s(65536);
    for (int a = 0; a < 65536; ++a) s[a] = {0, 0, 0, a};
    std::mt19937 rng(4);
    long differ = 0;
    for (int k = 0; k < 6; ++k) {
        const float opacity = std::uniform_real_distribution<float>(0.0f, 0.25f)(rng);
        const auto sse2 = runKernelRow16<PixelType::ARGB_U16>(IsaLevel::SSE2, 0, opacity, b, s, Step::Quad);
        const auto sse41 = runKernelRow16<PixelType::ARGB_U16>(IsaLevel::SSE4_1, 0, opacity, b, s, Step::Quad);
        for (int a = 0; a < 65536; ++a) {
            const float x = ((float(a) * M::unitK()) * opacity) * 65535.0f;
            ASSERT_EQ(sse2[a].a, M::storeScaled(x, IsaLevel::SSE2)) << a;
            ASSERT_EQ(sse41[a].a, M::storeScaled(x, IsaLevel::SSE4_1)) << a;
            if (sse2[a].a != sse41[a].a) {
                ++differ;
                EXPECT_TRUE(inStoreWindow(x)) << x;
            }
        }
    }
    EXPECT_GT(differ, 0);
}

// Every sample 0..65535 in every channel goes through the load and both
// stores unchanged: StencilAlpha under an opaque top at opacity 1 writes the
// backdrop pixel back, in every type, build and step; the other mask modes
// keep every colour sample.
TEST(BlendKernelU16Store, EverySampleRoundTrips) {
    std::vector<Rgba16> b(65536), s(65536, Rgba16{0, 0, 0, 65535});
    for (int v = 0; v < 65536; ++v) b[v] = {v, 65535 - v, v ^ 0x5A5A, v};
    for (PixelType type : kU16Types)
        for (IsaLevel level : kernelBuilds())
            for (Step step : {Step::Quad, Step::QuadUnaligned, Step::Pixel}) {
                const auto got = visitPixelType(type, [&]<PixelType T>() {
                    return runKernelRow16<T>(level, 30, 1.0f, b, s, step);
                });
                for (int v = 0; v < 65536; ++v)
                    ASSERT_EQ(got[v], b[v]) << isaLevelName(level) << ", " << stepName(step) << ", type " << int(type);
                for (std::int32_t mode : {31, 32, 33}) {
                    const auto masked = visitPixelType(type, [&]<PixelType T>() {
                        return runKernelRow16<T>(level, mode, 0.6f, b, s, step);
                    });
                    for (int v = 0; v < 65536; ++v)
                        ASSERT_EQ((Rgba16{masked[v].r, masked[v].g, masked[v].b, b[v].a}), b[v])
                            << "mode " << mode << ", " << isaLevelName(level) << ", " << stepName(step);
                }
            }
}

}  // namespace
}  // namespace OV::Image
