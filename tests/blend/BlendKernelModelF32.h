#pragma once
// An independent float32 model of the float host types' blend kernels, for
// the tests: each mode in the kernels' order of operations, x86 min/max, the
// 4-pixel and 1-pixel forms where the two steps differ (`quad`). Pixels are
// four floats in the type's memory order.
#include <array>
#include <cmath>
#include <cstdint>

#include "image/PixelType.h"

namespace OV::Image::BlendTest::FloatModel {

// Normal per the float kernels: as = sa·opacity, ao = (ab + as) − ab·as,
// r = as / ao where 0 < ao else as, colour (s − b)·r + b, alpha ao.
template <PixelType T> inline std::array<float, 4> normalModel(const float* b, const float* s, float opacity) {
    using Px = PixelTraits<T>;
    const float ab = b[Px::a], as = s[Px::a] * opacity;
    const float ao = (ab + as) - ab * as;
    const float r = 0.0f < ao ? as / ao : as;
    std::array<float, 4> out{};
    for (int c : {Px::r, Px::g, Px::b}) out[c] = (s[c] - b[c]) * r + b[c];
    out[Px::a] = ao;
    return out;
}

inline float mn(float a, float b) { return a < b ? a : b; }
inline float mx(float a, float b) { return a > b ? a : b; }

// The float modes built so far, in the float kernels' forms (x86 min and max): the
// separable ones as B then the generic composite (((B − s)·ab + s) − b)·r + b,
// the others by their own rules; `quad` picks the 4-pixel step's form where
// the two steps differ.
inline float burn(float b, float d) { return d == 0.0f ? d : mx(1.0f - (1.0f - b) / d, 0.0f); }
inline float dodge(float b, float d) { return d == 1.0f ? d : mn(b / (1.0f - d), 1.0f); }
inline float vivid(float b, float s) { return s < 0.5f ? burn(b, s + s) : dodge(b, (s - 0.5f) + (s - 0.5f)); }

inline float separableB(std::int32_t mode, float b, float s) {
    switch (mode) {
    case 3: return burn(b, s);
    case 10: return dodge(b, s);
    case 14: return b < 0.5f ? 2.0f * (b * s) : 1.0f - 2.0f * ((1.0f - b) * (1.0f - s));
    case 16: return s < 0.5f ? 2.0f * (b * s) : 1.0f - 2.0f * ((1.0f - b) * (1.0f - s));
    case 17: return s < 0.5f ? mx((2.0f * s + b) - 1.0f, 0.0f) : mn(2.0f * (s - 0.5f) + b, 1.0f);
    case 18: return vivid(b, s);
    case 19: return s < 0.5f ? mn(2.0f * s, b) : mx(2.0f * (s - 0.5f), b);
    case 20: return vivid(b, s) < 0.5f ? 0.0f : 1.0f;
    case 25: return 0.0f < s ? b / s : 0.0f;
    case 38: return s == 1.0f ? 1.0f : mn((b * b) / (1.0f - s), 1.0f);
    case 39: return b == 1.0f ? 1.0f : mn((s * s) / (1.0f - b), 1.0f);
    case 2: return b * s;
    case 5: return mx((b + s) - 1.0f, 0.0f);
    case 7: return b + s;
    case 9: return (b + s) - b * s;
    case 12: return mn(b + s, 1.0f);
    case 21: return std::fabs(b - s);
    case 23: return (b + s) - (b + b) * s;
    case 24: return b - s;
    case 36: return (b + s) * 0.5f;
    case 37: return 1.0f - std::fabs((1.0f - b) - s);
    default: return (mn(b, s) - mx(b, s)) + 1.0f;  // 40
    }
}
// The colour-component modes' 4-pixel form: luma (0.11B + 0.59G) + 0.3R for
// the shift and the clip, SetSat without a grey test, ClipColor's zero
// divisors giving the luma grey (D9).
struct Rgb3 {
    float r, g, b;
};
inline float lum4(Rgb3 c) { return (0.11f * c.b + 0.59f * c.g) + 0.3f * c.r; }
inline Rgb3 clip4(Rgb3 c) {
    const float l = lum4(c), n = mn(mn(c.r, c.g), c.b), x = mx(mx(c.r, c.g), c.b);
    auto one = [&](float v) {
        if (n < 0.0f) v = (l - n) == 0.0f ? l : (((v - l) * l) / (l - n)) + l;
        if (x > 1.0f) v = (x - l) == 0.0f ? l : (((v - l) * (1.0f - l)) / (x - l)) + l;
        return v;
    };
    return {one(c.r), one(c.g), one(c.b)};
}
inline Rgb3 setLum4(Rgb3 c, float l) {
    const float d = l - lum4(c);
    return clip4({c.r + d, c.g + d, c.b + d});
}
inline float sat4(Rgb3 c) { return mx(mx(c.r, c.g), c.b) - mn(mn(c.r, c.g), c.b); }
inline Rgb3 setSat4(Rgb3 c, float s) {
    const float lo = mn(c.r, c.g), hi = mx(c.r, c.g), cmin = mn(lo, c.b), t = mx(lo, c.b);
    const float cmid = mn(hi, t), cmax = mx(hi, t);
    const float m = ((cmid - cmin) * s) / (cmax - cmin);
    auto place = [&](float v) { return v == cmax ? s : v == cmid ? m : 0.0f; };
    return {place(c.r), place(c.g), place(c.b)};
}
inline Rgb3 colourModeB(std::int32_t mode, Rgb3 cb, Rgb3 cs) {
    switch (mode) {
    case 26: return setLum4(setSat4(cs, sat4(cb)), lum4(cb));
    case 27: return setLum4(setSat4(cb, sat4(cs)), lum4(cb));
    case 28: return setLum4(cs, lum4(cb));
    default: return setLum4(cb, lum4(cs));
    }
}

template <PixelType T> inline std::array<float, 4> modeModel(std::int32_t mode, const float* b, const float* s,
                                                          float opacity, bool quad) {
    using Px = PixelTraits<T>;
    const float ab = b[Px::a], as = s[Px::a] * opacity;
    const float ao = (ab + as) - ab * as;
    const float r = 0.0f < ao ? as / ao : as;
    std::array<float, 4> out{};
    const float k = 0.0f < ao ? 1.0f / ao : 0.0f;
    // DarkerColor and LighterColor: the luma difference summed B, G, R in the
    // 4-pixel step and R, G, B in the 1-pixel step; a tie or NaN takes the top.
    const float dR = s[Px::r] - b[Px::r], dG = s[Px::g] - b[Px::g], dB = s[Px::b] - b[Px::b];
    const float d = quad ? (0.11f * dB + 0.59f * dG) + 0.3f * dR : (0.3f * dR + 0.59f * dG) + 0.11f * dB;
    const bool takeBackdrop = mode == 6 ? d > 0.0f : d < 0.0f;
    // AlphaAdd: the sum capped at 1; a NaN sum gives 1 in the 4-pixel step and
    // stays NaN in the 1-pixel step.
    const float sum = ab + as;
    const float cap = quad ? (sum < 1.0f ? sum : 1.0f) : (1.0f < sum ? 1.0f : sum);
    const float capR = cap > 0.0f ? as / cap : as;
    const Rgb3 colourB = colourModeB(mode, {b[Px::r], b[Px::g], b[Px::b]}, {s[Px::r], s[Px::g], s[Px::b]});
    for (int c : {Px::r, Px::g, Px::b}) {
        if (mode == 4 || mode == 11) {  // the classic burn and dodge: premultiplied terms, then k
            const float p = mode == 4 ? (1.0f - b[c]) * ab : b[c] * ab;
            const float u = mode == 4 ? (1.0f - s[c]) * as : s[c] * as;
            const float q = p / (1.0f - u);
            const float x = u == 1.0f ? 1.0f : (q < 1.0f ? q : 1.0f);
            out[c] = mode == 4 ? 1.0f - x * k : x * k;
        } else if (mode == 22) {
            out[c] = std::fabs(b[c] * ab - s[c] * as) * k;
        } else if (mode == 1 || mode == 8) {  // the backdrop folded by its alpha, then moved by r
            const float m = mode == 1 ? mn((b[c] - 1.0f) * ab + 1.0f, s[c]) : mx(ab * b[c], s[c]);
            out[c] = (m - b[c]) * r + b[c];
        } else if (mode == 34) {
            out[c] = (s[c] - b[c]) * capR + b[c];
        } else if (mode == 15) {  // the lower branch's product grouped by step
            const float cc = (b[c] - 0.5f) * ab + 0.5f;
            const float dd = cc < 0.25f ? ((16.0f * cc - 12.0f) * cc + 4.0f) * cc : std::sqrt(cc);
            const float u = s[c] + s[c];
            const float lo = quad ? cc - ((1.0f - cc) * cc) * (1.0f - u) : cc - (1.0f - cc) * ((1.0f - u) * cc);
            const float hi = quad ? cc - (cc - dd) * (u - 1.0f) : cc + (dd - cc) * (u - 1.0f);
            out[c] = ((s[c] < 0.5f ? lo : hi) - b[c]) * r + b[c];
        } else if (mode == 35) {  // the top colour by k alone; w where ao ≤ 0 differs by step
            const float w = 1.0f - (0.0f < ao ? as * k : (quad ? as * 0.0f : as));
            out[c] = s[c] * k + b[c] * w;
        } else if (mode >= 26 && mode <= 29) {
            const float B = c == Px::r ? colourB.r : c == Px::g ? colourB.g : colourB.b;
            out[c] = (((B - s[c]) * ab + s[c]) - b[c]) * r + b[c];
        } else if (mode == 6 || mode == 13) {
            const float B = takeBackdrop ? b[c] : s[c];
            out[c] = (((B - s[c]) * ab + s[c]) - b[c]) * r + b[c];
        } else {
            out[c] = (((separableB(mode, b[c], s[c]) - s[c]) * ab + s[c]) - b[c]) * r + b[c];
        }
    }
    out[Px::a] = mode == 34 ? cap : ao;
    return out;
}

// The stencil and silhouette modes: the backdrop's colour bits, and the alpha
// with the luma summed B, G, R in the 4-pixel step and R, G, B in the 1-pixel
// step (opacity × sa the same value either way).
template <PixelType T> inline std::array<float, 4> maskModel(std::int32_t mode, const float* b, const float* s, float opacity,
                                                     bool quad) {
    using Px = PixelTraits<T>;
    const float as = s[Px::a] * opacity, ab = b[Px::a];
    const float luma = quad ? ((0.11f * s[Px::b]) + (0.59f * s[Px::g])) + (0.3f * s[Px::r])
                            : ((0.3f * s[Px::r]) + (0.59f * s[Px::g])) + (0.11f * s[Px::b]);
    std::array<float, 4> out{b[0], b[1], b[2], b[3]};
    out[Px::a] = mode == 30 ? as * ab : mode == 31 ? (luma * as) * ab : mode == 32 ? (1.0f - as) * ab
                                                                                  : (1.0f - luma * as) * ab;
    return out;
}

}  // namespace OV::Image::BlendTest::FloatModel
