// The 15-bit blend kernels against the in-test model on random pixels with
// samples over the whole 16-bit range (above 32768 included): every mode,
// the three types, every build, the aligned and unaligned 4-pixel steps and
// the 1-pixel step; the three channel orders against each other; the store
// table per build and step; the portable path, which these types do not have.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "image/Exception.h"
#include "image/blend/BlendEntries.h"
#include "image/blend/BlendKernels.h"
#include "tests/blend/BlendKernelModelU15.h"
#include "tests/blend/BlendKernelU15TestSupport.h"
#include "tests/blend/BlendRowsTestSupport.h"

namespace OV::Image {
namespace {

using namespace BlendTest;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Samples: the edges (0, 1, 16384, 32767, 32768, 32769, 65535) often, the
// range below 32768 mostly, the range above it often enough that every mode
// meets it.
int randomSample(std::mt19937& rng, bool wide) {
    static const int edges[] = {0, 1, 16384, 32767, 32768, 32769, 65535};
    switch (rng() % 8) {
    case 0: return edges[rng() % (wide ? 7 : 5)];
    case 1:
    case 2: return wide ? int(rng() % 65536) : int(rng() % 32769);
    default: return int(rng() % 32769);
    }
}
std::vector<Px16> randomPixels(std::mt19937& rng, std::size_t n, bool wide) {
    std::vector<Px16> p(n);
    for (auto& q : p) {
        q = {randomSample(rng, wide), randomSample(rng, wide), randomSample(rng, wide), randomSample(rng, wide)};
        if (rng() % 4 == 0) q.a = (rng() & 1) ? 32768 : 0;
    }
    return p;
}

Px16 modelPixel(PixelType t, IsaLevel level, std::int32_t mode, Px16 b, Px16 s, float opacity, Step step) {
    return step == Step::Pixel && blendScalarStyle(mode) ? KernelModelU15::scalarStep(t, mode, b, s, opacity)
                                                         : KernelModelU15::quad(mode, b, s, opacity, level);
}

// kRandom stands for a random opacity in [0, 1].
constexpr float kRandom = -100.0f;
const float kOpacities[] = {kRandom, 1.0f, 2.0f, -1.0f, kNaN, 0.5f, kRandom, 1e30f, 0.0f};

TEST(BlendKernelU15Model, EveryModeTypeBuildAndStep) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (PixelType t : kU15Types)
        for (std::int32_t mode = 0; mode <= 40; ++mode)
            for (float opacity : kOpacities) {
                if (opacity == kRandom) opacity = unit(rng);
                const auto b = randomPixels(rng, 128, true), s = randomPixels(rng, 128, true);
                for (IsaLevel level : kernelBuilds())
                    for (Step step : {Step::Quad, Step::QuadUnaligned, Step::Pixel}) {
                        const auto got = runU15Row(t, level, mode, opacity, b, s, step);
                        int wrong = 0;
                        for (std::size_t i = 0; i < b.size() && wrong < 3; ++i) {
                            const Px16 want = modelPixel(t, level, mode, b[i], s[i], opacity, step);
                            if (got[i] == want) continue;
                            ++wrong;
                            ADD_FAILURE() << u15Name(t) << ", " << isaLevelName(level) << ", mode " << mode << ", "
                                          << stepName(step) << ", opacity " << opacity << ": " << b[i] << " under "
                                          << s[i] << " gave " << got[i] << ", want " << want;
                        }
                    }
            }
}

// Behind is Normal with the sources exchanged; every other number is Normal.
TEST(BlendKernelU15Model, BehindAndUnknownModes) {
    std::mt19937 rng(7);
    const auto b = randomPixels(rng, 24, true), s = randomPixels(rng, 24, true);
    for (PixelType t : kU15Types)
        for (IsaLevel level : kernelBuilds())
            for (Step step : {Step::Quad, Step::Pixel}) {
                const auto normal = runU15Row(t, level, 0, 0.6f, b, s, step);
                EXPECT_EQ(runU15Row(t, level, 41, 0.6f, b, s, step), runU15Row(t, level, 0, 0.6f, s, b, step));
                for (std::int32_t mode : {-1, 42, 1000, INT_MIN, INT_MAX})
                    EXPECT_EQ(runU15Row(t, level, mode, 0.6f, b, s, step), normal) << mode;
            }
}

// The three channel orders give the same pixels, except where the types
// differ by design: RGBA_U15's pixel functions store up to 65535 where the
// other two stop at 32768 (the same value clamped, except where a blended
// colour above 32768 enters compositeBlended: Hue to Luminosity), and
// BGRA_U15's 1-pixel AlphaAdd keeps a NaN alpha sum.
TEST(BlendKernelU15Model, ChannelOrdersAgree) {
    std::mt19937 rng(99);
    for (bool wide : {false, true})
        for (std::int32_t mode = 0; mode <= 41; ++mode)
            for (float opacity : {0.35f, 1.0f, wide ? 1.7f : 0.8f, kNaN}) {
                const auto b = randomPixels(rng, 64, wide), s = randomPixels(rng, 64, wide);
                for (IsaLevel level : kernelBuilds())
                    for (Step step : {Step::Quad, Step::Pixel}) {
                        SCOPED_TRACE(std::string(isaLevelName(level)) + ", mode " + std::to_string(mode) + ", " +
                                     stepName(step) + ", opacity " + std::to_string(opacity));
                        const auto rgba = runU15Row(PixelType::RGBA_U15, level, mode, opacity, b, s, step);
                        const auto bgra = runU15Row(PixelType::BGRA_U15, level, mode, opacity, b, s, step);
                        const auto argb = runU15Row(PixelType::ARGB_U15, level, mode, opacity, b, s, step);
                        const bool pixel = step == Step::Pixel;
                        if (!(pixel && mode == 34 && std::isnan(opacity))) {
                            EXPECT_EQ(bgra, argb);
                        }
                        if (pixel && mode >= 26 && mode <= 29 && wide) continue;
                        auto clamp = [](Px16 p) {
                            auto c = [](int v) { return v > 32768 ? 32768 : v; };
                            return Px16{c(p.r), c(p.g), c(p.b), c(p.a)};
                        };
                        for (std::size_t i = 0; i < b.size(); ++i)
                            EXPECT_EQ(pixel && blendScalarStyle(mode) && mode < 30 ? clamp(rgba[i]) : rgba[i], argb[i])
                                << b[i] << " under " << s[i];
                    }
            }
}

// The pinned differences themselves.
TEST(BlendKernelU15Model, PinnedChannelOrderDifferences) {
    for (IsaLevel level : kernelBuilds()) {
        // A result of 40000 from a pixel function: RGBA_U15 writes it.
        const Px16 b{40000, 16384, 0, 32768}, s = {50000, 50000, 50000, 32768};
        EXPECT_EQ(runU15Pixel(PixelType::RGBA_U15, level, 1, 1.0f, b, s, Step::Pixel), (Px16{40000, 16384, 0, 32768}));
        EXPECT_EQ(runU15Pixel(PixelType::BGRA_U15, level, 1, 1.0f, b, s, Step::Pixel), (Px16{32768, 16384, 0, 32768}));
        EXPECT_EQ(runU15Pixel(PixelType::ARGB_U15, level, 1, 1.0f, b, s, Step::Pixel), (Px16{32768, 16384, 0, 32768}));
        // AlphaAdd at a NaN opacity: the 4-pixel step's sum test gives 1, and
        // so does the 1-pixel step of RGBA_U15 and ARGB_U15; BGRA_U15's
        // 1-pixel step keeps the NaN and stores alpha 0.
        const Px16 bb{1000, 2000, 3000, 16384}, ss{5000, 6000, 7000, 32768};
        for (PixelType t : kU15Types) {
            EXPECT_EQ(runU15Pixel(t, level, 34, kNaN, bb, ss, Step::Quad), (Px16{0, 0, 0, 32768})) << u15Name(t);
            EXPECT_EQ(runU15Pixel(t, level, 34, kNaN, bb, ss, Step::Pixel),
                      (Px16{0, 0, 0, t == PixelType::BGRA_U15 ? 0 : 32768}))
                << u15Name(t);
        }
    }
}

// ---------------------------------------------------------------------------
// The store table: a colour result of exactly x sample units (a black opaque
// backdrop under a white opaque top at opacity x / 32768), through the
// vector store (Normal; the 4-pixel steps of Lighten and AlphaAdd), the
// pixel-function store (Lighten's 1-pixel step) and the alpha modes' store
// (AlphaAdd's 1-pixel step).
TEST(BlendKernelU15Stores, TablePerBuildAndStep) {
    const struct {
        const char* name;
        float x;
        int vector, helperRgba, helperOthers, alphaMode;
    } rows[] = {
        {"negative", -1000.0f, 0, 0, 0, 0},
        {"32768.5", 32768.5f, 32768, 32769, 32768, 32768},
        {"65535.5", 65535.5f, 32768, 65535, 32768, 32768},
        {"65536.5", 65536.5f, 32768, 65535, 32768, 32768},
        {"2^31", 0x1p31f, 32768, 65535, 32768, 32768},
        {"+inf", kInf, 32768, 65535, 32768, 32768},
        {"NaN", kNaN, 0, 0, 0, 0},
    };
    const Px16 black{0, 0, 0, 32768}, white{32768, 32768, 32768, 32768};
    for (PixelType t : kU15Types)
        for (IsaLevel level : kernelBuilds())
            for (const auto& row : rows) {
                const float opacity = row.x / 32768.0f;
                auto colour = [&](std::int32_t mode, Step step) {
                    return runU15Pixel(t, level, mode, opacity, black, white, step).r;
                };
                SCOPED_TRACE(std::string(u15Name(t)) + ", " + isaLevelName(level) + ", " + row.name);
                for (Step step : {Step::Quad, Step::QuadUnaligned, Step::Pixel}) EXPECT_EQ(colour(0, step), row.vector);
                EXPECT_EQ(colour(8, Step::Quad), row.vector);
                EXPECT_EQ(colour(34, Step::Quad), row.vector);
                EXPECT_EQ(colour(8, Step::Pixel), t == PixelType::RGBA_U15 ? row.helperRgba : row.helperOthers);
                EXPECT_EQ(colour(34, Step::Pixel), row.alphaMode);
            }
}

// The rounding windows kept by design: 2.5 units store 2 from the vector
// store and 3 from the scalar one; 0.500244140625 units store 0 from the
// SSE2 and SSSE3 vector stores and 1 from SSE4.1's.
TEST(BlendKernelU15Stores, RoundingWindows) {
    const Px16 black{0, 0, 0, 32768}, white{32768, 32768, 32768, 32768};
    for (PixelType t : kU15Types)
        for (IsaLevel level : kernelBuilds()) {
            EXPECT_EQ(runU15Pixel(t, level, 0, 2.5f / 32768.0f, black, white, Step::Quad).r, 2);
            EXPECT_EQ(runU15Pixel(t, level, 8, 2.5f / 32768.0f, black, white, Step::Pixel).r, 3);
            EXPECT_EQ(runU15Pixel(t, level, 0, 0.500244140625f / 32768.0f, black, white, Step::Quad).r,
                      level == IsaLevel::SSE4_1 ? 1 : 0)
                << isaLevelName(level);
        }
}

// The builds differ only in the SSE2 store's window: a value v × 32768 below
// 16384 within 2^-10 of a half without being one. Every backdrop sample under
// a few top samples, opaque Multiply (its value is not a multiple of 2^-15).
TEST(BlendKernelU15Stores, BuildsDifferOnlyInTheStoreWindow) {
    const auto builds = kernelBuilds();
    if (builds.back() != IsaLevel::SSE4_1) GTEST_SKIP() << "no SSE4.1 on this processor";
    std::vector<Px16> b(65536);
    for (int x = 0; x < 65536; ++x) b[std::size_t(x)] = {x, x, x, 32768};
    int differing = 0;
    for (int top : {1, 3, 8205, 16374, 20000, 32767, 32768, 40000, 65535}) {
        const std::vector<Px16> s(b.size(), Px16{top, top, top, 32768});
        const auto sse2 = runU15Row(PixelType::RGBA_U15, IsaLevel::SSE2, 2, 1.0f, b, s, Step::Quad);
        const auto sse41 = runU15Row(PixelType::RGBA_U15, IsaLevel::SSE4_1, 2, 1.0f, b, s, Step::Quad);
        const float sv = KernelModelU15::load(top);
        for (int x = 0; x < 65536; ++x) {
            if (sse2[std::size_t(x)] == sse41[std::size_t(x)]) continue;
            ++differing;
            const float bv = KernelModelU15::load(x);
            const float v = ((((bv * sv) - sv) * 1.0f + sv) - bv) * 1.0f + bv;
            const double units = double(v) * 32768.0, off = std::fabs(units - std::floor(units) - 0.5);
            EXPECT_TRUE(units < 16384.0 && off <= 0x1p-10 && off != 0.0)
                << x << " under " << top << ": " << units << " units, " << sse2[std::size_t(x)] << " and "
                << sse41[std::size_t(x)];
        }
    }
    EXPECT_GT(differing, 0);  // the window is met (8205 under 2 is one of its examples)
}

// ---------------------------------------------------------------------------
// No portable path: with every build masked off, a band of a 15-bit type
// fails with OV::Exception and writes nothing (never a silent success over
// unwritten memory); the real builds take it
// whenever their bit is offered.
TEST(BlendKernelU15Portable, ForcedPortablePathFailsCleanly) {
    for (PixelType t : kU15Types) {
        TestImage b(8, {{0, 0, 9, 3}}), s(8, {{0, 0, 9, 3}}), d(8, {{0, 0, 9, 3}});
        std::mt19937 rng(4);
        b.fillRandom(rng, false);
        s.fillRandom(rng, false);
        const auto before = d.bytes();
        Progress progress;
        for (std::int32_t mode : {0, 15, 31, 41}) {
            try {
                blendBand(t, d.view, b.view, s.view, {0, 0, 9, 3}, progress, mode, 0.5f, 0, blendEntryBlocks());
                ADD_FAILURE() << u15Name(t) << ": the portable band returned";
            } catch (const OV::Exception& e) {
                EXPECT_NE(std::string(e.what()).find("no portable blend path"), std::string::npos) << e.what();
            }
            EXPECT_EQ(d.bytes(), before) << u15Name(t);
        }
        for (IsaLevel level : kernelBuilds())
            EXPECT_EQ(blendBand(t, d.view, b.view, s.view, {0, 0, 9, 3}, progress, 0, 0.5f, isaLevelBit(level),
                                blendEntryBlocks()),
                      level);
    }
}

}  // namespace
}  // namespace OV::Image
