// Worked examples of the 8-bit portable blend steps and their one-pixel
// helpers, each run on RGBA_U8 and ARGB_U8 (pixels written R, G, B, A).
#include <gtest/gtest.h>

#include "BlendTestSupport.h"

using namespace OV::Image;
using namespace OV::Image::BlendTest;
using enum BlendMode;

namespace {

// One worked example: the mode, the backdrop and layer written R, G, B, A, the opacity, and the
// expected result, also R, G, B, A. blend8 moves both pixels into the tested type's memory order
// and reads the result back.
struct Example8 {
    BlendMode mode;
    Rgba8 backdrop, layer;
    float opacity;
    Rgba8 expected;
};

constexpr Rgba8 opaque(int r, int g, int b) { return {r, g, b, 255}; }
// Equal colour channels, opaque unless an alpha is given. Most single-channel examples use it so
// that one value stands for all three colour channels.
constexpr Rgba8 grey(int v, int a = 255) { return {v, v, v, a}; }

// Opaque pixels at opacity 1: the composite returns the blended byte B.
constexpr Example8 kOpaqueChannel[] = {
    // Darken, lighten and arithmetic modes
    {Add, grey(200), grey(100), 1, grey(255)},
    {Subtract, grey(3), grey(1), 1, grey(1)},
    {Subtract, grey(2), grey(1), 1, grey(1)},
    {Subtract, grey(255), grey(0), 1, grey(255)},
    {Subtract, grey(100), grey(200), 1, grey(0)},
    {Divide, grey(100), grey(200), 1, grey(127)},
    {Divide, grey(3), grey(5), 1, grey(152)},
    {Divide, grey(0), grey(0), 1, grey(0)},
    {Divide, grey(255), grey(0), 1, grey(0)},
    {Divide, grey(7), grey(7), 1, grey(255)},
    {Divide, grey(200), grey(1), 1, grey(255)},
    {Average, grey(0), grey(1), 1, grey(1)},
    {Average, grey(254), grey(255), 1, grey(255)},
    {LinearDodge, grey(128), grey(127), 1, grey(255)},
    {LinearDodge, grey(128), grey(128), 1, grey(255)},
    {LinearBurn, grey(128), grey(127), 1, grey(0)},
    {LinearBurn, grey(128), grey(128), 1, grey(1)},
    {LinearBurn, grey(255), grey(255), 1, grey(255)},
    {Phoenix, grey(77), grey(77), 1, grey(255)},
    {Phoenix, grey(0), grey(255), 1, grey(0)},
    {Phoenix, grey(10), grey(20), 1, grey(245)},
    {Negation, grey(255), grey(255), 1, grey(0)},
    {Negation, grey(0), grey(0), 1, grey(0)},
    {Negation, grey(128), grey(127), 1, grey(255)},
    {Screen, grey(128), grey(128), 1, grey(192)},
    {Darken, opaque(200, 50, 128), opaque(100, 150, 128), 1, opaque(100, 50, 128)},
    {Lighten, opaque(200, 50, 128), opaque(100, 150, 128), 1, opaque(200, 150, 128)},
    // Burn, dodge and light modes
    {ColorBurn, grey(255), grey(0), 1, grey(0)},
    {ColorBurn, grey(90), grey(0), 1, grey(0)},
    {ColorBurn, grey(255), grey(1), 1, grey(255)},
    {ColorBurn, grey(0), grey(255), 1, grey(0)},
    {ColorBurn, grey(200), grey(100), 1, grey(115)},
    {ColorDodge, grey(0), grey(255), 1, grey(255)},
    {ColorDodge, grey(100), grey(200), 1, grey(255)},
    {Reflect, grey(100), grey(200), 1, grey(182)},
    {Glow, grey(100), grey(200), 1, grey(255)},
    {Glow, grey(255), grey(0), 1, grey(255)},
    {VividLight, grey(100), grey(0), 1, grey(0)},
    {VividLight, grey(100), grey(64), 1, grey(0)},
    {VividLight, grey(100), grey(192), 1, grey(202)},
    {VividLight, grey(100), grey(255), 1, grey(255)},
    {PinLight, grey(100), grey(10), 1, grey(20)},
    {PinLight, grey(100), grey(100), 1, grey(100)},
    {PinLight, grey(100), grey(250), 1, grey(245)},
    {PinLight, grey(100), grey(0), 1, grey(0)},
    {PinLight, grey(100), grey(40), 1, grey(80)},
    {PinLight, grey(100), grey(127), 1, grey(100)},
    {PinLight, grey(100), grey(128), 1, grey(100)},
    {PinLight, grey(100), grey(200), 1, grey(145)},
    {PinLight, grey(100), grey(255), 1, grey(255)},
    {LinearLight, grey(100), grey(10), 1, grey(0)},
    {LinearLight, grey(100), grey(250), 1, grey(255)},
    {LinearLight, grey(100), grey(128), 1, grey(101)},
    {LinearLight, grey(100), grey(127), 1, grey(99)},
    {LinearLight, grey(100), grey(64), 1, grey(0)},
    {LinearLight, grey(200), grey(200), 1, grey(255)},
    {Overlay, grey(127), grey(200), 1, grey(199)},
    {Overlay, grey(128), grey(200), 1, grey(200)},
    {Overlay, grey(127), grey(255), 1, grey(254)},
    {Overlay, grey(128), grey(0), 1, grey(1)},
    {Overlay, grey(127), grey(0), 1, grey(0)},
    {Overlay, grey(200), grey(0), 1, grey(145)},
    {HardLight, grey(200), grey(127), 1, grey(199)},
    {HardLight, grey(200), grey(128), 1, grey(200)},
    {HardLight, grey(255), grey(127), 1, grey(254)},
    {HardLight, grey(0), grey(128), 1, grey(1)},
    {HardMix, grey(255), grey(0), 1, grey(0)},
    {HardMix, grey(0), grey(255), 1, grey(255)},
    {HardMix, grey(127), grey(128), 1, grey(255)},
    {HardMix, grey(128), grey(127), 1, grey(255)},
    {SoftLight, grey(64), grey(255), 1, grey(128)},
    {SoftLight, grey(32), grey(255), 1, grey(88)},
    {SoftLight, grey(0), grey(255), 1, grey(0)},
    {SoftLight, grey(255), grey(0), 1, grey(255)},
    {SoftLight, grey(64), grey(0), 1, grey(16)},
    {SoftLight, grey(63), grey(255), 1, grey(127)},
    {SoftLight, grey(128), grey(255), 1, grey(181)},
    // Difference, exclusion and classic modes
    {Difference, grey(200), grey(55), 1, grey(145)},
    {Difference, grey(55), grey(200), 1, grey(145)},
    {Exclusion, grey(255), grey(255), 1, grey(0)},
    {Exclusion, grey(255), grey(0), 1, grey(255)},
    {Exclusion, grey(0), grey(0), 1, grey(0)},
    {ClassicColorBurn, grey(180), grey(0), 1, grey(0)},
    {ClassicColorDodge, grey(30), grey(255), 1, grey(255)},
    {ClassicDifference, opaque(200, 10, 90), opaque(20, 100, 90), 1, opaque(180, 90, 0)},
};

// Alphas, opacity and missing pixels.
constexpr Example8 kComposite[] = {
    // Normal: 127.5 rounds up; so does 128.5 (half-even would give 128).
    {Normal, grey(0), grey(255), 0.5f, grey(128)},
    {Normal, grey(128), grey(129), 0.5f, grey(129)},
    {Normal, {10, 20, 30, 0}, {90, 80, 70, 128}, 1, {90, 80, 70, 128}},
    {Normal, {10, 20, 30, 0}, {90, 80, 70, 0}, 1, {10, 20, 30, 0}},
    {Normal, kZero8, kZero8, 1, kZero8},
    {Normal, {10, 20, 30, 40}, kZero8, 1, {10, 20, 30, 40}},
    {Behind, grey(0), grey(255), 0.5f, grey(128)},
    {Behind, {10, 20, 30, 255}, {90, 80, 70, 255}, 1, {10, 20, 30, 255}},
    // Alpha modes
    {StencilLuma, {10, 20, 30, 200}, grey(255), 1, {10, 20, 30, 200}},
    {StencilLuma, {10, 20, 30, 200}, grey(0), 1, {10, 20, 30, 0}},
    {SilhouetteAlpha, {10, 20, 30, 200}, {1, 2, 3, 255}, 1, {10, 20, 30, 0}},
    {SilhouetteAlpha, {10, 20, 30, 200}, {1, 2, 3, 255}, 0, {10, 20, 30, 200}},
    {StencilAlpha, {10, 20, 30, 200}, kZero8, 1, {10, 20, 30, 0}},
    {SilhouetteLuma, {10, 20, 30, 200}, kZero8, 1, {10, 20, 30, 200}},
    {StencilAlpha, kZero8, {1, 2, 3, 255}, 1, kZero8},
    {SilhouetteLuma, kZero8, {1, 2, 3, 255}, 1, kZero8},
    {AlphaAdd, {0, 50, 200, 153}, {100, 50, 0, 153}, 1, {60, 50, 80, 255}},
    {AlphaAdd, {10, 20, 30, 40}, kZero8, 1, {10, 20, 30, 40}},
    // The layer colour is added unscaled by its alpha: 304.8 saturates.
    {LuminescentPremul, grey(100), grey(255, 128), 1, grey(255)},
    {LuminescentPremul, {10, 20, 30, 40}, kZero8, 1, {10, 20, 30, 40}},
    // Darken and Lighten over a transparent backdrop take the layer.
    {Darken, {200, 50, 128, 0}, opaque(100, 150, 128), 1, opaque(100, 150, 128)},
    {Darken, {218, 207, 172, 34}, {252, 126, 148, 10}, 0.75f, {224, 192, 168, 41}},
    {Darken, grey(0, 128), grey(204), 1, grey(127)},
    {Darken, {200, 100, 50, 128}, {100, 150, 30, 128}, 1, {133, 133, 37, 192}},
    {Darken, {10, 20, 30, 0}, opaque(200, 100, 50), 1, opaque(200, 100, 50)},
    {DarkerColor, opaque(200, 0, 0), opaque(0, 100, 0), 1, opaque(0, 100, 0)},
    {DarkerColor, grey(0, 128), grey(200), 1, grey(100)},
    {ClassicColorBurn, {10, 20, 30, 0}, {40, 50, 60, 0}, 0, grey(255, 0)},
    {ClassicColorBurn, {10, 20, 30, 0}, {40, 50, 60, 0}, 0.5f, grey(255, 0)},
    {ClassicColorBurn, {10, 20, 30, 0}, {40, 50, 60, 0}, 1, grey(255, 0)},
    {ClassicDifference, {200, 50, 0, 128}, {50, 200, 0, 128}, 1, {100, 100, 0, 192}},
    {Difference, {200, 50, 0, 128}, {50, 200, 0, 128}, 1, {133, 133, 0, 192}},
    {Difference, {200, 100, 50, 0}, opaque(10, 20, 30), 0.5f, {10, 20, 30, 128}},
    // Lighten works in byte units.
    {Lighten, {100, 200, 50, 255}, grey(150), 1, {150, 200, 150, 255}},
    {Lighten, {100, 200, 50, 255}, grey(150), 0.5f, {125, 200, 100, 255}},
    {Lighten, grey(255, 128), grey(153), 1, grey(153)},
    {Lighten, {100, 200, 50, 0}, grey(150), 1, grey(150)},
    {Lighten, {100, 200, 50, 0}, grey(150), 0.5f, grey(150, 128)},
    {Lighten, {159, 17, 10, 255}, {34, 159, 163, 255}, 0.5f, {159, 88, 87, 255}},
    {Lighten, {20, 102, 92, 6}, {184, 189, 207, 255}, 0.5f, {180, 187, 204, 131}},
    {LuminescentPremul, grey(100, 200), {200, 100, 50, 0}, 0, {255, 228, 164, 200}},
    // SoftLight: the backdrop alpha acts only through c; rounded once.
    {SoftLight, {9, 99, 199, 0}, grey(255), 1, grey(180)},
    {SoftLight, {9, 99, 199, 0}, grey(0), 1, grey(64)},
    {SoftLight, {9, 99, 199, 0}, grey(128), 1, grey(128)},
    {SoftLight, kZero8, {0, 255, 128, 255}, 1, {64, 180, 128, 255}},
    {SoftLight, {10, 20, 30, 255}, {200, 100, 50, 0}, 1, {10, 20, 30, 255}},
    {SoftLight, {145, 234, 211, 0}, {37, 250, 196, 65}, 0.5f, {82, 178, 156, 33}},
    {SoftLight, grey(100, 128), {200, 50, 128, 255}, 2, {161, 67, 119, 255}},
    {SoftLight, {32, 128, 200, 255}, {200, 0, 100, 255}, 1, {64, 64, 191, 255}},
    {SoftLight, {32, 128, 200, 255}, {200, 0, 100, 255}, 0.5f, {48, 96, 195, 255}},
    {SoftLight, {0, 255, 64, 255}, {255, 0, 128, 255}, 1, {0, 255, 64, 255}},
    {SoftLight, {10, 200, 100, 0}, {255, 0, 128, 255}, 1, {180, 64, 128, 255}},
    {SoftLight, {10, 200, 100, 128}, {255, 0, 128, 255}, 1, {132, 105, 114, 255}},
    {SoftLight, {10, 200, 100, 0}, {255, 0, 128, 0}, 1, {10, 200, 100, 0}},
    {SoftLight, grey(154, 0), grey(235, 5), 0.5f, grey(172, 3)},
    {SoftLight, {10, 200, 100, 0}, {255, 0, 128, 255}, 2, {180, 64, 128, 255}},
    {SoftLight, kZero8, {100, 50, 25, 200}, 1, {114, 89, 76, 200}},
    {HardLight, {10, 200, 100, 0}, {255, 0, 128, 255}, 1, {255, 0, 128, 255}},
    // Glow's blended pixel carries the layer's alpha.
    {Glow, {10, 20, 30, 255}, {200, 100, 50, 0}, 1, {10, 20, 30, 255}},
    // Classic modes
    {ClassicColorBurn, grey(0, 128), grey(0, 128), 1, grey(0, 192)},
    {ClassicColorDodge, grey(255, 128), grey(255, 128), 1, grey(255, 192)},
    {ClassicColorBurn, kZero8, kZero8, 1, grey(255, 0)},
    {ClassicColorDodge, kZero8, kZero8, 1, kZero8},
    {ClassicDifference, kZero8, kZero8, 1, kZero8},
    {ClassicColorBurn, kZero8, opaque(0, 1, 254), 1, opaque(0, 255, 255)},
    {ClassicColorDodge, kZero8, opaque(255, 1, 254), 1, opaque(255, 0, 0)},
    {ClassicDifference, kZero8, opaque(7, 100, 254), 1, opaque(7, 100, 254)},
    {ClassicDifference, {128, 200, 50, 0}, {128, 50, 200, 0}, 1, kZero8},
    {ClassicColorBurn, {10, 20, 30, 0}, kZero8, 0, grey(255, 0)},
    {ClassicColorDodge, {10, 20, 30, 0}, {5, 5, 5, 255}, 0, kZero8},
    {ClassicColorDodge, {200, 100, 50, 128}, grey(100, 128), 1, {166, 83, 42, 192}},
    {ClassicColorDodge, {200, 100, 50, 0}, {100, 200, 254, 255}, 1, opaque(0, 0, 0)},
    {ClassicColorDodge, {200, 100, 50, 0}, grey(255), 1, grey(255)},
};

// Non-separable colour modes (their colour functions round B to bytes).
constexpr Example8 kColour[] = {
    {DarkerColor, opaque(10, 20, 30), opaque(30, 20, 10), 1, opaque(10, 20, 30)},
    {LighterColor, opaque(10, 20, 30), opaque(30, 20, 10), 1, opaque(30, 20, 10)},
    // Δ is exactly 0 in single precision: a tie takes the layer.
    {DarkerColor, grey(100), opaque(70, 105, 155), 1, opaque(70, 105, 155)},
    {LighterColor, grey(100), opaque(70, 105, 155), 1, opaque(70, 105, 155)},
    {DarkerColor, grey(100), opaque(71, 105, 155), 1, grey(100)},
    {DarkerColor, opaque(200, 100, 50), opaque(50, 100, 200), 1, opaque(50, 100, 200)},
    {LighterColor, opaque(200, 100, 50), opaque(50, 100, 200), 1, opaque(200, 100, 50)},
    {DarkerColor, opaque(200, 100, 50), {50, 100, 200, 128}, 1, opaque(125, 100, 125)},
    {DarkerColor, {200, 100, 50, 0}, {50, 100, 200, 128}, 1, {50, 100, 200, 128}},
    {LighterColor, opaque(10, 200, 10), grey(100), 1, opaque(10, 200, 10)},
    {LighterColor, {10, 200, 10, 128}, grey(100), 1, opaque(55, 150, 55)},
    {LighterColor, opaque(10, 200, 10), grey(200, 128), 1, opaque(105, 200, 105)},
    {LighterColor, opaque(182, 18, 214), opaque(152, 135, 156), 0.5f, opaque(167, 77, 185)},
    {Luminosity, opaque(255, 0, 0), grey(255), 1, grey(255)},
    {Color, grey(128), opaque(255, 0, 0), 1, opaque(255, 74, 74)},
    {Saturation, opaque(255, 0, 0), grey(128), 1, grey(77)},
    {Hue, grey(128), opaque(255, 0, 0), 1, grey(128)},
    {Hue, opaque(0, 0, 255), opaque(255, 0, 0), 1, opaque(94, 0, 0)},
    {Color, opaque(0, 0, 255), opaque(255, 0, 0), 1, opaque(94, 0, 0)},
    {Saturation, opaque(0, 0, 255), opaque(255, 0, 0), 1, opaque(0, 0, 255)},
    {Luminosity, opaque(0, 0, 255), opaque(255, 0, 0), 1, opaque(54, 54, 255)},
    {Hue, kZero8, {10, 200, 30, 200}, 1, {10, 200, 30, 200}},
    {Luminosity, {10, 20, 30, 77}, {200, 100, 50, 0}, 1, {10, 20, 30, 77}},
    {Hue, {10, 20, 30, 0}, {200, 100, 50, 0}, 1, {10, 20, 30, 0}},
    {Saturation, kZero8, {48, 21, 34, 255}, 1, {48, 21, 34, 255}},
    {Saturation, grey(0, 128), {48, 21, 34, 255}, 1, {24, 10, 17, 255}},
    {Luminosity, grey(193, 128), grey(0, 128), 1, grey(64, 192)},
    {Color, grey(0, 128), grey(193, 128), 1, grey(64, 192)},
    {Luminosity, opaque(255, 0, 0), opaque(0, 0, 255), 1, opaque(94, 0, 0)},
    {Luminosity, opaque(0, 0, 255), opaque(255, 255, 0), 1, opaque(223, 223, 255)},
    {Color, grey(0), opaque(90, 200, 10), 1, grey(0)},
    {Saturation, opaque(200, 100, 50), grey(128), 1, grey(125)},
    {Saturation, grey(100), opaque(255, 0, 0), 0.6f, grey(100)},
    {Hue, opaque(200, 100, 50), opaque(0, 0, 255), 1, opaque(108, 108, 255)},
    {Hue, grey(77), opaque(5, 200, 30), 0.3f, grey(77)},
    {Luminosity, opaque(200, 100, 50), opaque(0, 0, 255), 1, opaque(56, 19, 0)},
    {Hue, opaque(200, 100, 50), opaque(0, 255, 0), 1, opaque(36, 186, 36)},
    {Hue, opaque(200, 100, 50), grey(90), 1, grey(125)},
    {Saturation, opaque(255, 255, 0), opaque(10, 200, 100), 1, opaque(248, 248, 58)},
    {Color, {40, 200, 120, 128}, {250, 30, 60, 200}, 0.5f, {160, 122, 101, 178}},
    {Color, {11, 184, 212, 152}, {74, 135, 33, 84}, 1, {48, 170, 139, 186}},
};

// Rows where a neighbouring reading of a formula gives another byte.
// ClipColor's two tests are strict: these shifted colours meet n = 0 (and x =
// 1) exactly and stay as they are. The classic modes take as = (alpha /
// 255)·opacity, the quotient first, then ao = (ab + as) − ab·as, and multiply
// by k = 1 / ao; the composite takes as = (alpha·opacity) / 255, the product
// first. At these opacities (not powers of two) the other order, an as
// rounded to a byte, another grouping of ao or a division by ao each move a
// byte.
constexpr Example8 kLimitsAndOrders[] = {
    {Hue, opaque(0, 121, 15), opaque(106, 253, 99), 1, opaque(6, 121, 0)},
    {Saturation, opaque(101, 159, 99), opaque(197, 237, 12), 1, opaque(7, 225, 0)},
    {Saturation, opaque(85, 201, 81), opaque(0, 255, 235), 1, opaque(8, 255, 0)},
    {ClassicColorBurn, {204, 0, 206, 95}, {36, 45, 163, 154}, 0.7f, {208, 27, 221, 163}},
    {ClassicColorDodge, {252, 79, 189, 80}, {31, 254, 171, 87}, 0.6f, {178, 69, 151, 116}},
    {ClassicColorDodge, {113, 248, 45, 237}, {196, 33, 158, 66}, 0.7f, {129, 251, 50, 240}},
    {ClassicDifference, {222, 185, 165, 204}, {187, 94, 190, 168}, 0.3f, {168, 154, 112, 214}},
    {ClassicDifference, {197, 171, 187, 230}, {251, 70, 8, 68}, 0.9f, {127, 148, 180, 236}},
    {Difference, {91, 192, 9, 30}, {95, 59, 88, 153}, 0.9f, {85, 79, 80, 151}},
    {Exclusion, {24, 233, 36, 31}, {73, 44, 219, 155}, 0.3f, {56, 123, 152, 72}},
};

// Each test below runs once on RGBA_U8 and once on ARGB_U8. Since the tables are written R, G, B,
// A, the same expected pixel must come out of both memory orders, which checks that the blend
// steps honour each type's channel positions.
template <class T> class BlendU8Examples : public ::testing::Test {};
struct RgbaU8 { static constexpr PixelType type = PixelType::RGBA_U8; };
struct ArgbU8 { static constexpr PixelType type = PixelType::ARGB_U8; };
using ByteTypes = ::testing::Types<RgbaU8, ArgbU8>;
TYPED_TEST_SUITE(BlendU8Examples, ByteTypes);

// Runs every row of a table through blend8 and compares the whole pixel. The array reference keeps
// N, so one helper serves tables of any length. A failure names the mode through blendModeName and
// prints both inputs and the opacity.
template <PixelType T, std::size_t N> void expectExamples(const Example8 (&table)[N]) {
    for (const Example8& e : table) {
        // Rgba8's defaulted == compares all four ints; its operator<< prints the expected pixel
        // and the result on failure.
        EXPECT_EQ(blend8<T>(int(e.mode), e.backdrop, e.layer, e.opacity), e.expected)
            << blendModeName(int(e.mode)) << " backdrop " << e.backdrop << " layer " << e.layer << " opacity "
            << e.opacity;
    }
}

// Opaque inputs at opacity 1 isolate each mode's channel formula. Traced: Screen of 128 over 128
// is 255 − 127·127/255 ≈ 191.75, stored as 192. LinearDodge gives 128 + 127 = 255, while
// LinearBurn gives 128 + 127 − 255 = 0 and 128 + 128 − 255 = 1. Average of 254 and 255 is 254.5,
// rounded up to 255. Difference gives 145 with the inputs either way round.
TYPED_TEST(BlendU8Examples, OpaqueChannelValues) { expectExamples<TypeParam::type>(kOpaqueChannel); }
// Alpha, opacity and zero pixels; kZero8 stands for a position outside a source, where the driver
// reads the zero pixel. Traced: Lighten of (100, 200, 50) against grey 150 gives (150, 200, 150).
// At opacity 0.5 that lands halfway back to the backdrop, (125, 200, 100). Over an alpha-0
// backdrop at 0.5 the result is the layer's colour with alpha 127.5, rounded to 128.
TYPED_TEST(BlendU8Examples, AlphasOpacityAndMissingPixels) { expectExamples<TypeParam::type>(kComposite); }
// Non-separable modes. Traced: Luminosity of pure red under white takes white's full luminosity
// and gives white. Hue over a grey backdrop stays grey, because the backdrop's saturation is zero
// and the layer's hue has nothing to show through.
TYPED_TEST(BlendU8Examples, ColourModes) { expectExamples<TypeParam::type>(kColour); }
// Inputs chosen so that a nearby but different order of operations moves a byte. Any change to
// rounding, grouping, or the order of the classic modes' alpha terms must keep all ten rows.
TYPED_TEST(BlendU8Examples, LimitsAndOrders) { expectExamples<TypeParam::type>(kLimitsAndOrders); }

// Every opaque layer at opacity 1 replaces the backdrop in Normal; opacity 0,
// a transparent layer or a missing one leaves the backdrop as it was, in
// every mode but the stencils (and the classic modes over alpha 0).
// A coloured layer of alpha 0 still lifts LuminescentPremul, which adds the
// layer colour unweighted by its alpha.
TYPED_TEST(BlendU8Examples, LayerAbsentOrInvisibleLeavesBackdrop) {
    constexpr PixelType T = TypeParam::type;
    for (int a = 0; a < 256; ++a) {
        // Backdrop alpha runs through all 256 values, with colours that change alongside it; (a ·
        // 7) % 256 keeps the blue channel within a byte.
        const Rgba8 backdrop{a, 255 - a, (a * 7) % 256, a};
        // Normal with an opaque layer at opacity 1 must return the layer exactly, whatever the
        // backdrop's alpha.
        EXPECT_EQ(blend8<T>(0, backdrop, opaque(3, 4, 5), 1), opaque(3, 4, 5));
        for (int mode = 0; mode < kBlendFormulaCount; ++mode) {
            // The stencils scale the backdrop alpha by the layer: the composite table shows
            // StencilAlpha over kZero8 dropping alpha 200 to 0, so an absent layer doesn't leave
            // the backdrop as it was.
            if (mode == int(StencilAlpha) || mode == int(StencilLuma)) continue;
            const bool classic = mode == int(ClassicColorBurn) || mode == int(ClassicColorDodge) ||
                                 mode == int(ClassicDifference);
            // The classic modes over a backdrop of alpha 0 don't return that backdrop: the
            // composite table shows ClassicColorBurn giving grey(255, 0) and ClassicColorDodge
            // giving kZero8 from such a backdrop.
            if (classic && a == 0) continue;
            // A zero layer stands for a position outside the layer's bounds.
            EXPECT_EQ(blend8<T>(mode, backdrop, kZero8, 1), backdrop) << blendModeName(mode);
            // LuminescentPremul adds the layer colour unweighted: only a
            // black invisible layer leaves the backdrop.
            if (mode == int(LuminescentPremul)) continue;
            // A coloured layer with alpha 0 must count as absent in every mode that reaches this
            // point.
            EXPECT_EQ(blend8<T>(mode, backdrop, Rgba8{200, 100, 50, 0}, 1), backdrop) << blendModeName(mode);
            // An opaque layer at opacity 0 must also leave the backdrop unchanged, alpha included.
            EXPECT_EQ(blend8<T>(mode, backdrop, Rgba8{200, 100, 50, 255}, 0), backdrop) << blendModeName(mode);
        }
    }
}

// Outside the backdrop every mode that composites, Darken and Lighten give the
// layer's colour with alpha as.
TYPED_TEST(BlendU8Examples, BackdropMissingGivesLayer) {
    constexpr PixelType T = TypeParam::type;
    const BlendMode modes[] = {Normal,      Darken,     Multiply,  ColorBurn, LinearBurn, DarkerColor,  Add,
                               Lighten,     Screen,     ColorDodge, LinearDodge, LighterColor, Overlay, HardLight,
                               LinearLight, VividLight, PinLight,  HardMix,   Difference, Exclusion,    Subtract,
                               Divide,      Hue,        Saturation, Color,    Luminosity, Average,      Negation,
                               Reflect,     Glow,       Phoenix,   AlphaAdd,  ClassicDifference};
    // With a kZero8 backdrop standing for a position outside the backdrop, layer alpha 200 at
    // opacity 1 makes as = 200, so the whole layer pixel must come back unchanged.
    const Rgba8 layer{10, 200, 30, 200};
    for (BlendMode m : modes) EXPECT_EQ(blend8<T>(int(m), kZero8, layer, 1), layer) << blendModeName(int(m));
    // At opacity 0.5 the colour stays the layer's, while alpha becomes 255 · 0.5 = 127.5, rounded
    // up to 128.
    EXPECT_EQ(blend8<T>(int(Add), kZero8, Rgba8{100, 200, 254, 255}, 0.5f), (Rgba8{100, 200, 254, 128}));
}

// Every colour channel comes out as the lambda's constant, so the inputs' colours don't matter,
// and alpha comes out as the layer's, 99. The byte is the value times 255 rounded to nearest:
// 0.002 · 255 = 0.51 gives 1, and 0.001 · 255 = 0.255 gives 0.
TYPED_TEST(BlendU8Examples, ChannelOpRoundsHalfUp) {
    constexpr PixelType T = TypeParam::type;
    // bytesOf places the channels in T's memory order, so the constant reaches the colour channels
    // of either layout alike.
    const auto b = bytesOf<T>({1, 2, 3, 4});
    const auto s = bytesOf<T>({5, 6, 7, 99});
    EXPECT_EQ(rgbaOf<T>(applyChannelOp<T>([](float, float) { return 0.002f; }, b.data(), s.data())),
              (Rgba8{1, 1, 1, 99}));
    EXPECT_EQ(rgbaOf<T>(applyChannelOp<T>([](float, float) { return 0.001f; }, b.data(), s.data())),
              (Rgba8{0, 0, 0, 99}));
    // Values outside 0..1 saturate instead of wrapping.
    EXPECT_EQ(rgbaOf<T>(applyChannelOp<T>([](float, float) { return 1.5f; }, b.data(), s.data())),
              (Rgba8{255, 255, 255, 99}));
    EXPECT_EQ(rgbaOf<T>(applyChannelOp<T>([](float, float) { return -0.25f; }, b.data(), s.data())),
              (Rgba8{0, 0, 0, 99}));
}

// Opacity above 1 saturates every store (never keeps the low 8 bits).
TYPED_TEST(BlendU8Examples, OpacityAboveOneSaturates) {
    // A half-transparent backdrop under an opaque layer at opacity 2, over modes 0 to
    // kBlendModeCount − 1. Every mode except the stencils and silhouettes must give alpha 255,
    // where a store that kept only the low 8 bits would give a wrapped value.
    constexpr PixelType T = TypeParam::type;
    for (int mode = 0; mode < kBlendModeCount; ++mode) {
        const Rgba8 out = blend8<T>(mode, Rgba8{100, 100, 100, 128}, Rgba8{200, 50, 128, 255}, 2);
        if (mode == int(StencilAlpha) || mode == int(StencilLuma) || mode == int(SilhouetteAlpha) ||
            mode == int(SilhouetteLuma))
            continue;
        if (mode == int(Behind)) {
            EXPECT_EQ(out.a, 255) << blendModeName(mode);
            continue;
        }
        EXPECT_EQ(out.a, 255) << blendModeName(mode);
    }
    // Normal at opacity 2 over black: a layer weight of 2 takes the mix to 0 + 2·255 = 510, which
    // saturates to 255.
    EXPECT_EQ(blend8<T>(int(Normal), grey(0), grey(255), 2), grey(255));
    // StencilAlpha at opacity 2 keeps the colour at 9, while alpha 200 doubled to 400 saturates to
    // 255.
    EXPECT_EQ(blend8<T>(int(StencilAlpha), grey(9, 200), grey(9, 255), 2), grey(9, 255));
}

TEST(BlendStoreByte, SaturatesAndTruncates) {
    const struct {
        float in;
        int out;
    } cases[] = {{0.0f, 0},      {0.999f, 0},  {1.0f, 1},         {127.5f, 127},    {128.5f, 128},
                 {254.99f, 254}, {255.0f, 255}, {510.0f, 255},    {1e30f, 255},     {-1.5f, 0},
                 {-1e30f, 0},    {NAN, 0},     {INFINITY, 255},   {-INFINITY, 0}};
    for (const auto& c : cases) EXPECT_EQ(storeByte(c.in), c.out) << c.in;
    EXPECT_EQ(roundFactorToByte(127.5f / 255.0f), 128);
    EXPECT_EQ(roundFactorToByte(1.5f), 255);
    EXPECT_EQ(roundFactorToByte(-0.25f), 0);
}

}  // namespace
