// Every operation, pixel type and build against the in-test scalar model, bit
// for bit, on random geometry and random colours.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "tests/lch/LChModel.h"
#include "tests/lch/LChTestSupport.h"

namespace OV::Image::lchtest {
namespace {

// Geometry for one TestImage, handed unchanged to its constructor by makeImage. randomCase draws
// byteOffset from 0 to 15 and extraRowBytes from 0 to 40, so pixel addresses and row starts fall
// at many alignments, and it makes about one image in three bottom-up.
struct ImageSpec {
    Rect bounds;
    int byteOffset, extraRowBytes;
    bool bottomUp;
};

// Colours that matter: black, white, greys, primaries, colours near the
// range's edges (the range is drawn around one of them), raw U15 above 32768,
// float infinities and NaN, and plain random samples.
double randomSample(std::mt19937& rng, PixelType t, int channel, int kind) {
    // kind picks the class of value. Kind 2 returns a level, kind 3 gives full on odd channels and
    // zero on even ones, kind 4 gives the out-of-range values, and every other kind falls to the
    // default.
    const SampleType s = sampleTypeOf(t);
    const double full = sampleUnit(s);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    switch (kind) {
    case 0: return 0.0;                                  // black
    case 1: return full;                                 // white
    case 2: return std::floor(u(rng) * full) / full * full;  // a grey comes from the caller
    case 3: return (channel % 2) ? full : 0.0;           // primaries and secondaries
    case 4:
        // U15 samples go above the nominal 32768 here: floor(u * 32766) is 0 to 32765, so this
        // returns 32769 to 65534.
        if (s == SampleType::U15) return 32769 + std::floor(u(rng) * 32766);
        if (s == SampleType::F32) {
            // Float specials: both infinities, NaN, negative zero, and values just outside 0 to 1.
            const double sp[] = {INFINITY, -INFINITY, NAN, -0.0, 1.5, -0.25};
            return sp[rng() % 6];
        }
        // Other integer types take any level from 0 to full inclusive.
        return std::floor(u(rng) * (full + 1));
    // Floats spread over -0.2 to 1.2, so some land outside 0 to 1; integer types take any level
    // from 0 to full.
    default: return s == SampleType::F32 ? u(rng) * 1.4 - 0.2 : std::floor(u(rng) * (full + 1));
    }
}

// The same seed always gives the same bytes. The test fills dst and want (and, in place, first)
// from one seed so they start identical, and refills a further copy later to recover dst's
// original bytes.
void fillImage(TestImage& img, std::uint32_t seed) {
    std::mt19937 rng(seed);
    // One random byte is written over the whole buffer first, so bytes outside the pixels also
    // hold seeded content.
    img.fillBytes(static_cast<std::uint8_t>(rng()));
    const Rect b = img.bounds();
    for (std::int32_t y = b.y0; y < b.y1; ++y)
        for (std::int32_t x = b.x0; x < b.x1; ++x) {
            // kind runs from 0 to 6; kinds 5 and 6 reach randomSample's default case.
            const int kind = static_cast<int>(rng() % 7);
            double px[4];
            // Drawn for every pixel whatever the kind, so the generator advances the same way each
            // time. When kind is 2, this one value goes into all four channels, which makes the
            // colour a grey.
            const double grey = randomSample(rng, img.type(), 0, 5);
            for (int c = 0; c < 4; ++c) px[c] = kind == 2 ? grey : randomSample(rng, img.type(), c, kind);
            // Alpha is replaced afterwards: one pixel in three gets kind 4 (U15 above 32768, float
            // specials), the rest get a plain random sample.
            px[layoutOf(img.type()).a] = randomSample(rng, img.type(), 3, rng() % 3 == 0 ? 4 : 5);
            img.setPixel(x, y, px);
        }
}

// Each axis is centred on a random c in 0 to 1 with a half-width up to 0.3, so low can go below 0
// and high above 1. Softness comes from a table that includes 0, NaN and infinity.
LChRange randomRange(std::mt19937& rng) {
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    LChRange r;
    const float softs[] = {0.0f, 0.001f, NAN, INFINITY, 0.05f, 0.3f, 0.002f};
    for (int a = 0; a < 3; ++a) {
        const float c = u(rng), w = u(rng) * 0.3f;
        r.low[a] = c - w;
        r.high[a] = c + w;
        r.softness[a] = softs[rng() % 7];
    }
    // Two draws in five keep the random ranges unchanged.
    switch (rng() % 5) {
    case 0: r.low[0] = 0.9f, r.high[0] = 1.1f; break;   // across the turn
    case 1: std::swap(r.low[1], r.high[1]); break;      // low above high
    case 2: r.low[0] = 0.45f, r.high[0] = 0.55f; break;  // black's hue
    default: break;
    }
    return r;
}

// Fixed entries rather than random ones, so NaN, zero factors and a negative zero occur. The
// negative zero compares equal to zero, so the model's identity test treats it like zero.
AdjustArgs randomAdjust(std::mt19937& rng) {
    const AdjustArgs table[] = {{0.0f, 1.0f, 1.0f},  {-0.0f, 1.0f, 1.0f}, {0.25f, 1.5f, 0.8f}, {1.0f, 1.0f, 1.0f},
                                {0.1f, NAN, 1.0f},   {-0.3f, 2.0f, 1.2f}, {0.1f, 0.0f, 0.0f},  {0.6f, 0.7f, 1.0f}};
    return table[rng() % 8];
}

// One random trial: the geometry of dst and of both sources, the area to process (which may reach
// past dst), whether first is dst itself, and the range and adjustment arguments.
struct Case {
    ImageSpec dst, first, second;
    Rect area;
    bool inPlace;
    LChRange range;
    AdjustArgs adjust;
};

Case randomCase(std::mt19937& rng) {
    Case c;
    std::uniform_int_distribution<int> off(0, 15), pad(0, 40), shift(-3, 3);
    const int heights[] = {0, 1, 2, 3, 32, 33, 65};
    const int w = static_cast<int>(rng() % 38);
    // Heights 0 to 3 come six times in seven, otherwise 32, 33 or 65. The first rng() % 7 picks
    // the branch and a second draw picks the entry; zero heights and the zero width (w can be 0)
    // give empty images.
    const int h = heights[rng() % 7 == 0 ? 4 + rng() % 3 : rng() % 4];
    const std::int32_t x0 = shift(rng), y0 = shift(rng);
    c.dst = {{x0, y0, x0 + w, y0 + h}, off(rng), pad(rng), rng() % 3 == 0};
    c.area = c.dst.bounds;
    if (rng() % 4 == 0) {  // reaches outside the destination: clipped
        // x0 moves left and x1 moves right by 0 to 6 each, and y1 grows by one row.
        c.area.x0 -= shift(rng) + 3;
        c.area.x1 += shift(rng) + 3;
        c.area.y1 += 1;
    }
    c.inPlace = rng() % 5 == 0;
    // Each source starts on dst's bounds with its own offset, padding and orientation, then takes
    // one of three shapes.
    for (ImageSpec* s : {&c.first, &c.second}) {
        *s = {c.dst.bounds, off(rng), pad(rng), rng() % 3 == 0};
        switch (rng() % 4) {
        case 0: s->bounds.x0 += shift(rng); s->bounds.x1 += shift(rng); s->bounds.y0 += shift(rng); break;
        // 100 pixels right of dst's x0 while dst is at most 37 wide, so no source pixel overlaps
        // dst's columns.
        case 1: s->bounds = Rect{x0 + 100, y0, x0 + 104, y0 + 2}; break;  // wholly outside
        // Wider than dst by one column on the left and two on the right.
        default: s->bounds.x0 -= 1; s->bounds.x1 += 2; break;
        }
        // Jitter can push an edge past its opposite edge; the bounds collapse to empty rather than
        // inverted.
        if (s->bounds.x1 < s->bounds.x0) s->bounds.x1 = s->bounds.x0;
        if (s->bounds.y1 < s->bounds.y0) s->bounds.y1 = s->bounds.y0;
    }
    // In place, first takes dst's exact spec, so the separate first image the model reads has
    // dst's geometry.
    if (c.inPlace) c.first = c.dst;
    c.range = randomRange(rng);
    c.adjust = randomAdjust(rng);
    return c;
}

TestImage makeImage(PixelType t, const ImageSpec& s) {
    return TestImage(t, s.bounds, s.byteOffset, s.extraRowBytes, s.bottomUp);
}

// Samples equal (float samples: bits, or both NaN).
bool sameImages(PixelType t, const TestImage& a, const TestImage& b, std::string& where) {
    const Rect r = a.bounds();
    for (std::int32_t y = r.y0; y < r.y1; ++y)
        for (std::int32_t x = r.x0; x < r.x1; ++x)
            for (int c = 0; c < 4; ++c) {
                // sampleValue reads channel c as a double, so integer samples compare by value and
                // float samples are compared after a round trip through double.
                const double p = sampleValue(t, a.at(x, y), c), q = sampleValue(t, b.at(x, y), c);
                // Float samples compare bit for bit, so +0 and -0 differ, but any two NaNs match
                // whatever their payloads.
                const bool same = (std::isnan(p) && std::isnan(q)) ||
                                  (sampleTypeOf(t) == SampleType::F32
                                       ? sameBits(static_cast<float>(p), static_cast<float>(q))
                                       : p == q);
                if (!same) {
                    std::ostringstream os;
                    os << "(" << x << ", " << y << ") sample " << c << ": kernel " << p << " model " << q;
                    where = os.str();
                    return false;
                }
            }
    return true;
}

// Parameterised over the build level; each instance skips itself where the processor does not
// offer that build.
class LChDifferential : public ::testing::TestWithParam<IsaLevel> {};

TEST_P(LChDifferential, EveryOperationAndTypeEqualsTheModel) {
    const IsaLevel build = GetParam();
    if (!buildAvailable(build)) GTEST_SKIP() << "build not offered by this processor";
    // The seed differs per build, so each build sees its own cases, and each run is reproducible.
    std::mt19937 rng(1234 + static_cast<int>(build));
    for (Op op : kAllOps)
        for (PixelType t : kAllTypes)
            for (int k = 0; k < 12; ++k) {
                const Case c = randomCase(rng);
                const std::uint32_t seeds[3] = {std::uint32_t(rng()), std::uint32_t(rng()), std::uint32_t(rng())};
                TestImage dst = makeImage(t, c.dst), want = makeImage(t, c.dst);
                fillImage(dst, seeds[0]);
                fillImage(want, seeds[0]);
                TestImage first = makeImage(t, c.first), second = makeImage(t, c.second);
                // In place, first is filled from dst's seed, so the model reads from a copy the
                // same bytes the kernel reads from dst.
                fillImage(first, c.inPlace ? seeds[0] : seeds[1]);
                fillImage(second, seeds[2]);
                // The reference result goes into want, computed by the scalar model for this same
                // build.
                lchmodel::walk(op, t, build, want, first, second, c.area, c.range, c.adjust);
                Progress quiet;
                const ImageView dv = dst.view();
                // In place, the kernel gets dst's own view as its first source.
                ASSERT_TRUE(runOp(op, t, build, dv, c.inPlace ? dv : first.view(), second.view(), c.area, quiet,
                                  c.range, c.adjust));
                std::string where;
                ASSERT_TRUE(sameImages(t, dst, want, where))
                    << opName(op) << " " << typeName(t) << " case " << k << " " << where << " area " << c.area.x0
                    << "," << c.area.y0 << "," << c.area.x1 << "," << c.area.y1 << " dst offset " << c.dst.byteOffset
                    << " in place " << c.inPlace;
                // Bytes outside the area (padding included) are untouched.
                if (!c.inPlace) {
                    // Refilled from seeds[0], this copy holds the bytes dst had before runOp.
                    TestImage untouched = makeImage(t, c.dst);
                    fillImage(untouched, seeds[0]);
                    const Rect db = dst.bounds();
                    Rect clip = c.area;
                    // Only the part of the area inside dst may change; every other pixel of dst
                    // must keep its bytes.
                    intersectRect(clip, db);
                    for (std::int32_t y = db.y0; y < db.y1; ++y)
                        for (std::int32_t x = db.x0; x < db.x1; ++x)
                            if (!insideBounds(clip, x, y)) {
                                ASSERT_EQ(0, std::memcmp(dst.at(x, y), untouched.at(x, y), dst.pixelBytes()));
                            }
                }
            }
}

// The hue move at its exact bounds, through both steps of every range
// operation. The colours are dark enough that every step of their conversion
// takes a straight segment (no cube root, no power), so their hues do not
// depend on the processor's estimates; each hue is the same on both steps.
TEST_P(LChDifferential, HueMoveAtItsBoundsOnBothSteps) {
    const IsaLevel build = GetParam();
    if (!buildAvailable(build)) GTEST_SKIP() << "build not offered by this processor";
    struct Row {
        float r, g, b;               // the second image's colour
        float low, high, softness;  // hue range; chroma and lightness take everything
        const char* pins;
    };
    // The colours are whole multiples of 1/2048.
    const float n = 1.0f / 2048.0f;
    const Row rows[] = {
        {0, 0, 0, 0.0f, 0.3f, 0.5f, "black (hue 0.5), exactly +0.5 from low: stays, 0.2 above high"},
        {0, 0, 0, 1.0f, 1.2f, 0.5f, "black, exactly -0.5 from low: stays, 0.5 below low"},
        {82 * n, 0, 0.00974401459f, 0.5f, 0.9f, 0.5f, "b* = 0 < a*: hue 1.0 (not 0.0), +0.5 from low: stays"},
        {1 * n, 28 * n, 70 * n, 0.239476293f, 0.539476275f, 0.5f, "above +0.5, rounds to +0.5: stays"},
        {15 * n, 67 * n, 37 * n, 0.943709433f, 1.24370944f, 0.5f, "below -0.5, rounds to -0.5: stays"},
        {9 * n, 2 * n, 0, 0.05f, 0.112888344f, 0.002f, "unmoved: (H - low) + low, a unit below H, 2 softnesses out"},
        {80 * n, 54 * n, 58 * n, 0.75f, 1.01488113f, 0.002f, "moved: ((H - low) + 1) + low, a unit below H + 1"},
        {0, 0, 0, 2.1f, 2.5f, 0.5f, "-1.6 from low: one turn added, no more (0.6 below low)"},
        {1 * n, 28 * n, 70 * n, 0.1f, 0.8f, 0.5f, "hue 0.74, inside [low, high] but past low + 0.5: 0.36 below low"},
    };
    // Five columns at a 64-byte boundary: columns 0-3 go through one 4-pixel
    // step, column 4 through the 1-pixel step.
    const Rect area{0, 0, 5, 1};
    for (const Row& row : rows) {
        // Chroma and lightness ranges span -1 to 2 with softness 1, so only the hue decides the
        // weight.
        const LChRange range{{row.low, -1.0f, -1.0f}, {row.high, 2.0f, 2.0f}, {row.softness, 1.0f, 1.0f}};
        // Float types only, so the second image holds the row's colour exactly as written.
        for (PixelType t : {PixelType::ARGB_F32, PixelType::BGRA_F32, PixelType::RGBA_F32}) {
            const Layout lo = layoutOf(t);
            // first is a flat 0.25 in every channel; second carries the row's colour at full
            // alpha.
            double firstPx[4] = {0.25, 0.25, 0.25, 0.25}, secondPx[4] = {};
            secondPx[lo.r] = row.r;
            secondPx[lo.g] = row.g;
            secondPx[lo.b] = row.b;
            secondPx[lo.a] = 1.0;
            TestImage first(t, area), second(t, area);
            for (std::int32_t x = 0; x < 5; ++x) {
                first.setPixel(x, 0, firstPx);
                second.setPixel(x, 0, secondPx);
            }
            for (Op op : kAllOps) {
                if (op == Op::LChAdjust) continue;  // weighs nothing
                TestImage dst(t, area), want(t, area);
                lchmodel::walk(op, t, build, want, first, second, area, range, {});
                Progress quiet;
                ASSERT_TRUE(runOp(op, t, build, dst.view(), first.view(), second.view(), area, quiet, range));
                std::string where;
                EXPECT_TRUE(sameImages(t, dst, want, where)) << row.pins << ": " << opName(op) << " " << typeName(t)
                                                             << " " << where;
            }
        }
    }
}

// The SSSE3 build differs from SSE2 only in how it moves bytes: identical
// bytes, NaN payloads included.
TEST(LChBuilds, Ssse3WritesTheBytesOfSse2) {
    if (!buildAvailable(IsaLevel::SSSE3)) GTEST_SKIP() << "SSSE3 not offered by this processor";
    std::mt19937 rng(99);
    for (Op op : kAllOps)
        for (PixelType t : kAllTypes)
            for (int k = 0; k < 4; ++k) {
                Case c = randomCase(rng);
                // In place would make first be a in one run and b in the other; with it off, both
                // builds read the same first and second.
                c.inPlace = false;
                const std::uint32_t seeds[3] = {std::uint32_t(rng()), std::uint32_t(rng()), std::uint32_t(rng())};
                TestImage a = makeImage(t, c.dst), b = makeImage(t, c.dst);
                fillImage(a, seeds[0]);
                fillImage(b, seeds[0]);
                TestImage first = makeImage(t, c.first), second = makeImage(t, c.second);
                fillImage(first, seeds[1]);
                fillImage(second, seeds[2]);
                Progress quiet;
                // runOp's results are not checked here; only the bytes the two builds write are
                // compared.
                runOp(op, t, IsaLevel::SSE2, a.view(), first.view(), second.view(), c.area, quiet, c.range, c.adjust);
                runOp(op, t, IsaLevel::SSSE3, b.view(), first.view(), second.view(), c.area, quiet, c.range,
                      c.adjust);
                // Every pixel of a and b is compared with memcmp, including those outside the
                // area, so NaN payloads and signed zeros count.
                const Rect r = a.bounds();
                for (std::int32_t y = r.y0; y < r.y1; ++y)
                    for (std::int32_t x = r.x0; x < r.x1; ++x)
                        ASSERT_EQ(0, std::memcmp(a.at(x, y), b.at(x, y), a.pixelBytes()))
                            << opName(op) << " " << typeName(t) << " (" << x << ", " << y << ")";
            }
}

// Runs the suite once per build; the lambda gives each instance the name SSE2, SSSE3 or SSE41 in
// the test output.
INSTANTIATE_TEST_SUITE_P(Builds, LChDifferential,
                         ::testing::Values(IsaLevel::SSE2, IsaLevel::SSSE3, IsaLevel::SSE4_1),
                         [](const auto& info) {
                             return std::string(info.param == IsaLevel::SSE4_1 ? "SSE41"
                                                : info.param == IsaLevel::SSSE3 ? "SSSE3"
                                                                                : "SSE2");
                         });

}  // namespace
}  // namespace OV::Image::lchtest
