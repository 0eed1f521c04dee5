/*
 * Reference model of the LCh range and adjust operations, recomputing in scalar float what a given
 * build writes for each pixel. walk clips the area and splits each row between pixelStep, which
 * uses library atan2f and sincosf, divisions and truncating stores, and laneStep, which uses the
 * polynomial atan2q and sinCosq, multiplies and rounding stores. Both step functions share forward
 * and inverse (sRGB to CIE L*a*b* and back), weight, and the approximate log, exp and cube root.
 * The build argument changes only how laneStep stores 16-bit samples.
 */
#include "tests/lch/LChModel.h"

#include <cmath>
#include <cstring>
#include <xmmintrin.h>

namespace OV::Image::lchmodel {
namespace {

using lchtest::bitsOf;
using lchtest::floatOf;

// The processor's min and max: the second operand whenever either is NaN.
float minq(float p, float q) { return p < q ? p : q; }
float maxq(float p, float q) { return p > q ? p : q; }
// Returns v with its sign bit flipped when s has its sign bit set, so a negative-zero s also flips
// v.
float flipSign(float v, float s) { return floatOf(bitsOf(v) ^ (bitsOf(s) & 0x80000000u)); }
bool signSet(float v) { return (bitsOf(v) & 0x80000000u) != 0; }

// Round to nearest, ties to even, as cvtps2dq: NaN and out-of-range -> INT32_MIN.
std::int64_t cvt(float v) {
    if (std::isnan(v) || v >= 2147483648.0f || v < -2147483648.0f) return INT32_MIN;
    return static_cast<std::int64_t>(std::nearbyint(v));
}
// Callers clamp cvt's INT32_MIN to their low bound, so NaN ends up as the lowest sample value.
std::int64_t clampI(std::int64_t v, std::int64_t lo, std::int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// x to the power p, computed as exp(p * log x). decode and encode call it only with positive x,
// because anything at or below their thresholds, NaN included, takes their linear branch.
float powq(float x, float p) { return approxExp(approxLog(x) * p); }

// The sRGB curve from encoded value to linear, written as multiplies in a fixed order; reordering
// these float operations can change the last bit.
float decode(float c) { return 0.04045f < c ? powq((0.055f + c) * 0.94786733f, 2.4f) : c * 0.07739938f; }
float encode(float v) { return 0.0031308f < v ? powq(v, 0.41666666f) * 1.055f + -0.055f : v * 12.92f; }
// The CIE L*a*b* f function: cube root above its threshold, straight segment below it.
float labF(float t) { return 0.008856f < t ? approxCbrt(t) : 7.787f * t + 0.13793103f; }
// The inverse of labF, which picks its branch by f cubed rather than by f.
float labFInverse(float f) {
    const float f3 = (f * f) * f;
    return 0.008856f < f3 ? f3 : f * 0.12841916f + -0.017712988f;
}

// Converts sRGB samples to linear values scaled by 100, then to XYZ scaled per axis, then through
// labF. The parentheses fix the order of the float additions.
void forward(float R, float G, float B, float& fx, float& fy, float& fz) {
    const float r = decode(R) * 100.0f, g = decode(G) * 100.0f, b = decode(B) * 100.0f;
    const float X = ((r * 0.4124f + g * 0.3576f) + b * 0.1805f) * 0.010521111f;
    const float Y = ((r * 0.2126f + g * 0.7152f) + b * 0.0722f) * 0.01f;
    const float Z = ((r * 0.0193f + g * 0.1192f) + b * 0.9505f) * 0.00918417f;
    fx = labF(X);
    fy = labF(Y);
    fz = labF(Z);
}

// Converts L*, a* and b* back to fx, fy and fz, then to XYZ, then through the matrix to linear
// RGB, then encodes. Nothing clamps the result, so colours outside the gamut come out below 0 or
// above 1.
void inverse(float Ls, float as, float bs, float& R, float& G, float& B) {
    const float fy = Ls * 0.00862069f + 0.13793103f;
    const float fx = as * 0.002f + fy;
    const float fz = bs * -0.005f + fy;
    const float X = (labFInverse(fx) * 95.047f) * 0.01f;
    const float Y = (labFInverse(fy) * 100.0f) * 0.01f;
    const float Z = (labFInverse(fz) * 108.883f) * 0.01f;
    R = encode((X * 3.2406f + Y * -1.5372f) + Z * -0.4986f);
    G = encode((X * -0.9689f + Y * 1.8758f) + Z * 0.0415f);
    B = encode((X * 0.0557f + Y * -0.204f) + Z * 1.057f);
}

// Polynomial arctangent. |y/x| is reduced into one of three intervals with bases 0, pi/4 and pi/2,
// and the polynomial gives the angle for x > 0. For x <= 0 the result is pi minus that angle, and
// the sign comes from y's sign bit.
float atan2q(float y, float x) {
    const float q = std::fabs(y / x);
    float z, base;
    if (q < 2.4142137f && q >= 0.41421357f) {
        z = (-1.0f + q) / (q + 1.0f);
        base = 0.7853982f;
    } else if (q < 2.4142137f) {
        z = q;
        base = 0.0f;
    } else {
        z = 0.0f - 1.0f / q;
        base = 1.5707964f;
    }
    const float zz = z * z;
    float u = (zz * zz) * (0.080537446f * zz + -0.13877685f);
    u = u + (0.19977711f * zz + -0.3333295f);
    u = ((u * zz) * z + z) + base;
    float angle = 0.0f < x ? u : 3.1415927f - u;
    angle = flipSign(angle, y);
    // A zero y of either sign gives pi when x has its sign bit set and 0 otherwise; this also
    // covers x = y = 0, where q is NaN. Black has a* = -0 and b* = +0, which yields pi.
    if (y == 0.0f) angle = signSet(x) ? 3.1415927f : 0.0f;
    return angle;
}

void sinCosq(float x, float& sine, float& cosine) {
    const float a = std::fabs(x);
    const float scaled = a * 1.2732395f;
    // j counts eighths of a turn in |x| (|x| scaled by 1.2732395); NaN and huge inputs give
    // INT32_MIN.
    std::int32_t j = std::isnan(scaled) || scaled >= 2147483648.0f ? INT32_MIN : static_cast<std::int32_t>(scaled);
    // j is rounded up to even. |x| minus j times a constant split into three parts leaves the
    // reduced argument r for the two polynomials.
    j = static_cast<std::int32_t>((static_cast<std::uint32_t>(j) + 1u) & ~1u);
    const float y = static_cast<float>(j);
    const float r = ((a + y * -0.78515625f) + y * -0.00024187565f) + y * -3.7748951e-8f;
    const float z = r * r;
    const float pc = ((((2.4433157e-5f * z - 0.0013887316f) * z + 0.041666646f) * z) * z - z * 0.5f) + 1.0f;
    const float ps = (((-0.00019515296f * z + 0.0083321612f) * z - 0.16666655f) * z) * r + r;
    // Bit 2 of j swaps the sine and cosine polynomials. Bit 4 of j and x's sign set the sign of
    // the sine, and j - 2 sets the sign of the cosine.
    const bool swap = (j & 2) != 0;
    sine = swap ? pc : ps;
    cosine = swap ? ps : pc;
    if (signSet(x) != ((j & 4) != 0)) sine = -sine;
    if (((static_cast<std::uint32_t>(j) - 2u) & 4u) == 0) cosine = -cosine;
}

// ---- Samples ----

float raw(PixelType t, const std::uint8_t* px, int c) { return static_cast<float>(lchtest::sampleValue(t, px, c)); }

// Divides, except U15, where the scale 2^-15 is an exact power of two that norm4 shares.
float norm1(PixelType t, float v) {  // 1-pixel normalisation
    switch (sampleTypeOf(t)) {
    case SampleType::U8: return v / 255.0f;
    case SampleType::U15: return v * 0x1p-15f;
    case SampleType::U16: return v / 65535.0f;
    default: return v;
    }
}
// Multiplies by constants given as bit patterns where norm1 divides, so for some samples the two
// normalisations can differ in the last bit.
float norm4(PixelType t, float v) {  // 4-pixel normalisation: single-precision reciprocals
    switch (sampleTypeOf(t)) {
    case SampleType::U8: return v * floatOf(0x3B808081u);
    case SampleType::U15: return v * 0x1p-15f;
    case SampleType::U16: return v * floatOf(0x37800080u);
    default: return v;
    }
}

// U8 writes one byte; the other integer types write two bytes in host order, keeping the low 16
// bits of v.
void putInt(PixelType t, std::uint8_t* px, int c, std::int64_t v) {
    if (sampleTypeOf(t) == SampleType::U8) {
        px[c] = static_cast<std::uint8_t>(v);
    } else {
        const std::uint16_t s = static_cast<std::uint16_t>(v);
        std::memcpy(px + 2 * c, &s, 2);
    }
}
void putFloat(std::uint8_t* px, int c, float v) { std::memcpy(px + 4 * c, &v, 4); }

// 1-pixel store: truncation into 0..limit (NaN -> 0).
void store1(PixelType t, std::uint8_t* px, int c, float v, float limit) {
    if (sampleTypeOf(t) == SampleType::F32) return putFloat(px, c, v);
    // !(v > 0) catches NaN as well as non-positive values. For example, U8 with v = 254.7 stores
    // 254, and v = 300 stores 255.
    const float cl = !(v > 0.0f) ? 0.0f : v > limit ? limit : v;
    putInt(t, px, c, static_cast<std::int64_t>(std::trunc(cl)));
}
// For U15 the limit is 65535, so a mix keeps raw U15 values above 32768, while LChAdjust's colour
// channels clamp at full.
float mixLimit(PixelType t) { return sampleTypeOf(t) == SampleType::U8 ? 255.0f : 65535.0f; }

// 4-pixel store of one normalised value for `build`.
void store4(PixelType t, IsaLevel build, std::uint8_t* px, int c, float v) {
    switch (sampleTypeOf(t)) {
    case SampleType::F32: return putFloat(px, c, v);
    // U8 rounds v * 255 after capping it at 255: NaN survives minq, cvt turns it into INT32_MIN,
    // and the clamp stores 0; +infinity stores 255.
    case SampleType::U8: return putInt(t, px, c, clampI(cvt(minq(255.0f, v * 255.0f)), 0, 255));
    default: break;
    }
    const bool u15 = sampleTypeOf(t) == SampleType::U15;
    const float unit = u15 ? 32768.0f : 65535.0f;
    // SSE4.1 rounds into 0..65535 directly; for U15, minq caps the value at 32768.
    if (build == IsaLevel::SSE4_1) return putInt(t, px, c, clampI(cvt(minq(unit, v * unit)), 0, 65535));
    // Other builds round in a signed range offset by 32768. U16 with v = 1 gives 32767, stored as
    // 65535. For U15, shifted is capped at 0, so v at or above 1 stores 32768 and v = 0 stores 0.
    const float shifted = v * unit - 32768.0f;
    const std::int64_t n = clampI(cvt(minq(u15 ? 0.0f : 32767.0f, shifted)), -32768, 32767);
    putInt(t, px, c, n + 32768);
}

// Only exactly neutral arguments count; a hue shift of -0.0 equals 0.0.
bool identity(float h, float c, float l) { return h == 0.0f && c == 1.0f && l == 1.0f; }
bool inverseOp(Op op) {
    return op == Op::MixInverse || op == Op::MaskInverse || op == Op::MatteInverse || op == Op::AdjustInverse;
}

}  // namespace

// Natural log. x <= 0 returns an all-ones bit pattern, which is a NaN. maxq turns NaN input and
// values below the smallest normal into that smallest normal, so NaN input gives a finite result.
float approxLog(float x) {
    const bool invalid = x <= 0.0f;
    x = maxq(x, 1.1754944e-38f);
    const std::uint32_t k = bitsOf(x) >> 23;
    float e = static_cast<float>(static_cast<std::int32_t>(k) - 127) + 1.0f;
    // Keeps x's sign and mantissa under the exponent of 0.5, giving m in [0.5, 1); e is one more
    // than x's unbiased exponent.
    float m = floatOf((bitsOf(x) & 0x807FFFFFu) | 0x3F000000u);
    // Below the square root of one half, m is doubled and e decremented, so the m that the
    // polynomial sees stays near zero on either side.
    if (m < 0.70710677f) {
        e = e - 1.0f;
        m = (m - 1.0f) + m;
    } else {
        m = m - 1.0f;
    }
    const float z = m * m;
    float y = 0.070376836f;
    for (float c : {-0.1151461f, 0.116769984f, -0.12420141f, 0.14249323f, -0.16668057f, 0.20000714f, -0.24999994f,
                    0.3333333f})
        y = y * m + c;
    y = (y * m) * z;
    // The two e terms together add e times the log of two in two pieces, which keeps rounding
    // small.
    const float r = ((e * -0.00021219444f + y) - 0.5f * z) + m;
    const float result = e * 0.6933594f + r;
    return invalid ? floatOf(0xFFFFFFFFu) : result;
}

float approxExp(float x) {
    // The clamp runs first, so NaN becomes 88.37626 here (minq returns its second operand) rather
    // than staying NaN.
    x = minq(x, 88.37626f);
    x = maxq(x, -88.37626f);
    const float fx = x * 1.442695f + 0.5f;
    // Truncation rounds negative fx up, so stepping down by one makes t the floor of fx. For
    // example, x = 0 gives fx = 0.5, t = 0, r = 0, p = 1 and a result of 1.
    float t = static_cast<float>(static_cast<std::int32_t>(fx));
    if (fx < t) t = t - 1.0f;
    const float r = (x - t * 0.6933594f) - t * -0.00021219444f;
    const float z = r * r;
    float p = 0.00019875691f;
    for (float c : {0.0013981999f, 0.008333452f, 0.041665796f, 0.16666666f, 0.5f}) p = p * r + c;
    p = ((p * z) + r) + 1.0f;
    const std::int32_t n = static_cast<std::int32_t>(t);
    // Putting n + 127 into the exponent field builds 2 to the power n as a float.
    return p * floatOf(static_cast<std::uint32_t>(n + 127) << 23);
}

float approxCbrt(float t) {
    const float r = std::fabs(t);
    const float r2 = r + r;
    // The start value is the processor's reciprocal square root estimate times r, roughly the
    // square root of r, so the exact result bits can depend on the processor. Each loop pass
    // applies u = u(2r + u^3) / (2u^3 + r), moving u toward the cube root.
    float u = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(r))) * r;
    for (int i = 0; i < 3; ++i) {
        const float v = (u * u) * u;
        u = (u * (r2 + v)) / ((v + v) + r);
    }
    // At zero the estimate is infinity and u becomes NaN, so zero is returned directly, as +0
    // whatever t's sign.
    if (r == 0.0f) return 0.0f;
    return flipSign(u, t);
}

void lchScalar(float& L, float& C, float& H, float R, float G, float B) {
    float fx, fy, fz;
    forward(R, G, B, fx, fy, fz);
    const float Ls = (fy - 0.13793103f) * 116.0f;
    const float as = (fy - fx) * -500.0f;
    const float bs = (fy - fz) * 200.0f;
    // A zero or negative angle maps to 1 - |angle| / 2pi. b* = 0 with a* > 0 gives angle +0 and
    // hue 1.0, not 0.0. Black has a* = 0 * -500 = -0, so atan2f(+0, -0) is pi and the hue is 0.5.
    const float angle = atan2f(bs, as);
    H = angle > 0.0f ? ((angle / 3.1415927f) * 180.0f) / 360.0f
                     : (((std::fabs(angle) / -3.1415927f) * 180.0f) + 360.0f) / 360.0f;
    // L is L* divided by 105 and C is chroma divided by 128, the scales inverse's callers multiply
    // back.
    L = Ls / 105.0f;
    C = std::sqrt(bs * bs + as * as) * 0.0078125f;
}

// The same quantities as lchScalar, computed with the 4-pixel operations: atan2q, and multiplies
// by 0.00952381 and 0.15915494 where lchScalar divides. The two can differ in the last bit.
void lch4(float& L, float& C, float& H, float R, float G, float B) {
    float fx, fy, fz;
    forward(R, G, B, fx, fy, fz);
    L = (116.0f * fy + -16.0f) * 0.00952381f;
    const float as = (fy - fx) * -500.0f;
    const float bs = (fy - fz) * 200.0f;
    const float angle = atan2q(bs, as);
    H = 0.0f < angle ? angle * 0.15915494f : 1.0f - std::fabs(angle) * 0.15915494f;
    C = std::sqrt(as * as + bs * bs) * 0.0078125f;
}

float weight(const RangeKernelParams& p, float H, float C, float L) {
    // The hue moves by at most one turn so it lies within half a turn of low; exactly +-0.5 stays
    // put. For example, hue 0.74 with low 0.1 gives x = 0.64, then -0.36, so v = -0.26, 0.36 below
    // low even though 0.74 lies inside [0.1, 0.8].
    float x = H - p.low[0];
    if (x < -0.5f) x = x + 1.0f;
    else if (x > 0.5f) x = x - 1.0f;
    const float v[3] = {x + p.low[0], C, L};
    float e[3];
    for (int k = 0; k < 3; ++k) {
        // When low is above high, both differences can be positive and the larger counts.
        const float d = maxq(maxq(p.low[k] - v[k], v[k] - p.high[k]), 0.0f);
        // d = 0 with an infinite invSoftness gives NaN, which maxq turns into 0, so a value inside
        // the range weighs exactly 1 on that axis.
        const float s = maxq(d * p.invSoftness[k], 0.0f);
        e[k] = (s * s) * -0.5f;
    }
    const float s = (e[2] + e[1]) + e[0];
    return approxExp(maxq(minq(s, 88.37626f), -88.37626f));
}

void pixelStep(Op op, PixelType t, const RangeKernelParams& rp, const LChAdjustParams& ap, const std::uint8_t* first,
               const std::uint8_t* second, std::uint8_t* dst) {
    const lchtest::Layout lo = lchtest::layoutOf(t);
    const int rgb[3] = {lo.r, lo.g, lo.b};
    const bool f32 = sampleTypeOf(t) == SampleType::F32;
    const float full = sampleUnit(sampleTypeOf(t));
    // LChAdjust reads only first. Alpha is copied through store1 under mixLimit. Unless the
    // arguments are the identity, the colour goes through Lab scaled to the unit ranges, where
    // directRow and crossRow mix it, and then back.
    if (op == Op::LChAdjust) {
        float s[4];
        for (int c = 0; c < 4; ++c) s[c] = raw(t, first, c);
        float v[3];
        for (int c = 0; c < 3; ++c) v[c] = norm1(t, s[rgb[c]]);
        if (!identity(ap.hueShift, ap.chromaFactor, ap.lightnessFactor)) {
            float fx, fy, fz;
            forward(v[0], v[1], v[2], fx, fy, fz);
            const float L = ((fy - 0.13793103f) * 116.0f) * 0.00952381f;
            const float a = ((fy - fx) * -500.0f) * 0.0078125f;
            const float b = ((fy - fz) * 200.0f) * 0.0078125f;
            const float L2 = L * ap.directRow[0] + L * ap.crossRow[0];
            const float a2 = a * ap.directRow[1] + b * ap.crossRow[1];
            const float b2 = b * ap.directRow[2] + a * ap.crossRow[2];
            inverse(L2 * 105.0f, a2 * 128.0f, b2 * 128.0f, v[0], v[1], v[2]);
        }
        store1(t, dst, lo.a, s[lo.a], mixLimit(t));
        for (int c = 0; c < 3; ++c) store1(t, dst, rgb[c], f32 ? v[c] : v[c] * full, full);
        return;
    }
    float f[4], s[4];
    for (int c = 0; c < 4; ++c) {
        f[c] = first ? raw(t, first, c) : 0.0f;
        s[c] = raw(t, second, c);
    }
    float L, C, H;
    // The weight depends only on the second image's colour; inverse operations then use 1 - w.
    lchScalar(L, C, H, norm1(t, s[lo.r]), norm1(t, s[lo.g]), norm1(t, s[lo.b]));
    float w = weight(rp, H, C, L);
    if (inverseOp(op)) w = 1.0f - w;
    switch (op) {
    case Op::Mask:
    case Op::MaskInverse:
        // Mask writes the weight into all four channels, scaled to full for integer types.
        for (int c = 0; c < 4; ++c) store1(t, dst, c, f32 ? w : w * full, full);
        return;
    case Op::Matte:
    case Op::MatteInverse:
        for (int c = 0; c < 3; ++c) store1(t, dst, rgb[c], f32 ? w : w * full, full);
        store1(t, dst, lo.a, full, full);
        return;
    case Op::Adjust:
    case Op::AdjustInverse:
        if (!identity(rp.hueShift, rp.chromaFactor, rp.lightnessFactor)) {
            float o[3];
            const float Lc = L, Cc = C, Hc = H;
            // The adjusted colour is rebuilt from scaled lightness and chroma and the shifted hue;
            // sincosf takes the hue in turns times 2pi.
            float Ls = (Lc * rp.lightnessFactor) * 105.0f, Cs = (Cc * rp.chromaFactor) * 128.0f;
            float sn, cs;
            sincosf((Hc + rp.hueShift) * 6.2831855f, &sn, &cs);
            inverse(Ls, cs * Cs, Cs * sn, o[0], o[1], o[2]);
            for (int c = 0; c < 3; ++c) s[rgb[c]] = o[c];
        } else {
            for (int c = 0; c < 3; ++c) s[rgb[c]] = norm1(t, s[rgb[c]]);
        }
        // For integer types, the adjusted or normalised colour goes back to sample units,
        // truncated into 0..full, so the mix below works wholly in raw units against first.
        if (!f32) {
            for (int c = 0; c < 3; ++c) {
                const float x = s[rgb[c]] * full;
                s[rgb[c]] = std::trunc(!(x > 0.0f) ? 0.0f : x > full ? full : x);
            }
        }
        [[fallthrough]];
    default:
        // Mixes first toward second by w: w = 1 gives second and w = 0 gives first. For Adjust,
        // alpha comes from second's raw sample.
        for (int c = 0; c < 4; ++c) store1(t, dst, c, (s[c] - f[c]) * w + f[c], mixLimit(t));
    }
}

// Models one pixel of a 4-pixel step: samples normalised by norm4, hue from lch4, sinCosq in place
// of sincosf, mixing in normalised units, and every channel stored through store4 for the build.
void laneStep(Op op, PixelType t, IsaLevel build, const RangeKernelParams& rp, const LChAdjustParams& ap,
              const std::uint8_t* first, const std::uint8_t* second, std::uint8_t* dst) {
    const lchtest::Layout lo = lchtest::layoutOf(t);
    const int rgb[3] = {lo.r, lo.g, lo.b};
    const bool f32 = sampleTypeOf(t) == SampleType::F32;
    float a[4], b[4];
    if (op == Op::LChAdjust) {
        for (int c = 0; c < 4; ++c) a[c] = norm4(t, raw(t, first, c));
        if (!identity(ap.hueShift, ap.chromaFactor, ap.lightnessFactor)) {
            float fx, fy, fz;
            forward(a[lo.r], a[lo.g], a[lo.b], fx, fy, fz);
            const float L = (116.0f * fy + -16.0f) * 0.00952381f;
            const float A = ((fx - fy) * 500.0f) * 0.0078125f;
            const float B = ((fy - fz) * 200.0f) * 0.0078125f;
            const float L2 = ap.lightnessFactor * L;
            const float A2 = ap.directRow[1] * A + ap.crossRow[1] * B;
            const float B2 = ap.crossRow[2] * A + ap.directRow[1] * B;
            inverse(L2 * 105.0f, A2 * 128.0f, B2 * 128.0f, a[lo.r], a[lo.g], a[lo.b]);
        }
        // Alpha is also normalised and written back through store4, so integer alpha is rounded
        // rather than copied raw.
        for (int c = 0; c < 4; ++c) store4(t, build, dst, c, a[c]);
        return;
    }
    for (int c = 0; c < 4; ++c) {
        a[c] = first ? norm4(t, raw(t, first, c)) : 0.0f;
        b[c] = norm4(t, raw(t, second, c));
    }
    float L, C, H;
    lch4(L, C, H, b[lo.r], b[lo.g], b[lo.b]);
    float w = weight(rp, H, C, L);
    if (inverseOp(op)) w = 1.0f - w;
    switch (op) {
    case Op::Mask:
    case Op::MaskInverse:
        for (int c = 0; c < 4; ++c) a[c] = w;
        break;
    case Op::Matte:
    case Op::MatteInverse:
        for (int c = 0; c < 3; ++c) a[rgb[c]] = w;
        a[lo.a] = 1.0f;
        break;
    case Op::Adjust:
    case Op::AdjustInverse:
        if (!identity(rp.hueShift, rp.chromaFactor, rp.lightnessFactor)) {
            float sn, cs;
            sinCosq((H + rp.hueShift) * 6.2831855f, sn, cs);
            const float Cs = (C * rp.chromaFactor) * 128.0f;
            inverse((L * rp.lightnessFactor) * 105.0f, cs * Cs, Cs * sn, b[lo.r], b[lo.g], b[lo.b]);
            // Integer types clamp the adjusted colour to 0..1 before the mix, and NaN becomes 0
            // (minq keeps it, maxq replaces it); floats mix unclamped.
            if (!f32)
                for (int c = 0; c < 3; ++c) b[rgb[c]] = maxq(minq(1.0f, b[rgb[c]]), 0.0f);
        }
        [[fallthrough]];
    default:
        // The same mix as pixelStep, on normalised values that are scaled back only inside store4.
        for (int c = 0; c < 4; ++c) a[c] = (b[c] - a[c]) * w + a[c];
    }
    for (int c = 0; c < 4; ++c) store4(t, build, dst, c, a[c]);
}

void walk(Op op, PixelType t, IsaLevel build, TestImage& dst, const TestImage& first, const TestImage& second,
          const Rect& areaIn, const LChRange& range, const AdjustArgs& adj) {
    // Both parameter sets are built once per call and shared by every pixel of the walk.
    const RangeKernelParams rp = makeRangeKernelParams(range, adj.hueShift, adj.chromaFactor, adj.lightnessFactor);
    const LChAdjustParams ap = makeLChAdjustParams(adj.hueShift, adj.chromaFactor, adj.lightnessFactor);
    const std::int64_t z = std::int64_t(pixelSize(t));
    // A source pixel outside its image's bounds reads as all-zero bytes; 16 bytes cover a pixel of
    // four floats.
    static const std::uint8_t zero[16] = {};
    Rect area = areaIn;
    const Rect db = dst.bounds();
    area.x0 = std::max(area.x0, db.x0);
    area.y0 = std::max(area.y0, db.y0);
    area.x1 = std::min(area.x1, db.x1);
    area.y1 = std::min(area.y1, db.y1);
    const bool one = op == Op::LChAdjust;
    const TestImage* srcs[2] = {&first, &second};
    const int n = one ? 1 : 2;
    // in is the area clipped by every source read, only first for LChAdjust; 4-pixel steps happen
    // only inside it.
    Rect in = area;
    for (int i = 0; i < n; ++i) {
        const Rect& b = srcs[i]->bounds();
        in.x0 = std::max(in.x0, b.x0);
        in.y0 = std::max(in.y0, b.y0);
        in.x1 = std::min(in.x1, b.x1);
        in.y1 = std::min(in.y1, b.y1);
    }
    const bool hasInterior = in.x1 > in.x0 && in.y1 > in.y0;
    auto srcAt = [&](int i, std::int32_t x, std::int32_t y) -> const std::uint8_t* {
        // LChAdjust's second source is passed as null.
        if (i >= n) return nullptr;
        return insideBounds(srcs[i]->bounds(), x, y) ? srcs[i]->at(x, y) : zero;
    };
    for (std::int32_t y = area.y0; y < area.y1; ++y) {
        std::int32_t x = area.x0;
        auto one1 = [&] {
            pixelStep(op, t, rp, ap, srcAt(0, x, y), srcAt(1, x, y), dst.at(x, y));
            ++x;
        };
        // On rows crossing in, 1-pixel steps run up to in.x0, then continue until dst's address is
        // a multiple of 16, then 4-pixel steps run while four whole pixels remain inside in. For
        // example, 4-byte pixels with area and in at 0..10 and dst.at(0, y) 8 bytes past a 16-byte
        // boundary give single steps at 0 and 1, then lanes 2-5 and 6-9.
        if (hasInterior && y >= in.y0 && y < in.y1) {
            while (x < in.x0) one1();
            while (x < area.x1 && (reinterpret_cast<std::uintptr_t>(dst.at(x, y)) & 15u) != 0) one1();
            // The 64-bit comparison keeps x + 3 from overflowing; laneStep models each of the four
            // lanes on its own.
            for (; std::int64_t(x) + 3 < in.x1; x += 4)
                for (int k = 0; k < 4; ++k)
                    laneStep(op, t, build, rp, ap, srcAt(0, x + k, y), srcAt(1, x + k, y), dst.at(x + k, y));
        }
        while (x < area.x1) one1();
    }
    (void)z;
}

}  // namespace OV::Image::lchmodel
