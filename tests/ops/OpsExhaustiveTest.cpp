// Exhaustive tables where they are cheap: every U8 pair of the absolute
// difference and the edge magnitude, the 16-bit stores of both builds, and
// the median network on every binary input of each number domain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "tests/ops/OpsTestSupport.h"

namespace OV::Image::opstest {
namespace {

// A 256 x 256 image pair holding every (a, b) of 8-bit samples in every lane.
TEST(OpsExhaustive, EveryU8PairOfDifferenceAndEdgeMagnitude) {
    // The 256 x 256 grid puts every first sample in x and every second in y, so writing x into
    // every lane of a and y into every lane of b covers all 65536 (a, b) pairs once per lane.
    const Rect r{0, 0, 256, 256};
    // The three 8-bit layouts differ only in where the alpha lane sits, which the check reads back
    // through layoutOf(t).a.
    for (PixelType t : {PixelType::ARGB_U8, PixelType::BGRA_U8, PixelType::RGBA_U8}) {
        TestImage a(t, r), b(t, r);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                for (int i = 0; i < 4; ++i) {
                    a.at(x, y)[i] = std::uint8_t(x);
                    b.at(x, y)[i] = std::uint8_t(y);
                }
        // Source order matters for reading failures: pixel (x, y) combines a = x as the first
        // source with b = y as the second.
        const ImageView views[2] = {a.view(), b.view()};
        for (IsaLevel build : kBuilds) {
            if (!buildAvailable(build)) continue;
            for (Op op : {Op::AbsDifference, Op::EdgeMagnitude, Op::EdgeMagnitudeInverse}) {
                // Threshold 0 lets every pixel pass; 0.5 scales to 127.5, so for example a = 90, b
                // = 0 has magnitude 90, fails, and expects 0 from EdgeMagnitude and 255 from the
                // inverse.
                for (float threshold : {0.0f, 0.5f}) {
                    OpParams p;
                    p.value = threshold;
                    TestImage got(t, r);
                    Progress quiet;
                    ASSERT_TRUE(runEntry(op, build, static_cast<int>(t), got.view(), views, r, quiet, p));
                    const int alpha = layoutOf(t).a;
                    for (int y = 0; y < 256; ++y)
                        for (int x = 0; x < 256; ++x) {
                            int want = std::abs(x - y);
                            if (op != Op::AbsDifference) {
                                // Double-precision magnitude; no pair lies near a half.
                                const double m = std::sqrt(double(x) * x + double(y) * y);
                                // The pass test compares float magnitudes while the stored value
                                // uses the double m; x*x + y*y is at most 130050, so the float sum
                                // is exact.
                                const bool pass = float(threshold * 255.0f) <= float(std::sqrt(float(x * x + y * y)));
                                // The inverse subtracts the kept magnitude from 255, so a large
                                // magnitude goes negative: a = b = 255 gives 255 - 360.6, which
                                // clamps to 0.
                                const double v = op == Op::EdgeMagnitude ? (pass ? m : 0) : 255.0 - (pass ? m : 0);
                                // Clamping also covers the plain magnitude above 255: a = b = 200
                                // gives 282.8, which is expected as 255.
                                want = int(std::clamp(std::nearbyint(v), 0.0, 255.0));
                            }
                            for (int i = 0; i < 4; ++i) {
                                // For the two edge operations, the alpha lane must come out as 255
                                // whatever the inputs; AbsDifference is checked on alpha like any
                                // other lane.
                                const int w = op != Op::AbsDifference && i == alpha ? 255 : want;
                                ASSERT_EQ(got.at(x, y)[i], w) << opName(op) << " " << buildName(build) << " "
                                                              << typeName(t) << " a " << x << " b " << y;
                            }
                        }
                }
            }
        }
    }
}

// Every 16-bit value stores as itself (U15: at most 32768) through a gain of
// exactly 1, in both builds.
TEST(OpsExhaustive, SixteenBitStoresRoundTrip) {
    // The image has 256 * 64 pixels with 4 lanes each, 65536 lanes in all, so the lane values 0 to
    // 65535 appear once each.
    const Rect r{0, 0, 256, 64};  // 16384 pixels x 4 lanes = every value
    for (PixelType t : {PixelType::RGBA_U15, PixelType::RGBA_U16, PixelType::ARGB_U15, PixelType::BGRA_U16}) {
        TestImage a(t, r), one(t, r);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 256; ++x)
                for (int i = 0; i < 4; ++i) {
                    // Lane i of pixel (x, y) gets (y * 256 + x) * 4 + i, a distinct value per
                    // lane, and the check below recomputes it the same way.
                    setLaneInt(t, a.at(x, y), i, std::uint32_t((y * 256 + x) * 4 + i));
                    setLaneInt(t, one.at(x, y), i, 1);
                }
        // The first source carries the values to store; the two all-one images supply the other
        // operands of the gain.
        const ImageView views[3] = {a.view(), one.view(), one.view()};
        OpParams p;
        p.value = 0.0f;  // gain 0 * 1 + 1 = 1
        for (IsaLevel build : kBuilds) {
            if (!buildAvailable(build)) continue;
            TestImage got(t, r);
            Progress quiet;
            ASSERT_TRUE(runEntry(Op::ClampedRatioGain, build, static_cast<int>(t), got.view(), views, r, quiet, p));
            // U15 lanes top out at 32768, so any larger input is expected to store as that top;
            // for example, 40000 reads back as 32768.
            const std::uint32_t top = sampleTypeOf(t) == SampleType::U15 ? 32768 : 65535;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 256; ++x)
                    for (int i = 0; i < 4; ++i) {
                        const std::uint32_t v = std::uint32_t((y * 256 + x) * 4 + i);
                        ASSERT_EQ(laneBits(t, got.at(x, y), i), std::min(v, top)) << buildName(build) << " " << v;
                    }
        }
    }
}

// Values near every half below 16384, where the SSE2 store's biased rounding
// can differ from the direct one: each build against its own rule.
TEST(OpsExhaustive, SixteenBitStoreWindow) {
    // Only one U15 type is swept, since the window concerns the 32768 scale of its store.
    const PixelType t = PixelType::RGBA_U15;
    int differ = 0;
    for (IsaLevel build : kBuilds) {
        if (!buildAvailable(build)) continue;
        // The linear gradient entry is called directly, not through runEntry, so a single pixel
        // can be fed an exact float colour.
        const LinearGradientEntry entry = ops::entryBlocks(build)->linearGradient->entries[static_cast<int>(t)];
        const float stops[2] = {0.25f, 0.75f}, points[4] = {0, 0, 0, 0};
        // Eight bytes hold one RGBA_U15 pixel of four 16-bit lanes, which matches rowBytes.
        std::uint8_t px[8];
        ImageView dst;
        dst.bounds = Rect{0, 0, 1, 1};
        dst.pixels = px;
        dst.rowBytes = 8;
        Progress quiet;
        for (int n = 0; n < 16384; ++n)
            for (int j = -4; j <= 4; ++j) {
                // Nine samples step by 2^-12 around each n + 0.5; where the float step exceeds
                // 2^-12 at larger n, neighbouring j round to the same s.
                const float s = float(n) + 0.5f + float(j) * 0x1p-12f;
                // Dividing by a power of two only changes the exponent, so c keeps every bit of s.
                const float c = s / 32768.0f;  // exact: the store's product gives s back
                // Only the first three of the twelve colour floats are set; the rest start at
                // zero.
                float rgb[12] = {c, c, c};
                entry(dst, Rect{0, 0, 1, 1}, quiet, stops, rgb, points);
                // SSE4.1 rounds s itself; SSE2 rounds s - 32768 as a float.
                const std::uint32_t direct = std::uint32_t(std::nearbyint(double(s)));
                // Near -32768 a float has a step of 2^-9, so finer bits are lost; for s = 0.5 +
                // 2^-12, direct gives 1, but s - 32768 rounds to -32767.5, ties to even at -32768,
                // and biased gives 0.
                const std::uint32_t biased = std::uint32_t(std::nearbyint(double(s - 32768.0f)) + 32768.0);
                const std::uint32_t want = build == IsaLevel::SSE4_1 ? direct : biased;
                ASSERT_EQ(laneBits(t, px, 0), want) << buildName(build) << " s = " << s;
                // The count covers every available build, and the final check proves the sweep
                // reached at least one input where the two rules disagree.
                differ += direct != biased;
            }
    }
    EXPECT_GT(differ, 0) << "the window was not reached";
}

// ---------------------------------------------------------------------------
// The network itself, lane by lane, through each build.

struct DomainCase {
    // The domain chooses how putLane and getLane encode a lane, and bytes must match its width.
    ops::Median9Domain domain;
    int bytes;  // per lane
    // Each tap takes either lo or hi; some pairs span the type's full range, others are neighbours
    // across a boundary such as 127/128 or -1/0.
    double lo, hi;
};

// memcpy writes the converted value at byte offset laneIndex * bytes, with no alignment needed in
// the byte row.
void putLane(std::uint8_t* v, int bytes, ops::Median9Domain d, int laneIndex, double x) {
    std::uint8_t* p = v + laneIndex * bytes;
    switch (d) {
    case ops::Median9Domain::U8: *p = std::uint8_t(x); break;
    case ops::Median9Domain::U16: { const std::uint16_t w = std::uint16_t(x); std::memcpy(p, &w, 2); break; }
    case ops::Median9Domain::S16: { const std::int16_t w = std::int16_t(x); std::memcpy(p, &w, 2); break; }
    case ops::Median9Domain::S32: { const std::int32_t w = std::int32_t(x); std::memcpy(p, &w, 4); break; }
    case ops::Median9Domain::F32: { const float w = float(x); std::memcpy(p, &w, 4); break; }
    }
}
// Values are returned as double so every domain compares against the same lo and hi; the S32
// extremes and the F32 infinities are exact in double.
double getLane(const std::uint8_t* v, int bytes, ops::Median9Domain d, int laneIndex) {
    const std::uint8_t* p = v + laneIndex * bytes;
    switch (d) {
    case ops::Median9Domain::U8: return *p;
    case ops::Median9Domain::U16: { std::uint16_t w; std::memcpy(&w, p, 2); return w; }
    case ops::Median9Domain::S16: { std::int16_t w; std::memcpy(&w, p, 2); return w; }
    case ops::Median9Domain::S32: { std::int32_t w; std::memcpy(&w, p, 4); return w; }
    case ops::Median9Domain::F32: { float w; std::memcpy(&w, p, 4); return w; }
    }
    return 0;
}

TEST(OpsMedianNetwork, EveryBinaryInputOfEveryDomain) {
    using D = ops::Median9Domain;
    const DomainCase cases[] = {
        {D::U8, 1, 0, 255},          {D::U8, 1, 127, 128},        {D::U16, 2, 0, 65535},
        {D::U16, 2, 32767, 32768},   {D::S16, 2, -32768, 32767},  {D::S16, 2, -1, 0},
        {D::S32, 4, -70000, 70000},  {D::S32, 4, -2147483648.0, 2147483647.0},
        {D::F32, 4, -0.5, 2.0},      {D::F32, 4, -HUGE_VAL, HUGE_VAL},
    };
    for (IsaLevel build : kBuilds) {
        if (!buildAvailable(build)) continue;
        for (const DomainCase& c : cases) {
            // A row is 16 bytes, giving 16 lanes for U8, 8 for the 16-bit domains and 4 for the
            // 32-bit ones.
            const int lanes = 16 / c.bytes;
            // Bit k of pattern chooses hi or lo for tap k, the same in every lane, so all 2^9 =
            // 512 binary inputs are tried.
            for (int pattern = 0; pattern < 512; ++pattern) {
                std::uint8_t taps[9][16] = {}, out[16] = {};
                int ones = 0;
                for (int k = 0; k < 9; ++k) {
                    const bool bit = (pattern >> k) & 1;
                    ones += bit;
                    for (int l = 0; l < lanes; ++l) putLane(taps[k], c.bytes, c.domain, l, bit ? c.hi : c.lo);
                }
                ASSERT_TRUE(ops::median9Lanes(build, c.domain, taps, out));
                // With two values, the fifth smallest is hi exactly when at least five taps are
                // hi: pattern 0x1F gives hi, while 0x0F gives lo.
                const double want = ones >= 5 ? c.hi : c.lo;  // the fifth smallest
                for (int l = 0; l < lanes; ++l)
                    ASSERT_EQ(getLane(out, c.bytes, c.domain, l), want)
                        << buildName(build) << " domain " << int(c.domain) << " pattern " << pattern;
            }
        }
    }
}

TEST(OpsMedianNetwork, WorkedExampleAndNaNOperandOrder) {
    using D = ops::Median9Domain;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        float taps[9];
        float want;
    };
    // The first row sorts to 1..9, so its fifth smallest is 5.
    const Row rows[] = {
        {{9, 1, 5, 3, 7, 2, 8, 6, 4}, 5},
        // A NaN on the left of the top row acts like that row's centre.
        {{nan, 1, 2, 3, 4, 5, 6, 7, 8}, 4},
        // A NaN in the middle of the middle row is replaced by its right neighbour.
        {{1, 2, 3, 4, nan, 6, 7, 8, 9}, 6},
    };
    for (IsaLevel build : kBuilds) {
        if (!buildAvailable(build)) continue;
        for (const Row& r : rows) {
            std::uint8_t taps[9][16], out[16];
            for (int k = 0; k < 9; ++k)
                for (int l = 0; l < 4; ++l) std::memcpy(taps[k] + 4 * l, &r.taps[k], 4);
            ASSERT_TRUE(ops::median9Lanes(build, D::F32, taps, out));
            float got;
            std::memcpy(&got, out, 4);
            EXPECT_EQ(got, r.want) << buildName(build);
            // The model is checked against the same hand-written answers, so it can serve as the
            // reference for the random rounds.
            EXPECT_EQ(modelMedian9(r.taps), r.want) << "model";
        }
        // Random taps with NaN and signed zeros: bit for bit the model's network.
        std::mt19937 rng(15);
        const float pool[] = {nan, -nan, 0.0f, -0.0f, 1.0f, -1.0f, 2.5f};
        for (int round = 0; round < 2000; ++round) {
            std::uint8_t taps[9][16], out[16];
            float lanesIn[4][9];
            for (int k = 0; k < 9; ++k)
                for (int l = 0; l < 4; ++l) {
                    lanesIn[l][k] = pool[rng() % 7];
                    std::memcpy(taps[k] + 4 * l, &lanesIn[l][k], 4);
                }
            ASSERT_TRUE(ops::median9Lanes(build, D::F32, taps, out));
            for (int l = 0; l < 4; ++l) {
                const float want = modelMedian9(lanesIn[l]);
                std::uint32_t gw, ww;
                std::memcpy(&gw, out + 4 * l, 4);
                std::memcpy(&ww, &want, 4);
                ASSERT_EQ(gw, ww) << buildName(build) << " round " << round;
            }
        }
        // Integer domains: the network is the exact fifth smallest.
        for (int round = 0; round < 2000; ++round) {
            std::uint8_t taps[9][16], out[16];
            std::int32_t v[4][9];
            for (int k = 0; k < 9; ++k)
                for (int l = 0; l < 4; ++l) {
                    // The 32-bit generator output converted to int32 spans negative and positive
                    // values alike.
                    v[l][k] = std::int32_t(rng());
                    std::memcpy(taps[k] + 4 * l, &v[l][k], 4);
                }
            ASSERT_TRUE(ops::median9Lanes(build, D::S32, taps, out));
            for (int l = 0; l < 4; ++l) {
                std::int32_t s[9];
                std::copy(std::begin(v[l]), std::end(v[l]), s);
                // nth_element puts the fifth smallest of the nine at s[4] without a full sort.
                std::nth_element(s, s + 4, s + 9);
                std::int32_t got;
                std::memcpy(&got, out + 4 * l, 4);
                ASSERT_EQ(got, s[4]);
            }
        }
    }
}

}  // namespace
}  // namespace OV::Image::opstest
