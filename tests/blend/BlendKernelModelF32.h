#pragma once
// An independent scalar model of the float blend kernels (RGBA_F32, ARGB_F32,
// BGRA_F32), for the tests: single-precision floats in the kernels' order of
// operations, x86 min/max (a < b ? a : b), nothing clamped. The 4-pixel step
// (and the vector-style 1-pixel step) and the 1-pixel step differ in the
// scalar-style modes whose two forms differ. The types differ only in how
// SetSat treats a grey (GreySat) and in their memory order.
#include <array>
#include <cmath>
#include <cstdint>

#include "image/PixelType.h"
#include "tests/blend/BlendTestSupport.h"

namespace OV::Image::BlendTest::FloatModel {

// A grey (max = min) under SetSat: sat in every channel through the 4-pixel
// step's equality placement (RGBA_F32, ARGB_F32), or 0 (BGRA_F32).
enum class GreySat { Sat, Zero };

inline float mn(float a, float b) { return a < b ? a : b; }
inline float mx(float a, float b) { return a > b ? a : b; }
inline float bound0(float t) { return t > 0.0f ? t : 0.0f; }  // NaN gives the bound
inline float bound1(float t) { return t < 1.0f ? t : 1.0f; }

inline float burn(float b, float t) { return t == 0.0f ? t : bound0(1.0f - (1.0f - b) / t); }
inline float dodge(float b, float t) { return t == 1.0f ? t : bound1(b / (1.0f - t)); }
inline float vivid(float b, float s) {
    const float h = s - 0.5f;
    return s < 0.5f ? burn(b, s + s) : dodge(b, h + h);
}

// B(b, s) of the modes that take the generic composite.
inline bool separable(int mode, float b, float s, float& B) {
    const float h = s - 0.5f, d = h + h;
    switch (mode) {
    case 2: B = b * s; return true;
    case 3: B = burn(b, s); return true;
    case 5: B = bound0((b + s) - 1.0f); return true;
    case 7: B = b + s; return true;
    case 9: B = (b + s) - b * s; return true;
    case 10: B = dodge(b, s); return true;
    case 12: B = bound1(b + s); return true;
    case 14: B = b < 0.5f ? 2.0f * (b * s) : 1.0f - 2.0f * ((1.0f - s) * (1.0f - b)); return true;
    case 16: B = s < 0.5f ? 2.0f * (b * s) : 1.0f - 2.0f * ((1.0f - b) * (1.0f - s)); return true;
    case 17: B = s < 0.5f ? bound0((2.0f * s + b) - 1.0f) : bound1(d + b); return true;
    case 18: B = vivid(b, s); return true;
    case 19: B = s < 0.5f ? (2.0f * s < b ? 2.0f * s : b) : (d > b ? d : b); return true;
    case 20: B = vivid(b, s) < 0.5f ? 0.0f : 1.0f; return true;
    case 21: B = std::fabs(b - s); return true;
    case 23: B = (b + s) - ((b + b) * s); return true;
    case 24: B = b - s; return true;
    case 25: B = 0.0f < s ? b / s : 0.0f; return true;
    case 36: B = (b + s) * 0.5f; return true;
    case 37: B = 1.0f - std::fabs((1.0f - b) - s); return true;
    case 38: B = s == 1.0f ? 1.0f : bound1((b * b) / (1.0f - s)); return true;
    case 39: B = b == 1.0f ? 1.0f : bound1((s * s) / (1.0f - b)); return true;
    case 40: B = (mn(b, s) - mx(b, s)) + 1.0f; return true;
    default: return false;
    }
}

struct Rgb {
    float r, g, b;
};
inline float vmax(Rgb v) { return mx(mx(v.r, v.g), v.b); }
inline float vmin(Rgb v) { return mn(mn(v.r, v.g), v.b); }

// The two forms of the colour functions: the 4-pixel step's (lumas summed
// B, G, R; SetSat by equality) and the 1-pixel step's (Lum100 for the shift,
// (R, G), B for the clip; SetSat by position, a grey to 0), the 8-bit one-pixel
// rules on unrounded floats, which every float type's 1-pixel step follows.
struct ColourForms {
    bool pixel;
    GreySat grey;
    float lum(Rgb v) const {
        return pixel ? ((30.0f * v.r + 59.0f * v.g) + 11.0f * v.b) / 100.0f : (0.11f * v.b + 0.59f * v.g) + 0.3f * v.r;
    }
    float clipLum(Rgb v) const {
        return pixel ? (0.3f * v.r + 0.59f * v.g) + 0.11f * v.b : (0.11f * v.b + 0.59f * v.g) + 0.3f * v.r;
    }
    Rgb setSat(Rgb v, float s) const {
        const float hi = mx(v.r, v.g), lo = mn(v.r, v.g);
        const float top = mx(hi, mx(lo, v.b)), med = mn(hi, mx(lo, v.b)), bot = mn(lo, v.b);
        // The 1-pixel form sends a grey (or NaN) to 0 in every type.
        if ((pixel || grey == GreySat::Zero) && !(top > bot)) return {0.0f, 0.0f, 0.0f};
        const float mid = ((med - bot) * s) / (top - bot);
        if (!pixel) {
            auto place = [&](float c) { return c == top ? s : c == med ? mid : 0.0f; };
            return {place(v.r), place(v.g), place(v.b)};
        }
        if (v.r == top) return v.g > v.b ? Rgb{s, mid, 0.0f} : Rgb{s, 0.0f, mid};
        if (v.g == top) return v.r > v.b ? Rgb{mid, s, 0.0f} : Rgb{0.0f, s, mid};
        return v.r > v.g ? Rgb{mid, 0.0f, s} : Rgb{0.0f, mid, s};
    }
    // A zero denominator leaves the luma grey (no NaN from in-range input).
    Rgb clip(Rgb v) const {
        const float l = clipLum(v), n = vmin(v), x = vmax(v);
        auto one = [&](float c) {
            if (n < 0.0f) c = (l - n) == 0.0f ? l : (((c - l) * l) / (l - n)) + l;
            if (x > 1.0f) c = (x - l) == 0.0f ? l : (((c - l) * (1.0f - l)) / (x - l)) + l;
            return c;
        };
        return {one(v.r), one(v.g), one(v.b)};
    }
    Rgb setLum(Rgb v, float l) const {
        const float e = l - lum(v);
        return clip({v.r + e, v.g + e, v.b + e});
    }
    Rgb blend(int mode, Rgb cb, Rgb cs) const {
        auto sat = [](Rgb v) { return vmax(v) - vmin(v); };
        switch (mode) {
        case 26: return setLum(setSat(cs, sat(cb)), lum(cb));
        case 27: return setLum(setSat(cb, sat(cs)), lum(cb));
        case 28: return setLum(cs, lum(cb));
        default: return setLum(cb, lum(cs));
        }
    }
};

// Mode 0–40 on one pixel pair; `pixel` selects the 1-pixel step's forms.
inline Rgbaf blend(int mode, Rgbaf b, Rgbaf s, float opacity, bool pixel, GreySat grey) {
    const float ab = b.a, as = s.a * opacity;
    const float ao = (ab + as) - ab * as;
    const float r = 0.0f < ao ? as / ao : as;
    const float k = 0.0f < ao ? 1.0f / ao : 0.0f;
    auto composite = [&](float bc, float sc, float B) { return ((((B - sc) * ab) + sc) - bc) * r + bc; };
    auto each = [&](auto f, float alpha) { return Rgbaf{f(b.r, s.r), f(b.g, s.g), f(b.b, s.b), alpha}; };
    float probe;
    if (separable(mode, 0.5f, 0.5f, probe)) {
        return each([&](float bc, float sc) {
            float B;
            separable(mode, bc, sc, B);
            return composite(bc, sc, B);
        }, ao);
    }
    const float luma = pixel ? 0.11f * s.b + (0.59f * s.g + 0.3f * s.r) : (0.11f * s.b + 0.59f * s.g) + 0.3f * s.r;
    auto keep = [&](float alpha) { return Rgbaf{b.r, b.g, b.b, alpha}; };
    switch (mode) {
    case 1: return each([&](float bc, float sc) { return (mn((bc - 1.0f) * ab + 1.0f, sc) - bc) * r + bc; }, ao);
    case 8: return each([&](float bc, float sc) { return (mx(ab * bc, sc) - bc) * r + bc; }, ao);
    case 15:
        return each([&](float bc, float sc) {
            const float c = (bc - 0.5f) * ab + 0.5f;
            const float d = c < 0.25f ? ((16.0f * c - 12.0f) * c + 4.0f) * c : std::sqrt(c);
            const float u = sc + sc;
            const float m = sc < 0.5f ? (pixel ? c - (1.0f - c) * ((1.0f - u) * c) : c - ((1.0f - c) * c) * (1.0f - u))
                                      : c + (d - c) * (u - 1.0f);
            return (m - bc) * r + bc;
        }, ao);
    case 4:
        return each([&](float bc, float sc) {
            const float u = (1.0f - sc) * as;
            const float x = u == 1.0f ? 1.0f : bound1(((1.0f - bc) * ab) / (1.0f - u));
            return 1.0f - x * k;
        }, ao);
    case 11:
        return each([&](float bc, float sc) {
            const float v = sc * as;
            const float x = v == 1.0f ? 1.0f : bound1((bc * ab) / (1.0f - v));
            return x * k;
        }, ao);
    case 22: return each([&](float bc, float sc) { return std::fabs(bc * ab - sc * as) * k; }, ao);
    case 6:
    case 13: {
        const float dr = s.r - b.r, dg = s.g - b.g, db = s.b - b.b;
        const float d = pixel ? 0.11f * db + (0.59f * dg + 0.3f * dr) : (0.11f * db + 0.59f * dg) + 0.3f * dr;
        const bool back = mode == 6 ? d > 0.0f : d < 0.0f;
        return each([&](float bc, float sc) { return composite(bc, sc, back ? bc : sc); }, ao);
    }
    case 26:
    case 27:
    case 28:
    case 29: {
        const Rgb X = ColourForms{pixel, grey}.blend(mode, {b.r, b.g, b.b}, {s.r, s.g, s.b});
        return {composite(b.r, s.r, X.r), composite(b.g, s.g, X.g), composite(b.b, s.b, X.b), ao};
    }
    case 30: return keep(as * ab);
    case 31: return keep((luma * as) * ab);
    case 32: return keep((1.0f - as) * ab);
    case 33: return keep((1.0f - luma * as) * ab);
    case 34: {
        const float sum = ab + as;
        const float a = pixel ? (sum >= 1.0f ? 1.0f : sum) : (sum < 1.0f ? sum : 1.0f);
        const float t = 0.0f < a ? as / a : as;
        return each([&](float bc, float sc) { return (sc - bc) * t + bc; }, a);
    }
    case 35: {
        const float w = pixel && !(0.0f < ao) ? 1.0f - as : 1.0f - as * k;
        return each([&](float bc, float sc) { return sc * k + bc * w; }, ao);
    }
    default: return each([&](float bc, float sc) { return (sc - bc) * r + bc; }, ao);  // Normal
    }
}

// Any mode number as the dispatcher reads it: 41 is Normal with the pixels
// exchanged, everything outside 1–41 Normal.
inline Rgbaf byMode(std::int32_t mode, Rgbaf b, Rgbaf s, float opacity, bool pixel, GreySat grey) {
    if (mode == 41) return blend(0, s, b, opacity, pixel, grey);
    return blend(std::uint32_t(mode) - 1u < 40u ? mode : 0, b, s, opacity, pixel, grey);
}

// The same on pixels in a type's memory order; `quad` is the 4-pixel step
// (and the vector-style 1-pixel step).
template <PixelType T> constexpr GreySat greySatOf() { return T == PixelType::BGRA_F32 ? GreySat::Zero : GreySat::Sat; }

template <PixelType T> inline std::array<float, 4> inLayout(const float* b, const float* s, float opacity, bool quad,
                                                            std::int32_t mode) {
    using Px = PixelTraits<T>;
    auto read = [](const float* p) { return Rgbaf{p[Px::r], p[Px::g], p[Px::b], p[Px::a]}; };
    const Rgbaf o = byMode(mode, read(b), read(s), opacity, !quad, greySatOf<T>());
    std::array<float, 4> out{};
    out[Px::r] = o.r;
    out[Px::g] = o.g;
    out[Px::b] = o.b;
    out[Px::a] = o.a;
    return out;
}
template <PixelType T> inline std::array<float, 4> normalModel(const float* b, const float* s, float opacity) {
    return inLayout<T>(b, s, opacity, true, 0);
}
// Any mode number, as byMode.
template <PixelType T> inline std::array<float, 4> modeModel(std::int32_t mode, const float* b, const float* s,
                                                             float opacity, bool quad) {
    return inLayout<T>(b, s, opacity, quad, mode);
}


}  // namespace OV::Image::BlendTest::FloatModel
