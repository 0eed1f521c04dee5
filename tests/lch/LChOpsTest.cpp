// The operations' worked examples, the rules by which both steps give one
// answer (so a result never depends on where the image lies in memory), and
// the frame: entries 12-15, progress, cancel, clipping and zero pixels,
// identities, source margins, in-place use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "image/color/LChMath.h"
#include "tests/lch/LChTestSupport.h"

namespace OV::Image::lchtest {
namespace {

using Pixel = std::vector<double>;

// A row of four equal pixels through the 1-pixel step alone (destination one
// byte past a 16-byte boundary, which it never reaches) and through one
// 4-pixel step (everything aligned). Answers both results for pixel 0.
struct Paths {
    Pixel one, four;
};
// Pass 0 puts the destination one byte off, so no pixel starts on a 16-byte boundary and only the
// 1-pixel step runs. Pass 1 aligns it, so the row is one 4-pixel step. Sources stay aligned in
// both passes, and every run must return true.
Paths runPaths(Op op, PixelType t, IsaLevel build, const Pixel& first, const Pixel& second, const LChRange& range,
               const AdjustArgs& adjust = {}) {
    Paths out;
    for (int pass = 0; pass < 2; ++pass) {
        const Rect b{0, 0, 4, 1};
        // The third TestImage argument is the byte offset of the pixel data, 1 in pass 0.
        TestImage dst(t, b, pass == 0 ? 1 : 0), f(t, b), s(t, b);
        double fp[4], sp[4];
        for (int c = 0; c < 4; ++c) {
            fp[c] = first[c];
            sp[c] = second[c];
        }
        for (int x = 0; x < 4; ++x) {
            f.setPixel(x, 0, fp);
            s.setPixel(x, 0, sp);
        }
        Progress quiet;
        EXPECT_TRUE(runOp(op, t, build, dst.view(), f.view(), s.view(), b, quiet, range, adjust));
        Pixel& r = pass == 0 ? out.one : out.four;
        for (int c = 0; c < 4; ++c) r.push_back(sampleValue(t, dst.at(0, 0), c));
        // Every pixel of the row took the same path and gives the same result.
        for (int x = 1; x < 4; ++x)
            for (int c = 0; c < 4; ++c) {
                const double v = sampleValue(t, dst.at(x, 0), c);
                // Equal inputs through one path must give equal samples. Two NaNs count as equal,
                // since NaN never compares equal to itself.
                EXPECT_TRUE(v == r[c] || (std::isnan(v) && std::isnan(r[c])));
            }
    }
    return out;
}

// The pixels of two images of one layout, byte for byte.
bool samePixels(const TestImage& a, const TestImage& b) {
    const Rect r = a.bounds();
    for (std::int32_t y = r.y0; y < r.y1; ++y)
        for (std::int32_t x = r.x0; x < r.x1; ++x)
            if (std::memcmp(a.at(x, y), b.at(x, y), a.pixelBytes()) != 0) return false;
    return true;
}

// Only the builds that buildAvailable reports for this machine are tested.
std::vector<IsaLevel> builds() {
    std::vector<IsaLevel> v;
    for (IsaLevel b : kBuilds)
        if (buildAvailable(b)) v.push_back(b);
    return v;
}

// A range whose weight for black (H 0.5, C 0, L 0) is exactly `target`:
// lightness from delta up, softness 1, so s = -delta^2 / 2 on that axis.
LChRange blackAt(float target, float tolerance = 0.0f) {
    const float estimate = std::sqrt(-2.0f * std::log(target));
    float up = estimate, down = estimate;
    for (int k = 0; k < 4000; ++k) {
        for (float cand : {up, down}) {
            const LChRange r{{0.4f, -1.0f, cand}, {0.6f, 1.0f, 2.0f}, {1.0f, 1.0f, 1.0f}};
            const RangeKernelParams p = makeRangeKernelParams(r);
            alignas(16) float v[4] = {0.5f, 0.0f, 0.0f, 0.0f};
            if (std::fabs(RangeWeight(&p, v) - target) <= tolerance) return r;
        }
        up = std::nextafter(up, 10.0f);
        down = std::nextafter(down, 0.0f);
    }
    ADD_FAILURE() << "no lightness bound gives the weight " << target;
    return LChRange{};
}

TEST(LChOps, MixRoundsInTheFourPixelStepAndTruncatesInTheOnePixelStep) {
    // w = 0.5 exactly (the ties of the examples); for 0.25 any w whose 255 w
    // lies in [63.5, 64) shows the example.
    const LChRange half = blackAt(0.5f), quarter = blackAt(0.2505f, 0.001f);
    for (IsaLevel build : builds()) {
        for (PixelType t : {PixelType::RGBA_U8, PixelType::ARGB_U16, PixelType::BGRA_U15}) {
            const double full = sampleUnit(sampleTypeOf(t));
            const int a = layoutOf(t).a;
            Pixel zero(4, 0.0), blackOpaque(4, 0.0);
            blackOpaque[a] = full;
            const Paths p = runPaths(Op::Mix, t, build, zero, blackOpaque, half);
            const Paths inv = runPaths(Op::MixInverse, t, build, zero, blackOpaque, half);
            const Paths mask = runPaths(Op::Mask, t, build, zero, blackOpaque, half);
            for (const Paths* q : {&p, &inv, &mask}) {
                if (sampleTypeOf(t) == SampleType::U8) {
                    EXPECT_EQ(q->one[a], 127);
                    EXPECT_EQ(q->four[a], 128);
                } else if (sampleTypeOf(t) == SampleType::U16) {
                    EXPECT_EQ(q->one[a], 32767);
                    EXPECT_EQ(q->four[a], 32768);
                } else {
                    EXPECT_EQ(q->one[a], 16384);
                    EXPECT_EQ(q->four[a], 16384);
                }
            }
            if (sampleTypeOf(t) == SampleType::U8) {
                const Paths q = runPaths(Op::Mix, t, build, zero, blackOpaque, quarter);
                EXPECT_EQ(q.one[a], 63);
                EXPECT_EQ(q.four[a], 64);
            }
        }
        // A tiny weight toward a smaller sample: 254 by truncation, 255 rounded.
        LChRange faint{{0.4f, -1.0f, 5.26f}, {0.6f, 1.0f, 2.0f}, {1.0f, 1.0f, 1.0f}};
        const Paths small = runPaths(Op::Mix, PixelType::RGBA_U8, build, Pixel{255, 255, 255, 255},
                                     Pixel{0, 0, 0, 0}, faint);
        EXPECT_EQ(small.one[3], 254);
        EXPECT_EQ(small.four[3], 255);
        // U15 above 32768: raw through the 1-pixel mix, clamped by the 4-pixel store.
        const Paths over = runPaths(Op::Mix, PixelType::RGBA_U15, build, Pixel{40000, 40000, 40000, 40000},
                                    Pixel{40000, 40000, 40000, 40000}, everything());
        EXPECT_EQ(over.one[0], 40000);
        EXPECT_EQ(over.four[0], 32768);
    }
}

TEST(LChOps, TheDestinationAddressChoosesThePath) {
    // w = 0.5 on an opaque black second pixel over a transparent first: the
    // alpha is 127 where the 1-pixel step ran and 128 where a 4-pixel step did.
    const LChRange half = blackAt(0.5f);
    struct Case {
        PixelType t;
        int offset, width;
        std::vector<int> fourPixel;  // columns that a 4-pixel step writes
    };
    // RGBA_U8 pixels take 4 bytes. At offset 8, column 2 starts on byte 16, so columns 2-9 form
    // two 4-pixel steps and the last of 11 columns goes alone. At offset 4, column 3 starts on
    // byte 16 and the two columns after 3-6 are too few for a step. ARGB_U16 pixels take 8 bytes:
    // offset 8 aligns column 1, while 4 plus multiples of 8 never reaches a multiple of 16, nor
    // does 2 plus multiples of 4.
    const Case cases[] = {
        {PixelType::RGBA_U8, 8, 11, {2, 3, 4, 5, 6, 7, 8, 9}},
        {PixelType::RGBA_U8, 4, 9, {3, 4, 5, 6}},
        {PixelType::ARGB_U16, 8, 6, {1, 2, 3, 4}},
        {PixelType::ARGB_U16, 4, 9, {}},   // never reaches a multiple of 16
        {PixelType::BGRA_U8, 2, 9, {}},
        {PixelType::RGBA_U8, 0, 3, {}},    // narrower than four
    };
    for (IsaLevel build : builds())
        for (const Case& c : cases) {
            const Rect b{0, 0, c.width, 1};
            // The sources sit at offsets 0 and 12, unlike the destination, so only the destination
            // address decides the path.
            TestImage d(c.t, b, c.offset), f(c.t, b, 0), s(c.t, b, 12);
            const double full = sampleUnit(sampleTypeOf(c.t));
            const int a = layoutOf(c.t).a;
            double black[4] = {0, 0, 0, 0};
            black[a] = full;
            for (int x = 0; x < c.width; ++x) s.setPixel(x, 0, black);
            Progress quiet;
            runOp(Op::Mix, c.t, build, d.view(), f.view(), s.view(), b, quiet, half);
            for (int x = 0; x < c.width; ++x) {
                const bool four = std::find(c.fourPixel.begin(), c.fourPixel.end(), x) != c.fourPixel.end();
                const double want = sampleTypeOf(c.t) == SampleType::U8 ? (four ? 128 : 127) : (four ? 32768 : 32767);
                EXPECT_EQ(sampleValue(c.t, d.at(x, 0), a), want) << typeName(c.t) << " offset " << c.offset << " x " << x;
            }
        }
}

TEST(LChOps, InverseWeightIsFormedInSinglePrecision) {
    // w just above 2^-25: 1 - w is the float below 1, which the 1-pixel step
    // truncates to one less than full and the 4-pixel step rounds to full.
    const LChRange tiny = blackAt(4.5e-8f, 1.4e-8f);
    alignas(16) float v[4] = {0.5f, 0.0f, 0.0f, 0.0f};
    const RangeKernelParams p = makeRangeKernelParams(tiny);
    // The premise is asserted, because with a larger w the two paths would not split this way.
    ASSERT_EQ(1.0f - RangeWeight(&p, v), std::nextafter(1.0f, 0.0f));
    for (IsaLevel build : builds())
        for (PixelType t : {PixelType::RGBA_U8, PixelType::RGBA_U16}) {
            const double full = sampleUnit(sampleTypeOf(t));
            const Paths q = runPaths(Op::MatteInverse, t, build, Pixel(4, 0.0), Pixel(4, 0.0), tiny);
            EXPECT_EQ(q.one[0], full - 1);
            EXPECT_EQ(q.four[0], full);
        }
}

TEST(LChOps, WeightOneAndZeroGiveTheImagesThemselves) {
    // Softness 0 becomes the hard reciprocal near 1000, and chroma and lightness 5 to 6 lie
    // roughly 4 away from any colour. The exponent is therefore far below the point where the
    // weight is 0.
    const LChRange none{{0.0f, 5.0f, 5.0f}, {1.0f, 6.0f, 6.0f}, {0.0f, 0.0f, 0.0f}};  // w = 0 for every colour
    for (IsaLevel build : builds())
        for (PixelType t : kAllTypes) {
            const double full = sampleUnit(sampleTypeOf(t));
            const Pixel f{0.2 * full, 0.9 * full, 0.4 * full, 0.7 * full};
            const Pixel s{0.6 * full, 0.1 * full, 0.8 * full, 0.3 * full};
            // Expected samples are the inputs rounded to integers, or to float for F32, as the
            // stored sources hold them.
            auto integral = [&](const Pixel& p) {
                Pixel q = p;
                if (sampleTypeOf(t) != SampleType::F32)
                    for (double& v : q) v = std::round(v);
                else
                    for (double& v : q) v = static_cast<float>(v);
                return q;
            };
            const Pixel fi = integral(f), si = integral(s);
            for (Op op : {Op::Mix, Op::MixInverse}) {
                const Paths in = runPaths(op, t, build, f, s, everything());
                // everything() gives weight 1 and none gives weight 0. Mix therefore yields the
                // second and the first image respectively, and MixInverse the reverse.
                const Paths out = runPaths(op, t, build, f, s, none);
                const Pixel& wantIn = op == Op::Mix ? si : fi;
                const Pixel& wantOut = op == Op::Mix ? fi : si;
                for (int c = 0; c < 4; ++c) {
                    // Only the plain mix at w = 0 is bound to reproduce F32 samples exactly; the
                    // other cases may differ by a rounding.
                    if (sampleTypeOf(t) == SampleType::F32) {
                        EXPECT_NEAR(out.one[c], wantOut[c], 1e-7);  // first + (second - first) when w = 0
                        EXPECT_NEAR(out.four[c], wantOut[c], 1e-7);
                        if (op == Op::Mix) {
                            EXPECT_EQ(out.one[c], wantOut[c]);
                        }
                        EXPECT_NEAR(in.one[c], wantIn[c], 1e-7);
                        EXPECT_NEAR(in.four[c], wantIn[c], 1e-7);
                    } else {
                        EXPECT_EQ(in.one[c], wantIn[c]) << opName(op) << typeName(t);
                        EXPECT_EQ(in.four[c], wantIn[c]) << opName(op) << typeName(t);
                        EXPECT_EQ(out.one[c], wantOut[c]) << opName(op) << typeName(t);
                        EXPECT_EQ(out.four[c], wantOut[c]) << opName(op) << typeName(t);
                    }
                }
            }
            // Mask and matte: full value inside, 0 outside (inverse: swapped);
            // the matte's alpha is full on both paths whatever the first alpha.
            const Layout lo = layoutOf(t);
            for (Op op : {Op::Mask, Op::Matte, Op::MaskInverse, Op::MatteInverse}) {
                const bool inv = op == Op::MaskInverse || op == Op::MatteInverse;
                const bool matte = op == Op::Matte || op == Op::MatteInverse;
                const Paths in = runPaths(op, t, build, f, s, everything());
                const Paths out = runPaths(op, t, build, f, s, none);
                for (int c = 0; c < 4; ++c) {
                    const bool alpha = c == lo.a;
                    const double wantIn = matte && alpha ? full : inv ? 0.0 : full;
                    const double wantOut = matte && alpha ? full : inv ? full : 0.0;
                    EXPECT_EQ(in.one[c], wantIn) << opName(op) << typeName(t) << c;
                    EXPECT_EQ(in.four[c], wantIn) << opName(op) << typeName(t) << c;
                    EXPECT_EQ(out.one[c], wantOut) << opName(op) << typeName(t) << c;
                    EXPECT_EQ(out.four[c], wantOut) << opName(op) << typeName(t) << c;
                }
            }
        }
}

TEST(LChOps, BlackHasOneHueOnBothPaths) {
    // Hue range 0.9..1.1: black (hue 0.5) lies 0.4 turn away on every path.
    const LChRange r{{0.9f, -1.0f, -1.0f}, {1.1f, 1.0f, 1.0f}, {0.2f, 1.0f, 1.0f}};
    for (IsaLevel build : builds())
        for (PixelType t : kAllTypes) {
            const Paths p = runPaths(Op::Mask, t, build, Pixel(4, 0.0), Pixel(4, 0.0), r);
            // Two softnesses out on the hue: exp(-2), not the 1.0 a hue of 1.0 gives.
            const double full = sampleUnit(sampleTypeOf(t));
            EXPECT_NEAR(p.one[0], 0.1353 * full, 0.001 * full + 1.0) << typeName(t);
            EXPECT_NEAR(p.four[0], 0.1353 * full, 0.001 * full + 1.0) << typeName(t);
            EXPECT_LE(std::fabs(p.one[0] - p.four[0]), 1.0) << typeName(t);
        }
}

TEST(LChOps, AdjustedColoursStayInRangeOnBothPaths) {
    // Chroma doubled: out-of-gamut colours are clamped before the mix on both
    // paths, so the two paths agree within their rounding.
    std::mt19937 rng(3);
    for (IsaLevel build : builds())
        for (PixelType t : {PixelType::RGBA_U8, PixelType::BGRA_U16, PixelType::ARGB_U15})
            for (Op op : {Op::Adjust, Op::AdjustInverse})
                for (int k = 0; k < 40; ++k) {
                    const double full = sampleUnit(sampleTypeOf(t));
                    Pixel s(4), f(4, 0.0);
                    for (double& v : s) v = std::floor(std::uniform_real_distribution<double>(0, 1)(rng) * full);
                    const LChRange soft{{0.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}};
                    // Adjust runs with everything() (weight 1) and AdjustInverse with the
                    // zero-weight range, so both apply the full adjustment; each colour then also
                    // runs under the soft range.
                    const LChRange range = op == Op::Adjust ? everything() : LChRange{{0, 5, 5}, {1, 6, 6}, {0, 0, 0}};
                    for (const LChRange& r : {range, soft}) {
                        const Paths p = runPaths(op, t, build, f, s, r, {0.1f, 2.0f, 1.1f});
                        // The paths may differ by 2 units in U8 and by 2/255 of full in the other
                        // types.
                        const double tol = sampleTypeOf(t) == SampleType::U8 ? 2.0 : full / 255.0 * 2.0;
                        for (int c = 0; c < 4; ++c)
                            EXPECT_LE(std::fabs(p.one[c] - p.four[c]), tol) << opName(op) << typeName(t);
                    }
                }
}

TEST(LChOps, StoresSaturateAndNaNStoresZero) {
    for (IsaLevel build : builds())
        for (PixelType t : kAllTypes) {
            const double full = sampleUnit(sampleTypeOf(t));
            const bool f32 = sampleTypeOf(t) == SampleType::F32;
            const Layout lo = layoutOf(t);
            const Pixel white{full, full, full, full};
            // A white-hot adjust (lightness x 1e6) stores full scale, never 0.
            for (Op op : {Op::LChAdjust, Op::Adjust}) {
                const Paths p = runPaths(op, t, build, white, white, everything(), {0.0f, 1.0f, 1.0e6f});
                for (int c : {lo.r, lo.g, lo.b}) {
                    if (f32) {
                        EXPECT_GT(p.one[c], 1.0) << opName(op);
                        EXPECT_GT(p.four[c], 1.0) << opName(op);
                    } else {
                        EXPECT_EQ(p.one[c], full) << opName(op) << typeName(t);
                        EXPECT_EQ(p.four[c], full) << opName(op) << typeName(t);
                    }
                }
            }
            // A NaN factor: NaN colour, stored as 0 by the integer types; alpha kept.
            const Pixel grey{0.5 * full, 0.5 * full, 0.5 * full, 0.5 * full};
            // LChAdjust reads grey from the first source. Adjust mixes with weight 1 from a zero
            // first pixel to grey, so its alpha is grey's as well.
            const Paths n = runPaths(Op::LChAdjust, t, build, grey, grey, everything(), {0.0f, NAN, 1.0f});
            const Paths m = runPaths(Op::Adjust, t, build, Pixel(4, 0.0), grey, everything(), {0.0f, NAN, 1.0f});
            for (int c : {lo.r, lo.g, lo.b}) {
                if (f32) {
                    EXPECT_TRUE(std::isnan(n.one[c]) && std::isnan(n.four[c]));
                    EXPECT_TRUE(std::isnan(m.one[c]) && std::isnan(m.four[c]));
                } else {
                    // Integer types store the NaN colour as 0 on both paths, for LChAdjust and
                    // Adjust alike.
                    EXPECT_EQ(n.one[c], 0.0);
                    EXPECT_EQ(n.four[c], 0.0);
                    EXPECT_EQ(m.one[c], 0.0);
                    EXPECT_EQ(m.four[c], 0.0);
                }
            }
            // Grey's alpha as stored: 0.5 x full, rounded for integers or rounded to float.
            const double alpha = f32 ? static_cast<float>(0.5 * full) : std::round(0.5 * full);
            EXPECT_EQ(n.one[lo.a], alpha);
            EXPECT_EQ(n.four[lo.a], alpha);
            EXPECT_EQ(m.one[lo.a], alpha);
        }
}

// RangeLChAdjustInverse with a NaN chroma factor: the adjusted colour is NaN.
// Float types output NaN in R, G and B (also where v = 0); integer types turn
// it into 0 before the mix on both steps, so the colour is first + (0 - first)
// v and never the plain 0 a store of the NaN would give. Alpha mixes normally.
TEST(LChOps, AdjustInverseWithANaNChromaFactorMixesZeroIntoTheFirstImage) {
    const LChRange half = blackAt(0.5f);  // black: w = 0.5, v = 0.5; everything(): v = 0
    for (IsaLevel build : builds())
        for (PixelType t : kAllTypes) {
            SCOPED_TRACE(::testing::Message() << typeName(t) << " " << isaLevelName(build));
            const double full = sampleUnit(sampleTypeOf(t));
            const bool f32 = sampleTypeOf(t) == SampleType::F32;
            const Layout lo = layoutOf(t);
            Pixel first(4, 0.8 * full), blackOpaque(4, 0.0);
            first[lo.a] = 0.2 * full;
            blackOpaque[lo.a] = full;
            for (const bool mid : {true, false}) {
                // v is the second image's share after the inverse: w 0.5 gives v 0.5, and
                // everything() gives w 1, so v 0. In integer types the colour is 0.8 full x (1 -
                // v): 0.4 full at v 0.5, and the first colour unchanged at v 0.
                const double v = mid ? 0.5 : 0.0;
                const Paths p = runPaths(Op::AdjustInverse, t, build, first, blackOpaque, mid ? half : everything(),
                                         {0.0f, NAN, 1.0f});
                for (const Pixel* out : {&p.one, &p.four}) {
                    for (int c : {lo.r, lo.g, lo.b}) {
                        if (f32)
                            EXPECT_TRUE(std::isnan((*out)[c])) << "v " << v;
                        else if (mid)
                            EXPECT_NEAR((*out)[c], 0.8 * full * (1.0 - v), 1.0) << "v " << v;
                        else
                            EXPECT_EQ((*out)[c], std::round(0.8 * full)) << "v " << v;
                    }
                    // Alpha mixes from 0.2 full toward the opaque black's full: 0.6 full at v 0.5
                    // and 0.2 full at v 0.
                    const double alpha = 0.2 * full + (full - 0.2 * full) * v;
                    EXPECT_NEAR((*out)[lo.a], alpha, f32 ? 1e-6 : 1.0) << "v " << v;
                }
            }
        }
}

TEST(LChOps, LChAdjustIdentityZeroChromaAndQuarterTurn) {
    std::mt19937 rng(9);
    for (IsaLevel build : builds())
        for (PixelType t : kAllTypes) {
            const double full = sampleUnit(sampleTypeOf(t));
            const Layout lo = layoutOf(t);
            for (int k = 0; k < 20; ++k) {
                Pixel s(4);
                for (double& v : s) v = std::floor(std::uniform_real_distribution<double>(0, 1)(rng) * full);
                if (sampleTypeOf(t) == SampleType::F32)
                    for (double& v : s) v = std::uniform_real_distribution<float>(-0.2f, 1.3f)(rng);
                // A hue shift of +0 or -0 with unit factors must return the source samples
                // exactly, on both paths and in every type, F32 values outside 0..1 included.
                for (float zero : {0.0f, -0.0f}) {
                    const Paths id = runPaths(Op::LChAdjust, t, build, s, s, everything(), {zero, 1.0f, 1.0f});
                    for (int c = 0; c < 4; ++c) {
                        EXPECT_EQ(id.one[c], static_cast<double>(static_cast<float>(s[c])));
                        EXPECT_EQ(id.four[c], static_cast<double>(static_cast<float>(s[c])));
                    }
                }
                Pixel in = s;
                // For F32 the samples are folded into 0..1, by absolute value and a cap at 1,
                // before the flat and turn checks.
                if (sampleTypeOf(t) == SampleType::F32)
                    for (double& v : in) v = std::fabs(v) > 1 ? 1.0 : std::fabs(v);
                // Chroma and lightness factors of 0 turn every colour black, while alpha comes
                // through from the first image.
                const Paths flat = runPaths(Op::LChAdjust, t, build, in, in, everything(), {0.3f, 0.0f, 0.0f});
                for (int c : {lo.r, lo.g, lo.b}) {
                    EXPECT_EQ(flat.one[c], 0.0);
                    EXPECT_EQ(flat.four[c], 0.0);
                }
                EXPECT_EQ(flat.one[lo.a], static_cast<double>(static_cast<float>(in[lo.a])));
                // The whole turn is checked on the 4-pixel path only, within 0.2 % of full plus
                // one unit.
                const Paths turn = runPaths(Op::LChAdjust, t, build, in, in, everything(), {1.0f, 1.0f, 1.0f});
                for (int c : {lo.r, lo.g, lo.b}) EXPECT_NEAR(turn.four[c], in[c], 0.002 * full + 1.0);
            }
        }
    // A quarter turn maps (a, b) to about (-b, a) on both paths: pure red
    // becomes a green outside the gamut (red and blue 0 in integer types).
    // Chroma 0 leaves white's blue about 7e-5 below 1: 254 truncated, 255 rounded.
    // Black stays black.
    for (IsaLevel build : builds()) {
        const Paths red = runPaths(Op::LChAdjust, PixelType::RGBA_U8, build, Pixel{255, 0, 0, 255},
                                   Pixel{255, 0, 0, 255}, everything(), {0.25f, 1.0f, 1.0f});
        for (const Pixel* out : {&red.one, &red.four}) {
            EXPECT_EQ((*out)[0], 0);
            EXPECT_GT((*out)[1], 100);
            EXPECT_EQ((*out)[2], 0);
            EXPECT_EQ((*out)[3], 255);
        }
        // Here 255 x (1 - 7e-5) is about 254.98.
        const Paths grey = runPaths(Op::LChAdjust, PixelType::RGBA_U8, build, Pixel(4, 255.0), Pixel(4, 255.0),
                                    everything(), {0.0f, 0.0f, 1.0f});
        EXPECT_EQ(grey.one[2], 254);
        EXPECT_EQ(grey.four[2], 255);
        for (PixelType t : kAllTypes) {
            // Black with a large turn and factors keeps every sample at +0, with no -0 or residue,
            // in every type.
            const Paths black = runPaths(Op::LChAdjust, t, build, Pixel{0, 0, 0, 0}, Pixel{0, 0, 0, 0},
                                         everything(), {0.37f, 3.0f, 2.0f});
            for (int c = 0; c < 4; ++c) {
                EXPECT_TRUE(sameBits(float(black.one[c]), 0.0f)) << typeName(t);
                EXPECT_TRUE(sameBits(float(black.four[c]), 0.0f)) << typeName(t);
            }
        }
        // In F32 a quarter turn is checked in Lab on both paths: L is kept, a* becomes -b* and b*
        // becomes a*, each within 1e-3.
        const Pixel pink{0.8, 0.5, 0.55, 1.0};
        const Paths q = runPaths(Op::LChAdjust, PixelType::RGBA_F32, build, pink, pink, everything(),
                                 {0.25f, 1.0f, 1.0f});
        float L0, a0, b0;
        SrgbToLab(&L0, &a0, &b0, 0.8f, 0.5f, 0.55f);
        for (const Pixel* out : {&q.one, &q.four}) {
            float L1, a1, b1;
            SrgbToLab(&L1, &a1, &b1, float((*out)[0]), float((*out)[1]), float((*out)[2]));
            EXPECT_NEAR(L1, L0, 1e-3f);
            EXPECT_NEAR(a1, -b0, 1e-3f);
            EXPECT_NEAR(b1, a0, 1e-3f);
        }
    }
}

TEST(LChOps, AdjustIdentityEqualsMixAndFirstImageNeverFeedsMaskOrMatte) {
    std::mt19937 rng(21);
    for (IsaLevel build : builds())
        for (PixelType t : kAllTypes) {
            // 23 columns, with sources at offsets 4 and 8 and destinations at 12, mix 1-pixel and
            // 4-pixel steps within each row.
            const Rect b{0, 0, 23, 3};
            TestImage f(t, b, 4), s(t, b, 8), d1(t, b, 12), d2(t, b, 12);
            const double full = sampleUnit(sampleTypeOf(t));
            for (std::int32_t y = 0; y < 3; ++y)
                for (std::int32_t x = 0; x < 23; ++x) {
                    double p[4], q[4];
                    for (int c = 0; c < 4; ++c) {
                        p[c] = std::floor(std::uniform_real_distribution<double>(0, 1)(rng) * full);
                        q[c] = std::floor(std::uniform_real_distribution<double>(0, 1)(rng) * full);
                    }
                    f.setPixel(x, y, p);
                    s.setPixel(x, y, q);
                }
            const LChRange r{{0.1f, 0.0f, 0.2f}, {0.5f, 0.5f, 0.7f}, {0.2f, 0.3f, 0.1f}};
            Progress quiet;
            for (auto [adjust, mix] : {std::pair{Op::Adjust, Op::Mix}, std::pair{Op::AdjustInverse, Op::MixInverse}}) {
                // A hue shift of -0 with unit factors must reproduce Mix and MixInverse byte for
                // byte on the same layout.
                runOp(adjust, t, build, d1.view(), f.view(), s.view(), b, quiet, r, {-0.0f, 1.0f, 1.0f});
                runOp(mix, t, build, d2.view(), f.view(), s.view(), b, quiet, r);
                EXPECT_TRUE(samePixels(d1, d2)) << opName(adjust) << typeName(t);
            }
            for (Op op : {Op::Mask, Op::Matte, Op::MaskInverse, Op::MatteInverse}) {
                runOp(op, t, build, d1.view(), f.view(), s.view(), b, quiet, r);
                // A replacement first image filled with a constant byte leaves mask and matte
                // output unchanged, so these operations take nothing from the first source.
                TestImage f2(t, b, 4);
                f2.fillBytes(0x5A);
                runOp(op, t, build, d2.view(), f2.view(), s.view(), b, quiet, r);
                EXPECT_TRUE(samePixels(d1, d2)) << opName(op) << typeName(t);
            }
        }
}

using StoreFn = void (*)(SampleType, const float*, std::uint8_t*);
// Maps a build to its quad-sample store; any build other than SSE4.1 and SSSE3 gets the SSE2 one.
StoreFn storeOf(IsaLevel build) {
    return build == IsaLevel::SSE4_1 ? &sse41::lchStoreQuadSamples
         : build == IsaLevel::SSSE3  ? &ssse3::lchStoreQuadSamples
                                     : &sse2::lchStoreQuadSamples;
}

// Sample 0 of pixel 0 after storing plane 0 lane 0 = v.
double storedValue(IsaLevel build, SampleType s, float v) {
    float planes[16] = {};
    planes[0] = v;
    alignas(16) std::uint8_t out[64];
    storeOf(build)(s, planes, out);
    return sampleValue(makePixelType(ChannelOrder::RGBA, s), out, 0);
}

TEST(LChStores, RoundToEvenSaturateAndNaNGivesZero) {
    const float big = 5.0e9f;
    // 0.5 gives full/2: 127.5 rounds to the even 128 and 32767.5 to 32768, while 16384 is exact in
    // U15. Values past full or below 0, infinities included, saturate, NaN stores 0, and F32 keeps
    // every value's bits.
    const struct {
        float v;
        double u8, u15, u16;
    } cases[] = {
        {0.5f, 128, 16384, 32768},    {-0.1f, 0, 0, 0},          {1.2f, 255, 32768, 65535},
        {NAN, 0, 0, 0},               {big, 255, 32768, 65535},  {INFINITY, 255, 32768, 65535},
        {-INFINITY, 0, 0, 0},         {-big, 0, 0, 0},           {1.0f, 255, 32768, 65535},
    };
    for (IsaLevel build : builds())
        for (const auto& c : cases) {
            EXPECT_EQ(storedValue(build, SampleType::U8, c.v), c.u8) << c.v;
            EXPECT_EQ(storedValue(build, SampleType::U15, c.v), c.u15) << c.v;
            EXPECT_EQ(storedValue(build, SampleType::U16, c.v), c.u16) << c.v;
            const double f = storedValue(build, SampleType::F32, c.v);
            EXPECT_TRUE(sameBits(static_cast<float>(f), c.v) || (std::isnan(f) && std::isnan(c.v)));
        }
    // fl(v * 65535) = 1.4990234375: SSE4.1 rounds it to 1; the 16-bit store
    // below SSE4.1 first forms fl(1.4990234375 - 32768) = -32766.5, which
    // ties to even: 2.
    float v = 1.4990234375f / 65535.0f;
    // Starting near 1.4990234375 / 65535, steps one float at a time, up to 64 steps, until the
    // float product is exactly 1.4990234375. The assertion stops the test if no such float is
    // found.
    for (int k = 0; k < 64 && v * 65535.0f != 1.4990234375f; ++k)
        v = std::nextafter(v, v * 65535.0f < 1.4990234375f ? 1.0f : 0.0f);
    ASSERT_EQ(v * 65535.0f, 1.4990234375f);
    for (IsaLevel build : builds())
        EXPECT_EQ(storedValue(build, SampleType::U16, v), build == IsaLevel::SSE4_1 ? 1 : 2);
}

// ---- Frame ----

TEST(LChFrame, UnusedEntriesAnswerFalseAndTouchNothing) {
    // Entries 12 to 15 must answer false for every operation and build, leave the filled
    // destination's bytes unchanged and make no progress report.
    const Rect b{0, 0, 8, 2};
    for (IsaLevel build : builds())
        for (Op op : kAllOps)
            for (int entry = 12; entry < 16; ++entry) {
                TestImage d(PixelType::RGBA_U8, b), f(PixelType::RGBA_U8, b), s(PixelType::RGBA_U8, b);
                d.fillBytes(0xA5);
                const auto before = d.bytes();
                RecordingProgress progress;
                EXPECT_FALSE(runOpEntry(op, entry, build, d.view(), f.view(), s.view(), b, progress, everything()));
                EXPECT_EQ(d.bytes(), before);
                EXPECT_TRUE(progress.reports.empty());
            }
}

TEST(LChFrame, ProgressAfterEveryThirtySecondRowAndCancel) {
    using Reports = std::vector<std::pair<std::int64_t, std::int64_t>>;
    const struct {
        Rect area;
        Reports want;
    } cases[] = {
        {{0, 0, 5, 1}, {{0, 1}}},
        {{0, 0, 5, 32}, {{0, 32}}},
        {{0, 0, 5, 33}, {{0, 33}, {32, 33}}},
        {{0, 0, 5, 65}, {{0, 65}, {32, 65}, {64, 65}}},
        {{2, 0, 2, 40}, {{0, 40}, {32, 40}}},  // rows without columns still report
        {{0, 5, 5, 5}, {}},
    };
    for (IsaLevel build : builds())
        for (Op op : {Op::Mix, Op::LChAdjust})
            for (const auto& c : cases) {
                // The area is at most the 5 x 65 images, and the totals count the area's rows, not
                // the image's.
                const Rect b{0, 0, 5, 65};
                TestImage d(PixelType::BGRA_U16, b), f(PixelType::BGRA_U16, b), s(PixelType::BGRA_U16, b);
                RecordingProgress progress;
                runOp(op, PixelType::BGRA_U16, build, d.view(), f.view(), s.view(), c.area, progress, everything());
                EXPECT_EQ(progress.reports, c.want);
            }
    // A cancel at the first report leaves row 0 written and nothing else.
    for (IsaLevel build : builds()) {
        const Rect b{0, 0, 9, 40};
        // With w 1, each written pixel takes the second source's 0xFF bytes. Byte 1 of each pixel
        // then tells written rows from those still holding the 0x11 fill.
        TestImage d(PixelType::ARGB_U8, b), f(PixelType::ARGB_U8, b), s(PixelType::ARGB_U8, b);
        f.fillBytes(0);
        s.fillBytes(0xFF);
        d.fillBytes(0x11);
        RecordingProgress progress(0);
        EXPECT_THROW(runOp(Op::Mix, PixelType::ARGB_U8, build, d.view(), f.view(), s.view(), b, progress,
                           everything()),
                     Cancelled);
        for (std::int32_t y = 0; y < 40; ++y)
            for (std::int32_t x = 0; x < 9; ++x) EXPECT_EQ(d.at(x, y)[1], y == 0 ? 0xFF : 0x11) << x << "," << y;
    }
}

// Each output pixel reads only its own position of each source, so a source
// view's margins change nothing (they would otherwise narrow the columns the
// 4-pixel steps take, whose rounding differs); and the destination may be the
// second source as well as the first. Against the same operation with zero
// margins, out of place.
TEST(LChFrame, SourceMarginsAreIgnoredAndTheSecondSourceMayBeTheDestination) {
    std::mt19937 rng(61);
    // The 21 columns from -2 to 18 give 4-pixel steps between 1-pixel edges at both ends.
    const Rect b{-2, 1, 19, 4};  // 21 columns: 4-pixel steps between 1-pixel edges
    const LChRange range{{0.2f, 0.1f, 0.2f}, {0.7f, 0.6f, 0.9f}, {0.3f, 0.5f, 0.4f}};
    const AdjustArgs adjust{0.1f, 1.5f, 0.9f};
    for (IsaLevel build : builds())
        for (PixelType t : kAllTypes)
            for (Op op : kAllOps) {
                SCOPED_TRACE(::testing::Message() << opName(op) << " " << typeName(t) << " " << isaLevelName(build));
                const double full = sampleUnit(sampleTypeOf(t));
                // plain is the reference run with zero margins, margins is the run with widened
                // source views, and inPlace is the run whose destination is also the second
                // source.
                TestImage f(t, b), s(t, b), plain(t, b), margins(t, b), inPlace(t, b);
                for (TestImage* im : {&f, &s})
                    for (std::int32_t y = b.y0; y < b.y1; ++y)
                        for (std::int32_t x = b.x0; x < b.x1; ++x) {
                            double px[4];
                            for (double& v : px) v = std::uniform_real_distribution<double>(0, full)(rng);
                            im->setPixel(x, y, px);
                        }
                Progress quiet;
                ASSERT_TRUE(runOp(op, t, build, plain.view(), f.view(), s.view(), b, quiet, range, adjust));
                // Margins on both source views, uneven on each side, must leave the output
                // byte-identical to the plain run.
                ImageView fm = f.view(), sm = s.view();
                for (ImageView* v : {&fm, &sm}) {
                    v->marginLeft = 3;
                    v->marginTop = 1;
                    v->marginRight = 5;
                    v->marginBottom = 2;
                }
                ASSERT_TRUE(runOp(op, t, build, margins.view(), fm, sm, b, quiet, range, adjust));
                EXPECT_TRUE(samePixels(margins, plain));
                if (op == Op::LChAdjust) continue;  // reads the first source only
                // The second source's pixels are copied into the destination, which then also
                // serves as second source; the result must still equal the plain run.
                for (std::int32_t y = b.y0; y < b.y1; ++y)
                    for (std::int32_t x = b.x0; x < b.x1; ++x) std::memcpy(inPlace.at(x, y), s.at(x, y), s.pixelBytes());
                ASSERT_TRUE(runOp(op, t, build, inPlace.view(), f.view(), inPlace.view(), b, quiet, range, adjust));
                EXPECT_TRUE(samePixels(inPlace, plain));
            }
}

TEST(LChFrame, AreaIsClippedToTheDestinationAndMissingSourcePixelsReadZero) {
    for (IsaLevel build : builds()) {
        const Rect db{0, 0, 6, 2};
        // The second source covers only columns 0 to 2 of the 6-column destination.
        TestImage d(PixelType::RGBA_U8, db), f(PixelType::RGBA_U8, db), s(PixelType::RGBA_U8, Rect{0, 0, 3, 2});
        d.fillBytes(0x33);
        f.fillBytes(0x80);
        s.fillBytes(0xFF);
        RecordingProgress progress;
        // The area reaches 10 columns and 3 rows past the destination.
        runOp(Op::Mix, PixelType::RGBA_U8, build, d.view(), f.view(), s.view(), Rect{-4, -1, 16, 5}, progress,
              everything());
        // Weight 1 copies the second source: 0xFF where it has pixels, and the zero pixel from
        // column 3 on. The first source's 0x80 never shows.
        for (std::int32_t x = 0; x < 6; ++x)
            for (int c = 0; c < 4; ++c) EXPECT_EQ(d.at(x, 1)[c], x < 3 ? 0xFF : 0) << x;  // zero pixel beyond
        // Clipped to the destination the area has 2 rows, hence the single report (0, 2).
        EXPECT_EQ(progress.reports, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 2}}));
        // A second view without pixels reads as zero everywhere.
        ImageView none;
        none.bounds = db;
        runOp(Op::Mask, PixelType::RGBA_U8, build, d.view(), f.view(), none, db, progress,
              LChRange{{0.4f, -1, -1}, {0.6f, 1, 1}, {1, 1, 1}});
        for (std::int32_t x = 0; x < 6; ++x) EXPECT_EQ(d.at(x, 0)[0], 255);  // black: hue 0.5, inside
    }
}

}  // namespace
}  // namespace OV::Image::lchtest
