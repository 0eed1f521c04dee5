// The worked examples of the 8-bit blend kernels, as data: every build, both
// 8-bit types, the 4-pixel step (aligned and unaligned sources) and the
// 1-pixel step. Pixels are written (R, G, B, A) and laid out in each type's
// memory order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/blend/BlendKernelTestSupport.h"

namespace OV::Image {
namespace {

using namespace BlendTest;

struct Example {
    std::int32_t mode;
    Rgba8 backdrop, top;
    float opacity;
    Rgba8 quad;   // both 4-pixel steps
    Rgba8 pixel;  // the 1-pixel step
};

constexpr Rgba8 grey(int v, int a = 255) { return {v, v, v, a}; }
// The same result on both steps.
constexpr Example same(std::int32_t mode, Rgba8 b, Rgba8 s, float o, Rgba8 r) { return {mode, b, s, o, r, r}; }

const Example kExamples[] = {
    // Normal, Multiply, Screen, Add, Subtract, Average.
    same(0, grey(0), grey(255), 0.5f, {128, 128, 128, 255}),
    same(0, grey(0, 0), grey(255), 0.5f, {255, 255, 255, 128}),
    same(7, grey(200), grey(100), 1.0f, grey(255)),
    same(24, grey(100), grey(200), 1.0f, grey(0)),
    same(2, grey(128, 128), {255, 0, 128, 128}, 1.0f, {170, 43, 107, 192}),
    same(36, grey(0), grey(3), 1.0f, grey(2)),
    same(36, grey(0), grey(1), 1.0f, grey(0)),
    same(36, grey(254), grey(255), 1.0f, grey(254)),
    same(36, grey(100), grey(101), 1.0f, grey(101)),
    // LinearBurn, LinearDodge, Difference, Exclusion, Negation, Phoenix.
    same(5, {200, 100, 50, 255}, grey(100), 1.0f, {45, 0, 0, 255}),
    same(12, {200, 100, 50, 255}, grey(100), 1.0f, {255, 200, 150, 255}),
    same(21, {200, 100, 50, 255}, grey(100), 1.0f, {100, 0, 50, 255}),
    same(23, {200, 100, 50, 255}, grey(100), 1.0f, {143, 122, 111, 255}),
    same(37, {200, 100, 50, 255}, grey(100), 1.0f, {210, 200, 150, 255}),
    same(40, {200, 100, 50, 255}, grey(100), 1.0f, {155, 255, 205, 255}),
    same(5, {200, 100, 50, 255}, grey(100, 128), 1.0f, {122, 50, 25, 255}),
    same(12, {200, 100, 50, 255}, grey(100, 128), 1.0f, {228, 150, 100, 255}),
    same(21, {200, 100, 50, 255}, grey(100, 128), 1.0f, {150, 50, 50, 255}),
    same(23, {200, 100, 50, 255}, grey(100, 128), 1.0f, {171, 111, 81, 255}),
    same(37, {200, 100, 50, 255}, grey(100, 128), 1.0f, {205, 150, 100, 255}),
    same(40, {200, 100, 50, 255}, grey(100, 128), 1.0f, {177, 178, 128, 255}),
    same(5, {200, 100, 50, 128}, grey(100), 0.5f, {115, 67, 50, 192}),
    same(12, {200, 100, 50, 128}, grey(100), 0.5f, {185, 133, 100, 192}),
    same(21, {200, 100, 50, 128}, grey(100), 0.5f, {133, 67, 67, 192}),
    same(23, {200, 100, 50, 128}, grey(100), 0.5f, {148, 107, 87, 192}),
    same(37, {200, 100, 50, 128}, grey(100), 0.5f, {170, 133, 100, 192}),
    same(40, {200, 100, 50, 128}, grey(100), 0.5f, {152, 152, 118, 192}),
    same(5, {200, 100, 50, 0}, {100, 150, 250, 200}, 1.0f, {100, 150, 250, 200}),
    same(23, {200, 100, 50, 0}, {100, 150, 250, 200}, 1.0f, {100, 150, 250, 200}),
    same(40, {200, 100, 50, 0}, {100, 150, 250, 200}, 1.0f, {100, 150, 250, 200}),
    // ColorBurn, ColorDodge, VividLight, HardMix, Reflect, Glow (opaque, one
    // sample in all three channels: backdrop, top → result).
    same(3, grey(255), grey(0), 1.0f, grey(0)),
    same(3, grey(100), grey(200), 1.0f, grey(57)),
    same(3, grey(200), grey(200), 1.0f, grey(185)),
    same(3, grey(10), grey(250), 1.0f, grey(5)),
    same(10, grey(0), grey(255), 1.0f, grey(255)),
    same(10, grey(50), grey(100), 1.0f, grey(82)),
    same(10, grey(200), grey(50), 1.0f, grey(249)),
    same(10, grey(180), grey(60), 1.0f, grey(235)),
    same(18, grey(128), grey(64), 1.0f, grey(2)),
    same(18, grey(100), grey(200), 1.0f, grey(232)),
    same(18, grey(30), grey(220), 1.0f, grey(109)),
    same(18, grey(140), grey(90), 1.0f, grey(92)),
    same(20, grey(255), grey(0), 1.0f, grey(0)),
    same(20, grey(0), grey(255), 1.0f, grey(255)),
    same(20, grey(127), grey(128), 1.0f, grey(255)),
    same(20, grey(100), grey(100), 1.0f, grey(0)),
    same(20, grey(100), grey(200), 1.0f, grey(255)),
    same(38, grey(0), grey(255), 1.0f, grey(255)),
    same(38, grey(50), grey(100), 1.0f, grey(16)),
    same(38, grey(128), grey(64), 1.0f, grey(86)),
    same(38, grey(180), grey(60), 1.0f, grey(166)),
    same(39, grey(255), grey(0), 1.0f, grey(255)),
    same(39, grey(100), grey(50), 1.0f, grey(16)),
    same(39, grey(64), grey(128), 1.0f, grey(86)),
    same(39, grey(60), grey(180), 1.0f, grey(166)),
    same(10, {60, 120, 200, 101}, {200, 100, 30, 255}, 0.5f, {176, 133, 134, 178}),
    same(38, {60, 120, 200, 255}, {200, 100, 30, 255}, 0.25f, {61, 113, 194, 255}),
    // Overlay, HardLight, LinearLight, PinLight, SoftLight.
    same(14, grey(127), grey(255), 1.0f, grey(254)),
    same(14, grey(128), grey(0), 1.0f, grey(1)),
    same(14, grey(127), grey(0), 1.0f, grey(0)),
    same(14, grey(200), grey(0), 1.0f, grey(145)),
    same(16, grey(255), grey(127), 1.0f, grey(254)),
    same(16, grey(0), grey(128), 1.0f, grey(1)),
    same(17, grey(100), grey(128), 1.0f, grey(101)),
    same(17, grey(100), grey(127), 1.0f, grey(99)),
    same(17, grey(100), grey(64), 1.0f, grey(0)),
    same(17, grey(200), grey(200), 1.0f, grey(255)),
    same(19, grey(100), grey(0), 1.0f, grey(0)),
    same(19, grey(100), grey(40), 1.0f, grey(80)),
    same(19, grey(100), grey(127), 1.0f, grey(100)),
    same(19, grey(100), grey(128), 1.0f, grey(100)),
    same(19, grey(100), grey(200), 1.0f, grey(145)),
    same(19, grey(100), grey(255), 1.0f, grey(255)),
    same(15, grey(0), grey(255), 1.0f, grey(0)),
    same(15, grey(255), grey(0), 1.0f, grey(255)),
    same(15, grey(64), grey(0), 1.0f, grey(16)),
    same(15, grey(63), grey(255), 1.0f, grey(127)),
    same(15, grey(64), grey(255), 1.0f, grey(128)),
    same(15, grey(128), grey(255), 1.0f, grey(181)),
    same(15, grey(0, 0), {0, 255, 128, 255}, 1.0f, {64, 180, 128, 255}),
    same(14, {145, 234, 211, 0}, {37, 250, 196, 65}, 0.5f, {37, 250, 196, 32}),
    {15, {145, 234, 211, 0}, {37, 250, 196, 65}, 0.5f, {82, 178, 156, 32}, {82, 178, 156, 33}},
    same(15, grey(100, 128), {200, 50, 128, 255}, 2.0f, {161, 67, 119, 255}),
    // Darken, Lighten, the classic modes, Divide.
    {1, {218, 207, 172, 34}, {252, 126, 148, 10}, 0.75f, {224, 192, 168, 40}, {224, 192, 168, 41}},
    same(4, grey(0, 128), grey(0, 128), 1.0f, {0, 0, 0, 192}),
    same(11, grey(255, 128), grey(255, 128), 1.0f, {255, 255, 255, 192}),
    same(25, grey(255), grey(255), 1.0f, grey(255)),
    same(4, {10, 20, 30, 0}, {200, 100, 50, 0}, 1.0f, {255, 255, 255, 0}),
    same(11, {10, 20, 30, 0}, {200, 100, 50, 0}, 1.0f, {0, 0, 0, 0}),
    same(22, {10, 20, 30, 0}, {200, 100, 50, 0}, 1.0f, {0, 0, 0, 0}),
    same(1, grey(90), grey(200), 1.0f, grey(90)),
    same(8, grey(90), grey(200), 1.0f, grey(200)),
    same(22, grey(90), grey(200), 1.0f, grey(110)),
    // DarkerColor, LighterColor, Hue, Saturation, Color, Luminosity.
    same(29, {10, 20, 30, 77}, {200, 100, 50, 0}, 1.0f, {10, 20, 30, 77}),
    same(29, {10, 20, 30, 0}, {200, 100, 50, 0}, 1.0f, {10, 20, 30, 0}),
    same(27, {0, 0, 0, 0}, {48, 21, 34, 255}, 1.0f, {48, 21, 34, 255}),
    same(27, {0, 0, 0, 128}, {48, 21, 34, 255}, 1.0f, {24, 10, 17, 255}),
    same(29, grey(193, 128), grey(0, 128), 1.0f, {64, 64, 64, 192}),
    same(28, grey(0, 128), grey(193, 128), 1.0f, {64, 64, 64, 192}),
    same(29, {255, 0, 0, 255}, {0, 0, 255, 255}, 1.0f, {94, 0, 0, 255}),
    same(29, {255, 0, 0, 255}, grey(255), 1.0f, grey(255)),
    same(29, {0, 0, 255, 255}, {255, 255, 0, 255}, 1.0f, {223, 223, 255, 255}),
    same(28, grey(128), {255, 0, 0, 255}, 1.0f, {255, 74, 74, 255}),
    same(27, {200, 100, 50, 255}, grey(128), 1.0f, {125, 125, 125, 255}),
    same(27, grey(100), {255, 0, 0, 255}, 1.0f, grey(100)),
    same(26, {200, 100, 50, 255}, {0, 0, 255, 255}, 1.0f, {108, 108, 255, 255}),
    same(6, {200, 100, 50, 255}, {50, 100, 200, 255}, 1.0f, {50, 100, 200, 255}),
    same(13, {200, 100, 50, 255}, {50, 100, 200, 255}, 1.0f, {200, 100, 50, 255}),
    same(6, {200, 100, 50, 255}, {50, 100, 200, 128}, 1.0f, {125, 100, 125, 255}),
    same(6, {200, 100, 50, 0}, {50, 100, 200, 128}, 1.0f, {50, 100, 200, 128}),
    // Stencil, silhouette and alpha modes.
    same(31, grey(90, 255), grey(255), 1.0f, grey(90, 255)),
    same(31, grey(90, 128), grey(255), 1.0f, grey(90, 128)),
    same(31, grey(90), grey(0), 1.0f, grey(90, 0)),
    same(31, grey(90), {0, 255, 0, 255}, 1.0f, grey(90, 150)),
    same(31, grey(90), {0, 0, 255, 255}, 1.0f, grey(90, 28)),
    {31, grey(90), {255, 0, 0, 255}, 1.0f, grey(90, 76), grey(90, 77)},
    {30, grey(90, 1), grey(0, 255), 0.5f, grey(90, 0), grey(90, 1)},
    same(32, {1, 2, 3, 200}, grey(0, 0), 1.0f, {1, 2, 3, 200}),
    same(32, {1, 2, 3, 200}, grey(0, 255), 1.0f, {1, 2, 3, 0}),
    same(33, {1, 2, 3, 200}, grey(255), 1.0f, {1, 2, 3, 0}),
    same(33, {1, 2, 3, 200}, grey(0), 1.0f, {1, 2, 3, 200}),
    same(34, {0, 0, 0, 0}, {200, 100, 50, 128}, 1.0f, {200, 100, 50, 128}),
    same(34, {10, 20, 30, 128}, {200, 100, 50, 128}, 1.0f, {105, 60, 40, 255}),
    same(34, {10, 20, 30, 100}, {200, 100, 50, 100}, 1.0f, {105, 60, 40, 200}),
    same(34, {10, 20, 30, 0}, {200, 100, 50, 0}, 1.0f, {10, 20, 30, 0}),
    same(35, {0, 0, 0, 0}, {200, 100, 50, 128}, 1.0f, {255, 199, 100, 128}),
    same(35, grey(100, 128), grey(100, 128), 1.0f, {166, 166, 166, 192}),
    same(35, {10, 20, 30, 255}, {200, 100, 50, 255}, 1.0f, {200, 100, 50, 255}),
    same(35, {10, 20, 30, 255}, {200, 100, 50, 255}, 0.0f, {210, 120, 80, 255}),
};

template <PixelType T> void checkExamples() {
    for (IsaLevel level : kernelBuilds()) {
        for (const Example& e : kExamples) {
            for (Step step : {Step::Quad, Step::QuadUnaligned, Step::Pixel}) {
                const Rgba8 want = step == Step::Pixel ? e.pixel : e.quad;
                EXPECT_EQ(runKernelPixel<T>(level, e.mode, e.opacity, e.backdrop, e.top, step), want)
                    << isaLevelName(level) << ", mode " << e.mode << ", " << stepName(step) << ", " << e.backdrop
                    << " under " << e.top << " at " << e.opacity;
            }
        }
    }
}

TEST(BlendKernelExamples, RgbaU8) { checkExamples<PixelType::RGBA_U8>(); }
TEST(BlendKernelExamples, ArgbU8) { checkExamples<PixelType::ARGB_U8>(); }

// Edge cases every mode shares, on both steps.
template <PixelType T> void checkSharedEdges() {
    const Rgba8 b{60, 120, 200, 150}, s{200, 100, 30, 170};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (IsaLevel level : kernelBuilds()) {
        for (std::int32_t mode = 0; mode <= 40; ++mode) {
            const bool mask = mode >= 30 && mode <= 33;
            for (Step step : {Step::Quad, Step::Pixel}) {
                SCOPED_TRACE(std::string(isaLevelName(level)) + ", mode " + std::to_string(mode) + ", " +
                             stepName(step));
                const bool classic = mode == 4 || mode == 11 || mode == 22;
                // Opacity 0 or a transparent top keeps the backdrop (the
                // classic modes where its alpha is above 0; the stencils clear
                // the alpha; LuminescentPremul adds the top colour unweighted).
                if (!mask && mode != 35) {
                    EXPECT_EQ(runKernelPixel<T>(level, mode, 0.0f, b, s, step), b);
                    EXPECT_EQ(runKernelPixel<T>(level, mode, 0.7f, b, {s.r, s.g, s.b, 0}, step), b);
                }
                // A transparent backdrop under a visible top gives the top
                // colour with alpha as, for the modes that composite.
                if (!mask && !classic && mode != 15 && mode != 35) {
                    EXPECT_EQ(runKernelPixel<T>(level, mode, 1.0f, {b.r, b.g, b.b, 0}, s, step), s);
                }
                // A NaN opacity gives transparent black on the composited modes.
                if (!mask && !classic && mode != 34 && step == Step::Quad) {
                    EXPECT_EQ(runKernelPixel<T>(level, mode, nan, b, s, step), (Rgba8{0, 0, 0, 0}));
                }
                // The mask modes keep every colour byte.
                if (mask) {
                    const Rgba8 got = runKernelPixel<T>(level, mode, 0.8f, b, s, step);
                    EXPECT_EQ((Rgba8{got.r, got.g, got.b, b.a}), b);
                }
            }
        }
    }
}

TEST(BlendKernelEdges, RgbaU8) { checkSharedEdges<PixelType::RGBA_U8>(); }
TEST(BlendKernelEdges, ArgbU8) { checkSharedEdges<PixelType::ARGB_U8>(); }

}  // namespace
}  // namespace OV::Image
