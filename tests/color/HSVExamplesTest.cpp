// Worked examples of the HSV correction, the double-precision hexcone
// reference, progress and cancel, and the entry blocks' edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "HSVTestSupport.h"
#include "image/Exception.h"

namespace OV::Image {
namespace {

using namespace hsvtest;

// A pixel as R, G, B, A values in raw sample units, whatever the order.
struct Rgba {
    // Sample values in the type's own raw units, so full-scale 8-bit red is 255 while float
    // channels stay as stored (a float can be 2.0 or -0.5).
    double r, g, b, a;
};

// Writes each channel at the index the type's layout gives it, so one Rgba value means the same
// colour whether the pixel is RGBA, ARGB or BGRA.
void putPixel(PixelType t, std::uint8_t* px, const Rgba& v) {
    const Layout L = layoutOf(t);
    setSample(t, px, L.r, v.r);
    setSample(t, px, L.g, v.g);
    setSample(t, px, L.b, v.b);
    setSample(t, px, L.a, v.a);
}
Rgba getPixel(PixelType t, const std::uint8_t* px) {
    const Layout L = layoutOf(t);
    return {sampleValue(t, px, L.r), sampleValue(t, px, L.g), sampleValue(t, px, L.b), sampleValue(t, px, L.a)};
}

// Runs one pixel through a build: alone (the one-pixel step), or as four
// equal pixels of an aligned row (the 4-pixel step).
Rgba correct(PixelType t, IsaLevel build, const HsvccParams& p, const Rgba& in, bool quad) {
    // Four pixels make one aligned group for the 4-pixel step; a single pixel can only take the
    // one-pixel step.
    const int width = quad ? 4 : 1;
    const Rect bounds{0, 0, width, 1};
    TestImage src(t, bounds, 0, 0, false), dst(t, bounds, 0, 0, false);
    for (int x = 0; x < width; ++x) putPixel(t, src.at(x, 0), in);
    runBuild(t, build, dst.view(), src.view(), bounds, p);
    const Rgba out = getPixel(t, dst.at(0, 0));
    // Equal inputs in one group must give equal outputs, so pixel 0 stands for the whole step; a
    // lane that differs fails here.
    for (int x = 1; x < width; ++x) {
        const Rgba o = getPixel(t, dst.at(x, 0));
        EXPECT_TRUE(o.r == out.r && o.g == out.g && o.b == out.b && o.a == out.a);
    }
    return out;
}

// One worked example: the input pixel and parameters, and the pixel a build must write back.
struct Example {
    const char* what;
    PixelType type;
    HsvccParams params;
    Rgba in;
    Rgba out;
};

// Colour channels may differ by tol, but alpha must match exactly, since every example gives the
// alpha it expects.
void expectRgba(const Rgba& want, const Rgba& got, double tol = 0.0) {
    EXPECT_NEAR(want.r, got.r, tol);
    EXPECT_NEAR(want.g, got.g, tol);
    EXPECT_NEAR(want.b, got.b, tol);
    EXPECT_EQ(want.a, got.a);
}

// The portable path's examples; the one-pixel step of every build agrees.
TEST(HsvExamples, PortableAndOnePixelSteps) {
    // Traces: "capped at 255" has value 2 on (200,100,50), giving 400,200,100, and red stops at
    // 255; "max at or below 0" has max -0.2, so all three channels become -0.2 × 2 = -0.4.
    const std::vector<Example> examples = {
        {"red turned a third", PixelType::RGBA_U8, {1.0f / 3, 1, 1}, {255, 0, 0, 77}, {0, 255, 0, 77}},
        {"red turned half", PixelType::RGBA_U8, {0.5f, 1, 1}, {255, 0, 0, 77}, {0, 255, 255, 77}},
        {"grey any shift", PixelType::RGBA_U8, {0.37f, 0, 1}, {128, 128, 128, 9}, {128, 128, 128, 9}},
        {"ARGB to max", PixelType::ARGB_U8, {0, 0, 1}, {255, 128, 0, 200}, {255, 255, 255, 200}},
        {"float value 2", PixelType::RGBA_F32, {0, 1, 2}, {2.0, 1.0, 0.5, 1.0}, {4.0, 2.0, 1.0, 1.0}},
        {"float below 0", PixelType::RGBA_F32, {0.1f, 2, 1}, {-0.5, -0.2, -0.1, 1.0}, {-0.1, -0.1, -0.1, 1.0}},
        {"capped at 255", PixelType::RGBA_U8, {0, 1, 2}, {200, 100, 50, 1}, {255, 200, 100, 1}},
        {"max at or below 0", PixelType::ARGB_F32, {0.3f, 1.7f, 2}, {-0.5, -0.2, -0.3, 0.5}, {-0.4, -0.4, -0.4, 0.5}},
    };
    // Only the one-pixel step runs here, for every build the processor has, so the portable path
    // and each SIMD build must agree on these values.
    for (const Example& e : examples) {
        for (IsaLevel build : kAllBuilds) {
            if (!buildAvailable(build)) continue;
            SCOPED_TRACE(std::string(e.what) + " " + isaLevelName(build));
            expectRgba(e.out, correct(e.type, build, e.params, e.in, false), 1e-7);
        }
    }
}

// The SIMD blocks' examples, where the two kinds of step differ.
TEST(HsvExamples, FourPixelAndOnePixelSteps) {
    // Expected outputs for the two steps kept apart, because the table pins cases where they
    // disagree.
    struct Case {
        const char* what;
        PixelType type;
        HsvccParams params;
        Rgba in, quad, pixel;
    };
    // "half saturation" shows the split: 127.5 comes out as 128 from the 4-pixel step but 127 from
    // the one-pixel step, and "U15 alpha" keeps 40000 in the one-pixel step where the 4-pixel step
    // stores 32768.
    const std::vector<Case> cases = {
        {"effect", PixelType::RGBA_U8, {0, 0, 1}, {90, 60, 30, 7}, {90, 90, 90, 7}, {90, 90, 90, 7}},
        {"+1/3", PixelType::RGBA_U8, {1.0f / 3, 1, 1}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}},
        {"-1/3", PixelType::RGBA_U8, {-1.0f / 3, 1, 1}, {255, 0, 0, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}},
        {"+1", PixelType::RGBA_U8, {1, 1, 1}, {255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}},
        {"-1", PixelType::RGBA_U8, {-1, 1, 1}, {255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}},
        {"half saturation", PixelType::RGBA_U8, {0, 0.5f, 1}, {255, 255, 0, 255}, {255, 255, 128, 255}, {255, 255, 127, 255}},
        {"shift 1.5", PixelType::RGBA_U8, {1.5f, 1, 1}, {150, 50, 250, 255}, {150, 250, 50, 255}, {250, 150, 49, 255}},  // blue truncated from 49.99998
        {"U15 alpha", PixelType::RGBA_U15, {0, 0, 1}, {100, 200, 300, 40000}, {300, 300, 300, 32768}, {300, 300, 300, 40000}},
        {"grey", PixelType::BGRA_U16, {0.77f, 3.5f, 0.5f}, {1000, 1000, 1000, 5}, {500, 500, 500, 5}, {500, 500, 500, 5}},
        {"float max below 0", PixelType::BGRA_F32, {0.3f, 1.7f, 2}, {-0.5, -0.2, -0.3, 0.5}, {-0.4, -0.4, -0.4, 0.5}, {-0.4, -0.4, -0.4, 0.5}},
        {"float above 1", PixelType::ARGB_F32, {0, 1, 3}, {1.0, 0.5, 0.25, 2.0}, {3.0, 1.5, 0.75, 2.0}, {3.0, 1.5, 0.75, 2.0}},
        {"NaN stores 0", PixelType::ARGB_U8, {0, 1, NAN}, {10, 20, 30, 40}, {0, 0, 0, 40}, {0, 0, 0, 40}},
    };
    for (const Case& c : cases) {
        for (IsaLevel build : kSimdBuilds) {
            if (!buildAvailable(build)) continue;
            SCOPED_TRACE(std::string(c.what) + " " + isaLevelName(build));
            // Float results get a small tolerance; integer samples must match exactly.
            const double tol = sampleTypeOf(c.type) == SampleType::F32 ? 1e-6 : 0.0;
            expectRgba(c.quad, correct(c.type, build, c.params, c.in, true), tol);
            expectRgba(c.pixel, correct(c.type, build, c.params, c.in, false), tol);
        }
    }
}

// Double-precision textbook hexcone: RGB -> HSV, shift, scale, back.
Rgba hexcone(const HsvccParams& p, double r, double g, double b) {
    // mx is the value, d the chroma; a pixel with d of 0 is grey.
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    // Black has no saturation, which also avoids dividing by a zero max.
    const double s = mx > 0 ? d / mx : 0;
    double h = 0;
    // A grey pixel has no hue, so h stays 0 and the shift cannot change it.
    if (d > 0) {
        if (mx == r) h = (g - b) / d;
        else if (mx == g) h = (b - r) / d + 2;
        else h = (r - g) / d + 4;
    }
    // h goes from sixths to whole turns before the shift is added; e.g. pure blue is 4/6.
    h = h / 6 + p.hueShift;
    // Wraps into [0,1) for shifts past a turn or below zero: 0.75 + 1.5 = 2.25 becomes 0.25, and
    // 0.2 - 1 = -0.8 becomes 0.2.
    h -= std::floor(h);
    const double S = s * p.saturationFactor, V = mx * p.valueFactor;
    const double x6 = h * 6;
    // The % 6 maps a sector of 6, reached if h × 6 rounds up to 6, back to sector 0.
    const int i = int(std::floor(x6)) % 6;
    const double f = x6 - std::floor(x6);
    // P, Q and T are the low, falling and rising channel values of the sector.
    const double P = V * (1 - S), Q = V * (1 - S * f), T = V * (1 - S * (1 - f));
    switch (i) {
    // Alpha is left at 0 because only the colour channels are compared.
    case 0: return {V, T, P, 0};
    case 1: return {Q, V, P, 0};
    case 2: return {P, V, T, 0};
    case 3: return {P, Q, V, 0};
    case 4: return {T, P, V, 0};
    default: return {V, P, Q, 0};
    }
}

// Random pixels in 0..1, random hue shifts and factors of at most 1, checked pixel by pixel
// against the double-precision model for every type and available build.
TEST(HsvExamples, WithinOneUnitOfTheHexconeModel) {
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> hue(-1.0f, 0.999f), factor(0.0f, 1.0f);
    for (PixelType t : kAllTypes) {
        const SampleType st = sampleTypeOf(t);
        const double unit = sampleUnit(st);
        for (IsaLevel build : kAllBuilds) {
            if (!buildAvailable(build)) continue;
            SCOPED_TRACE(std::string(typeName(t)) + " " + isaLevelName(build));
            for (int run = 0; run < 24; ++run) {
                const Rect bounds{0, 0, 39, 3};
                TestImage src(t, bounds, 0, 0, false), dst(t, bounds, run % 16, 0, false);
                src.fillRandom(rng, false, false, 0.0f, 1.0f);
                const HsvccParams p{hue(rng), factor(rng), factor(rng)};
                runBuild(t, build, dst.view(), src.view(), bounds, p);
                const Layout L = layoutOf(t);
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < 39; ++x) {
                        const std::uint8_t* s = src.at(x, y);
                        // Each sample is divided by the type's unit, so the model works on values
                        // where full scale is 1.
                        const Rgba want = hexcone(p, sampleValue(t, s, L.r) / unit, sampleValue(t, s, L.g) / unit,
                                                  sampleValue(t, s, L.b) / unit);
                        const Rgba got = getPixel(t, dst.at(x, y));
                        const double w[3] = {want.r, want.g, want.b}, g[3] = {got.r, got.g, got.b};
                        for (int c = 0; c < 3; ++c) {
                            if (st == SampleType::F32) {
                                // Float results are not clamped, so they are compared directly to
                                // the model at single-precision tolerance.
                                ASSERT_NEAR(w[c], g[c], 4e-6) << x << "," << y << " c " << c;
                            } else {
                                // For integer types the model is scaled back and clamped to the
                                // type's range before it is compared, allowing one unit of
                                // rounding.
                                const double e = std::min(std::max(w[c] * unit, 0.0), unit);
                                // One unit, plus single-precision rounding at the type's scale.
                                ASSERT_LE(std::fabs(e - g[c]), 1.0 + unit * 1e-6) << x << "," << y << " c " << c;
                            }
                        }
                    }
            }
        }
    }
}

// Records each update call and throws Interrupted when done reaches cancelAt; the default of -1
// leaves cancelling off.
class RecordingProgress : public Progress {
public:
    void update(std::int64_t done, std::int64_t total) override {
        calls.emplace_back(done, total);
        if (cancelAt >= 0 && done == cancelAt) throw Interrupted();
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> calls;
    std::int64_t cancelAt = -1;
};

TEST(HsvProgress, ReportsEvery32RowsAndPassesCancel) {
    using Calls = std::vector<std::pair<std::int64_t, std::int64_t>>;
    for (PixelType t : {PixelType::RGBA_U8, PixelType::ARGB_F32, PixelType::BGRA_U15}) {
        for (IsaLevel build : kAllBuilds) {
            if (!buildAvailable(build)) continue;
            SCOPED_TRACE(std::string(typeName(t)) + " " + isaLevelName(build));
            const HsvccParams p{0, 0, 1};
            // Rows 10 to 80 make 70 rows, so reports come at 0, 32 and 64 of 70.
            const Rect bounds{0, 10, 9, 80};
            TestImage src(t, bounds, 0, 0, false), dst(t, bounds, 0, 0, false);
            std::mt19937 rng(3);
            src.fillRandom(rng, false);
            {
                RecordingProgress progress;
                runBuild(t, build, dst.view(), src.view(), bounds, p, progress);
                EXPECT_EQ((Calls{{0, 70}, {32, 70}, {64, 70}}), progress.calls);
            }
            {  // rows without columns still report
                RecordingProgress progress;
                // The width is zero (x from 4 to 4), yet its 40 rows still report at 0 and 32.
                runBuild(t, build, dst.view(), src.view(), Rect{4, 10, 4, 50}, p, progress);
                EXPECT_EQ((Calls{{0, 40}, {32, 40}}), progress.calls);
            }
            {  // no rows: nothing written, nothing reported
                TestImage untouched(t, bounds, 0, 0, false);
                untouched.fillBytes(0x5A);
                RecordingProgress progress;
                // Rows 30 to 30 hold nothing, so there is no report and no write.
                runBuild(t, build, untouched.view(), src.view(), Rect{0, 30, 9, 30}, p, progress);
                EXPECT_TRUE(progress.calls.empty());
                for (std::uint8_t b : untouched.region()) ASSERT_EQ(0x5A, b);
            }
            {  // a cancel leaves the driver at once: rows 0..32 written, the rest as it was
                TestImage out(t, bounds, 0, 0, false);
                out.fillBytes(0x5A);
                RecordingProgress progress;
                // The throw comes from the report at row 32, after rows 0 through 32 (33 rows) are
                // written; the check compares them with the full run in dst.
                progress.cancelAt = 32;
                EXPECT_THROW(runBuild(t, build, out.view(), src.view(), bounds, p, progress), Interrupted);
                for (int y = bounds.y0; y < bounds.y1; ++y)
                    for (int x = 0; x < 9; ++x) {
                        if (y - bounds.y0 <= 32) ASSERT_TRUE(samePixel(t, dst.at(x, y), out.at(x, y))) << y;
                        else
                            for (std::size_t k = 0; k < pixelSize(t); ++k) ASSERT_EQ(0x5A, out.at(x, y)[k]) << y;
                    }
            }
        }
    }
}

// For every available SIMD build, entries past the last pixel type must return false and leave dst
// unwritten, and an entry must ignore the margins of its source view.
TEST(HsvEntries, TrailingEntriesAnswerFalseAndSourceMarginsAreIgnored) {
    for (IsaLevel build : kSimdBuilds) {
        if (!buildAvailable(build)) continue;
        SCOPED_TRACE(isaLevelName(build));
        const HsvccEntryBlock* block = hsvccEntries(build);
        ASSERT_NE(nullptr, block);
        const Rect bounds{0, 0, 8, 2};
        TestImage src(PixelType::RGBA_U8, bounds, 0, 0, false), dst(PixelType::RGBA_U8, bounds, 0, 0, false);
        std::mt19937 rng(8);
        src.fillRandom(rng);
        dst.fillBytes(0x33);
        Progress quiet;
        for (int i = kPixelTypeCount; i < kHsvccEntryCount; ++i)
            EXPECT_FALSE(block->entries[i](dst.view(), src.view(), bounds, quiet, 0.5f, 0.5f, 0.5f));
        for (std::uint8_t b : dst.region()) ASSERT_EQ(0x33, b);

        // Margins of the caller's source view play no part (the entry zeroes its copy).
        ImageView withMargins = src.view();
        // Odd margins on the source; the result must equal the run through the plain view below.
        withMargins.marginLeft = -3;
        withMargins.marginRight = 3;
        withMargins.marginTop = -1;
        withMargins.marginBottom = 1;
        TestImage plain(PixelType::RGBA_U8, bounds, 0, 0, false);
        plain.fillBytes(0x33);
        const int index = static_cast<int>(PixelType::RGBA_U8);
        EXPECT_TRUE(block->entries[index](dst.view(), withMargins, bounds, quiet, 0.2f, 0.5f, 0.9f));
        EXPECT_TRUE(block->entries[index](plain.view(), src.view(), bounds, quiet, 0.2f, 0.5f, 0.9f));
        EXPECT_TRUE(dst.region() == plain.region());
    }
    // The portable build has no entry block.
    EXPECT_EQ(nullptr, hsvccEntries(IsaLevel::Portable));
}

}  // namespace
}  // namespace OV::Image
