// One-pixel blend steps of the 8-bit pixel types (RGBA_U8, ARGB_U8, BGRA_U8).
// Samples are normalised by a true division by 255.0 and results are stored
// as trunc(v + 0.5), saturated to 0..255. Blended colours are rounded to
// bytes before the composite, which then rounds again on the 0..255 scale.
#include "image/blend/BlendColor.h"
#include "image/blend/BlendPixel.h"

namespace OV::Image {

using namespace BlendMath;

// Example: 127.9 gives 127, 0.7 gives 0, 300 gives 255, and −inf or NaN give 0; callers add the
// 0.5 bias themselves to round half up.
std::uint8_t storeByte(float biased) {
    // Written as a negated comparison so NaN, for which every comparison is false, takes this
    // branch too.
    if (!(biased >= 1.0f)) return 0;  // below 1 (negatives) and NaN
    // Stores saturate: 2^31, +inf and every other value from 255 up give 255,
    // never a wrapped byte or 0 (an int conversion there would be undefined).
    if (biased >= 255.0f) return 255;
    // Here 1 ≤ biased < 255, so the int conversion is defined and truncates toward zero.
    return static_cast<std::uint8_t>(static_cast<int>(biased));
}

// Example: 0.5 gives 127.5 + 0.5 = 128, stored 128; 1.2 gives 255; −0.1 gives 0.
std::uint8_t roundFactorToByte(float x) { return storeByte(x * 255.0f + 0.5f); }

namespace {

// No argbForms here: ARGB_U8 runs the same formulas as RGBA_U8 and BGRA_U8.
template <PixelType T> struct Layout {
    static constexpr int color[3] = {PixelTraits<T>::r, PixelTraits<T>::g, PixelTraits<T>::b};
    static constexpr int alpha = PixelTraits<T>::a;
};

// Four bytes in the type's memory order, the unpacked form of the 32-bit result words.
struct Bytes {
    std::uint8_t v[4];
};

// Byte i goes to bits 8i..8i+7, the word layout the header states; unpack is its exact inverse.
std::uint32_t pack(const Bytes& p) {
    return std::uint32_t(p.v[0]) | std::uint32_t(p.v[1]) << 8 | std::uint32_t(p.v[2]) << 16 |
           std::uint32_t(p.v[3]) << 24;
}
Bytes unpack(std::uint32_t w) {
    return {{std::uint8_t(w), std::uint8_t(w >> 8), std::uint8_t(w >> 16), std::uint8_t(w >> 24)}};
}

// raw keeps the 0..255 scale; unit divides by 255.0 to give a factor.
float raw(const std::uint8_t* p, int i) { return static_cast<float>(p[i]); }
float unit(const std::uint8_t* p, int i) { return static_cast<float>(p[i]) / 255.0f; }

// ab = backdrop alpha / 255; as = (layer alpha × opacity) / 255, product first.
template <PixelType T> Coverage<float> coverageOf(const std::uint8_t* b, const std::uint8_t* s, float opacity) {
    constexpr int a = Layout<T>::alpha;
    return coverage(raw(b, a) / 255.0f, (raw(s, a) * opacity) / 255.0f);
}

// A pixel whose colour bytes come from colourByte(channel index) and whose
// alpha byte is given.
template <PixelType T, class F> Bytes makeBytes(F colourByte, std::uint8_t alpha) {
    Bytes p{};
    // The callback gets the memory index of each colour channel, so it can index b, s or a blended
    // pixel directly.
    for (int c : Layout<T>::color) p.v[c] = colourByte(c);
    p.v[Layout<T>::alpha] = alpha;
    return p;
}

// Blended pixel B of a separable mode: each colour byte from the mode's value
// of the two factors, alpha the layer's byte.
template <PixelType T, class F> Bytes blendedOf(const std::uint8_t* b, const std::uint8_t* s, F byteOfFactors) {
    // Alpha is the byte of the second pixel as stored; byteOfFactors decides whether the colour is
    // rounded or truncated.
    return makeBytes<T>([&](int c) { return byteOfFactors(unit(b, c), unit(s, c)); }, s[Layout<T>::alpha]);
}

template <PixelType T>
std::uint32_t composite(const std::uint8_t* b, const std::uint8_t* s, const Bytes& blended, float opacity) {
    // Lets the internal Bytes form be passed where compositeBlended expects a blended-pixel
    // pointer.
    return compositeBlended<T>(b, s, blended.v, opacity);
}

template <PixelType T>
std::uint32_t channelOpComposite(ChannelOp op, const std::uint8_t* b, const std::uint8_t* s, float opacity) {
    // B comes from the channel op, rounded to bytes with the layer's alpha, and is then composited
    // on the 0..255 scale, so the colour is rounded twice.
    return composite<T>(b, s, unpack(applyChannelOp<T>(op, b, s)), opacity);
}

// Colour functions: bytes / 255, the colour math, bytes rounded half up.
template <PixelType T, class F> std::uint32_t colourFunction(const std::uint8_t* b, const std::uint8_t* s, F f) {
    constexpr auto& c = Layout<T>::color;
    const BlendColor::Rgb cb{unit(b, c[0]), unit(b, c[1]), unit(b, c[2])};
    const BlendColor::Rgb cs{unit(s, c[0]), unit(s, c[1]), unit(s, c[2])};
    // The 8-bit types use ClipGuard::ZeroBelowLumaAbove and the float types LumaGrey, so the two
    // paths can differ by more than byte rounding.
    const BlendColor::Rgb out = f(cb, cs, ClipGuard::ZeroBelowLumaAbove);
    Bytes p{};
    p.v[c[0]] = roundFactorToByte(out.r);
    p.v[c[1]] = roundFactorToByte(out.g);
    p.v[c[2]] = roundFactorToByte(out.b);
    // B keeps the layer's alpha byte; compositeBlended applies the opacity.
    p.v[Layout<T>::alpha] = s[Layout<T>::alpha];
    return pack(p);
}

// DarkerColor and LighterColor: Δ of the raw byte differences, layer minus
// backdrop, summed R, G, then B; a tie takes the layer's colour.
template <PixelType T> float lumaDifference(const std::uint8_t* b, const std::uint8_t* s) {
    constexpr auto& c = Layout<T>::color;
    // Subtracting as int first keeps negatives exact: layer 10 over backdrop 200 gives −190, never
    // a wrapped byte.
    const float dr = static_cast<float>(int(s[c[0]]) - int(b[c[0]]));
    const float dg = static_cast<float>(int(s[c[1]]) - int(b[c[1]]));
    const float db = static_cast<float>(int(s[c[2]]) - int(b[c[2]]));
    // Example: layer (200, 0, 0) over black gives 0.3·200 = 60 > 0, so DarkerColor keeps the
    // backdrop and LighterColor the layer.
    return (0.3f * dr + 0.59f * dg) + 0.11f * db;
}
template <PixelType T>
std::uint32_t chooseColour(const std::uint8_t* b, const std::uint8_t* s, bool takeBackdrop, float opacity) {
    const std::uint8_t* chosen = takeBackdrop ? b : s;
    // Only the colour bytes come from the chosen pixel; B's alpha is always the layer's byte.
    return composite<T>(b, s, makeBytes<T>([&](int c) { return chosen[c]; }, s[Layout<T>::alpha]), opacity);
}

// The luma mask of StencilLuma and SilhouetteLuma: raw layer channels, then
// divided by 255.
template <PixelType T> float layerLumaFactor(const std::uint8_t* s) {
    constexpr auto& c = Layout<T>::color;
    // Weighted on raw bytes and divided once: layer (255, 255, 255) gives about 1, a grey of 128
    // about 0.5.
    return ((raw(s, c[0]) * 0.3f + raw(s, c[1]) * 0.59f) + raw(s, c[2]) * 0.11f) / 255.0f;
}

// The stencil and silhouette modes keep the backdrop's colour bit for bit.
template <PixelType T> std::uint32_t backdropWithAlpha(const std::uint8_t* b, float alphaFactor) {
    // Colour bytes are copied from the backdrop with no arithmetic; alpha is rounded half up from
    // the factor.
    return pack(makeBytes<T>([&](int c) { return b[c]; }, roundFactorToByte(alphaFactor)));
}

template <PixelType T>
std::uint32_t mixPixel(const std::uint8_t* b, const std::uint8_t* s, float r, float ao) {
    // The mix runs on the 0..255 scale and each channel is rounded half up; alpha is rounded from
    // the factor ao.
    return pack(makeBytes<T>([&](int c) { return storeByte(mixToward(raw(b, c), raw(s, c), r) + 0.5f); },
                             roundFactorToByte(ao)));
}

template <PixelType T, class F>
std::uint32_t classicPixel(const std::uint8_t* b, const std::uint8_t* s, float opacity, F colourOf) {
    constexpr int a = Layout<T>::alpha;
    // The classic modes form their own coverage: as is (alpha / 255)·opacity and ao = ab + as −
    // ab·as. Example: ab = 0.5, as = 0.5 give ao = 0.75; ab = 1 gives ao = 1 for any as.
    const float ab = raw(b, a) / 255.0f;
    const float as = (raw(s, a) / 255.0f) * opacity;
    const float ao = (ab + as) - ab * as;
    // k = 1 when ao is 0, so nothing is divided by zero and the colour is X unscaled.
    const float k = ao > 0.0f ? 1.0f / ao : 1.0f;
    // Colour factors are rounded half up to bytes, so values above 1 saturate to 255 and negatives
    // to 0.
    return pack(makeBytes<T>([&](int c) { return roundFactorToByte(colourOf(unit(b, c), unit(s, c), ab, as, k)); },
                             roundFactorToByte(ao)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Named helpers.

template <PixelType T>
    requires BytePixel<T>
std::uint32_t compositeBlended(const std::uint8_t* b, const std::uint8_t* s, const std::uint8_t* blended,
                               float opacity) {
    constexpr int a = Layout<T>::alpha;
    // as comes from B's alpha byte times the opacity, so B must carry the layer's alpha as stored,
    // not a scaled one.
    const Coverage<float> cov = coverage(raw(b, a) / 255.0f, (raw(blended, a) * opacity) / 255.0f);
    // Colour channels are composited on the raw 0..255 scale and stored half up: 127.6 becomes
    // 128.1, stored 128.
    return pack(makeBytes<T>(
        [&](int c) { return storeByte(compositeChannel(raw(b, c), raw(s, c), raw(blended, c), cov.ab, cov.r) + 0.5f); },
        roundFactorToByte(cov.ao)));
}

template <PixelType T>
    requires BytePixel<T>
std::uint32_t applyChannelOp(ChannelOp op, const std::uint8_t* first, const std::uint8_t* second) {
    // blendedOf takes alpha from its second argument, so B.A is the second pixel's; Glow, which
    // passes the pixels swapped, overwrites it.
    return pack(blendedOf<T>(first, second, [&](float x, float y) { return roundFactorToByte(op(x, y)); }));
}

template <PixelType T>
    requires BytePixel<T>
std::uint32_t darkenPixel(const std::uint8_t* b, const std::uint8_t* s, float opacity) {
    // Darken works on factors and rounds with roundFactorToByte; Lighten below works on raw bytes
    // instead, both rounding half up.
    const Coverage<float> cov = coverageOf<T>(b, s, opacity);
    return pack(makeBytes<T>(
        [&](int c) { return roundFactorToByte(darkenChannel(unit(b, c), unit(s, c), cov.ab, cov.r)); },
        roundFactorToByte(cov.ao)));
}

template <PixelType T>
    requires BytePixel<T>
std::uint32_t lightenPixel(const std::uint8_t* b, const std::uint8_t* s, float opacity) {
    const Coverage<float> cov = coverageOf<T>(b, s, opacity);
    // Raw 0..255 samples go into lightenChannel and the result is biased by 0.5 and truncated.
    return pack(makeBytes<T>(
        [&](int c) { return storeByte(lightenChannel(raw(b, c), raw(s, c), cov.ab, cov.r) + 0.5f); },
        roundFactorToByte(cov.ao)));
}

template <PixelType T>
    requires BytePixel<T>
std::uint32_t softLightPixel(const std::uint8_t* b, const std::uint8_t* s, float opacity) {
    // SoftLight, like Darken, works on factors.
    const Coverage<float> cov = coverageOf<T>(b, s, opacity);
    return pack(makeBytes<T>(
        [&](int c) { return roundFactorToByte(softLightChannel(unit(b, c), unit(s, c), cov.ab, cov.r)); },
        roundFactorToByte(cov.ao)));
}

template <PixelType T>
    requires BytePixel<T>
std::uint32_t classicColorBurnPixel(const std::uint8_t* b, const std::uint8_t* s, float opacity) {
    return classicPixel<T>(b, s, opacity, [](float bc, float sc, float ab, float as, float k) {
        // The burn value is inverted after the division by ao, then rounded to a byte.
        return 1.0f - classicColorBurnX(bc, sc, ab, as) * k;
    });
}

template <PixelType T>
    requires BytePixel<T>
std::uint32_t classicColorDodgePixel(const std::uint8_t* b, const std::uint8_t* s, float opacity) {
    return classicPixel<T>(b, s, opacity, [](float bc, float sc, float ab, float as, float k) {
        // Dodge and Difference round X·k without inverting it.
        return classicColorDodgeX(bc, sc, ab, as) * k;
    });
}

template <PixelType T>
    requires BytePixel<T>
std::uint32_t classicDifferencePixel(const std::uint8_t* b, const std::uint8_t* s, float opacity) {
    return classicPixel<T>(b, s, opacity, [](float bc, float sc, float ab, float as, float k) {
        return classicDifferenceX(bc, sc, ab, as) * k;
    });
}

template <PixelType T>
    requires BytePixel<T>
std::uint32_t blendHue(const std::uint8_t* b, const std::uint8_t* s) {
    // Returns B, not the finished pixel; blendPixel's Hue branch unpacks it and composites.
    return colourFunction<T>(b, s, [](auto cb, auto cs, auto g) { return BlendColor::hue(cb, cs, g); });
}
template <PixelType T>
    requires BytePixel<T>
std::uint32_t blendSaturation(const std::uint8_t* b, const std::uint8_t* s) {
    return colourFunction<T>(b, s, [](auto cb, auto cs, auto g) { return BlendColor::saturation(cb, cs, g); });
}
template <PixelType T>
    requires BytePixel<T>
std::uint32_t blendColor(const std::uint8_t* b, const std::uint8_t* s) {
    return colourFunction<T>(b, s, [](auto cb, auto cs, auto g) { return BlendColor::color(cb, cs, g); });
}
template <PixelType T>
    requires BytePixel<T>
std::uint32_t blendLuminosity(const std::uint8_t* b, const std::uint8_t* s) {
    return colourFunction<T>(b, s, [](auto cb, auto cs, auto g) { return BlendColor::luminosity(cb, cs, g); });
}

// ---------------------------------------------------------------------------
// The step of every mode.

template <PixelType T, BlendMode M>
    requires BytePixel<T>
std::uint32_t blendPixel(const std::uint8_t* b, const std::uint8_t* s, float opacity) {
    using enum BlendMode;
    // Alpha's memory index, used by AlphaAdd and Glow.
    constexpr int a = Layout<T>::alpha;
    // Separable modes whose blended byte is computed in the step.
    auto separable = [&](auto byteOfFactors) { return composite<T>(b, s, blendedOf<T>(b, s, byteOfFactors), opacity); };
    auto rounded = [&](auto value) {
        // Rounds the mode's factor result half up to a byte.
        return separable([&](float bn, float sn) { return roundFactorToByte(value(bn, sn)); });
    };
    // Add, Subtract and Divide truncate on the 0..255 scale instead of rounding.
    auto truncated = [&](auto value) {
        // No 0.5 bias: a value of 0.41 gives 104.55, stored 104 where rounding would give 105.
        return separable([&](float bn, float sn) { return storeByte(value(bn, sn) * 255.0f); });
    };

    if constexpr (M == Normal) {
        const Coverage<float> cov = coverageOf<T>(b, s, opacity);
        // Normal forms no B; mixPixel mixes the raw samples with weight r.
        return mixPixel<T>(b, s, cov.r, cov.ao);
    } else if constexpr (M == Darken) {
        return darkenPixel<T>(b, s, opacity);
    } else if constexpr (M == Multiply) {
        return rounded(multiplyValue<float>);
    } else if constexpr (M == ColorBurn) {
        // These modes come from BlendMath channel ops rather than value functions; applyChannelOp
        // rounds B to bytes before the composite.
        return channelOpComposite<T>(colorBurnChannel, b, s, opacity);
    } else if constexpr (M == ClassicColorBurn) {
        return classicColorBurnPixel<T>(b, s, opacity);
    } else if constexpr (M == LinearBurn) {
        return channelOpComposite<T>(linearBurnChannel, b, s, opacity);
    } else if constexpr (M == DarkerColor) {
        // d > 0 keeps the backdrop; a tie or d < 0 keeps the layer.
        return chooseColour<T>(b, s, lumaDifference<T>(b, s) > 0.0f, opacity);
    } else if constexpr (M == Add) {
        return truncated(addValue<float>);
    } else if constexpr (M == Lighten) {
        return lightenPixel<T>(b, s, opacity);
    } else if constexpr (M == Screen) {
        return rounded(screenValue<float>);
    } else if constexpr (M == ColorDodge) {
        return channelOpComposite<T>(colorDodgeChannel, b, s, opacity);
    } else if constexpr (M == ClassicColorDodge) {
        return classicColorDodgePixel<T>(b, s, opacity);
    } else if constexpr (M == LinearDodge) {
        return rounded(linearDodgeValue<float>);
    } else if constexpr (M == LighterColor) {
        // The mirror: only d < 0 keeps the backdrop.
        return chooseColour<T>(b, s, lumaDifference<T>(b, s) < 0.0f, opacity);
    } else if constexpr (M == Overlay) {
        return rounded(overlayValue<float>);
    } else if constexpr (M == SoftLight) {
        return softLightPixel<T>(b, s, opacity);
    } else if constexpr (M == HardLight) {
        return rounded(hardLightValue<float>);
    } else if constexpr (M == LinearLight) {
        return channelOpComposite<T>(linearLightChannel, b, s, opacity);
    } else if constexpr (M == VividLight) {
        return channelOpComposite<T>(vividLightChannel, b, s, opacity);
    } else if constexpr (M == PinLight) {
        return channelOpComposite<T>(pinLightChannel, b, s, opacity);
    } else if constexpr (M == HardMix) {
        return rounded(hardMixValue<float>);
    } else if constexpr (M == Difference) {
        return rounded(differenceValue<float>);
    } else if constexpr (M == ClassicDifference) {
        return classicDifferencePixel<T>(b, s, opacity);
    } else if constexpr (M == Exclusion) {
        return rounded(exclusionValue<float>);
    } else if constexpr (M == Subtract) {
        return truncated(subtractValue<float>);
    } else if constexpr (M == Divide) {
        // Through storeByte, any quotient from 1 up, an infinite one included, stores 255, and a
        // NaN stores 0.
        return truncated(divideValue<float>);
    } else if constexpr (M == Hue) {
        const std::uint32_t blended = blendHue<T>(b, s);
        // B's colour is already rounded to bytes here, so the composite rounds a second time.
        return composite<T>(b, s, unpack(blended), opacity);
    } else if constexpr (M == Saturation) {
        const std::uint32_t blended = blendSaturation<T>(b, s);
        return composite<T>(b, s, unpack(blended), opacity);
    } else if constexpr (M == Color) {
        const std::uint32_t blended = blendColor<T>(b, s);
        return composite<T>(b, s, unpack(blended), opacity);
    } else if constexpr (M == Luminosity) {
        const std::uint32_t blended = blendLuminosity<T>(b, s);
        return composite<T>(b, s, unpack(blended), opacity);
    } else if constexpr (M == StencilAlpha) {
        const Coverage<float> cov = coverageOf<T>(b, s, opacity);
        // Colour bytes stay the backdrop's; alpha is as·ab rounded. Example: layer alpha 255 at
        // opacity 0.5 over backdrop alpha 255 gives 0.5, stored 128.
        return backdropWithAlpha<T>(b, cov.as * cov.ab);
    } else if constexpr (M == StencilLuma) {
        const Coverage<float> cov = coverageOf<T>(b, s, opacity);
        // StencilLuma also scales the alpha by the layer's luma factor.
        return backdropWithAlpha<T>(b, (layerLumaFactor<T>(s) * cov.as) * cov.ab);
    } else if constexpr (M == SilhouetteAlpha) {
        const Coverage<float> cov = coverageOf<T>(b, s, opacity);
        // Example: as = 0.25 over ab = 1 gives 0.75, stored 191.
        return backdropWithAlpha<T>(b, (1.0f - cov.as) * cov.ab);
    } else if constexpr (M == SilhouetteLuma) {
        const Coverage<float> cov = coverageOf<T>(b, s, opacity);
        return backdropWithAlpha<T>(b, (1.0f - layerLumaFactor<T>(s) * cov.as) * cov.ab);
    } else if constexpr (M == AlphaAdd) {
        const float ab = raw(b, a) / 255.0f;
        const float as = (raw(s, a) * opacity) / 255.0f;
        // Example: ab = 0.7, as = 0.6 give ao = 1 and a mix weight of 0.6.
        const float ao = minX86(1.0f, ab + as);
        // With ao = 0 the division is skipped and as itself is the weight.
        return mixPixel<T>(b, s, ao > 0.0f ? as / ao : as, ao);
    } else if constexpr (M == LuminescentPremul) {
        // The layer colour is added unweighted by its alpha (kept as is); the
        // store saturates what exceeds 255.
        const Coverage<float> cov = coverageOf<T>(b, s, opacity);
        // k = 0 for ao = 0, so the layer term drops.
        const float k = cov.ao > 0.0f ? 1.0f / cov.ao : 0.0f;
        // Unlike the float path, ARGB_U8 also takes t = as/ao here (as when ao = 0).
        const float t = cov.ao > 0.0f ? cov.as * k : cov.as;
        // Raw layer bytes scaled by 1/ao are added to the backdrop weighted by 1 − t, then rounded
        // half up.
        return pack(makeBytes<T>([&](int c) { return storeByte((raw(s, c) * k + raw(b, c) * (1.0f - t)) + 0.5f); },
                                 roundFactorToByte(cov.ao)));
    } else if constexpr (M == Average) {
        return rounded(averageValue<float>);
    } else if constexpr (M == Negation) {
        return rounded(negationValue<float>);
    } else if constexpr (M == Reflect) {
        return channelOpComposite<T>(reflectChannel, b, s, opacity);
    } else if constexpr (M == Glow) {
        // Reflect with the pixels exchanged; B then carries the layer's alpha.
        Bytes blended = unpack(applyChannelOp<T>(reflectChannel, s, b));
        // applyChannelOp copied its second argument's alpha, here the backdrop's, so it is
        // replaced before compositeBlended reads it as the layer's alpha.
        blended.v[a] = s[a];
        return composite<T>(b, s, blended, opacity);
    } else if constexpr (M == Phoenix) {
        return channelOpComposite<T>(phoenixChannel, b, s, opacity);
    } else {
        // Only an M without a branch above, Behind among them, reaches this, and its instantiation
        // fails to compile.
        static_assert(M == Normal, "Behind has no step of its own: run Normal with the pixels exchanged");
    }
}

// ---------------------------------------------------------------------------
// Instances for the two 8-bit host types, and BGRA_U8, whose kernels call
// them for their scalar-style 1-pixel steps.

#define OV_INSTANTIATE_STEP(M, T) \
    template std::uint32_t blendPixel<T, BlendMode::M>(const std::uint8_t*, const std::uint8_t*, float);
// The header's mode table takes the address of blendPixel for each mode 0–40 and the definitions
// exist only here, so every step and helper needs an explicit instance per 8-bit type, or linking
// fails.
#define OV_INSTANTIATE_U8(T)                                                                                   \
    template std::uint32_t compositeBlended<T>(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*,  \
                                               float);                                                         \
    template std::uint32_t applyChannelOp<T>(ChannelOp, const std::uint8_t*, const std::uint8_t*);             \
    template std::uint32_t darkenPixel<T>(const std::uint8_t*, const std::uint8_t*, float);                    \
    template std::uint32_t lightenPixel<T>(const std::uint8_t*, const std::uint8_t*, float);                   \
    template std::uint32_t softLightPixel<T>(const std::uint8_t*, const std::uint8_t*, float);                 \
    template std::uint32_t classicColorBurnPixel<T>(const std::uint8_t*, const std::uint8_t*, float);          \
    template std::uint32_t classicColorDodgePixel<T>(const std::uint8_t*, const std::uint8_t*, float);         \
    template std::uint32_t classicDifferencePixel<T>(const std::uint8_t*, const std::uint8_t*, float);         \
    template std::uint32_t blendHue<T>(const std::uint8_t*, const std::uint8_t*);                              \
    template std::uint32_t blendSaturation<T>(const std::uint8_t*, const std::uint8_t*);                       \
    template std::uint32_t blendColor<T>(const std::uint8_t*, const std::uint8_t*);                            \
    template std::uint32_t blendLuminosity<T>(const std::uint8_t*, const std::uint8_t*);                       \
    OV_BLEND_FORMULA_MODES(OV_INSTANTIATE_STEP, T)

// Each type listed must satisfy BytePixel, that is appear in kHasBlendPixelSteps with 8-bit
// samples.
OV_INSTANTIATE_U8(PixelType::RGBA_U8)
OV_INSTANTIATE_U8(PixelType::ARGB_U8)
OV_INSTANTIATE_U8(PixelType::BGRA_U8)
#undef OV_INSTANTIATE_U8
#undef OV_INSTANTIATE_STEP

}  // namespace OV::Image
