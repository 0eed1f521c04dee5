// Every pair of 8-bit samples through the modes that have an exact integer
// form, opaque at opacity 1 (where the composite returns the blended byte).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "BlendTestSupport.h"

using namespace OV::Image;
using namespace OV::Image::BlendTest;
using enum BlendMode;

namespace {

template <class T> class BlendExhaustive : public ::testing::Test {};
struct RgbaU8 { static constexpr PixelType type = PixelType::RGBA_U8; };
struct ArgbU8 { static constexpr PixelType type = PixelType::ARGB_U8; };
using ByteTypes = ::testing::Types<RgbaU8, ArgbU8>;
TYPED_TEST_SUITE(BlendExhaustive, ByteTypes);

// Pairs b > s whose Subtract byte is b − s − 1 (also counted by an
// independent float32 emulation of the same steps).
constexpr int kSubtractOneLessPairs = 12565;

// Runs mode on all 256 × 256 (backdrop, layer) pairs; the three colour
// channels carry (b, s), (255 − b, s) and (b, 255 − s) so every channel
// position sees every pair. Calls check(b, s, out) per channel.
template <PixelType T>
void forAllPairs(BlendMode mode, const std::function<void(int, int, int)>& check) {
    for (int b = 0; b < 256; ++b) {
        for (int s = 0; s < 256; ++s) {
            const Rgba8 out = blend8<T>(int(mode), {b, 255 - b, b, 255}, {s, s, 255 - s, 255}, 1.0f);
            ASSERT_EQ(out.a, 255);
            check(b, s, out.r);
            check(255 - b, s, out.g);
            check(b, 255 - s, out.b);
        }
    }
}

TYPED_TEST(BlendExhaustive, IntegerForms) {
    constexpr PixelType T = TypeParam::type;
    const struct {
        BlendMode mode;
        int (*exact)(int b, int s);
    } cases[] = {
        {Add, [](int b, int s) { return b + s > 255 ? 255 : b + s; }},
        {Difference, [](int b, int s) { return std::abs(b - s); }},
        // b·s / 255 rounded half up (no pair lies on a half).
        {Multiply, [](int b, int s) { return (2 * b * s + 255) / 510; }},
        // (b + s) − 2·b·s / 255 rounded half up (no pair lies on a half).
        {Exclusion, [](int b, int s) { return (2 * (255 * (b + s) - 2 * b * s) + 255) / 510; }},
        // 255 exactly where b + s ≥ 255, except a layer of 0, which burns to 0.
        {HardMix, [](int b, int s) { return s != 0 && b + s >= 255 ? 255 : 0; }},
    };
    for (const auto& c : cases) {
        int mismatches = 0;
        forAllPairs<T>(c.mode, [&](int b, int s, int out) {
            if (out != c.exact(b, s) && ++mismatches <= 5)
                ADD_FAILURE() << blendModeName(int(c.mode)) << " (" << b << ", " << s << ") gave " << out
                              << ", exact " << c.exact(b, s);
        });
        EXPECT_EQ(mismatches, 0) << blendModeName(int(c.mode));
    }
}

// Subtract truncates (b/255 − s/255)·255: b − s, or one less where single
// precision lands just below the integer. The count pins the order of
// operations (division by 255.0, then the product, then truncation).
TYPED_TEST(BlendExhaustive, SubtractTruncation) {
    constexpr PixelType T = TypeParam::type;
    int oneLess = 0;
    forAllPairs<T>(Subtract, [&](int b, int s, int out) {
        if (s >= b) {
            EXPECT_EQ(out, 0) << b << ", " << s;
        } else if (out == b - s - 1) {
            ++oneLess;
        } else {
            EXPECT_EQ(out, b - s) << b << ", " << s;
        }
    });
    EXPECT_EQ(oneLess, 3 * kSubtractOneLessPairs);
}

// Divide: 0 for a layer of 0, 255 where b ≥ s > 0, else floor(255·b / s) or
// one less.
TYPED_TEST(BlendExhaustive, DivideTruncation) {
    constexpr PixelType T = TypeParam::type;
    forAllPairs<T>(Divide, [&](int b, int s, int out) {
        if (s == 0) {
            EXPECT_EQ(out, 0) << b;
        } else if (b >= s) {
            EXPECT_EQ(out, 255) << b << ", " << s;
        } else {
            const int exact = 255 * b / s;
            EXPECT_TRUE(out == exact || out == exact - 1) << b << ", " << s << " gave " << out;
        }
    });
}

}  // namespace
