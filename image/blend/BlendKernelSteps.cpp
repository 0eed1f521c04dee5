// Scalar-style 1-pixel steps of the 8-bit types' kernels. They are the
// one-pixel functions the portable path runs (one copy for both), except
// AlphaAdd, whose kernels test the alpha sum the other way round: a sum that
// is not below 1 (NaN included) gives 1, where the portable min(1, sum) keeps
// NaN.
#include <array>
#include <cstring>
#include <utility>

#include "image/blend/BlendKernels.h"
#include "image/blend/BlendPixel.h"

namespace OV::Image {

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

}  // namespace

namespace {

// The float host types' 1-pixel steps that are the shared one-pixel
// functions: Darken and Lighten (darkenPixel, lightenPixel), SoftLight
// (softLightPixel: its lower branch's product is grouped otherwise),
// DarkerColor and LighterColor (their luma summed R, G, B, then
// compositeBlended), the colour-component modes (blendHue, blendSaturation,
// blendColor, blendLuminosity, then compositeBlended), and the
// stencil and silhouette modes (luma summed R, G, B; colours copied bit for
// bit), AlphaAdd (its 1-pixel step keeps a NaN alpha sum, as the portable
// path does) and LuminescentPremul (below). The other modes built so far are
// of the vector style; the rest bring their steps when their kernels land.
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

}  // namespace

// 8-bit types; the 15-bit and 16-bit families add their own steps here. The
// float steps serve BGRA_F32 as well: its rules give its 1-pixel steps the
// same forms (RGBA_F32's one-pixel functions are its own).
template <PixelType T> BlendScalarStepFn blendScalarStep(std::int32_t mode) {
    if constexpr (PixelTraits<T>::sample == SampleType::U8) return byteStep<T>(mode);
    else return floatStepOf<T>(mode);
}

template BlendScalarStepFn blendScalarStep<PixelType::RGBA_U8>(std::int32_t);
template BlendScalarStepFn blendScalarStep<PixelType::ARGB_U8>(std::int32_t);
template BlendScalarStepFn blendScalarStep<PixelType::BGRA_U8>(std::int32_t);
template BlendScalarStepFn blendScalarStep<PixelType::RGBA_F32>(std::int32_t);
template BlendScalarStepFn blendScalarStep<PixelType::ARGB_F32>(std::int32_t);
template BlendScalarStepFn blendScalarStep<PixelType::BGRA_F32>(std::int32_t);

}  // namespace OV::Image
