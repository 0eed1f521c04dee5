// Opaque pixels against a double-precision model of the W3C Compositing and
// Blending formulas: within one step (8-bit) or 1e-5 (float).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "BlendTestSupport.h"

using namespace OV::Image;
using namespace OV::Image::BlendTest;
using enum BlendMode;

namespace {

struct C3 {
    double r, g, b;
};

// The weights sum to 1.0, so a gray (v, v, v) has luminosity v. For example, pure red (1, 0, 0)
// gives 0.3.
double lum(C3 c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }
// Pulls every channel toward the luminosity l by one common factor, so l is unchanged. The low
// branch lifts a negative minimum to 0, and the high branch pulls a maximum above 1 down to 1.
C3 clipColor(C3 c) {
    const double l = lum(c);
    const double n = std::min({c.r, c.g, c.b});
    const double x = std::max({c.r, c.g, c.b});
    auto low = [&](double v) { return l + (v - l) * l / (l - n); };
    auto high = [&](double v) { return l + (v - l) * (1 - l) / (x - l); };
    if (n < 0) c = {low(c.r), low(c.g), low(c.b)};
    if (x > 1) c = {high(c.r), high(c.g), high(c.b)};
    return c;
}
C3 setLum(C3 c, double l) {
    const double d = l - lum(c);
    return clipColor({c.r + d, c.g + d, c.b + d});
}
double sat(C3 c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }
// Sorting pointers rather than values lets the writes land back in the original channels. For
// example, (0.2, 0.5, 0.8) with s = 0.3 becomes (0, 0.15, 0.3): mid = 0.3 × 0.3 / 0.6. A gray
// input becomes all zeros.
C3 setSat(C3 c, double s) {
    double* ch[3] = {&c.r, &c.g, &c.b};
    std::sort(ch, ch + 3, [](double* a, double* b) { return *a < *b; });
    double& mn = *ch[0];
    double& mid = *ch[1];
    double& mx = *ch[2];
    if (mx > mn) {
        mid = (mid - mn) * s / (mx - mn);
        mx = s;
    } else {
        mid = mx = 0;
    }
    mn = 0;
    return c;
}

double separable(BlendMode m, double b, double s) {
    // Overlay below is this same function with its arguments exchanged.
    auto hardLight = [](double b, double s) { return s <= 0.5 ? b * 2 * s : 1 - (1 - b) * (1 - (2 * s - 1)); };
    switch (m) {
    case Normal: return s;
    case Multiply: return b * s;
    case Screen: return b + s - b * s;
    case Overlay: return hardLight(s, b);
    case HardLight: return hardLight(b, s);
    case Difference: return std::fabs(b - s);
    case Exclusion: return b + s - 2 * b * s;
    // Modes without a model here give NaN, which fails every ASSERT_NEAR. Only the modes in kModes
    // reach this function.
    default: return NAN;
    }
}

C3 model(BlendMode m, C3 b, C3 s) {
    switch (m) {
    // Takes the source's hue, rescaled to the backdrop's saturation and then shifted to the
    // backdrop's luminosity.
    case Hue: return setLum(setSat(s, sat(b)), lum(b));
    case Saturation: return setLum(setSat(b, sat(s)), lum(b));
    case Color: return setLum(s, lum(b));
    case Luminosity: return setLum(b, lum(s));
    default: return {separable(m, b.r, s.r), separable(m, b.g, s.g), separable(m, b.b, s.b)};
    }
}

constexpr BlendMode kModes[] = {Normal,    Multiply,   Screen, Overlay,    HardLight, Difference,
                                Exclusion, Hue,        Saturation, Color, Luminosity};

template <PixelType T> void checkBytes() {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> byte(0, 255);
    for (BlendMode m : kModes) {
        for (int i = 0; i < 20000; ++i) {
            const Rgba8 b{byte(rng), byte(rng), byte(rng), 255};
            const Rgba8 s{byte(rng), byte(rng), byte(rng), 255};
            const Rgba8 out = blend8<T>(int(m), b, s, 1.0f);
            const C3 want = model(m, {b.r / 255.0, b.g / 255.0, b.b / 255.0}, {s.r / 255.0, s.g / 255.0, s.b / 255.0});
            ASSERT_EQ(out.a, 255);
            // The model works in 0–1 and is scaled by 255 here, so a tolerance of 1.0 is one 8-bit
            // step.
            ASSERT_NEAR(out.r, want.r * 255, 1.0) << blendModeName(int(m)) << " " << b << " " << s;
            ASSERT_NEAR(out.g, want.g * 255, 1.0) << blendModeName(int(m)) << " " << b << " " << s;
            ASSERT_NEAR(out.b, want.b * 255, 1.0) << blendModeName(int(m)) << " " << b << " " << s;
        }
    }
}

template <PixelType T> void checkFloats() {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (BlendMode m : kModes) {
        for (int i = 0; i < 20000; ++i) {
            const Rgbaf b{unit(rng), unit(rng), unit(rng), 1.0f};
            const Rgbaf s{unit(rng), unit(rng), unit(rng), 1.0f};
            const Rgbaf out = blendF<T>(int(m), b, s, 1.0f);
            const C3 want = model(m, {b.r, b.g, b.b}, {s.r, s.g, s.b});
            // Opaque float inputs must give exactly 1.0 alpha. The colour channels may drift by at
            // most 1e-5 from the double-precision model.
            ASSERT_EQ(out.a, 1.0f);
            ASSERT_NEAR(out.r, want.r, 1e-5) << blendModeName(int(m));
            ASSERT_NEAR(out.g, want.g, 1e-5) << blendModeName(int(m));
            ASSERT_NEAR(out.b, want.b, 1e-5) << blendModeName(int(m));
        }
    }
}

// RGBA and ARGB of each depth replay the same seeded inputs, so only the memory order of the
// samples differs between them.
TEST(BlendReference, RgbaU8) { checkBytes<PixelType::RGBA_U8>(); }
TEST(BlendReference, ArgbU8) { checkBytes<PixelType::ARGB_U8>(); }
TEST(BlendReference, RgbaF32) { checkFloats<PixelType::RGBA_F32>(); }
TEST(BlendReference, ArgbF32) { checkFloats<PixelType::ARGB_F32>(); }

}  // namespace
