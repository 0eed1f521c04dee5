// Scalar-style 1-pixel steps of every kernel family, in baseline code (one
// copy for the SSE2, SSSE3 and SSE4.1 builds, no instruction above SSE2).
//
// 8-bit types: the one-pixel functions the portable path runs (one copy for
// both), except AlphaAdd, whose kernels test the alpha sum the other way
// round: a sum that is not below 1 (NaN included) gives 1, where the portable
// min(1, sum) keeps NaN.
#include <array>
#include <cstring>
#include <utility>

#include "image/blend/BlendColor.h"
#include "image/blend/BlendKernels.h"
#include "image/blend/BlendPixel.h"

namespace OV::Image {

using namespace BlendMath;

namespace {

void storeWord(std::uint8_t* dst, std::uint32_t w) {
    for (int i = 0; i < 4; ++i) dst[i] = static_cast<std::uint8_t>(w >> (8 * i));
}

template <PixelType T, BlendMode M>
void portableStep(const std::uint8_t* b, const std::uint8_t* s, float opacity, std::uint8_t* dst) {
    storeWord(dst, blendPixel<T, M>(b, s, opacity));
}

template <PixelType T>
void alphaAddStep(const std::uint8_t* b, const std::uint8_t* s, float opacity, std::uint8_t* dst) {
    using Px = PixelTraits<T>;
    const float ab = static_cast<float>(b[Px::a]) / 255.0f;
    const float as = (static_cast<float>(s[Px::a]) * opacity) / 255.0f;
    const float sum = ab + as;
    const float ao = sum < 1.0f ? sum : 1.0f;
    const float t = ao > 0.0f ? as / ao : as;
    std::uint8_t out[4];
    for (int c : {Px::r, Px::g, Px::b}) {
        const float bc = static_cast<float>(b[c]), sc = static_cast<float>(s[c]);
        out[c] = storeByte(((sc - bc) * t + bc) + 0.5f);
    }
    out[Px::a] = roundFactorToByte(ao);
    std::memcpy(dst, out, 4);
}

template <PixelType T> BlendScalarStepFn byteStep(std::int32_t mode) {
    static constexpr auto table = []<int... I>(std::integer_sequence<int, I...>) {
        return std::array<BlendScalarStepFn, sizeof...(I)>{
            (blendScalarStyle(I) ? &portableStep<T, static_cast<BlendMode>(I)> : nullptr)...};
    }(std::make_integer_sequence<int, kBlendFormulaCount>{});
    if (mode < 0 || mode >= kBlendFormulaCount) return nullptr;
    if (mode == static_cast<std::int32_t>(BlendMode::AlphaAdd)) return &alphaAddStep<T>;
    return table[static_cast<std::size_t>(mode)];
}

// The float types' 1-pixel steps that are the shared one-pixel functions:
// Darken and Lighten (darkenPixel, lightenPixel), SoftLight (softLightPixel:
// its lower branch's product is grouped otherwise), DarkerColor and
// LighterColor (their luma summed R, G, B, then compositeBlended), the
// colour-component modes (blendHue, blendSaturation, blendColor,
// blendLuminosity, then compositeBlended), the stencil and silhouette modes
// (luma summed R, G, B; colours copied bit for bit), AlphaAdd (its 1-pixel
// step keeps a NaN alpha sum, as the portable path does) and
// LuminescentPremul (below). The float steps serve BGRA_F32 as well: its
// rules give its 1-pixel steps the same forms (RGBA_F32's one-pixel functions
// are its own).
template <PixelType T, BlendMode M>
void floatStep(const std::uint8_t* b, const std::uint8_t* s, float opacity, std::uint8_t* dst) {
    float bp[4], sp[4];
    std::memcpy(bp, b, sizeof bp);
    std::memcpy(sp, s, sizeof sp);
    const Pixel4f out = blendPixel<T, M>(bp, sp, opacity);
    std::memcpy(dst, out.v, sizeof out.v);
}

// LuminescentPremul's 1-pixel step: w = 1 − as·k where ao > 0, else 1 − as
// (the 4-pixel step keeps 1 − as·0). The ARGB_F32 portable path weighs the
// backdrop by 1 − as/ao instead (its own rule), so this is not that function.
template <PixelType T>
void luminescentStep(const std::uint8_t* b, const std::uint8_t* s, float opacity, std::uint8_t* dst) {
    using Px = PixelTraits<T>;
    float bp[4], sp[4], out[4];
    std::memcpy(bp, b, sizeof bp);
    std::memcpy(sp, s, sizeof sp);
    const float ab = bp[Px::a], as = sp[Px::a] * opacity;
    const float ao = (ab + as) - ab * as;
    const float k = ao > 0.0f ? 1.0f / ao : 0.0f;
    const float w = 1.0f - (ao > 0.0f ? as * k : as);
    for (int c : {Px::r, Px::g, Px::b}) out[c] = sp[c] * k + bp[c] * w;
    out[Px::a] = ao;
    std::memcpy(dst, out, sizeof out);
}

template <PixelType T> BlendScalarStepFn floatStepOf(std::int32_t mode) {
    using enum BlendMode;
    switch (mode) {
    case 1: return &floatStep<T, Darken>;
    case 6: return &floatStep<T, DarkerColor>;
    case 8: return &floatStep<T, Lighten>;
    case 13: return &floatStep<T, LighterColor>;
    case 15: return &floatStep<T, SoftLight>;
    case 26: return &floatStep<T, Hue>;
    case 27: return &floatStep<T, Saturation>;
    case 28: return &floatStep<T, Color>;
    case 29: return &floatStep<T, Luminosity>;
    case 30: return &floatStep<T, StencilAlpha>;
    case 31: return &floatStep<T, StencilLuma>;
    case 32: return &floatStep<T, SilhouetteAlpha>;
    case 33: return &floatStep<T, SilhouetteLuma>;
    case 34: return &floatStep<T, AlphaAdd>;
    case 35: return &luminescentStep<T>;
    default: return nullptr;
    }
}

// ---------------------------------------------------------------------------
// The 15- and 16-bit types (RGBA_U15 … ARGB_U16): their named one-pixel
// functions (BlendPixel.h) and one generic step per mode, over the formulas
// and colour functions the other types share. Alphas (and, in the
// colour-function modes, colours) are taken as factors; the other colour
// arithmetic stays in sample units. Every result is stored half up (x + 0.5
// truncated), saturated: a value past the top never wraps, NaN stores 0. What
// differs by type is the policy below.
template <PixelType T> struct WordSteps {
    static constexpr bool u15 = PixelTraits<T>::sample == SampleType::U15;
    // The sample value of 1.0.
    static constexpr float unit = u15 ? 32768.0f : 65535.0f;
    // A sample as a factor: ×2^-15 (exact) for the 15-bit types, a true
    // division by 65535 for the 16-bit ones.
    static float factor(float sample) {
        if constexpr (u15) return sample * 0x1p-15f;
        else return sample / 65535.0f;
    }
    // The store's top value in Darken … Luminosity: RGBA_U15 keeps results up
    // to 65535 as they are (its "stores 40000" cases), BGRA_U15 and ARGB_U15
    // limit to 32768.
    static constexpr float top = T == PixelType::RGBA_U15 ? 65535.0f : unit;
    // The stencil, silhouette and alpha modes limit to 1.0 (32768 in every
    // 15-bit type).
    static constexpr float alphaModeTop = unit;
    // AlphaAdd's cap of the alpha sum: BGRA_U15, BGRA_U16 and ARGB_U16 take 1
    // only where 1 < sum, so a NaN sum stays NaN (its alpha then stores 0);
    // the others take the sum only where sum < 1.
    static constexpr bool alphaAddKeepsNaN =
        T == PixelType::BGRA_U15 || T == PixelType::BGRA_U16 || T == PixelType::ARGB_U16;
    static constexpr ClipGuard clipGuard = blendKernelClipGuard(T);
};

std::uint16_t storeHalfUp(float x, float top) {
    const float t = x + 0.5f;
    if (!(t >= 1.0f)) return 0;  // below one half, negative or NaN
    if (t >= top) return static_cast<std::uint16_t>(top);
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(t));
}

using Samples = std::uint16_t[4];  // one pixel's samples in memory order

struct SampleFloats {
    float v[4];  // samples in memory order, as floats
};
SampleFloats floatsOf(const std::uint16_t* p) { return {{float(p[0]), float(p[1]), float(p[2]), float(p[3])}}; }

std::uint64_t pack(const Samples& w) {
    return std::uint64_t(w[0]) | std::uint64_t(w[1]) << 16 | std::uint64_t(w[2]) << 32 | std::uint64_t(w[3]) << 48;
}
void unpack(std::uint64_t word, Samples& w) {
    for (int i = 0; i < 4; ++i) w[i] = static_cast<std::uint16_t>(word >> (16 * i));
}

// ab = backdrop alpha as a factor; as = the top alpha scaled by the opacity
// in sample units first, then a factor.
template <PixelType T> Coverage<float> wordCoverage(float backdropAlpha, float topAlpha, float opacity) {
    using S = WordSteps<T>;
    return coverage(S::factor(backdropAlpha), S::factor(topAlpha * opacity));
}

// Darken (1), Lighten (8), SoftLight (15): the backdrop alpha folded into the
// mode's own rule. Lighten works in sample units, the other two on factors.
template <PixelType T, int M>
std::uint64_t ownRulePixel(const std::uint16_t* bp, const std::uint16_t* sp, float opacity) {
    using Px = PixelTraits<T>;
    using S = WordSteps<T>;
    const SampleFloats b = floatsOf(bp), s = floatsOf(sp);
    const Coverage<float> c = wordCoverage<T>(b.v[Px::a], s.v[Px::a], opacity);
    Samples out;
    for (int ch : {Px::r, Px::g, Px::b}) {
        if constexpr (M == 8) {
            out[ch] = storeHalfUp(lightenChannel(b.v[ch], s.v[ch], c.ab, c.r), S::top);
        } else {
            const float bf = S::factor(b.v[ch]), sf = S::factor(s.v[ch]);
            const float v = M == 1 ? darkenChannel(bf, sf, c.ab, c.r) : softLightChannel(bf, sf, c.ab, c.r);
            out[ch] = storeHalfUp(v * S::unit, S::top);
        }
    }
    out[Px::a] = storeHalfUp(c.ao * S::unit, S::top);
    return pack(out);
}

// A colour function on factors, the result rounded to the sample grid; the
// alpha is the top's sample.
template <PixelType T, class F> std::uint64_t colourFunction(const std::uint16_t* bp, const std::uint16_t* sp, F f) {
    using Px = PixelTraits<T>;
    using S = WordSteps<T>;
    auto colour = [](const std::uint16_t* p) {
        return BlendColor::Rgb{S::factor(float(p[Px::r])), S::factor(float(p[Px::g])), S::factor(float(p[Px::b]))};
    };
    const BlendColor::Rgb x = f(colour(bp), colour(sp), S::clipGuard);
    Samples out;
    out[Px::r] = storeHalfUp(x.r * S::unit, S::top);
    out[Px::g] = storeHalfUp(x.g * S::unit, S::top);
    out[Px::b] = storeHalfUp(x.b * S::unit, S::top);
    out[Px::a] = sp[Px::a];
    return pack(out);
}

}  // namespace

// The generic composite of a blended pixel (colour as samples, the top's
// alpha) on raw samples.
template <PixelType T>
    requires WordPixel<T>
std::uint64_t compositeBlended(const std::uint16_t* bp, const std::uint16_t* sp, const std::uint16_t* blendedp,
                               float opacity) {
    using Px = PixelTraits<T>;
    using S = WordSteps<T>;
    const SampleFloats b = floatsOf(bp), s = floatsOf(sp), blended = floatsOf(blendedp);
    const Coverage<float> c = wordCoverage<T>(b.v[Px::a], blended.v[Px::a], opacity);
    Samples out;
    for (int ch : {Px::r, Px::g, Px::b})
        out[ch] = storeHalfUp(compositeChannel(b.v[ch], s.v[ch], blended.v[ch], c.ab, c.r), S::top);
    out[Px::a] = storeHalfUp(c.ao * S::unit, S::top);
    return pack(out);
}

template <PixelType T>
    requires WordPixel<T>
std::uint64_t darkenPixel(const std::uint16_t* b, const std::uint16_t* s, float opacity) {
    return ownRulePixel<T, 1>(b, s, opacity);
}
template <PixelType T>
    requires WordPixel<T>
std::uint64_t lightenPixel(const std::uint16_t* b, const std::uint16_t* s, float opacity) {
    return ownRulePixel<T, 8>(b, s, opacity);
}
template <PixelType T>
    requires WordPixel<T>
std::uint64_t softLightPixel(const std::uint16_t* b, const std::uint16_t* s, float opacity) {
    return ownRulePixel<T, 15>(b, s, opacity);
}

template <PixelType T>
    requires WordPixel<T>
std::uint64_t blendHue(const std::uint16_t* b, const std::uint16_t* s) {
    return colourFunction<T>(b, s, [](auto cb, auto cs, auto g) { return BlendColor::hue(cb, cs, g); });
}
template <PixelType T>
    requires WordPixel<T>
std::uint64_t blendSaturation(const std::uint16_t* b, const std::uint16_t* s) {
    return colourFunction<T>(b, s, [](auto cb, auto cs, auto g) { return BlendColor::saturation(cb, cs, g); });
}
template <PixelType T>
    requires WordPixel<T>
std::uint64_t blendColor(const std::uint16_t* b, const std::uint16_t* s) {
    return colourFunction<T>(b, s, [](auto cb, auto cs, auto g) { return BlendColor::color(cb, cs, g); });
}
template <PixelType T>
    requires WordPixel<T>
std::uint64_t blendLuminosity(const std::uint16_t* b, const std::uint16_t* s) {
    return colourFunction<T>(b, s, [](auto cb, auto cs, auto g) { return BlendColor::luminosity(cb, cs, g); });
}

namespace {

// The steps read and write pixels as bytes at any alignment.
void readSamples(const std::uint8_t* p, Samples& w) { std::memcpy(w, p, sizeof w); }
void writeSamples(std::uint8_t* dst, std::uint64_t word) {
    Samples w;
    unpack(word, w);
    std::memcpy(dst, w, sizeof w);
}

template <PixelType T, int M>
void ownRuleStep(const std::uint8_t* bp, const std::uint8_t* sp, float opacity, std::uint8_t* dst) {
    Samples b, s;
    readSamples(bp, b);
    readSamples(sp, s);
    if constexpr (M == 1) writeSamples(dst, darkenPixel<T>(b, s, opacity));
    else if constexpr (M == 8) writeSamples(dst, lightenPixel<T>(b, s, opacity));
    else writeSamples(dst, softLightPixel<T>(b, s, opacity));
}

// DarkerColor (6), LighterColor (13): the luma (R, G, then B) of the raw
// integer differences, top minus backdrop; a tie takes the top colour. Hue
// (26), Saturation (27), Color (28), Luminosity (29): the mode's colour
// function. Then the composite.
template <PixelType T, int M>
void wholeColourStep(const std::uint8_t* bp, const std::uint8_t* sp, float opacity, std::uint8_t* dst) {
    using Px = PixelTraits<T>;
    Samples b, s, blended;
    readSamples(bp, b);
    readSamples(sp, s);
    if constexpr (M == 6 || M == 13) {
        auto diff = [&](int ch) { return float(std::int32_t(s[ch]) - std::int32_t(b[ch])); };
        const float d = BlendColor::clipLuma({diff(Px::r), diff(Px::g), diff(Px::b)});
        std::memcpy(blended, (M == 6 ? d > 0.0f : d < 0.0f) ? b : s, sizeof blended);
    } else if constexpr (M == 26) {
        unpack(blendHue<T>(b, s), blended);
    } else if constexpr (M == 27) {
        unpack(blendSaturation<T>(b, s), blended);
    } else if constexpr (M == 28) {
        unpack(blendColor<T>(b, s), blended);
    } else {
        unpack(blendLuminosity<T>(b, s), blended);
    }
    blended[Px::a] = s[Px::a];
    writeSamples(dst, compositeBlended<T>(b, s, blended, opacity));
}

// StencilAlpha (30) … LuminescentPremul (35). The stencils and silhouettes
// copy the backdrop's colour samples bit for bit and compute the alpha alone
// (the top's luma summed R, G, then B in sample units, then a factor);
// AlphaAdd and LuminescentPremul mix the colours in sample units.
template <PixelType T, int M>
void alphaModeStep(const std::uint8_t* bp, const std::uint8_t* sp, float opacity, std::uint8_t* dst) {
    using Px = PixelTraits<T>;
    using S = WordSteps<T>;
    constexpr float top = S::alphaModeTop;
    Samples out, layer;
    readSamples(bp, out);
    readSamples(sp, layer);
    const SampleFloats b = floatsOf(out), s = floatsOf(layer);
    const float ab = S::factor(b.v[Px::a]);
    const float as = S::factor(s.v[Px::a] * opacity);
    if constexpr (M >= 30 && M <= 33) {
        const float l = S::factor(BlendColor::clipLuma({s.v[Px::r], s.v[Px::g], s.v[Px::b]}));
        float alpha;
        if constexpr (M == 30) alpha = as * ab;
        else if constexpr (M == 31) alpha = (l * as) * ab;
        else if constexpr (M == 32) alpha = (1.0f - as) * ab;
        else alpha = (1.0f - l * as) * ab;
        out[Px::a] = storeHalfUp(alpha * S::unit, top);
    } else if constexpr (M == 34) {
        const float sum = ab + as;
        const float ao = S::alphaAddKeepsNaN ? minX86(1.0f, sum) : minX86(sum, 1.0f);
        const float r = ao > 0.0f ? as / ao : as;
        for (int ch : {Px::r, Px::g, Px::b}) out[ch] = storeHalfUp(mixToward(b.v[ch], s.v[ch], r), top);
        out[Px::a] = storeHalfUp(ao * S::unit, top);
    } else {
        // With ao not above 0 the backdrop weight is 1 − as (the 4-pixel step
        // keeps 1 − as·0).
        const float ao = (ab + as) - ab * as;
        const float k = ao > 0.0f ? 1.0f / ao : 0.0f;
        const float w = ao > 0.0f ? 1.0f - as * k : 1.0f - as;
        for (int ch : {Px::r, Px::g, Px::b}) out[ch] = storeHalfUp(s.v[ch] * k + b.v[ch] * w, top);
        out[Px::a] = storeHalfUp(ao * S::unit, top);
    }
    std::memcpy(dst, out, sizeof out);
}

template <PixelType T, int M> constexpr BlendScalarStepFn wordStepOf() {
    if constexpr (M == 1 || M == 8 || M == 15) return &ownRuleStep<T, M>;
    else if constexpr (M == 6 || M == 13 || (M >= 26 && M <= 29)) return &wholeColourStep<T, M>;
    else if constexpr (M >= 30 && M <= 35) return &alphaModeStep<T, M>;
    else return nullptr;
}

template <PixelType T> BlendScalarStepFn wordStep(std::int32_t mode) {
    static constexpr auto table = []<int... I>(std::integer_sequence<int, I...>) {
        return std::array<BlendScalarStepFn, sizeof...(I)>{wordStepOf<T, I>()...};
    }(std::make_integer_sequence<int, kBlendFormulaCount>{});
    if (mode < 0 || mode >= kBlendFormulaCount) return nullptr;
    return table[static_cast<std::size_t>(mode)];
}

}  // namespace

template <PixelType T> BlendScalarStepFn blendScalarStep(std::int32_t mode) {
    constexpr SampleType sample = PixelTraits<T>::sample;
    if constexpr (sample == SampleType::U8) return byteStep<T>(mode);
    else if constexpr (sample == SampleType::F32) return floatStepOf<T>(mode);
    else return wordStep<T>(mode);
}

template BlendScalarStepFn blendScalarStep<PixelType::RGBA_U8>(std::int32_t);
template BlendScalarStepFn blendScalarStep<PixelType::ARGB_U8>(std::int32_t);
template BlendScalarStepFn blendScalarStep<PixelType::BGRA_U8>(std::int32_t);
template BlendScalarStepFn blendScalarStep<PixelType::RGBA_U15>(std::int32_t);
template BlendScalarStepFn blendScalarStep<PixelType::ARGB_U15>(std::int32_t);
template BlendScalarStepFn blendScalarStep<PixelType::BGRA_U15>(std::int32_t);
template BlendScalarStepFn blendScalarStep<PixelType::RGBA_U16>(std::int32_t);
template BlendScalarStepFn blendScalarStep<PixelType::ARGB_U16>(std::int32_t);
template BlendScalarStepFn blendScalarStep<PixelType::BGRA_U16>(std::int32_t);
template BlendScalarStepFn blendScalarStep<PixelType::RGBA_F32>(std::int32_t);
template BlendScalarStepFn blendScalarStep<PixelType::ARGB_F32>(std::int32_t);
template BlendScalarStepFn blendScalarStep<PixelType::BGRA_F32>(std::int32_t);

#define OV_INSTANTIATE_WORD(T)                                                                             \
    template std::uint64_t compositeBlended<T>(const std::uint16_t*, const std::uint16_t*, const std::uint16_t*, \
                                               float);                                                     \
    template std::uint64_t darkenPixel<T>(const std::uint16_t*, const std::uint16_t*, float);              \
    template std::uint64_t lightenPixel<T>(const std::uint16_t*, const std::uint16_t*, float);             \
    template std::uint64_t softLightPixel<T>(const std::uint16_t*, const std::uint16_t*, float);           \
    template std::uint64_t blendHue<T>(const std::uint16_t*, const std::uint16_t*);                        \
    template std::uint64_t blendSaturation<T>(const std::uint16_t*, const std::uint16_t*);                 \
    template std::uint64_t blendColor<T>(const std::uint16_t*, const std::uint16_t*);                      \
    template std::uint64_t blendLuminosity<T>(const std::uint16_t*, const std::uint16_t*);
OV_INSTANTIATE_WORD(PixelType::RGBA_U15)
OV_INSTANTIATE_WORD(PixelType::ARGB_U15)
OV_INSTANTIATE_WORD(PixelType::BGRA_U15)
OV_INSTANTIATE_WORD(PixelType::RGBA_U16)
OV_INSTANTIATE_WORD(PixelType::ARGB_U16)
OV_INSTANTIATE_WORD(PixelType::BGRA_U16)
#undef OV_INSTANTIATE_WORD

}  // namespace OV::Image
