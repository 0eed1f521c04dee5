/*
 * Models the 8-bit blend kernels in scalar single-precision floats so the tests can compare kernel
 * output byte for byte. `quad` loads four bytes per pixel with `load` and hands them to `quadOf`.
 * `quadOf` derives the alphas, takes the per-channel value from `separableValue` for the separable
 * modes or from its own switch for the rest, and stores through `store`. `scalarStep` reaches the
 * portable path through `expectedPixel`, except for mode 34. The `Scalar` namespace models the
 * scalar-style 1-pixel step separately: it divides bytes by 255 and stores with `unitByte` or
 * `rawByte`. Every function is pure and shares no state.
 */
#pragma once
// An independent scalar model of the blend kernels of the 8-bit types, for
// the tests: single-precision floats in the kernels' order of operations, x86
// min/max (a < b ? a : b), the loads (byte × the float nearest 1/255) and the
// vector store (×255 clamped from above, round half to even, NaN and
// negatives to 0) written as the instructions do them. Channels are named
// R, G, B, A; the caller lays them out in memory.
#include <cmath>
#include <cstdint>

#include "tests/blend/BlendRowsTestSupport.h"
#include "tests/blend/BlendTestSupport.h"

namespace OV::Image::BlendTest::KernelModel {

// On a tie or a NaN in either operand the comparison fails, so the second operand is returned;
// `mx` behaves the same way.
inline float mn(float a, float b) { return a < b ? a : b; }
inline float mx(float a, float b) { return a > b ? a : b; }

// Loads by multiplying by this constant, whereas `Scalar::unit` divides by 255.
inline float load(int byte) {
    const float k = 0.0039215688593685627f;  // 0x3B808081
    return static_cast<float>(byte) * k;
}
// The clamp runs before the NaN test because `255 < NaN` is false and lets NaN through. Example:
// 0.5 gives 127.5, which rounds half to even to 128; 2.0 gives 510, clamped to 255.
inline int store(float v) {
    float p = v * 255.0f;
    p = 255.0f < p ? 255.0f : p;
    if (std::isnan(p)) return 0;
    const float r = std::nearbyint(p);  // default rounding: half to even
    // A -0.0 result fails `r < 0` and converts to 0.
    return r < 0.0f ? 0 : static_cast<int>(r);
}

// Channels on the 0..1 scale as `load` gives them, in R, G, B, A order whatever the memory layout.
struct Px {
    float r, g, b, a;
};

// A zero top gives 0; otherwise the result is bounded below by 0. A NaN quotient also gives 0,
// since `mx` returns its second operand. Example: burn(0.5, 0.5) = 1 − 0.5/0.5 = 0.
inline float burn(float b, float d) { return d == 0.0f ? 0.0f : mx(1.0f - (1.0f - b) / d, 0.0f); }
// A top of exactly 1 gives 1; otherwise the result is capped at 1. Example: dodge(0.25, 0.5) =
// 0.25/0.5 = 0.5.
inline float dodge(float b, float d) { return d == 1.0f ? 1.0f : mn(b / (1.0f - d), 1.0f); }
// Below 0.5 it burns with the top doubled; otherwise it dodges with 2·(s − 0.5), formed as h + h.
// Example: s = 0.75 gives dodge(b, 0.5).
inline float vivid(float b, float s) {
    if (s < 0.5f) return burn(b, s + s);
    const float h = s - 0.5f;
    return dodge(b, h + h);
}
inline float reflect(float b, float s) { return s == 1.0f ? 1.0f : mn((b * b) / (1.0f - s), 1.0f); }

// B(b, s) of the modes composited by (((B − s)·ab + s) − b)·t + b.
inline bool separableValue(int mode, float b, float s, float& B) {
    // Returns false and leaves B unwritten for any mode without a case. `quadOf` relies on that to
    // probe which modes are separable.
    switch (mode) {
    case 2: B = b * s; return true;
    case 3: B = burn(b, s); return true;
    case 5: B = mx((b + s) - 1.0f, 0.0f); return true;
    case 7: B = b + s; return true;
    case 9: B = (b + s) - b * s; return true;
    case 10: B = dodge(b, s); return true;
    case 12: B = mn(b + s, 1.0f); return true;
    // Mode 14 branches on the backdrop and mode 16 on the top.
    case 14: B = b < 0.5f ? 2.0f * (b * s) : 1.0f - 2.0f * ((1.0f - s) * (1.0f - b)); return true;
    case 16: B = s < 0.5f ? 2.0f * (b * s) : 1.0f - 2.0f * ((1.0f - b) * (1.0f - s)); return true;
    case 17: B = s < 0.5f ? mx(((s + s) + b) - 1.0f, 0.0f) : mn(2.0f * (s - 0.5f) + b, 1.0f); return true;
    case 18: B = vivid(b, s); return true;
    case 19: B = s < 0.5f ? mn(s + s, b) : mx(2.0f * (s - 0.5f), b); return true;
    case 20: B = vivid(b, s) < 0.5f ? 0.0f : 1.0f; return true;
    case 21: B = std::fabs(b - s); return true;
    case 23: B = (b + s) - (b + b) * s; return true;
    case 24: B = b - s; return true;
    // The `s > 0` test keeps a zero top from dividing and gives 0 instead.
    case 25: B = s > 0.0f ? b / s : 0.0f; return true;
    case 36: B = 0.5f * (b + s); return true;
    case 37: B = 1.0f - std::fabs((1.0f - b) - s); return true;
    case 38: B = reflect(b, s); return true;
    case 39: B = b == 1.0f ? 1.0f : mn((s * s) / (1.0f - b), 1.0f); return true;
    case 40: B = (mn(b, s) - mx(b, s)) + 1.0f; return true;
    default: return false;
    }
}

// A colour without alpha, used by the non-separable colour modes 26–29.
struct Rgb {
    float r, g, b;
};
// Sums in B, G, R order; the float rounding depends on that order.
inline float lum(Rgb v) { return (0.11f * v.b + 0.59f * v.g) + 0.3f * v.r; }
inline float vmax(Rgb v) { return mx(mx(v.r, v.g), v.b); }
inline float vmin(Rgb v) { return mn(mn(v.r, v.g), v.b); }
inline Rgb setLum(Rgb v, float l) {
    const float d = l - lum(v);
    return {v.r + d, v.g + d, v.b + d};
}
// Orders the channels into top, med and bot with a min/max network, then places them by equality.
// Every channel equal to top gets s. Example: {0.2, 0.6, 0.4} with s = 0.5 gives mid ≈
// (0.2·0.5)/0.4 = 0.25, hence about {0, 0.5, 0.25}. A grey gives s in every channel, because each
// channel equals top.
inline Rgb setSat(Rgb v, float s) {
    const float hi = mx(v.r, v.g), lo = mn(v.r, v.g);
    const float top = mx(hi, mx(lo, v.b)), med = mn(hi, mx(lo, v.b)), bot = mn(lo, v.b);
    const float mid = ((med - bot) * s) / (top - bot);
    auto place = [&](float c) { return c == top ? s : c == med ? mid : 0.0f; };
    return {place(v.r), place(v.g), place(v.b)};
}
// Both steps use l, n and x of the input, so the above-one step scales the already lowered c
// against the original max. When l equals n the below-zero step gives 0.
inline Rgb clip(Rgb v) {
    const float l = lum(v), n = vmin(v), x = vmax(v);
    auto one = [&](float c) {
        if (n < 0.0f) c = (l - n) == 0.0f ? 0.0f : (((c - l) * l) / (l - n)) + l;
        if (x > 1.0f) c = (((c - l) * (1.0f - l)) / (x - l)) + l;
        return c;
    };
    return {one(v.r), one(v.g), one(v.b)};
}

// The 4-pixel step (and the vector-style 1-pixel step) of modes 0–40 on
// loaded factors, for any integer type: `store` gives a stored sample, `clip`
// is the type's ClipColor, keep(alpha) the pixel of the modes that keep the
// backdrop's colour.
template <class Out, class Store, class Clip, class Keep>
Out quadOf(int mode, const Px& b, const Px& s, float opacity, Store store, Clip clip, Keep keep) {
    // The top's alpha is scaled by opacity, and ao is the union of the two alphas. Example: ab =
    // 1, as = 0.5 gives ao = 1 and t = 0.5. When ao is 0, t falls back to as and k to 0, which
    // avoids a division by zero.
    const float ab = b.a, as = s.a * opacity;
    const float ao = (ab + as) - ab * as;
    const float t = ao > 0.0f ? as / ao : as;
    const float k = ao > 0.0f ? 1.0f / ao : 0.0f;
    // Mixes the blended value with the top by the backdrop's alpha, then moves from the backdrop
    // toward that mix by t.
    auto composite = [&](float bc, float sc, float B) { return (((B - sc) * ab + sc) - bc) * t + bc; };
    // Applies f to R, G and B of the pair and stores the given alpha as the fourth sample.
    auto each = [&](auto f, float alpha) {
        return Out{store(f(b.r, s.r)), store(f(b.g, s.g)), store(f(b.b, s.b)), store(alpha)};
    };
    float probe;
    // The probe value is discarded; only the return value matters, selecting the generic
    // composite.
    if (separableValue(mode, 0.5f, 0.5f, probe)) {
        return each([&](float bc, float sc) {
            float B;
            separableValue(mode, bc, sc, B);
            return composite(bc, sc, B);
        }, ao);
    }
    // Luma of the top, summed B, G, R, read only by modes 31 and 33.
    const float luma = ((s.b * 0.11f) + (s.g * 0.59f)) + (s.r * 0.3f);
    switch (mode) {
    // Mode 1 first mixes the backdrop toward white by 1 − ab; mode 8 scales it by ab.
    case 1: return each([&](float bc, float sc) { return (mn((bc - 1.0f) * ab + 1.0f, sc) - bc) * t + bc; }, ao);
    case 8: return each([&](float bc, float sc) { return (mx(ab * bc, sc) - bc) * t + bc; }, ao);
    case 4:
        return each([&](float bc, float sc) {
            // Mode 4 works on the top's complement scaled by as; dividing by ao through k gives
            // the colour.
            const float u = (1.0f - sc) * as;
            const float x = u == 1.0f ? 1.0f : mn(((1.0f - bc) * ab) / (1.0f - u), 1.0f);
            return 1.0f - x * k;
        }, ao);
    case 11:
        return each([&](float bc, float sc) {
            const float u = sc * as;
            const float x = u == 1.0f ? 1.0f : mn((bc * ab) / (1.0f - u), 1.0f);
            return x * k;
        }, ao);
    case 22: return each([&](float bc, float sc) { return std::fabs(bc * ab - sc * as) * k; }, ao);
    case 15:
        return each([&](float bc, float sc) {
            const float c = (bc - 0.5f) * ab + 0.5f;
            const float d = c < 0.25f ? ((16.0f * c - 12.0f) * c + 4.0f) * c : std::sqrt(c);
            const float u = sc + sc;
            const float sl = sc < 0.5f ? c - ((1.0f - c) * c) * (1.0f - u) : c - (c - d) * (u - 1.0f);
            return (sl - bc) * t + bc;
        }, ao);
    case 6:
    case 13: {
        // A single luma difference of top minus backdrop chooses the whole pixel for all three
        // channels: backdrop when positive for mode 6, when negative for mode 13.
        const float d = (0.11f * (s.b - b.b) + 0.59f * (s.g - b.g)) + 0.3f * (s.r - b.r);
        const bool back = mode == 6 ? d > 0.0f : d < 0.0f;
        return each([&](float bc, float sc) { return composite(bc, sc, back ? bc : sc); }, ao);
    }
    case 26:
    case 27:
    case 28:
    case 29: {
        const Rgb cb{b.r, b.g, b.b}, cs{s.r, s.g, s.b};
        auto sat = [](Rgb v) { return vmax(v) - vmin(v); };
        // Mode 26 takes the top's hue, 27 the top's saturation, 28 the top's colour and 29 the
        // top's luma. Each result goes through the type's `clip` before compositing.
        const Rgb B = mode == 26   ? clip(setLum(setSat(cs, sat(cb)), lum(cb)))
                      : mode == 27 ? clip(setLum(setSat(cb, sat(cs)), lum(cb)))
                      : mode == 28 ? clip(setLum(cs, lum(cb)))
                                   : clip(setLum(cb, lum(cs)));
        return Out{store(composite(b.r, s.r, B.r)), store(composite(b.g, s.g, B.g)),
                   store(composite(b.b, s.b, B.b)), store(ao)};
    }
    // The alpha-only modes keep the backdrop's colour. Only the alpha changes, for example ab·as
    // for mode 30.
    case 30: return keep(as * ab);
    case 31: return keep((luma * as) * ab);
    case 32: return keep((1.0f - as) * ab);
    case 33: return keep((1.0f - luma * as) * ab);
    case 34: {
        // Mode 34 sums the alphas and caps the sum at 1 instead of taking their union. Example:
        // 0.7 + 0.6 gives 1.
        const float sum = ab + as;
        const float a = sum < 1.0f ? sum : 1.0f;
        const float r = a > 0.0f ? as / a : as;
        return each([&](float bc, float sc) { return ((sc - bc) * r) + bc; }, a);
    }
    case 35: {
        // Mode 35 weights the top by 1/ao and the backdrop by what remains.
        const float w = 1.0f - as * k;
        return each([&](float bc, float sc) { return (sc * k) + (bc * w); }, ao);
    }
    // Normal also covers mode 0 and every number without a case here.
    default: return each([&](float bc, float sc) { return (sc - bc) * t + bc; }, ao);  // Normal
    }
}

// The 4-pixel step (and the vector-style 1-pixel step) of modes 0–40.
inline Rgba8 quad(int mode, Rgba8 bp, Rgba8 sp, float opacity) {
    const Px b{load(bp.r), load(bp.g), load(bp.b), load(bp.a)};
    const Px s{load(sp.r), load(sp.g), load(sp.b), load(sp.a)};
    // The keep lambda returns the backdrop's raw bytes untouched, so those colours skip load and
    // store.
    return quadOf<Rgba8>(mode, b, s, opacity, store, clip,
                         [&](float alpha) { return Rgba8{bp.r, bp.g, bp.b, store(alpha)}; });
}

// The portable path's pixel, which the scalar-style 1-pixel steps (modes 1, 6, 8, 13, 15, 26–35) share, except
// AlphaAdd, whose sum test keeps NaN out of the alpha. Scalar::pixel below models those steps independently.
template <PixelType T> inline Rgba8 scalarStep(std::int32_t mode, Rgba8 b, Rgba8 s, float opacity) {
    // AlphaAdd on the 0..255 scale. `byte` truncates after adding 0.5 and sends NaN, and anything
    // under 1, to 0. Example: ao = 0.5 gives 127.5 + 0.5, which becomes 128.
    if (mode == 34) {
        const float ab = float(b.a) / 255.0f, as = (float(s.a) * opacity) / 255.0f;
        const float sum = ab + as, ao = sum < 1.0f ? sum : 1.0f, t = ao > 0.0f ? as / ao : as;
        auto byte = [](float v) { return v >= 1.0f ? (v >= 255.0f ? 255 : int(v)) : 0; };
        auto colour = [&](int bc, int sc) { return byte(((float(sc) - float(bc)) * t + float(bc)) + 0.5f); };
        return {colour(b.r, s.r), colour(b.g, s.g), colour(b.b, s.b), byte(ao * 255.0f + 0.5f)};
    }
    // Every other mode is laid out in T's byte order, run through `expectedPixel`, and read back
    // as R, G, B, A.
    const auto bb = bytesOf<T>(b), sb = bytesOf<T>(s);
    const auto out = expectedPixel<T>(mode, bb.data(), sb.data(), opacity);
    std::uint32_t w;
    std::memcpy(&w, out.data(), 4);
    return rgbaOf<T>(w);
}


// ---------------------------------------------------------------------------
// The scalar-style 1-pixel step of the 8-bit host types, modelled from its own
// rules rather than through the portable functions: bytes divided by 255 (or
// kept raw), each operation in single precision in the kernels' order, stores
// as trunc(x + 0.5) clamped to 0..255 (NaN 0, 2^31 and above 255).
namespace Scalar {

// NaN and out-of-range values are handled before the cast, so the conversion to long only sees
// values within ±2^31. Example: 255.6 becomes 255 and −0.7 becomes 0.
inline int byteOf(float x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483648.0f) return 255;
    if (x <= -2147483648.0f) return 0;
    const long v = static_cast<long>(x);  // truncates toward zero
    return v < 0 ? 0 : v > 255 ? 255 : int(v);
}
// Example: 0.5 gives 127.5 + 0.5 = 128.
inline int unitByte(float v) { return byteOf(v * 255.0f + 0.5f); }
// For values already on the 0..255 scale.
inline int rawByte(float v) { return byteOf(v + 0.5f); }
inline float unit(int byte) { return float(byte) / 255.0f; }

// Luma weights applied in R, G, B order.
constexpr float wR = 0.3f, wG = 0.59f, wB = 0.11f;

// ab and as on the 0..1 scale, ao their union, t the top's share of ao.
struct Alphas {
    float ab, as, ao, t;
};
inline Alphas alphas(int backdropAlpha, int topAlpha, float opacity) {
    Alphas a;
    a.ab = float(backdropAlpha) / 255.0f;
    // Opacity multiplies the byte before the division by 255.
    a.as = (float(topAlpha) * opacity) / 255.0f;
    a.ao = (a.ab + a.as) - a.ab * a.as;
    a.t = a.ao > 0.0f ? a.as / a.ao : a.as;
    return a;
}

// The composite on the 0..255 scale of an already rounded blended colour.
inline Rgba8 composite(Rgba8 b, Rgba8 s, Rgba8 blended, float opacity) {
    // The top alpha comes from `blended.a`, so callers pass the top's alpha there.
    const Alphas a = alphas(b.a, blended.a, opacity);
    auto one = [&](int bc, int sc, int B) {
        return rawByte(((((float(B) - float(sc)) * a.ab) + float(sc)) - float(bc)) * a.t + float(bc));
    };
    return {one(b.r, s.r, blended.r), one(b.g, s.g, blended.g), one(b.b, s.b, blended.b), unitByte(a.ao)};
}

// Integer weights over 100, a different rounding from `lum`.
inline float lum100(Rgb v) { return ((30.0f * v.r + 59.0f * v.g) + 11.0f * v.b) / 100.0f; }
inline Rgb setLum100(Rgb v, float l) {
    const float d = l - lum100(v);
    return {v.r + d, v.g + d, v.b + d};
}
inline float sat(Rgb v) { return mx(mx(v.r, v.g), v.b) - mn(mn(v.r, v.g), v.b); }
// Channels placed by position, the first matching row of the table deciding.
inline Rgb setSatByPosition(Rgb v, float s) {
    const float x = mx(mx(v.r, v.g), v.b), n = mn(mn(v.r, v.g), v.b);
    if (!(x > n)) return {0.0f, 0.0f, 0.0f};
    const float md = mn(mx(v.r, v.g), mx(mn(v.r, v.g), v.b));
    const float m = ((md - n) * s) / (x - n);
    if (v.r == x) return v.g > v.b ? Rgb{s, m, 0.0f} : Rgb{s, 0.0f, m};
    if (v.g == x) return v.r > v.b ? Rgb{m, s, 0.0f} : Rgb{0.0f, s, m};
    return v.r > v.g ? Rgb{m, 0.0f, s} : Rgb{0.0f, m, s};
}
// Luma summed R, G, B; a grey at L − n = 0 goes to 0 (the 8-bit guard).
inline Rgb clipColor(Rgb v) {
    // Unlike `clip`, the luma is summed R, G, B.
    const float l = (wR * v.r + wG * v.g) + wB * v.b;
    const float n = mn(mn(v.r, v.g), v.b), x = mx(mx(v.r, v.g), v.b);
    auto one = [&](float c) {
        if (n < 0.0f) c = (l - n) == 0.0f ? 0.0f : (((c - l) * l) / (l - n)) + l;
        if (x > 1.0f) c = (((c - l) * (1.0f - l)) / (x - l)) + l;
        return c;
    };
    return {one(v.r), one(v.g), one(v.b)};
}
inline Rgba8 colourFunction(int mode, Rgba8 b, Rgba8 s) {
    const Rgb cb{unit(b.r), unit(b.g), unit(b.b)}, cs{unit(s.r), unit(s.g), unit(s.b)};
    const Rgb c = mode == 26   ? clipColor(setLum100(setSatByPosition(cs, sat(cb)), lum100(cb)))
                  : mode == 27 ? clipColor(setLum100(setSatByPosition(cb, sat(cs)), lum100(cb)))
                  : mode == 28 ? clipColor(setLum100(cs, lum100(cb)))
                               : clipColor(setLum100(cb, lum100(cs)));
    // The colours are rounded to bytes here, and `composite` then rounds again on the 0..255
    // scale.
    return {unitByte(c.r), unitByte(c.g), unitByte(c.b), s.a};
}

// Modes 1, 6, 8, 13, 15 and 26–35; channels named R, G, B, A.
inline Rgba8 pixel(int mode, Rgba8 b, Rgba8 s, float opacity) {
    const Alphas a = alphas(b.a, s.a, opacity);
    auto perChannel = [&](auto f, int alpha) { return Rgba8{f(b.r, s.r), f(b.g, s.g), f(b.b, s.b), alpha}; };
    switch (mode) {
    case 1:
        return perChannel([&](int bc, int sc) {
            const float bu = unit(bc), su = unit(sc);
            const float d = (bu - 1.0f) * a.ab + 1.0f;
            return unitByte(((d < su ? d : su) - bu) * a.t + bu);
        }, unitByte(a.ao));
    case 8:
        return perChannel([&](int bc, int sc) {
            // Mode 8 works on raw bytes: ab times the backdrop byte, set against the top byte.
            const float p = a.ab * float(bc);
            return rawByte(((p > float(sc) ? p : float(sc)) - float(bc)) * a.t + float(bc));
        }, unitByte(a.ao));
    case 15:
        return perChannel([&](int bc, int sc) {
            const float bu = unit(bc), su = unit(sc);
            const float c = (bu - 0.5f) * a.ab + 0.5f;
            const float d = c < 0.25f ? ((16.0f * c - 12.0f) * c + 4.0f) * c : std::sqrt(c);
            const float u = su + su;
            // Grouped differently from mode 15 in `quadOf`: (1 − c)·((1 − u)·c) and c + (d − c)·(u
            // − 1).
            const float r = su < 0.5f ? c - (1.0f - c) * ((1.0f - u) * c) : c + (d - c) * (u - 1.0f);
            return unitByte((r - bu) * a.t + bu);
        }, unitByte(a.ao));
    case 6:
    case 13: {
        // The byte differences are integers, so converting them to float is exact before the
        // weights apply.
        const float d = (wR * float(s.r - b.r) + wG * float(s.g - b.g)) + wB * float(s.b - b.b);
        const bool back = mode == 6 ? d > 0.0f : d < 0.0f;
        const Rgba8 chosen = back ? b : s;
        // The whole chosen pixel becomes the blended value, with the top's alpha.
        return composite(b, s, {chosen.r, chosen.g, chosen.b, s.a}, opacity);
    }
    case 26:
    case 27:
    case 28:
    case 29: return composite(b, s, colourFunction(mode, b, s), opacity);
    case 30:
    case 31:
    case 32:
    case 33: {
        // Luma of the top's raw bytes, divided by 255 after the sum.
        const float l = ((float(s.r) * wR + float(s.g) * wG) + float(s.b) * wB) / 255.0f;
        const float alpha = mode == 30   ? a.as * a.ab
                            : mode == 31 ? (l * a.as) * a.ab
                            : mode == 32 ? (1.0f - a.as) * a.ab
                                         : (1.0f - l * a.as) * a.ab;
        return {b.r, b.g, b.b, unitByte(alpha)};
    }
    case 34: {
        const float sum = a.ab + a.as;
        const float ao = sum < 1.0f ? sum : 1.0f;
        const float t = ao > 0.0f ? a.as / ao : a.as;
        return perChannel([&](int bc, int sc) { return rawByte((float(sc) - float(bc)) * t + float(bc)); },
                          unitByte(ao));
    }
    case 35: {
        // When ao is 0, k is 0 and the backdrop weight falls back to 1 − as.
        const float k = a.ao > 0.0f ? 1.0f / a.ao : 0.0f;
        const float w = a.ao > 0.0f ? 1.0f - a.as * k : 1.0f - a.as;
        return perChannel([&](int bc, int sc) { return rawByte(float(sc) * k + float(bc) * w); }, unitByte(a.ao));
    }
    default: return {-1, -1, -1, -1};  // not a scalar-style mode
    }
}

}  // namespace Scalar

}  // namespace OV::Image::BlendTest::KernelModel
