#pragma once
// The blend modes of the blend operation and their names.
#include <cstdint>

namespace OV::Image {

// Signed 32-bit, as the render functions receive it; every value outside
// 0–41 renders as Normal and is named "Behind" (see blendModeName).
enum class BlendMode : std::int32_t {
    Normal = 0,
    Darken = 1,
    Multiply = 2,
    ColorBurn = 3,
    ClassicColorBurn = 4,
    LinearBurn = 5,
    DarkerColor = 6,
    Add = 7,
    Lighten = 8,
    Screen = 9,
    ColorDodge = 10,
    ClassicColorDodge = 11,
    LinearDodge = 12,
    LighterColor = 13,
    Overlay = 14,
    SoftLight = 15,
    HardLight = 16,
    LinearLight = 17,
    VividLight = 18,
    PinLight = 19,
    HardMix = 20,
    Difference = 21,
    ClassicDifference = 22,
    Exclusion = 23,
    Subtract = 24,
    Divide = 25,
    Hue = 26,
    Saturation = 27,
    Color = 28,
    Luminosity = 29,
    StencilAlpha = 30,
    StencilLuma = 31,
    SilhouetteAlpha = 32,
    SilhouetteLuma = 33,
    AlphaAdd = 34,
    LuminescentPremul = 35,
    Average = 36,
    Negation = 37,
    Reflect = 38,
    Glow = 39,
    Phoenix = 40,
    // Normal with the backdrop and the layer exchanged.
    Behind = 41,
};

inline constexpr int kBlendModeCount = 42;       // 0 "Normal" … 41 "Behind"
inline constexpr int kBlendFormulaCount = 41;    // modes with a formula of their own: 0–40

// The mode's name; "Behind" for 41 and for every value outside 0–40.
const char* blendModeName(std::int32_t mode) noexcept;

}  // namespace OV::Image
