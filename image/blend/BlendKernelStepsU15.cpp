// Scalar-style 1-pixel steps of the 15-bit kernel families, one copy for the
// three builds (baseline code): Darken, Lighten and SoftLight through their
// pixel functions; DarkerColor, LighterColor, Hue, Saturation, Color and
// Luminosity through a blended pixel and compositeBlended; the stencil,
// silhouette and alpha modes. Samples are read as they are (up to 65535),
// alphas normalised by 2^-15, and every computed sample goes through
// storeU15Scalar: halves up, saturated, never wrapped (D7).
//
// Where the three types differ, a small policy says so:
// - the range of the pixel-function store: RGBA_U15 keeps 0..65535 (a result
//   such as 40000 is written as it is), BGRA_U15 and ARGB_U15 0..32768; the
//   stencil, silhouette and alpha modes limit to 0..32768 in all three;
// - AlphaAdd's limit of the alpha sum: BGRA_U15 takes 1 only where 1 < sum,
//   so a NaN sum stays NaN; the other two take the sum only where sum < 1.
#include <cstring>
#include <initializer_list>

#include "image/blend/BlendKernelsU15.h"
#include "image/blend/BlendMath.h"

namespace OV::Image {

namespace {

// x in sample units: x + 0.5 in single precision, truncated toward zero and
// saturated to 0..top (D7: never wraps; a huge value or +inf stores top, NaN 0).
std::uint16_t storeU15Scalar(float x, float top) {
    const float y = x + 0.5f;
    if (!(y >= 1.0f)) return 0;  // below one unit, negative or NaN
    if (y >= top) return static_cast<std::uint16_t>(top);
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(y));
}

constexpr float kInv = 0x1p-15f;
constexpr float kUnit = 32768.0f;
// Modes 30 to 35 limit what they compute to 0..32768 in every 15-bit type.
constexpr float kAlphaModeTop = 32768.0f;

template <PixelType T> struct U15Policy {
    static constexpr float helperTop = T == PixelType::RGBA_U15 ? 65535.0f : 32768.0f;
    static constexpr bool alphaAddKeepsNaN = T == PixelType::BGRA_U15;
};

struct Samples {
    std::uint16_t v[4];
};
inline Samples readPixel(const std::uint8_t* p) {
    Samples s;
    std::memcpy(s.v, p, sizeof s.v);
    return s;
}
inline void writePixel(std::uint8_t* p, const Samples& s) { std::memcpy(p, s.v, sizeof s.v); }

inline float mn(float a, float b) { return a < b ? a : b; }
inline float mx(float a, float b) { return a > b ? a : b; }

struct Cover {
    float ab, as, ao, r;
};
// The top alpha scaled by the opacity in sample units first: (A × opacity) × 2^-15.
inline Cover cover(std::uint16_t backdropAlpha, std::uint16_t topAlpha, float opacity) {
    const float ab = static_cast<float>(backdropAlpha) * kInv;
    const float as = (static_cast<float>(topAlpha) * opacity) * kInv;
    const float ao = (ab + as) - ab * as;
    return {ab, as, ao, ao > 0.0f ? as / ao : as};
}

// ---------------------------------------------------------------------------
// Darken, Lighten, SoftLight: the backdrop laid over white, black or grey by
// its own alpha, then mixed in by r.

template <PixelType T, int Mode>
void foldStep(const std::uint8_t* bp, const std::uint8_t* sp, float opacity, std::uint8_t* dst) {
    using Px = PixelTraits<T>;
    constexpr float top = U15Policy<T>::helperTop;
    const Samples b = readPixel(bp), s = readPixel(sp);
    const Cover c = cover(b.v[Px::a], s.v[Px::a], opacity);
    Samples o;
    for (int ch : {Px::r, Px::g, Px::b}) {
        if constexpr (Mode == 8) {  // in sample units
            const float bs = static_cast<float>(b.v[ch]), ss = static_cast<float>(s.v[ch]);
            const float m = mx(c.ab * bs, ss);
            o.v[ch] = storeU15Scalar(((m - bs) * c.r) + bs, top);
        } else {
            const float bv = static_cast<float>(b.v[ch]) * kInv, sv = static_cast<float>(s.v[ch]) * kInv;
            float out;
            if constexpr (Mode == 1) {
                const float m = mn(((bv - 1.0f) * c.ab) + 1.0f, sv);
                out = ((m - bv) * c.r) + bv;
            } else {
                out = BlendMath::softLightChannel(bv, sv, c.ab, c.r);
            }
            o.v[ch] = storeU15Scalar(out * kUnit, top);
        }
    }
    o.v[Px::a] = storeU15Scalar(c.ao * kUnit, top);
    writePixel(dst, o);
}

// ---------------------------------------------------------------------------
// Whole-colour modes: a blended pixel (colour as samples, the top's alpha),
// then the generic composite in sample units.

template <PixelType T>
Samples compositeBlended(const Samples& b, const Samples& s, const Samples& blended, float opacity) {
    using Px = PixelTraits<T>;
    constexpr float top = U15Policy<T>::helperTop;
    const Cover c = cover(b.v[Px::a], blended.v[Px::a], opacity);
    Samples o;
    for (int ch : {Px::r, Px::g, Px::b}) {
        const float bs = static_cast<float>(b.v[ch]), ss = static_cast<float>(s.v[ch]);
        const float B = static_cast<float>(blended.v[ch]);
        o.v[ch] = storeU15Scalar(((((B - ss) * c.ab) + ss) - bs) * c.r + bs, top);
    }
    o.v[Px::a] = storeU15Scalar(c.ao * kUnit, top);
    return o;
}

struct Rgb {
    float r, g, b;
};
inline float lumPct(const Rgb& c) { return (((30.0f * c.r) + (59.0f * c.g)) + (11.0f * c.b)) / 100.0f; }
inline float lumClip(const Rgb& c) { return ((0.3f * c.r) + (0.59f * c.g)) + (0.11f * c.b); }
inline float minOf(const Rgb& c) { return mn(mn(c.r, c.g), c.b); }
inline float maxOf(const Rgb& c) { return mx(mx(c.r, c.g), c.b); }
inline float satOf(const Rgb& c) { return maxOf(c) - minOf(c); }

// A grey gives black; otherwise the channels take S, the scaled middle and 0
// by their order, the first maximum in R, G, B order taking S.
inline Rgb setSat(const Rgb& c, float S) {
    const float mn1 = mn(c.r, c.g), mx1 = mx(c.r, c.g);
    const float lo = mn(mn1, c.b), m2 = mx(mn1, c.b);
    const float mid = mn(mx1, m2), hi = mx(mx1, m2);
    if (!(hi > lo)) return {0.0f, 0.0f, 0.0f};
    const float M = ((mid - lo) * S) / (hi - lo);
    if (c.r == hi) return c.g > c.b ? Rgb{S, M, 0.0f} : Rgb{S, 0.0f, M};
    if (c.g == hi) return c.r > c.b ? Rgb{M, S, 0.0f} : Rgb{0.0f, S, M};
    return c.r > c.g ? Rgb{M, 0.0f, S} : Rgb{0.0f, M, S};
}

// Shift to the target's luma, then clip; a zero denominator leaves the
// colour at its luma grey (D9), which only samples above 32768 reach.
inline Rgb setLumClip(const Rgb& c0, const Rgb& target) {
    const float d = lumPct(target) - lumPct(c0);
    Rgb c{c0.r + d, c0.g + d, c0.b + d};
    const float L = lumClip(c), n = minOf(c), x = maxOf(c);
    if (n < 0.0f) {
        const float den = L - n;
        auto low = [&](float v) { return den == 0.0f ? L : (((v - L) * L) / den) + L; };
        c = {low(c.r), low(c.g), low(c.b)};
    }
    if (x > 1.0f) {
        const float den = x - L;
        auto high = [&](float v) { return den == 0.0f ? L : (((v - L) * (1.0f - L)) / den) + L; };
        c = {high(c.r), high(c.g), high(c.b)};
    }
    return c;
}

template <PixelType T, int Mode>
void wholeColourStep(const std::uint8_t* bp, const std::uint8_t* sp, float opacity, std::uint8_t* dst) {
    using Px = PixelTraits<T>;
    constexpr float top = U15Policy<T>::helperTop;
    const Samples b = readPixel(bp), s = readPixel(sp);
    Samples blended;
    blended.v[Px::a] = s.v[Px::a];
    if constexpr (Mode == 6 || Mode == 13) {
        auto diff = [&](int ch) {
            return static_cast<float>(static_cast<std::int32_t>(s.v[ch]) - static_cast<std::int32_t>(b.v[ch]));
        };
        const float d = ((diff(Px::r) * 0.3f) + (diff(Px::g) * 0.59f)) + (diff(Px::b) * 0.11f);
        const bool takeBackdrop = Mode == 6 ? d > 0.0f : d < 0.0f;
        const Samples& chosen = takeBackdrop ? b : s;
        for (int ch : {Px::r, Px::g, Px::b}) blended.v[ch] = chosen.v[ch];
    } else {
        auto colour = [&](const Samples& p) {
            return Rgb{static_cast<float>(p.v[Px::r]) * kInv, static_cast<float>(p.v[Px::g]) * kInv,
                       static_cast<float>(p.v[Px::b]) * kInv};
        };
        const Rgb cb = colour(b), cs = colour(s);
        Rgb B;
        if constexpr (Mode == 26) B = setLumClip(setSat(cs, satOf(cb)), cb);
        else if constexpr (Mode == 27) B = setLumClip(setSat(cb, satOf(cs)), cb);
        else if constexpr (Mode == 28) B = setLumClip(cs, cb);
        else B = setLumClip(cb, cs);
        blended.v[Px::r] = storeU15Scalar(B.r * kUnit, top);
        blended.v[Px::g] = storeU15Scalar(B.g * kUnit, top);
        blended.v[Px::b] = storeU15Scalar(B.b * kUnit, top);
    }
    writePixel(dst, compositeBlended<T>(b, s, blended, opacity));
}

// ---------------------------------------------------------------------------
// Stencil, silhouette and alpha modes.

template <PixelType T, int Mode>
void alphaModeStep(const std::uint8_t* bp, const std::uint8_t* sp, float opacity, std::uint8_t* dst) {
    using Px = PixelTraits<T>;
    const Samples b = readPixel(bp), s = readPixel(sp);
    const float ab = static_cast<float>(b.v[Px::a]) * kInv;
    const float as = (static_cast<float>(s.v[Px::a]) * opacity) * kInv;
    Samples o = b;  // the stencils and silhouettes copy the backdrop's colour samples bit for bit
    if constexpr (Mode >= 30 && Mode <= 33) {
        const float sr = static_cast<float>(s.v[Px::r]), sg = static_cast<float>(s.v[Px::g]);
        const float sb = static_cast<float>(s.v[Px::b]);
        const float lum = (0.11f * sb + (0.59f * sg + 0.3f * sr)) * kInv;
        float alpha;
        if constexpr (Mode == 30) alpha = as * ab;
        else if constexpr (Mode == 31) alpha = (lum * as) * ab;
        else if constexpr (Mode == 32) alpha = (1.0f - as) * ab;
        else alpha = (1.0f - lum * as) * ab;
        o.v[Px::a] = storeU15Scalar(alpha * kUnit, kAlphaModeTop);
    } else if constexpr (Mode == 34) {
        const float sum = ab + as;
        const float ao = U15Policy<T>::alphaAddKeepsNaN ? (1.0f < sum ? 1.0f : sum) : (sum < 1.0f ? sum : 1.0f);
        const float r = ao > 0.0f ? as / ao : as;
        for (int ch : {Px::r, Px::g, Px::b}) {
            const float bs = static_cast<float>(b.v[ch]), ss = static_cast<float>(s.v[ch]);
            o.v[ch] = storeU15Scalar(((ss - bs) * r) + bs, kAlphaModeTop);
        }
        o.v[Px::a] = storeU15Scalar(ao * kUnit, kAlphaModeTop);
    } else {
        const float ao = (ab + as) - ab * as;
        float k = 0.0f, w = 1.0f - as;
        if (ao > 0.0f) {
            k = 1.0f / ao;
            w = 1.0f - as * k;
        }
        for (int ch : {Px::r, Px::g, Px::b}) {
            const float bs = static_cast<float>(b.v[ch]), ss = static_cast<float>(s.v[ch]);
            o.v[ch] = storeU15Scalar((ss * k) + (bs * w), kAlphaModeTop);
        }
        o.v[Px::a] = storeU15Scalar(ao * kUnit, kAlphaModeTop);
    }
    writePixel(dst, o);
}

template <PixelType T> BlendScalarStepFn u15Step(std::int32_t mode) {
    switch (mode) {
    case 1: return &foldStep<T, 1>;
    case 8: return &foldStep<T, 8>;
    case 15: return &foldStep<T, 15>;
    case 6: return &wholeColourStep<T, 6>;
    case 13: return &wholeColourStep<T, 13>;
    case 26: return &wholeColourStep<T, 26>;
    case 27: return &wholeColourStep<T, 27>;
    case 28: return &wholeColourStep<T, 28>;
    case 29: return &wholeColourStep<T, 29>;
    case 30: return &alphaModeStep<T, 30>;
    case 31: return &alphaModeStep<T, 31>;
    case 32: return &alphaModeStep<T, 32>;
    case 33: return &alphaModeStep<T, 33>;
    case 34: return &alphaModeStep<T, 34>;
    case 35: return &alphaModeStep<T, 35>;
    default: return nullptr;
    }
}

}  // namespace

template <> BlendScalarStepFn blendScalarStep<PixelType::RGBA_U15>(std::int32_t mode) {
    return u15Step<PixelType::RGBA_U15>(mode);
}
template <> BlendScalarStepFn blendScalarStep<PixelType::BGRA_U15>(std::int32_t mode) {
    return u15Step<PixelType::BGRA_U15>(mode);
}
template <> BlendScalarStepFn blendScalarStep<PixelType::ARGB_U15>(std::int32_t mode) {
    return u15Step<PixelType::ARGB_U15>(mode);
}

}  // namespace OV::Image
