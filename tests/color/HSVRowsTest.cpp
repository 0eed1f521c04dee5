// HSV rows of every build against scalar models, against each other and
// against the portable path; identity, grey and store rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "HSVTestSupport.h"
#include "image/Exception.h"

namespace OV::Image {
namespace {

using namespace hsvtest;

#define SKIP_UNLESS_AVAILABLE(build) \
    if (!buildAvailable(build)) continue

// Parameters that reach every branch: the effect's and the identity setting,
// wraps of both kinds, sectors outside 0..5, NaN, infinities and overflow;
// no saturation (the integer builds' grey path) with any hue and value.
const std::vector<HsvccParams>& edgeParams() {
    static const std::vector<HsvccParams> params = {
        {0.0f, 0.0f, 1.0f},       {0.0f, 1.0f, 1.0f},      {1.0f / 3, 1.0f, 1.0f},  {-1.0f / 3, 1.0f, 1.0f},
        {0.5f, 0.5f, 0.75f},      {1.5f, 1.0f, 1.0f},      {2.75f, 1.2f, 0.9f},     {-0.9f, 2.0f, 1.5f},
        {0.1f, -0.5f, 1.0f},      {NAN, 1.0f, 1.0f},       {0.0f, INFINITY, 1.0f},  {0.25f, 1.0f, 1e10f},
        {0.0f, 0.0f, NAN},        {-3.5f, 0.7f, 0.8f},     {1.0f, 1.0f, 1.0f},      {-1.0f, 0.3f, -0.5f},
        {0.999999f, 1.0f, 1.0f},  {-0.0f, 1.0f, 2.0f},     {5e9f, 1.0f, 1.0f},      {0.0f, 1.0f, INFINITY},
        {NAN, 0.0f, 1.0f},        {INFINITY, -0.0f, 0.5f}, {5e9f, 0.0f, 1e10f},     {0.3f, 0.0f, -2.0f},
        {0.7f, -0.0f, INFINITY},
    };
    return params;
}

HsvccParams randomParams(std::mt19937& rng) {
    std::uniform_real_distribution<float> hue(-1.5f, 3.0f), factor(-0.5f, 2.5f);
    return {hue(rng), factor(rng), factor(rng)};
}

// NaN samples of float images made canonical, so that storages compare with memcmp.
void canonicalNaNs(TestImage& img) {
    if (sampleTypeOf(img.type()) != SampleType::F32) return;
    const Rect b = img.bounds();
    for (std::int32_t y = b.y0; y < b.y1; ++y)
        for (std::int32_t x = b.x0; x < b.x1; ++x)
            for (int c = 0; c < 4; ++c) {
                float v;
                std::memcpy(&v, img.at(x, y) + 4 * c, 4);
                if (std::isnan(v)) {
                    const std::uint32_t q = 0x7FC00000u;
                    std::memcpy(img.at(x, y) + 4 * c, &q, 4);
                }
            }
}

// Every build on random images: destination and source offsets 0..15, widths
// 0..40, padded and bottom-up rows, an area one pixel inside the bounds.
TEST(HsvRows, MatchScalarModelsForEveryTypeAndBuild) {
    std::mt19937 rng(1234);
    for (PixelType t : kAllTypes) {
        for (IsaLevel build : kAllBuilds) {
            SKIP_UNLESS_AVAILABLE(build);
            SCOPED_TRACE(std::string(typeName(t)) + " " + isaLevelName(build));
            int run = 0;
            for (int dOff = 0; dOff < 16; ++dOff)
                for (int sOff = 0; sOff < 16; ++sOff, ++run) {
                    const int width = (dOff * 16 + sOff) % 41;
                    const int rows = 1 + run % 3;
                    const Rect bounds{-7, 3, -7 + width + 2, 3 + rows + 2};
                    const Rect area{bounds.x0 + 1, bounds.y0 + 1, bounds.x1 - 1, bounds.y1 - 1};
                    const bool upD = run % 5 == 1, upS = run % 7 == 2;
                    TestImage src(t, bounds, sOff, run % 13, upS);
                    TestImage dst(t, bounds, dOff, run % 11, upD);
                    TestImage expect(t, bounds, dOff, run % 11, upD);
                    src.fillRandom(rng, true, run % 4 == 0);
                    dst.fillBytes(0xA5);
                    expect.fillBytes(0xA5);
                    const auto& edges = edgeParams();
                    const HsvccParams p = run % 2 ? edges[std::size_t(run / 2) % edges.size()] : randomParams(rng);
                    runBuild(t, build, dst.view(), src.view(), area, p);
                    modelRows(t, build, expect, src, area, p);
                    canonicalNaNs(dst);
                    canonicalNaNs(expect);
                    ASSERT_TRUE(dst.region() == expect.region())
                        << "dOff " << dOff << " sOff " << sOff << " width " << width << " params " << p.hueShift
                        << "," << p.saturationFactor << "," << p.valueFactor;
                }
        }
    }
}

// 8-bit colours that random bytes almost never give: greys (d = 0, black
// included), ties of two channels, a channel at 0 or 255. Settings on both
// sides of the bounds of the 8-bit quads' shortcuts (hue shift in [0, 1),
// (1 + |saturation|) * |value| up to 2^20), every SIMD build, against its model.
TEST(HsvRows, EightBitGreysAndTiesMatchScalarModels) {
    const int levels[] = {0, 1, 2, 127, 128, 254, 255};
    const int colours = 7 * 7 * 7;
    const HsvccParams params[] = {
        {0.2f, 0.7f, 0.9f},   {-0.0f, 0.5f, 1.0f},       {0.999999f, 1.0f, 1.0f},  {0.0f, -2.0f, 3.0f},
        {0.5f, 1.0f, 524288.0f}, {0.5f, 1.0f, 524352.0f}, {0.5f, -3.0f, -262144.0f}, {0.3f, 1e-30f, 1e30f},
        {-0.25f, 0.7f, 0.9f}, {1.0f, 0.7f, 0.9f},        {NAN, 0.7f, 0.9f},        {0.2f, INFINITY, 0.9f},
        {0.2f, 0.7f, NAN},
    };
    std::mt19937 rng(21);
    for (PixelType t : {PixelType::ARGB_U8, PixelType::BGRA_U8, PixelType::RGBA_U8}) {
        const Layout L = layoutOf(t);
        for (IsaLevel build : kSimdBuilds) {
            SKIP_UNLESS_AVAILABLE(build);
            SCOPED_TRACE(std::string(typeName(t)) + " " + isaLevelName(build));
            const Rect bounds{0, 0, colours, 2};  // runs of two quads, one quad and single pixels
            TestImage src(t, bounds, 0, 0, false), dst(t, bounds, 0, 0, false), expect(t, bounds, 0, 0, false);
            for (int y = 0; y < 2; ++y)
                for (int k = 0; k < colours; ++k) {
                    std::uint8_t* px = src.at(y ? colours - 1 - k : k, y);
                    px[L.r] = std::uint8_t(levels[k % 7]);
                    px[L.g] = std::uint8_t(levels[k / 7 % 7]);
                    px[L.b] = std::uint8_t(levels[k / 49]);
                    px[L.a] = std::uint8_t(rng());
                }
            for (const HsvccParams& p : params) {
                runBuild(t, build, dst.view(), src.view(), bounds, p);
                modelRows(t, build, expect, src, bounds, p);
                ASSERT_TRUE(dst.region() == expect.region())
                    << "params " << p.hueShift << "," << p.saturationFactor << "," << p.valueFactor;
            }
        }
    }
}

// SSSE3 differs from SSE2 only in how 8-bit pixels are transposed.
TEST(HsvRows, Ssse3WritesExactlyTheBytesOfSse2) {
    if (!buildAvailable(IsaLevel::SSSE3)) GTEST_SKIP() << "no SSSE3";
    std::mt19937 rng(99);
    for (PixelType t : kAllTypes) {
        SCOPED_TRACE(typeName(t));
        for (int run = 0; run < 120; ++run) {
            const int width = run % 41;
            const Rect bounds{0, 0, width, 2};
            TestImage src(t, bounds, run % 16, run % 5, false);
            TestImage a(t, bounds, (run * 7) % 16, 3, run % 3 == 0);
            TestImage b(t, bounds, (run * 7) % 16, 3, run % 3 == 0);
            src.fillRandom(rng, true, true, -2.0f, 3.0f);
            const auto& edges = edgeParams();
            const HsvccParams p = run % 2 ? edges[std::size_t(run / 2) % edges.size()] : randomParams(rng);
            runBuild(t, IsaLevel::SSE2, a.view(), src.view(), bounds, p);
            runBuild(t, IsaLevel::SSSE3, b.view(), src.view(), bounds, p);
            ASSERT_TRUE(a.region() == b.region()) << "run " << run;
        }
    }
}

// Every U8 byte, every 16-bit value and U15 up to 32768 survive both kinds
// of step unchanged under the identity setting; U15 above 32768 becomes 32768
// in the colour samples, and in alpha only where a 4-pixel step ran.
TEST(HsvRows, IdentityReturnsEverySample) {
    const HsvccParams identity{0.0f, 1.0f, 1.0f};
    for (PixelType t : kAllTypes) {
        const SampleType st = sampleTypeOf(t);
        const int count = st == SampleType::U8 ? 256 : st == SampleType::F32 ? 1024 : 65536;
        const int width = count / 4;
        for (IsaLevel build : kAllBuilds) {
            SKIP_UNLESS_AVAILABLE(build);
            SCOPED_TRACE(std::string(typeName(t)) + " " + isaLevelName(build));
            const Rect bounds{0, 0, width, 1};
            for (int dOff : {0, 4}) {  // all 4-pixel steps, or (for float) none
                TestImage src(t, bounds, 0, 0, false), dst(t, bounds, dOff, 0, false);
                std::mt19937 rng(5);
                for (int i = 0; i < count; ++i) {
                    std::uint8_t* px = src.at(i / 4, 0);
                    if (st == SampleType::F32) {
                        const float v = std::uniform_real_distribution<float>(-3.0f, 3.0f)(rng);
                        std::memcpy(px + 4 * (i % 4), &v, 4);
                    } else {
                        setSample(t, px, i % 4, i);
                    }
                }
                runBuild(t, build, dst.view(), src.view(), bounds, identity);
                const Layout L = layoutOf(t);
                const bool quads = build != IsaLevel::Portable && dOff == 0;
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < 4; ++c) {
                        double want = sampleValue(t, src.at(x, 0), c);
                        if (st == SampleType::U15 && want > 32768 && (c != L.a || quads)) want = 32768;
                        ASSERT_EQ(want, sampleValue(t, dst.at(x, 0), c)) << "x " << x << " c " << c;
                    }
            }
        }
    }
}

// The effect's setting: every pixel becomes (max, max, max) with alpha kept.
TEST(HsvRows, SaturationZeroTurnsEveryPixelGreyAtItsValue) {
    const HsvccParams grey{0.0f, 0.0f, 1.0f};
    std::mt19937 rng(7);
    for (PixelType t : kAllTypes) {
        for (IsaLevel build : kAllBuilds) {
            SKIP_UNLESS_AVAILABLE(build);
            SCOPED_TRACE(std::string(typeName(t)) + " " + isaLevelName(build));
            for (int dOff : {0, 4, 9}) {
                const Rect bounds{0, 0, 37, 3};
                TestImage src(t, bounds, 0, 0, false), dst(t, bounds, dOff, 8, false);
                src.fillRandom(rng, false, false, -0.5f, 1.5f);
                runBuild(t, build, dst.view(), src.view(), bounds, grey);
                const Layout L = layoutOf(t);
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < 37; ++x) {
                        const std::uint8_t* s = src.at(x, y);
                        const std::uint8_t* d = dst.at(x, y);
                        const double mx = std::max({sampleValue(t, s, L.r), sampleValue(t, s, L.g), sampleValue(t, s, L.b)});
                        ASSERT_EQ(mx, sampleValue(t, d, L.r)) << x << "," << y;
                        ASSERT_EQ(mx, sampleValue(t, d, L.g)) << x << "," << y;
                        ASSERT_EQ(mx, sampleValue(t, d, L.b)) << x << "," << y;
                        ASSERT_EQ(sampleValue(t, s, L.a), sampleValue(t, d, L.a)) << x << "," << y;
                    }
            }
        }
    }
}

// No saturation over float pixels where the grey shortcut would be wrong:
// an infinite colour sample makes s NaN (S = 0 * NaN), a hugely negative one
// next to a tiny maximum overflows s; such quads keep the full arithmetic,
// finite non-negative ones do not need it. Every build against its model.
TEST(HsvRows, SaturationZeroFloatQuadsWithInfinitiesAndOverflow) {
    const float specials[] = {INFINITY, -INFINITY, NAN, -3e38f, -0.0f, 0.5f};
    for (PixelType t : {PixelType::RGBA_F32, PixelType::ARGB_F32})
        for (IsaLevel build : kAllBuilds) {
            SKIP_UNLESS_AVAILABLE(build);
            SCOPED_TRACE(std::string(typeName(t)) + " " + isaLevelName(build));
            const Layout L = layoutOf(t);
            const Rect bounds{0, 0, 4 * 6 * 3, 1};  // one quad per special and colour plane
            TestImage src(t, bounds, 0, 0, false), dst(t, bounds, 0, 0, false), expect(t, bounds, 0, 0, false);
            for (int x = 0; x < bounds.x1; ++x) {
                std::uint8_t* px = src.at(x, 0);
                for (int c = 0; c < 4; ++c) setSample(t, px, c, c == L.a ? 0.75 : 1e-39 * (1 + x % 3));
                if (x % 4 == 1) {  // one pixel of each quad carries the special
                    const int q = x / 4;
                    setSample(t, px, q % 3 == 0 ? L.r : q % 3 == 1 ? L.g : L.b, double(specials[q / 3]));
                }
            }
            for (const HsvccParams& p : {HsvccParams{0.0f, 0.0f, 1.0f}, HsvccParams{0.3f, -0.0f, 2.0f}}) {
                runBuild(t, build, dst.view(), src.view(), bounds, p);
                modelRows(t, build, expect, src, bounds, p);
                canonicalNaNs(dst);
                canonicalNaNs(expect);
                ASSERT_TRUE(dst.region() == expect.region()) << p.hueShift << "," << p.saturationFactor;
            }
        }
}

// The effect's own road over every 8-bit colour: each becomes the grey of its
// largest channel, alpha kept, in both kinds of step of every build.
TEST(HsvRows, EffectSettingOverEveryEightBitColour) {
    const HsvccParams grey{0.0f, 0.0f, 1.0f};
    const PixelType t = PixelType::ARGB_U8;
    const Rect bounds{0, 0, 65536, 1};  // one red value per pass: every green and blue
    for (IsaLevel build : kAllBuilds) {
        SKIP_UNLESS_AVAILABLE(build);
        SCOPED_TRACE(isaLevelName(build));
        for (int dOff : {0, 1}) {  // aligned rows run 4-pixel steps; offset 1 never does
            TestImage src(t, bounds, 0, 0, false), dst(t, bounds, dOff, 0, false);
            for (int red = 0; red < 256; ++red) {
                for (int i = 0; i < 65536; ++i) {
                    std::uint8_t* px = src.at(i, 0);
                    px[0] = std::uint8_t(i * 7), px[1] = std::uint8_t(red), px[2] = std::uint8_t(i >> 8), px[3] = std::uint8_t(i);
                }
                runBuild(t, build, dst.view(), src.view(), bounds, grey);
                for (int i = 0; i < 65536; ++i) {
                    const std::uint8_t* px = dst.at(i, 0);
                    const int mx = std::max({red, i >> 8, i & 255});
                    if (px[0] != std::uint8_t(i * 7) || px[1] != mx || px[2] != mx || px[3] != mx)
                        FAIL() << "rgb " << red << "," << (i >> 8) << "," << (i & 255) << " offset " << dOff;
                }
            }
        }
    }
}

// Parameters within a useful range: a 4-pixel result is the portable one or
// one unit above it (rounding against truncation); float within 4e-6.
TEST(HsvRows, SimdAgreesWithPortableWithinOneUnit) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> hue(-1.0f, 0.999f), unit(0.0f, 1.0f);
    for (PixelType t : kAllTypes) {
        const bool isFloat = sampleTypeOf(t) == SampleType::F32;
        for (IsaLevel build : kSimdBuilds) {
            SKIP_UNLESS_AVAILABLE(build);
            SCOPED_TRACE(std::string(typeName(t)) + " " + isaLevelName(build));
            for (int run = 0; run < 40; ++run) {
                const Rect bounds{0, 0, 40, 4};
                TestImage src(t, bounds, 0, 0, false), simd(t, bounds, 0, 0, false), port(t, bounds, 0, 0, false);
                src.fillRandom(rng, false, false, 0.0f, 1.0f);
                const HsvccParams p{hue(rng), unit(rng), unit(rng)};
                runBuild(t, build, simd.view(), src.view(), bounds, p);
                runBuild(t, IsaLevel::Portable, port.view(), src.view(), bounds, p);
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 40; ++x)
                        for (int c = 0; c < 4; ++c) {
                            const double diff = sampleValue(t, simd.at(x, y), c) - sampleValue(t, port.at(x, y), c);
                            if (isFloat) ASSERT_LE(std::fabs(diff), 4e-6) << x << "," << y << " c " << c;
                            else ASSERT_TRUE(diff == 0 || diff == 1) << x << "," << y << " c " << c << " diff " << diff;
                        }
            }
        }
    }
}

// Rows whose pixels all go through the one-pixel step match the portable
// path exactly: narrow rows, and float destinations never 16-byte aligned.
TEST(HsvRows, OnePixelStepsMatchPortableExactly) {
    std::mt19937 rng(13);
    for (PixelType t : kAllTypes) {
        for (IsaLevel build : kSimdBuilds) {
            SKIP_UNLESS_AVAILABLE(build);
            SCOPED_TRACE(std::string(typeName(t)) + " " + isaLevelName(build));
            const bool isFloat = sampleTypeOf(t) == SampleType::F32;
            const int width = isFloat ? 33 : 3;
            const Rect bounds{0, 0, width, 5};
            for (int run = 0; run < 30; ++run) {
                TestImage src(t, bounds, 1, 0, false);
                TestImage simd(t, bounds, 4, isFloat ? 16 : 1, false), port(t, bounds, 4, isFloat ? 16 : 1, false);
                src.fillRandom(rng, true, true);
                const auto& edges = edgeParams();
                const HsvccParams p = run % 2 ? edges[std::size_t(run / 2) % edges.size()] : randomParams(rng);
                runBuild(t, build, simd.view(), src.view(), bounds, p);
                runBuild(t, IsaLevel::Portable, port.view(), src.view(), bounds, p);
                for (int y = 0; y < 5; ++y)
                    for (int x = 0; x < width; ++x)
                        ASSERT_TRUE(samePixel(t, simd.at(x, y), port.at(x, y))) << x << "," << y << " run " << run;
            }
        }
    }
}

// Overflow saturates (a value past the top never wraps to 0): a huge value
// factor stores the maximum; NaN stores 0; negative results store 0. Both
// kinds of step, every build.
TEST(HsvRows, IntegerStoresSaturate) {
    for (PixelType t : kAllTypes) {
        const SampleType st = sampleTypeOf(t);
        if (st == SampleType::F32) continue;
        const double top = sampleUnit(st);
        for (IsaLevel build : kAllBuilds) {
            SKIP_UNLESS_AVAILABLE(build);
            SCOPED_TRACE(std::string(typeName(t)) + " " + isaLevelName(build));
            const Layout L = layoutOf(t);
            struct Case {
                HsvccParams p;
                double want;
            };
            for (const Case& k : {Case{{0.0f, 1.0f, 1e10f}, top}, Case{{0.0f, 1.0f, INFINITY}, top},
                                  Case{{0.0f, 1.0f, 5e4f}, top}, Case{{0.0f, 1.0f, NAN}, 0.0},
                                  Case{{0.0f, 1.0f, -3.0f}, 0.0}, Case{{0.0f, 1.0f, -1e10f}, 0.0}}) {
                const Rect bounds{0, 0, 5, 1};  // one 4-pixel step, one single pixel
                TestImage src(t, bounds, 0, 0, false), dst(t, bounds, 0, 0, false);
                for (int x = 0; x < 5; ++x) {
                    setSample(t, src.at(x, 0), L.r, top / 2);
                    setSample(t, src.at(x, 0), L.g, top / 2);
                    setSample(t, src.at(x, 0), L.b, top / 2);
                    setSample(t, src.at(x, 0), L.a, top / 3);
                }
                runBuild(t, build, dst.view(), src.view(), bounds, k.p);
                for (int x = 0; x < 5; ++x) {
                    EXPECT_EQ(k.want, sampleValue(t, dst.at(x, 0), L.r)) << "value " << k.p.valueFactor << " x " << x;
                    EXPECT_EQ(k.want, sampleValue(t, dst.at(x, 0), L.b)) << "value " << k.p.valueFactor << " x " << x;
                }
            }
        }
    }
}

// Source and destination the same buffer give what separate buffers give.
TEST(HsvRows, InPlaceEqualsOutOfPlace) {
    std::mt19937 rng(17);
    for (PixelType t : kAllTypes) {
        for (IsaLevel build : kAllBuilds) {
            SKIP_UNLESS_AVAILABLE(build);
            SCOPED_TRACE(std::string(typeName(t)) + " " + isaLevelName(build));
            for (int off : {0, 3, 8}) {
                const Rect bounds{2, 2, 31, 6};
                TestImage src(t, bounds, off, 5, false), out(t, bounds, off, 5, false), inplace(t, bounds, off, 5, false);
                src.fillRandom(rng, true, true);
                inplace.copyPixels(src);
                const HsvccParams p = randomParams(rng);
                runBuild(t, build, out.view(), src.view(), bounds, p);
                runBuild(t, build, inplace.view(), inplace.view(), bounds, p);
                for (int y = bounds.y0; y < bounds.y1; ++y)
                    for (int x = bounds.x0; x < bounds.x1; ++x)
                        ASSERT_TRUE(samePixel(t, out.at(x, y), inplace.at(x, y))) << x << "," << y;
            }
        }
    }
}

// A float destination view declaring kStreamingStoreBytes or more (only the
// area's rows exist) takes streaming stores in its quads: the same bits as a
// small image's, in every mode (identity, grey, general).
TEST(HsvRows, LargeFloatDestinationsStoreTheSameBits) {
    std::mt19937 rng(23);
    for (PixelType t : {PixelType::RGBA_F32, PixelType::ARGB_F32}) {
        for (IsaLevel build : kSimdBuilds) {
            SKIP_UNLESS_AVAILABLE(build);
            for (const HsvccParams& p : {HsvccParams{0.0f, 1.0f, 1.0f}, HsvccParams{0.0f, 0.0f, 1.0f}, randomParams(rng)})
                for (int off : {0, 4}) {
                    SCOPED_TRACE(std::string(typeName(t)) + " " + isaLevelName(build) + " offset " + std::to_string(off));
                    const Rect bounds{0, 0, 23, 5};
                    TestImage src(t, bounds, off, 0, false), small(t, bounds, 0, 0, false), large(t, bounds, 0, 0, false);
                    src.fillRandom(rng, true, true);
                    ImageView tall = large.view();
                    tall.bounds.y1 = std::int32_t(kStreamingStoreBytes / tall.rowBytes) + 1;
                    runBuild(t, build, small.view(), src.view(), bounds, p);
                    runBuild(t, build, tall, src.view(), bounds, p);
                    EXPECT_EQ(small.region(), large.region());
                }
        }
    }
}

// A band with streaming stores cancelled mid-way (the report after row 32
// throws): the rows written hold the bits the whole band gives them, the rest
// stay untouched.
TEST(HsvRows, CancelledStreamingBandKeepsTheRowsWritten) {
    struct Cancel : Progress {
        void update(std::int64_t done, std::int64_t) override {
            if (done == 32) throw Interrupted();
        }
    };
    std::mt19937 rng(29);
    for (PixelType t : {PixelType::RGBA_F32, PixelType::ARGB_F32}) {
        for (IsaLevel build : kSimdBuilds) {
            SKIP_UNLESS_AVAILABLE(build);
            SCOPED_TRACE(std::string(typeName(t)) + " " + isaLevelName(build));
            const Rect bounds{0, 0, 23, 40};
            TestImage src(t, bounds, 0, 0, false), whole(t, bounds, 0, 0, false), cut(t, bounds, 0, 0, false);
            src.fillRandom(rng, true, true);
            cut.fillBytes(0x5A);
            ImageView tall = cut.view();
            tall.bounds.y1 = std::int32_t(kStreamingStoreBytes / tall.rowBytes) + 1;
            const HsvccParams p = randomParams(rng);
            runBuild(t, build, whole.view(), src.view(), bounds, p);
            Cancel cancel;
            EXPECT_THROW(runBuild(t, build, tall, src.view(), bounds, p, cancel), Interrupted);
            for (int y = bounds.y0; y < bounds.y1; ++y)
                for (int x = bounds.x0; x < bounds.x1; ++x) {
                    if (y <= 32)
                        ASSERT_EQ(0, std::memcmp(whole.at(x, y), cut.at(x, y), pixelSize(t))) << x << "," << y;
                    else
                        for (std::size_t k = 0; k < pixelSize(t); ++k) ASSERT_EQ(0x5A, cut.at(x, y)[k]) << x << "," << y;
                }
        }
    }
}

}  // namespace
}  // namespace OV::Image
