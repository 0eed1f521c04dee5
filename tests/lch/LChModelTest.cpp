// The colour model: parameter blocks, the lane routines' exact values, the
// conversions against a double-precision textbook reference, and the weight.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "image/color/LCh.h"
#include "image/color/LChMath.h"
#include "tests/lch/LChTestSupport.h"

namespace OV::Image::lchtest {
namespace {

namespace lanes = OV::Image::lchlanes;

// Broadcasts x to all four lanes before calling the 4-lane routine, so every lane computes the
// same value. Only lane 0 is returned, which is enough for the exact-value checks below.
float lane0(void (*f)(const float*, float*), float x) {
    const float in[4] = {x, x, x, x};
    float out[4];
    f(in, out);
    return out[0];
}

TEST(LChParams, SoftnessTurnsIntoItsReciprocalOrTheHardLimit) {
    struct Case {
        float softness;
        std::uint32_t bits;
    };
    // Each case pairs a hue and lightness softness with the expected bits of its reciprocal. 0.001
    // and everything below it give the hard limit, and so do 0, negatives and NaN. 0.5 gives
    // exactly 2, an infinite softness gives +0, and the float just above 0.001 gives its own
    // reciprocal.
    const Case cases[] = {
        {0.001f, 0x4479FFFFu},       {0.0f, 0x4479FFFFu}, {-1.0f, 0x4479FFFFu}, {NAN, 0x4479FFFFu},
        {0.0001f, 0x4479FFFFu},      {0.5f, bitsOf(2.0f)}, {INFINITY, 0u},
        {std::nextafter(0.001f, 1.0f), bitsOf(1.0f / std::nextafter(0.001f, 1.0f))},
    };
    for (const Case& c : cases) {
        // Only the hue (index 0) and lightness (index 2) softnesses vary. The chroma softness
        // stays 1, so invSoftness[1] must be exactly 1 in every case, and low and high are copied
        // unchanged.
        const LChRange r{{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, {c.softness, 1.0f, c.softness}};
        // The three trailing arguments land in hueShift, chromaFactor and lightnessFactor as
        // given. Passing -0.0f lets the lightnessFactor check see that the sign of zero survives.
        const RangeKernelParams p = makeRangeKernelParams(r, 0.25f, 1.5f, -0.0f);
        EXPECT_EQ(bitsOf(p.invSoftness[0]), c.bits) << c.softness;
        EXPECT_EQ(bitsOf(p.invSoftness[2]), c.bits) << c.softness;
        EXPECT_EQ(p.invSoftness[1], 1.0f);
        // The unused fourth lane of the reciprocal, low and high arrays is exactly +0 whatever the
        // inputs.
        EXPECT_EQ(bitsOf(p.invSoftness[3]), 0u);
        EXPECT_EQ(bitsOf(p.low[3]), 0u);
        EXPECT_EQ(bitsOf(p.high[3]), 0u);
        EXPECT_EQ(p.low[1], 0.2f);
        EXPECT_EQ(p.high[2], 0.6f);
        EXPECT_EQ(p.hueShift, 0.25f);
        EXPECT_EQ(p.chromaFactor, 1.5f);
        EXPECT_EQ(bitsOf(p.lightnessFactor), 0x80000000u);
    }
    // The softness is given by its bits; its reciprocal comes out two units in the last place
    // below the hard limit and is used as computed, not replaced by the limit.
    const LChRange next{{0, 0, 0}, {1, 1, 1}, {floatOf(0x3A831270u), 1.0f, 1.0f}};
    EXPECT_EQ(bitsOf(makeRangeKernelParams(next).invSoftness[0]), 0x4479FFFDu);
    // Without trailing arguments the defaults apply. With them, a hue shift of 1.25 or a negative
    // chroma factor is stored unchanged, and +0 keeps its bits.
    const RangeKernelParams odd = makeRangeKernelParams(next, 1.25f, -2.0f, 0.0f);
    EXPECT_EQ(odd.hueShift, 1.25f);
    EXPECT_EQ(odd.chromaFactor, -2.0f);
    EXPECT_EQ(bitsOf(odd.lightnessFactor), 0u);
    // The hard limit is 1/0.001 in single precision, just below 1000, and the
    // largest factor: just above 0.001 the reciprocal is already smaller.
    EXPECT_EQ(bitsOf(kHardInvSoftness), 0x4479FFFFu);
    // Because the float just above 0.001 already gives a smaller reciprocal, no accepted softness
    // can exceed the hard limit.
    const LChRange justAbove{{0, 0, 0}, {1, 1, 1}, {std::nextafter(0.001f, 1.0f), 1.0f, 1.0f}};
    EXPECT_LT(makeRangeKernelParams(justAbove).invSoftness[0], kHardInvSoftness);
}

TEST(LChParams, AdjustBlockFoldsTheTurnIntoRows) {
    // With no turn and unit factors, the direct row is all ones and the two sine terms of the
    // cross row are -0 and +0.
    const LChAdjustParams id = makeLChAdjustParams(0.0f, 1.0f, 1.0f);
    EXPECT_EQ(id.directRow[0], 1.0f);
    EXPECT_EQ(id.directRow[1], 1.0f);
    EXPECT_EQ(id.directRow[2], 1.0f);
    EXPECT_EQ(bitsOf(id.crossRow[1]), 0x80000000u);  // -0
    EXPECT_EQ(bitsOf(id.crossRow[2]), 0u);
    // The values fit directRow[1] = C cos a, crossRow[2] = C sin a and crossRow[1] = -C sin a,
    // with a = 2 pi times the hue. A hue of 1 gives the single-precision 2 pi, which is not
    // exactly 2 pi, so the sine is about 1.75e-7 instead of 0.
    const LChAdjustParams turn = makeLChAdjustParams(1.0f, 1.0f, 1.0f);  // 2 pi in single precision
    EXPECT_NE(turn.crossRow[2], 0.0f);
    EXPECT_NEAR(turn.crossRow[2], 1.75e-7f, 1e-8f);
    EXPECT_EQ(turn.hueShift, 1.0f);
    // At half a turn the cosine is -1 and the sine of single-precision pi is about -8.7e-8, so
    // crossRow[2] is negative and crossRow[1] is its negation.
    const LChAdjustParams half = makeLChAdjustParams(0.5f, 1.0f, 1.0f);
    EXPECT_EQ(half.directRow[1], -1.0f);
    EXPECT_NEAR(half.crossRow[1], 8.742278e-8f, 1e-13f);
    EXPECT_NEAR(half.crossRow[2], -8.742278e-8f, 1e-13f);
    // At a quarter turn the cosine term is a tiny -4.4e-8 and the sine term is exactly 1.
    const LChAdjustParams quarter = makeLChAdjustParams(0.25f, 1.0f, 1.0f);
    EXPECT_NEAR(quarter.directRow[1], -4.371139e-8f, 1e-13f);
    EXPECT_EQ(quarter.crossRow[2], 1.0f);
    // A chroma factor of 0 zeroes both rotation terms, whose sign may vary (hence fabs), while the
    // lightness factor 0.5 goes to directRow[0].
    const LChAdjustParams none = makeLChAdjustParams(0.3f, 0.0f, 0.5f);
    EXPECT_EQ(std::fabs(none.directRow[1]), 0.0f);
    EXPECT_EQ(std::fabs(none.crossRow[2]), 0.0f);
    EXPECT_EQ(none.directRow[0], 0.5f);
}

TEST(LChLanes, LogExpPowAndCubeRootExactValues) {
    // ApproxExp is exact at 0 and flushes -87.7 and -infinity to +0. It maps NaN and +infinity to
    // the same finite ceiling it gives at 88.37626, so none of these inputs yields infinity or
    // NaN.
    EXPECT_EQ(lane0(lanes::ApproxExp, 0.0f), 1.0f);
    EXPECT_EQ(bitsOf(lane0(lanes::ApproxExp, -87.7f)), 0u);
    EXPECT_EQ(bitsOf(lane0(lanes::ApproxExp, -INFINITY)), 0u);
    EXPECT_NEAR(lane0(lanes::ApproxExp, -0.5f), 0.60653067f, 1e-7f);
    const float top = lane0(lanes::ApproxExp, 88.37626f);
    EXPECT_TRUE(std::isfinite(top));
    EXPECT_NEAR(top, 2.4061436e38f, 1e32f);
    EXPECT_EQ(lane0(lanes::ApproxExp, NAN), top);
    EXPECT_EQ(lane0(lanes::ApproxExp, INFINITY), top);
    EXPECT_GT(lane0(lanes::ApproxExp, -87.5f), 0.0f);  // subnormal, used as it comes
    EXPECT_LT(lane0(lanes::ApproxExp, -87.5f), FLT_MIN);

    // ApproxLog is exact at 1 and returns a NaN with every bit set for 0 and for negative inputs.
    EXPECT_EQ(lane0(lanes::ApproxLog, 1.0f), 0.0f);
    EXPECT_EQ(bitsOf(lane0(lanes::ApproxLog, 0.0f)), 0xFFFFFFFFu);
    EXPECT_EQ(bitsOf(lane0(lanes::ApproxLog, -1.0f)), 0xFFFFFFFFu);
    EXPECT_NEAR(lane0(lanes::ApproxLog, 10.0f), std::log(10.0f), 1e-6f);

    // Lanes 0 and 1 show that ApproxPow passes through log and exp. The NaN logarithm of 0 and of
    // -1 ends at the exp ceiling, so a base of 0 raised to 2.4 gives about 2.4e38, not 0 or NaN.
    const float x[4] = {0.0f, -1.0f, 2.0f, 0.5f};
    float p[4];
    lanes::ApproxPow(x, 2.4f, p);
    EXPECT_EQ(p[0], top);  // log NaN, clamped to the upper bound
    EXPECT_EQ(p[1], top);
    EXPECT_NEAR(p[2], std::pow(2.0f, 2.4f), 2e-6f);

    // ApproxCbrt keeps the sign of negative inputs and returns +0 for both zeros. Over 0.009 to
    // 100 it stays within four float epsilons of std::cbrt, relative to the result.
    EXPECT_EQ(lane0(lanes::ApproxCbrt, -8.0f), -2.0f);
    EXPECT_EQ(bitsOf(lane0(lanes::ApproxCbrt, 0.0f)), 0u);
    EXPECT_EQ(bitsOf(lane0(lanes::ApproxCbrt, -0.0f)), 0u);
    EXPECT_NEAR(lane0(lanes::ApproxCbrt, 1000.0f), 10.0024f, 2e-3f);  // drifts low above about 100
    for (float t : {0.009f, 0.1f, 0.5f, 1.0f, 1.2f, 27.0f, 100.0f})
        EXPECT_NEAR(lane0(lanes::ApproxCbrt, t), std::cbrt(t), 4.0f * std::cbrt(t) * FLT_EPSILON) << t;
}

TEST(LChLanes, SrgbSegmentsAndLabFunction) {
    // The decode takes its linear piece, multiplying by 0.07739938, at 0.04045 and below,
    // negatives included, and 1 decodes to exactly 1. The encode takes its 12.92 piece at
    // 0.0031308 and below.
    EXPECT_EQ(lane0(lanes::SrgbDecode, -0.1f), -0.1f * 0.07739938f);
    EXPECT_EQ(lane0(lanes::SrgbDecode, 0.04045f), 0.04045f * 0.07739938f);
    EXPECT_EQ(lane0(lanes::SrgbDecode, 1.0f), 1.0f);
    EXPECT_EQ(lane0(lanes::SrgbEncode, 0.0031308f), 0.0031308f * 12.92f);
    EXPECT_EQ(lane0(lanes::SrgbEncode, -0.5f), -0.5f * 12.92f);
    EXPECT_EQ(lane0(lanes::LabF, 0.008856f), 0.008856f * 7.787f + 0.13793103f);
    EXPECT_EQ(lane0(lanes::LabF, -1.0f), -7.787f + 0.13793103f);
    // The inverse tests the cube: f = 0.2 (cube 0.008) takes the line.
    EXPECT_EQ(lane0(lanes::LabFInverse, 0.2f), 0.2f * 0.12841916f + -0.017712988f);
    EXPECT_EQ(lane0(lanes::LabFInverse, 0.5f), (0.5f * 0.5f) * 0.5f);
}

TEST(LChLanes, ArcTangentAndSineCosineEdges) {
    // Lanes 0 and 1 give +pi for both y = +0 and y = -0 when x = -1, so the sign of a zero y is
    // ignored. Lane 3 gives 0 at the origin.
    const float y[4] = {0.0f, -0.0f, 1.0f, 0.0f}, x[4] = {-1.0f, -1.0f, 0.0f, 0.0f};
    float a[4];
    lanes::ApproxAtan2(y, x, a);
    EXPECT_EQ(a[0], 3.1415927f);
    EXPECT_EQ(a[1], 3.1415927f);
    EXPECT_EQ(a[2], 1.5707964f);
    EXPECT_EQ(a[3], 0.0f);
    const float y2[4] = {0.0f, 1.0f, -1.0f, 0.5f}, x2[4] = {-0.0f, 1.0f, 1.0f, -2.0f};
    lanes::ApproxAtan2(y2, x2, a);
    EXPECT_EQ(a[0], 3.1415927f);  // y = 0 and x = -0: pi, as atan2f
    for (int i = 1; i < 4; ++i) EXPECT_NEAR(a[i], std::atan2(y2[i], x2[i]), 4e-7f) << i;

    // 500 seeded groups of four angles between -20 and 20 radians check SinCos4 against
    // double-precision sine and cosine to 3e-7, across several turns.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> angle(-20.0f, 20.0f);
    for (int k = 0; k < 500; ++k) {
        float v[4], s[4], c[4];
        for (float& e : v) e = angle(rng);
        lanes::SinCos4(v, s, c);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(s[i], std::sin(double(v[i])), 3e-7) << v[i];
            EXPECT_NEAR(c[i], std::cos(double(v[i])), 3e-7) << v[i];
        }
    }
}

// ---- Double-precision textbook reference ----

struct RefLch {
    // Textbook L, C, H, a* and b* in double precision, scaled the way the checks below compare
    // them with the kernels.
    double L, C, H, a, b;
};
// sRGB decode with the standard 0.04045 threshold and a power of 2.4 on the upper piece.
double refDecode(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double refF(double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; }
// Decoded channels are scaled to 0..100, turned into XYZ and divided by the D65 white (95.047,
// 100, 108.883). L is then divided by 105, and C, a* and b* by 128. The hue is in turns in (0, 1]:
// an angle of exactly 0, or a negative one, gets one turn added.
RefLch refLch(double R, double G, double B) {
    const double r = refDecode(R) * 100, g = refDecode(G) * 100, b = refDecode(B) * 100;
    const double X = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 95.047;
    const double Y = (0.2126 * r + 0.7152 * g + 0.0722 * b) / 100.0;
    const double Z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 108.883;
    const double fx = refF(X), fy = refF(Y), fz = refF(Z);
    const double as = 500 * (fx - fy), bs = 200 * (fy - fz);
    double h = std::atan2(bs, as) / (2 * M_PI);
    if (h <= 0) h += 1;
    return {(116 * fy - 16) / 105, std::hypot(as, bs) / 128, h, as / 128, bs / 128};
}
// Shortest distance between two hues in turns, across the wrap. For example, 0.95 and 0.02 differ
// by 0.93, so the distance is 1 - 0.93 = 0.07.
double turnDistance(double a, double b) {
    double d = std::fabs(a - b);
    d = std::fmod(d, 1.0);
    return std::min(d, 1.0 - d);
}

// 4000 seeded groups of four colours, with lane 0 of the first group set to white, compare both
// conversions with the reference. The hue is checked only where the chroma is at least 1e-3, since
// below that a* and b* barely fix it. The Lab and LCh round trips must return within 4e-4 and
// 5e-4.
TEST(LChConversions, AgreeWithTheTextbookInDoublePrecision) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int k = 0; k < 4000; ++k) {
        float R[4], G[4], B[4], L4[4], C4[4], H4[4];
        for (int i = 0; i < 4; ++i) {
            R[i] = u(rng);
            G[i] = u(rng);
            B[i] = u(rng);
        }
        if (k == 0) R[0] = G[0] = B[0] = 1.0f;
        lanes::SrgbToLch4(L4, C4, H4, R, G, B);
        for (int i = 0; i < 4; ++i) {
            const RefLch ref = refLch(R[i], G[i], B[i]);
            float L, C, H;
            SrgbToLch(&L, &C, &H, R[i], G[i], B[i]);
            EXPECT_NEAR(L, ref.L, 4e-6);
            EXPECT_NEAR(C, ref.C, 4e-6);
            EXPECT_NEAR(L4[i], ref.L, 4e-6);
            EXPECT_NEAR(C4[i], ref.C, 4e-6);
            if (ref.C >= 1e-3) {
                // The hue's error is that of a* and b* over the chroma: single-
                // precision f values near 1 make it about 2e-7 / C turns.
                const double tol = std::max(4e-6, 2e-7 / ref.C);
                EXPECT_LE(turnDistance(H, ref.H), tol) << "C " << ref.C;
                EXPECT_LE(turnDistance(H4[i], ref.H), tol) << "C " << ref.C;
            }
            float La, a, b;
            SrgbToLab(&La, &a, &b, R[i], G[i], B[i]);
            EXPECT_NEAR(a, ref.a, 4e-6);
            EXPECT_NEAR(b, ref.b, 4e-6);
            float r2, g2, b2;
            LabToSrgb(&r2, &g2, &b2, La, a, b);
            EXPECT_NEAR(r2, R[i], 4e-4);
            EXPECT_NEAR(g2, G[i], 4e-4);
            EXPECT_NEAR(b2, B[i], 4e-4);
            float r3, g3, b3;
            LchToSrgb(&r3, &g3, &b3, L, C, H + 1.0f);  // a whole turn more changes nothing but rounding
            EXPECT_NEAR(r3, R[i], 5e-4);
            EXPECT_NEAR(g3, G[i], 5e-4);
            EXPECT_NEAR(b3, B[i], 5e-4);
        }
    }
}

TEST(LChConversions, NamedColoursAndBlack) {
    float L, C, H;
    // Black's a* is -0 and b* is +0 (checked below), so atan2 of (+0, -0) is pi, half a turn.
    // Black's hue is therefore 0.5, not 0.
    SrgbToLch(&L, &C, &H, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(L, 0.0f);
    EXPECT_EQ(C, 0.0f);
    EXPECT_EQ(H, 0.5f);
    float La, a, b;
    SrgbToLab(&La, &a, &b, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(La, 0.0f);
    EXPECT_EQ(bitsOf(a), 0x80000000u);
    EXPECT_EQ(bitsOf(b), 0u);

    // Black has the hue 0.5 on the 4-lane path too; white and red as named.
    const float R[4] = {0.0f, 1.0f, 1.0f, 0.0f}, G[4] = {0.0f, 1.0f, 0.0f, 0.0f}, B[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    // Lane 0 is pure green, lane 1 pure blue, and the other two lanes are black.
    const float gR[4] = {0, 0, 0, 0}, gG[4] = {1, 0, 0, 0}, gB[4] = {0, 1, 0, 0};
    float gL[4], gC[4], gH[4];
    lanes::SrgbToLch4(gL, gC, gH, gR, gG, gB);
    EXPECT_NEAR(gL[0], 0.84f, 0.01f);  // green
    EXPECT_NEAR(gC[0], 0.94f, 0.01f);
    EXPECT_NEAR(gH[0], 0.38f, 0.01f);
    EXPECT_NEAR(gL[1], 0.31f, 0.01f);  // blue
    EXPECT_NEAR(gH[1], 0.85f, 0.01f);
    float L4[4], C4[4], H4[4];
    lanes::SrgbToLch4(L4, C4, H4, R, G, B);
    EXPECT_EQ(L4[0], 0.0f);
    EXPECT_EQ(C4[0], 0.0f);
    EXPECT_EQ(H4[0], 0.5f);
    EXPECT_NEAR(L4[1], 100.0f / 105.0f, 1e-6f);
    // White keeps a chroma near 9.1e-5 instead of 0, so its hue comes from rounding residue in a*
    // and b*.
    EXPECT_NEAR(C4[1], 9.13e-5f, 1e-6f);
    // White's hue rests on a* ~ 0.005 and b* ~ -0.01: about 0.82, not more exactly.
    EXPECT_NEAR(H4[1], 0.825f, 0.002f);
    EXPECT_NEAR(L4[2], 0.50698f, 1e-5f);
    EXPECT_NEAR(C4[2], 0.81700f, 1e-5f);
    EXPECT_NEAR(H4[2], 0.11111f, 1e-4f);
    EXPECT_NEAR(C4[3], 1.0454f, 1e-4f);
    SrgbToLch(&L, &C, &H, 1.0f, 1.0f, 1.0f);
    EXPECT_NEAR(L, 100.0f / 105.0f, 1e-6f);
    EXPECT_NEAR(H, 0.825f, 0.002f);

    // Red comes back from Lab with green about 2.8e-4 (the matrices are not inverses).
    SrgbToLab(&La, &a, &b, 1.0f, 0.0f, 0.0f);
    float r2, g2, b2;
    LabToSrgb(&r2, &g2, &b2, La, a, b);
    EXPECT_NEAR(g2, 2.8e-4f, 0.5e-4f);

    // Lab (100, 0, 0): red and green just above 1, blue about 7e-5 below.
    const float Lw[4] = {100.0f / 105.0f, 0, 0, 0}, z[4] = {0, 0, 0, 0};
    float Rw[4], Gw[4], Bw[4];
    lanes::LabToSrgb4(Rw, Gw, Bw, Lw, z, z);
    EXPECT_GT(Rw[0], 1.0f);
    EXPECT_GT(Gw[0], 1.0f);
    EXPECT_NEAR(Bw[0], 1.0f - 7e-5f, 3e-5f);
}

// Every 8-bit grey keeps a chroma between 6.5e-7 and 9.2e-5 and a hue of about 0.82 to 0.83 on
// both paths. A hue range therefore sees greys near 0.825, while black alone sits at 0.5.
TEST(LChConversions, GreysAreNotQuiteNeutral) {
    for (int v = 1; v <= 255; ++v) {
        const float g = v / 255.0f;
        float L, C, H;
        SrgbToLch(&L, &C, &H, g, g, g);
        const float R[4] = {g, g, g, g};
        float L4[4], C4[4], H4[4];
        lanes::SrgbToLch4(L4, C4, H4, R, R, R);
        for (float c : {C, C4[0]}) {
            EXPECT_GE(c, 6.5e-7f) << v;
            EXPECT_LE(c, 9.2e-5f) << v;
        }
        for (float h : {H, H4[0]}) {
            EXPECT_GE(h, 0.82f) << v;
            EXPECT_LE(h, 0.83f) << v;
        }
    }
}

// ---- Weight ----

float weightOf(const RangeKernelParams& p, float H, float C, float L, float* moved = nullptr) {
    alignas(16) float v[4] = {H, C, L, 0.0f};
    const float w = RangeWeight(&p, v);
    if (moved) *moved = v[0];
    const float h4[4] = {H, H, H, H}, c4[4] = {C, C, C, C}, l4[4] = {L, L, L, L};
    float w4[4];
    lchlanes::RangeWeight4(&p, h4, c4, l4, w4);
    EXPECT_TRUE(sameBits(w, w4[0])) << w << " " << w4[0];
    return w;
}

TEST(LChWeight, PlateauFallOffAndHueMove) {
    // The hue range 0.9 to 1.1 straddles the wrap; chroma is 0.2 to 0.4 and lightness 0.3 to 0.6,
    // all with softness 0.1.
    const RangeKernelParams p = makeRangeKernelParams({{0.9f, 0.2f, 0.3f}, {1.1f, 0.4f, 0.6f}, {0.1f, 0.1f, 0.1f}});
    float moved;
    // H 0.05 lies 0.85 turns below low 0.9, so it moves up a turn to 1.05 and falls inside.
    EXPECT_EQ(weightOf(p, 0.05f, 0.3f, 0.5f, &moved), 1.0f);
    EXPECT_FLOAT_EQ(moved, 1.05f);
    EXPECT_EQ(weightOf(p, 1.0f, 0.2f, 0.6f), 1.0f);  // bounds count as inside
    // 0.85 and 1.15 are each 0.05 outside the hue range, so the fall-off matches on both sides.
    EXPECT_EQ(weightOf(p, 0.85f, 0.3f, 0.5f), weightOf(p, 1.15f, 0.3f, 0.5f));
    // One softness outside on one axis: exp(-0.5).
    EXPECT_FLOAT_EQ(weightOf(p, 1.0f, 0.3f, 0.7f), 0.60653067f);
    // 13.3 softnesses out: exactly 0.
    EXPECT_EQ(bitsOf(weightOf(p, 1.0f, 0.3f, 0.6f + 1.33f)), 0u);
    // H = 0.3 moves to 1.3, 0.2 above high.
    weightOf(p, 0.3f, 0.3f, 0.5f, &moved);
    EXPECT_FLOAT_EQ(moved, 1.3f);

    const RangeKernelParams q = makeRangeKernelParams({{0.1f, 0.0f, 0.0f}, {0.8f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}});
    // Against low 0.1, H 0.65 lies 0.55 turns above, more than half a turn, so it moves down to
    // -0.35. 0.6 lies exactly 0.5 above, so a move needs strictly more than half a turn.
    weightOf(q, 0.65f, 0.5f, 0.5f, &moved);
    EXPECT_FLOAT_EQ(moved, -0.35f);
    weightOf(q, 0.6f, 0.5f, 0.5f, &moved);  // difference exactly 0.5: not moved
    EXPECT_FLOAT_EQ(moved, 0.6f);
    // low above high: nothing reaches 1.
    const RangeKernelParams inverted =
        makeRangeKernelParams({{0.0f, 0.5f, 0.0f}, {1.0f, 0.4f, 1.0f}, {1.0f, 1.0f, 1.0f}});
    // With chroma low 0.5 above high 0.4, every chroma is outside at least one bound; 0.45 is both
    // below low and above high.
    for (float c : {0.3f, 0.45f, 0.6f}) EXPECT_LT(weightOf(inverted, 0.5f, c, 0.5f), 1.0f);
}

TEST(LChWeight, HardSoftnessNaNColoursAndInfiniteDistances) {
    // A lightness softness of 0 becomes the hard reciprocal, just below 1000. So 0.001 above high
    // is about one softness, giving about exp(-0.5), and 13.3 / 999.99994 above high is 13.3
    // softnesses, giving 0.
    const RangeKernelParams hard = makeRangeKernelParams({{0.0f, 0.0f, 0.2f}, {1.0f, 1.0f, 0.4f}, {1, 1, 0.0f}});
    EXPECT_NEAR(weightOf(hard, 0.5f, 0.5f, 0.401f), 0.60653067f, 1e-3f);
    EXPECT_EQ(bitsOf(weightOf(hard, 0.5f, 0.5f, 0.4f + 13.3f / 999.99994f)), 0u);
    EXPECT_EQ(weightOf(hard, NAN, NAN, NAN), 1.0f);  // NaN counts as inside
    // An infinite softness weighs nothing outside as outside; with an
    // infinite distance the term is 0 * inf: counted as 0, so w stays 1.
    const RangeKernelParams loose =
        makeRangeKernelParams({{0.0f, 0.0f, 0.2f}, {1.0f, 1.0f, 0.4f}, {1, 1, INFINITY}});
    EXPECT_EQ(weightOf(loose, 0.5f, 0.5f, 7.0f), 1.0f);
    EXPECT_EQ(weightOf(loose, 0.5f, 0.5f, INFINITY), 1.0f);
    // An infinite chroma with finite softness 1 is an infinite distance, and the weight is +0.
    EXPECT_EQ(bitsOf(weightOf(hard, 0.5f, INFINITY, 0.3f)), 0u);
}

TEST(LChWeight, AgreesWithTheTextbookFormula) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-0.2f, 1.2f), s(0.01f, 0.5f);
    for (int k = 0; k < 20000; ++k) {
        LChRange r;
        for (int a = 0; a < 3; ++a) {
            const float x = u(rng), y = u(rng);
            r.low[a] = std::min(x, y);
            r.high[a] = std::max(x, y);
            r.softness[a] = s(rng);
        }
        const RangeKernelParams p = makeRangeKernelParams(r);
        const float H = u(rng), C = u(rng), L = u(rng);
        float moved;
        const float w = weightOf(p, H, C, L, &moved);
        double sum = 0;
        const double v[3] = {moved, C, L};
        for (int a = 0; a < 3; ++a) {
            const double d = std::max({double(r.low[a]) - v[a], v[a] - double(r.high[a]), 0.0});
            sum += (d / r.softness[a]) * (d / r.softness[a]);
        }
        const double ref = std::exp(-0.5 * sum);
        EXPECT_NEAR(w, ref, 2e-6);
        if (sum == 0) {
            EXPECT_EQ(w, 1.0f);
        }
    }
}

}  // namespace
}  // namespace OV::Image::lchtest
