// The worked examples of the 8-bit blend kernels, as data: every build, the
// three 8-bit types, the 4-pixel step (aligned and unaligned sources) and the
// 1-pixel step. Pixels are written (R, G, B, A) and laid out in each type's
// memory order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/blend/BlendKernelTestSupport.h"

namespace OV::Image {
namespace {

using namespace BlendTest;

using Example = KernelExample<Rgba8>;

// Builds a grey: the same value in R, G and B, with alpha defaulting to 255. So grey(v) is an
// opaque grey, and grey(v, 0) is a fully transparent one whose colour bytes still reach any mode
// that reads them.
constexpr Rgba8 grey(int v, int a = 255) { return {v, v, v, a}; }
// The same result on both steps.
constexpr Example same(std::int32_t mode, Rgba8 b, Rgba8 s, float o, Rgba8 r) { return {mode, b, s, o, r, r}; }

// Shared examples in (R, G, B, A) notation, run by the tests below on all three 8-bit orders, so
// each value here constrains RGBA_U8, ARGB_U8 and BGRA_U8 alike. Each entry is mode, backdrop,
// top, opacity, the 4-pixel result, then the 1-pixel result. The mode is a raw integer, and a
// group comment names the modes the group covers, not one per entry in order. Example: mode 0,
// opaque black under opaque white at opacity 0.5, gives 255·0.5 = 127.5, stored as 128 on both
// steps, like the 0.5 row of kConversions.
const Example kExamples[] = {
    // Normal, Multiply, Screen, Add, Subtract, Average.
    same(0, grey(0), grey(255), 0.5f, {128, 128, 128, 255}),
    same(0, grey(0, 0), grey(255), 0.5f, {255, 255, 255, 128}),
    same(7, grey(200), grey(100), 1.0f, grey(255)),
    same(24, grey(100), grey(200), 1.0f, grey(0)),
    same(2, grey(128, 128), {255, 0, 128, 128}, 1.0f, {170, 43, 107, 192}),
    same(36, grey(0), grey(3), 1.0f, grey(2)),
    same(36, grey(0), grey(1), 1.0f, grey(0)),
    same(36, grey(254), grey(255), 1.0f, grey(254)),
    same(36, grey(100), grey(101), 1.0f, grey(101)),
    // LinearBurn, LinearDodge, Difference, Exclusion, Negation, Phoenix.
    same(5, {200, 100, 50, 255}, grey(100), 1.0f, {45, 0, 0, 255}),
    same(12, {200, 100, 50, 255}, grey(100), 1.0f, {255, 200, 150, 255}),
    same(21, {200, 100, 50, 255}, grey(100), 1.0f, {100, 0, 50, 255}),
    same(23, {200, 100, 50, 255}, grey(100), 1.0f, {143, 122, 111, 255}),
    same(37, {200, 100, 50, 255}, grey(100), 1.0f, {210, 200, 150, 255}),
    same(40, {200, 100, 50, 255}, grey(100), 1.0f, {155, 255, 205, 255}),
    same(5, {200, 100, 50, 255}, grey(100, 128), 1.0f, {122, 50, 25, 255}),
    same(12, {200, 100, 50, 255}, grey(100, 128), 1.0f, {228, 150, 100, 255}),
    same(21, {200, 100, 50, 255}, grey(100, 128), 1.0f, {150, 50, 50, 255}),
    same(23, {200, 100, 50, 255}, grey(100, 128), 1.0f, {171, 111, 81, 255}),
    same(37, {200, 100, 50, 255}, grey(100, 128), 1.0f, {205, 150, 100, 255}),
    same(40, {200, 100, 50, 255}, grey(100, 128), 1.0f, {177, 178, 128, 255}),
    same(5, {200, 100, 50, 128}, grey(100), 0.5f, {115, 67, 50, 192}),
    same(12, {200, 100, 50, 128}, grey(100), 0.5f, {185, 133, 100, 192}),
    same(21, {200, 100, 50, 128}, grey(100), 0.5f, {133, 67, 67, 192}),
    same(23, {200, 100, 50, 128}, grey(100), 0.5f, {148, 107, 87, 192}),
    same(37, {200, 100, 50, 128}, grey(100), 0.5f, {170, 133, 100, 192}),
    same(40, {200, 100, 50, 128}, grey(100), 0.5f, {152, 152, 118, 192}),
    same(5, {200, 100, 50, 0}, {100, 150, 250, 200}, 1.0f, {100, 150, 250, 200}),
    same(23, {200, 100, 50, 0}, {100, 150, 250, 200}, 1.0f, {100, 150, 250, 200}),
    same(40, {200, 100, 50, 0}, {100, 150, 250, 200}, 1.0f, {100, 150, 250, 200}),
    // ColorBurn, ColorDodge, VividLight, HardMix, Reflect, Glow (opaque, one
    // sample in all three channels: backdrop, top → result).
    same(3, grey(255), grey(0), 1.0f, grey(0)),
    same(3, grey(100), grey(200), 1.0f, grey(57)),
    same(3, grey(200), grey(200), 1.0f, grey(185)),
    same(3, grey(10), grey(250), 1.0f, grey(5)),
    same(10, grey(0), grey(255), 1.0f, grey(255)),
    same(10, grey(50), grey(100), 1.0f, grey(82)),
    same(10, grey(200), grey(50), 1.0f, grey(249)),
    same(10, grey(180), grey(60), 1.0f, grey(235)),
    same(18, grey(128), grey(64), 1.0f, grey(2)),
    same(18, grey(100), grey(200), 1.0f, grey(232)),
    same(18, grey(30), grey(220), 1.0f, grey(109)),
    same(18, grey(140), grey(90), 1.0f, grey(92)),
    same(20, grey(255), grey(0), 1.0f, grey(0)),
    same(20, grey(0), grey(255), 1.0f, grey(255)),
    same(20, grey(127), grey(128), 1.0f, grey(255)),
    same(20, grey(100), grey(100), 1.0f, grey(0)),
    same(20, grey(100), grey(200), 1.0f, grey(255)),
    same(38, grey(0), grey(255), 1.0f, grey(255)),
    same(38, grey(50), grey(100), 1.0f, grey(16)),
    same(38, grey(128), grey(64), 1.0f, grey(86)),
    same(38, grey(180), grey(60), 1.0f, grey(166)),
    same(39, grey(255), grey(0), 1.0f, grey(255)),
    same(39, grey(100), grey(50), 1.0f, grey(16)),
    same(39, grey(64), grey(128), 1.0f, grey(86)),
    same(39, grey(60), grey(180), 1.0f, grey(166)),
    same(10, {60, 120, 200, 101}, {200, 100, 30, 255}, 0.5f, {176, 133, 134, 178}),
    same(38, {60, 120, 200, 255}, {200, 100, 30, 255}, 0.25f, {61, 113, 194, 255}),
    // Overlay, HardLight, LinearLight, PinLight, SoftLight.
    same(14, grey(127), grey(255), 1.0f, grey(254)),
    same(14, grey(128), grey(0), 1.0f, grey(1)),
    same(14, grey(127), grey(0), 1.0f, grey(0)),
    same(14, grey(200), grey(0), 1.0f, grey(145)),
    same(16, grey(255), grey(127), 1.0f, grey(254)),
    same(16, grey(0), grey(128), 1.0f, grey(1)),
    same(17, grey(100), grey(128), 1.0f, grey(101)),
    same(17, grey(100), grey(127), 1.0f, grey(99)),
    same(17, grey(100), grey(64), 1.0f, grey(0)),
    same(17, grey(200), grey(200), 1.0f, grey(255)),
    same(19, grey(100), grey(0), 1.0f, grey(0)),
    same(19, grey(100), grey(40), 1.0f, grey(80)),
    same(19, grey(100), grey(127), 1.0f, grey(100)),
    same(19, grey(100), grey(128), 1.0f, grey(100)),
    same(19, grey(100), grey(200), 1.0f, grey(145)),
    same(19, grey(100), grey(255), 1.0f, grey(255)),
    same(15, grey(0), grey(255), 1.0f, grey(0)),
    same(15, grey(255), grey(0), 1.0f, grey(255)),
    same(15, grey(64), grey(0), 1.0f, grey(16)),
    same(15, grey(63), grey(255), 1.0f, grey(127)),
    same(15, grey(64), grey(255), 1.0f, grey(128)),
    same(15, grey(128), grey(255), 1.0f, grey(181)),
    same(15, grey(0, 0), {0, 255, 128, 255}, 1.0f, {64, 180, 128, 255}),
    same(14, {145, 234, 211, 0}, {37, 250, 196, 65}, 0.5f, {37, 250, 196, 32}),
    {15, {145, 234, 211, 0}, {37, 250, 196, 65}, 0.5f, {82, 178, 156, 32}, {82, 178, 156, 33}},
    same(15, grey(100, 128), {200, 50, 128, 255}, 2.0f, {161, 67, 119, 255}),
    // Darken, Lighten, the classic modes, Divide.
    {1, {218, 207, 172, 34}, {252, 126, 148, 10}, 0.75f, {224, 192, 168, 40}, {224, 192, 168, 41}},
    same(4, grey(0, 128), grey(0, 128), 1.0f, {0, 0, 0, 192}),
    same(11, grey(255, 128), grey(255, 128), 1.0f, {255, 255, 255, 192}),
    same(25, grey(255), grey(255), 1.0f, grey(255)),
    same(4, {10, 20, 30, 0}, {200, 100, 50, 0}, 1.0f, {255, 255, 255, 0}),
    same(11, {10, 20, 30, 0}, {200, 100, 50, 0}, 1.0f, {0, 0, 0, 0}),
    same(22, {10, 20, 30, 0}, {200, 100, 50, 0}, 1.0f, {0, 0, 0, 0}),
    same(1, grey(90), grey(200), 1.0f, grey(90)),
    same(8, grey(90), grey(200), 1.0f, grey(200)),
    same(22, grey(90), grey(200), 1.0f, grey(110)),
    // DarkerColor, LighterColor, Hue, Saturation, Color, Luminosity.
    same(29, {10, 20, 30, 77}, {200, 100, 50, 0}, 1.0f, {10, 20, 30, 77}),
    same(29, {10, 20, 30, 0}, {200, 100, 50, 0}, 1.0f, {10, 20, 30, 0}),
    same(27, {0, 0, 0, 0}, {48, 21, 34, 255}, 1.0f, {48, 21, 34, 255}),
    same(27, {0, 0, 0, 128}, {48, 21, 34, 255}, 1.0f, {24, 10, 17, 255}),
    same(29, grey(193, 128), grey(0, 128), 1.0f, {64, 64, 64, 192}),
    same(28, grey(0, 128), grey(193, 128), 1.0f, {64, 64, 64, 192}),
    same(29, {255, 0, 0, 255}, {0, 0, 255, 255}, 1.0f, {94, 0, 0, 255}),
    same(29, {255, 0, 0, 255}, grey(255), 1.0f, grey(255)),
    same(29, {0, 0, 255, 255}, {255, 255, 0, 255}, 1.0f, {223, 223, 255, 255}),
    same(28, grey(128), {255, 0, 0, 255}, 1.0f, {255, 74, 74, 255}),
    same(27, {200, 100, 50, 255}, grey(128), 1.0f, {125, 125, 125, 255}),
    same(27, grey(100), {255, 0, 0, 255}, 1.0f, grey(100)),
    same(26, {200, 100, 50, 255}, {0, 0, 255, 255}, 1.0f, {108, 108, 255, 255}),
    same(6, {200, 100, 50, 255}, {50, 100, 200, 255}, 1.0f, {50, 100, 200, 255}),
    same(13, {200, 100, 50, 255}, {50, 100, 200, 255}, 1.0f, {200, 100, 50, 255}),
    same(6, {200, 100, 50, 255}, {50, 100, 200, 128}, 1.0f, {125, 100, 125, 255}),
    same(6, {200, 100, 50, 0}, {50, 100, 200, 128}, 1.0f, {50, 100, 200, 128}),
    // Stencil, silhouette and alpha modes.
    same(31, grey(90, 255), grey(255), 1.0f, grey(90, 255)),
    same(31, grey(90, 128), grey(255), 1.0f, grey(90, 128)),
    same(31, grey(90), grey(0), 1.0f, grey(90, 0)),
    same(31, grey(90), {0, 255, 0, 255}, 1.0f, grey(90, 150)),
    same(31, grey(90), {0, 0, 255, 255}, 1.0f, grey(90, 28)),
    {31, grey(90), {255, 0, 0, 255}, 1.0f, grey(90, 76), grey(90, 77)},
    {30, grey(90, 1), grey(0, 255), 0.5f, grey(90, 0), grey(90, 1)},
    same(32, {1, 2, 3, 200}, grey(0, 0), 1.0f, {1, 2, 3, 200}),
    same(32, {1, 2, 3, 200}, grey(0, 255), 1.0f, {1, 2, 3, 0}),
    same(33, {1, 2, 3, 200}, grey(255), 1.0f, {1, 2, 3, 0}),
    same(33, {1, 2, 3, 200}, grey(0), 1.0f, {1, 2, 3, 200}),
    same(34, {0, 0, 0, 0}, {200, 100, 50, 128}, 1.0f, {200, 100, 50, 128}),
    same(34, {10, 20, 30, 128}, {200, 100, 50, 128}, 1.0f, {105, 60, 40, 255}),
    same(34, {10, 20, 30, 100}, {200, 100, 50, 100}, 1.0f, {105, 60, 40, 200}),
    same(34, {10, 20, 30, 0}, {200, 100, 50, 0}, 1.0f, {10, 20, 30, 0}),
    same(35, {0, 0, 0, 0}, {200, 100, 50, 128}, 1.0f, {255, 199, 100, 128}),
    same(35, grey(100, 128), grey(100, 128), 1.0f, {166, 166, 166, 192}),
    same(35, {10, 20, 30, 255}, {200, 100, 50, 255}, 1.0f, {200, 100, 50, 255}),
    same(35, {10, 20, 30, 255}, {200, 100, 50, 255}, 0.0f, {210, 120, 80, 255}),
    // Rare pixels where a plausible misreading of the order of operations
    // moves a byte (found by searching the input space; random pixels almost
    // never meet them). SoftLight's lower product: ((1 − c)·c)·(1 − u) in the
    // 4-pixel step, (1 − c)·((1 − u)·c) in the 1-pixel step; each grouping
    // read the other way flips these bytes.
    {15, grey(62, 201), grey(7), 1.0f, grey(26), grey(25)},
    {15, grey(116, 141), grey(40), 1.0f, grey(77), grey(78)},
    // Hue under a grey top and Saturation over a grey backdrop: the 4-pixel
    // SetSat of a grey gives the saturation in every channel (0 would give
    // 148 and 65).
    {26, {246, 121, 21, 255}, grey(195), 1.0f, grey(147), grey(148)},
    same(27, grey(47, 170), {73, 179, 121, 170}, 1.0f, {54, 80, 66, 227}),
    // DarkerColor and LighterColor on a luma difference that is 0 in exact
    // arithmetic: the 4-pixel step sums it B, G, R and takes the top colour
    // (summed R, G, B it would take the backdrop's); the 1-pixel step sums
    // raw byte differences R, G, B.
    same(6, {251, 0, 0, 255}, {0, 106, 116, 255}, 1.0f, {0, 106, 116, 255}),
    {13, {255, 0, 0, 255}, {0, 92, 202, 255}, 1.0f, {0, 92, 202, 255}, {255, 0, 0, 255}},
    // ClassicColorBurn multiplies by k = 1/ao (dividing by ao gives 232).
    same(4, {23, 183, 94, 25}, {94, 116, 242, 79}, 1.0f, {180, 233, 213, 96}),
    // StencilLuma's 4-pixel luma is summed B, G, R (R, G, B gives 23).
    {31, {14, 2, 12, 255}, {2, 14, 124, 255}, 1.0f, {14, 2, 12, 22}, {14, 2, 12, 23}},
};

// ARGB_U8's own worked examples, written (alpha, red, green, blue).
constexpr Rgba8 argb(int a, int r, int g, int b) { return {r, g, b, a}; }
// Builds exactly what same() builds, under a second name used by the ARGB table so it reads in its
// own notation.
constexpr Example sameArgb(std::int32_t mode, Rgba8 b, Rgba8 s, float o, Rgba8 r) { return {mode, b, s, o, r, r}; }
// Shorthand for an opaque case at opacity 1 with one value in all three colour channels, taken as
// backdrop then top. For example, opaqueGrey(36, 100, 200, 150) is grey 100 under grey 200, which
// averages to 150 on both steps. layerOver below takes its two samples in the reverse order.
constexpr Example opaqueGrey(std::int32_t mode, int b, int s, int r) { return same(mode, grey(b), grey(s), 1.0f, grey(r)); }

// Written (alpha, red, green, blue) through argb(), which reorders into Rgba8's (R, G, B, A)
// fields, so these rows run unchanged on every type. Mode 41 appears only in example tables, since
// checkSharedEdges stops at 40. Example: mode 0, opaque (0, 128, 255) under top (255, 0, 64) at
// alpha 128, gives (128, 64, 159). Each channel moves 128/255 of the way: 0 + 255·0.502 = 128, 128
// − 128·0.502 = 63.75 → 64, 255 − 191·0.502 = 159.1 → 159.
const Example kArgbExamples[] = {
    // Pixel frame and Normal.
    sameArgb(0, argb(255, 0, 128, 255), argb(128, 255, 0, 64), 1.0f, argb(255, 128, 64, 159)),
    sameArgb(0, argb(255, 10, 20, 30), argb(255, 200, 100, 50), 1.0f, argb(255, 200, 100, 50)),
    sameArgb(0, argb(255, 10, 20, 30), argb(255, 200, 100, 50), 0.0f, argb(255, 10, 20, 30)),
    sameArgb(0, argb(0, 10, 20, 30), argb(0, 200, 100, 50), 1.0f, argb(0, 10, 20, 30)),
    sameArgb(0, argb(0, 10, 20, 30), argb(77, 200, 100, 50), 1.0f, argb(77, 200, 100, 50)),
    sameArgb(0, argb(255, 0, 0, 0), argb(255, 1, 5, 9), 0.5f, argb(255, 0, 2, 4)),
    sameArgb(0, argb(128, 100, 100, 100), argb(255, 200, 50, 150), 2.0f, argb(255, 234, 33, 167)),
    sameArgb(41, argb(128, 100, 100, 100), argb(200, 1, 2, 3), 0.0f, argb(200, 1, 2, 3)),
    sameArgb(41, argb(255, 100, 100, 100), argb(200, 1, 2, 3), 1.0f, argb(255, 100, 100, 100)),
    // Darkening modes.
    sameArgb(1, argb(128, 0, 0, 0), argb(255, 204, 204, 204), 1.0f, argb(255, 127, 127, 127)),
    sameArgb(1, argb(128, 200, 100, 50), argb(128, 100, 150, 30), 1.0f, argb(192, 133, 133, 37)),
    sameArgb(1, argb(0, 10, 20, 30), argb(255, 200, 100, 50), 1.0f, argb(255, 200, 100, 50)),
    sameArgb(2, argb(128, 200, 100, 50), argb(200, 100, 150, 30), 1.0f, argb(228, 103, 104, 22)),
    sameArgb(3, argb(255, 255, 128, 0), argb(255, 0, 0, 0), 1.0f, argb(255, 0, 0, 0)),
    sameArgb(3, argb(255, 255, 128, 64), argb(255, 128, 128, 128), 1.0f, argb(255, 255, 2, 0)),
    sameArgb(3, argb(200, 50, 100, 150), argb(255, 60, 120, 0), 0.5f, argb(228, 29, 58, 66)),
    sameArgb(4, argb(0, 10, 20, 30), argb(0, 40, 50, 60), 0.0f, argb(0, 255, 255, 255)),
    sameArgb(4, argb(0, 10, 20, 30), argb(0, 40, 50, 60), 0.6f, argb(0, 255, 255, 255)),
    sameArgb(4, argb(0, 10, 20, 30), argb(0, 40, 50, 60), 1.0f, argb(0, 255, 255, 255)),
    sameArgb(4, argb(230, 0, 0, 0), argb(128, 0, 0, 0), 1.0f, argb(243, 0, 0, 0)),
    sameArgb(4, argb(128, 100, 100, 100), argb(255, 0, 128, 255), 1.0f, argb(255, 0, 100, 177)),
    sameArgb(4, argb(200, 50, 100, 150), argb(100, 60, 120, 180), 1.0f, argb(222, 0, 78, 148)),
    sameArgb(5, argb(255, 100, 200, 255), argb(255, 100, 100, 100), 1.0f, argb(255, 0, 45, 100)),
    sameArgb(5, argb(255, 200, 150, 100), argb(128, 100, 100, 100), 0.5f, argb(255, 161, 112, 75)),
    sameArgb(6, argb(255, 200, 0, 0), argb(255, 0, 100, 0), 1.0f, argb(255, 0, 100, 0)),
    sameArgb(6, argb(128, 0, 0, 0), argb(255, 200, 200, 200), 1.0f, argb(255, 100, 100, 100)),
    {6, argb(255, 0, 100, 30), argb(255, 11, 100, 0), 1.0f, argb(255, 11, 100, 0), argb(255, 0, 100, 30)},
    // Lightening modes.
    sameArgb(7, argb(255, 200, 100, 0), argb(255, 100, 100, 100), 1.0f, argb(255, 255, 200, 100)),
    sameArgb(7, argb(255, 200, 200, 200), argb(128, 100, 100, 100), 1.0f, argb(255, 250, 250, 250)),
    sameArgb(12, argb(255, 200, 200, 200), argb(128, 100, 100, 100), 1.0f, argb(255, 228, 228, 228)),
    sameArgb(12, argb(255, 200, 100, 0), argb(255, 100, 100, 100), 1.0f, argb(255, 255, 200, 100)),
    sameArgb(8, argb(255, 100, 200, 50), argb(255, 150, 150, 150), 1.0f, argb(255, 150, 200, 150)),
    sameArgb(8, argb(255, 100, 200, 50), argb(255, 150, 150, 150), 0.5f, argb(255, 125, 200, 100)),
    sameArgb(8, argb(128, 255, 255, 255), argb(255, 153, 153, 153), 1.0f, argb(255, 153, 153, 153)),
    sameArgb(8, argb(0, 100, 200, 50), argb(255, 150, 150, 150), 1.0f, argb(255, 150, 150, 150)),
    sameArgb(8, argb(0, 100, 200, 50), argb(255, 150, 150, 150), 0.5f, argb(128, 150, 150, 150)),
    sameArgb(9, argb(255, 128, 0, 255), argb(255, 128, 100, 0), 1.0f, argb(255, 192, 100, 255)),
    sameArgb(10, argb(255, 0, 100, 200), argb(255, 255, 128, 64), 1.0f, argb(255, 255, 201, 255)),
    sameArgb(10, argb(255, 0, 0, 0), argb(255, 255, 254, 0), 1.0f, argb(255, 255, 0, 0)),
    sameArgb(11, argb(128, 200, 100, 50), argb(128, 100, 100, 100), 1.0f, argb(192, 166, 83, 42)),
    sameArgb(11, argb(0, 200, 100, 50), argb(255, 100, 200, 254), 1.0f, argb(255, 0, 0, 0)),
    sameArgb(11, argb(0, 200, 100, 50), argb(255, 255, 255, 255), 1.0f, argb(255, 255, 255, 255)),
    sameArgb(11, argb(128, 255, 255, 255), argb(128, 255, 255, 255), 1.0f, argb(192, 255, 255, 255)),
    sameArgb(11, argb(77, 200, 100, 50), argb(0, 1, 2, 3), 1.0f, argb(77, 200, 100, 50)),
    sameArgb(11, argb(77, 200, 100, 50), argb(255, 1, 2, 3), 0.0f, argb(77, 200, 100, 50)),
    sameArgb(13, argb(255, 10, 200, 10), argb(255, 100, 100, 100), 1.0f, argb(255, 10, 200, 10)),
    sameArgb(13, argb(128, 10, 200, 10), argb(255, 100, 100, 100), 1.0f, argb(255, 55, 150, 55)),
    sameArgb(13, argb(255, 10, 200, 10), argb(128, 200, 200, 200), 1.0f, argb(255, 105, 200, 105)),
    {13, argb(255, 101, 93, 218), argb(255, 86, 101, 216), 1.0f, argb(255, 86, 101, 216), argb(255, 101, 93, 218)},
    {8, argb(255, 159, 17, 10), argb(255, 34, 159, 163), 0.5f, argb(255, 159, 88, 86), argb(255, 159, 88, 87)},
    {8, argb(6, 20, 102, 92), argb(255, 184, 189, 207), 0.5f, argb(130, 0, 0, 0), argb(131, 0, 0, 0), true},
    {13, argb(255, 182, 18, 214), argb(255, 152, 135, 156), 0.5f, argb(255, 167, 76, 185), argb(255, 167, 77, 185)},
    sameArgb(11, argb(0, 10, 20, 30), argb(0, 200, 100, 50), 1.0f, argb(0, 0, 0, 0)),
    sameArgb(7, argb(0, 10, 20, 30), argb(0, 200, 100, 50), 1.0f, argb(0, 10, 20, 30)),
    sameArgb(7, argb(0, 0, 0, 0), argb(255, 100, 200, 254), 1.0f, argb(255, 100, 200, 254)),
    // Contrast modes.
    sameArgb(14, argb(255, 64, 127, 128), argb(255, 200, 127, 128), 1.0f, argb(255, 100, 127, 128)),
    sameArgb(14, argb(255, 200, 0, 255), argb(255, 64, 128, 0), 1.0f, argb(255, 173, 0, 255)),
    sameArgb(16, argb(255, 200, 127, 128), argb(255, 64, 127, 128), 1.0f, argb(255, 100, 127, 128)),
    sameArgb(16, argb(255, 64, 128, 0), argb(255, 200, 0, 255), 1.0f, argb(255, 173, 0, 255)),
    sameArgb(16, argb(128, 200, 127, 128), argb(255, 64, 127, 128), 0.5f, argb(192, 122, 127, 128)),
    sameArgb(17, argb(255, 100, 200, 100), argb(255, 50, 200, 128), 1.0f, argb(255, 0, 255, 101)),
    sameArgb(17, argb(255, 0, 255, 128), argb(255, 127, 128, 64), 1.0f, argb(255, 0, 255, 1)),
    sameArgb(18, argb(255, 255, 0, 200), argb(255, 0, 255, 100), 1.0f, argb(255, 0, 255, 185)),
    sameArgb(18, argb(255, 100, 128, 0), argb(255, 200, 127, 128), 1.0f, argb(255, 232, 128, 0)),
    sameArgb(19, argb(255, 200, 50, 100), argb(255, 50, 200, 100), 1.0f, argb(255, 100, 145, 100)),
    sameArgb(19, argb(255, 0, 255, 128), argb(255, 127, 128, 255), 1.0f, argb(255, 0, 255, 255)),
    sameArgb(20, argb(255, 160, 160, 255), argb(255, 95, 94, 0), 1.0f, argb(255, 255, 0, 0)),
    sameArgb(20, argb(255, 0, 100, 127), argb(255, 255, 154, 128), 1.0f, argb(255, 255, 0, 255)),
    sameArgb(15, argb(255, 32, 128, 200), argb(255, 200, 0, 100), 1.0f, argb(255, 64, 64, 191)),
    sameArgb(15, argb(255, 32, 128, 200), argb(255, 200, 0, 100), 0.5f, argb(255, 48, 96, 195)),
    sameArgb(15, argb(255, 0, 255, 64), argb(255, 255, 0, 128), 1.0f, argb(255, 0, 255, 64)),
    sameArgb(15, argb(0, 10, 200, 100), argb(255, 255, 0, 128), 1.0f, argb(255, 180, 64, 128)),
    sameArgb(16, argb(0, 10, 200, 100), argb(255, 255, 0, 128), 1.0f, argb(255, 255, 0, 128)),
    sameArgb(15, argb(128, 10, 200, 100), argb(255, 255, 0, 128), 1.0f, argb(255, 132, 105, 114)),
    sameArgb(15, argb(0, 10, 200, 100), argb(0, 255, 0, 128), 1.0f, argb(0, 10, 200, 100)),
    sameArgb(15, argb(77, 10, 200, 100), argb(0, 255, 0, 128), 1.0f, argb(77, 10, 200, 100)),
    {15, argb(0, 154, 154, 154), argb(5, 235, 235, 235), 0.5f, argb(2, 172, 172, 172), argb(3, 172, 172, 172)},
    sameArgb(15, argb(0, 10, 200, 100), argb(255, 255, 0, 128), 2.0f, argb(255, 180, 64, 128)),
    sameArgb(15, argb(0, 0, 0, 0), argb(200, 100, 50, 25), 1.0f, argb(200, 114, 89, 76)),
    // Comparative modes.
    sameArgb(21, argb(255, 200, 50, 128), argb(255, 50, 200, 128), 1.0f, argb(255, 150, 150, 0)),
    sameArgb(21, argb(255, 50, 200, 128), argb(255, 200, 50, 128), 1.0f, argb(255, 150, 150, 0)),
    sameArgb(23, argb(255, 255, 128, 0), argb(255, 64, 128, 77), 1.0f, argb(255, 191, 127, 77)),
    sameArgb(24, argb(255, 200, 50, 102), argb(255, 50, 200, 255), 1.0f, argb(255, 150, 0, 0)),
    sameArgb(24, argb(255, 200, 50, 102), argb(255, 50, 200, 255), 0.5f, argb(255, 175, 0, 0)),
    sameArgb(25, argb(255, 51, 200, 204), argb(255, 102, 0, 51), 1.0f, argb(255, 128, 0, 255)),
    sameArgb(25, argb(255, 51, 200, 204), argb(255, 102, 0, 51), 0.05f, argb(255, 55, 190, 245)),
    sameArgb(25, argb(255, 51, 200, 204), argb(255, 102, 0, 51), 0.5f, argb(255, 89, 100, 255)),
    sameArgb(22, argb(128, 200, 50, 0), argb(128, 50, 200, 0), 1.0f, argb(192, 100, 100, 0)),
    sameArgb(21, argb(128, 200, 50, 0), argb(128, 50, 200, 0), 1.0f, argb(192, 133, 133, 0)),
    sameArgb(22, argb(0, 200, 100, 50), argb(0, 10, 20, 30), 1.0f, argb(0, 0, 0, 0)),
    sameArgb(25, argb(0, 200, 100, 50), argb(0, 10, 20, 30), 1.0f, argb(0, 200, 100, 50)),
    sameArgb(22, argb(77, 200, 100, 50), argb(0, 10, 20, 30), 1.0f, argb(77, 200, 100, 50)),
    sameArgb(23, argb(0, 200, 100, 50), argb(255, 10, 20, 30), 0.5f, argb(128, 10, 20, 30)),
    // Component modes.
    sameArgb(29, argb(255, 200, 100, 50), argb(255, 0, 0, 255), 1.0f, argb(255, 56, 19, 0)),
    sameArgb(28, argb(255, 128, 128, 128), argb(255, 255, 0, 0), 1.0f, argb(255, 255, 74, 74)),
    sameArgb(26, argb(255, 200, 100, 50), argb(255, 0, 255, 0), 1.0f, argb(255, 36, 186, 36)),
    sameArgb(26, argb(255, 200, 100, 50), argb(255, 90, 90, 90), 1.0f, argb(255, 125, 125, 125)),
    sameArgb(27, argb(255, 200, 100, 50), argb(255, 128, 128, 128), 1.0f, argb(255, 125, 125, 125)),
    sameArgb(27, argb(255, 128, 128, 128), argb(255, 255, 0, 0), 1.0f, argb(255, 128, 128, 128)),
    sameArgb(27, argb(255, 255, 255, 0), argb(255, 10, 200, 100), 1.0f, argb(255, 248, 248, 58)),
    {28, argb(128, 40, 200, 120), argb(200, 250, 30, 60), 0.5f, argb(178, 160, 122, 102), argb(178, 160, 122, 101)},
    {28, argb(152, 11, 184, 212), argb(84, 74, 135, 33), 1.0f, argb(186, 47, 170, 139), argb(186, 48, 170, 139)},
    // Alpha and stencil modes.
    sameArgb(31, argb(255, 10, 20, 30), argb(255, 255, 255, 255), 1.0f, argb(255, 10, 20, 30)),
    sameArgb(31, argb(200, 10, 20, 30), argb(255, 128, 128, 128), 1.0f, argb(100, 10, 20, 30)),
    sameArgb(31, argb(200, 10, 20, 30), argb(255, 128, 128, 128), 0.0f, argb(0, 10, 20, 30)),
    {31, argb(255, 10, 20, 30), argb(255, 255, 0, 0), 1.0f, argb(76, 10, 20, 30), argb(77, 10, 20, 30)},
    sameArgb(33, argb(200, 10, 20, 30), argb(255, 128, 128, 128), 1.0f, argb(100, 10, 20, 30)),
    {33, argb(255, 10, 20, 30), argb(255, 255, 0, 0), 1.0f, argb(178, 10, 20, 30), argb(179, 10, 20, 30)},
    sameArgb(30, argb(200, 10, 20, 30), argb(100, 1, 2, 3), 1.0f, argb(78, 10, 20, 30)),
    sameArgb(32, argb(200, 10, 20, 30), argb(100, 1, 2, 3), 1.0f, argb(122, 10, 20, 30)),
    sameArgb(30, argb(255, 1, 2, 3), argb(255, 9, 9, 9), 2.0f, argb(255, 1, 2, 3)),
    sameArgb(32, argb(255, 1, 2, 3), argb(255, 9, 9, 9), -1.0f, argb(255, 1, 2, 3)),
    sameArgb(34, argb(128, 0, 0, 0), argb(64, 255, 255, 255), 1.0f, argb(192, 85, 85, 85)),
    sameArgb(34, argb(255, 0, 0, 0), argb(128, 255, 255, 255), 1.0f, argb(255, 128, 128, 128)),
    sameArgb(34, argb(0, 0, 0, 0), argb(128, 200, 100, 50), 1.0f, argb(128, 200, 100, 50)),
    sameArgb(34, argb(0, 10, 20, 30), argb(0, 200, 200, 200), 1.0f, argb(0, 10, 20, 30)),
    sameArgb(35, argb(255, 100, 100, 100), argb(255, 50, 0, 0), 0.0f, argb(255, 150, 100, 100)),
    sameArgb(35, argb(255, 100, 100, 100), argb(128, 50, 60, 70), 1.0f, argb(255, 100, 110, 120)),
    sameArgb(35, argb(0, 0, 0, 0), argb(128, 255, 128, 0), 1.0f, argb(128, 255, 255, 0)),
    sameArgb(35, argb(26, 200, 200, 200), argb(26, 200, 200, 200), 1.0f, argb(49, 255, 255, 255)),
    sameArgb(35, argb(128, 200, 10, 10), argb(0, 100, 0, 0), 0.0f, argb(128, 255, 10, 10)),
    sameArgb(35, argb(0, 10, 20, 30), argb(0, 0, 0, 0), 1.0f, argb(0, 10, 20, 30)),
    // Averaging and quadratic modes (opaque greys: backdrop, top, result).
    opaqueGrey(36, 255, 0, 128), opaqueGrey(36, 1, 0, 0), opaqueGrey(36, 5, 0, 2), opaqueGrey(36, 13, 0, 7),
    opaqueGrey(36, 100, 200, 150),
    opaqueGrey(37, 200, 100, 210), opaqueGrey(37, 128, 127, 255), opaqueGrey(37, 128, 128, 254),
    opaqueGrey(37, 127, 127, 254), opaqueGrey(37, 0, 0, 0), opaqueGrey(37, 255, 255, 0), opaqueGrey(37, 255, 0, 255),
    opaqueGrey(38, 17, 255, 255), opaqueGrey(38, 0, 254, 0), opaqueGrey(38, 15, 254, 225), opaqueGrey(38, 16, 254, 255),
    opaqueGrey(38, 128, 128, 129), opaqueGrey(38, 100, 50, 49), opaqueGrey(38, 200, 200, 255),
    opaqueGrey(39, 255, 17, 255), opaqueGrey(39, 254, 0, 0), opaqueGrey(39, 254, 15, 225), opaqueGrey(39, 254, 16, 255),
    opaqueGrey(39, 50, 100, 49),
    opaqueGrey(40, 77, 77, 255), opaqueGrey(40, 0, 255, 0), opaqueGrey(40, 255, 0, 0), opaqueGrey(40, 200, 100, 155),
    opaqueGrey(40, 100, 200, 155),
    same(38, grey(128, 255), grey(255, 128), 1.0f, grey(192, 255)),
    same(39, grey(255, 128), grey(100, 255), 1.0f, grey(178, 255)),
    same(40, grey(10, 0), grey(10, 0), 1.0f, grey(10, 0)),
};

// BGRA_U8's own examples, written there (blue, green, red, alpha).
constexpr Rgba8 bgra(int b, int g, int r, int a) { return {r, g, b, a}; }
// Builds exactly what grey() builds; the BGRA tables use this name.
constexpr Rgba8 bgrey(int v, int a = 255) { return {v, v, v, a}; }
// Layer sample over backdrop sample, opaque, opacity 1, one sample in all three channels.
constexpr Example layerOver(std::int32_t mode, int layer, int backdrop, int r) {
    // Takes the layer before the backdrop and swaps them into same()'s backdrop-then-top order. So
    // layerOver(3, 0, 200, 0) is backdrop grey 200, top grey 0, result 0. Passing opaqueGrey-style
    // arguments here would silently test the reversed pair.
    return same(mode, bgrey(backdrop), bgrey(layer), 1.0f, bgrey(r));
}
// Both steps of a row of a results table: backdrop, layer, opacity, then one result per mode.
struct ExampleRow {
    // Backdrop and top pixels, held in Rgba8 field order like every other example.
    Rgba8 backdrop, top;
    // One opacity shared by every mode in the row.
    float opacity;
    // Results in the order of the mode array the table is paired with. tableExamples reads only as
    // many entries as that array holds, at most five here, so the later slots are never read.
    Rgba8 results[7];
};
// Expands a results table into one example per (row, mode) pair, row by row; kBgraProductRows has
// 3 rows and 5 modes, giving 15 examples. results[i] goes with modes[i], so a table's columns must
// follow its mode array exactly; reordering one without the other moves every expected value onto
// the wrong mode. Each example is built with same(), so every table row claims one result for both
// steps.
template <std::size_t M, std::size_t N>
std::vector<Example> tableExamples(const std::int32_t (&modes)[M], const ExampleRow (&rows)[N]) {
    // Built fresh on each call; nothing is kept between calls or tests.
    std::vector<Example> out;
    for (const ExampleRow& r : rows)
        for (std::size_t i = 0; i < M; ++i) out.push_back(same(modes[i], r.backdrop, r.top, r.opacity, r.results[i]));
    // Returned by value, so the caller owns the examples.
    return out;
}

// BGRA_U8's worked examples in (blue, green, red, alpha) notation via bgra(), stored in Rgba8
// order so the same array can also run on RGBA_U8 and ARGB_U8. Example of the Average rows: grey 0
// and 13 give 6.5, stored as 7, while grey 0 and 1 give 0.5, stored as 0. A few entries carry a
// seventh field set to true after the two results.
const Example kBgraExamples[] = {
    // Straight-alpha composite: Add unclamped before the store, Average's halves.
    same(7, bgrey(204), bgrey(204), 0.5f, bgrey(255)),
    same(36, bgrey(0), bgrey(13), 1.0f, bgrey(7)),
    same(36, bgrey(0), bgrey(1), 1.0f, bgrey(0)),
    // Stencil and silhouette: opaque backdrop and layer, opacity 1 (4-pixel / 1-pixel alpha).
    same(31, bgra(1, 2, 3, 255), bgra(255, 0, 0, 255), 1.0f, bgra(1, 2, 3, 28)),
    same(33, bgra(1, 2, 3, 255), bgra(255, 0, 0, 255), 1.0f, bgra(1, 2, 3, 227)),
    same(31, bgra(1, 2, 3, 255), bgra(0, 255, 0, 255), 1.0f, bgra(1, 2, 3, 150)),
    same(33, bgra(1, 2, 3, 255), bgra(0, 255, 0, 255), 1.0f, bgra(1, 2, 3, 105)),
    {31, bgra(1, 2, 3, 255), bgra(0, 0, 255, 255), 1.0f, bgra(1, 2, 3, 76), bgra(1, 2, 3, 77)},
    {33, bgra(1, 2, 3, 255), bgra(0, 0, 255, 255), 1.0f, bgra(1, 2, 3, 178), bgra(1, 2, 3, 179)},
    same(31, bgra(1, 2, 3, 255), bgrey(128), 1.0f, bgra(1, 2, 3, 128)),
    same(33, bgra(1, 2, 3, 255), bgrey(128), 1.0f, bgra(1, 2, 3, 127)),
    {30, bgra(9, 8, 7, 1), bgra(5, 5, 5, 255), 0.5f, bgra(9, 8, 7, 0), bgra(9, 8, 7, 1)},
    same(30, bgra(9, 8, 7, 255), bgra(5, 5, 5, 255), 0.5f, bgra(9, 8, 7, 128)),
    same(30, bgra(9, 8, 7, 255), bgra(5, 5, 5, 255), 2.0f, bgra(9, 8, 7, 255)),
    same(32, bgra(9, 8, 7, 255), bgra(5, 5, 5, 255), 2.0f, bgra(9, 8, 7, 0)),
    same(30, bgra(9, 8, 7, 200), bgra(5, 5, 5, 0), 1.0f, bgra(9, 8, 7, 0)),
    same(32, bgra(9, 8, 7, 200), bgra(5, 5, 5, 0), 1.0f, bgra(9, 8, 7, 200)),
    same(31, bgra(9, 8, 7, 200), bgrey(0), 1.0f, bgra(9, 8, 7, 0)),
    same(33, bgra(9, 8, 7, 200), bgrey(0), 1.0f, bgra(9, 8, 7, 200)),
    // Overlay: backdrop 127 takes the first branch, 128 the second.
    same(14, bgra(127, 128, 0, 255), bgra(255, 0, 255, 255), 1.0f, bgra(254, 1, 0, 255)),
    // Darken, Lighten, SoftLight: the opacity above 1 saturates; Lighten's half.
    same(1, bgra(10, 20, 30, 0), bgra(200, 100, 50, 255), 2.0f, bgra(200, 100, 50, 255)),
    same(8, bgra(10, 20, 30, 0), bgra(200, 100, 50, 255), 2.0f, bgra(200, 100, 50, 255)),
    {8, bgra(128, 128, 1, 1), bgra(1, 127, 254, 127), 1.0f, bgra(1, 127, 253, 128), bgra(2, 127, 253, 128)},
    same(15, bgra(0, 0, 0, 0), bgra(255, 0, 128, 255), 1.0f, bgra(180, 64, 128, 255)),
    // DarkerColor and LighterColor: lumas 21.9 and 18.1; a half-covering black; equal weighted lumas.
    same(6, bgra(10, 20, 30, 255), bgra(30, 20, 10, 255), 1.0f, bgra(30, 20, 10, 255)),
    same(13, bgra(10, 20, 30, 255), bgra(30, 20, 10, 255), 1.0f, bgra(10, 20, 30, 255)),
    same(6, bgrey(255), bgrey(0, 128), 1.0f, bgrey(127)),
    same(13, bgrey(255), bgrey(0, 128), 1.0f, bgrey(255)),
    same(6, bgra(10, 20, 30, 0), bgra(200, 100, 50, 128), 1.0f, bgra(200, 100, 50, 128)),
    same(13, bgra(10, 20, 30, 0), bgra(200, 100, 50, 128), 1.0f, bgra(200, 100, 50, 128)),
    {6, bgra(1, 128, 254, 255), bgra(109, 116, 238, 255), 1.0f, bgra(1, 128, 254, 255), bgra(109, 116, 238, 255)},
    same(13, bgra(1, 128, 254, 255), bgra(109, 116, 238, 255), 1.0f, bgra(109, 116, 238, 255)),
    same(13, bgra(10, 20, 30, 128), bgra(200, 100, 50, 255), 2.0f, bgra(255, 127, 57, 255)),
    // Hue, Saturation, Color, Luminosity over the red backdrop and others.
    same(28, bgra(0, 0, 255, 255), bgrey(128), 1.0f, bgrey(77)),
    {27, bgra(0, 0, 255, 255), bgrey(128), 1.0f, bgrey(76), bgrey(77)},
    same(29, bgra(0, 0, 255, 255), bgrey(128), 1.0f, bgra(74, 74, 255, 255)),
    same(26, bgra(0, 0, 255, 255), bgra(0, 255, 0, 255), 1.0f, bgra(0, 130, 0, 255)),
    same(29, bgra(10, 100, 200, 255), bgrey(255), 1.0f, bgrey(255)),
    same(29, bgra(10, 100, 200, 255), bgrey(0), 1.0f, bgrey(0)),
    same(26, bgrey(90), bgra(0, 255, 0, 255), 1.0f, bgrey(90)),
    same(27, bgrey(90), bgra(0, 255, 0, 255), 1.0f, bgrey(90)),
    same(29, bgrey(193), bgrey(0), 0.5f, bgrey(97)),
    same(27, bgrey(0, 128), bgra(195, 77, 194, 255), 1.0f, bgra(97, 38, 97, 255)),
    // ColorBurn, ColorDodge, Reflect, Glow, Divide (layer over backdrop).
    layerOver(3, 0, 200, 0), layerOver(3, 10, 255, 255), layerOver(3, 128, 128, 2), layerOver(3, 1, 100, 0),
    layerOver(10, 255, 0, 255), layerOver(10, 200, 0, 0), layerOver(10, 128, 128, 255), layerOver(10, 128, 64, 129),
    layerOver(38, 255, 10, 255), layerOver(38, 200, 0, 0), layerOver(38, 128, 128, 129), layerOver(38, 100, 100, 65),
    layerOver(39, 0, 255, 255), layerOver(39, 0, 200, 0), layerOver(39, 100, 100, 65),
    layerOver(25, 0, 200, 0), layerOver(25, 200, 100, 128), layerOver(25, 100, 200, 255),
    same(25, bgrey(120, 128), bgrey(100), 1.0f, bgrey(203)),
    same(3, bgrey(77, 100), bgrey(150, 200), 1.0f, bgrey(90, 222)),
    same(10, bgrey(77, 100), bgrey(150, 200), 1.0f, bgrey(156, 222)),
    same(38, bgrey(77, 100), bgrey(150, 200), 1.0f, bgrey(110, 222)),
    same(39, bgrey(77, 100), bgrey(150, 200), 1.0f, bgrey(135, 222)),
    same(25, bgrey(77, 100), bgrey(150, 200), 1.0f, bgrey(136, 222)),
    same(3, bgrey(0, 0), bgrey(150, 200), 0.5f, bgrey(150, 100)),
    // HardLight, VividLight, HardMix.
    layerOver(16, 127, 0, 0), layerOver(16, 127, 64, 64), layerOver(16, 127, 128, 127), layerOver(16, 127, 192, 191),
    layerOver(16, 127, 255, 254), layerOver(16, 128, 0, 1), layerOver(16, 128, 64, 65), layerOver(16, 128, 128, 128),
    layerOver(16, 128, 192, 192), layerOver(16, 128, 255, 255),
    layerOver(18, 0, 255, 0), layerOver(18, 255, 0, 255), layerOver(18, 1, 255, 255), layerOver(18, 1, 254, 128),
    layerOver(18, 1, 128, 0), layerOver(18, 95, 160, 128),
    layerOver(20, 95, 160, 255), layerOver(20, 95, 159, 0), layerOver(20, 0, 255, 0),
    // Classic modes.
    same(4, bgra(1, 2, 3, 0), bgra(4, 5, 6, 0), 1.0f, bgra(255, 255, 255, 0)),
    same(11, bgra(1, 2, 3, 0), bgra(4, 5, 6, 0), 1.0f, bgra(0, 0, 0, 0)),
    same(22, bgra(1, 2, 3, 0), bgra(4, 5, 6, 0), 1.0f, bgra(0, 0, 0, 0)),
    same(4, bgrey(0, 153), bgrey(0, 255), 0.5f, bgrey(0, 204)),
    same(11, bgrey(255, 153), bgrey(255, 255), 0.5f, bgrey(255, 204)),
    same(4, bgrey(0, 0), bgra(0, 70, 255, 255), 1.0f, bgra(0, 255, 255, 255)),
    same(11, bgrey(0, 0), bgra(0, 70, 255, 255), 1.0f, bgra(0, 0, 255, 255)),
    same(22, bgrey(0, 0), bgra(0, 70, 255, 255), 1.0f, bgra(0, 70, 255, 255)),
    // Difference and Exclusion: ao × 255 exactly halfway, to the even 192.
    {21, bgrey(100, 128), bgrey(50), 0.5f, bgrey(0, 192), bgrey(0, 192), true},
    {23, bgrey(100, 128), bgrey(50), 0.5f, bgrey(0, 192), bgrey(0, 192), true},
    // AlphaAdd and LuminescentPremul.
    same(35, bgra(10, 20, 30, 255), bgra(5, 6, 7, 0), 0.0f, bgra(15, 26, 37, 255)),
    same(35, bgrey(100), bgrey(255), 0.5f, bgrey(255)),
    {34, bgrey(0), bgrey(1), 0.5f, bgrey(0), bgrey(1)},
    same(34, bgrey(0, 128), bgrey(0, 64), 1.0f, bgrey(0, 192)),
    // LuminescentPremul where ao <= 0 (a negative opacity): the 4-pixel step
    // keeps the backdrop (m = 1), the 1-pixel step weighs it by 1 - as (the
    // rule the sibling 8-bit types state for this case).
    {35, bgra(50, 60, 70, 0), bgrey(9, 255), -1.0f, bgra(50, 60, 70, 0), bgra(100, 120, 140, 0)},
    // The dispatcher: Behind paints the layer behind an opaque backdrop.
    same(41, bgra(10, 20, 30, 255), bgra(200, 100, 50, 255), 1.0f, bgra(10, 20, 30, 255)),
};

// Columns follow kBgraProductModes. The second row has alphas 102 and 204, that is 0.4 and 0.8.
// The source-over alpha 0.8 + 0.4·(1 − 0.8) = 0.88, times 255, is 224.4, which is the 224 stored
// in every column. The third row, grey 128 under grey 128, pins each mode at the midpoint, where a
// rounding slip of one shows directly.
const ExampleRow kBgraProductRows[] = {
    {bgra(200, 100, 50, 255), bgra(10, 127, 250, 255), 1.0f,
     {bgra(8, 50, 49, 255), bgra(202, 177, 251, 255), bgra(149, 100, 98, 255), bgra(0, 0, 45, 255),
      bgra(210, 227, 255, 255)}},
    {bgra(200, 100, 50, 102), bgra(10, 127, 250, 204), 1.0f,
     {bgra(26, 96, 159, 224), bgra(97, 143, 232, 224), bgra(78, 115, 177, 224), bgra(24, 78, 157, 224),
      bgra(100, 161, 234, 224)}},
    {bgrey(128), bgrey(128), 1.0f, {bgrey(64), bgrey(192), bgrey(128), bgrey(1), bgrey(255)}},
};
// Column order for kBgraProductRows: five modes, so each row supplies five results.
const std::int32_t kBgraProductModes[] = {2, 9, 14, 5, 12};

// Columns follow kBgraDarkenModes: Darken, Lighten, SoftLight, numbered as in the BGRA examples.
// The seventh row, a transparent backdrop under an opaque top, gives the top for the first two
// columns but (180, 64, 128) in BGRA notation for SoftLight. That is why checkSharedEdges exempts
// mode 15 from its transparent-backdrop rule. The last row, both alphas 0, keeps the backdrop in
// all three columns.
const ExampleRow kBgraDarkenRows[] = {
    {bgra(10, 200, 30, 255), bgra(200, 100, 50, 255), 1.0f,
     {bgra(10, 100, 30, 255), bgra(200, 200, 50, 255), bgra(25, 191, 14, 255)}},
    {bgra(100, 30, 200, 255), bgra(255, 0, 128, 255), 1.0f,
     {bgra(100, 0, 128, 255), bgra(255, 30, 200, 255), bgra(160, 4, 200, 255)}},
    {bgra(0, 100, 255, 128), bgrey(200), 1.0f,
     {bgra(127, 177, 200, 255), bgrey(200), bgra(100, 146, 208, 255)}},
    {bgra(0, 100, 255, 128), bgrey(50), 1.0f, {bgrey(50), bgra(50, 50, 128, 255), bgra(35, 75, 163, 255)}},
    {bgra(0, 128, 255, 128), bgrey(255), 1.0f, {bgra(127, 191, 255, 255), bgrey(255), bgra(127, 180, 221, 255)}},
    {bgra(0, 128, 255, 128), bgrey(0), 1.0f, {bgrey(0), bgra(0, 64, 128, 255), bgra(16, 64, 144, 255)}},
    {bgra(100, 100, 100, 0), bgra(255, 0, 128, 255), 1.0f,
     {bgra(255, 0, 128, 255), bgra(255, 0, 128, 255), bgra(180, 64, 128, 255)}},
    {bgra(10, 20, 30, 0), bgra(200, 100, 50, 0), 1.0f,
     {bgra(10, 20, 30, 0), bgra(10, 20, 30, 0), bgra(10, 20, 30, 0)}},
};
// Darken, Lighten and SoftLight, in that column order.
const std::int32_t kBgraDarkenModes[] = {1, 8, 15};

// Columns follow kBgraDividingModes. The third row puts the extreme bytes 0, 1, 254 and 255 into
// both pixels, so every column meets near-zero and full-scale values in the same pixel.
const ExampleRow kBgraDividingRows[] = {
    {bgra(200, 100, 50, 255), bgra(10, 127, 250, 255), 1.0f,
     {bgra(0, 0, 46, 255), bgra(208, 199, 255, 255), bgra(163, 78, 255, 255), bgra(2, 104, 255, 255),
      bgra(255, 201, 51, 255)}},
    {bgra(200, 100, 50, 102), bgra(10, 127, 250, 204), 1.0f,
     {bgra(24, 78, 158, 224), bgra(99, 151, 234, 224), bgra(83, 107, 234, 224), bgra(24, 116, 234, 224),
      bgra(255, 151, 159, 224)}},
    {bgra(255, 1, 254, 255), bgra(1, 255, 0, 255), 1.0f,
     {bgra(255, 1, 0, 255), bgra(255, 255, 254, 255), bgra(255, 255, 253, 255), bgra(255, 255, 0, 255),
      bgra(255, 1, 0, 255)}},
};
// ColorBurn, ColorDodge, Reflect, Glow and Divide, numbered as in the layerOver examples that name
// them.
const std::int32_t kBgraDividingModes[] = {3, 10, 38, 39, 25};

// Columns follow kBgraLightModes. The fourth row repeats the HardMix split of layerOver(20, 95,
// 160, 255) and layerOver(20, 95, 159, 0): the last column turns blue 255 and green 0. The
// half-opacity last row gives alpha 228 in every column: backdrop 200/255 and top 0.5 compose to
// 0.892, times 255 is 227.5, stored as 228.
const ExampleRow kBgraLightRows[] = {
    {bgra(10, 20, 30, 255), bgra(200, 100, 50, 255), 1.0f,
     {bgra(149, 16, 12, 255), bgra(155, 0, 0, 255), bgra(23, 0, 0, 255), bgra(145, 20, 30, 255), bgra(0, 0, 0, 255)}},
    {bgra(200, 100, 50, 102), bgra(10, 127, 250, 204), 1.0f,
     {bgra(29, 115, 231, 224), bgra(24, 114, 234, 224), bgra(24, 115, 234, 224), bgra(31, 115, 230, 224),
      bgra(24, 78, 234, 224)}},
    {bgrey(128), bgrey(128), 1.0f, {bgrey(128), bgrey(129), bgrey(129), bgrey(128), bgrey(255)}},
    {bgra(160, 159, 255, 255), bgra(95, 95, 0, 255), 1.0f,
     {bgra(119, 118, 0, 255), bgra(95, 94, 0, 255), bgra(128, 126, 0, 255), bgra(160, 159, 0, 255),
      bgra(255, 0, 0, 255)}},
    {bgra(0, 255, 1, 255), bgra(255, 0, 254, 255), 1.0f,
     {bgra(255, 0, 253, 255), bgra(255, 0, 254, 255), bgra(255, 0, 128, 255), bgra(255, 0, 253, 255),
      bgra(255, 0, 255, 255)}},
    {bgra(60, 180, 240, 200), bgra(30, 140, 250, 255), 0.5f,
     {bgra(36, 178, 248, 228), bgra(30, 186, 248, 228), bgra(30, 184, 248, 228), bgra(56, 175, 243, 228),
      bgra(30, 208, 248, 228)}},
};
// HardLight, LinearLight, VividLight, PinLight and HardMix, numbered as in the other examples.
const std::int32_t kBgraLightModes[] = {16, 17, 18, 19, 20};

// Columns follow kBgraClassicModes, the modes checkSharedEdges treats apart. The third and fourth
// rows use the same pixels at opacity 1 and 0.5. At 0.5 the top alpha 0.8 becomes 0.4, and 0.4 +
// 0.4·0.6 = 0.64, times 255 is 163.2, stored as 163 in every column.
const ExampleRow kBgraClassicRows[] = {
    {bgra(10, 100, 200, 255), bgra(0, 60, 255, 255), 1.0f,
     {bgra(0, 0, 200, 255), bgra(10, 131, 255, 255), bgra(10, 40, 55, 255)}},
    {bgra(200, 100, 50, 255), bgra(10, 127, 250, 255), 1.0f,
     {bgra(0, 0, 46, 255), bgra(208, 199, 255, 255), bgra(190, 27, 200, 255)}},
    {bgra(200, 100, 50, 102), bgra(10, 127, 250, 204), 1.0f,
     {bgra(147, 137, 160, 224), bgra(94, 76, 105, 224), bgra(82, 70, 205, 224)}},
    {bgra(200, 100, 50, 102), bgra(10, 127, 250, 204), 0.5f,
     {bgra(199, 134, 126, 163), bgra(127, 78, 51, 163), bgra(119, 17, 125, 163)}},
    {bgrey(128), bgrey(128), 1.0f, {bgrey(2), bgrey(255), bgrey(0)}},
};
// The classic modes in column order; 4 is ClassicColorBurn, per the example comment that names it.
const std::int32_t kBgraClassicModes[] = {4, 11, 22};

// Difference and Exclusion columns. The grey 128 row gives 0 for Difference, since |128 − 128| =
// 0, and 127 for Exclusion.
const ExampleRow kBgraDifferenceRows[] = {
    {bgra(10, 100, 200, 255), bgra(0, 60, 255, 255), 1.0f, {bgra(10, 40, 55, 255), bgra(10, 113, 55, 255)}},
    {bgra(200, 100, 50, 255), bgra(10, 127, 250, 255), 1.0f, {bgra(190, 27, 200, 255), bgra(194, 127, 202, 255)}},
    {bgra(200, 100, 50, 102), bgra(10, 127, 250, 204), 1.0f, {bgra(93, 88, 214, 224), bgra(94, 125, 214, 224)}},
    {bgra(200, 100, 50, 102), bgra(10, 127, 250, 204), 0.5f, {bgra(126, 92, 163, 163), bgra(127, 117, 163, 163)}},
    {bgrey(128), bgrey(128), 1.0f, {bgrey(0), bgrey(127)}},
};
// Difference then Exclusion, the order the rows' two results follow.
const std::int32_t kBgraDifferenceModes[] = {21, 23};

// Negation and Phoenix columns. The fourth row, a transparent backdrop under a top with alpha 128,
// returns the top unchanged in both columns, as checkSharedEdges expects for composited modes.
const ExampleRow kBgraNegationRows[] = {
    {bgra(10, 200, 30, 255), bgra(200, 100, 50, 255), 1.0f, {bgra(210, 210, 80, 255), bgra(65, 155, 235, 255)}},
    {bgra(10, 200, 30, 255), bgra(200, 100, 50, 255), 0.5f, {bgra(110, 205, 55, 255), bgra(37, 178, 132, 255)}},
    {bgra(10, 200, 30, 100), bgra(200, 100, 50, 200), 0.6f, {bgra(145, 161, 52, 173), bgra(105, 146, 94, 173)}},
    {bgra(10, 200, 30, 0), bgra(200, 100, 50, 128), 1.0f, {bgra(200, 100, 50, 128), bgra(200, 100, 50, 128)}},
    {bgra(100, 0, 0, 255), bgra(155, 0, 255, 255), 1.0f, {bgra(255, 0, 255, 255), bgra(200, 255, 0, 255)}},
};
// Negation then Phoenix, the order the rows' two results follow.
const std::int32_t kBgraNegationModes[] = {37, 40};

// AlphaAdd rows (mode 34). The second row adds alphas 128 and 64 to 192. A transparent backdrop
// gives the top back, and two transparent pixels keep the backdrop.
const ExampleRow kBgraAlphaAddRows[] = {
    {bgra(200, 100, 50, 255), bgrey(100, 128), 1.0f, {bgra(150, 100, 75, 255)}},
    {bgra(200, 100, 50, 128), bgra(20, 40, 80, 64), 1.0f, {bgra(140, 80, 60, 192)}},
    {bgra(200, 100, 50, 0), bgra(20, 40, 80, 64), 1.0f, {bgra(20, 40, 80, 64)}},
    {bgra(200, 100, 50, 0), bgra(20, 40, 80, 0), 1.0f, {bgra(200, 100, 50, 0)}},
};
// One mode, so each row supplies one result.
const std::int32_t kBgraAlphaAddModes[] = {34};

// LuminescentPremul rows (mode 35). The sixth row adds a top whose alpha is 0: blue 10 + 250,
// green 20 + 250 and red 30 + 250 all exceed 255 and saturate to grey 255. So the top colour
// counts even when transparent, which is the case checkSharedEdges exempts. The second row, both
// alphas 0, keeps the backdrop.
const ExampleRow kBgraLuminescentRows[] = {
    {bgra(200, 100, 50, 255), bgrey(100, 128), 1.0f, {bgra(200, 150, 125, 255)}},
    {bgra(10, 20, 30, 0), bgra(40, 50, 60, 0), 1.0f, {bgra(10, 20, 30, 0)}},
    {bgrey(0, 0), bgrey(100, 128), 1.0f, {bgrey(199, 128)}},
    {bgra(10, 20, 30, 255), bgra(200, 100, 50, 255), 1.0f, {bgra(200, 100, 50, 255)}},
    {bgrey(255), bgrey(255, 128), 1.0f, {bgrey(255)}},
    {bgra(10, 20, 30, 255), bgrey(250, 0), 1.0f, {bgrey(255)}},
};
// One mode, so each row supplies one result.
const std::int32_t kBgraLuminescentModes[] = {35};

// Concatenates the nine expanded tables, in the order listed, into one list of examples. It is
// rebuilt on each call, and the two BGRA tests each make one.
std::vector<Example> bgraTables() {
    std::vector<Example> out;
    // The braced list holds nine vectors of one type, all built before the loop runs; each is
    // appended whole to out.
    for (const auto& part : {tableExamples(kBgraProductModes, kBgraProductRows),
                             tableExamples(kBgraDarkenModes, kBgraDarkenRows),
                             tableExamples(kBgraDividingModes, kBgraDividingRows),
                             tableExamples(kBgraLightModes, kBgraLightRows),
                             tableExamples(kBgraClassicModes, kBgraClassicRows),
                             tableExamples(kBgraDifferenceModes, kBgraDifferenceRows),
                             tableExamples(kBgraNegationModes, kBgraNegationRows),
                             tableExamples(kBgraAlphaAddModes, kBgraAlphaAddRows),
                             tableExamples(kBgraLuminescentModes, kBgraLuminescentRows)})
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Fixes the pixel type and hands checkKernelExamples the single-pixel runner for it. Examples may
// be a C array or a std::vector, since both the static tables and bgraTables() pass through here.
template <PixelType T, class Examples> void checkExamples(const Examples& examples) {
    // runKernelPixel<T> is the same runner the edge and conversion checks call directly, so all
    // three families of checks drive the kernels through one entry point.
    checkKernelExamples(examples, runKernelPixel<T>);
}

// Each type's own examples, and the other type's: the two 8-bit families are
// one arithmetic over two channel orders.
TEST(BlendKernelExamples, RgbaU8) {
    // RGBA_U8's own table, then ARGB_U8's. The ARGB rows already hold (R, G, B, A) fields, so they
    // need no translation.
    checkExamples<PixelType::RGBA_U8>(kExamples);
    checkExamples<PixelType::RGBA_U8>(kArgbExamples);
}
TEST(BlendKernelExamples, ArgbU8) {
    // The same two tables in the opposite order, ARGB_U8's own first.
    checkExamples<PixelType::ARGB_U8>(kArgbExamples);
    checkExamples<PixelType::ARGB_U8>(kExamples);
}
// BGRA_U8: its own examples and tables, and the other two types' examples;
// its examples hold on the other two types as well (no pinned difference).
TEST(BlendKernelExamples, BgraU8) {
    // BGRA_U8's own examples first.
    checkExamples<PixelType::BGRA_U8>(kBgraExamples);
    // Then its nine expanded results tables.
    checkExamples<PixelType::BGRA_U8>(bgraTables());
    // Then the shared (R, G, B, A) examples, which must hold on BGRA_U8 too.
    checkExamples<PixelType::BGRA_U8>(kExamples);
    // And ARGB_U8's examples, completing all three sets on this type.
    checkExamples<PixelType::BGRA_U8>(kArgbExamples);
}
TEST(BlendKernelExamples, BgraU8ExamplesOnTheOtherOrders) {
    // The C array is copied into a vector so both entries of the braced list share the type
    // std::vector<Example>, which a range-for over an initializer list requires. BGRA_U8 itself is
    // not run here; the BgraU8 test covers it.
    for (const auto& examples : {std::vector<Example>(std::begin(kBgraExamples), std::end(kBgraExamples)), bgraTables()}) {
        // Every BGRA example and table row on RGBA_U8.
        checkExamples<PixelType::RGBA_U8>(examples);
        // And on ARGB_U8, so all three orders agree on BGRA's examples.
        checkExamples<PixelType::ARGB_U8>(examples);
    }
}

// Edge cases every mode shares, on both steps.
template <PixelType T> void checkSharedEdges() {
    // Partial alphas 150 and 170 and distinct colour channels, so getting b or s back is visible
    // as a whole pixel and cannot match by chance through an alpha of 0 or 255.
    const Rgba8 b{60, 120, 200, 150}, s{200, 100, 30, 170};
    // Fed as the opacity to check what a NaN becomes once stored as bytes.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The same expectations must hold on every build the kernels are compiled for.
    for (IsaLevel level : kernelBuilds()) {
        // Modes 0 to 40; mode 41 is checked only by the example tables.
        for (std::int32_t mode = 0; mode <= 40; ++mode) {
            // Modes 30 to 33 change only the alpha (StencilAlpha is 30, StencilLuma 31), so the
            // colour rules below do not apply to them.
            const bool mask = mode >= 30 && mode <= 33;
            // The aligned 4-pixel step and the 1-pixel step; checkConversions also covers the
            // unaligned 4-pixel step.
            for (Step step : {Step::Quad, Step::Pixel}) {
                // Puts build, mode and step into any failure message from this iteration.
                SCOPED_TRACE(std::string(isaLevelName(level)) + ", mode " + std::to_string(mode) + ", " +
                             stepName(step));
                // Modes 4, 11 and 22. Over a transparent backdrop they do not give the top: the
                // all-transparent classic examples show white, black and black.
                const bool classic = mode == 4 || mode == 11 || mode == 22;
                // Opacity 0 or a transparent top keeps the backdrop (the
                // classic modes where its alpha is above 0; the stencils clear
                // the alpha; LuminescentPremul adds the top colour unweighted).
                if (!mask && mode != 35) {
                    // Opacity 0 must return the backdrop byte for byte, alpha 150 included.
                    EXPECT_EQ(runKernelPixel<T>(level, mode, 0.0f, b, s, step), b);
                    // A top with alpha 0 at an ordinary opacity of 0.7 must also return the
                    // backdrop; only s's alpha differs from the s used elsewhere.
                    EXPECT_EQ(runKernelPixel<T>(level, mode, 0.7f, b, {s.r, s.g, s.b, 0}, step), b);
                }
                // A transparent backdrop under a visible top gives the top
                // colour with alpha as, for the modes that composite.
                if (!mask && !classic && mode != 15 && mode != 35) {
                    // With the backdrop's alpha set to 0, a visible top must come back exactly as
                    // s, colour and alpha 170. Mode 15 is exempt because the examples show it
                    // giving (64, 180, 128) over transparent black for the top (0, 255, 128).
                    EXPECT_EQ(runKernelPixel<T>(level, mode, 1.0f, {b.r, b.g, b.b, 0}, s, step), s);
                }
                // A NaN opacity gives transparent black on the composited modes.
                if (!mask && !classic && mode != 34 && step == Step::Quad) {
                    // Checked on the 4-pixel step only. Every composited mode except AlphaAdd (34)
                    // must then store all four bytes as 0.
                    EXPECT_EQ(runKernelPixel<T>(level, mode, nan, b, s, step), (Rgba8{0, 0, 0, 0}));
                }
                // The mask modes keep every colour byte.
                if (mask) {
                    // Opacity 0.8 with partial alphas; any alpha result is allowed.
                    const Rgba8 got = runKernelPixel<T>(level, mode, 0.8f, b, s, step);
                    // Overwriting the result's alpha with b.a turns the comparison into a check of
                    // the three colour bytes alone.
                    EXPECT_EQ((Rgba8{got.r, got.g, got.b, b.a}), b);
                }
            }
        }
    }
}

// The shared edge rules on RGBA_U8.
TEST(BlendKernelEdges, RgbaU8) { checkSharedEdges<PixelType::RGBA_U8>(); }
// The same rules on ARGB_U8.
TEST(BlendKernelEdges, ArgbU8) { checkSharedEdges<PixelType::ARGB_U8>(); }
// And on BGRA_U8.
TEST(BlendKernelEdges, BgraU8) { checkSharedEdges<PixelType::BGRA_U8>(); }

// The sample conversions, seen where a mode's result is the converted value
// itself. Normal over a transparent backdrop under an opaque top has alpha
// ao = as = (255·K)·opacity = opacity on every step (all vector style);
// StencilAlpha over an opaque backdrop under an opaque top has alpha
// as·ab = opacity on the 4-pixel step (vector store) and (255·opacity)/255 on
// the 1-pixel step (scalar store: halves go up).
struct Conversion {
    // Passed as the opacity. With an opaque top this becomes the composite alpha on the unit
    // scale.
    float value;  // the unit-scale value, given as the opacity
    // vector is the byte expected from the 4-pixel steps, and from Normal on every step; scalar is
    // the byte StencilAlpha stores on the 1-pixel step. Every row where they differ is an exact
    // half, which checkConversions asserts.
    int vector, scalar;
};
// A quiet NaN, fed as the opacity; both rounding rules must store it as 0.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
// Columns are value, 4-pixel byte, 1-pixel byte. 126.5/255 scales back to 126.5, which the vector
// rule rounds to even (126) and the scalar rule rounds up (127). 0.5 gives 127.5, where both rules
// reach 128. The other rows cover clamping above 1 and below 0, NaN to 0, and huge values that
// must saturate at 255.
const Conversion kConversions[] = {
    {1.5f, 255, 255},
    {-0.25f, 0, 0},
    {126.5f / 255.0f, 126, 127},  // halves: to even, and up
    {0.5f / 255.0f, 0, 1},
    {2.5f / 255.0f, 2, 3},
    {4.5f / 255.0f, 4, 5},
    {0.5f, 128, 128},  // 127.5
    {1.0f, 255, 255},
    {1.01f, 255, 255},
    {300.0f / 255.0f, 255, 255},
    {-0.001f, 0, 0},
    {-0.01f, 0, 0},
    {kNaN, 0, 0},
    {2147483648.0f / 255.0f, 255, 255},  // 2^31 once scaled: saturates, never wraps to 0
    {1e8f, 255, 255},
    {-1e8f, 0, 0},
};

// For each conversion, checks that the row is self-consistent, then the byte each step stores.
// Afterwards it round-trips every byte value through whole rows.
template <PixelType T> void checkConversions() {
    // clear is a transparent black backdrop and opaque an opaque coloured one. top is opaque, so
    // the opacity alone sets the weighted top alpha.
    const Rgba8 clear{0, 0, 0, 0}, opaque{60, 120, 200, 255}, top{200, 100, 30, 255};
    for (const Conversion& c : kConversions) {
        // The data are what they claim: the scaled values fall where stated.
        const float scalar = ((255.0f * c.value) / 255.0f) * 255.0f + 0.5f;
        // The data checks run only on rows where the two rules disagree, since only those must sit
        // on an exact half.
        if (c.vector != c.scalar) {
            // value·255 must equal vector + 0.5 exactly in float, for example 126.5 for the first
            // half row. A row that missed the half would test nothing.
            ASSERT_EQ(c.value * 255.0f, float(c.vector) + 0.5f);
            // The scalar path, recomputed as (255·value)/255·255 + 0.5, must land exactly on the
            // expected integer, for example 126.5 + 0.5 = 127. ASSERT_EQ ends the function on
            // failure, before any kernel runs on a bad row.
            ASSERT_EQ(scalar, float(c.scalar));
        }
        // The same expected bytes on every build.
        for (IsaLevel level : kernelBuilds()) {
            // Puts build and value into failure messages.
            SCOPED_TRACE(std::string(isaLevelName(level)) + ", value " + std::to_string(c.value));
            // Normal (mode 0) over a transparent backdrop stores the converted opacity as its
            // alpha, following the vector rule on all three steps.
            for (Step step : {Step::Quad, Step::QuadUnaligned, Step::Pixel})
                EXPECT_EQ(runKernelPixel<T>(level, 0, c.value, clear, top, step).a, c.vector) << stepName(step);
            // StencilAlpha (mode 30) over an opaque backdrop on both 4-pixel steps keeps the
            // colour and takes the vector rounding for alpha.
            for (Step step : {Step::Quad, Step::QuadUnaligned})
                EXPECT_EQ(runKernelPixel<T>(level, 30, c.value, opaque, top, step),
                          (Rgba8{opaque.r, opaque.g, opaque.b, c.vector}))
                    << stepName(step);
            // The same case on the 1-pixel step takes the scalar rounding, so halves go up:
            // 2.5/255 stores 3 here but 2 on the 4-pixel steps.
            EXPECT_EQ(runKernelPixel<T>(level, 30, c.value, opaque, top, Step::Pixel),
                      (Rgba8{opaque.r, opaque.g, opaque.b, c.scalar}));
        }
    }
    // Every byte survives the vector load and store (Normal at opacity 1 over
    // a transparent backdrop gives the top's bytes), and 255 loads as exactly
    // 1 on the scalar unit scale (StencilAlpha keeps every backdrop alpha).
    std::vector<Rgba8> b(256), s(256), layer(256);
    // 256 pixels, one per byte value, so each channel meets every value from 0 to 255.
    for (int v = 0; v < 256; ++v) {
        // The backdrop's alpha is v, so StencilAlpha must return every alpha from 0 to 255
        // unchanged.
        b[v] = {v, 255 - v, v, v};
        // Opaque top. Blue uses v·7 mod 256, and since 7 is odd this visits every value 0 to 255
        // exactly once, in a different order from red and green.
        s[v] = {v, 255 - v, (v * 7) & 255, 255};
        // Opaque layer, alpha 255 in every pixel, so at opacity 1 StencilAlpha must leave the
        // backdrop whole.
        layer[v] = {255 - v, v, v, 255};
    }
    // Every build, and all three steps including the unaligned 4-pixel step.
    for (IsaLevel level : kernelBuilds())
        for (Step step : {Step::Quad, Step::QuadUnaligned, Step::Pixel}) {
            // A row of transparent black under s at opacity 1 must return s byte for byte, so no
            // value is lost in the vector load and store.
            EXPECT_EQ(runKernelRow<T>(level, 0, 1.0f, std::vector<Rgba8>(256, clear), s, step), s)
                << isaLevelName(level) << ", " << stepName(step);
            // StencilAlpha under the opaque layer must return b entirely, alpha v included, which
            // needs 255 to convert to exactly 1.
            EXPECT_EQ(runKernelRow<T>(level, 30, 1.0f, b, layer, step), b)
                << isaLevelName(level) << ", " << stepName(step);
        }
}

// Conversions on RGBA_U8.
TEST(BlendKernelConversions, RgbaU8) { checkConversions<PixelType::RGBA_U8>(); }
// Conversions on ARGB_U8.
TEST(BlendKernelConversions, ArgbU8) { checkConversions<PixelType::ARGB_U8>(); }
// Conversions on BGRA_U8.
TEST(BlendKernelConversions, BgraU8) { checkConversions<PixelType::BGRA_U8>(); }

}  // namespace
}  // namespace OV::Image
