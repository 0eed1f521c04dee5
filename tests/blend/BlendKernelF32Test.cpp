// The float host types' blend kernels (RGBA_F32, ARGB_F32), every mode: bit
// for bit (NaN-aware) equal to an in-test float model and, for Normal, to the
// portable path, on special values (±0, ±∞, NaN, subnormals, values outside
// 0..1), in rows only 4- or 8-byte aligned; the float kernels' worked
// examples on all three float types (BGRA_F32 included).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "image/blend/BlendEntries.h"
#include "tests/blend/BlendKernelF32TestSupport.h"
#include "tests/blend/BlendKernelModelF32.h"
#include "tests/blend/BlendRowsTestSupport.h"

namespace OV::Image {
namespace {

using namespace BlendTest;
using namespace BlendTest::FloatModel;

// A pixel's four floats in the memory order of a float host type.
std::array<float, 4> layOf(PixelType type, Rgbaf p) {
    return visitPixelType(type, [&]<PixelType T>() { return floatsOf<T>(p); });
}
// Where a float type keeps red and alpha.
int redIndex(PixelType type) {
    return visitPixelType(type, []<PixelType T>() { return PixelTraits<T>::r; });
}
int alphaIndex(PixelType type) {
    return visitPixelType(type, []<PixelType T>() { return PixelTraits<T>::a; });
}

// The three float types: the examples below hold for each.
const PixelType kFloatTypes[] = {PixelType::RGBA_F32, PixelType::ARGB_F32, PixelType::BGRA_F32};

// One mode on four equal pixels (shift 0: the 4-pixel step; shift 4: every
// pixel through the 1-pixel step); the four results as stored.
using StoredFour = std::array<std::array<float, 4>, 4>;
StoredFour blendFourStored(IsaLevel level, PixelType type, std::int32_t mode, Rgbaf b, Rgbaf s, float opacity,
                           std::size_t shift) {
    const auto row = runFloatRowOf(type, level, mode, opacity, std::vector<Rgbaf>(4, b), std::vector<Rgbaf>(4, s),
                                   shift == 0 ? FStep::Quad : FStep::Pixel4);
    StoredFour out;
    for (int i = 0; i < 4; ++i) out[i] = layOf(type, row[i]);
    return out;
}

float special(std::mt19937& rng) {
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f, -0.0f, 1.0f, 0.5f, inf, -inf, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::denorm_min(), 1e-40f, -1e-39f, 2.0f, -0.25f, 3.0f, 1e30f};
    if (rng() % 3 == 0) return values[rng() % std::size(values)];
    return std::uniform_real_distribution<float>(-0.2f, 1.2f)(rng);
}

bool sameBits(const float* a, const float* b) {
    for (int i = 0; i < 4; ++i) {
        if (std::isnan(a[i]) && std::isnan(b[i])) continue;
        if (std::memcmp(&a[i], &b[i], 4) != 0) return false;
    }
    return true;
}

template <PixelType T> void checkRows(std::int32_t mode, float opacity, std::size_t dstShift, std::size_t srcShift) {
    constexpr std::size_t n = 23;
    std::mt19937 rng{static_cast<unsigned>(mode * 31 + dstShift * 7 + srcShift)};
    RowBuffer bb(16 * n, srcShift), sb(16 * n, srcShift), db(16 * n, dstShift);
    for (std::size_t i = 0; i < 4 * n; ++i) {
        const float bv = special(rng), sv = special(rng);
        std::memcpy(bb.data() + 4 * i, &bv, 4);
        std::memcpy(sb.data() + 4 * i, &sv, 4);
    }
    // Some greys (max = min), which SetSat treats by the type's own rule.
    for (std::size_t p = 0; p < n; ++p) {
        std::uint8_t* grey = p % 5 == 2 ? sb.data() + 16 * p : p % 7 == 3 ? bb.data() + 16 * p : nullptr;
        if (!grey) continue;
        for (int c : {PixelTraits<T>::g, PixelTraits<T>::b}) std::memcpy(grey + 4 * c, grey + 4 * PixelTraits<T>::r, 4);
    }
    const RowViews v = rowViews(std::int32_t(n), 16, db.data(), bb.data(), sb.data());
    for (IsaLevel level : kernelBuilds()) {
        Progress progress;
        ASSERT_TRUE(blendEntries(level)->entries[int(T)](v.d, v.b, v.s, v.d.bounds, progress, mode, opacity));
        for (std::size_t i = 0; i < n; ++i) {
            float b[4], s[4], got[4];
            std::memcpy(b, bb.data() + 16 * i, 16);
            std::memcpy(s, sb.data() + 16 * i, 16);
            std::memcpy(got, db.data() + 16 * i, 16);
            const bool normal = std::uint32_t(mode) - 1u >= 40u;
            const bool mask = mode >= 30 && mode <= 33;
            const bool quad = dstShift == 0 && i < n / 4 * 4;
            const auto model = modeModel<T>(mode, b, s, opacity, quad);
            EXPECT_TRUE(sameBits(got, model.data()))
                << isaLevelName(level) << ", mode " << mode << ", pixel " << i << ", shifts " << dstShift << "/"
                << srcShift;
            // Normal is the portable path's.
            if (normal) {
                const auto portable = expectedPixel<T>(mode, bb.data() + 16 * i, sb.data() + 16 * i, opacity);
                EXPECT_TRUE(samePixel<T>(db.data() + 16 * i, portable.data())) << "portable, pixel " << i;
            }
            // Colours of the mask modes: the backdrop's bits, NaN payloads included.
            if (mask) {
                for (int c : {PixelTraits<T>::r, PixelTraits<T>::g, PixelTraits<T>::b})
                    EXPECT_EQ(std::memcmp(&got[c], &b[c], 4), 0) << "colour of pixel " << i;
            }
        }
    }
}

// 16-byte-aligned rows (4-pixel steps, aligned and unaligned sources), and
// images only 4- or 8-byte aligned (every pixel through the 1-pixel step).
template <PixelType T> void checkNormal() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (std::int32_t mode : {0, 41, -3, 42})
        for (float opacity : {1.0f, 0.6f, 0.0f, 2.0f, -1.0f, nan})
            for (auto [d, s] : {std::pair<std::size_t, std::size_t>{0, 0}, {0, 4}, {0, 8}, {4, 0}, {8, 12}})
                checkRows<T>(mode, opacity, d, s);
}

TEST(BlendKernelF32, RgbaNormalAndBehind) { checkNormal<PixelType::RGBA_F32>(); }
TEST(BlendKernelF32, ArgbNormalAndBehind) { checkNormal<PixelType::ARGB_F32>(); }

const std::int32_t kBuiltFloatModes[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                                         19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 34, 35, 36, 37, 38, 39, 40};

// Every step and build gives the model's bits, wherever the pixel lies.
template <PixelType T> void checkBuiltModes() {
    for (std::int32_t mode : kBuiltFloatModes)
        for (float opacity : {1.0f, 0.6f, 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
            for (auto [d, s] : {std::pair<std::size_t, std::size_t>{0, 0}, {0, 4}, {4, 8}})
                checkRows<T>(mode, opacity, d, s);
}
TEST(BlendKernelF32, RgbaBuiltModes) { checkBuiltModes<PixelType::RGBA_F32>(); }
TEST(BlendKernelF32, ArgbBuiltModes) { checkBuiltModes<PixelType::ARGB_F32>(); }

// The float kernels' opaque worked examples (alphas 1, opacity 1): backdrop and top
// value in every colour channel, and the result, nothing clamped.
TEST(BlendKernelF32, SeparableExamples) {
    const float inf = std::numeric_limits<float>::infinity();
    // SoftLight's fold (b − 0.5)·ab + 0.5 at ab = 1: 0.01 comes back ten ulps
    // lower, anything up to 2^-26 as 0; at s = 0.5 the result is the fold.
    std::uint32_t foldBits = bitsOf(0.01f) - 10;
    float fold001;
    std::memcpy(&fold001, &foldBits, 4);
    struct Case {
        std::int32_t mode;
        float b, s, want;
    } cases[] = {
        {7, 0.75f, 0.5f, 1.25f},  {24, 0.25f, 0.75f, -0.5f}, {12, 0.75f, 0.5f, 1.0f},  {12, -0.5f, 0.25f, -0.25f},
        {5, 0.25f, 0.5f, 0.0f},   {5, 1.5f, 1.25f, 1.75f},   {5, 0.75f, 0.5f, 0.25f},  {5, 1.5f, 1.0f, 1.5f},
        {9, 2.0f, 2.0f, 0.0f},    {9, 1.5f, 0.5f, 1.25f},    {9, 0.5f, 0.5f, 0.75f},   {9, 2.0f, -1.0f, 3.0f},
        {9, 1.0f, 0.25f, 1.0f},   {2, -0.5f, 0.5f, -0.25f},  {2, 0.5f, 0.5f, 0.25f},   {2, 2.0f, -1.0f, -2.0f},
        {2, 0.5f, 1.0f, 0.5f},    {7, -0.5f, 0.25f, -0.25f}, {24, 0.25f, 0.5f, -0.25f}, {24, 0.0f, -1.0f, 1.0f},
        {21, 0.25f, 0.75f, 0.5f}, {21, 0.75f, 0.25f, 0.5f},  {21, -0.0f, 0.0f, 0.0f},  {36, 0.25f, 0.75f, 0.5f},
        {36, 1.5f, 0.5f, 1.0f},   {36, -1.0f, 0.0f, -0.5f},  {21, 2.0f, -1.0f, 3.0f},  {23, 2.0f, -1.0f, 5.0f},
        {36, 2.0f, -1.0f, 0.5f},  {37, 2.0f, -1.0f, 1.0f},   {40, 2.0f, -1.0f, -2.0f}, {21, 1.5f, 1.5f, 0.0f},
        {23, 1.5f, 1.5f, -1.5f},  {36, 1.5f, 1.5f, 1.5f},    {37, 1.5f, 1.5f, -1.0f},  {40, 1.5f, 1.5f, 1.0f},
        {23, 1.0f, 1.0f, 0.0f},   {23, 0.5f, 0.5f, 0.5f},    {23, 2.0f, 2.0f, -4.0f},  {40, 0.25f, 0.75f, 0.5f},
        {40, 3.0f, 0.0f, -2.0f},  {40, 0.0f, 3.0f, -2.0f},   {36, 3e38f, 3e38f, inf},
        // Light modes (B alone shows at full alphas where the composite is exact).
        {17, 1.5f, 0.5f, 1.0f},   {17, -0.5f, 0.5f, -0.5f},  {17, 1.5f, 0.0f, 0.5f},   {17, -0.5f, 1.0f, 0.5f},
        {19, -0.25f, 0.5f, 0.0f}, {19, 0.25f, 0.0f, 0.0f},   {19, -0.25f, 0.0f, -0.25f}, {19, 1.5f, 1.0f, 1.5f},
        {38, 0.0f, 1.0f, 1.0f},   {38, 0.5f, 2.0f, -0.25f},  {38, 1.5f, 0.0f, 1.0f},   {39, 1.0f, 0.0f, 1.0f},
        {39, 2.0f, 0.5f, -0.25f}, {14, 0.0f, 0.75f, 0.0f},   {14, 1.0f, 0.75f, 1.0f},  {14, 2.0f, 2.0f, -1.0f},
        {16, 0.75f, 0.0f, 0.0f},  {16, 0.75f, 1.0f, 1.0f},
        // Dividing modes: the guards win; Divide takes 0 below a positive top.
        {3, 1.0f, 0.0f, 0.0f},    {3, 0.5f, -0.0f, 0.0f},    {10, 0.0f, 1.0f, 1.0f},   {25, 0.5f, -0.5f, 0.0f},
        {25, 0.5f, 0.25f, 2.0f},  {20, 0.0f, 1.0f, 1.0f},    {20, 1.0f, 0.0f, 0.0f},   {18, 1.0f, 0.0f, 0.0f},
        {18, 0.0f, 1.0f, 1.0f},
        // Classic modes, opaque: burn 0.75 under 0.5 gives 0.5, 0.25 under 0.5
        // gives 0; a backdrop of 3 over 0 burns to 0 (u = 1 wins).
        {4, 0.75f, 0.5f, 0.5f},   {4, 0.25f, 0.5f, 0.0f},    {4, 3.0f, 0.0f, 0.0f},    {22, 0.25f, 0.75f, 0.5f},
        {4, 2.0f, 0.5f, 3.0f},    {4, 0.5f, -1.0f, 1.5f},    {11, 0.25f, 0.5f, 0.5f},  {11, 0.75f, 0.5f, 1.0f},
        // The burn, dodge and divide table: guards, limits on one side only.
        {3, 0.25f, 0.0f, 0.0f},   {3, 1.0f, 0x1p-20f, 1.0f}, {3, 0.25f, 0.5f, 0.0f},   {3, 0.5f, 0.5f, 0.0f},
        {3, 1.5f, 0.5f, 2.0f},    {3, 0.5f, -0.5f, 2.0f},    {3, 2.0f, -0.5f, 0.0f},   {3, 2.0f, 0x1p-126f, 0x1p126f},
        {10, 0.0f, 1.0f - 0x1p-24f, 0.0f}, {10, 0.25f, 0.5f, 0.5f}, {10, 0.75f, 0.5f, 1.0f}, {10, 0.5f, 1.5f, -1.0f},
        {10, -0.5f, 0.5f, -1.0f}, {10, -0.5f, 2.0f, 0.5f},   {25, 0.75f, 0.0f, 0.0f},  {25, 0.75f, -0.5f, 0.0f},
        {25, 0.75f, 0.5f, 1.5f},  {25, -0.25f, 0.5f, -0.5f}, {25, 0.5f, 0.5f, 1.0f},
        // VividLight, HardMix, Reflect, Glow, Negation.
        {18, 2.0f, 0.5f, 1.0f},   {18, -1.0f, 0.5f, -1.0f},  {18, 0.25f, 0.0f, 0.0f},  {18, 0.25f, -0.0f, 0.0f},
        {18, 1.0f, 0.0f, 0.0f},   {18, 0.25f, 1.0f, 1.0f},   {18, 1.0f, 0.25f, 1.0f},  {18, 2.0f, 0.25f, 3.0f},
        {18, -1.0f, 0.75f, -2.0f}, {18, 0.5f, -0.25f, 2.0f}, {18, 0.5f, 1.5f, -0.5f},  {20, 0.75f, 0.25f, 1.0f},
        {20, 0.25f, 0.75f, 1.0f}, {20, 0.5f, 0.25f, 0.0f},   {20, 0.25f, 0.5f, 0.0f},  {20, 2.0f, 0.5f, 1.0f},
        {20, -1.0f, 0.5f, 0.0f},  {20, 0.5f, 0.0f, 0.0f},    {20, 0.5f, 1.0f, 1.0f},   {38, 0.5f, 0.5f, 0.5f},
        {38, 0.75f, 0.5f, 1.0f},  {38, -1.0f, 0.5f, 1.0f},   {39, 0.5f, 0.5f, 0.5f},   {39, 0.5f, -1.0f, 1.0f},
        {37, 0.25f, 0.75f, 1.0f}, {37, 1.0f, 1.0f, 0.0f},    {37, 0.0f, 0.0f, 0.0f},   {37, 2.0f, 2.0f, -2.0f},
        // Light modes outside 0..1, and SoftLight's fold of −1 reaching D = −32.
        {14, 2.0f, 0.25f, 2.5f},  {17, 2.0f, 0.25f, 1.5f},   {17, -1.0f, 0.75f, -0.5f}, {15, -1.0f, 1.0f, -32.0f},
        {15, 0.01f, 0.5f, fold001}, {15, 0x1p-26f, 0.5f, 0.0f}, {15, 0x1p-30f, 0.5f, 0.0f},
    };
    for (IsaLevel level : kernelBuilds())
        for (const Case& c : cases)
            for (std::size_t shift : {0, 4})
                for (PixelType type : kFloatTypes) {
                    const Rgbaf b{c.b, c.b, c.b, 1.0f}, s{c.s, c.s, c.s, 1.0f}, want{c.want, c.want, c.want, 1.0f};
                    auto lay = [&](Rgbaf p) { return layOf(type, p); };
                    const StoredFour out = blendFourStored(level, type, c.mode, b, s, 1.0f, shift);
                    for (int i = 0; i < 4; ++i)
                        EXPECT_EQ(std::memcmp(out[i].data(), lay(want).data(), 16), 0)
                            << isaLevelName(level) << ", mode " << c.mode << ", " << c.b << " with " << c.s
                            << ", shift " << shift << ", type " << int(type);
                }
}

template <PixelType T> void checkMasks() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (std::int32_t mode : {30, 31, 32, 33})
        for (float opacity : {1.0f, 0.6f, 0.0f, 2.0f, -1.0f, nan})
            for (auto [d, s] : {std::pair<std::size_t, std::size_t>{0, 0}, {0, 4}, {4, 0}, {8, 8}})
                checkRows<T>(mode, opacity, d, s);
}

TEST(BlendKernelF32, RgbaStencilAndSilhouettes) { checkMasks<PixelType::RGBA_F32>(); }
TEST(BlendKernelF32, ArgbStencilAndSilhouettes) { checkMasks<PixelType::ARGB_F32>(); }

// The worked cases of the float stencil kernels: colour bits pass untouched.
TEST(BlendKernelF32, StencilExamples) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::uint32_t payloadBits = 0x7FC12345u;
    float payload;
    std::memcpy(&payload, &payloadBits, 4);
    struct Case {
        std::int32_t mode;
        Rgbaf b, s;
        float opacity;
        float quadAlpha, pixelAlpha;
    } cases[] = {
        // The luma sums of the two steps lie one unit in the last place apart.
        {31, {payload, -0.0f, 2.0f, 1.0f}, {0.7f, 0.2f, 0.9f, 1.0f}, 1.0f, 0.426999986f, 0.427000016f},
        {31, {0.1f, 0.2f, 0.3f, 0.5f}, {1.0f, 1.0f, 1.0f, 1.0f}, 1.0f, 0.5f, 0.5f},
        {31, {0.1f, 0.2f, 0.3f, 0.5f}, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0.0f, 0.0f},
        {31, {0.1f, 0.2f, 0.3f, 0.5f}, {nan, 0.4f, 0.4f, 1.0f}, 1.0f, nan, nan},
        {33, {payload, -0.0f, 2.0f, 1.0f}, {0.7f, 0.2f, 0.9f, 1.0f}, 1.0f, 1.0f - 0.426999986f, 1.0f - 0.427000016f},
        {33, {0.1f, 0.2f, 0.3f, 0.5f}, {nan, 0.4f, 0.4f, 1.0f}, 1.0f, nan, nan},
        // A grey top of 0.1: one ulp below 0.1 from the 4-pixel sum, 0.1 from
        // the 1-pixel sum. White and 2 give L exactly in both orders; opacity
        // 0 gives 0; a transparent backdrop gives (0, 0, 0, 0).
        {31, {0.3f, 0.6f, 0.9f, 1.0f}, {0.1f, 0.1f, 0.1f, 1.0f}, 1.0f, std::nextafter(0.1f, 0.0f), 0.1f},
        {31, {0.3f, 0.6f, 0.9f, 0.5f}, {1.0f, 1.0f, 1.0f, 0.8f}, 1.0f, 0.4f, 0.4f},
        {31, {0.3f, 0.6f, 0.9f, 0.5f}, {2.0f, 2.0f, 2.0f, 0.5f}, 1.0f, 0.5f, 0.5f},
        {31, {0.3f, 0.6f, 0.9f, 0.5f}, {0.4f, 0.4f, 0.4f, 1.0f}, 0.0f, 0.0f, 0.0f},
        {31, {0.0f, 0.0f, 0.0f, 0.0f}, {0.4f, 0.4f, 0.4f, 1.0f}, 1.0f, 0.0f, 0.0f},
        {33, {0.0f, 0.0f, 0.0f, 0.0f}, {0.4f, 0.4f, 0.4f, 1.0f}, 1.0f, 0.0f, 0.0f},
        {33, {0.1f, 0.2f, 0.3f, 0.5f}, {1.0f, 1.0f, 1.0f, 1.0f}, 1.0f, 0.0f, 0.0f},
        {33, {0.1f, 0.2f, 0.3f, 0.5f}, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0.5f, 0.5f},
        {30, {0.1f, 0.2f, 0.3f, 0.5f}, {0.4f, 0.4f, 0.4f, 1.0f}, 0.0f, 0.0f, 0.0f},
        {32, {0.1f, 0.2f, 0.3f, 0.5f}, {0.4f, 0.4f, 0.4f, 1.0f}, 0.0f, 0.5f, 0.5f},
        {30, {0.1f, 0.2f, 0.3f, 0.5f}, {0.4f, 0.4f, 0.4f, 1.0f}, 1.0f, 0.5f, 0.5f},
        {32, {0.1f, 0.2f, 0.3f, 0.5f}, {0.4f, 0.4f, 0.4f, 1.0f}, 1.0f, 0.0f, 0.0f},
        {32, {0.1f, 0.2f, 0.3f, 0.75f}, {0.4f, 0.4f, 0.4f, 1.0f}, 2.0f, -0.75f, -0.75f},
    };
    for (IsaLevel level : kernelBuilds())
        for (const Case& c : cases)
            for (std::size_t shift : {0, 4})
                for (PixelType type : kFloatTypes) {
                    auto lay = [&](Rgbaf p) { return layOf(type, p); };
                    const StoredFour out = blendFourStored(level, type, c.mode, c.b, c.s, c.opacity, shift);
                    auto want = lay(c.b);
                    want[alphaIndex(type)] = shift == 0 ? c.quadAlpha : c.pixelAlpha;
                    for (int i = 0; i < 4; ++i) {
                        float got[4];
                        std::memcpy(got, out[i].data(), 16);
                        EXPECT_TRUE(sameBits(got, want.data()))
                            << isaLevelName(level) << ", mode " << c.mode << ", shift " << shift << ", type "
                            << int(type);
                    }
                }
}

// The worked cases of the float Normal kernels (pixels written R, G, B, A).
TEST(BlendKernelF32, NormalExamples) {
    struct Case {
        Rgbaf b, s;
        float opacity;
        Rgbaf want;
    } cases[] = {
        {{0.2f, 0.4f, 0.6f, 0.8f}, {0.9f, 0.1f, 0.3f, 0.7f}, 0.0f, {0.2f, 0.4f, 0.6f, 0.8f}},
        {{0.2f, 0.4f, 0.6f, 0.8f}, {0.9f, 0.1f, 0.3f, 0.0f}, 0.8f, {0.2f, 0.4f, 0.6f, 0.8f}},
        {{0.0f, 0.0f, 0.0f, 0.0f}, {0.9f, 0.1f, 0.3f, 0.7f}, 1.0f, {0.9f, 0.1f, 0.3f, 0.7f}},
        {{0.2f, 0.4f, 0.6f, 0.0f}, {0.9f, 0.1f, 0.3f, 0.0f}, 1.0f, {0.2f, 0.4f, 0.6f, 0.0f}},
        {{0.2f, 0.4f, 0.6f, 1.0f}, {1.0f, 0.0f, 0.6f, 0.5f}, 1.0f, {0.6f, 0.2f, 0.6f, 1.0f}},
        {{2.0f, 2.0f, 2.0f, 0.0f}, {3.0f, -1.0f, 0.5f, 1.0f}, 1.0f, {3.0f, -1.0f, 0.5f, 1.0f}},
        // ao = 3 + 2 − 6 = −1: r takes as (2); nothing clamped.
        {{0.25f, 0.5f, 0.75f, 3.0f}, {0.75f, 0.5f, 0.25f, 1.0f}, 2.0f, {1.25f, 0.5f, -0.25f, -1.0f}},
    };
    for (IsaLevel level : kernelBuilds())
        for (const Case& c : cases)
            for (std::size_t shift : {0, 4}) {  // 4-pixel steps; 1-pixel steps
                for (PixelType type : kFloatTypes) {
                    auto lay = [&](Rgbaf p) { return layOf(type, p); };
                    const StoredFour out = blendFourStored(level, type, 0, c.b, c.s, c.opacity, shift);
                    const auto want = lay(c.want);
                    for (int i = 0; i < 4; ++i)
                        EXPECT_EQ(std::memcmp(out[i].data(), want.data(), 16), 0)
                            << isaLevelName(level) << ", shift " << shift << ", type " << int(type);
                }
            }
}

// SoftLight's two steps group the lower branch's product differently: b 0.01
// under s 0.1, opaque, give results four units in the last place apart, the
// 4-pixel step's the larger (a worked example of the float kernels).
TEST(BlendKernelF32, SoftLightStepsDifferInTheLastBits) {
    for (IsaLevel level : kernelBuilds())
        for (PixelType type : kFloatTypes) {
            std::int32_t bits[2];
            for (std::size_t shift : {0, 4}) {
                const StoredFour out =
                    blendFourStored(level, type, 15, {0.01f, 0.01f, 0.01f, 1.0f}, {0.1f, 0.1f, 0.1f, 1.0f}, 1.0f, shift);
                std::memcpy(&bits[shift == 0 ? 0 : 1], &out[0][redIndex(type)], 4);
            }
            EXPECT_EQ(bits[0] - bits[1], 4) << isaLevelName(level) << ", type " << int(type);
        }
}

// ClipColor's zero divisors take the luma grey (no NaN from in-range input): a grey backdrop k/255
// under a black top in Luminosity, and a grey top over a black backdrop in
// Color, give no NaN in either step, every build and type.
TEST(BlendKernelF32, GreyClipsGiveNoNaN) {
    for (IsaLevel level : kernelBuilds())
        for (PixelType type : kFloatTypes)
            for (std::int32_t mode : {28, 29})
                for (std::size_t shift : {0, 4}) {
                    constexpr std::int32_t n = 256;
                    RowBuffer bb(16 * n, 0), sb(16 * n, 0), db(16 * n, shift);
                    for (std::int32_t k = 0; k < n; ++k) {
                        const float g = float(k) / 255.0f;
                        const Rgbaf grey{g, g, g, 1.0f}, black{0.0f, 0.0f, 0.0f, 1.0f};
                        const Rgbaf bp = mode == 29 ? grey : black, sp = mode == 29 ? black : grey;
                        const auto bl = layOf(type, bp);
                        const auto sl = layOf(type, sp);
                        std::memcpy(bb.data() + 16 * k, bl.data(), 16);
                        std::memcpy(sb.data() + 16 * k, sl.data(), 16);
                    }
                    const RowViews v = rowViews(n, 16, db.data(), bb.data(), sb.data());
                    Progress progress;
                    ASSERT_TRUE(blendEntries(level)->entries[int(type)](v.d, v.b, v.s, v.d.bounds, progress, mode, 1.0f));
                    for (std::int32_t i = 0; i < 4 * n; ++i) {
                        float v;
                        std::memcpy(&v, db.data() + 4 * i, 4);
                        ASSERT_FALSE(std::isnan(v)) << isaLevelName(level) << ", mode " << mode << ", shift " << shift
                                                    << ", grey " << i / 4;
                    }
                }
}

// ARGB_F32 is RGBA_F32 with the channels moved: every built mode, build and
// step gives the same values (NaN-aware) for the same pixels.
TEST(BlendKernelF32, ArgbEqualsRgbaWithTheChannelsMoved) {
    constexpr std::int32_t n = 23;
    std::mt19937 rng(17);
    std::vector<float> rgbaB(4 * n), rgbaS(4 * n), argbB(4 * n), argbS(4 * n);
    for (std::int32_t i = 0; i < 4 * n; ++i) {
        rgbaB[i] = special(rng);
        rgbaS[i] = special(rng);
    }
    for (std::int32_t p = 0; p < n; ++p)
        for (int c = 0; c < 4; ++c) {  // RGBA channel c sits at (c + 1) % 4 in ARGB
            argbB[4 * p + (c + 1) % 4] = rgbaB[4 * p + c];
            argbS[4 * p + (c + 1) % 4] = rgbaS[4 * p + c];
        }
    for (IsaLevel level : kernelBuilds())
        for (std::int32_t mode = 0; mode <= 41; ++mode) {
            for (std::size_t shift : {0, 4}) {
                auto run = [&](PixelType type, std::vector<float>& b, std::vector<float>& s) {
                    RowBuffer bb(16 * n, 0), sb(16 * n, 0), db(16 * n, shift);
                    std::memcpy(bb.data(), b.data(), 16 * n);
                    std::memcpy(sb.data(), s.data(), 16 * n);
                    const RowViews v = rowViews(n, 16, db.data(), bb.data(), sb.data());
                    Progress progress;
                    EXPECT_TRUE(blendEntries(level)->entries[int(type)](v.d, v.b, v.s, v.d.bounds, progress, mode, 0.7f));
                    std::vector<float> out(4 * n);
                    std::memcpy(out.data(), db.data(), 16 * n);
                    return out;
                };
                const auto rgba = run(PixelType::RGBA_F32, rgbaB, rgbaS);
                const auto argb = run(PixelType::ARGB_F32, argbB, argbS);
                for (std::int32_t p = 0; p < n; ++p)
                    for (int c = 0; c < 4; ++c) {
                        const float x = rgba[4 * p + c], y = argb[4 * p + (c + 1) % 4];
                        EXPECT_TRUE((std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, 4) == 0)
                            << isaLevelName(level) << ", mode " << mode << ", pixel " << p << ", channel " << c;
                    }
            }
        }
}

// The colour-component worked examples of the float kernels (alphas and opacity 1
// unless given): exact where the example is exact, within 0.005 where it
// rounds to two decimals; both steps.
TEST(BlendKernelF32, ColourComponentExamples) {
    const float twoThirdsLow = std::nextafter(2.0f / 3.0f, 0.0f);
    const float lowRatio = std::nextafter(69.0f / 89.0f, 0.0f);
    const float x = -1.0f;  // no exact claim for this channel: within 0.005 of `near`
    struct Case {
        std::int32_t mode;
        Rgbaf b, s;
        float opacity;
        Rgbaf exact;  // x where only `near` holds
        Rgbaf near;
    } cases[] = {
        {28, {0.2f, 0.2f, 0.2f, 1}, {1, 0, 0, 1}, 1, {twoThirdsLow, x, x, 1}, {0.667f, 0, 0, 1}},
        {29, {1, 0, 0, 1}, {0.2f, 0.2f, 0.2f, 1}, 1, {twoThirdsLow, x, x, 1}, {0.667f, 0, 0, 1}},
        {28, {0.8f, 0.8f, 0.8f, 1}, {0, 0, 1, 1}, 1, {lowRatio, lowRatio, x, 1}, {0.78f, 0.78f, 1, 1}},
        {29, {0, 0, 1, 1}, {0.8f, 0.8f, 0.8f, 1}, 1, {lowRatio, lowRatio, x, 1}, {0.78f, 0.78f, 1, 1}},
        {28, {0.5f, 0.5f, 0.5f, 1}, {1.5f, -0.5f, 0.5f, 1}, 1, {x, x, x, 1}, {0.85f, 0.31f, 0.58f, 1}},
        {27, {0.5f, 0.5f, 0.5f, 1}, {1, 0, 0, 1}, 1, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}},
        {26, {1, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 1}, 1, {0.3f, 0.3f, 0.3f, 1}, {0.3f, 0.3f, 0.3f, 1}},
        {29, {0.6f, 0.3f, 0.1f, 1}, {0.9f, 0.2f, 0.4f, 1}, 1, {x, x, x, 1}, {0.66f, 0.36f, 0.16f, 1}},
        {29, {0.6f, 0.3f, 0.1f, 1}, {0.9f, 0.2f, 0.4f, 1}, 0.5f, {x, x, x, 1}, {0.63f, 0.33f, 0.13f, 1}},
        {29, {0.6f, 0.3f, 0.1f, 0.5f}, {0.9f, 0.2f, 0.4f, 0.5f}, 1, {x, x, x, 0.75f}, {0.72f, 0.29f, 0.22f, 0.75f}},
        {28, {0.6f, 0.3f, 0.1f, 1}, {0.9f, 0.2f, 0.4f, 1}, 1, {x, x, x, 1}, {0.84f, 0.14f, 0.34f, 1}},
        {27, {0.6f, 0.3f, 0.1f, 1}, {0.9f, 0.2f, 0.4f, 1}, 1, {x, x, x, 1}, {0.69f, 0.27f, 0.0f, 1}},
        {26, {0.6f, 0.3f, 0.1f, 1}, {0.9f, 0.2f, 0.4f, 1}, 1, {x, x, x, 1}, {0.70f, 0.20f, 0.35f, 1}},
        {26, {0.6f, 0.3f, 0.1f, 0}, {0.9f, 0.2f, 0.4f, 0}, 1, {0.6f, 0.3f, 0.1f, 0}, {0.6f, 0.3f, 0.1f, 0}},
    };
    for (IsaLevel level : kernelBuilds())
        for (const Case& c : cases)
            for (std::size_t shift : {0, 4})
                for (PixelType type : kFloatTypes) {
                    auto lay = [&](Rgbaf p) { return layOf(type, p); };
                    const StoredFour out = blendFourStored(level, type, c.mode, c.b, c.s, c.opacity, shift);
                    const auto exact = lay(c.exact), near = lay(c.near);
                    float got[4];
                    std::memcpy(got, out[0].data(), 16);
                    for (int k = 0; k < 4; ++k) {
                        SCOPED_TRACE(::testing::Message() << isaLevelName(level) << ", mode " << c.mode << ", shift "
                                                          << shift << ", type " << int(type) << ", lane " << k);
                        if (exact[k] != x) {
                            EXPECT_EQ(got[k], exact[k]);
                        }
                        EXPECT_NEAR(got[k], near[k], 0.005f);
                    }
                }
}

// AlphaAdd and LuminescentPremul where their steps differ (worked examples):
// a NaN alpha sum, and ao = 0 from alphas outside 0..1.
TEST(BlendKernelF32, AlphaModeStepDifferences) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::int32_t mode;
        Rgbaf b, s;
        Rgbaf quad, pixel;
    } cases[] = {
        {34, {0.75f, 0.75f, 0.75f, 0.75f}, {0.25f, 0.25f, 0.25f, 0.5f}, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}},
        {34, {0.75f, 0.75f, 0.75f, 1}, {0.25f, 0.25f, 0.25f, 1}, {0.25f, 0.25f, 0.25f, 1}, {0.25f, 0.25f, 0.25f, 1}},
        {34, {0.75f, 0.75f, 0.75f, nan}, {0.25f, 0.25f, 0.25f, 0.5f}, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, nan}},
        {35, {0.5f, 0.25f, 0.125f, 2}, {0.3f, 0.3f, 0.3f, 2}, {0.5f, 0.25f, 0.125f, 0}, {-0.5f, -0.25f, -0.125f, 0}},
        {35, {0.5f, 0.25f, 0.125f, -1}, {0.3f, 0.3f, 0.3f, 0.5f}, {0.5f, 0.25f, 0.125f, 0},
         {0.25f, 0.125f, 0.0625f, 0}},
        {35, {0.5f, 0.25f, 0.125f, 0}, {0.3f, 0.3f, 0.3f, 0}, {0.5f, 0.25f, 0.125f, 0}, {0.5f, 0.25f, 0.125f, 0}},
    };
    for (IsaLevel level : kernelBuilds())
        for (const Case& c : cases)
            for (std::size_t shift : {0, 4})
                for (PixelType type : kFloatTypes) {
                    auto lay = [&](Rgbaf p) { return layOf(type, p); };
                    const StoredFour out = blendFourStored(level, type, c.mode, c.b, c.s, 1.0f, shift);
                    float got[4];
                    std::memcpy(got, out[0].data(), 16);
                    EXPECT_TRUE(sameBits(got, lay(shift == 0 ? c.quad : c.pixel).data()))
                        << isaLevelName(level) << ", mode " << c.mode << ", shift " << shift << ", type " << int(type);
                }
}

// The first of four equal pixels blended, in R, G, B, A.
Rgbaf blendFour(IsaLevel level, PixelType type, std::int32_t mode, Rgbaf b, Rgbaf s, float opacity,
                std::size_t shift) {
    return runFloatRowOf(type, level, mode, opacity, std::vector<Rgbaf>(4, b), std::vector<Rgbaf>(4, s),
                         shift == 0 ? FStep::Quad : FStep::Pixel4)[0];
}

// The remaining worked examples and edge cases of the float kernels, both
// steps, every build and float type: exact (NaN-aware) where the example is
// exact, else within the tolerance its digits give. A transparent black
// pixel stands for a source outside its bounds (the zero pixel).
TEST(BlendKernelF32, WorkedExamplesOfEveryFamily) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Rgbaf clear{0, 0, 0, 0}, hueB{0.2f, 0.5f, 0.8f, 1}, hueS{0.9f, 0.1f, 0.3f, 1};
    const float kOverlayTie = std::nextafter(std::nextafter(std::nextafter(0.1f, 1.0f), 1.0f), 1.0f);
    const float kAbove09 = std::nextafter(0.9f, 1.0f), kBelowThird = std::nextafter(1.0f / 3.0f, 0.0f);
    struct Case {
        std::int32_t mode;
        Rgbaf b, s;
        float opacity;
        Rgbaf want;
        float tolerance;  // 0: the same bits
    } cases[] = {
        // Darken and Lighten: over a transparent backdrop min(s, 1) and max(s, 0)
        // with alpha as; opaque pairs give min and max; opacity 0 keeps the
        // backdrop; a NaN top value reaches the output.
        {1, clear, {0.4f, 1.5f, -0.2f, 0.5f}, 1, {0.4f, 1, -0.2f, 0.5f}, 0},
        {8, clear, {0.4f, 1.5f, -0.2f, 0.5f}, 1, {0.4f, 1.5f, 0, 0.5f}, 0},
        {1, {0.25f, 0.75f, 0.5f, 1}, {0.75f, 0.25f, 0.5f, 1}, 1, {0.25f, 0.25f, 0.5f, 1}, 0},
        {8, {0.25f, 0.75f, 0.5f, 1}, {0.75f, 0.25f, 0.5f, 1}, 1, {0.75f, 0.75f, 0.5f, 1}, 0},
        {1, {0.3f, 0.6f, 0.9f, 0.5f}, {1, 0, 0.5f, 1}, 0, {0.3f, 0.6f, 0.9f, 0.5f}, 0},
        {8, {0.3f, 0.6f, 0.9f, 0.5f}, {nan, 0, 0.5f, 1}, 1, {nan, 0.3f, 0.5f, 1}, 0},
        // SoftLight over a transparent backdrop: the mid-grey fold, 0.25,
        // 0.375 and 0.70710677 for s = 0, 0.25, 1; s = 0.5 gives the folded
        // backdrop.
        {15, clear, {0, 0.25f, 1, 1}, 1, {0.25f, 0.375f, 0.70710677f, 1}, 0},
        {15, {0.25f, 0.75f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}, 1, {0.25f, 0.75f, 0.5f, 1}, 0},
        // AlphaAdd: a backdrop alpha above 1 at opacity 0 comes out as 1; over
        // a transparent backdrop the top pixel. LuminescentPremul: opacity 0
        // still adds s / ab; over a transparent backdrop at as = 0.5, exactly 2s.
        {34, {0.2f, 0.4f, 0.6f, 1.5f}, {0.9f, 0.9f, 0.9f, 1}, 0, {0.2f, 0.4f, 0.6f, 1}, 0},
        {34, clear, {0.3f, 0.6f, 0.9f, 0.5f}, 1, {0.3f, 0.6f, 0.9f, 0.5f}, 0},
        {35, {0.25f, 0.5f, 0.125f, 0.5f}, {0.1f, 0.2f, 0.3f, 1}, 0,
         {0.1f * 2 + 0.25f, 0.2f * 2 + 0.5f, 0.3f * 2 + 0.125f, 0.5f}, 0},
        {35, clear, {0.1f, 0.2f, 0.3f, 1}, 0.5f, {0.2f, 0.4f, 0.6f, 0.5f}, 0},
        {35, clear, clear, 1, clear, 0},
        // DarkerColor and LighterColor: both sources outside give 0; over a
        // transparent backdrop the top colour with alpha as.
        {6, clear, clear, 1, clear, 0},
        {13, clear, {0.3f, 0.6f, 0.9f, 1}, 0.5f, {0.3f, 0.6f, 0.9f, 0.5f}, 0},
        {6, {0.9f, 0.9f, 0.9f, 1}, {0.3f, 0.6f, 0.9f, 1}, 0, {0.9f, 0.9f, 0.9f, 1}, 0},
        // Classic modes: both alphas 0; a transparent backdrop (u = 1 and v = 1
        // channels); ao < 0 makes k = 0 (a negative term then gives −0);
        // results leave 0..1 unclamped.
        {4, clear, clear, 1, {1, 1, 1, 0}, 0},
        {11, clear, clear, 1, clear, 0},
        {22, clear, clear, 1, clear, 0},
        {4, clear, {0, 0.5f, 0.5f, 1}, 1, {0, 1, 1, 1}, 0},
        {11, clear, {1, 0.5f, 0.5f, 1}, 1, {1, 0, 0, 1}, 0},
        {22, clear, {0.3f, -0.6f, 0.9f, 1}, 1, {0.3f, 0.6f, 0.9f, 1}, 0},
        {4, {0.5f, 0.5f, 0.5f, 2}, {0.5f, 0.5f, 0.5f, 3}, 1, {1, 1, 1, -1}, 0},
        {11, {0.5f, 0.5f, 0.5f, 2}, {0.5f, 0.5f, 0.5f, 3}, 1, {-0.0f, -0.0f, -0.0f, -1}, 0},  // x = −2, times k = 0
        {22, {0.5f, 0.5f, 0.5f, 2}, {0.5f, 0.5f, 0.5f, 3}, 1, {0, 0, 0, -1}, 0},
        {4, {0, 0, 0, 0.5f}, {0, 0, 0, 0.1f}, 1, {-0.0101f, -0.0101f, -0.0101f, 0.55f}, 1e-4f},
        {11, {1, 1, 1, 0.5f}, {0.9f, 0.9f, 0.9f, 0.5f}, 1, {1.2121f, 1.2121f, 1.2121f, 0.75f}, 1e-4f},
        // Hue, Saturation, Color and Luminosity on the worked pixels, the tie
        // and clips, greys, a transparent backdrop and the translucent example.
        {26, hueB, hueS, 1, {0.8465f, 0.2465f, 0.3965f, 1}, 1e-4f},
        {27, hueB, hueS, 1, {0.119f, 0.519f, 0.919f, 1}, 1e-4f},
        {28, hueB, hueS, 1, {0.981f, 0.181f, 0.381f, 1}, 1e-4f},
        {29, hueB, hueS, 1, {0.119f, 0.419f, 0.719f, 1}, 1e-4f},
        {26, hueB, {0.8f, 0.8f, 0.2f, 1}, 1, {0.4978f, 0.4978f, 0, 1}, 1e-4f},
        {26, {0.9f, 0.1f, 0.3f, 1}, {0.5f, 0.5f, 0.5f, 1}, 1, {0.362f, 0.362f, 0.362f, 1}, 1e-4f},
        {26, {0.2f, 0.2f, 0.2f, 1}, hueS, 1, {0.2f, 0.2f, 0.2f, 1}, 1e-4f},
        {29, {0.9f, 0.1f, 0.3f, 1}, {1, 1, 1, 1}, 1, {1, 1, 1, 1}, 1e-4f},
        {28, {0.1f, 0.1f, 0.1f, 1}, {0, 0, 1, 1}, 1, {0, 0, 0.909f, 1}, 5e-4f},
        {26, {0.2f, 0.5f, 0.8f, 0.7f}, {0.9f, 0.1f, 0.3f, 0.6f}, 0.5f, {0.4516f, 0.3870f, 0.6358f, 0.79f}, 1e-4f},
        {26, clear, {0.9f, 0.1f, 0.3f, 0.6f}, 0.5f, {0.9f, 0.1f, 0.3f, 0.3f}, 0},
        {27, clear, {0.9f, 0.1f, 0.3f, 0.6f}, 0.5f, {0.9f, 0.1f, 0.3f, 0.3f}, 0},
        {28, clear, {0.9f, 0.1f, 0.3f, 0.6f}, 0.5f, {0.9f, 0.1f, 0.3f, 0.3f}, 0},
        {29, clear, {0.9f, 0.1f, 0.3f, 0.6f}, 0.5f, {0.9f, 0.1f, 0.3f, 0.3f}, 0},
        {29, {0.2f, 0.5f, 0.8f, 0.7f}, {0.9f, 0.1f, 0.3f, 0.6f}, 0, {0.2f, 0.5f, 0.8f, 0.7f}, 0},
        {28, clear, clear, 1, clear, 0},
        {26, clear, {0.9f, 0.2f, 0.4f, 0.5f}, 1, {0.9f, 0.2f, 0.4f, 0.5f}, 0},
        // Normal: half a top over an opaque backdrop; colours above 1 over a
        // transparent one; ao < 0 takes r = as.
        {0, {0.25f, 0.5f, 0.75f, 1}, {0.75f, 0, 0.25f, 0.5f}, 1, {0.5f, 0.25f, 0.5f, 1}, 0},
        {0, {2, 2, 2, 0}, {3, 3, 3, 1}, 1, {3, 3, 3, 1}, 0},
        {0, {0.5f, 0.5f, 0.5f, 2}, {1, 1, 1, 3}, 1, {2, 2, 2, -1}, 0},
        // Darken: c = (1e-9 − 1)·1 + 1 rounds to 0, so 0, not 5e-10.
        {1, {1e-9f, 1e-9f, 1e-9f, 1}, {5e-10f, 5e-10f, 5e-10f, 1}, 1, {0, 0, 0, 1}, 0},
        // The separable light modes over a transparent backdrop: the top pixel.
        {14, clear, {0.3f, 0.6f, 0.9f, 0.5f}, 1, {0.3f, 0.6f, 0.9f, 0.5f}, 0},
        {16, clear, {0.3f, 0.6f, 0.9f, 0.5f}, 1, {0.3f, 0.6f, 0.9f, 0.5f}, 0},
        {17, clear, {0.3f, 0.6f, 0.9f, 0.5f}, 1, {0.3f, 0.6f, 0.9f, 0.5f}, 0},
        {19, clear, {0.3f, 0.6f, 0.9f, 0.5f}, 1, {0.3f, 0.6f, 0.9f, 0.5f}, 0},
        // Overlay at b = 0.5 and HardLight at s = 0.5 take the second form:
        // three ulps above 0.1.
        {14, {0.5f, 0.5f, 0.5f, 1}, {0.1f, 0.1f, 0.1f, 1}, 1, {kOverlayTie, kOverlayTie, kOverlayTie, 1}, 0},
        {16, {0.1f, 0.1f, 0.1f, 1}, {0.5f, 0.5f, 0.5f, 1}, 1, {kOverlayTie, kOverlayTie, kOverlayTie, 1}, 0},
        // Classic modes: a negative ao; the v = 1 and u = 1 channels over a
        // transparent backdrop; a transparent top (one ulp above 0.9 in the
        // dodge; the k-bounded values); u = 1 reached at opacity 2; NaN colours
        // give X = 1, a NaN backdrop alpha k = 0.
        {4, {0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, -2}, 1, {1, 1, 1, -0.5f}, 0},
        {11, {0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, -2}, 1, {0, 0, 0, -0.5f}, 0},
        {22, {0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, -2}, 1, {0, 0, 0, -0.5f}, 0},
        {11, clear, {2, 2, 2, 0.5f}, 1, {2, 2, 2, 0.5f}, 0},
        {4, clear, {0, 0, 0, 1}, 1, {0, 0, 0, 1}, 0},
        {22, clear, {-0.3f, -0.3f, -0.3f, 0.5f}, 1, {0.3f, 0.3f, 0.3f, 0.5f}, 0},
        {11, {0.9f, 0.9f, 0.9f, 0.7f}, clear, 1, {kAbove09, kAbove09, kAbove09, 0.7f}, 0},
        {4, {-0.5f, -0.5f, -0.5f, 1}, clear, 1, {0, 0, 0, 1}, 0},
        {11, {2, 2, 2, 1}, clear, 1, {1, 1, 1, 1}, 0},
        {11, {3, 3, 3, 0.5f}, clear, 1, {2, 2, 2, 0.5f}, 0},
        {22, {-0.5f, -0.5f, -0.5f, 0.5f}, clear, 1, {0.5f, 0.5f, 0.5f, 0.5f}, 0},
        {4, {0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 1}, 2, {kBelowThird, kBelowThird, kBelowThird, 1.5f}, 0},
        {4, {nan, 0.75f, 0.75f, 1}, {0.5f, 0.5f, 0.5f, 1}, 1, {0, 0.5f, 0.5f, 1}, 0},
        {11, {0.25f, 0.25f, 0.25f, 1}, {nan, 0.5f, 0.5f, 1}, 1, {1, 0.5f, 0.5f, 1}, 0},
        {4, {0.5f, 0.5f, 0.5f, nan}, {0.5f, 0.5f, 0.5f, 1}, 1, {1, 1, 1, nan}, 0},
        {22, {nan, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}, 1, {nan, 0, 0, 1}, 0},
    };
    for (IsaLevel level : kernelBuilds())
        for (const Case& c : cases)
            for (std::size_t shift : {0, 4})
                for (PixelType type : kFloatTypes) {
                    const Rgbaf got = blendFour(level, type, c.mode, c.b, c.s, c.opacity, shift);
                    const float g[4] = {got.r, got.g, got.b, got.a}, w[4] = {c.want.r, c.want.g, c.want.b, c.want.a};
                    SCOPED_TRACE(::testing::Message() << isaLevelName(level) << ", mode " << c.mode << ", shift "
                                                      << shift << ", type " << int(type));
                    if (c.tolerance == 0) {
                        EXPECT_TRUE(sameBits(g, w)) << g[0] << " " << g[1] << " " << g[2] << " " << g[3];
                    } else {
                        for (int k = 0; k < 4; ++k) EXPECT_NEAR(g[k], w[k], c.tolerance) << "channel " << k;
                    }
                }
}

// Near luma ties the two steps may keep different colours: the worked
// pairs, each step's colour (exact, or within rounding of the kept pixel).
TEST(BlendKernelF32, NearLumaTiesKeepEachStepsChoice) {
    const Rgbaf b1{0, 0.3f, 0, 1}, s1{0.59f, 0, 1e-9f, 1};
    const Rgbaf b2{0.71119177f, 0.93644059f, 0.42210701f, 1}, s2{0.71185184f, 0.93678123f, 0.41847977f, 1};
    struct Case {
        std::int32_t mode;
        Rgbaf b, s, quad, pixel;
        float tolerance;
    } cases[] = {
        {6, b1, s1, s1, b1, 0},   // the 4-pixel d is 0: the top; the 1-pixel d is above 0: the backdrop
        {6, b2, s2, b2, s2, 1e-6f},  // the 4-pixel d is just above 0, the 1-pixel d exactly 0
        {13, b2, s2, s2, s2, 1e-6f},
    };
    for (IsaLevel level : kernelBuilds())
        for (const Case& c : cases)
            for (std::size_t shift : {0, 4})
                for (PixelType type : kFloatTypes) {
                    const Rgbaf got = blendFour(level, type, c.mode, c.b, c.s, 1.0f, shift);
                    const Rgbaf want = shift == 0 ? c.quad : c.pixel;
                    const float g[4] = {got.r, got.g, got.b, got.a}, w[4] = {want.r, want.g, want.b, want.a};
                    SCOPED_TRACE(::testing::Message() << isaLevelName(level) << ", mode " << c.mode << ", shift "
                                                      << shift << ", type " << int(type));
                    for (int k = 0; k < 4; ++k) {
                        if (c.tolerance == 0) EXPECT_EQ(g[k], w[k]) << "channel " << k;
                        else EXPECT_NEAR(g[k], w[k], c.tolerance) << "channel " << k;
                    }
                }
}

// The colour-component examples give the same bits from both steps unless a
// difference is named: Color over grey 0.5 (red and green two ulps, blue one
// ulp higher in the 1-pixel step) and Hue of the ordinary pair (green and
// blue one ulp higher).
TEST(BlendKernelF32, ColourComponentStepsDifferOnlyWhereNamed) {
    const Rgbaf pairB{0.6f, 0.3f, 0.1f, 1}, pairS{0.9f, 0.2f, 0.4f, 1};
    struct Case {
        std::int32_t mode;
        Rgbaf b, s;
        float opacity;
        int ulps[3];  // 1-pixel minus 4-pixel bits per colour channel
    } cases[] = {
        {28, {0.2f, 0.2f, 0.2f, 1}, {1, 0, 0, 1}, 1, {0, 0, 0}},
        {29, {1, 0, 0, 1}, {0.2f, 0.2f, 0.2f, 1}, 1, {0, 0, 0}},
        {28, {0.8f, 0.8f, 0.8f, 1}, {0, 0, 1, 1}, 1, {0, 0, 0}},
        {29, {0, 0, 1, 1}, {0.8f, 0.8f, 0.8f, 1}, 1, {0, 0, 0}},
        {28, {0.5f, 0.5f, 0.5f, 1}, {1.5f, -0.5f, 0.5f, 1}, 1, {2, 2, 1}},
        {27, {0.5f, 0.5f, 0.5f, 1}, {1, 0, 0, 1}, 1, {0, 0, 0}},
        {26, {1, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 1}, 1, {0, 0, 0}},
        {29, pairB, pairS, 1, {0, 0, 0}},
        {29, pairB, pairS, 0.5f, {0, 0, 0}},
        {29, {0.6f, 0.3f, 0.1f, 0.5f}, {0.9f, 0.2f, 0.4f, 0.5f}, 1, {0, 0, 0}},
        {28, pairB, pairS, 1, {0, 0, 0}},
        {27, pairB, pairS, 1, {0, 0, 0}},
        {26, pairB, pairS, 1, {0, 1, 1}},
    };
    for (IsaLevel level : kernelBuilds())
        for (const Case& c : cases)
            for (PixelType type : kFloatTypes) {
                const Rgbaf quad = blendFour(level, type, c.mode, c.b, c.s, c.opacity, 0);
                const Rgbaf pixel = blendFour(level, type, c.mode, c.b, c.s, c.opacity, 4);
                const float q[3] = {quad.r, quad.g, quad.b}, p[3] = {pixel.r, pixel.g, pixel.b};
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(std::int64_t(bitsOf(p[k])) - std::int64_t(bitsOf(q[k])), c.ulps[k])
                        << isaLevelName(level) << ", mode " << c.mode << ", type " << int(type) << ", channel " << k
                        << ": " << q[k] << " / " << p[k];
                EXPECT_EQ(bitsOf(quad.a), bitsOf(pixel.a));
            }
}

// A destination image of kStreamingStoreBytes or more takes streaming stores
// in the 4-pixel runs: the same bits as a small image's. The view declares
// a tall image; only the area's rows exist (the kernel touches nothing else).
TEST(BlendKernelF32, LargeDestinationsStoreTheSameBits) {
    constexpr std::int32_t n = 23, rows = 5;
    constexpr std::size_t rowBytes = 16 * n;
    const std::int32_t tall = std::int32_t(kStreamingStoreBytes / std::int64_t(rowBytes)) + 1;
    std::mt19937 rng(12);
    for (IsaLevel level : kernelBuilds())
        for (PixelType type : kFloatTypes)
            for (std::int32_t mode : {0, 2, 31})
                for (std::size_t srcShift : {0u, 4u}) {
                    SCOPED_TRACE(::testing::Message() << isaLevelName(level) << ", type " << int(type) << ", mode "
                                                      << mode << ", source shift " << srcShift);
                    RowBuffer bb(rowBytes * rows, srcShift), sb(rowBytes * rows, srcShift), small(rowBytes * rows, 0),
                        large(rowBytes * rows, 0);
                    for (std::size_t i = 0; i < 4 * n * rows; ++i) {
                        const float bv = special(rng), sv = special(rng);
                        std::memcpy(bb.data() + 4 * i, &bv, 4);
                        std::memcpy(sb.data() + 4 * i, &sv, 4);
                    }
                    const Rect area{0, 0, n, rows};
                    ImageView bv, sv, dSmall, dLarge;
                    bv.bounds = sv.bounds = dSmall.bounds = area;
                    dLarge.bounds = Rect{0, 0, n, tall};
                    bv.rowBytes = sv.rowBytes = dSmall.rowBytes = dLarge.rowBytes = std::int64_t(rowBytes);
                    bv.pixels = bb.data();
                    sv.pixels = sb.data();
                    dSmall.pixels = small.data();
                    dLarge.pixels = large.data();
                    Progress progress;
                    ASSERT_TRUE(blendEntries(level)->entries[int(type)](dSmall, bv, sv, area, progress, mode, 0.7f));
                    ASSERT_TRUE(blendEntries(level)->entries[int(type)](dLarge, bv, sv, area, progress, mode, 0.7f));
                    EXPECT_EQ(std::memcmp(small.data(), large.data(), rowBytes * rows), 0);
                }
}

}  // namespace
}  // namespace OV::Image
