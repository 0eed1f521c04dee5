// The operations' worked examples as data, per pixel type and build, through
// the entry blocks. Where the frame's rule would store 0 for a value that
// overflows the conversion (+inf, 2^31 and more), the stores saturate to the
// type's top instead, so that a large value never reads as black; those rows
// say so.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "tests/ops/OpsTestSupport.h"

namespace OV::Image::opstest {
namespace {

using Lanes = std::array<float, 4>;
// Positive infinity probes the integer stores that saturate to the type's top, and the F32 paths
// that pass non-finite values through.
constexpr float kInf = std::numeric_limits<float>::infinity();
// Quiet NaN. sameLanes treats any two NaNs as equal, because under == a NaN never matches, even
// itself.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// R, G, B, A placed in the lanes of the type's channel order.
Lanes chan(PixelType t, float r, float g, float b, float a) {
    // The Layout gives each channel's lane index for the type, so the same R, G, B, A arguments
    // land in memory order. The SolidFill rows show ARGB types holding alpha in lane 0 and BGRA
    // types holding blue there.
    const Layout l = layoutOf(t);
    Lanes v{};
    v[l.r] = r;
    v[l.g] = g;
    v[l.b] = b;
    v[l.a] = a;
    return v;
}
// Puts one value in every lane, alpha included. It is used where the test expects each lane to
// come out alike, so channel order does not matter.
Lanes all4(float v) { return {v, v, v, v}; }

// Reads the four lanes in memory order, not channel order. Expectations built with chan() are in
// that same memory order.
Lanes readLanes(PixelType t, const std::uint8_t* px) {
    Lanes v{};
    for (int i = 0; i < 4; ++i) v[i] = lane(t, px, i);
    return v;
}

// One pixel (x, y) of the operation, with one-pixel sources at (x, y).
Lanes runOne(Op op, IsaLevel b, PixelType t, std::vector<Lanes> src, const OpParams& p, std::int32_t x = 0,
             std::int32_t y = 0) {
    // One rect serves as the bounds of every source, as the destination's bounds and as the area
    // passed to runEntry, so the operation reads and writes just this pixel.
    const Rect r{x, y, x + 1, y + 1};
    // images owns the pixel storage. Views are taken in a second loop, after the vector has
    // stopped growing, so no view is taken from an element that a later emplace_back could
    // relocate.
    std::vector<TestImage> images;
    std::vector<ImageView> views;
    for (const Lanes& s : src) {
        images.emplace_back(t, r);
        // Source Lanes are written in memory order. Callers build them with chan() when channel
        // order matters, or pass plain RGBA lists for RGBA types.
        for (int i = 0; i < 4; ++i) setLane(t, images.back().at(x, y), i, s[i]);
    }
    // An empty src, as the gradients and solid fill use, gives an empty views array.
    for (const TestImage& i : images) views.push_back(i.view());
    TestImage dst(t, r);
    Progress quiet;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros cannot be used in a function that
    // returns a value. A failed run is reported, and the destination is still read back.
    EXPECT_TRUE(runEntry(op, b, static_cast<int>(t), dst.view(), views.data(), r, quiet, p));
    return readLanes(t, dst.at(x, y));
}

// The centre pixel of 3x3 sources given tap by tap in footprint order.
using Taps = std::array<Lanes, 9>;
// The sources span (0,0) to (3,3), but only the centre (1,1) is processed, so its whole 3x3
// footprint lies inside the source. Tap k goes to column k % 3, row k / 3: tap 4 is the centre,
// tap 0 the top-left and tap 5 is (2,1).
Lanes runCentre(Op op, IsaLevel b, PixelType t, std::vector<Taps> src, const OpParams& p) {
    // Each area is exclusive at its right and bottom ends, like the one-pixel rect in runOne, so
    // area covers only (1,1).
    const Rect bounds{0, 0, 3, 3}, area{1, 1, 2, 2};
    std::vector<TestImage> images;
    std::vector<ImageView> views;
    for (const Taps& s : src) {
        images.emplace_back(t, bounds);
        for (int k = 0; k < 9; ++k)
            for (int i = 0; i < 4; ++i) setLane(t, images.back().at(k % 3, k / 3), i, s[k][i]);
    }
    for (const TestImage& i : images) views.push_back(i.view());
    // The destination spans the full 3x3 bounds, although only the centre is written and read.
    TestImage dst(t, bounds);
    Progress quiet;
    EXPECT_TRUE(runEntry(op, b, static_cast<int>(t), dst.view(), views.data(), area, quiet, p));
    return readLanes(t, dst.at(1, 1));
}
// Nine taps with `centre` at the middle and `rest` elsewhere.
Taps spike(const Lanes& centre, const Lanes& rest) {
    // The centre is tap 4 in footprint order, column 1 and row 1, as runCentre lays the taps out.
    Taps t;
    t.fill(rest);
    t[4] = centre;
    return t;
}

// Keeps a level from kBuilds only when both hasBuild and buildAvailable accept it. An empty result
// leaves the loops that use it with no iterations.
std::vector<IsaLevel> builds(Op op) {
    std::vector<IsaLevel> out;
    for (IsaLevel b : kBuilds)
        if (hasBuild(op, b) && buildAvailable(b)) out.push_back(b);
    return out;
}

// Filters kAllTypes by sample type and keeps their order, so every channel order of that sample
// type is exercised.
std::vector<PixelType> typesOf(SampleType s) {
    std::vector<PixelType> out;
    for (PixelType t : kAllTypes)
        if (sampleTypeOf(t) == s) out.push_back(t);
    return out;
}

// Compares each lane exactly, except that NaN matches NaN. Because == also equates -0 and +0,
// AbsDifference checks the sign bit separately.
bool sameLanes(const Lanes& a, const Lanes& b) {
    for (int i = 0; i < 4; ++i)
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
    return true;
}
// Prints with std::to_string's six decimals, so two F32 lanes that differ below that can print
// alike in a failure message.
std::string text(const Lanes& v) {
    return "(" + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " + std::to_string(v[2]) + ", " +
           std::to_string(v[3]) + ")";
}
// The message is streamed only on failure. got and want each appear twice, so a runOne call passed
// as got runs a second time when a check fails.
#define EXPECT_LANES(got, want, what) \
    EXPECT_TRUE(sameLanes(got, want)) << what << ": got " << text(got) << " want " << text(want)

// Failure label naming the op, build and pixel type.
std::string where(Op op, IsaLevel b, PixelType t) { return opName(op) + " " + buildName(b) + " " + typeName(t); }

// ---------------------------------------------------------------------------
// Stores (through a gradient whose end points coincide: every pixel is c0,
// scaled by the full value, then stored by the build's rule).

struct StoreRow {
    // The sample type the row applies to. Every pixel type with this sample type is run.
    SampleType sample;
    // Colour fed as c0 and scaled by the type's full value before the store. It may be out of
    // range or non-finite.
    float normalised;
    float sse2, sse41;
};

// Each row runs for every pixel type of its sample type and every available build. It expects the
// value in the three colour lanes and the full value in alpha.
TEST(OpsStores, NormalisedValuesStoreByTheBuildsRule) {
    // 2.5 + 2^-11 sits just above a halfway point. Dividing it by 32768, a power of two, is exact,
    // so the U15 row hands the store exactly this value, assuming a U15 full value of 32768 as its
    // 1.0 row stores. SSE2 then gives 2 and the other build 3.
    const float justAboveHalf = 2.5f + 0x1p-11f;
    const StoreRow rows[] = {
        {SampleType::U8, 1.0f, 255, 255},       {SampleType::U15, 1.0f, 32768, 32768},
        {SampleType::U16, 1.0f, 65535, 65535},  {SampleType::U8, 1.5f, 255, 255},
        {SampleType::U15, 1.5f, 32768, 32768},  {SampleType::U16, 1.5f, 65535, 65535},
        {SampleType::U8, -0.2f, 0, 0},          {SampleType::U15, -0.2f, 0, 0},
        {SampleType::U16, -0.2f, 0, 0},         {SampleType::U8, kNaN, 0, 0},
        {SampleType::U15, kNaN, 0, 0},          {SampleType::U16, kNaN, 0, 0},
        // Values the conversion cannot hold store the top, not 0.
        {SampleType::U8, kInf, 255, 255},       {SampleType::U15, kInf, 32768, 32768},
        {SampleType::U16, kInf, 65535, 65535},  {SampleType::U8, 1e30f, 255, 255},
        {SampleType::U16, 1e30f, 65535, 65535}, {SampleType::U8, -kInf, 0, 0},
        {SampleType::U16, -1e30f, 0, 0},
        // The SSE2 16-bit store rounds the biased value first.
        {SampleType::U15, justAboveHalf / 32768.0f, 2, 3}, {SampleType::U15, 2.5f / 32768.0f, 2, 2},
        {SampleType::F32, 1.5f, 1.5f, 1.5f},    {SampleType::F32, -0.2f, -0.2f, -0.2f},
    };
    for (const StoreRow& r : rows) {
        for (PixelType t : typesOf(r.sample)) {
            OpParams p;
            // Setting P1 equal to P0 makes the gradient's degenerate case, where every pixel is
            // c0. Only the first three rgb entries need setting.
            p.points[2] = p.points[0];
            p.points[3] = p.points[1];
            p.rgb[0] = p.rgb[1] = p.rgb[2] = r.normalised;
            for (IsaLevel b : builds(Op::LinearGradient)) {
                const float want = b == IsaLevel::SSE2 ? r.sse2 : r.sse41;
                // Pixel (3, 7) is arbitrary, since a degenerate gradient is the same everywhere.
                const Lanes got = runOne(Op::LinearGradient, b, t, {}, p, 3, 7);
                EXPECT_LANES(got, chan(t, want, want, want, fullValue(r.sample)),
                             where(Op::LinearGradient, b, t) << " value " << r.normalised);
            }
        }
    }
}

// U16 has no exact scale for 2.5 + 2^-11: find a colour whose product with
// 65535 is exactly that value and check the two builds' stores apart.
TEST(OpsStores, SixteenBitWindowSplitsTheBuilds) {
    // Same target as the U15 row. For U16 no simple division gives a colour that scales back to
    // it, so the loop searches for one.
    const float target = 2.5f + 0x1p-11f;
    // Starts from the rounded quotient and steps one ulp at a time with nextafter, toward 1 when
    // the product is low and toward 0 when high, for at most 64 steps.
    float c = target / 65535.0f;
    for (int i = 0; i < 64 && c * 65535.0f != target; ++i)
        c = std::nextafter(c, c * 65535.0f < target ? 1.0f : 0.0f);
    // Stops the test if no colour hits the target exactly, since the expectations below would then
    // test a different value.
    ASSERT_EQ(c * 65535.0f, target);
    for (PixelType t : typesOf(SampleType::U16)) {
        OpParams p;
        p.points[2] = p.points[0];
        p.points[3] = p.points[1];
        p.rgb[0] = p.rgb[1] = p.rgb[2] = c;
        for (IsaLevel b : builds(Op::LinearGradient)) {
            // Same split as the U15 row: SSE2 stores 2, the other build 3, with alpha at the U16
            // top of 65535.
            const float want = b == IsaLevel::SSE2 ? 2 : 3;
            EXPECT_LANES(runOne(Op::LinearGradient, b, t, {}, p), chan(t, want, want, want, 65535), typeName(t));
        }
    }
}

// ---------------------------------------------------------------------------
TEST(OpsSolidFill, ExamplesPerChannelOrder) {
    struct Row {
        PixelType type;
        float rgb[3];
        // Expected lanes in memory order, written out by hand rather than built with chan(), so
        // the rows also check each type's layout.
        Lanes lanes;  // memory order
    };
    // The same colour in three U8 orders shows where each channel lands. The BGRA_U16 row traces
    // the specials: NaN red stores 0 in lane 2, +inf green stores 65535, and blue 0.25 stores
    // 16384 in lane 0.
    const Row rows[] = {
        {PixelType::RGBA_U8, {0.3f, 0.5f, 1.0f}, {76, 128, 255, 255}},
        {PixelType::ARGB_U8, {0.3f, 0.5f, 1.0f}, {255, 76, 128, 255}},
        {PixelType::BGRA_U8, {0.3f, 0.5f, 1.0f}, {255, 128, 76, 255}},
        {PixelType::ARGB_U15, {1.0f, 1.0f, 1.0f}, {32768, 32768, 32768, 32768}},
        {PixelType::RGBA_U16, {2.0f, -1.0f, 0.5f}, {65535, 0, 32768, 65535}},
        {PixelType::RGBA_F32, {2.0f, -1.0f, 0.3f}, {2.0f, -1.0f, 0.3f, 1.0f}},
        {PixelType::ARGB_F32, {0.25f, kInf, -3.0f}, {1.0f, 0.25f, kInf, -3.0f}},
        {PixelType::BGRA_U16, {kNaN, kInf, 0.25f}, {16384, 65535, 0, 65535}},  // inf: the top
    };
    for (const Row& r : rows) {
        OpParams p;
        // Only the three colour components are set. The rows expect alpha at the type's top, or
        // 1.0 for F32.
        std::copy(std::begin(r.rgb), std::end(r.rgb), p.rgb);
        // Only the SSE2 build is run, at a negative x, to show the fill ignores position.
        EXPECT_LANES(runOne(Op::SolidFill, IsaLevel::SSE2, r.type, {}, p, -5, 9), r.lanes, typeName(r.type));
    }
}

// ---------------------------------------------------------------------------
// Gradient colours with exact differences: c0 black, c1 (0.25, 0.5, 0.75),
// c2 (0.75, 0.5, 0.25), c3 white.
constexpr float kStopColours[12] = {0, 0, 0, 0.25f, 0.5f, 0.75f, 0.75f, 0.5f, 0.25f, 1, 1, 1};
// Stop k in the type's channel order, with alpha 1.0. For integer types, stored() scales this to
// the full value.
Lanes stopColour(PixelType t, int k) {
    return chan(t, kStopColours[3 * k], kStopColours[3 * k + 1], kStopColours[3 * k + 2], 1.0f);
}
// A normalised colour as the build stores it in the type.
Lanes stored(PixelType t, IsaLevel b, const Lanes& v) {
    const SampleType s = sampleTypeOf(t);
    if (s == SampleType::F32) return v;
    Lanes out{};
    for (int i = 0; i < 4; ++i) out[i] = float(modelStore(t, b, v[i] * fullValue(s)));
    return out;
}
// Lane-wise mean of stops j and k, with alpha staying 1. The mean of c1 and c2 is (0.5, 0.5, 0.5).
Lanes meanColour(PixelType t, int j, int k) {
    Lanes a = stopColour(t, j), b = stopColour(t, k), m{};
    for (int i = 0; i < 4; ++i) m[i] = 0.5f * (a[i] + b[i]);
    return m;
}

// With P0 (0,0) and P1 (4,0), the rows place x at t = x / 4. For stops 0.25 and 0.75, x = 1 sits
// at t1 and gives c1, x = 2 sits halfway between t1 and t2 and gives the mean of c1 and c2, and x
// = 3 gives c2. Points before P0 keep c0, and points past P1 keep c3.
TEST(OpsLinearGradient, StopsAlongTheSegment) {
    struct Row {
        float stops[2];
        float points[4];
        int x, y;
        // Captureless lambdas convert to this function pointer, so each row computes its
        // expectation for the type under test.
        Lanes (*want)(PixelType);
    };
    const Row rows[] = {
        {{0.25f, 0.75f}, {0, 0, 4, 0}, 0, 0, [](PixelType t) { return stopColour(t, 0); }},
        {{0.25f, 0.75f}, {0, 0, 4, 0}, 1, 5, [](PixelType t) { return stopColour(t, 1); }},
        {{0.25f, 0.75f}, {0, 0, 4, 0}, 2, -3, [](PixelType t) { return meanColour(t, 1, 2); }},
        {{0.25f, 0.75f}, {0, 0, 4, 0}, 3, 0, [](PixelType t) { return stopColour(t, 2); }},
        {{0.25f, 0.75f}, {0, 0, 4, 0}, 4, 0, [](PixelType t) { return stopColour(t, 3); }},
        {{0.25f, 0.75f}, {0, 0, 4, 0}, -2, 0, [](PixelType t) { return stopColour(t, 0); }},
        {{0.25f, 0.75f}, {0, 0, 4, 0}, 9, 0, [](PixelType t) { return stopColour(t, 3); }},
        // P0 = P1: c0 everywhere.
        {{0.25f, 0.75f}, {2, 2, 2, 2}, 7, -4, [](PixelType t) { return stopColour(t, 0); }},
        // t1 = 0: c0 at t = 0, then the c1 -> c2 run (t = 0.25 of 0.5: the mean).
        {{0.0f, 0.5f}, {0, 0, 4, 0}, 0, 0, [](PixelType t) { return stopColour(t, 0); }},
        {{0.0f, 0.5f}, {0, 0, 4, 0}, 1, 0, [](PixelType t) { return meanColour(t, 1, 2); }},
        // t1 = t2: the middle run is empty; c2 from t1 on.
        {{0.5f, 0.5f}, {0, 0, 4, 0}, 1, 0, [](PixelType t) { return meanColour(t, 0, 1); }},
        {{0.5f, 0.5f}, {0, 0, 4, 0}, 2, 0, [](PixelType t) { return stopColour(t, 2); }},
        // t2 = 1: c3 from t = 1 on.
        {{0.5f, 1.0f}, {0, 0, 4, 0}, 3, 0, [](PixelType t) { return meanColour(t, 1, 2); }},
        {{0.5f, 1.0f}, {0, 0, 4, 0}, 4, 0, [](PixelType t) { return stopColour(t, 3); }},
        // Out of order: from t1 on the last run, s = (t - t2) / (1 - t2).
        {{0.75f, 0.5f}, {0, 0, 4, 0}, 3, 0, [](PixelType t) { return meanColour(t, 2, 3); }},
        // Along y: a row has one colour.
        {{0.25f, 0.75f}, {0, 0, 0, 10}, 37, 5, [](PixelType t) { return meanColour(t, 1, 2); }},
    };
    // Every type times every build times every row. Each expectation goes through stored() with
    // the same build.
    for (PixelType t : kAllTypes) {
        for (IsaLevel b : builds(Op::LinearGradient)) {
            for (const Row& r : rows) {
                OpParams p;
                // All four stop colours are copied in. The rows change only the stops and the end
                // points.
                std::copy(std::begin(kStopColours), std::end(kStopColours), p.rgb);
                std::copy(std::begin(r.stops), std::end(r.stops), p.stops);
                std::copy(std::begin(r.points), std::end(r.points), p.points);
                EXPECT_LANES(runOne(Op::LinearGradient, b, t, {}, p, r.x, r.y), stored(t, b, r.want(t)),
                             where(Op::LinearGradient, b, t) << " at " << r.x << "," << r.y);
            }
        }
    }
}

// With centre (0,0), r1 2, r2 2 and aspect 1, the rows run c0 to c1 over distance 0 to 2 and c1 to
// c2 over 2 to 4, as x = 1 and x = 3 give the means. (0,4) matches (4,0), so the distance is
// radial. Aspect 2 makes x = 1 read as y = 2 would.
TEST(OpsRadialGradient, RunsFromTheCentre) {
    struct Row {
        float centre[2];
        float r1, r2, aspect;
        int x, y;
        // Builds the expected colour for the type. As in the linear test, it is passed through
        // stored() before comparing.
        Lanes (*want)(PixelType);
    };
    const Row rows[] = {
        {{0, 0}, 2, 2, 1, 0, 0, [](PixelType t) { return stopColour(t, 0); }},
        {{0, 0}, 2, 2, 1, 1, 0, [](PixelType t) { return meanColour(t, 0, 1); }},
        {{0, 0}, 2, 2, 1, 2, 0, [](PixelType t) { return stopColour(t, 1); }},
        {{0, 0}, 2, 2, 1, 3, 0, [](PixelType t) { return meanColour(t, 1, 2); }},
        {{0, 0}, 2, 2, 1, 4, 0, [](PixelType t) { return stopColour(t, 2); }},
        {{0, 0}, 2, 2, 1, 0, 4, [](PixelType t) { return stopColour(t, 2); }},
        {{0, 0}, 2, 2, 2, 1, 0, [](PixelType t) { return stopColour(t, 1); }},
        {{0, 0}, 2, 2, 2, 0, 1, [](PixelType t) { return meanColour(t, 0, 1); }},
        {{0, 0}, 0, 2, 1, 0, 0, [](PixelType t) { return stopColour(t, 0); }},
        {{0, 0}, 0, 2, 1, 1, 0, [](PixelType t) { return meanColour(t, 1, 2); }},
        {{0, 0}, 2, 0, 1, 3, 0, [](PixelType t) { return stopColour(t, 2); }},
        {{0, 0}, -3, 1, 1, 0, 0, [](PixelType t) { return stopColour(t, 0); }},
        {{0, 0}, -3, 1, 1, 1, 0, [](PixelType t) { return stopColour(t, 2); }},
        {{kNaN, 0}, 2, 2, 1, 1, 0, [](PixelType t) { return stopColour(t, 2); }},
    };
    for (PixelType t : kAllTypes) {
        for (IsaLevel b : builds(Op::RadialGradient)) {
            for (const Row& r : rows) {
                OpParams p;
                // Only c0 to c2 are copied. No row expects c3, and the NaN-centre row expects c2.
                std::copy(std::begin(kStopColours), std::begin(kStopColours) + 9, p.rgb);
                p.centre[0] = r.centre[0];
                p.centre[1] = r.centre[1];
                p.r1 = r.r1;
                p.r2 = r.r2;
                p.aspect = r.aspect;
                EXPECT_LANES(runOne(Op::RadialGradient, b, t, {}, p, r.x, r.y), stored(t, b, r.want(t)),
                             where(Op::RadialGradient, b, t) << " at " << r.x << "," << r.y);
            }
            // A centre between pixels: (0, 0) and (1, 1) alike.
            OpParams p;
            // Everything but the centre keeps the OpParams defaults. The check compares the two
            // pixels with each other rather than with a fixed colour.
            p.centre[0] = p.centre[1] = 0.5f;
            EXPECT_LANES(runOne(Op::RadialGradient, b, t, {}, p, 0, 0), runOne(Op::RadialGradient, b, t, {}, p, 1, 1),
                         "centre between pixels");
        }
    }
}

// ---------------------------------------------------------------------------
OpParams mapParams(std::array<float, 4> thresholds, std::array<float, 12> rgb) {
    // Four thresholds and four colours of three floats each. The thresholds in stop order.
    OpParams p;
    std::copy(thresholds.begin(), thresholds.end(), p.thresholds);
    std::copy(rgb.begin(), rgb.end(), p.rgb);
    return p;
}

TEST(OpsGradientMap, WorkedExamples) {
    // c0 black, c1 blue, c2 yellow, c3 white. A pure red U8 source with alpha 200 maps to (51, 51,
    // 204), and its alpha comes back unchanged.
    const OpParams first = mapParams({0, 0.25f, 0.5f, 1}, {0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1});
    // c1 red and c2 blue. A mostly-green source lands where red and blue lanes differ by build: 51
    // on SSE2, 52 on the other.
    const OpParams split = mapParams({0, 0.25f, 0.5f, 1}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1});
    for (PixelType t : typesOf(SampleType::U8)) {
        for (IsaLevel b : builds(Op::GradientMap)) {
            EXPECT_LANES(runOne(Op::GradientMap, b, t, {chan(t, 255, 0, 0, 200)}, first), chan(t, 51, 51, 204, 200),
                         where(Op::GradientMap, b, t));
            const float rb = b == IsaLevel::SSE2 ? 51 : 52;
            EXPECT_LANES(runOne(Op::GradientMap, b, t, {chan(t, 2, 255, 20, 255)}, split), chan(t, rb, 255, rb, 255),
                         where(Op::GradientMap, b, t) << " luma split");
        }
    }
}

TEST(OpsGradientMap, BlackWhiteGreyAndAlpha) {
    // Thresholds 0, 0.3, 0.6 and 1 with four distinct colours. Black must give exactly c0 and
    // white exactly c3, in every type and build.
    const OpParams p = mapParams({0, 0.3f, 0.6f, 1}, {0.1f, 0.2f, 0.3f, 0.5f, 0.5f, 0.5f, 0.7f, 0.7f, 0.7f, 0.9f, 0.8f, 0.6f});
    for (PixelType t : kAllTypes) {
        const SampleType s = sampleTypeOf(t);
        const float F = fullValue(s);
        const Layout l = layoutOf(t);
        // Colour k stored by build b, alpha as given.
        const auto stored = [&](IsaLevel b, int k, float alpha) {
            Lanes v{};
            for (int c = 0; c < 3; ++c) {
                const float x = p.rgb[3 * k + c];
                const float st = s == SampleType::F32 ? x : float(modelStore(t, b, x * F));
                v[c == 0 ? l.r : c == 1 ? l.g : l.b] = st;
            }
            v[l.a] = alpha;
            return v;
        };
        // An alpha other than the full value, so a copied alpha can be told from a forced one.
        const float alpha = s == SampleType::F32 ? 0.25f : 77;
        for (IsaLevel b : builds(Op::GradientMap)) {
            EXPECT_LANES(runOne(Op::GradientMap, b, t, {chan(t, 0, 0, 0, alpha)}, p), stored(b, 0, alpha),
                         where(Op::GradientMap, b, t) << " black");
            // White has every lane at F, alpha included, so the expected alpha is F as well.
            EXPECT_LANES(runOne(Op::GradientMap, b, t, {chan(t, F, F, F, F)}, p), stored(b, 3, F),
                         where(Op::GradientMap, b, t) << " white");
        }
    }
    // F32 grey 0.5 has luma exactly 0.5: with thresholds (0, 0.5, 0.5, 1) it is c2 exactly.
    const OpParams grey = mapParams({0, 0.5f, 0.5f, 1}, {0, 0, 0, 0.1f, 0.1f, 0.1f, 0.25f, 0.5f, 0.75f, 1, 1, 1});
    for (PixelType t : typesOf(SampleType::F32))
        for (IsaLevel b : builds(Op::GradientMap))
            EXPECT_LANES(runOne(Op::GradientMap, b, t, {chan(t, 0.5f, 0.5f, 0.5f, 1)}, grey),
                         chan(t, 0.25f, 0.5f, 0.75f, 1), where(Op::GradientMap, b, t) << " grey");
}

TEST(OpsGradientMap, ThresholdOrderAlphaAndSpecials) {
    const std::array<float, 12> colours = {0, 0, 0, 0.2f, 0.2f, 0.2f, 0.6f, 0.6f, 0.6f, 1, 1, 1};
    for (IsaLevel b : builds(Op::GradientMap)) {
        // Four equal thresholds: a hard step.
        const OpParams step = mapParams({0.5f, 0.5f, 0.5f, 0.5f}, colours);
        // An RGBA type, so the plain Lanes lists below are already in channel order.
        PixelType t = PixelType::RGBA_F32;
        // With all four thresholds at 0.5, a luma of exactly 0.5 gives c0 and anything above gives
        // c3.
        EXPECT_LANES(runOne(Op::GradientMap, b, t, {{0.5f, 0.5f, 0.5f, 1}}, step), Lanes({0, 0, 0, 1}), "L = t");
        EXPECT_LANES(runOne(Op::GradientMap, b, t, {{0.6f, 0.6f, 0.6f, 1}}, step), Lanes({1, 1, 1, 1}), "L > t");
        // t0 >= t3: everything not at or below t0 gives c3.
        const OpParams reversed = mapParams({0.6f, 0.5f, 0.4f, 0.1f}, colours);
        // Reversed thresholds: a luma at or below t0 (0.6) gives c0, and one above it gives c3.
        EXPECT_LANES(runOne(Op::GradientMap, b, t, {{0.3f, 0.3f, 0.3f, 1}}, reversed), Lanes({0, 0, 0, 1}), "<= t0");
        EXPECT_LANES(runOne(Op::GradientMap, b, t, {{0.9f, 0.9f, 0.9f, 1}}, reversed), Lanes({1, 1, 1, 1}), "> t0");
        // F32 specials: +inf red gives c3, -inf c0, NaN red NaN colour, alpha copied.
        const OpParams p = mapParams({0, 0.3f, 0.6f, 1}, colours);
        for (PixelType ft : typesOf(SampleType::F32)) {
            // F32 specials in the red lane only. Green and blue are finite, so the result shows
            // how one special component moves the luma.
            EXPECT_LANES(runOne(Op::GradientMap, b, ft, {chan(ft, kInf, 0.2f, 0.1f, 0.5f)}, p), chan(ft, 1, 1, 1, 0.5f),
                         "red +inf");
            EXPECT_LANES(runOne(Op::GradientMap, b, ft, {chan(ft, -kInf, 0.2f, 0.1f, 0.5f)}, p),
                         chan(ft, 0, 0, 0, 0.5f), "red -inf");
            EXPECT_LANES(runOne(Op::GradientMap, b, ft, {chan(ft, kNaN, 0.2f, 0.1f, 0.5f)}, p),
                         chan(ft, kNaN, kNaN, kNaN, 0.5f), "red NaN");
            // A non-finite alpha joins the luma through 0 x inf: NaN colour, alpha copied.
            const Lanes got = runOne(Op::GradientMap, b, ft, {chan(ft, 0.2f, 0.2f, 0.2f, kInf)}, p);
            // Source alpha +inf, with the colours turning NaN as the comment above says, while
            // alpha is still copied as +inf.
            EXPECT_LANES(got, chan(ft, kNaN, kNaN, kNaN, kInf), "alpha +inf");
        }
        // Alpha: U15 above 32768 is stored as 32768; U16 and U8 come back as read.
        EXPECT_EQ(runOne(Op::GradientMap, b, PixelType::RGBA_U15, {{100, 200, 300, 40000}}, p)[3], 32768);
        EXPECT_EQ(runOne(Op::GradientMap, b, PixelType::RGBA_U15, {{100, 200, 300, 32767}}, p)[3], 32767);
        // Lane 0 of an ARGB type is alpha, so 54321 checks that U16 alpha is copied unchanged.
        EXPECT_EQ(runOne(Op::GradientMap, b, PixelType::ARGB_U16, {{54321, 200, 300, 400}}, p)[0], 54321);
        EXPECT_EQ(runOne(Op::GradientMap, b, PixelType::BGRA_U8, {{1, 2, 3, 254}}, p)[3], 254);
        // Integer colours outside 0..1 saturate; NaN stores 0; +inf the top.
        const OpParams wild = mapParams({0.5f, 0.6f, 0.7f, 0.8f}, {2.0f, -1.0f, kNaN, 0, 0, 0, 0, 0, 0, kInf, 0, 0});
        // Black maps to c0: 2 saturates to 255, -1 to 0 and NaN stores 0, with alpha 9 copied.
        EXPECT_LANES(runOne(Op::GradientMap, b, PixelType::RGBA_U8, {{0, 0, 0, 9}}, wild), Lanes({255, 0, 0, 9}),
                     "c0 out of range");
        // White maps to c3: +inf stores the U16 top rather than 0.
        EXPECT_LANES(runOne(Op::GradientMap, b, PixelType::RGBA_U16, {{65535, 65535, 65535, 9}}, wild),
                     Lanes({65535, 0, 0, 9}), "c3 +inf");
    }
}

// ---------------------------------------------------------------------------
struct EdgeRow {
    // One pixel type per row. Its sample type picks the full value expected in alpha.
    PixelType type;
    // a and b fill the colour lanes of the first and second source. threshold goes to p.value.
    float a, b, threshold;
    // plain2 is expected on SSE2 and plain41 on other builds. inverse is shared by all builds.
    float plain2, plain41, inverse;  // colour lanes; alpha is F
};

TEST(OpsEdgeMagnitude, WorkedExamples) {
    // Sources 3 and 4 give a magnitude of 5, and the inverse is the full value minus it: 255 - 5 =
    // 250 for U8, 1 - 5 = -4 for F32. A threshold of 0.01 keeps that U8 magnitude of 5, while 0.02
    // turns it to 0, with the inverse then at the full 255.
    const EdgeRow rows[] = {
        {PixelType::RGBA_U8, 3, 4, 0.01f, 5, 5, 250},
        {PixelType::BGRA_U8, 3, 4, 0.02f, 0, 0, 255},
        {PixelType::ARGB_F32, 3, 4, 5.0f, 5, 5, -4},
        {PixelType::RGBA_F32, 3, 4, 1.0f, 5, 5, -4},
        {PixelType::RGBA_F32, 0.3f, 0.4f, 0, 0.5f, 0.5f, 0.5f},
        {PixelType::RGBA_U16, 3, 4, 1.5f, 0, 0, 65535},
        {PixelType::RGBA_U8, 255, 255, 1.5f, 0, 0, 255},
        {PixelType::RGBA_U15, 32768, 32768, kNaN, 0, 0, 32768},
        {PixelType::RGBA_U8, 255, 255, 1.0f, 255, 255, 0},
        {PixelType::BGRA_U16, 65535, 65535, 1.0f, 65535, 65535, 0},
        {PixelType::ARGB_U15, 32768, 32768, 1.0f, 32768, 32768, 0},
        {PixelType::RGBA_U15, 40000, 0, 0, 32768, 32768, 0},
        {PixelType::RGBA_U15, 13, 169, 0, 170, 169, 32598},
        {PixelType::RGBA_U16, 13, 169, 0, 170, 169, 65366},
        {PixelType::RGBA_U16, 8, 64, 0, 64, 64, 65470},
        {PixelType::RGBA_F32, -1, -kInf, 0, 0, 0, 1},
        {PixelType::RGBA_F32, kNaN, 0, -1, 0, 0, 1},
        {PixelType::RGBA_F32, kInf, 2, 1e30f, kInf, kInf, -kInf},
        {PixelType::RGBA_F32, -3, 4, 0, 4, 4, -3},
    };
    for (const EdgeRow& r : rows) {
        const SampleType s = sampleTypeOf(r.type);
        const float F = fullValue(s);
        OpParams p;
        p.value = r.threshold;
        for (IsaLevel b : builds(Op::EdgeMagnitude)) {
            // Only the plain output differs by build. The 13, 169 rows give 170 on SSE2 and 169
            // elsewhere.
            const float plain = b == IsaLevel::SSE2 ? r.plain2 : r.plain41;
            // Alpha lanes carry other values: they never reach the output.
            const Lanes a = chan(r.type, r.a, r.a, r.a, s == SampleType::U8 ? 7 : 0.5f);
            const Lanes bb = chan(r.type, r.b, r.b, r.b, 3);
            EXPECT_LANES(runOne(Op::EdgeMagnitude, b, r.type, {a, bb}, p), chan(r.type, plain, plain, plain, F),
                         where(Op::EdgeMagnitude, b, r.type) << " a " << r.a << " b " << r.b);
            EXPECT_LANES(runOne(Op::EdgeMagnitudeInverse, b, r.type, {a, bb}, p),
                         chan(r.type, r.inverse, r.inverse, r.inverse, F),
                         where(Op::EdgeMagnitudeInverse, b, r.type) << " a " << r.a << " b " << r.b);
        }
    }
}

// ---------------------------------------------------------------------------
TEST(OpsAbsDifference, WorkedExamples) {
    // a and b are the two sources in memory order. want is the expected result in every lane,
    // alpha included.
    struct Row {
        PixelType type;
        Lanes a, b, want;
    };
    // The U15 row keeps 40000 rather than clamping to 32768. The F32 rows show inf - inf giving
    // NaN, and -0 against +0 giving +0.
    const Row rows[] = {
        {PixelType::RGBA_U8, {10, 200, 0, 255}, {250, 200, 255, 255}, {240, 0, 255, 0}},
        {PixelType::ARGB_U8, {10, 200, 0, 255}, {250, 200, 255, 255}, {240, 0, 255, 0}},
        {PixelType::RGBA_U16, {40000, 0, 32767, 65535}, {1, 65535, 32769, 0}, {39999, 65535, 2, 65535}},
        {PixelType::BGRA_U15, {40000, 32768, 0, 7}, {0, 0, 40000, 7}, {40000, 32768, 40000, 0}},
        {PixelType::RGBA_F32, {0.25f, -1, 1.5f, -0.0f}, {1, 2, -0.5f, 0.0f}, {0.75f, 3, 2, 0.0f}},
        {PixelType::ARGB_F32, {kInf, kNaN, kInf, 5}, {kInf, 1, -kInf, 5}, {kNaN, kNaN, kInf, 0}},
    };
    for (const Row& r : rows) {
        for (IsaLevel b : builds(Op::AbsDifference)) {
            // Each row also runs with the sources swapped, so the result must not depend on
            // operand order.
            for (int swap = 0; swap < 2; ++swap) {
                const Lanes got = runOne(Op::AbsDifference, b, r.type, {swap ? r.b : r.a, swap ? r.a : r.b}, {});
                EXPECT_LANES(got, r.want, where(Op::AbsDifference, b, r.type) << " swapped " << swap);
                // sameLanes treats -0 and +0 as equal, so F32 results are also checked for a clear
                // sign bit in every lane, the NaN lanes included.
                for (int i = 0; i < 4; ++i)
                    if (sampleTypeOf(r.type) == SampleType::F32) {
                        EXPECT_FALSE(std::signbit(got[i])) << "lane " << i;
                    }
            }
        }
    }
}

// ---------------------------------------------------------------------------
TEST(OpsMedian3x3, NetworkExampleAndOutliers) {
    Taps example;
    // Nine distinct values 1 to 9 in scrambled tap order, whose median is 5.
    const float v[9] = {9, 1, 5, 3, 7, 2, 8, 6, 4};
    for (int k = 0; k < 9; ++k) example[k] = all4(v[k]);
    for (PixelType t : kAllTypes)
        for (IsaLevel b : builds(Op::Median3x3)) {
            EXPECT_LANES(runCentre(Op::Median3x3, b, t, {example}, {}), all4(5), where(Op::Median3x3, b, t));
            // A lone outlier goes; a U15 sample above 32768 is ordered, not clamped.
            const float big = sampleTypeOf(t) == SampleType::U8 ? 250 : sampleTypeOf(t) == SampleType::F32 ? 9.5f : 40000;
            // One large tap among eight 3s gives 3. The reverse, a lone 3 among eight large taps,
            // gives the large value.
            EXPECT_LANES(runCentre(Op::Median3x3, b, t, {spike(all4(big), all4(3))}, {}), all4(3), "outlier");
            EXPECT_LANES(runCentre(Op::Median3x3, b, t, {spike(all4(3), all4(big))}, {}), all4(big), "flat");
        }
}

// Edge replication around a 4 x 4 source at (10, 20): values 10 * row + column.
TEST(OpsMedian3x3, EdgesRepeatOutwards) {
    // A 4x4 source whose pixel (10 + x, 20 + y) holds 10 * y + x + 1 in every lane: 1 at the
    // top-left and 34 at the bottom-right.
    const Rect bounds{10, 20, 14, 24};
    for (PixelType t : kAllTypes)
        for (IsaLevel b : builds(Op::Median3x3)) {
            TestImage src(t, bounds);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    for (int i = 0; i < 4; ++i) setLane(t, src.at(10 + x, 20 + y), i, float(10 * y + x + 1));
            // The output area reaches three pixels past each side of the source, so the taps of
            // its outer pixels fall wholly outside it.
            const Rect area{7, 17, 17, 27};
            TestImage dst(t, area);
            const ImageView v = src.view();
            Progress quiet;
            // ASSERT stops this build's checks if the run fails, since reading the destination
            // would be meaningless.
            ASSERT_TRUE(runEntry(Op::Median3x3, b, static_cast<int>(t), dst.view(), &v, area, quiet, {}));
            struct Row {
                int x, y;
                float want;
            };
            const Row rows[] = {
                {8, 18, 1},    // beyond the top-left corner: the corner itself
                {16, 26, 34},  // beyond the bottom-right corner
                {15, 21, 14},  // right of the last column, row 1: median of 4, 14, 24 (each three times)
                {9, 22, 21},   // left of the first column, row 2: median of 11, 21, 31
                {11, 21, 12},  // inside: the centre of a linear ramp
                {10, 20, 2},   // the corner: taps 1 1 2 / 1 1 2 / 11 11 12
            };
            for (const Row& r : rows)
                EXPECT_LANES(readLanes(t, dst.at(r.x, r.y)), all4(r.want),
                             where(Op::Median3x3, b, t) << " at " << r.x << "," << r.y);
        }
}

// ---------------------------------------------------------------------------
struct SharpenRow {
    // centre is tap 4, rest fills the other eight taps, amount goes to p.value, and want is
    // expected in every lane.
    PixelType type;
    float centre, rest, amount, want;
};

TEST(OpsMedianSharpen, WorkedExamples) {
    // Centre 200 with a median of 100 gives a difference of 100, and amount 0.5 adds half of it:
    // 200 + 50 = 250. With 250, 10 and amount 1 the sum of 490 saturates at 255. The F32 row adds
    // 2 * 0.25 to 0.75 for 1.25, with no clamp.
    const SharpenRow rows[] = {
        {PixelType::RGBA_U8, 200, 100, 0.5f, 250},
        {PixelType::RGBA_U8, 250, 10, 1.0f, 255},
        {PixelType::ARGB_U8, 100, 101, 0.5f, 99},
        {PixelType::RGBA_U8, 101, 100, 0.5f, 101},   // d = 1: p = 0
        {PixelType::RGBA_U8, 99, 100, 0.5f, 98},     // d = -1: p = -1
        {PixelType::RGBA_U8, 99, 100, 0.999f, 98},   // k 255, not 256
        {PixelType::RGBA_U8, 77, 140, -1.0f, 140},   // becomes its median
        {PixelType::RGBA_U16, 65535, 0, -1.0f, 32768},
        {PixelType::RGBA_U16, 30000, 0, 2.0f, 62767},  // the correction saturates at 16 bits first
        {PixelType::BGRA_U15, 40000, 40000, 0.0f, 32768},
        {PixelType::RGBA_U16, 1000, 1000, 1e-3f, 1000},
        {PixelType::RGBA_F32, 0.75f, 0.5f, 2.0f, 1.25f},
        {PixelType::RGBA_F32, 0.5f, 0.5f, 1e-3f, 0.5f},
        {PixelType::RGBA_F32, 0.3f, 0.1f, 0.0f, 0.3f},
        // Fixed-point amounts outside 16 bits are clamped, not wrapped: c 10100,
        // median 10000 (d = 100), k = 32765, 32767, -32768, 32767, -32768, 0.
        {PixelType::RGBA_U16, 10100, 10000, 127.99f, 22898},
        {PixelType::RGBA_U16, 10100, 10000, 128.0f, 22899},
        {PixelType::RGBA_U16, 10100, 10000, -128.01f, 0},
        {PixelType::RGBA_U16, 10100, 10000, kInf, 22899},
        {PixelType::RGBA_U16, 10100, 10000, -kInf, 0},
        {PixelType::RGBA_U16, 10100, 10000, kNaN, 10100},
        {PixelType::RGBA_U15, 10100, 10000, 128.0f, 22899},
        {PixelType::RGBA_U8, 101, 100, 128.0f, 228},
    };
    for (const SharpenRow& r : rows)
        for (IsaLevel b : builds(Op::MedianSharpen)) {
            OpParams p;
            p.value = r.amount;
            // One source per test, a spike pattern, so the median of the nine taps is always rest.
            EXPECT_LANES(runCentre(Op::MedianSharpen, b, r.type, {spike(all4(r.centre), all4(r.rest))}, p),
                         all4(r.want), where(Op::MedianSharpen, b, r.type) << " amount " << r.amount);
        }
}

struct BlendRow {
    // A is given as a spike of aCentre over aRest. B is flat at bAll. amount goes to p.value.
    PixelType type;
    float aCentre, aRest, bAll, amount, want;
};

TEST(OpsMedianDifferenceBlend, WorkedExamples) {
    // A centre 220 over rest 120 against B 120 gives differences 100 at the centre and 0 around
    // it. With amount 0.5 the result is 120 + 50 = 170. The F32 0.75 row gives 0.25 + 1 * 0.5 =
    // 0.75.
    const BlendRow rows[] = {
        // Differences 0 but a centre of 100, B 120: e 100.
        {PixelType::RGBA_U8, 220, 120, 120, 0.5f, 170},
        {PixelType::RGBA_U8, 121, 120, 120, 0.5f, 120},        // e 1: p 0
        {PixelType::RGBA_U8, 119, 120, 120, 0.5f, 119},        // e -1: p -1
        {PixelType::ARGB_U16, 65535, 0, 0, 1.0f, 32767},       // e saturates at 32767
        {PixelType::RGBA_U15, 50000, 50000, 50000, 0.0f, 32768},
        {PixelType::RGBA_U16, 65535, 0, 0, -1.0f, 0},
        {PixelType::RGBA_F32, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f},
        {PixelType::RGBA_F32, 0.75f, 0.25f, 0.25f, 1.0f, 0.75f},
        // Clamped fixed-point amounts: e 100 over B 10000.
        {PixelType::RGBA_U16, 10100, 10000, 10000, 128.0f, 22799},
        {PixelType::RGBA_U16, 10100, 10000, 10000, -128.01f, 0},
        {PixelType::RGBA_U16, 10100, 10000, 10000, kNaN, 10000},
        {PixelType::RGBA_U16, 10100, 10000, 10000, kInf, 22799},
        {PixelType::RGBA_U16, 10100, 10000, 10000, -kInf, 0},
        {PixelType::RGBA_U16, 10100, 10000, 10000, 127.99f, 22798},
        {PixelType::BGRA_U15, 10100, 10000, 10000, 128.0f, 22799},
        // U16: B + p is not limited to a 16-bit p: e 32767 (saturated), k 512.
        {PixelType::RGBA_U16, 40000, 0, 0, 2.0f, 65534},
    };
    for (const BlendRow& r : rows)
        for (IsaLevel b : builds(Op::MedianDifferenceBlend)) {
            OpParams p;
            p.value = r.amount;
            Taps bt;
            bt.fill(all4(r.bAll));
            // Sources in order A then B.
            EXPECT_LANES(runCentre(Op::MedianDifferenceBlend, b, r.type, {spike(all4(r.aCentre), all4(r.aRest)), bt}, p),
                         all4(r.want), where(Op::MedianDifferenceBlend, b, r.type) << " amount " << r.amount);
        }
    // B 250 with e 100 (differences -100 around a centre difference of 0)
    // and amount 1 saturates at 255.
    for (IsaLevel b : builds(Op::MedianDifferenceBlend)) {
        OpParams p;
        p.value = 1.0f;
        // A is 0 around a centre of 250, and B is 100 around a centre of 250, so the differences A
        // - B are -100 around and 0 at the centre.
        Taps at, bt;
        at.fill(all4(0));
        bt.fill(all4(100));
        at[4] = bt[4] = all4(250);
        EXPECT_LANES(runCentre(Op::MedianDifferenceBlend, b, PixelType::RGBA_U8, {at, bt}, p), all4(255), "saturated");
    }
}

// ---------------------------------------------------------------------------
struct RatioRow {
    // a, b and c fill every lane of the three sources in that order. x goes to p.value.
    PixelType type;
    float a, b, c, x;
    // Expected value per build: sse2 for SSE2, sse41 for the rest, which differ only on the 7,
    // 10000, 4999 rows.
    float sse2, sse41;
};

TEST(OpsClampedRatioGain, WorkedExamples) {
    // From the rows' own comments, x 3 gives gain 1.5 - 2 = -0.5 and stores 0, and x -1 gives gain
    // 1.5, so 300 is stored as 255. A NaN x stores 0.
    const RatioRow rows[] = {
        {PixelType::RGBA_U8, 200, 100, 50, 0.5f, 150, 150},
        {PixelType::RGBA_U8, 200, 0, 0, 0.25f, 150, 150},
        {PixelType::RGBA_U8, 200, 0, 3, 0.25f, 200, 200},
        {PixelType::RGBA_U16, 1000, 10, 5, 1.0f, 500, 500},
        {PixelType::RGBA_F32, 1, kNaN, 0.5f, 1.0f, 1, 1},
        {PixelType::RGBA_U15, 7, 10000, 4999, 1.0f, 4, 3},
        {PixelType::RGBA_U16, 7, 10000, 4999, 1.0f, 4, 3},
        {PixelType::RGBA_U15, 40000, 5, 5, 0.0f, 32768, 32768},
        {PixelType::RGBA_U16, 40000, 5, 9, 0.3f, 40000, 40000},
        {PixelType::RGBA_U8, 200, 100, 50, kNaN, 0, 0},
        {PixelType::RGBA_F32, 0.5f, 0.25f, -0.25f, 1.0f, -0.5f, -0.5f},
        {PixelType::RGBA_U8, 200, 100, 300 - 200, 3.0f, 200, 200},
        {PixelType::RGBA_U8, 200, 100, 50, 3.0f, 0, 0},     // gain 1.5 - 2 = -0.5: stored 0
        {PixelType::RGBA_U8, 200, 100, 50, -1.0f, 255, 255},  // gain 1.5: 300 stored 255
    };
    for (const RatioRow& r : rows)
        for (IsaLevel b : builds(Op::ClampedRatioGain)) {
            OpParams p;
            p.value = r.x;
            const float want = b == IsaLevel::SSE2 ? r.sse2 : r.sse41;
            // every lane, alpha included, runs through the same gain.
            EXPECT_LANES(runOne(Op::ClampedRatioGain, b, r.type, {all4(r.a), all4(r.b), all4(r.c)}, p), all4(want),
                         where(Op::ClampedRatioGain, b, r.type) << " x " << r.x);
        }
    for (IsaLevel b : builds(Op::ClampedRatioGain)) {
        OpParams p;
        p.value = 1.0f;
        const Lanes got = runOne(Op::ClampedRatioGain, b, PixelType::RGBA_F32, {all4(1), all4(0.0005f), all4(0.0002f)}, p);
        // A float check within a few ulps rather than the exact sameLanes, since 0.2 is not exact
        // in binary floating point.
        EXPECT_FLOAT_EQ(got[0], 0.2f);
        // Alpha follows the formula: B and C alpha 0 scale A's alpha by 1 - x.
        p.value = 0.25f;
        // Colour lanes 9 and alpha 0 in B and C. A's alpha of 200 with x 0.25 gives 200 * 0.75 =
        // 150.
        EXPECT_EQ(runOne(Op::ClampedRatioGain, b, PixelType::RGBA_U8, {{9, 9, 9, 200}, {9, 9, 9, 0}, {9, 9, 9, 0}}, p)[3],
                  150);
    }
}

}  // namespace
}  // namespace OV::Image::opstest
