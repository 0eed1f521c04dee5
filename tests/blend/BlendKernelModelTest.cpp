// The 8-bit blend kernels against the in-test scalar model on random pixels:
// every mode, the three 8-bit types, every build, the aligned and unaligned 4-pixel
// steps and the 1-pixel step; exhaustive 256 x 256 sweeps where the kernels
// have integer identities; the kernels against the portable path.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <span>
#include <string>

#include "image/blend/BlendKernels.h"
#include "tests/blend/BlendKernelModel.h"
#include "tests/blend/BlendKernelTestSupport.h"
#include "tests/blend/BlendRowsTestSupport.h"

namespace OV::Image {
namespace {

using namespace BlendTest;

std::vector<Rgba8> randomPixels(std::mt19937& rng, std::size_t n) {
    std::vector<Rgba8> p(n);
    for (auto& q : p) {
        q = {int(rng() & 255), int(rng() & 255), int(rng() & 255), int(rng() & 255)};
        // Alphas 0 and 255 often: the guards and the opaque paths.
        if (rng() % 4 == 0) q.a = (rng() & 1) ? 255 : 0;
    }
    return p;
}

// kRandom stands for a random opacity in [0, 1].
constexpr float kRandom = -100.0f;
const float kOpacities[] = {kRandom, 1.0f, 2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f,
                            kRandom, kRandom, 0.0f};

template <PixelType T> void checkAgainstModel() {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (std::int32_t mode = 0; mode <= 40; ++mode) {
        for (float opacity : kOpacities) {
            if (opacity == kRandom) opacity = unit(rng);
            const auto b = randomPixels(rng, 256), s = randomPixels(rng, 256);
            for (IsaLevel level : kernelBuilds()) {
                for (Step step : {Step::Quad, Step::QuadUnaligned, Step::Pixel}) {
                    const auto got = runKernelRow<T>(level, mode, opacity, b, s, step);
                    int wrong = 0;
                    for (std::size_t i = 0; i < b.size() && wrong < 3; ++i) {
                        const Rgba8 want = step == Step::Pixel && blendScalarStyle(mode)
                                               ? KernelModel::Scalar::pixel(mode, b[i], s[i], opacity)
                                               : KernelModel::quad(mode, b[i], s[i], opacity);
                        if (got[i] == want) continue;
                        ++wrong;
                        ADD_FAILURE() << isaLevelName(level) << ", mode " << mode << ", " << stepName(step)
                                      << ", opacity " << opacity << ": " << b[i] << " under " << s[i] << " gave "
                                      << got[i] << ", want " << want;
                    }
                }
            }
        }
    }
}

TEST(BlendKernelModel, RgbaU8EveryModeBuildAndStep) { checkAgainstModel<PixelType::RGBA_U8>(); }
TEST(BlendKernelModel, ArgbU8EveryModeBuildAndStep) { checkAgainstModel<PixelType::ARGB_U8>(); }
TEST(BlendKernelModel, BgraU8EveryModeBuildAndStep) { checkAgainstModel<PixelType::BGRA_U8>(); }

// The scalar-style 1-pixel steps on many pixels: their groupings and
// roundings show only on a few pairs in a thousand.
template <PixelType T> void checkScalarStepsOnManyPixels() {
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto b = randomPixels(rng, 1 << 13), s = randomPixels(rng, 1 << 13);
    for (std::int32_t mode : {1, 6, 8, 13, 15, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35})
        for (float opacity : {1.0f, unit(rng)})
            for (IsaLevel level : kernelBuilds()) {
                const auto got = runKernelRow<T>(level, mode, opacity, b, s, Step::Pixel);
                int wrong = 0;
                for (std::size_t i = 0; i < b.size() && wrong < 3; ++i) {
                    const Rgba8 want = KernelModel::Scalar::pixel(mode, b[i], s[i], opacity);
                    if (got[i] == want) continue;
                    ++wrong;
                    ADD_FAILURE() << isaLevelName(level) << ", mode " << mode << ", opacity " << opacity << ": "
                                  << b[i] << " under " << s[i] << " gave " << got[i] << ", want " << want;
                }
            }
}
TEST(BlendKernelModel, ScalarStyleStepsOnManyPixels) {
    checkScalarStepsOnManyPixels<PixelType::RGBA_U8>();
    checkScalarStepsOnManyPixels<PixelType::ARGB_U8>();
    checkScalarStepsOnManyPixels<PixelType::BGRA_U8>();
}

// ARGB_U8 is RGBA_U8 with the channels moved: the same pixels, every mode,
// build and step, give the same colours and alphas.
TEST(BlendKernelModel, ArgbEqualsRgbaWithTheChannelsMoved) {
    std::mt19937 rng(12);
    const auto b = randomPixels(rng, 128), s = randomPixels(rng, 128);
    for (IsaLevel level : kernelBuilds())
        for (std::int32_t mode = 0; mode <= 41; ++mode)
            for (Step step : {Step::Quad, Step::Pixel})
                EXPECT_EQ(runKernelRow<PixelType::ARGB_U8>(level, mode, 0.65f, b, s, step),
                          runKernelRow<PixelType::RGBA_U8>(level, mode, 0.65f, b, s, step))
                    << isaLevelName(level) << ", mode " << mode << ", " << stepName(step);
}

// BGRA_U8 is RGBA_U8 with the channels moved, every mode, build and step,
// at in-range, zero, above-one, negative and NaN opacities: the type pins no
// difference between the two orders (luma weights and SetSat's tie order
// follow colour names, not lanes).
TEST(BlendKernelModel, BgraEqualsRgbaWithTheChannelsMoved) {
    std::mt19937 rng(13);
    const auto b = randomPixels(rng, 256), s = randomPixels(rng, 256);
    for (IsaLevel level : kernelBuilds())
        for (std::int32_t mode = 0; mode <= 41; ++mode)
            for (float opacity : {0.65f, 0.0f, 1.0f, 1.7f, -0.4f, std::numeric_limits<float>::quiet_NaN()})
                for (Step step : {Step::Quad, Step::QuadUnaligned, Step::Pixel})
                    EXPECT_EQ(runKernelRow<PixelType::BGRA_U8>(level, mode, opacity, b, s, step),
                              runKernelRow<PixelType::RGBA_U8>(level, mode, opacity, b, s, step))
                        << isaLevelName(level) << ", mode " << mode << ", opacity " << opacity << ", "
                        << stepName(step);
}

// Behind is Normal with the sources exchanged; every other number is Normal.
template <PixelType T> void checkBehindAndUnknownModes() {
    std::mt19937 rng(7);
    const auto b = randomPixels(rng, 24), s = randomPixels(rng, 24);
    for (IsaLevel level : kernelBuilds()) {
        for (Step step : {Step::Quad, Step::Pixel}) {
            const auto normal = runKernelRow<T>(level, 0, 0.6f, b, s, step);
            EXPECT_EQ(runKernelRow<T>(level, 41, 0.6f, b, s, step), runKernelRow<T>(level, 0, 0.6f, s, b, step));
            for (std::int32_t mode : {-1, 42, 1000, INT_MIN, INT_MAX})
                EXPECT_EQ(runKernelRow<T>(level, mode, 0.6f, b, s, step), normal) << mode;
        }
    }
}
TEST(BlendKernelModel, BehindAndUnknownModes) {
    checkBehindAndUnknownModes<PixelType::RGBA_U8>();
    checkBehindAndUnknownModes<PixelType::BGRA_U8>();
}

// ---------------------------------------------------------------------------
// Exhaustive sweeps, opaque, opacity 1: backdrop sample x, top sample y in
// all three colour channels.

struct Identity {
    std::int32_t mode;
    int (*value)(int b, int s);
};
const Identity kIdentities[] = {
    {5, [](int b, int s) { return std::max(b + s - 255, 0); }},
    {12, [](int b, int s) { return std::min(b + s, 255); }},
    {21, [](int b, int s) { return std::abs(b - s); }},
    {23, [](int b, int s) { return int(std::lround(b + s - 2.0 * b * s / 255.0)); }},
    {37, [](int b, int s) { return 255 - std::abs(255 - b - s); }},
    {40, [](int b, int s) { return 255 - std::abs(b - s); }},
    // HardMix: 255 where the sum reaches 255, except under a top of 0.
    {20, [](int b, int s) { return s > 0 && b + s >= 255 ? 255 : 0; }},
    {1, [](int b, int s) { return std::min(b, s); }},
    {8, [](int b, int s) { return std::max(b, s); }},
    {22, [](int b, int s) { return std::abs(b - s); }},
};

// The closed forms BGRA_U8 documents besides those above (opaque,
// opacity 1, every pair of bytes; the layer's 0 and 255 where its rules state
// only those).
const Identity kBgraIdentities[] = {
    {7, [](int b, int s) { return std::min(b + s, 255); }},
    {24, [](int b, int s) { return std::max(b - s, 0); }},
    {17, [](int b, int s) { return std::max(std::min(b + 2 * s - 255, 255), 0); }},
    {19, [](int b, int s) { return s <= 127 ? std::min(2 * s, b) : std::max(2 * s - 255, b); }},
    // Multiply, Screen, ColorBurn, ColorDodge, VividLight and the classic
    // burn and dodge keep or replace the backdrop under a layer of 0 or 255.
    {2, [](int b, int s) { return s == 255 ? b : s == 0 ? 0 : -1; }},
    {9, [](int b, int s) { return s == 0 ? b : s == 255 ? 255 : -1; }},
    {3, [](int, int s) { return s == 0 ? 0 : -1; }},
    {10, [](int, int s) { return s == 255 ? 255 : -1; }},
    {18, [](int, int s) { return s == 0 ? 0 : s == 255 ? 255 : -1; }},
    {4, [](int b, int s) { return s == 0 ? 0 : s == 255 ? b : -1; }},
    {11, [](int b, int s) { return s == 0 ? b : s == 255 ? 255 : -1; }},
    // Overlay under 0, 128 and 255; HardLight under 0 and 255.
    {14, [](int b, int s) { return s == 128 ? b : s == 0 && b <= 127 ? 0 : s == 255 && b >= 128 ? 255 : -1; }},
    {16, [](int, int s) { return s == 0 ? 0 : s == 255 ? 255 : -1; }},
};

template <PixelType T> void checkIdentities(const Identity* ids, std::size_t count) {
    std::vector<Rgba8> b(256 * 256), s(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            b[y * 256 + x] = {x, x, x, 255};
            s[y * 256 + x] = {y, y, y, 255};
        }
    for (IsaLevel level : kernelBuilds()) {
        for (const Identity& id : std::span(ids, count)) {
            for (Step step : {Step::Quad, Step::Pixel}) {
                const auto got = runKernelRow<T>(level, id.mode, 1.0f, b, s, step);
                int wrong = 0;
                for (std::size_t i = 0; i < got.size() && wrong < 3; ++i) {
                    const int v = id.value(b[i].r, s[i].r);
                    if (v < 0 || got[i] == Rgba8{v, v, v, 255}) continue;
                    ++wrong;
                    ADD_FAILURE() << isaLevelName(level) << ", mode " << id.mode << ", " << stepName(step) << ": "
                                  << b[i].r << ", " << s[i].r << " gave " << got[i] << ", want " << v;
                }
            }
        }
    }
}

TEST(BlendKernelSweep, IntegerIdentitiesOnEveryPairOfSamples) {
    checkIdentities<PixelType::RGBA_U8>(kIdentities, std::size(kIdentities));
}
TEST(BlendKernelSweep, BgraU8ClosedFormsOnEveryPairOfSamples) {
    checkIdentities<PixelType::BGRA_U8>(kIdentities, std::size(kIdentities));
    checkIdentities<PixelType::BGRA_U8>(kBgraIdentities, std::size(kBgraIdentities));
}

// StencilLuma over opaque backdrops: a grey top of g keeps g as the alpha,
// and the colour bytes pass through, on both steps.
template <PixelType T> void checkStencilLumaGreyIdentity() {
    std::vector<Rgba8> b(256 * 256), s(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            b[y * 256 + x] = {x, 255 - x, (x * 7) & 255, 255};
            s[y * 256 + x] = {y, y, y, 255};
        }
    for (IsaLevel level : kernelBuilds())
        for (Step step : {Step::Quad, Step::Pixel}) {
            const auto got = runKernelRow<T>(level, 31, 1.0f, b, s, step);
            for (std::size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], (Rgba8{b[i].r, b[i].g, b[i].b, s[i].r})) << isaLevelName(level) << ", "
                                                                          << stepName(step);
        }
}

TEST(BlendKernelSweep, StencilLumaGreyIdentity) {
    checkStencilLumaGreyIdentity<PixelType::ARGB_U8>();
    checkStencilLumaGreyIdentity<PixelType::BGRA_U8>();
}

// ---------------------------------------------------------------------------
// Against the portable path: the scalar-style 1-pixel steps are the portable
// functions (exact); elsewhere the kernels stay within one step of it on
// in-range opacities, except Add, Subtract and Divide, whose portable forms
// truncate where the kernels round (and which the kernels leave unclamped
// until the store).
TEST(BlendKernelPortable, WithinOneStepOfThePortablePath) {
    std::mt19937 rng(31);
    const auto b = randomPixels(rng, 256), s = randomPixels(rng, 256);
    const IsaLevel level = kernelBuilds().back();
    for (std::int32_t mode = 0; mode <= 40; ++mode) {
        if (mode == 7 || mode == 24 || mode == 25) continue;
        for (Step step : {Step::Quad, Step::Pixel}) {
            const auto got = runKernelRow<PixelType::RGBA_U8>(level, mode, 0.8f, b, s, step);
            for (std::size_t i = 0; i < got.size(); ++i) {
                const Rgba8 want = KernelModel::scalarStep<PixelType::RGBA_U8>(mode, b[i], s[i], 0.8f);
                if (step == Step::Pixel && blendScalarStyle(mode)) {
                    EXPECT_EQ(got[i], want) << mode;
                    continue;
                }
                const int d = std::max({std::abs(got[i].r - want.r), std::abs(got[i].g - want.g),
                                        std::abs(got[i].b - want.b), std::abs(got[i].a - want.a)});
                EXPECT_LE(d, 1)
                    << "mode " << mode << ", " << stepName(step) << ": " << b[i] << " under " << s[i];
            }
        }
    }
}

// Add, Subtract and Divide: the kernels composite the unclamped blended value
// (the store saturates); the portable path first stores it as a byte.
TEST(BlendKernelPortable, AddSubtractDivideCompositeUnclamped) {
    const struct {
        std::int32_t mode;
        Rgba8 backdrop, top;
        int kernel, portable;  // the colour bytes
    } cases[] = {
        {7, {250, 250, 250, 255}, {200, 200, 200, 128}, 255, 253},
        {24, {10, 10, 10, 255}, {200, 200, 200, 128}, 0, 5},
        {25, {200, 200, 200, 255}, {100, 100, 100, 128}, 255, 228},
    };
    for (const auto& c : cases) {
        const Rgba8 portable = KernelModel::scalarStep<PixelType::RGBA_U8>(c.mode, c.backdrop, c.top, 1.0f);
        EXPECT_EQ(portable, (Rgba8{c.portable, c.portable, c.portable, 255})) << c.mode;
        for (IsaLevel level : kernelBuilds())
            for (Step step : {Step::Quad, Step::Pixel})
                EXPECT_EQ(runKernelPixel<PixelType::RGBA_U8>(level, c.mode, 1.0f, c.backdrop, c.top, step),
                          (Rgba8{c.kernel, c.kernel, c.kernel, 255}))
                    << c.mode << ", " << isaLevelName(level) << ", " << stepName(step);
    }
}

}  // namespace
}  // namespace OV::Image
