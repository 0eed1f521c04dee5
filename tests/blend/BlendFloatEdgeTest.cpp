// Special float inputs: what the float steps do with samples outside 0..1,
// NaN, infinities, signed zeros and subnormals, and that in-range inputs
// never produce NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "BlendTestSupport.h"

using namespace OV::Image;
using namespace OV::Image::BlendTest;
using namespace OV::Image::BlendMath;
using enum BlendMode;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kSub = 1e-40f;  // subnormal

// Edge tests return the sample that meets them unchanged; the other limits
// are one-sided.
TEST(BlendSpecialFloat, ChannelLimitsOutsideUnitRange) {
    for (float s : {0.0f, -0.0f, -0.25f, -3.0f, -kInf}) EXPECT_TRUE(sameFloat(colorBurnValue(0.4f, s), s)) << s;
    for (float s : {1.0f, 1.25f, 7.0f, kInf}) {
        EXPECT_TRUE(sameFloat(colorDodgeValue(0.4f, s), s)) << s;
        EXPECT_TRUE(sameFloat(reflectValue(0.4f, s), s)) << s;
    }
    for (float b : {1.0f, 1.25f, kInf}) EXPECT_TRUE(sameFloat(glowValue(b, 0.4f), b)) << b;
    EXPECT_EQ(vividLightValue(0.3f, -0.25f), -0.5f);  // 2s for s ≤ 0
    EXPECT_EQ(vividLightValue(0.3f, 3.0f), 5.0f);     // 2(s − 0.5) for s ≥ 1
    EXPECT_GT(colorBurnValue(1.5f, 0.5f), 1.0f);      // above 1 when b > 1
    EXPECT_LT(colorDodgeValue(-0.5f, 0.5f), 0.0f);    // below 0 when b < 0
    EXPECT_EQ(linearLightValue(-2.0f, 0.25f), 0.0f);  // lower bound under 0.5
    EXPECT_EQ(linearLightValue(3.0f, 0.75f), 1.0f);   // upper bound from 0.5 on
    EXPECT_LT(overlayValue(-1.0f, 0.75f), 0.0f);      // no limit
    EXPECT_EQ(divideValue(0.25f, -0.5f), -0.5f);      // a negative layer divides
    EXPECT_EQ(divideValue(0.25f, 0.0f), 0.0f);
    EXPECT_EQ(divideValue(0.25f, -0.0f), 0.0f);
    EXPECT_TRUE(sameFloat(divideKeepZeroValue(0.25f, -0.0f), -0.0f));  // ARGB form passes the zero on
    EXPECT_EQ(hardMixValue(0.9f, 5.0f), 1.0f);
    EXPECT_EQ(hardMixValue(0.9f, -5.0f), 0.0f);
    // A NaN takes the second operand of the x86 forms (ARGB float path).
    EXPECT_EQ(linearBurnMaxValue(kNaN, 0.5f), 0.0f);
    EXPECT_EQ(linearDodgeMinValue(kNaN, 0.5f), 1.0f);
    EXPECT_TRUE(std::isnan(linearBurnValue(kNaN, 0.5f)));
}

template <class T> class BlendSpecialTyped : public ::testing::Test {};
struct RgbaF32 { static constexpr PixelType type = PixelType::RGBA_F32; };
struct ArgbF32 { static constexpr PixelType type = PixelType::ARGB_F32; };
using FloatTypes = ::testing::Types<RgbaF32, ArgbF32>;
TYPED_TEST_SUITE(BlendSpecialTyped, FloatTypes);

// Darken and Lighten: a tie or a NaN takes s; a NaN in s reaches the output,
// a NaN in b reaches it through (m − b).
TYPED_TEST(BlendSpecialTyped, DarkenLightenNaN) {
    constexpr PixelType T = TypeParam::type;
    for (BlendMode m : {Darken, Lighten}) {
        const Rgbaf nanLayer = blendF<T>(int(m), {0.5f, 0.5f, 0.5f, 1}, {kNaN, 0.25f, 0.75f, 1}, 1);
        EXPECT_TRUE(std::isnan(nanLayer.r)) << blendModeName(int(m));
        EXPECT_FALSE(std::isnan(nanLayer.g));
        EXPECT_EQ(nanLayer.a, 1.0f);
        const Rgbaf nanBackdrop = blendF<T>(int(m), {kNaN, 0.5f, 0.5f, 1}, {0.25f, 0.25f, 0.75f, 1}, 1);
        EXPECT_TRUE(std::isnan(nanBackdrop.r)) << blendModeName(int(m));
        EXPECT_FALSE(std::isnan(nanBackdrop.b));
    }
    // Alphas that make ao ≤ 0 use r = as.
    const Rgbaf out = blendF<T>(int(Darken), {0.5f, 0.5f, 0.5f, 0.5f}, {0.25f, 0.25f, 0.25f, 0.5f}, -4);
    EXPECT_EQ(out.a, -0.5f);
    EXPECT_EQ(out.r, 1.0f);  // c = 0.75 > s, m = s; (0.25 − 0.5)·(−2) + 0.5
}

// A Divide quotient that overflows to infinity is kept: over a transparent
// backdrop the composite multiplies it by ab = 0, so the colour is NaN. Over
// an opaque one it stays infinite.
TYPED_TEST(BlendSpecialTyped, DivideInfinityIsKept) {
    constexpr PixelType T = TypeParam::type;
    const Rgbaf layer{kSub, 0.5f, kSub, 1.0f};
    const Rgbaf overTransparent = blendF<T>(int(Divide), {1.0f, 0.25f, 0.0f, 0.0f}, layer, 1);
    EXPECT_TRUE(std::isnan(overTransparent.r));
    EXPECT_EQ(overTransparent.g, 0.5f);
    EXPECT_EQ(overTransparent.a, 1.0f);
    const Rgbaf overOpaque = blendF<T>(int(Divide), {1.0f, 0.25f, 0.0f, 1.0f}, layer, 1);
    EXPECT_EQ(overOpaque.r, kInf);
    EXPECT_EQ(overOpaque.g, 0.5f);
    EXPECT_EQ(overOpaque.b, 0.0f);  // 0 / subnormal = 0
}

// Infinite and NaN samples run through the formulas unguarded.
TYPED_TEST(BlendSpecialTyped, InfinitiesPassThrough) {
    constexpr PixelType T = TypeParam::type;
    const Rgbaf add = blendF<T>(int(Add), {0.5f, kInf, -kInf, 1}, {0.25f, 0.25f, 0.25f, 1}, 1);
    EXPECT_EQ(add.r, 0.75f);
    EXPECT_TRUE(std::isnan(add.g));  // (B − s)·ab + s − b = inf − inf
    const Rgbaf normal = blendF<T>(int(Normal), {0.5f, 0.5f, 0.5f, 1}, {kInf, 0.5f, 0.5f, 1}, 1);
    EXPECT_EQ(normal.r, kInf);
    // Signed zeros and subnormals are ordinary values: nothing flushes them.
    const Rgbaf kept = blendF<T>(int(Normal), {-0.0f, kSub, -kSub, kSub}, {1.0f, 1.0f, 1.0f, 1}, 0);
    EXPECT_TRUE(kept.r == 0.0f && kept.g == kSub && kept.b == -kSub && kept.a == kSub);
    const Rgbaf stencil = blendF<T>(int(StencilAlpha), {kSub, -0.0f, 0.5f, 1}, {0.0f, 0.0f, 0.0f, kSub}, 1);
    EXPECT_TRUE(stencil.r == kSub && sameFloat(stencil.g, -0.0f) && stencil.a == kSub);
}

// In-range inputs (colours, alphas and opacity in 0..1, signed zeros and
// subnormals included) never give NaN, in any mode. The one exception is the
// overflowing Divide pinned above, so layers of Divide stay normal here.
TYPED_TEST(BlendSpecialTyped, NoNaNFromInRangeInputs) {
    constexpr PixelType T = TypeParam::type;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float specials[] = {0.0f, -0.0f, kSub, 1.0f, 0.5f, 0.25f, 1.0f - 6e-8f, 1e-20f};
    auto pick = [&](int i) { return i % 3 == 0 ? specials[rng() % 8] : unit(rng); };
    for (int mode = 0; mode < kBlendModeCount; ++mode) {
        for (int i = 0; i < 4000; ++i) {
            const Rgbaf b{pick(i), pick(i + 1), pick(i), pick(i + 2)};
            Rgbaf s{pick(i + 1), pick(i), pick(i + 2), pick(i)};
            if (mode == int(Divide)) {
                for (float* c : {&s.r, &s.g, &s.b})
                    if (std::fabs(*c) < 1e-30f) *c = 0.0f;
            }
            const Rgbaf out = blendF<T>(mode, b, s, pick(i + 1));
            ASSERT_FALSE(std::isnan(out.r) || std::isnan(out.g) || std::isnan(out.b) || std::isnan(out.a))
                << blendModeName(mode) << " backdrop " << b.r << ' ' << b.g << ' ' << b.b << ' ' << b.a
                << " layer " << s.r << ' ' << s.g << ' ' << s.b << ' ' << s.a;
        }
    }
}

// Greys that the luma shift leaves a rounding step outside 0..1 make the clip
// divide 0 by 0: they come out as the luma grey, never NaN, and a missing
// layer still leaves the backdrop unchanged.
TYPED_TEST(BlendSpecialTyped, ClipColourGreyGuard) {
    constexpr PixelType T = TypeParam::type;
    for (int k = 0; k < 256; ++k) {
        const float v = float(k) / 255.0f;
        const Rgbaf greyPix{v, v, v, 1.0f};
        const Rgbaf black{0.0f, 0.0f, 0.0f, 1.0f};
        const Rgbaf white{1.0f, 1.0f, 1.0f, 1.0f};
        for (const auto& [mode, b, s] : {std::tuple{Luminosity, greyPix, black}, std::tuple{Color, black, greyPix},
                                         std::tuple{Luminosity, greyPix, white}, std::tuple{Color, white, greyPix}}) {
            const Rgbaf out = blendF<T>(int(mode), b, s, 1);
            ASSERT_FALSE(std::isnan(out.r) || std::isnan(out.g) || std::isnan(out.b)) << k;
            EXPECT_EQ(out.r, out.g) << k;
            EXPECT_EQ(out.g, out.b) << k;
            EXPECT_NEAR(out.r, s.r == b.r ? v : (mode == Luminosity ? s.r : b.r), 1e-6f) << k;
        }
        const Rgbaf kept = blendF<T>(int(Luminosity), greyPix, kZeroF, 1);
        EXPECT_TRUE(sameFloat(kept.r, v) && sameFloat(kept.a, 1.0f)) << k;
    }
}

// The 8-bit colour functions take the ClipColor zero divisor to 0.
TEST(BlendSpecialU8, ClipColourGreyGuard) {
    for (int k = 0; k < 256; ++k) {
        for (PixelType t : {PixelType::RGBA_U8, PixelType::ARGB_U8}) {
            const Rgba8 lum = t == PixelType::RGBA_U8
                                  ? blend8<PixelType::RGBA_U8>(int(Luminosity), {k, k, k, 255}, {0, 0, 0, 255}, 1)
                                  : blend8<PixelType::ARGB_U8>(int(Luminosity), {k, k, k, 255}, {0, 0, 0, 255}, 1);
            EXPECT_EQ(lum, (Rgba8{0, 0, 0, 255})) << k;
        }
    }
}

}  // namespace
