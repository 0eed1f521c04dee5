// LuminescentPremul (35) of the 15-bit types with an opacity that is NaN or
// infinite, 4-pixel step: ao is NaN, so k = 0 and the backdrop weight
// w = 1 − as·k is NaN in every lane; every sample stores 0. RGBA_U15 takes
// this rule from BGRA_U15 and ARGB_U15, where it is written for every lane;
// the reading "w = 1 wherever ao > 0 fails" would keep the backdrop's colour.
#include <gtest/gtest.h>

#include <limits>

#include "tests/blend/BlendKernelU15TestSupport.h"

namespace OV::Image::BlendTest {
namespace {

TEST(BlendKernelU15Opacity, LuminescentPremulWithoutAFiniteOpacityStoresZeroInEveryLane) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const Px16 zero{0, 0, 0, 0};
    const struct {
        Px16 backdrop, top;
    } pairs[] = {
        {{1000, 2000, 3000, 16384}, {5000, 6000, 7000, 32768}},
        {{32768, 20000, 1, 32768}, {0, 0, 0, 0}},
        {{40000, 65535, 12345, 8192}, {100, 200, 300, 1}},
    };
    for (IsaLevel level : kernelBuilds())
        for (PixelType t : kU15Types)
            for (float opacity : {std::numeric_limits<float>::quiet_NaN(), kInf, -kInf})
                for (Step step : {Step::Quad, Step::QuadUnaligned})
                    for (const auto& p : pairs)
                        EXPECT_EQ(runU15Pixel(t, level, 35, opacity, p.backdrop, p.top, step), zero)
                            << u15Name(t) << ' ' << isaLevelName(level) << ' ' << stepName(step)
                            << " opacity " << opacity << " backdrop " << p.backdrop << " top " << p.top;
}

}  // namespace
}  // namespace OV::Image::BlendTest
