// Scalar-style 1-pixel steps of the 16-bit kernels: one copy per pixel type,
// shared by the SSE2, SSSE3 and SSE4.1 builds (baseline code, no instruction
// above SSE2). Samples are divided by 65535 (not multiplied by the vector
// constant), results are stored half up, and the colour-component modes round
// their blended colour to the sample grid before compositing it on raw
// samples: the step forms these types' kernels give their border pixels.
//
// The three channel orders share every formula; two quirks differ by type:
// - AlphaAdd's capped sum: RGBA_U16 caps a NaN sum at 1, the other two keep
//   NaN (their alpha then stores 0);
// - ClipColor with a zero denominator below 0: BGRA_U16 and ARGB_U16 give 0,
//   RGBA_U16 leaves the colour at its luma grey; above 1 all three leave the
//   grey (D9), as their 4-pixel steps do.
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "image/blend/BlendKernelStepsU16.h"
#include "image/blend/BlendMath.h"

namespace OV::Image {

namespace {

constexpr float kUnit = 65535.0f;
constexpr float kWR = 0.3f, kWG = 0.59f, kWB = 0.11f;

float mn(float a, float b) { return a < b ? a : b; }
float mx(float a, float b) { return a > b ? a : b; }

// Half up: x + 0.5 truncated toward zero, saturated at every magnitude (D7);
// NaN stores 0.
std::uint16_t storeHalfUp(float x) {
    const float t = x + 0.5f;
    if (!(t >= 1.0f)) return 0;
    if (t >= kUnit) return 65535;
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(t));
}

struct Px16 {
    float v[4];  // samples in memory order, as floats
};

Px16 readPixel(const std::uint8_t* p) {
    std::uint16_t w[4];
    std::memcpy(w, p, 8);
    return {{float(w[0]), float(w[1]), float(w[2]), float(w[3])}};
}
void writePixel(std::uint8_t* dst, const std::uint16_t (&w)[4]) { std::memcpy(dst, w, 8); }

template <PixelType T> struct U16Policy {
    static constexpr bool alphaAddCapsNaN = T == PixelType::RGBA_U16;
    static constexpr bool clipZeroBelow = T == PixelType::BGRA_U16 || T == PixelType::ARGB_U16;
};

struct Alphas {
    float ab, as, ao, r;
};
Alphas alphas(float backdropAlpha, float topAlpha, float opacity) {
    const float ab = backdropAlpha / kUnit;
    const float as = (topAlpha * opacity) / kUnit;
    const float ao = (ab + as) - ab * as;
    const float r = ao > 0.0f ? as / ao : as;
    return {ab, as, ao, r};
}

// Darken, Lighten, SoftLight.
template <PixelType T, int M>
void separableStep(const std::uint8_t* bp, const std::uint8_t* sp, float opacity, std::uint8_t* dst) {
    using P = PixelTraits<T>;
    const Px16 b = readPixel(bp), s = readPixel(sp);
    const Alphas a = alphas(b.v[P::a], s.v[P::a], opacity);
    std::uint16_t out[4];
    for (int c : {P::r, P::g, P::b}) {
        if constexpr (M == 8) {  // Lighten, on raw samples
            const float m = mx(a.ab * b.v[c], s.v[c]);
            out[c] = storeHalfUp((m - b.v[c]) * a.r + b.v[c]);
        } else {
            const float bc = b.v[c] / kUnit, sc = s.v[c] / kUnit;
            float v;
            if constexpr (M == 1) {
                const float k = (bc + (-1.0f)) * a.ab + 1.0f;
                v = (mn(k, sc) - bc) * a.r + bc;
            } else {
                v = BlendMath::softLightChannel(bc, sc, a.ab, a.r);
            }
            out[c] = storeHalfUp(v * kUnit);
        }
    }
    out[P::a] = storeHalfUp(a.ao * kUnit);
    writePixel(dst, out);
}

// The generic composite of one pixel on raw samples, the top alpha taken from
// the blended pixel.
template <PixelType T>
void compositeBlended(const Px16& b, const Px16& s, const Px16& blended, float opacity, std::uint8_t* dst) {
    using P = PixelTraits<T>;
    const Alphas a = alphas(b.v[P::a], blended.v[P::a], opacity);
    std::uint16_t out[4];
    for (int c : {P::r, P::g, P::b}) {
        float t = blended.v[c] - s.v[c];
        t = t * a.ab;
        t = t + s.v[c];
        t = t - b.v[c];
        t = t * a.r;
        t = t + b.v[c];
        out[c] = storeHalfUp(t);
    }
    out[P::a] = storeHalfUp(a.ao * kUnit);
    writePixel(dst, out);
}

// DarkerColor (6), LighterColor (13): the luma difference of raw integer
// channel differences; a tie takes the top colour.
template <PixelType T, int M>
void colourChoiceStep(const std::uint8_t* bp, const std::uint8_t* sp, float opacity, std::uint8_t* dst) {
    using P = PixelTraits<T>;
    const Px16 b = readPixel(bp), s = readPixel(sp);
    auto diff = [&](int c) { return float(std::int32_t(s.v[c]) - std::int32_t(b.v[c])); };
    const float d = ((diff(P::g) * kWG) + (diff(P::r) * kWR)) + (diff(P::b) * kWB);
    const bool takeBackdrop = M == 6 ? d > 0.0f : d < 0.0f;
    Px16 blended = takeBackdrop ? b : s;
    blended.v[P::a] = s.v[P::a];
    compositeBlended<T>(b, s, blended, opacity, dst);
}

struct Rgb {
    float r, g, b;
};
float lum100(Rgb c) { return (((c.g * 59.0f) + (c.r * 30.0f)) + (c.b * 11.0f)) / 100.0f; }
float lum1(Rgb c) { return ((c.g * kWG) + (c.r * kWR)) + (c.b * kWB); }
float sat1(Rgb c) { return mx(c.b, mx(c.g, c.r)) - mn(c.b, mn(c.g, c.r)); }

// A grey gives (0, 0, 0); of tied maxima the first of R, G, B takes t.
Rgb setSat1(Rgb c, float t) {
    const float hi = mx(mx(c.r, c.g), mx(mn(c.g, c.r), c.b));
    const float lo = mn(c.b, mn(c.g, c.r));
    if (!(hi > lo)) return {0.0f, 0.0f, 0.0f};
    const float mid = mn(mx(mn(c.g, c.r), c.b), mx(c.r, c.g));
    const float q = ((mid - lo) * t) / (hi - lo);
    if (c.r == hi) return c.g > c.b ? Rgb{t, q, 0.0f} : Rgb{t, 0.0f, q};
    if (c.g == hi) return c.r > c.b ? Rgb{q, t, 0.0f} : Rgb{0.0f, t, q};
    return c.r > c.g ? Rgb{q, 0.0f, t} : Rgb{0.0f, q, t};
}

template <bool ZeroBelow> Rgb clipColor1(Rgb c) {
    const float l = lum1(c);
    const float n = mn(c.b, mn(c.g, c.r)), x = mx(c.b, mx(c.g, c.r));
    float v[3] = {c.r, c.g, c.b};
    if (n < 0.0f) {
        const float den = l - n;
        for (float& e : v) e = den == 0.0f ? (ZeroBelow ? 0.0f : l) : (((e - l) * l) / den) + l;
    }
    if (x > 1.0f) {
        const float den = x - l;
        for (float& e : v) e = den == 0.0f ? l : (((e - l) * (1.0f - l)) / den) + l;
    }
    return {v[0], v[1], v[2]};
}

// Hue (26), Saturation (27), Color (28), Luminosity (29): the blended colour
// on the sample grid, then the composite.
template <PixelType T, int M>
void colourComponentStep(const std::uint8_t* bp, const std::uint8_t* sp, float opacity, std::uint8_t* dst) {
    using P = PixelTraits<T>;
    const Px16 b = readPixel(bp), s = readPixel(sp);
    const Rgb cb{b.v[P::r] / kUnit, b.v[P::g] / kUnit, b.v[P::b] / kUnit};
    const Rgb cs{s.v[P::r] / kUnit, s.v[P::g] / kUnit, s.v[P::b] / kUnit};
    Rgb c1, target;
    if constexpr (M == 26) c1 = setSat1(cs, sat1(cb)), target = cb;
    else if constexpr (M == 27) c1 = setSat1(cb, sat1(cs)), target = cb;
    else if constexpr (M == 28) c1 = cs, target = cb;
    else c1 = cb, target = cs;
    const float d = lum100(target) - lum100(c1);
    const Rgb x = clipColor1<U16Policy<T>::clipZeroBelow>({c1.r + d, c1.g + d, c1.b + d});
    Px16 blended;
    blended.v[P::r] = storeHalfUp(x.r * kUnit);
    blended.v[P::g] = storeHalfUp(x.g * kUnit);
    blended.v[P::b] = storeHalfUp(x.b * kUnit);
    blended.v[P::a] = s.v[P::a];
    compositeBlended<T>(b, s, blended, opacity, dst);
}

// StencilAlpha (30), StencilLuma (31), SilhouetteAlpha (32), SilhouetteLuma
// (33): the backdrop's colour samples copied, only the alpha computed.
template <PixelType T, int M>
void maskStep(const std::uint8_t* bp, const std::uint8_t* sp, float opacity, std::uint8_t* dst) {
    using P = PixelTraits<T>;
    const Px16 s = readPixel(sp);
    std::uint16_t out[4];
    std::memcpy(out, bp, 8);
    const float ab = float(out[P::a]) / kUnit;
    const float as = (s.v[P::a] * opacity) / kUnit;
    const float l = (((s.v[P::g] * kWG) + (s.v[P::r] * kWR)) + (s.v[P::b] * kWB)) / kUnit;
    float alpha;
    if constexpr (M == 30) alpha = as * ab;
    else if constexpr (M == 31) alpha = (l * as) * ab;
    else if constexpr (M == 32) alpha = (1.0f - as) * ab;
    else alpha = (1.0f - l * as) * ab;
    out[P::a] = storeHalfUp(alpha * kUnit);
    writePixel(dst, out);
}

// AlphaAdd (34): the alpha sum capped at 1 (NaN per type), colours on raw
// samples.
template <PixelType T>
void alphaAddStep(const std::uint8_t* bp, const std::uint8_t* sp, float opacity, std::uint8_t* dst) {
    using P = PixelTraits<T>;
    const Px16 b = readPixel(bp), s = readPixel(sp);
    const float ab = b.v[P::a] / kUnit;
    const float as = (s.v[P::a] * opacity) / kUnit;
    const float sum = ab + as;
    const float ac = U16Policy<T>::alphaAddCapsNaN ? (sum < 1.0f ? sum : 1.0f) : (1.0f < sum ? 1.0f : sum);
    const float r = ac > 0.0f ? as / ac : as;
    std::uint16_t out[4];
    for (int c : {P::r, P::g, P::b}) out[c] = storeHalfUp((s.v[c] - b.v[c]) * r + b.v[c]);
    out[P::a] = storeHalfUp(ac * kUnit);
    writePixel(dst, out);
}

// LuminescentPremul (35): with ao not above 0 the backdrop weight is 1 − as
// (the 4-pixel step uses 1).
template <PixelType T>
void luminescentPremulStep(const std::uint8_t* bp, const std::uint8_t* sp, float opacity, std::uint8_t* dst) {
    using P = PixelTraits<T>;
    const Px16 b = readPixel(bp), s = readPixel(sp);
    const float ab = b.v[P::a] / kUnit;
    const float as = (s.v[P::a] * opacity) / kUnit;
    const float ao = (ab + as) - ab * as;
    const float k = ao > 0.0f ? 1.0f / ao : 0.0f;
    const float w = ao > 0.0f ? 1.0f - as * k : 1.0f - as;
    std::uint16_t out[4];
    for (int c : {P::r, P::g, P::b}) out[c] = storeHalfUp(s.v[c] * k + b.v[c] * w);
    out[P::a] = storeHalfUp(ao * kUnit);
    writePixel(dst, out);
}

template <PixelType T, int M> constexpr BlendScalarStepFn stepOf() {
    if constexpr (M == 1 || M == 8 || M == 15) return &separableStep<T, M>;
    else if constexpr (M == 6 || M == 13) return &colourChoiceStep<T, M>;
    else if constexpr (M >= 26 && M <= 29) return &colourComponentStep<T, M>;
    else if constexpr (M >= 30 && M <= 33) return &maskStep<T, M>;
    else if constexpr (M == 34) return &alphaAddStep<T>;
    else if constexpr (M == 35) return &luminescentPremulStep<T>;
    else return nullptr;
}

template <PixelType T> BlendScalarStepFn wordStep(std::int32_t mode) {
    static constexpr auto table = []<int... I>(std::integer_sequence<int, I...>) {
        return std::array<BlendScalarStepFn, sizeof...(I)>{stepOf<T, I>()...};
    }(std::make_integer_sequence<int, 41>{});
    if (mode < 0 || mode > 40) return nullptr;
    return table[static_cast<std::size_t>(mode)];
}

}  // namespace

template <> BlendScalarStepFn blendScalarStep<PixelType::RGBA_U16>(std::int32_t mode) {
    return wordStep<PixelType::RGBA_U16>(mode);
}
template <> BlendScalarStepFn blendScalarStep<PixelType::BGRA_U16>(std::int32_t mode) {
    return wordStep<PixelType::BGRA_U16>(mode);
}
template <> BlendScalarStepFn blendScalarStep<PixelType::ARGB_U16>(std::int32_t mode) {
    return wordStep<PixelType::ARGB_U16>(mode);
}

}  // namespace OV::Image
