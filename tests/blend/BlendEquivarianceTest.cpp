// The two channel orders of one sample type give the same pixels, permuted,
// for every mode (random pixels and opacities).
#include <gtest/gtest.h>

#include <random>

#include "BlendTestSupport.h"

using namespace OV::Image;
using namespace OV::Image::BlendTest;
using enum BlendMode;

namespace {

TEST(BlendEquivariance, RgbaU8AndArgbU8) {
    std::mt19937 rng(8);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int extremes[] = {0, 255};
    for (int mode = -1; mode <= kBlendModeCount; ++mode) {
        for (int i = 0; i < 3000; ++i) {
            Rgba8 b{byte(rng), byte(rng), byte(rng), byte(rng)};
            Rgba8 s{byte(rng), byte(rng), byte(rng), byte(rng)};
            if (i % 4 == 0) b.a = extremes[i / 4 % 2];
            if (i % 8 == 1) s.a = extremes[i / 8 % 2];
            const float opacity = i % 16 == 2 ? 1.0f : unit(rng);
            const Rgba8 rgba = blend8<PixelType::RGBA_U8>(mode, b, s, opacity);
            const Rgba8 argb = blend8<PixelType::ARGB_U8>(mode, b, s, opacity);
            ASSERT_EQ(rgba, argb) << blendModeName(mode) << " " << b << " " << s << " " << opacity;
        }
    }
}

// The float portable paths of the two orders write Screen (1 − (1 − s)(1 − b)
// against b + s − b·s) and LuminescentPremul (t = as·(1/ao) against as / ao)
// in different orders of operations; those agree to rounding, every other
// mode bit for bit.
TEST(BlendEquivariance, RgbaF32AndArgbF32) {
    std::mt19937 rng(32);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> wide(-0.5f, 1.5f);
    for (int mode = -1; mode <= kBlendModeCount; ++mode) {
        const bool reordered = mode == int(Screen) || mode == int(LuminescentPremul);
        for (int i = 0; i < 3000; ++i) {
            auto colour = [&] { return i % 3 == 0 ? wide(rng) : unit(rng); };
            Rgbaf b{colour(), colour(), colour(), unit(rng)};
            Rgbaf s{colour(), colour(), colour(), unit(rng)};
            if (i % 5 == 0) b.a = float(i / 5 % 2);
            if (i % 7 == 1) s.a = float(i / 7 % 2);
            const float opacity = i % 11 == 2 ? 1.0f : unit(rng);
            const Rgbaf x = blendF<PixelType::RGBA_F32>(mode, b, s, opacity);
            const Rgbaf y = blendF<PixelType::ARGB_F32>(mode, b, s, opacity);
            const float xs[4] = {x.r, x.g, x.b, x.a}, ys[4] = {y.r, y.g, y.b, y.a};
            for (int c = 0; c < 4; ++c) {
                if (reordered)
                    ASSERT_NEAR(xs[c], ys[c], 1e-5f * (1.0f + std::fabs(xs[c]))) << blendModeName(mode);
                else
                    ASSERT_TRUE(sameFloat(xs[c], ys[c]))
                        << blendModeName(mode) << " channel " << c << ": " << xs[c] << " vs " << ys[c];
            }
        }
    }
}

}  // namespace
