#pragma once
// Hue, saturation, colour and luminosity of the non-separable blend modes, on
// one colour as three single-precision channels (factors for 8-bit pixels,
// stored floats otherwise). The luma shift uses Lum100, ((30·R + 59·G) + 11·B)
// / 100; the clip toward the luma uses (0.3·R + 0.59·G) + 0.11·B.
namespace OV::Image {

// What ClipColor does where a denominator is exactly zero (a grey that
// rounding left just outside 0..1; the formulas would give 0/0 there). One
// rule per kernel family and step; the names say what each side gets.
enum class ClipGuard {
    // Below 0 every channel becomes 0; above 1 the formula runs unguarded (the
    // 4-pixel step of the 8-bit kernels).
    ZeroBelowUnguardedAbove,
    // Below 0 every channel becomes 0, above 1 the colour's luma (the 8-bit
    // one-pixel functions; BGRA_U16's and ARGB_U16's kernels, both steps).
    ZeroBelowLumaAbove,
    // Every channel becomes the colour's luma on either side (the float types,
    // RGBA_U16 and the 15-bit types).
    LumaGrey,
};

}  // namespace OV::Image

namespace OV::Image::BlendColor {

struct Rgb {
    float r, g, b;
};

float lum100(Rgb c);
float clipLuma(Rgb c);
// Largest minus smallest channel.
float saturation(Rgb c);
// Gives c the saturation t; a grey gives black. Of two equal largest channels
// the first in the order R, G, B takes t, the other the middle value.
Rgb setSaturation(Rgb c, float t);
// Adds d to every channel, then pulls the colour back toward its luma.
Rgb shiftAndClip(Rgb c, float d, ClipGuard guard);
Rgb clipColor(Rgb c, ClipGuard guard);

Rgb hue(Rgb backdrop, Rgb layer, ClipGuard guard);
Rgb saturation(Rgb backdrop, Rgb layer, ClipGuard guard);
Rgb color(Rgb backdrop, Rgb layer, ClipGuard guard);
Rgb luminosity(Rgb backdrop, Rgb layer, ClipGuard guard);

}  // namespace OV::Image::BlendColor
