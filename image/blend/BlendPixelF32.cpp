// One-pixel blend steps of the float pixel types (RGBA_F32, ARGB_F32, BGRA_F32).
// Nothing is clamped or rounded beyond what a mode's own bounds do; samples
// outside 0..1 are blended as they are. The ARGB_F32 portable path writes a
// few modes differently (x86 min/max forms, Screen as b + s − b·s, and t of
// LuminescentPremul as as / ao); those forms are kept per type.
#include "image/blend/BlendColor.h"
#include "image/blend/BlendPixel.h"

namespace OV::Image {

using namespace BlendMath;

namespace {

// Memory-order indices of the type's channels, read from PixelTraits; every helper here indexes
// samples through them, so one template body serves the RGBA, ARGB and BGRA orders.
template <PixelType T> struct Layout {
    // Listed R, G, B: makePixel visits the colour slots in this order, and colourFunction builds
    // its Rgb values from it whatever the memory order.
    static constexpr int color[3] = {PixelTraits<T>::r, PixelTraits<T>::g, PixelTraits<T>::b};
    static constexpr int alpha = PixelTraits<T>::a;
    // True only for ARGB_F32; blendPixel reads it to pick that type's own forms of LinearBurn,
    // Screen, LinearDodge, LinearLight, PinLight, Divide and the t of LuminescentPremul.
    static constexpr bool argbForms = T == PixelType::ARGB_F32;
};

// ab = backdrop alpha; as = opacity × layer alpha.
template <PixelType T> Coverage<float> coverageOf(const float* b, const float* s, float opacity) {
    constexpr int a = Layout<T>::alpha;
    // The opacity scales only the layer's alpha here; the colour samples are passed on unscaled.
    return coverage(b[a], opacity * s[a]);
}

// Fills the three colour slots from colourOf(memory index), so the callback can read b[c] and s[c]
// directly, then writes alpha; the value-initialised Pixel4f leaves no slot undefined.
template <PixelType T, class F> Pixel4f makePixel(F colourOf, float alpha) {
    Pixel4f p{};
    for (int c : Layout<T>::color) p.v[c] = colourOf(c);
    p.v[Layout<T>::alpha] = alpha;
    return p;
}

// Blended value per colour channel, alpha the layer's, then the composite.
template <PixelType T, class F> Pixel4f separable(const float* b, const float* s, float opacity, F value) {
    // B takes the layer's alpha as stored, because compositeBlended forms as from B's alpha times
    // the opacity; an alpha already scaled here would apply the opacity twice.
    const Pixel4f blended = makePixel<T>([&](int c) { return value(b[c], s[c]); }, s[Layout<T>::alpha]);
    return compositeBlended<T>(b, s, blended.v, opacity);
}

template <PixelType T, class F> Pixel4f colourFunction(const float* b, const float* s, F f) {
    constexpr auto& c = Layout<T>::color;
    // The colour math sees R, G, B in that order whatever the memory order; the float types pass
    // ClipGuard::LumaGrey where the 8-bit types pass ZeroBelowLumaAbove, and the output is neither
    // rounded nor clamped.
    const BlendColor::Rgb out = f(BlendColor::Rgb{b[c[0]], b[c[1]], b[c[2]]}, BlendColor::Rgb{s[c[0]], s[c[1]], s[c[2]]},
                                  ClipGuard::LumaGrey);
    Pixel4f p{};
    p.v[c[0]] = out.r;
    p.v[c[1]] = out.g;
    p.v[c[2]] = out.b;
    // The result carries the layer's alpha as stored, as compositeBlended expects of B.
    p.v[Layout<T>::alpha] = s[Layout<T>::alpha];
    return p;
}

// Layer minus backdrop, weighted, summed R, G, then B; a tie or a NaN takes
// the layer's colour.
template <PixelType T>
Pixel4f chooseColour(const float* b, const float* s, float opacity, bool (*takeBackdrop)(float)) {
    constexpr auto& c = Layout<T>::color;
    // The sum is bracketed so R and G are added first, which fixes the float rounding of d.
    // Example: layer (1, 0, 0) over backdrop (0, 0, 1) gives 0.3 − 0.11 = 0.19, so DarkerColor (d
    // > 0) keeps the backdrop's colour and LighterColor the layer's.
    const float d = (0.3f * (s[c[0]] - b[c[0]]) + 0.59f * (s[c[1]] - b[c[1]])) + 0.11f * (s[c[2]] - b[c[2]]);
    const float* chosen = takeBackdrop(d) ? b : s;
    // Only the colour is chosen; B's alpha is always the layer's, so the coverage does not depend
    // on which pixel won.
    const Pixel4f blended = makePixel<T>([&](int i) { return chosen[i]; }, s[Layout<T>::alpha]);
    return compositeBlended<T>(b, s, blended.v, opacity);
}

template <PixelType T> float layerLuma(const float* s) {
    constexpr auto& c = Layout<T>::color;
    // Layer colour only, neither its alpha nor the opacity: StencilLuma and SilhouetteLuma
    // multiply those in afterwards. For white (1, 1, 1) the weights sum to about 1.
    return (s[c[0]] * 0.3f + s[c[1]] * 0.59f) + s[c[2]] * 0.11f;
}

template <PixelType T> Pixel4f backdropWithAlpha(const float* b, float alpha) {
    // The colour samples are copied unchanged; only alpha is replaced.
    return makePixel<T>([&](int c) { return b[c]; }, alpha);
}

template <PixelType T, class F> Pixel4f classicPixel(const float* b, const float* s, float opacity, F colourOf) {
    // The classic modes skip compositeBlended: colourOf gets ab and as directly and its result is
    // divided by ao through k.
    const Coverage<float> cov = coverageOf<T>(b, s, opacity);
    // With ao = 0 the reciprocal would be infinite; k = 1 then leaves colourOf's value unscaled.
    const float k = cov.ao > 0.0f ? 1.0f / cov.ao : 1.0f;
    return makePixel<T>([&](int c) { return colourOf(b[c], s[c], cov.ab, cov.as, k); }, cov.ao);
}

}  // namespace

// ---------------------------------------------------------------------------
// Named helpers.

template <PixelType T>
    requires FloatPixel<T>
Pixel4f compositeBlended(const float* b, const float* s, const float* blended, float opacity) {
    constexpr int a = Layout<T>::alpha;
    // as comes from the blended pixel's alpha, which callers fill with the
    // layer's own alpha.
    const Coverage<float> cov = coverage(b[a], opacity * blended[a]);
    // compositeChannel receives, per channel, the backdrop, the plain layer colour and B, with ab
    // and r from the coverage; the output alpha is ao.
    return makePixel<T>([&](int c) { return compositeChannel(b[c], s[c], blended[c], cov.ab, cov.r); }, cov.ao);
}

template <PixelType T>
    requires FloatPixel<T>
Pixel4f darkenPixel(const float* b, const float* s, float opacity) {
    // No blended pixel is formed: the layer's alpha times the opacity goes into the coverage and
    // darkenChannel combines both colours with ab and r itself.
    const Coverage<float> cov = coverageOf<T>(b, s, opacity);
    return makePixel<T>([&](int c) { return darkenChannel(b[c], s[c], cov.ab, cov.r); }, cov.ao);
}

template <PixelType T>
    requires FloatPixel<T>
Pixel4f lightenPixel(const float* b, const float* s, float opacity) {
    // Same shape as darkenPixel with lightenChannel; the float path does no rounding.
    const Coverage<float> cov = coverageOf<T>(b, s, opacity);
    return makePixel<T>([&](int c) { return lightenChannel(b[c], s[c], cov.ab, cov.r); }, cov.ao);
}

template <PixelType T>
    requires FloatPixel<T>
Pixel4f softLightPixel(const float* b, const float* s, float opacity) {
    // Same shape again with softLightChannel.
    const Coverage<float> cov = coverageOf<T>(b, s, opacity);
    return makePixel<T>([&](int c) { return softLightChannel(b[c], s[c], cov.ab, cov.r); }, cov.ao);
}

template <PixelType T>
    requires FloatPixel<T>
Pixel4f classicColorBurnPixel(const float* b, const float* s, float opacity) {
    return classicPixel<T>(b, s, opacity, [](float bc, float sc, float ab, float as, float k) {
        // Burn's value is inverted after the division by ao; with ao = 0, k = 1 and the channel is
        // 1 − X.
        return 1.0f - classicColorBurnX(bc, sc, ab, as) * k;
    });
}

template <PixelType T>
    requires FloatPixel<T>
Pixel4f classicColorDodgePixel(const float* b, const float* s, float opacity) {
    return classicPixel<T>(b, s, opacity, [](float bc, float sc, float ab, float as, float k) {
        // Dodge and Difference divide X by ao without inverting it.
        return classicColorDodgeX(bc, sc, ab, as) * k;
    });
}

template <PixelType T>
    requires FloatPixel<T>
Pixel4f classicDifferencePixel(const float* b, const float* s, float opacity) {
    return classicPixel<T>(b, s, opacity, [](float bc, float sc, float ab, float as, float k) {
        return classicDifferenceX(bc, sc, ab, as) * k;
    });
}

template <PixelType T>
    requires FloatPixel<T>
Pixel4f blendHue(const float* b, const float* s) {
    // Returns B only; blendPixel's Hue branch passes it to compositeBlended, and any other caller
    // has to do the same to apply coverage and opacity.
    return colourFunction<T>(b, s, [](auto cb, auto cs, auto g) { return BlendColor::hue(cb, cs, g); });
}
template <PixelType T>
    requires FloatPixel<T>
Pixel4f blendSaturation(const float* b, const float* s) {
    return colourFunction<T>(b, s, [](auto cb, auto cs, auto g) { return BlendColor::saturation(cb, cs, g); });
}
template <PixelType T>
    requires FloatPixel<T>
Pixel4f blendColor(const float* b, const float* s) {
    return colourFunction<T>(b, s, [](auto cb, auto cs, auto g) { return BlendColor::color(cb, cs, g); });
}
template <PixelType T>
    requires FloatPixel<T>
Pixel4f blendLuminosity(const float* b, const float* s) {
    return colourFunction<T>(b, s, [](auto cb, auto cs, auto g) { return BlendColor::luminosity(cb, cs, g); });
}

// ---------------------------------------------------------------------------
// The step of every mode.

template <PixelType T, BlendMode M>
    requires FloatPixel<T>
Pixel4f blendPixel(const float* b, const float* s, float opacity) {
    using enum BlendMode;
    // Selects the ARGB_F32 forms in the branches below; every other float type takes the second
    // form of each pair.
    constexpr bool argb = Layout<T>::argbForms;
    // Wraps a per-channel value(backdrop, layer) into the separable blend-then-composite path.
    auto composited = [&](auto value) { return separable<T>(b, s, opacity, value); };

    if constexpr (M == Normal) {
        const Coverage<float> cov = coverageOf<T>(b, s, opacity);
        // Normal forms no B: each channel is mixToward(backdrop, layer, r), alpha ao.
        return makePixel<T>([&](int c) { return mixToward(b[c], s[c], cov.r); }, cov.ao);
    } else if constexpr (M == Darken) {
        return darkenPixel<T>(b, s, opacity);
    } else if constexpr (M == Multiply) {
        return composited(multiplyValue<float>);
    } else if constexpr (M == ColorBurn) {
        return composited(colorBurnValue<float>);
    } else if constexpr (M == ClassicColorBurn) {
        return classicColorBurnPixel<T>(b, s, opacity);
    } else if constexpr (M == LinearBurn) {
        return composited(argb ? linearBurnMaxValue<float> : linearBurnValue<float>);
    } else if constexpr (M == DarkerColor) {
        // d > 0 means the weighted layer colour exceeds the backdrop's, so the backdrop's colour
        // is kept.
        return chooseColour<T>(b, s, opacity, [](float d) { return d > 0.0f; });
    } else if constexpr (M == Add) {
        return composited(addValue<float>);
    } else if constexpr (M == Lighten) {
        return lightenPixel<T>(b, s, opacity);
    } else if constexpr (M == Screen) {
        return composited(argb ? screenSumValue<float> : screenValue<float>);
    } else if constexpr (M == ColorDodge) {
        return composited(colorDodgeValue<float>);
    } else if constexpr (M == ClassicColorDodge) {
        return classicColorDodgePixel<T>(b, s, opacity);
    } else if constexpr (M == LinearDodge) {
        return composited(argb ? linearDodgeMinValue<float> : linearDodgeValue<float>);
    } else if constexpr (M == LighterColor) {
        // The mirror of DarkerColor: only d < 0 keeps the backdrop's colour.
        return chooseColour<T>(b, s, opacity, [](float d) { return d < 0.0f; });
    } else if constexpr (M == Overlay) {
        return composited(overlayValue<float>);
    } else if constexpr (M == SoftLight) {
        return softLightPixel<T>(b, s, opacity);
    } else if constexpr (M == HardLight) {
        return composited(hardLightValue<float>);
    } else if constexpr (M == LinearLight) {
        return composited(argb ? linearLightMinMaxValue<float> : linearLightValue<float>);
    } else if constexpr (M == VividLight) {
        return composited(vividLightValue<float>);
    } else if constexpr (M == PinLight) {
        return composited(argb ? pinLightMinMaxValue<float> : pinLightValue<float>);
    } else if constexpr (M == HardMix) {
        return composited(hardMixValue<float>);
    } else if constexpr (M == Difference) {
        return composited(differenceValue<float>);
    } else if constexpr (M == ClassicDifference) {
        return classicDifferencePixel<T>(b, s, opacity);
    } else if constexpr (M == Exclusion) {
        return composited(exclusionValue<float>);
    } else if constexpr (M == Subtract) {
        return composited(subtractValue<float>);
    } else if constexpr (M == Divide) {
        // A quotient that overflows is kept; over a transparent backdrop the
        // composite then turns it into NaN (inf × 0), as the formula gives.
        return composited(argb ? divideKeepZeroValue<float> : divideValue<float>);
    } else if constexpr (M == Hue) {
        // The colour modes build B first (colour from BlendColor, the layer's alpha) and composite
        // it as the separable modes do.
        const Pixel4f blended = blendHue<T>(b, s);
        return compositeBlended<T>(b, s, blended.v, opacity);
    } else if constexpr (M == Saturation) {
        const Pixel4f blended = blendSaturation<T>(b, s);
        return compositeBlended<T>(b, s, blended.v, opacity);
    } else if constexpr (M == Color) {
        const Pixel4f blended = blendColor<T>(b, s);
        return compositeBlended<T>(b, s, blended.v, opacity);
    } else if constexpr (M == Luminosity) {
        const Pixel4f blended = blendLuminosity<T>(b, s);
        return compositeBlended<T>(b, s, blended.v, opacity);
    } else if constexpr (M == StencilAlpha) {
        const Coverage<float> cov = coverageOf<T>(b, s, opacity);
        // Colour stays the backdrop's; alpha is as·ab. Example: as = 0.5 over ab = 0.8 gives 0.4.
        return backdropWithAlpha<T>(b, cov.as * cov.ab);
    } else if constexpr (M == StencilLuma) {
        const Coverage<float> cov = coverageOf<T>(b, s, opacity);
        return backdropWithAlpha<T>(b, (layerLuma<T>(s) * cov.as) * cov.ab);
    } else if constexpr (M == SilhouetteAlpha) {
        const Coverage<float> cov = coverageOf<T>(b, s, opacity);
        // Alpha is (1 − as)·ab: as = 0.25 over ab = 1 leaves 0.75.
        return backdropWithAlpha<T>(b, (1.0f - cov.as) * cov.ab);
    } else if constexpr (M == SilhouetteLuma) {
        const Coverage<float> cov = coverageOf<T>(b, s, opacity);
        return backdropWithAlpha<T>(b, (1.0f - layerLuma<T>(s) * cov.as) * cov.ab);
    } else if constexpr (M == AlphaAdd) {
        const Coverage<float> cov = coverageOf<T>(b, s, opacity);
        // Alphas add up to at most 1: ab = 0.7, as = 0.6 give ao = 1 and r = 0.6.
        const float ao = minX86(1.0f, cov.ab + cov.as);
        // With ao = 0 the division is skipped and r is as itself.
        const float r = ao > 0.0f ? cov.as / ao : cov.as;
        return makePixel<T>([&](int c) { return mixToward(b[c], s[c], r); }, ao);
    } else if constexpr (M == LuminescentPremul) {
        // The layer colour is added unweighted by its alpha: results above 1
        // are kept.
        const Coverage<float> cov = coverageOf<T>(b, s, opacity);
        // k = 0 for ao = 0, so the layer term drops and each channel is b·(1 − t).
        const float k = cov.ao > 0.0f ? 1.0f / cov.ao : 0.0f;
        // ARGB_F32 takes cov.r; the other types as/ao, or as when ao = 0.
        const float t = argb ? cov.r : (cov.ao > 0.0f ? cov.as * k : cov.as);
        // Example for the non-ARGB form: if the coverage gives ao = 1 with as = 0.5, then k = 1
        // and t = 0.5, so s = 1 over b = 0.5 gives 1 + 0.25 = 1.25.
        return makePixel<T>([&](int c) { return s[c] * k + b[c] * (1.0f - t); }, cov.ao);
    } else if constexpr (M == Average) {
        return composited(averageValue<float>);
    } else if constexpr (M == Negation) {
        return composited(negationValue<float>);
    } else if constexpr (M == Reflect) {
        return composited(reflectValue<float>);
    } else if constexpr (M == Glow) {
        return composited(glowValue<float>);
    } else if constexpr (M == Phoenix) {
        return composited(phoenixValue<float>);
    } else {
        // Every mode 0–40 has a branch above, so only an M without one, Behind among them, reaches
        // this, and its instantiation fails to compile.
        static_assert(M == Normal, "Behind has no step of its own: run Normal with the pixels exchanged");
    }
}

// ---------------------------------------------------------------------------
// Instances for the two float host types, and BGRA_F32 (the RGBA_F32 forms),
// whose kernels call them for their scalar-style 1-pixel steps.

#define OV_INSTANTIATE_STEP(M, T) template Pixel4f blendPixel<T, BlendMode::M>(const float*, const float*, float);
// blendPixelFunction takes the address of blendPixel for every mode 0–40 and these definitions
// exist only in this file, so each step and helper must be instantiated here for every float type
// that uses them, or linking fails.
#define OV_INSTANTIATE_F32(T)                                                                 \
    template Pixel4f compositeBlended<T>(const float*, const float*, const float*, float);    \
    template Pixel4f darkenPixel<T>(const float*, const float*, float);                       \
    template Pixel4f lightenPixel<T>(const float*, const float*, float);                      \
    template Pixel4f softLightPixel<T>(const float*, const float*, float);                    \
    template Pixel4f classicColorBurnPixel<T>(const float*, const float*, float);             \
    template Pixel4f classicColorDodgePixel<T>(const float*, const float*, float);            \
    template Pixel4f classicDifferencePixel<T>(const float*, const float*, float);            \
    template Pixel4f blendHue<T>(const float*, const float*);                                 \
    template Pixel4f blendSaturation<T>(const float*, const float*);                          \
    template Pixel4f blendColor<T>(const float*, const float*);                               \
    template Pixel4f blendLuminosity<T>(const float*, const float*);                          \
    OV_BLEND_FORMULA_MODES(OV_INSTANTIATE_STEP, T)

// A type added here has to satisfy FloatPixel, so it must also be listed in kHasBlendPixelSteps.
OV_INSTANTIATE_F32(PixelType::RGBA_F32)
OV_INSTANTIATE_F32(PixelType::ARGB_F32)
OV_INSTANTIATE_F32(PixelType::BGRA_F32)
#undef OV_INSTANTIATE_F32
#undef OV_INSTANTIATE_STEP

}  // namespace OV::Image
