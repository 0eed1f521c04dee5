#pragma once
// An independent scalar model of the 16-bit blend kernels, for the tests:
// single-precision floats in the kernels' order of operations, x86 min/max
// (a < b ? a : b), the vector load (sample × the float nearest 1/65535), the
// two vector stores written as their instructions behave (SSE2 and SSSE3:
// value·65535 − 32768 rounded half to even, signed saturation, + 32768;
// SSE4.1: value·65535 rounded half to even, unsigned saturation; NaN 0 in
// both), and the scalar-style 1-pixel steps (division by 65535, half-up
// store, blended colours rounded to the grid). Channels are named R, G, B, A.
#include <cmath>
#include <cstdint>

#include "image/CpuFeatures.h"
#include "image/PixelType.h"
#include "tests/blend/BlendKernelU16TestSupport.h"

namespace OV::Image::BlendTest::U16Model {

inline float mn(float a, float b) { return a < b ? a : b; }
inline float mx(float a, float b) { return a > b ? a : b; }

inline float unitK() {
    const std::uint32_t bits = 0x37800080u;
    float k;
    std::memcpy(&k, &bits, 4);
    return k;
}
inline float load(int sample) { return float(sample) * unitK(); }

// The vector store of a build, from the value the kernel holds (1.0 = 65535).
inline int storeScaled(float x, IsaLevel level) {
    if (level == IsaLevel::SSE4_1) {
        if (std::isnan(x)) return 0;
        const float r = std::nearbyint(x);
        return r < 0.0f ? 0 : r > 65535.0f ? 65535 : int(r);
    }
    const float y = x + (-32768.0f);
    if (std::isnan(y)) return 0;
    const float r = std::nearbyint(y);
    return (r < -32768.0f ? -32768 : r > 32767.0f ? 32767 : int(r)) + 32768;
}
inline int store(float v, IsaLevel level) { return storeScaled(v * 65535.0f, level); }

// Half up: x + 0.5 truncated, saturated, NaN 0.
inline int storeHalfUp(float x) {
    const float t = x + 0.5f;
    if (std::isnan(t) || t < 1.0f) return 0;
    return t >= 65535.0f ? 65535 : int(t);
}

struct Policy {
    bool clipZeroBelow;    // ClipColor zero denominator below 0: 0 (BGRA_U16, ARGB_U16) or the grey
    bool alphaAddCapsNaN;  // scalar AlphaAdd: a NaN sum caps at 1 (RGBA_U16)
};
inline Policy policyOf(PixelType t) {
    return {t == PixelType::BGRA_U16 || t == PixelType::ARGB_U16, t == PixelType::RGBA_U16};
}

struct Rgb {
    float r, g, b;
};

// ---------------------------------------------------------------------------
// 4-pixel step (and vector-style 1-pixel step).

inline float burn(float b, float d) { return d == 0.0f ? 0.0f : mx(1.0f - (1.0f - b) / d, 0.0f); }
inline float dodge(float b, float d) { return d == 1.0f ? 1.0f : mn(b / (1.0f - d), 1.0f); }
inline float vivid(float b, float s) {
    if (s < 0.5f) return burn(b, s + s);
    const float h = s - 0.5f;
    return dodge(b, h + h);
}

inline bool separable(int mode, float b, float s, float& B) {
    switch (mode) {
    case 2: B = b * s; return true;
    case 3: B = burn(b, s); return true;
    case 5: B = mx((b + s) + (-1.0f), 0.0f); return true;
    case 7: B = b + s; return true;
    case 9: B = (b + s) - b * s; return true;
    case 10: B = dodge(b, s); return true;
    case 12: B = mn(b + s, 1.0f); return true;
    case 14: {
        const float p = b * s, m = (1.0f - s) * (1.0f - b);
        B = b < 0.5f ? p + p : 1.0f - (m + m);
        return true;
    }
    case 16: {
        const float p = b * s, m = (1.0f - b) * (1.0f - s);
        B = s < 0.5f ? p + p : 1.0f - (m + m);
        return true;
    }
    case 17: {
        const float h = s + (-0.5f);
        B = s < 0.5f ? mx(((s + s) + b) + (-1.0f), 0.0f) : mn((h + h) + b, 1.0f);
        return true;
    }
    case 18: B = vivid(b, s); return true;
    case 19: {
        const float h = s - 0.5f;
        B = s < 0.5f ? mn(s + s, b) : mx(h + h, b);
        return true;
    }
    case 20: B = vivid(b, s) < 0.5f ? 0.0f : 1.0f; return true;
    case 21: B = std::fabs(b - s); return true;
    case 23: B = (b + s) - (b + b) * s; return true;
    case 24: B = b - s; return true;
    case 25: B = 0.0f < s ? b / s : 0.0f; return true;
    case 36: B = (b + s) * 0.5f; return true;
    case 37: B = 1.0f - std::fabs((1.0f - b) - s); return true;
    case 38: B = s == 1.0f ? 1.0f : mn((b * b) / (1.0f - s), 1.0f); return true;
    case 39: B = b == 1.0f ? 1.0f : mn((s * s) / (1.0f - b), 1.0f); return true;
    case 40: B = (mn(b, s) - mx(b, s)) + 1.0f; return true;
    default: return false;
    }
}

inline float lum4(Rgb c) { return ((c.b * 0.11f) + (c.g * 0.59f)) + (c.r * 0.3f); }
inline Rgb setSat4(Rgb c, float t) {
    const float hi = mx(mx(c.r, c.g), mx(mn(c.r, c.g), c.b));
    const float lo = mn(mn(c.r, c.g), c.b);
    const float mid = mn(mx(c.r, c.g), mx(mn(c.r, c.g), c.b));
    const float q = ((mid - lo) * t) / (hi - lo);
    auto one = [&](float v) { return v == hi ? t : v == mid ? q : 0.0f; };
    return {one(c.r), one(c.g), one(c.b)};
}
// Above 1 a zero denominator leaves the grey in every 16-bit type (no NaN
// pixel from in-range input).
inline Rgb clip(Rgb c, float (*lumOf)(Rgb), bool zeroBelow) {
    const float l = lumOf(c);
    const float n = mn(mn(c.r, c.g), c.b), x = mx(mx(c.r, c.g), c.b);
    float v[3] = {c.r, c.g, c.b};
    if (n < 0.0f)
        for (float& e : v) e = (l - n) == 0.0f ? (zeroBelow ? 0.0f : l) : (((e - l) * l) / (l - n)) + l;
    if (x > 1.0f)
        for (float& e : v) e = (x - l) == 0.0f ? l : (((e - l) * (1.0f - l)) / (x - l)) + l;
    return {v[0], v[1], v[2]};
}
inline float sat(Rgb c) { return mx(mx(c.r, c.g), c.b) - mn(mn(c.r, c.g), c.b); }
inline Rgb shift(Rgb c, float d) { return {c.r + d, c.g + d, c.b + d}; }

// The unstored result of the 4-pixel arithmetic, (R, G, B, A) as floats.
struct Out {
    float r, g, b, a;
};
inline Out quadFloat(int mode, Rgba16 bp, Rgba16 sp, float opacity, Policy pol) {
    const float br = load(bp.r), bg = load(bp.g), bb = load(bp.b), ab = load(bp.a);
    const float sr = load(sp.r), sg = load(sp.g), sb = load(sp.b), sa = load(sp.a);
    const float as = sa * opacity;
    const float ao = (ab + as) - ab * as;
    const float r = 0.0f < ao ? as / ao : as;
    const float k = 0.0f < ao ? 1.0f / ao : 0.0f;
    auto composite = [&](float b, float s, float B) { return (((B - s) * ab + s) - b) * r + b; };
    auto each = [&](auto f, float alpha) { return Out{f(br, sr), f(bg, sg), f(bb, sb), alpha}; };
    float probe;
    if (separable(mode, 0.5f, 0.5f, probe))
        return each([&](float b, float s) {
            float B;
            separable(mode, b, s, B);
            return composite(b, s, B);
        }, ao);
    const float luma = ((sb * 0.11f) + (sg * 0.59f)) + (sr * 0.3f);
    switch (mode) {
    case 1: return each([&](float b, float s) { return (mn((b + (-1.0f)) * ab + 1.0f, s) - b) * r + b; }, ao);
    case 8: return each([&](float b, float s) { return (mx(b * ab, s) - b) * r + b; }, ao);
    case 15:
        return each([&](float b, float s) {
            const float c = (b + (-0.5f)) * ab + 0.5f;
            const float d = c < 0.25f ? ((c * 16.0f + (-12.0f)) * c + 4.0f) * c : std::sqrt(c);
            const float u = s + s;
            const float sl = s < 0.5f ? c - ((1.0f - c) * c) * (1.0f - u) : c - (c - d) * (u + (-1.0f));
            return (sl - b) * r + b;
        }, ao);
    case 4:
        return each([&](float b, float s) {
            const float u = (1.0f - s) * as;
            const float x = u == 1.0f ? 1.0f : mn(((1.0f - b) * ab) / (1.0f - u), 1.0f);
            return 1.0f - x * k;
        }, ao);
    case 11:
        return each([&](float b, float s) {
            const float v = s * as;
            const float x = v == 1.0f ? 1.0f : mn((b * ab) / (1.0f - v), 1.0f);
            return x * k;
        }, ao);
    case 22: return each([&](float b, float s) { return std::fabs(b * ab - s * as) * k; }, ao);
    case 6:
    case 13: {
        const float d = (((sb - bb) * 0.11f) + ((sg - bg) * 0.59f)) + ((sr - br) * 0.3f);
        const bool back = mode == 6 ? 0.0f < d : d < 0.0f;
        return each([&](float b, float s) { return composite(b, s, back ? b : s); }, ao);
    }
    case 26:
    case 27:
    case 28:
    case 29: {
        const Rgb cb{br, bg, bb}, cs{sr, sg, sb};
        Rgb c1 = mode == 26 ? setSat4(cs, sat(cb)) : mode == 27 ? setSat4(cb, sat(cs)) : mode == 28 ? cs : cb;
        const Rgb target = mode == 29 ? cs : cb;
        const Rgb B = clip(shift(c1, lum4(target) - lum4(c1)), &lum4, pol.clipZeroBelow);
        return {composite(br, sr, B.r), composite(bg, sg, B.g), composite(bb, sb, B.b), ao};
    }
    case 30: return {br, bg, bb, as * ab};
    case 31: return {br, bg, bb, (luma * as) * ab};
    case 32: return {br, bg, bb, (1.0f - as) * ab};
    case 33: return {br, bg, bb, (1.0f - luma * as) * ab};
    case 34: {
        const float sum = ab + as, ac = sum < 1.0f ? sum : 1.0f;
        const float t = 0.0f < ac ? as / ac : as;
        return each([&](float b, float s) { return (s - b) * t + b; }, ac);
    }
    case 35: {
        const float w = 1.0f - as * k;
        return each([&](float b, float s) { return s * k + b * w; }, ao);
    }
    default: return each([&](float b, float s) { return (s - b) * r + b; }, ao);  // Normal
    }
}

inline Rgba16 quad(int mode, Rgba16 b, Rgba16 s, float opacity, IsaLevel level, Policy pol) {
    const Out o = quadFloat(mode, b, s, opacity, pol);
    return {store(o.r, level), store(o.g, level), store(o.b, level), store(o.a, level)};
}

// ---------------------------------------------------------------------------
// Scalar-style 1-pixel steps (modes 1, 6, 8, 13, 15, 26–35), written
// independently of the kernels, in the formulas' order: the luma shift
// ((30·R + 59·G) + 11·B) / 100 and the clip's luma (0.3·R + 0.59·G) + 0.11·B
// (each of the three types adds red and green before blue); SetSat places by
// position, the first of R, G, B that holds the maximum taking t.

inline float lum100(Rgb c) { return ((30.0f * c.r + 59.0f * c.g) + 11.0f * c.b) / 100.0f; }
inline float lum1(Rgb c) { return (0.3f * c.r + 0.59f * c.g) + 0.11f * c.b; }
inline Rgb setSat1(Rgb c, float t) {
    const float x = mx(mx(c.r, c.g), c.b), n = mn(mn(c.r, c.g), c.b);
    if (!(x > n)) return {0.0f, 0.0f, 0.0f};  // a grey
    const float v[3] = {c.r, c.g, c.b};
    float out[3] = {0.0f, 0.0f, 0.0f};
    const int top = v[0] == x ? 0 : v[1] == x ? 1 : 2;
    const int o1 = top == 0 ? 1 : 0, o2 = top == 2 ? 1 : 2;  // the other two, in R, G, B order
    // The median is the larger of the other two; it alone gets a share.
    const float m = mx(v[o1], v[o2]);
    const float share = ((m - n) * t) / (x - n);
    out[top] = t;
    if (v[o1] > v[o2]) out[o1] = share;
    else if (v[o2] > v[o1]) out[o2] = share;
    return {out[0], out[1], out[2]};
}

inline Rgba16 scalarStep(int mode, Rgba16 bp, Rgba16 sp, float opacity, Policy pol) {
    const float U = 65535.0f;
    const float ab = float(bp.a) / U;
    auto asOf = [&](int alpha) { return (float(alpha) * opacity) / U; };
    auto rOf = [](float as, float ao) { return ao > 0.0f ? as / ao : as; };
    // The generic composite on raw samples with the blended colour X.
    auto composite = [&](Rgba16 X) {
        const float as = asOf(X.a), ao = (ab + as) - ab * as, r = rOf(as, ao);
        auto one = [&](int b, int s, int x) {
            return storeHalfUp(((((float(x) - float(s)) * ab) + float(s)) - float(b)) * r + float(b));
        };
        return Rgba16{one(bp.r, sp.r, X.r), one(bp.g, sp.g, X.g), one(bp.b, sp.b, X.b), storeHalfUp(ao * U)};
    };
    const float as = asOf(sp.a), ao = (ab + as) - ab * as, r = rOf(as, ao);
    switch (mode) {
    case 1:
    case 8:
    case 15: {
        auto one = [&](int bs, int ss) {
            const float b = float(bs) / U, s = float(ss) / U;
            if (mode == 8) return storeHalfUp((mx(ab * float(bs), float(ss)) - float(bs)) * r + float(bs));
            if (mode == 1) return storeHalfUp(((mn((b + (-1.0f)) * ab + 1.0f, s) - b) * r + b) * U);
            const float c = (b - 0.5f) * ab + 0.5f;
            const float d = c < 0.25f ? ((16.0f * c - 12.0f) * c + 4.0f) * c : std::sqrt(c);
            const float u = s + s;
            const float sl = s < 0.5f ? c - (1.0f - c) * ((1.0f - u) * c) : c + (d - c) * (u - 1.0f);
            return storeHalfUp(((sl - b) * r + b) * U);
        };
        return {one(bp.r, sp.r), one(bp.g, sp.g), one(bp.b, sp.b), storeHalfUp(ao * U)};
    }
    case 6:
    case 13: {
        // Raw sample differences as exact integers, weighted R and G first.
        const float d = (0.3f * float(sp.r - bp.r) + 0.59f * float(sp.g - bp.g)) + 0.11f * float(sp.b - bp.b);
        const bool back = mode == 6 ? d > 0.0f : d < 0.0f;
        const Rgba16 c = back ? bp : sp;
        return composite({c.r, c.g, c.b, sp.a});
    }
    case 26:
    case 27:
    case 28:
    case 29: {
        const Rgb cb{float(bp.r) / U, float(bp.g) / U, float(bp.b) / U};
        const Rgb cs{float(sp.r) / U, float(sp.g) / U, float(sp.b) / U};
        auto sat1 = [](Rgb c) { return mx(mx(c.r, c.g), c.b) - mn(mn(c.r, c.g), c.b); };
        const Rgb c1 = mode == 26 ? setSat1(cs, sat1(cb)) : mode == 27 ? setSat1(cb, sat1(cs)) : mode == 28 ? cs : cb;
        const Rgb target = mode == 29 ? cs : cb;
        const Rgb B = clip(shift(c1, lum100(target) - lum100(c1)), &lum1, pol.clipZeroBelow);
        return composite({storeHalfUp(B.r * U), storeHalfUp(B.g * U), storeHalfUp(B.b * U), sp.a});
    }
    case 30:
    case 31:
    case 32:
    case 33: {
        const float l = ((0.3f * float(sp.r) + 0.59f * float(sp.g)) + 0.11f * float(sp.b)) / U;
        const float a = mode == 30 ? as * ab : mode == 31 ? (l * as) * ab : mode == 32 ? (1.0f - as) * ab
                                                                                         : (1.0f - l * as) * ab;
        return {bp.r, bp.g, bp.b, storeHalfUp(a * U)};
    }
    case 34: {
        const float sum = ab + as;
        const float ac = pol.alphaAddCapsNaN ? (sum < 1.0f ? sum : 1.0f) : (1.0f < sum ? 1.0f : sum);
        const float t = ac > 0.0f ? as / ac : as;
        auto one = [&](int b, int s) { return storeHalfUp((float(s) - float(b)) * t + float(b)); };
        return {one(bp.r, sp.r), one(bp.g, sp.g), one(bp.b, sp.b), storeHalfUp(ac * U)};
    }
    case 35: {
        const float k = ao > 0.0f ? 1.0f / ao : 0.0f;
        const float w = ao > 0.0f ? 1.0f - as * k : 1.0f - as;
        auto one = [&](int b, int s) { return storeHalfUp(float(s) * k + float(b) * w); };
        return {one(bp.r, sp.r), one(bp.g, sp.g), one(bp.b, sp.b), storeHalfUp(ao * U)};
    }
    default: return {-1, -1, -1, -1};
    }
}

// What the kernel of `level` writes for one pixel through the given step.
inline Rgba16 expected(int mode, Rgba16 b, Rgba16 s, float opacity, IsaLevel level, bool pixelStep, Policy pol) {
    const int m = std::uint32_t(mode) - 1u < 40u ? mode : 0;
    if (pixelStep && (m == 1 || m == 6 || m == 8 || m == 13 || m == 15 || (m >= 26 && m <= 35)))
        return scalarStep(m, b, s, opacity, pol);
    return quad(m, b, s, opacity, level, pol);
}

}  // namespace OV::Image::BlendTest::U16Model
