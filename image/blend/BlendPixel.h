#pragma once
// One-pixel blend steps of the four host pixel types (RGBA_U8, ARGB_U8,
// RGBA_F32, ARGB_F32): for every mode the pure function of the backdrop
// pixel, the layer pixel and the opacity that the portable row drivers run
// for each pixel, and the named one-pixel helpers that the SIMD kernels of
// these types share with the portable path. The library-only types listed in
// kHasBlendPixelSteps reuse them for their kernels' scalar-style steps; the
// 15- and 16-bit types have helpers of the same names of their own (end of
// this file).
//
// Everything here except the two mode-table templates is out of line, in
// baseline translation units, so the instruction-set builds can call it
// without pulling a wider-compiled inline copy into baseline code.
//
// Pixels are passed by address (any alignment) in the type's memory order.
// 8-bit results come back as one 32-bit word holding the four bytes in memory
// order (byte i in bits 8i..8i+7); float results as four floats.
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "image/PixelType.h"
#include "image/blend/BlendMath.h"
#include "image/blend/BlendMode.h"

namespace OV::Image {

struct Pixel4f {
    float v[4];
};

template <PixelType T>
inline constexpr bool kHasPortableBlend = T == PixelType::RGBA_U8 || T == PixelType::ARGB_U8 ||
                                          T == PixelType::RGBA_F32 || T == PixelType::ARGB_F32;

template <PixelType T> using BlendSample = typename PixelTraits<T>::Sample;
template <PixelType T>
using BlendResult = std::conditional_t<PixelTraits<T>::sample == SampleType::U8, std::uint32_t, Pixel4f>;

// The types whose one-pixel steps exist: the host types (their portable
// path), and library-only types whose kernels call them for their
// scalar-style 1-pixel steps (these have no portable row drivers).
template <PixelType T>
inline constexpr bool kHasBlendPixelSteps =
    kHasPortableBlend<T> || T == PixelType::BGRA_U8 || T == PixelType::BGRA_F32;

// The 8-bit and the float steps are separate templates, each defined and
// instantiated in its own translation unit for its pixel types.
template <PixelType T> concept BytePixel = kHasBlendPixelSteps<T> && PixelTraits<T>::sample == SampleType::U8;
template <PixelType T> concept FloatPixel = kHasBlendPixelSteps<T> && PixelTraits<T>::sample == SampleType::F32;

// The per-pixel step of one mode: (backdrop, layer, opacity) -> result pixel.
template <PixelType T>
using BlendPixelFn = BlendResult<T> (*)(const BlendSample<T>* backdrop, const BlendSample<T>* layer, float opacity);

// Mode M (0–40) on one pair of pixels. Behind (41) has no step of its own: it
// is Normal with the two pixels exchanged (see blendPixelByMode).
template <PixelType T, BlendMode M>
    requires BytePixel<T>
std::uint32_t blendPixel(const std::uint8_t* backdrop, const std::uint8_t* layer, float opacity);
template <PixelType T, BlendMode M>
    requires FloatPixel<T>
Pixel4f blendPixel(const float* backdrop, const float* layer, float opacity);

// The step of a mode number: 1–40 their own, everything else Normal. The
// caller exchanges the pixels for 41.
template <PixelType T> BlendPixelFn<T> blendPixelFunction(std::int32_t mode) {
    static constexpr auto table = []<int... I>(std::integer_sequence<int, I...>) {
        return std::array<BlendPixelFn<T>, sizeof...(I)>{&blendPixel<T, static_cast<BlendMode>(I)>...};
    }(std::make_integer_sequence<int, kBlendFormulaCount>{});
    if (mode < 1 || mode >= kBlendFormulaCount) mode = 0;
    return table[static_cast<std::size_t>(mode)];
}

// Any mode number, Behind included: 41 runs Normal with the pixels exchanged;
// 0 and every value outside 1–41 run Normal.
template <PixelType T>
BlendResult<T> blendPixelByMode(std::int32_t mode, const BlendSample<T>* backdrop, const BlendSample<T>* layer,
                                float opacity) {
    if (mode == static_cast<std::int32_t>(BlendMode::Behind))
        return blendPixel<T, BlendMode::Normal>(layer, backdrop, opacity);
    return blendPixelFunction<T>(mode)(backdrop, layer, opacity);
}

// ---------------------------------------------------------------------------
// Named one-pixel helpers. B is the blended pixel: the mode's colour with the
// layer's alpha as stored (opacity not applied).

// Lays B over the backdrop: ab mixes B with the plain layer colour, the mix is
// laid over the backdrop with weight r; alpha ao. 8-bit: on the 0..255 scale,
// each byte stored as trunc(v + 0.5), saturated to 0..255; as is formed from
// B's alpha byte.
template <PixelType T>
    requires BytePixel<T>
std::uint32_t compositeBlended(const std::uint8_t* backdrop, const std::uint8_t* layer, const std::uint8_t* blended,
                               float opacity);
template <PixelType T>
    requires FloatPixel<T>
Pixel4f compositeBlended(const float* backdrop, const float* layer, const float* blended, float opacity);

// B.c = trunc(op(first.c / 255, second.c / 255)·255 + 0.5) saturated; B.A =
// the second pixel's alpha. Returns B as a word.
template <PixelType T>
    requires BytePixel<T>
std::uint32_t applyChannelOp(BlendMath::ChannelOp op, const std::uint8_t* first, const std::uint8_t* second);

// Darken, Lighten and SoftLight fold the backdrop alpha into their own rule
// and return the finished pixel. 8-bit Lighten works in byte units.
template <PixelType T>
    requires BytePixel<T>
std::uint32_t darkenPixel(const std::uint8_t* backdrop, const std::uint8_t* layer, float opacity);
template <PixelType T>
    requires FloatPixel<T>
Pixel4f darkenPixel(const float* backdrop, const float* layer, float opacity);
template <PixelType T>
    requires BytePixel<T>
std::uint32_t lightenPixel(const std::uint8_t* backdrop, const std::uint8_t* layer, float opacity);
template <PixelType T>
    requires FloatPixel<T>
Pixel4f lightenPixel(const float* backdrop, const float* layer, float opacity);
template <PixelType T>
    requires BytePixel<T>
std::uint32_t softLightPixel(const std::uint8_t* backdrop, const std::uint8_t* layer, float opacity);
template <PixelType T>
    requires FloatPixel<T>
Pixel4f softLightPixel(const float* backdrop, const float* layer, float opacity);
// The classic modes (8-bit: their as is (alpha / 255)·opacity, the quotient
// first); results saturate in the 8-bit store only.
template <PixelType T>
    requires BytePixel<T>
std::uint32_t classicColorBurnPixel(const std::uint8_t* backdrop, const std::uint8_t* layer, float opacity);
template <PixelType T>
    requires FloatPixel<T>
Pixel4f classicColorBurnPixel(const float* backdrop, const float* layer, float opacity);
template <PixelType T>
    requires BytePixel<T>
std::uint32_t classicColorDodgePixel(const std::uint8_t* backdrop, const std::uint8_t* layer, float opacity);
template <PixelType T>
    requires FloatPixel<T>
Pixel4f classicColorDodgePixel(const float* backdrop, const float* layer, float opacity);
template <PixelType T>
    requires BytePixel<T>
std::uint32_t classicDifferencePixel(const std::uint8_t* backdrop, const std::uint8_t* layer, float opacity);
template <PixelType T>
    requires FloatPixel<T>
Pixel4f classicDifferencePixel(const float* backdrop, const float* layer, float opacity);

// Blended pixels of the four colour modes: colour rounded to bytes for the
// 8-bit types, alpha the layer's as stored. Pass the result to
// compositeBlended.
template <PixelType T>
    requires BytePixel<T>
std::uint32_t blendHue(const std::uint8_t* backdrop, const std::uint8_t* layer);
template <PixelType T>
    requires FloatPixel<T>
Pixel4f blendHue(const float* backdrop, const float* layer);
template <PixelType T>
    requires BytePixel<T>
std::uint32_t blendSaturation(const std::uint8_t* backdrop, const std::uint8_t* layer);
template <PixelType T>
    requires FloatPixel<T>
Pixel4f blendSaturation(const float* backdrop, const float* layer);
template <PixelType T>
    requires BytePixel<T>
std::uint32_t blendColor(const std::uint8_t* backdrop, const std::uint8_t* layer);
template <PixelType T>
    requires FloatPixel<T>
Pixel4f blendColor(const float* backdrop, const float* layer);
template <PixelType T>
    requires BytePixel<T>
std::uint32_t blendLuminosity(const std::uint8_t* backdrop, const std::uint8_t* layer);
template <PixelType T>
    requires FloatPixel<T>
Pixel4f blendLuminosity(const float* backdrop, const float* layer);

// ---------------------------------------------------------------------------
// The 15- and 16-bit types have no portable path: these functions are the
// scalar-style 1-pixel steps of their kernels (defined with those steps, in
// BlendKernelSteps.cpp). Pixels are passed by address in the type's memory
// order; results come back as one 64-bit word holding the four samples in
// memory order (sample i in bits 16i..16i+15), each stored half up and
// saturated as the type's kernels store. The colour arithmetic runs on raw
// samples in compositeBlended and Lighten, on factors elsewhere.
template <PixelType T>
concept WordPixel = PixelTraits<T>::sample == SampleType::U15 || PixelTraits<T>::sample == SampleType::U16;

template <PixelType T>
    requires WordPixel<T>
std::uint64_t compositeBlended(const std::uint16_t* backdrop, const std::uint16_t* layer,
                               const std::uint16_t* blended, float opacity);
template <PixelType T>
    requires WordPixel<T>
std::uint64_t darkenPixel(const std::uint16_t* backdrop, const std::uint16_t* layer, float opacity);
template <PixelType T>
    requires WordPixel<T>
std::uint64_t lightenPixel(const std::uint16_t* backdrop, const std::uint16_t* layer, float opacity);
template <PixelType T>
    requires WordPixel<T>
std::uint64_t softLightPixel(const std::uint16_t* backdrop, const std::uint16_t* layer, float opacity);
// Blended pixels of the four colour modes: colour rounded to the sample grid,
// alpha the layer's as stored.
template <PixelType T>
    requires WordPixel<T>
std::uint64_t blendHue(const std::uint16_t* backdrop, const std::uint16_t* layer);
template <PixelType T>
    requires WordPixel<T>
std::uint64_t blendSaturation(const std::uint16_t* backdrop, const std::uint16_t* layer);
template <PixelType T>
    requires WordPixel<T>
std::uint64_t blendColor(const std::uint16_t* backdrop, const std::uint16_t* layer);
template <PixelType T>
    requires WordPixel<T>
std::uint64_t blendLuminosity(const std::uint16_t* backdrop, const std::uint16_t* layer);

// Applies X(mode name, arg) to the 41 modes with a step of their own (for the
// explicit instantiations of the steps).
#define OV_BLEND_FORMULA_MODES(X, arg)                                                                  \
    X(Normal, arg) X(Darken, arg) X(Multiply, arg) X(ColorBurn, arg) X(ClassicColorBurn, arg)           \
    X(LinearBurn, arg) X(DarkerColor, arg) X(Add, arg) X(Lighten, arg) X(Screen, arg)                   \
    X(ColorDodge, arg) X(ClassicColorDodge, arg) X(LinearDodge, arg) X(LighterColor, arg)               \
    X(Overlay, arg) X(SoftLight, arg) X(HardLight, arg) X(LinearLight, arg) X(VividLight, arg)          \
    X(PinLight, arg) X(HardMix, arg) X(Difference, arg) X(ClassicDifference, arg) X(Exclusion, arg)    \
    X(Subtract, arg) X(Divide, arg) X(Hue, arg) X(Saturation, arg) X(Color, arg) X(Luminosity, arg)    \
    X(StencilAlpha, arg) X(StencilLuma, arg) X(SilhouetteAlpha, arg) X(SilhouetteLuma, arg)             \
    X(AlphaAdd, arg) X(LuminescentPremul, arg) X(Average, arg) X(Negation, arg) X(Reflect, arg)         \
    X(Glow, arg) X(Phoenix, arg)

// 8-bit stores: trunc(v) of an already biased value, saturated to 0..255, NaN
// to 0 (never undefined behaviour, never wrapping).
std::uint8_t storeByte(float biased);
// trunc(x·255 + 0.5) saturated: a factor rounded half up to a byte.
std::uint8_t roundFactorToByte(float x);

}  // namespace OV::Image
