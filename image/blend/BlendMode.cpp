/*
 * Maps a blend mode number to its display name through a fixed table, with one name for every
 * number outside the table.
 */
#include "image/blend/BlendMode.h"

namespace OV::Image {

namespace {
// The position in this table is the mode number. For example, 15 is SoftLight, 6 DarkerColor, and
// 26–35 run Hue to LuminescentPremul.
constexpr const char* kNames[kBlendFormulaCount] = {
    "Normal",          "Darken",           "Multiply",          "ColorBurn",
    "ClassicColorBurn", "LinearBurn",      "DarkerColor",       "Add",
    "Lighten",         "Screen",           "ColorDodge",        "ClassicColorDodge",
    "LinearDodge",     "LighterColor",     "Overlay",           "SoftLight",
    "HardLight",       "LinearLight",      "VividLight",        "PinLight",
    "HardMix",         "Difference",       "ClassicDifference", "Exclusion",
    "Subtract",        "Divide",           "Hue",               "Saturation",
    "Color",           "Luminosity",       "StencilAlpha",      "StencilLuma",
    "SilhouetteAlpha", "SilhouetteLuma",   "AlphaAdd",          "LuminescentPremul",
    "Average",         "Negation",         "Reflect",           "Glow",
    "Phoenix",
};
}  // namespace

const char* blendModeName(std::int32_t mode) noexcept {
    // A negative mode or one at or past kBlendFormulaCount returns "Behind" rather than indexing
    // outside the table.
    if (mode < 0 || mode >= kBlendFormulaCount) return "Behind";
    return kNames[mode];
}

}  // namespace OV::Image
