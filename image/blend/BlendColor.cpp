/*
 * Computes the non-separable blend modes on one colour. Hue and saturation first build a colour
 * with one input's hue and the other's saturation through setSaturation. Every mode then adds one
 * amount to all channels so the colour's Lum100 equals the backdrop's (for luminosity, the
 * layer's). clipColor then pulls channels below 0 or above 1 back toward the colour's clip luma,
 * and the guard decides the result where a denominator is zero.
 */
#include "image/blend/BlendColor.h"

#include "image/blend/BlendMath.h"

namespace OV::Image::BlendColor {

using BlendMath::maxX86;
using BlendMath::minX86;

namespace {
float smallest(Rgb c) { return minX86(minX86(c.r, c.g), c.b); }
float largest(Rgb c) { return maxX86(maxX86(c.r, c.g), c.b); }
}  // namespace

float lum100(Rgb c) { return ((30.0f * c.r + 59.0f * c.g) + 11.0f * c.b) / 100.0f; }
float clipLuma(Rgb c) { return (0.3f * c.r + 0.59f * c.g) + 0.11f * c.b; }
float saturation(Rgb c) { return largest(c) - smallest(c); }

Rgb setSaturation(Rgb c, float t) {
    const float mx = largest(c);
    const float mn = smallest(c);
    // A grey, or any NaN, fails the test and gives black, which also keeps the division below from
    // dividing by zero.
    if (!(mx > mn)) return {0.0f, 0.0f, 0.0f};
    // The middle channel as min(max(min(r, g), b), max(r, g)): for (0.2, 0.8, 0.5) it is
    // min(max(0.2, 0.5), 0.8) = 0.5.
    const float mid = minX86(maxX86(minX86(c.r, c.g), c.b), maxX86(c.r, c.g));
    // Continuing that example with t = 0.3: m = 0.3 · 0.3 / 0.6 = 0.15, and G being largest with R
    // not above B gives (0, 0.3, 0.15).
    const float m = ((mid - mn) * t) / (mx - mn);
    if (c.r == mx) return c.g > c.b ? Rgb{t, m, 0.0f} : Rgb{t, 0.0f, m};
    if (c.g == mx) return c.r > c.b ? Rgb{m, t, 0.0f} : Rgb{0.0f, t, m};
    return c.r > c.g ? Rgb{m, 0.0f, t} : Rgb{0.0f, m, t};
}

Rgb clipColor(Rgb c, ClipGuard guard) {
    // L, n and x are taken once, from the colour as it enters.
    const float l = clipLuma(c);
    const float n = smallest(c);
    const float x = largest(c);
    if (n < 0.0f) {
        const float den = l - n;
        if (den == 0.0f) {
            const float v = guard == ClipGuard::LumaGrey ? l : 0.0f;
            c = {v, v, v};
        } else {
            c = {((c.r - l) * l) / den + l, ((c.g - l) * l) / den + l, ((c.b - l) * l) / den + l};
        }
    }
    if (x > 1.0f) {
        const float den = x - l;
        if (den == 0.0f && guard != ClipGuard::ZeroBelowUnguardedAbove) {
            c = {l, l, l};
        } else {
            const float up = 1.0f - l;
            c = {((c.r - l) * up) / den + l, ((c.g - l) * up) / den + l, ((c.b - l) * up) / den + l};
        }
    }
    return c;
}

Rgb shiftAndClip(Rgb c, float d, ClipGuard guard) { return clipColor({c.r + d, c.g + d, c.b + d}, guard); }

Rgb luminosity(Rgb backdrop, Rgb layer, ClipGuard guard) {
    return shiftAndClip(backdrop, lum100(layer) - lum100(backdrop), guard);
}
Rgb color(Rgb backdrop, Rgb layer, ClipGuard guard) {
    return shiftAndClip(layer, lum100(backdrop) - lum100(layer), guard);
}
Rgb saturation(Rgb backdrop, Rgb layer, ClipGuard guard) {
    const Rgb v = setSaturation(backdrop, saturation(layer));
    return shiftAndClip(v, lum100(backdrop) - lum100(v), guard);
}
Rgb hue(Rgb backdrop, Rgb layer, ClipGuard guard) {
    const Rgb v = setSaturation(layer, saturation(backdrop));
    return shiftAndClip(v, lum100(backdrop) - lum100(v), guard);
}

}  // namespace OV::Image::BlendColor
