// Worked examples of the float portable blend steps and their one-pixel
// helpers, on RGBA_F32 and ARGB_F32 (pixels written R, G, B, A).
#include <gtest/gtest.h>

#include <cmath>

#include "BlendTestSupport.h"

using namespace OV::Image;
using namespace OV::Image::BlendTest;
using enum BlendMode;

namespace {

template <class T> class BlendF32Examples : public ::testing::Test {};
struct RgbaF32 { static constexpr PixelType type = PixelType::RGBA_F32; };
struct ArgbF32 { static constexpr PixelType type = PixelType::ARGB_F32; };
using FloatTypes = ::testing::Types<RgbaF32, ArgbF32>;
TYPED_TEST_SUITE(BlendF32Examples, FloatTypes);

constexpr Rgbaf opaque(float r, float g, float b) { return {r, g, b, 1.0f}; }
constexpr Rgbaf grey(float v, float a = 1.0f) { return {v, v, v, a}; }

struct ExampleF {
    BlendMode mode;
    Rgbaf backdrop, layer;
    float opacity;
    Rgbaf expected;
    float tolerance;  // 0: bit for bit
};

void expectPixel(const Rgbaf& got, const Rgbaf& want, float tol, const char* what) {
    const float g[4] = {got.r, got.g, got.b, got.a};
    const float w[4] = {want.r, want.g, want.b, want.a};
    for (int i = 0; i < 4; ++i) {
        if (tol == 0.0f)
            EXPECT_TRUE(sameFloat(g[i], w[i])) << what << " channel " << i << ": " << g[i] << " vs " << w[i];
        else
            EXPECT_NEAR(g[i], w[i], tol) << what << " channel " << i;
    }
}

constexpr float kNear = 5e-3f;  // the worked examples give two or three decimals

constexpr ExampleF kExamples[] = {
    // Arithmetic modes: nothing clamped.
    {Add, grey(0.75f), grey(0.5f), 1, grey(1.25f), 0},
    {Subtract, grey(0.5f), grey(0.75f), 1, grey(-0.25f), 0},
    {Divide, grey(0.25f), grey(0.0f), 1, grey(0.0f), 0},
    {Divide, grey(0.25f), grey(-0.5f), 1, grey(-0.5f), 0},
    // Edge tests return out-of-range samples unchanged.
    {ColorBurn, grey(0.25f), grey(-0.5f), 1, grey(-0.5f), 0},
    {ColorBurn, grey(0.25f), grey(-0.25f), 1, grey(-0.25f), 0},
    {ColorBurn, grey(0.75f), grey(0.0f), 1, grey(0.0f), 0},
    {ColorDodge, grey(0.25f), grey(1.5f), 1, grey(1.5f), 0},
    {ColorDodge, grey(0.25f), grey(1.25f), 1, grey(1.25f), 0},
    {ColorDodge, grey(0.0f), grey(1.0f), 1, grey(1.0f), 0},
    {Reflect, grey(0.25f), grey(1.25f), 1, grey(1.25f), 0},
    {Glow, grey(1.25f), grey(0.25f), 1, grey(1.25f), 0},
    {HardMix, grey(0.7f), grey(0.6f), 1, grey(1.0f), 0},
    {HardMix, grey(0.3f), grey(0.6f), 1, grey(0.0f), 0},
    {HardMix, grey(0.25f), grey(0.125f), 1, grey(0.0f), 0},
    // b exactly 0.5 takes Overlay's second branch (B = s); s exactly 0.5 the
    // second branch of the light modes.
    {Overlay, grey(0.5f), grey(0.25f), 1, grey(0.25f), 0},
    {HardLight, grey(0.25f), grey(0.5f), 1, grey(0.25f), 0},
    {LinearLight, grey(0.25f), grey(0.5f), 1, grey(0.25f), 0},
    {PinLight, grey(0.75f), grey(0.5f), 1, grey(0.75f), 0},
    {VividLight, grey(0.25f), grey(0.5f), 1, grey(0.25f), 0},
    // Darken and Lighten: the backdrop alpha folds into the comparison.
    {Darken, kZeroF, grey(1.5f), 1, grey(1.0f), 0},
    {Darken, kZeroF, grey(0.5f, 0.5f), 1, grey(0.5f, 0.5f), 0},
    {Lighten, kZeroF, grey(-0.5f), 1, grey(0.0f), 0},
    {Darken, grey(1e-9f), grey(5e-10f), 1, grey(0.0f), 0},
    // SoftLight over the zero pixel blends the layer against mid-grey.
    {SoftLight, kZeroF, grey(0.0f), 1, grey(0.25f), 0},
    {SoftLight, kZeroF, grey(0.25f), 1, grey(0.375f), 0},
    {SoftLight, kZeroF, grey(1.0f), 1, grey(0.70710677f), 0},
    {SoftLight, opaque(0.5f, 0.2f, 0.8f), opaque(0.5f, 0.75f, 0.25f), 1, opaque(0.5f, 0.324f, 0.72f), 2e-3f},
    // Normal and the alpha modes
    {Normal, grey(0.4f, 0.5f), grey(0.9f), 0, grey(0.4f, 0.5f), 0},
    {AlphaAdd, {0.2f, 0.4f, 0.6f, 0.7f}, {0.8f, 0.4f, 0.0f, 0.6f}, 1, {0.56f, 0.4f, 0.24f, 1.0f}, 1e-6f},
    {LuminescentPremul, grey(100.0f / 255), grey(1.0f, 128.0f / 255), 1, grey(1.195f), 1e-3f},
    {LuminescentPremul, kZeroF, grey(0.3f, 0.6f), 1, grey(0.5f, 0.6f), 1e-6f},
    {StencilLuma, {0.1f, 0.2f, 0.3f, 0.8f}, grey(1.0f), 1, {0.1f, 0.2f, 0.3f, 0.8f}, 1e-6f},
    {StencilLuma, {0.1f, 0.2f, 0.3f, 0.8f}, grey(0.0f), 1, {0.1f, 0.2f, 0.3f, 0.0f}, 0},
    {SilhouetteAlpha, {0.1f, 0.2f, 0.3f, 0.8f}, grey(0.5f), 1, {0.1f, 0.2f, 0.3f, 0.0f}, 0},
    {StencilAlpha, kZeroF, grey(0.5f), 1, kZeroF, 0},
    {SilhouetteLuma, kZeroF, grey(0.5f), 1, kZeroF, 0},
    // Classic modes, alphas 128/255: unclamped.
    {ClassicColorBurn, grey(0.0f, 128.0f / 255), grey(0.0f, 128.0f / 255), 1, grey(-0.33f, 0.752f), kNear},
    {ClassicColorDodge, grey(1.0f, 128.0f / 255), grey(1.0f, 128.0f / 255), 1, grey(1.33f, 0.752f), kNear},
    {ClassicColorBurn, kZeroF, kZeroF, 1, grey(1.0f, 0.0f), 0},
    {ClassicColorDodge, kZeroF, kZeroF, 1, kZeroF, 0},
    {ClassicDifference, kZeroF, kZeroF, 1, kZeroF, 0},
    {ClassicColorBurn, kZeroF, opaque(0.0f, 0.5f, 1.0f), 1, opaque(0.0f, 1.0f, 1.0f), 0},
    {ClassicColorDodge, kZeroF, opaque(0.0f, 0.5f, 1.0f), 1, opaque(0.0f, 0.0f, 1.0f), 0},
    // Opacities that are not powers of two, bit for bit: ao = (ab + as) − ab·as
    // grouped as written, X multiplied by k = 1 / ao (a division by ao, or ao
    // grouped otherwise, moves a bit).
    {ClassicColorBurn, {0.2f, 0.2f, 0.8f, 0.35f}, {0.8f, 0.1f, 0.25f, 0.6f}, 0.6f,
     {0.483349085f, 0.290751398f, 0.835804105f, 0.584000051f}, 0},
    {ClassicColorDodge, {0.85f, 0.85f, 0.1f, 0.4f}, {0.65f, 1.0f, 0.6f, 0.15f}, 0.3f,
     {0.820245147f, 0.833772719f, 0.0962762833f, 0.426999986f}, 0},
    {ClassicDifference, {0.25f, 0.85f, 0.0f, 0.55f}, {0.3f, 0.4f, 0.25f, 0.4f}, 0.9f,
     {0.0414325893f, 0.454354018f, 0.126404509f, 0.711999953f}, 0},
    // Negative alphas or opacity: k = 1 (classic), t = as (composite).
    {ClassicDifference, grey(0.5f, 0.5f), grey(0.25f, 0.5f), -4, grey(0.75f, -0.5f), 0},
    {LuminescentPremul, grey(0.5f, 0.5f), grey(0.25f, 0.5f), -4, grey(1.5f, -0.5f), 0},
    {Multiply, grey(0.5f, 0.5f), grey(0.25f, 0.5f), -4, grey(1.125f, -0.5f), 0},
    // Colour modes
    {Hue, {0.2f, 0.5f, 0.8f, 0.7f}, {0.9f, 0.1f, 0.3f, 0.6f}, 0.5f, {0.4516f, 0.3870f, 0.6358f, 0.79f}, 1e-4f},
    {Hue, kZeroF, {0.9f, 0.1f, 0.3f, 0.6f}, 0.5f, {0.9f, 0.1f, 0.3f, 0.3f}, 0},
    {Saturation, kZeroF, {0.9f, 0.1f, 0.3f, 0.6f}, 0.5f, {0.9f, 0.1f, 0.3f, 0.3f}, 0},
    {Color, kZeroF, {0.9f, 0.1f, 0.3f, 0.6f}, 0.5f, {0.9f, 0.1f, 0.3f, 0.3f}, 0},
    {Luminosity, kZeroF, {0.9f, 0.1f, 0.3f, 0.6f}, 0.5f, {0.9f, 0.1f, 0.3f, 0.3f}, 0},
    {Luminosity, opaque(0.6f, 0.3f, 0.1f), opaque(0.9f, 0.2f, 0.4f), 1, opaque(0.66f, 0.36f, 0.16f), kNear},
    {Luminosity, opaque(0.6f, 0.3f, 0.1f), opaque(0.9f, 0.2f, 0.4f), 0.5f, opaque(0.63f, 0.33f, 0.13f), kNear},
    {Luminosity, grey(0.5f, 0.5f) /*colour below*/, grey(0.5f, 0.5f), 1, grey(0.5f, 0.75f), kNear},
    {Color, opaque(0.6f, 0.3f, 0.1f), opaque(0.9f, 0.2f, 0.4f), 1, opaque(0.84f, 0.14f, 0.34f), kNear},
    {Saturation, opaque(0.6f, 0.3f, 0.1f), opaque(0.9f, 0.2f, 0.4f), 1, opaque(0.69f, 0.27f, 0.0f), kNear},
    {Hue, opaque(0.6f, 0.3f, 0.1f), opaque(0.9f, 0.2f, 0.4f), 1, opaque(0.70f, 0.20f, 0.35f), kNear},
    {Color, grey(0.2f), opaque(1.0f, 0.0f, 0.0f), 1, opaque(2.0f / 3, 0.0f, 0.0f), 1e-6f},
    {Luminosity, opaque(1.0f, 0.0f, 0.0f), grey(0.2f), 1, opaque(2.0f / 3, 0.0f, 0.0f), 1e-6f},
    {Color, grey(0.8f), opaque(0.0f, 0.0f, 1.0f), 1, opaque(69.0f / 89, 69.0f / 89, 1.0f), 1e-6f},
    {Luminosity, opaque(0.0f, 0.0f, 1.0f), grey(0.8f), 1, opaque(69.0f / 89, 69.0f / 89, 1.0f), 1e-6f},
    {Color, grey(0.5f), opaque(1.5f, -0.5f, 0.5f), 1, opaque(0.85f, 0.31f, 0.58f), kNear},
    {Saturation, grey(0.5f), opaque(1.0f, 0.0f, 0.0f), 1, grey(0.5f), 1e-6f},
    {Hue, opaque(1.0f, 0.0f, 0.0f), grey(0.5f), 1, grey(0.3f), 1e-6f},
};

TYPED_TEST(BlendF32Examples, WorkedExamples) {
    constexpr PixelType T = TypeParam::type;
    for (const ExampleF& e : kExamples) {
        const Rgbaf got = blendF<T>(int(e.mode), e.backdrop, e.layer, e.opacity);
        expectPixel(got, e.expected, e.tolerance, blendModeName(int(e.mode)));
    }
}

// The colour functions on their own: blended colour with the layer's alpha as
// stored (backdrop (0.2, 0.5, 0.8), layer (0.9, 0.1, 0.3) with alpha 0.6).
TYPED_TEST(BlendF32Examples, ColourFunctions) {
    constexpr PixelType T = TypeParam::type;
    auto run = [](auto fn, Rgbaf b, Rgbaf s) {
        const auto pb = floatsOf<T>(b);
        const auto ps = floatsOf<T>(s);
        return rgbaOf<T>(fn(pb.data(), ps.data()));
    };
    const Rgbaf cb{0.2f, 0.5f, 0.8f, 0.25f};
    const Rgbaf cs{0.9f, 0.1f, 0.3f, 0.6f};
    const struct {
        Pixel4f (*fn)(const float*, const float*);
        Rgbaf backdrop, layer, expected;
    } cases[] = {
        {&blendHue<T>, cb, cs, {0.8465f, 0.2465f, 0.3965f, 0.6f}},
        {&blendSaturation<T>, cb, cs, {0.119f, 0.519f, 0.919f, 0.6f}},
        {&blendColor<T>, cb, cs, {0.981f, 0.181f, 0.381f, 0.6f}},
        {&blendLuminosity<T>, cb, cs, {0.119f, 0.419f, 0.719f, 0.6f}},
        {&blendHue<T>, cb, {0.8f, 0.8f, 0.2f, 0.6f}, {0.4978f, 0.4978f, 0.0f, 0.6f}},
        {&blendHue<T>, {0.9f, 0.1f, 0.3f, 1}, {0.4f, 0.4f, 0.4f, 0.5f}, {0.362f, 0.362f, 0.362f, 0.5f}},
        {&blendHue<T>, grey(0.2f), cs, {0.2f, 0.2f, 0.2f, 0.6f}},
        {&blendLuminosity<T>, {0.9f, 0.1f, 0.3f, 1}, {1, 1, 1, 0}, {1, 1, 1, 0}},
        {&blendColor<T>, grey(0.1f), {0, 0, 1, 1}, {0, 0, 0.909f, 1}},
        {&blendLuminosity<T>, opaque(1, 0, 0), {1, 1, 1, 0.5f}, {1, 1, 1, 0.5f}},
        {&blendLuminosity<T>, opaque(0, 0, 1), {0.5f, 0.5f, 0.5f, 0.5f}, {0.438f, 0.438f, 1.0f, 0.5f}},
    };
    for (const auto& c : cases) expectPixel(run(c.fn, c.backdrop, c.layer), c.expected, 1e-3f, "colour function");
    // The record's alpha is the layer's even for the zero pixel.
    EXPECT_EQ(run(&blendColor<T>, cb, kZeroF).a, 0.0f);
}

// ClipColor at its limits, bit for bit. A shifted colour that meets n = 0 or
// x = 1 exactly stays as it is (both tests are strict). A grey that the shift
// leaves a rounding step below 0 or above 1 makes a denominator 0: it becomes
// its luma grey (not 0, never 0/0). The pull above 1 uses the L and x of the
// shifted colour, not those the pull below 0 left.
TYPED_TEST(BlendF32Examples, ColourClipLimits) {
    constexpr PixelType T = TypeParam::type;
    const float g13 = 13 / 255.0f;
    const float g = 0.869590402f;
    const struct {
        Pixel4f (*fn)(const float*, const float*);
        Rgbaf backdrop, layer, expected;
    } cases[] = {
        {&blendSaturation<T>, opaque(1, 0, 1), opaque(0, 1, 243 / 255.0f), opaque(1, 0, 1)},
        {&blendSaturation<T>, opaque(1, 11 / 255.0f, 0), opaque(249 / 255.0f, 1, 0), opaque(1, 11 / 255.0f, 0)},
        {&blendLuminosity<T>, grey(g13), grey(0.0f, 0.5f), grey(-3.7252903e-09f, 0.5f)},
        {&blendLuminosity<T>, grey(g), grey(1.0f), grey(1.00000012f)},
        {&blendColor<T>, opaque(1, -0.25f, 1), opaque(1.25f, 0, 0), opaque(0.778750002f, 0.0412500203f, 0.0412500203f)},
    };
    for (const auto& c : cases) {
        const auto b = floatsOf<T>(c.backdrop), s = floatsOf<T>(c.layer);
        expectPixel(rgbaOf<T>(c.fn(b.data(), s.data())), c.expected, 0, "colour clip");
    }
}

TYPED_TEST(BlendF32Examples, CompositeBlended) {
    constexpr PixelType T = TypeParam::type;
    auto run = [](Rgbaf b, Rgbaf s, Rgbaf B, float opacity) {
        const auto pb = floatsOf<T>(b), ps = floatsOf<T>(s), pB = floatsOf<T>(B);
        return rgbaOf<T>(compositeBlended<T>(pb.data(), ps.data(), pB.data(), opacity));
    };
    // Over a transparent backdrop the layer colour shows, not B.
    expectPixel(run(grey(0.3f, 0.0f), {0.1f, 0.2f, 0.3f, 0.6f}, {0.9f, 0.9f, 0.9f, 0.6f}, 1),
                {0.1f, 0.2f, 0.3f, 0.6f}, 1e-7f, "transparent backdrop");
    expectPixel(run({0.1f, 0.2f, 0.3f, 0.0f}, grey(0.7f, 0.0f), grey(0.9f, 0.0f), 1), {0.1f, 0.2f, 0.3f, 0.0f}, 0,
                "both transparent");
    expectPixel(run({0.1f, 0.2f, 0.3f, 0.5f}, grey(0.7f), grey(0.9f), 0), {0.1f, 0.2f, 0.3f, 0.5f}, 0, "opacity 0");
    expectPixel(run(grey(0.2f), grey(0.7f, 0.5f), grey(0.6f, 0.5f), 1), grey(0.4f), 1e-7f, "half over opaque");
    // as comes from the blended record's alpha, not the layer pixel's.
    expectPixel(run(grey(0.2f), grey(0.7f, 0.0f), grey(0.6f, 0.5f), 1), grey(0.4f), 1e-7f, "record alpha");
    // Negative union alpha: r = as.
    expectPixel(run(grey(0.5f, 0.5f), grey(0.25f, 0.5f), grey(0.25f, 0.5f), -4), grey(1.0f, -0.5f), 0,
                "negative union");
}

// A tie or a NaN luma difference takes the layer colour: the result is then
// exactly the Normal composite, in both float types.
TYPED_TEST(BlendF32Examples, DarkerLighterColourTies) {
    constexpr PixelType T = TypeParam::type;
    const Rgbaf b{0.71119177f, 0.93644059f, 0.42210701f, 1};
    const Rgbaf s{0.71185184f, 0.93678123f, 0.41847977f, 1};
    const Rgbaf normal = blendF<T>(int(Normal), b, s, 1);
    expectPixel(blendF<T>(int(DarkerColor), b, s, 1), normal, 0, "DarkerColor near tie");
    expectPixel(blendF<T>(int(LighterColor), b, s, 1), normal, 0, "LighterColor near tie");
    const Rgbaf nanLayer{NAN, 0.5f, 0.5f, 1};
    const Rgbaf darker = blendF<T>(int(DarkerColor), grey(0.25f), nanLayer, 1);
    EXPECT_TRUE(std::isnan(darker.r));
    EXPECT_EQ(darker.g, 0.5f);
}

// A missing layer (zero pixel) leaves the backdrop in every mode but the
// stencils (alpha 0) and the classic modes over a transparent backdrop; the
// classic modes turn the weighted colour back with 1/ab, so to rounding.
TYPED_TEST(BlendF32Examples, LayerMissing) {
    constexpr PixelType T = TypeParam::type;
    for (const Rgbaf b : {Rgbaf{0.2f, 0.5f, 0.9f, 0.7f}, Rgbaf{0.8f, 0.1f, 0.4f, 1.0f}}) {
        for (int mode = 0; mode < kBlendModeCount; ++mode) {
            const Rgbaf out = blendF<T>(mode, b, kZeroF, 0.8f);
            if (mode == int(StencilAlpha) || mode == int(StencilLuma)) {
                expectPixel(out, {b.r, b.g, b.b, 0.0f}, 0, blendModeName(mode));
            } else if (mode == int(Behind)) {
                continue;  // the zero pixel is then the backdrop
            } else {
                const bool classic = mode == int(ClassicColorBurn) || mode == int(ClassicColorDodge) ||
                                     mode == int(ClassicDifference);
                expectPixel(out, b, classic ? 1e-6f : 0.0f, blendModeName(mode));
            }
        }
    }
    expectPixel(blendF<T>(int(ClassicColorBurn), grey(0.3f, 0.0f), kZeroF, 1), grey(1.0f, 0.0f), 0, "CCB");
    expectPixel(blendF<T>(int(ClassicColorDodge), grey(0.3f, 0.0f), kZeroF, 1), kZeroF, 0, "CCD");
    expectPixel(blendF<T>(int(ClassicDifference), grey(0.3f, 0.0f), kZeroF, 1), kZeroF, 0, "CD");
}

// A missing backdrop (zero pixel): the composited modes, Normal, Darken,
// Lighten, AlphaAdd and ClassicDifference give the layer colour with alpha
// as; SoftLight blends against mid-grey; LuminescentPremul gives s / as; the
// stencil and silhouette modes the zero pixel.
TYPED_TEST(BlendF32Examples, BackdropMissing) {
    constexpr PixelType T = TypeParam::type;
    const Rgbaf s{0.9f, 0.1f, 0.3f, 0.6f};
    const float as = 0.5f * 0.6f;
    const Rgbaf layerOut{s.r, s.g, s.b, as};
    for (int mode = 0; mode < kBlendFormulaCount; ++mode) {
        const Rgbaf out = blendF<T>(mode, kZeroF, s, 0.5f);
        const char* name = blendModeName(mode);
        switch (BlendMode(mode)) {
        case SoftLight:
            expectPixel(out, {0.5f + (1.8f - 1) * (std::sqrt(0.5f) - 0.5f), 0.25f + 0.05f, 0.25f + 0.15f, as},
                        1e-6f, name);
            break;
        case LuminescentPremul: expectPixel(out, {s.r / as, s.g / as, s.b / as, as}, 1e-6f, name); break;
        case ClassicColorBurn: expectPixel(out, {1, 1, 1, as}, 0, name); break;
        case ClassicColorDodge: expectPixel(out, {0, 0, 0, as}, 0, name); break;
        case ClassicDifference: expectPixel(out, layerOut, 1e-6f, name); break;
        case StencilAlpha:
        case StencilLuma:
        case SilhouetteAlpha:
        case SilhouetteLuma: expectPixel(out, kZeroF, 0, name); break;
        default: expectPixel(out, layerOut, 0, name); break;
        }
    }
}

TEST(SoftLightChannel, OutsideUnitRange) {
    EXPECT_EQ(BlendMath::softLightChannel(2.0f, 0.75f, 1.0f, 1.0f), 1.7071068f);
    EXPECT_EQ(BlendMath::softLightChannel(-1.0f, 0.75f, 1.0f, 1.0f), -16.5f);
    // c = 0.25 takes the root; the cubic gives the same value there.
    EXPECT_EQ(BlendMath::softLightChannel(0.25f, 1.0f, 1.0f, 1.0f), 0.5f);
    // s = 0.5 gives the folded backdrop.
    EXPECT_EQ(BlendMath::softLightChannel(0.3f, 0.5f, 1.0f, 1.0f), 0.3f);
}

}  // namespace
