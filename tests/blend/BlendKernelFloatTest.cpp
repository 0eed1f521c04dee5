// The float blend kernels, one suite over RGBA_F32, ARGB_F32 and BGRA_F32:
// BGRA_F32's worked examples as data (they hold for every float type), an
// independent float model of every mode on random and special values (every
// build, both 4-pixel forms, the 1-pixel step, and images only 4- or 8-byte
// aligned), the grey levels that meet ClipColor's zero denominator, geometry
// against the replayed row walk, progress, cancel and bands; and BGRA_F32
// against channel-permuted RGBA_F32.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "image/blend/BlendEntries.h"
#include "image/blend/BlendKernels.h"
#include "tests/blend/BlendKernelF32TestSupport.h"
#include "tests/blend/BlendKernelModelF32.h"
#include "tests/blend/BlendRowsTestSupport.h"

namespace OV::Image {
namespace {

using namespace BlendTest;
// Named so it can serve both as a value compared with the test's parameter and as the template
// argument of runFloatRow in the BGRA_F32-against-RGBA_F32 test.
constexpr PixelType kBgraF32 = PixelType::BGRA_F32;
// BGRA_F32's 4-pixel SetSat sends a grey to 0, the others' give it the
// saturation.
FloatModel::GreySat greyOf(PixelType type) {
    // Every model call in this suite passes this value, so the expected 4-pixel SetSat of a grey
    // follows the pixel type under test rather than one fixed rule.
    return type == kBgraF32 ? FloatModel::GreySat::Zero : FloatModel::GreySat::Sat;
}

// The fixture holds no state; each TEST_P body runs once for every pixel type listed in the
// instantiation below and reads it through GetParam().
class BlendKernelFloat : public ::testing::TestWithParam<PixelType> {};
// The name generator gives readable suffixes. Any value other than RGBA_F32 or ARGB_F32 falls
// through to "BgraF32", which is right only because these three values are the whole list.
INSTANTIATE_TEST_SUITE_P(FloatTypes, BlendKernelFloat,
                         ::testing::Values(PixelType::RGBA_F32, PixelType::ARGB_F32, PixelType::BGRA_F32),
                         [](const auto& info) {
                             return info.param == PixelType::RGBA_F32   ? std::string("RgbaF32")
                                    : info.param == PixelType::ARGB_F32 ? std::string("ArgbF32")
                                                                        : std::string("BgraF32");
                         });
// A quiet NaN. samePixelF treats any two NaNs as equal, so expectations using it match whatever
// payload the kernels produce.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
// The smallest positive subnormal float, used where a mode divides by the top: in the examples,
// mode 3 with backdrop 2 over kTiny overflows to infinity.
const float kTiny = std::numeric_limits<float>::denorm_min();

// A 4-pixel step needs four pixels, so the quad steps repeat the same pair four times and read
// back the first (all four are alike). The 1-pixel steps use a single pixel, leaving no room for a
// 4-pixel step.
Rgbaf runPixel(PixelType type, IsaLevel level, std::int32_t mode, float opacity, Rgbaf b, Rgbaf s, FStep step) {
    // n is 1 for the 1-pixel steps and 4 for both 4-pixel forms.
    const std::size_t n = isPixelStep(step) ? 1 : 4;
    return runFloatRowOf(type, level, mode, opacity, std::vector<Rgbaf>(n, b), std::vector<Rgbaf>(n, s), step)[0];
}

// ---------------------------------------------------------------------------
// Worked examples: pixels written as the examples write them, (blue, green, red,
// alpha).
constexpr Rgbaf bgra(float b, float g, float r, float a) { return {r, g, b, a}; }
// A grey with all three colour channels equal; alpha defaults to 1, so most examples are opaque.
constexpr Rgbaf grey(float v, float a = 1.0f) { return {v, v, v, a}; }

// One worked example: a mode, backdrop, top and opacity, with the expected result for each step
// kind.
struct FExample {
    std::int32_t mode;
    Rgbaf backdrop, top;
    float opacity;
    // quad is checked on both 4-pixel forms and pixel on both 1-pixel forms. They differ only in
    // the few brace-initialised entries, where the two steps round differently, such as SoftLight
    // at 0.1 giving 0.028000005 against 0.027999997.
    Rgbaf quad, pixel;
    // When set, WorkedExamples skips the 1-pixel steps for this entry, and the copy of the result
    // stored in pixel is never compared.
    bool quadOnly = false;  // the example gives the 4-pixel result alone
};
// Builds an example whose result is the same for both step kinds, r filling both quad and pixel.
constexpr FExample both(std::int32_t m, Rgbaf b, Rgbaf s, float o, Rgbaf r) { return {m, b, s, o, r, r}; }
// Stores r in both fields like both(), but the set flag makes the 1-pixel steps skip the entry.
constexpr FExample quadOnly(std::int32_t m, Rgbaf b, Rgbaf s, float o, Rgbaf r) { return {m, b, s, o, r, r, true}; }

const FExample kExamples[] = {
    // Normal: opacity 0; a transparent backdrop; both transparent; ao below 0 takes r = as.
    both(0, bgra(0.3f, 0.6f, 0.9f, 0.8f), bgra(0.1f, 0.2f, 0.4f, 0.7f), 0.0f, bgra(0.3f, 0.6f, 0.9f, 0.8f)),
    both(0, bgra(0, 0, 0, 0), bgra(0.1f, 0.2f, 0.4f, 0.7f), 1.0f, bgra(0.1f, 0.2f, 0.4f, 0.7f)),
    both(0, bgra(0.3f, 0.6f, 0.9f, 0), bgra(0.1f, 0.2f, 0.4f, 0), 1.0f, bgra(0.3f, 0.6f, 0.9f, 0)),
    both(0, bgra(0.25f, 0.5f, 0.75f, 3.0f), bgra(0.75f, 0.5f, 0.25f, 1.0f), 2.0f, bgra(1.25f, 0.5f, -0.25f, -1.0f)),
    // Arithmetic modes, opaque (the output is B).
    both(7, grey(1), grey(1), 1, grey(2)), both(24, grey(0), grey(1), 1, grey(-1)),
    both(5, grey(0.25f), grey(0.5f), 1, grey(0)), both(5, grey(1.5f), grey(1.5f), 1, grey(2)),
    both(12, grey(0.75f), grey(0.5f), 1, grey(1)), both(12, grey(-1), grey(0.5f), 1, grey(-0.5f)),
    both(9, grey(0.5f), grey(0.5f), 1, grey(0.75f)), both(9, grey(2), grey(2), 1, grey(0)),
    both(36, grey(3), grey(1), 1, grey(2)), both(2, grey(2), grey(3), 1, grey(6)),
    both(9, grey(0.3f), grey(1), 1, grey(0.99999994f)), both(5, grey(1e-8f), grey(1), 1, grey(0)),
    both(2, grey(0.25f), grey(0.5f), 0.5f, grey(0.1875f)),
    both(2, grey(1, 0.5f), grey(0.5f, 0.5f), 1, grey(0.6666666f, 0.75f)),
    both(7, grey(0.25f), grey(0.5f), 2.0f, grey(1.25f)),
    // Difference and reflection modes, opaque.
    both(21, grey(0.25f), grey(0.75f), 1, grey(0.5f)), both(21, grey(2), grey(-1), 1, grey(3)),
    both(21, grey(-0.0f), grey(0.0f), 1, grey(0.0f)),
    both(23, grey(0.5f), grey(0.5f), 1, grey(0.5f)), both(23, grey(1), grey(1), 1, grey(0)),
    both(23, grey(2), grey(2), 1, grey(-4)), both(23, grey(0.3f), grey(1), 1, grey(0.69999993f)),
    both(25, grey(0.7f), grey(0.0f), 1, grey(0)), both(25, grey(0.7f), grey(-0.0f), 1, grey(0)),
    both(25, grey(0.7f), grey(-0.5f), 1, grey(0)), both(25, grey(0.5f), grey(0.25f), 1, grey(2)),
    both(25, grey(8), grey(2e-38f), 1, grey(kInf)), both(25, grey(-8), grey(2e-38f), 1, grey(-kInf)),
    both(25, grey(8, 0.5f), grey(2e-38f), 1, grey(kInf)), both(25, grey(8, 0), grey(2e-38f), 1, grey(kNaN)),
    both(25, grey(8), grey(2e-38f, 0), 1, grey(kNaN)), both(25, grey(0.5f), grey(kInf), 1, grey(kNaN)),
    both(37, grey(0.5f), grey(0.5f), 1, grey(1)), both(37, grey(1), grey(1), 1, grey(0)),
    both(37, grey(0), grey(0), 1, grey(0)), both(37, grey(0.3f), grey(0.03f), 1, grey(0.32999998f)),
    both(38, grey(0), grey(1), 1, grey(1)), both(38, grey(0.5f), grey(1), 1, grey(1)),
    both(38, grey(0.5f), grey(0.5f), 1, grey(0.5f)), both(38, grey(0.8f), grey(0.5f), 1, grey(1)),
    both(38, grey(1), grey(0), 1, grey(1)), both(38, grey(0.5f), grey(2), 1, grey(-0.25f)),
    both(39, grey(1), grey(0.5f), 1, grey(1)), both(39, grey(0.5f), grey(0.8f), 1, grey(1)),
    both(39, grey(2), grey(0.5f), 1, grey(-0.25f)),
    both(40, grey(0.3f), grey(0.3f), 1, grey(1)), both(40, grey(0), grey(1), 1, grey(0)),
    both(40, grey(0.25f), grey(0.75f), 1, grey(0.5f)), both(40, grey(2), grey(-1), 1, grey(-2)),
    both(21, grey(0.5f, 2), grey(0.25f, 2), 1, grey(0, 0)),
    // Burn and dodge: whole pixels.
    both(3, bgra(0.75f, 0.2f, 0.4f, 0.5f), bgra(0.5f, 0.3f, 0.1f, 0.5f), 1,
         bgra(0.5833333f, 0.16666667f, 0.16666667f, 0.75f)),
    both(20, bgra(1, 0.5f, 0.3f, 0.5f), bgra(0, 0.5f, 0.5f, 0.5f), 1, bgra(0.3333333f, 0.6666667f, 0.26666668f, 0.75f)),
    both(3, grey(2), grey(kTiny), 1, grey(kInf)), both(3, grey(2, 0), grey(kTiny), 1, grey(kNaN, 1)),
    both(3, grey(2), grey(kTiny), 0, grey(kNaN)),
    both(3, grey(0.4f, 0), grey(0.7f, 0), 1, grey(0.4f, 0)),
    // Darken, Lighten, SoftLight (opaque top, opacity 1, unless stated).
    both(1, grey(0.5f), grey(0.25f), 1, grey(0.25f)), both(1, grey(0.5f, 0.5f), grey(0.75f), 1, grey(0.75f)),
    both(1, grey(0, 0), grey(0.5f), 1, grey(0.5f)), both(1, grey(0, 0), grey(2), 1, grey(1)),
    both(1, grey(0, 0), grey(-1), 1, grey(-1)), both(1, grey(3), grey(2), 1, grey(2)),
    both(1, grey(0.5f), grey(0), 0.5f, grey(0.25f)),
    both(8, grey(0.5f), grey(0.25f), 1, grey(0.5f)), both(8, grey(0.5f, 0.5f), grey(0.2f), 1, grey(0.25f)),
    both(8, grey(0, 0), grey(-0.5f), 1, grey(0)), both(8, grey(0, 0), grey(2), 1, grey(2)),
    both(8, grey(0.25f), grey(0.5f), 0.5f, grey(0.375f)),
    both(15, grey(0.5f), grey(0.5f), 1, grey(0.5f)), both(15, grey(0.5f), grey(0), 1, grey(0.25f)),
    both(15, grey(0.5f), grey(1), 1, grey(0.70710677f)), both(15, grey(0.25f), grey(0), 1, grey(0.0625f)),
    both(15, grey(0.25f), grey(1), 1, grey(0.5f)), both(15, grey(0.125f), grey(1), 1, grey(0.34375f)),
    both(15, grey(0, 0), grey(0), 1, grey(0.25f)), both(15, grey(0, 0), grey(0.25f), 1, grey(0.375f)),
    both(15, grey(0, 0), grey(0.75f), 1, grey(0.6035534f)), both(15, grey(0, 0), grey(1), 1, grey(0.70710677f)),
    both(15, grey(-1), grey(1), 1, grey(-32)), both(15, grey(4), grey(1), 1, grey(2)),
    {15, grey(0.1f), grey(0.1f), 1, grey(0.028000005f), grey(0.027999997f)},
    both(15, grey(0.5f), grey(kNaN), 1, grey(kNaN)),
    // Classic modes (opaque, opacity 1, unless stated).
    both(4, grey(0.75f), grey(0.5f), 1, grey(0.5f)), both(4, grey(0.5f), grey(0.5f), 1, grey(0)),
    both(4, grey(0.3f), grey(0), 1, grey(0)), both(4, grey(1), grey(0.5f), 1, grey(1)),
    both(4, grey(0.5f), grey(0.1f), 1, grey(0)), both(4, grey(0, 0), grey(0.5f), 1, grey(1)),
    both(4, grey(0, 0), grey(0), 1, grey(0)), both(4, grey(0, 0), grey(0, 0.5f), 1, grey(1, 0.5f)),
    both(4, grey(0, 0), grey(0, 0), 1, grey(1, 0)), both(4, grey(0.5f, 0.5f), grey(0.9f, 0), 1, grey(0.5f, 0.5f)),
    both(4, grey(0.5f), grey(-1), 1, grey(1.5f)), both(4, grey(2), grey(0.5f), 1, grey(3)),
    both(4, grey(0.3f, 0.5f), grey(0.6f), -1.0f, grey(1, 0)),
    both(11, grey(0.25f), grey(0.5f), 1, grey(0.5f)), both(11, grey(0.75f), grey(0.5f), 1, grey(1)),
    both(11, grey(0), grey(1), 1, grey(1)), both(11, grey(0, 0), grey(0.5f), 1, grey(0)),
    both(11, grey(0, 0), grey(1), 1, grey(1)), both(11, grey(0, 0), grey(0, 0), 1, grey(0, 0)),
    both(11, grey(0.5f, 0.5f), grey(0.9f, 0), 1, grey(0.5f, 0.5f)),
    both(11, grey(0.5f, 0.5f), grey(0.5f, 0.5f), 1, grey(0.44444448f, 0.75f)),
    both(11, grey(0.5f), grey(2), 1, grey(-0.5f)),
    both(22, grey(0.25f), grey(0.75f), 1, grey(0.5f)), both(22, grey(1, 0.5f), grey(0), 1, grey(0.5f)),
    both(22, grey(0.5f, 0.5f), grey(0.25f, 0.5f), 1, grey(0.16666667f, 0.75f)),
    both(22, grey(-0.5f), grey(0.3f, 0), 1, grey(0.5f)), both(22, grey(0, 0), grey(-0.5f), 1, grey(0.5f)),
    both(22, grey(0, 0), grey(0, 0), 1, grey(0, 0)),
    // Whole-colour modes: a blue backdrop, a red top.
    both(6, bgra(1, 0, 0, 1), bgra(0, 0, 1, 1), 1, bgra(1, 0, 0, 1)),
    both(13, bgra(1, 0, 0, 1), bgra(0, 0, 1, 1), 1, bgra(0, 0, 1, 1)),
    both(27, bgra(1, 0, 0, 1), bgra(0, 0, 1, 1), 1, bgra(1, 0, 0, 1)),
    quadOnly(29, bgra(1, 0, 0, 1), bgra(0, 0, 1, 1), 1, bgra(1, 0.213483155f, 0.213483155f, 1)),
    both(13, bgra(1, 0, 0, 1), bgra(0, 0, 1, 1), 0.5f, bgra(0.5f, 0, 0.5f, 1)),
    both(6, bgra(1, 0, 0, 1), bgra(0, 0, 1, 1), 0.5f, bgra(1, 0, 0, 1)),
    both(28, bgra(0.2f, 0.5f, 0.9f, 1), bgra(0.2f, 0.5f, 0.9f, 1), 1, bgra(0.2f, 0.5f, 0.9f, 1)),
    both(29, bgra(0.2f, 0.5f, 0.9f, 1), bgra(0.2f, 0.5f, 0.9f, 1), 1, bgra(0.2f, 0.5f, 0.9f, 1)),
    both(6, bgra(0.2f, 0.5f, 0.9f, 1), bgra(0.2f, 0.5f, 0.9f, 1), 1, bgra(0.2f, 0.5f, 0.9f, 1)),
    both(27, grey(0), bgra(0.9f, 0.1f, 0.4f, 1), 1, grey(0)),
    {29, bgra(0.2f, 0.5f, 0.9f, 1), bgra(0.8f, 0.1f, 0.8f, 1), 1, bgra(0, 0.300000012f, 0.699999988f, 1),
     bgra(0, 0.299999982f, 0.699999928f, 1)},
    quadOnly(29, bgra(2, -1, 0.5f, 1), bgra(-3, 4, 0.2f, 1), 1, bgra(1, 2.47297287f, 1.73648643f, 1)),
    both(26, bgra(0.2f, 0.5f, 0.9f, 0), bgra(0.1f, 0.7f, 0.3f, 0.5f), 1, bgra(0.1f, 0.7f, 0.3f, 0.5f)),
    both(26, bgra(0.2f, 0.5f, 0.9f, 0.6f), bgra(0.1f, 0.7f, 0.3f, 0), 1, bgra(0.2f, 0.5f, 0.9f, 0.6f)),
    // Stencil, silhouette and alpha modes.
    both(30, bgra(0.1f, 0.2f, 0.3f, 0.5f), grey(0.7f, 0.5f), 0.5f, bgra(0.1f, 0.2f, 0.3f, 0.125f)),
    both(32, bgra(0.1f, 0.2f, 0.3f, 0.5f), grey(0.7f, 0.5f), 0.5f, bgra(0.1f, 0.2f, 0.3f, 0.375f)),
    both(30, bgra(0.1f, 0.2f, 0.3f, 0.5f), grey(0.7f), 0, bgra(0.1f, 0.2f, 0.3f, 0)),
    both(33, bgra(0.1f, 0.2f, 0.3f, 0.5f), grey(0.7f), 0, bgra(0.1f, 0.2f, 0.3f, 0.5f)),
    both(31, bgra(0.1f, 0.2f, 0.3f, 0.5f), grey(1), 1, bgra(0.1f, 0.2f, 0.3f, 0.5f)),
    both(33, bgra(0.1f, 0.2f, 0.3f, 0.5f), grey(1), 1, bgra(0.1f, 0.2f, 0.3f, 0)),
    both(31, grey(0.4f), bgra(0, 0, 1, 1), 1, grey(0.4f, 0.3f)),
    both(31, grey(0.4f), bgra(0, 1, 0, 1), 1, grey(0.4f, 0.59f)),
    both(31, grey(0.4f), bgra(1, 0, 0, 1), 1, grey(0.4f, 0.11f)),
    both(30, grey(0.4f, 0.5f), grey(0.7f, 2), 1, grey(0.4f, 1)),
    both(32, grey(0.4f, 0.5f), grey(0.7f, 2), 1, grey(0.4f, -0.5f)),
    both(30, grey(0.4f, 0.5f), grey(0.7f, -1), 1, grey(0.4f, -0.5f)),
    both(33, grey(0.4f, 0.5f), grey(2), 1, grey(0.4f, -0.5f)),
    both(31, bgra(kNaN, kInf, -kInf, 0.5f), grey(0.5f), 1, bgra(kNaN, kInf, -kInf, 0.25f)),
    both(34, grey(0.3f, 1.5f), grey(0.9f, 0.5f), 0, grey(0.3f, 1)),
    both(35, grey(0.5f, 0.5f), grey(0.2f, 0.7f), 0, grey(0.9f, 0.5f)),
    both(34, grey(0, 0.5f), grey(1, 0.25f), 1, grey(0.33333334f, 0.75f)),
    both(34, grey(0, 0.75f), grey(1, 0.5f), 1, grey(0.5f, 1)),
    both(34, grey(0.25f, 0), grey(0.5f), 2, grey(0.75f, 1)),
    both(34, grey(0.25f, 0.5f), grey(0.75f, -0.5f), 1, grey(0, 0)),
    both(34, grey(0.25f, 0.25f), grey(0.75f, -0.5f), 1, grey(0, -0.25f)),
    {34, grey(0.25f, kNaN), grey(0.75f, 0.5f), 1, grey(0.5f, 1), grey(0.5f, kNaN)},
    both(35, grey(0.3f), grey(0.6f, 0.5f), 1, grey(0.75f)),
    both(35, grey(0.3f, 0), grey(0.6f), 1, grey(0.6f)),
    both(35, grey(0.3f, 0), grey(0.6f, 0.5f), 1, grey(1.2f, 0.5f)),
    both(35, grey(0.3f, 0.5f), grey(0.6f, 0.5f), 1, grey(0.9000001f, 0.75f)),
    {35, bgra(0.5f, 0.25f, 1, 0), grey(0.6f, -0.5f), 1, bgra(0.5f, 0.25f, 1, -0.5f),
     bgra(0.75f, 0.375f, 1.5f, -0.5f)},
    {35, bgra(0.5f, 0.25f, 1, 2), grey(0.6f, 2), 1, bgra(0.5f, 0.25f, 1, 0), bgra(-0.5f, -0.25f, -1, 0)},
    both(35, bgra(0.5f, 0.25f, 1, 0), grey(0.6f, 0), 1, bgra(0.5f, 0.25f, 1, 0)),
    both(35, grey(0, 0), bgra(0.2f, 0.4f, 0.6f, 0.5f), 1, bgra(0.4f, 0.8f, 1.2f, 0.5f)),
};

// The blend functions' values B at these inputs (their edges, ties and
// samples outside 0..1), opaque pixels at opacity 1: the output is the
// composite of that B, ((B − s) + s − b) + b.
struct BValue {
    // The mode tested, as the same integer the kernels' entries take.
    std::int32_t mode;
    // Backdrop grey b, top grey s, and the blend value B expected from the mode before
    // compositing.
    float b, s, B;
};
// Each row becomes an opaque grey example at opacity 1 in WorkedExamples. It probes boundaries
// such as s exactly 0, −0.0 and kTiny, and greys one ulp below 0.5 and 1. Several rows give B
// outside 0..1, such as mode 10 giving −8388608 for −0.5 under 0.99999994.
const BValue kBValues[] = {
    {3, 1, 0, 0}, {3, 1, -0.0f, 0}, {3, 1, kTiny, 1}, {3, 1, -0.5f, 1}, {3, 0.75f, 0.5f, 0.5f}, {3, 0.5f, 0.5f, 0},
    {3, 0.3f, 0.7f, 0}, {3, 2, 0.5f, 3}, {3, 1.5f, 1, 1.5f}, {3, 0.5f, -0.5f, 2}, {3, -1, 0.5f, 0},
    {3, 0.9f, kTiny, 0}, {3, 2, kTiny, kInf},
    {10, 0, 1, 1}, {10, -3, 1, 1}, {10, 0, 0.5f, 0}, {10, 0.25f, 0.5f, 0.5f}, {10, 0.5f, 0.5f, 1},
    {10, 1e-6f, 0.99999994f, 1}, {10, 0.5f, 1.5f, -1}, {10, -0.5f, 0, -0.5f}, {10, 1.5f, 0, 1},
    {10, 0.5f, -1, 0.25f}, {10, -0.5f, 0.99999994f, -8388608.0f},
    {18, 0.3f, 0.5f, 0.3f}, {18, 1.5f, 0.5f, 1}, {18, -0.5f, 0.5f, -0.5f}, {18, 0.3f, 0.49999997f, 0.29999995f},
    {18, 1, 0, 0}, {18, 0, 1, 1}, {18, 0.75f, 0.25f, 0.5f}, {18, 0.25f, 0.75f, 0.5f}, {18, 0.5f, -0.25f, 2},
    {18, 0.5f, 1.25f, -1},
    {20, 0.5f, 0.5f, 1}, {20, 0.75f, 0.25f, 1}, {20, 0.25f, 0.75f, 1}, {20, 0.3f, 0.5f, 0},
    {20, 0.49999997f, 0.5f, 0}, {20, 0.5f, 0.49999997f, 0}, {20, 1, 0, 0}, {20, 0, 1, 1}, {20, 1, kTiny, 1},
    {14, 0.5f, 0.1f, 0.100000024f}, {16, 0.1f, 0.5f, 0.100000024f}, {17, 1.5f, 0.5f, 1}, {17, -0.5f, 0.5f, -0.5f},
    {19, -0.5f, 0.5f, 0}, {19, 1.5f, 0.5f, 1.5f}, {14, 0, 0.7f, 0}, {14, 1, 0.7f, 1}, {16, 0.7f, 0, 0},
    {16, 0.7f, 1, 1}, {17, 0.7f, 0, 0}, {17, 0.7f, 1, 1}, {19, 0.7f, 0, 0}, {19, 0.7f, 1, 1},
    {14, 2, 0, 3}, {14, -1, 0.5f, -1}, {19, 0.5f, 2, 3}, {19, 0.5f, -1, -2},
};

// Checks the fixed tables on every kernel build and all four step kinds, comparing every channel
// bit for bit (any NaN matches any NaN).
TEST_P(BlendKernelFloat, WorkedExamples) {
    // Copied into a vector so the B-value rows can be appended as further examples.
    std::vector<FExample> all(std::begin(kExamples), std::end(kExamples));
    for (const BValue& v : kBValues) {
        // The expected output follows the struct's composite in that order of float operations, so
        // any rounding the sums bring is part of the expectation rather than comparing with B
        // itself. For mode 3 with b = 0.3, s = 0.7 and B = 0: (0 − 0.7) + 0.7 = 0, then (0 − 0.3)
        // + 0.3 = 0.
        const float out = (((v.B - v.s) * 1.0f + v.s) - v.b) * 1.0f + v.b;
        // Both step kinds share the same expectation for these rows.
        all.push_back(both(v.mode, grey(v.b), grey(v.s), 1.0f, grey(out)));
    }
    for (IsaLevel level : kernelBuilds())
        for (const FExample& e : all)
            for (FStep step : {FStep::Quad, FStep::QuadUnaligned, FStep::Pixel4, FStep::Pixel8}) {
                // quadOnly examples give no 1-pixel result, so only the two 4-pixel forms check
                // them.
                if (e.quadOnly && isPixelStep(step)) continue;
                // The 1-pixel steps compare against the pixel field and both 4-pixel forms against
                // quad.
                const Rgbaf want = isPixelStep(step) ? e.pixel : e.quad;
                // runPixel lays the example out in this type's channel order, so one table in (R,
                // G, B, A) form serves every float type.
                const Rgbaf got = runPixel(GetParam(), level, e.mode, e.opacity, e.backdrop, e.top, step);
                // EXPECT rather than ASSERT, so one run lists every mismatching example, build and
                // step.
                EXPECT_TRUE(samePixelF(got, want))
                    << isaLevelName(level) << ", mode " << e.mode << ", " << fstepName(step) << ": "
                    << show(e.backdrop) << " under " << show(e.top) << " at " << e.opacity << " gave " << show(got)
                    << ", want " << show(want);
            }
}

// ---------------------------------------------------------------------------
// The model on random pixels with special values.
float special(std::mt19937& rng) {
    // Signed zeros, both infinities, NaN, subnormals of either sign (kTiny, 1e-40, -1e-39), values
    // outside 0..1, a huge 1e30, and the floats one ulp below 0.5 and 1 where mode branches tie.
    const float values[] = {0.0f, -0.0f, 1.0f, 0.5f, kInf, -kInf, kNaN, kTiny, 1e-40f, -1e-39f, 2.0f, -0.25f, 3.0f,
                            1e30f, 0.49999997f, 0.99999994f, 0.25f};
    // One draw in four picks a special value; the rest are uniform in [-0.2, 1.2), mostly in range
    // with margins on both sides.
    if (rng() % 4 == 0) return values[rng() % std::size(values)];
    return std::uniform_real_distribution<float>(-0.2f, 1.2f)(rng);
}
// Returns n pixels with every channel drawn independently by special().
std::vector<Rgbaf> randomPixels(std::mt19937& rng, std::size_t n) {
    std::vector<Rgbaf> p(n);
    for (auto& q : p) {
        q = {special(rng), special(rng), special(rng), special(rng)};
        // In-range alphas and greys often: the guards and the colour modes' ties.
        if (rng() % 3 == 0) q.a = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
        // One in eight becomes an exact grey of its red value and, by the next line, one in eight
        // gets blue equal to red. A pixel may take both, which is harmless.
        if (rng() % 8 == 0) q.g = q.b = q.r;
        if (rng() % 8 == 0) q.b = q.r;
    }
    // The caller's generator advances, so later calls with the same rng give fresh pixels.
    return p;
}

TEST_P(BlendKernelFloat, EveryModeBuildAndStepAgainstTheModel) {
    // A fixed seed keeps each failing pixel reproducible between runs.
    std::mt19937 rng(2026);
    // Opacity 0, values outside 0..1 and NaN all reach the kernels, and the model must predict
    // each of them.
    const float opacities[] = {1.0f, 0.6f, 0.0f, 2.0f, -1.0f, kNaN, 0.25f};
    for (std::int32_t mode = -1; mode <= 42; ++mode)
        for (float opacity : opacities) {
            // New pixels for each mode and opacity, but the same ones across every build and step
            // kind, so a failure that appears in one build only points at that build.
            const auto b = randomPixels(rng, 64), s = randomPixels(rng, 64);
            for (IsaLevel level : kernelBuilds())
                for (FStep step : {FStep::Quad, FStep::QuadUnaligned, FStep::Pixel4, FStep::Pixel8}) {
                    const auto got = runFloatRowOf(GetParam(), level, mode, opacity, b, s, step);
                    // Reporting stops after three wrong pixels per row so a broken mode does not
                    // flood the log.
                    int wrong = 0;
                    for (std::size_t i = 0; i < b.size() && wrong < 3; ++i) {
                        // The model takes the step kind, because 1-pixel and 4-pixel results may
                        // differ in the last bits, and the type's grey rule.
                        const Rgbaf want =
                            FloatModel::byMode(mode, b[i], s[i], opacity, isPixelStep(step), greyOf(GetParam()));
                        if (samePixelF(got[i], want)) continue;
                        ++wrong;
                        ADD_FAILURE() << isaLevelName(level) << ", mode " << mode << ", " << fstepName(step)
                                      << ", opacity " << opacity << ": " << show(b[i]) << " under " << show(s[i])
                                      << " gave " << show(got[i]) << ", want " << show(want);
                    }
                }
        }
}

// Every build gives the same bits (NaN payloads aside).
TEST_P(BlendKernelFloat, BuildsAgree) {
    // Checks every build against the first in kernelBuilds(), on one row of 128 pixels at opacity
    // 0.7, for the aligned 4-pixel step and the 4-byte-aligned 1-pixel step. The first build is
    // also compared with itself, which always passes.
    std::mt19937 rng(5);
    const auto b = randomPixels(rng, 128), s = randomPixels(rng, 128);
    const auto builds = kernelBuilds();
    for (std::int32_t mode = 0; mode <= 41; ++mode)
        for (FStep step : {FStep::Quad, FStep::Pixel4}) {
            const auto first = runFloatRowOf(GetParam(), builds.front(), mode, 0.7f, b, s, step);
            for (IsaLevel level : builds) {
                const auto got = runFloatRowOf(GetParam(), level, mode, 0.7f, b, s, step);
                // ASSERT stops the test at the first difference; samePixelF lets differing NaN
                // payloads pass.
                for (std::size_t i = 0; i < got.size(); ++i)
                    ASSERT_TRUE(samePixelF(got[i], first[i])) << isaLevelName(level) << ", mode " << mode << ", "
                                                              << fstepName(step) << ", pixel " << i;
            }
        }
}

// Luminosity of every grey level g/65535 under an opaque black top. The
// shifted grey lands a rounding step below 0 for some levels, where the
// 4-pixel ClipColor meets L − n = 0; the grey guard keeps the luma grey, so
// no level gives NaN, and every level comes out a grey.
TEST_P(BlendKernelFloat, LuminosityOverEveryGreyLevelGivesNoNaN) {
    // All 65536 levels go in one row, each over an opaque black top.
    std::vector<Rgbaf> b(65536), s(65536, grey(0));
    // i / 65535 spans 0 to 1 inclusive, 0 at the first level and 1 at the last.
    for (int i = 0; i < 65536; ++i) b[i] = grey(float(i) / 65535.0f);
    // Without the guard the formula divides 0 by 0 at these levels.
    int zeroDenominators = 0;
    // Replays the 4-pixel Luminosity step with the model's helpers to count levels where ClipColor
    // would divide zero by zero. This proves the row really meets the case the guard is for.
    for (const Rgbaf& p : b) {
        // false selects the 4-pixel forms of the colour helpers, with this type's grey rule.
        const FloatModel::ColourForms quad{false, greyOf(GetParam())};
        // e is the shift SetLum adds so the backdrop takes the top's luma; for black, the grey is
        // moved towards 0.
        const float e = quad.lum({0, 0, 0}) - quad.lum({p.r, p.g, p.b});
        const FloatModel::Rgb c{p.r + e, p.g + e, p.b + e};
        // The level counts when the shifted colour dips below 0 (so ClipColor scales) and the luma
        // minus the minimum is exactly zero, the denominator of that scaling.
        if (FloatModel::vmin(c) < 0.0f && quad.clipLum(c) - FloatModel::vmin(c) == 0.0f) ++zeroDenominators;
    }
    // Zero would mean the data never reaches the guarded case, and the checks below would prove
    // nothing.
    EXPECT_GT(zeroDenominators, 0);
    for (IsaLevel level : kernelBuilds())
        for (FStep step : {FStep::Quad, FStep::Pixel4}) {
            // Mode 29 is Luminosity, per the comment above; both 1-pixel and 4-pixel steps must
            // hold.
            const auto got = runFloatRowOf(GetParam(), level, 29, 1.0f, b, s, step);
            for (std::size_t i = 0; i < got.size(); ++i) {
                ASSERT_FALSE(std::isnan(got[i].r) || std::isnan(got[i].g) || std::isnan(got[i].b))
                    << isaLevelName(level) << ", " << fstepName(step) << ", level " << i;
                // Exact equality of the three channels: the result must stay a grey, not merely
                // avoid NaN.
                ASSERT_TRUE(got[i].r == got[i].g && got[i].g == got[i].b) << i << ": " << show(got[i]);
            }
        }
    // Printed for information only; the count is asserted above, not its exact value.
    std::printf("grey levels meeting the zero denominator: %d\n", zeroDenominators);
}

// ---------------------------------------------------------------------------
// Geometry: the row walk replayed with the model (the destination's
// alignment decides which pixels take the 1-pixel step).
Rgbaf pixelAt(PixelType type, const std::uint8_t* p) {
    // Reads one 16-byte pixel in the type's memory order and returns it as (R, G, B, A).
    Pixel4f v;
    std::memcpy(v.v, p, 16);
    return visitPixelType(type, [&]<PixelType T>() { return rgbaOf<T>(v); });
}

// Builds the expected destination by replaying the kernel's row walk with the model, then runs the
// kernel once over the scenario's area and compares every pixel. The replay decides which pixels a
// 4-pixel step must have produced.
TEST_P(BlendKernelFloat, GeometryAgainstTheReplayedRowWalk) {
    const PixelType type = GetParam();
    // Each scenario names its destination, backdrop and top shapes, the area to blend, and the
    // aliasing in inPlace.
    struct Scenario {
        const char* name;
        ImageShape dst, backdrop, top;
        Rect area;
        // 0 writes into a separate image, 1 writes over the backdrop itself, 2 over the top
        // itself.
        int inPlace;
    } scenarios[] = {
        {"aligned, offset partial sources", {{-5, -3, 19, 9}}, {{-7, -4, 12, 8}, false, 16}, {{1, 0, 21, 11}},
         {-5, -3, 19, 9}, 0},
        {"top of zero height", {{0, 0, 13, 6}}, {{0, 0, 13, 6}}, {{0, 3, 13, 3}}, {0, 0, 13, 6}, 0},
        {"backdrop of zero width", {{0, 0, 13, 6}}, {{4, 0, 4, 6}}, {{0, 0, 13, 6}}, {0, 0, 13, 6}, 0},
        {"disjoint sources", {{0, 0, 14, 8}}, {{0, 0, 5, 4}}, {{8, 4, 14, 8}}, {0, 0, 14, 8}, 0},
        {"rows 8 bytes off, bottom-up", {{-2, 1, 15, 9}, true, 8, 8}, {{-3, 0, 16, 10}, false, 8, 8},
         {{-2, 1, 15, 9}, true, 0, 8}, {-2, 1, 15, 9}, 0},
        {"rows 4 and 8 bytes off, bottom-up", {{-2, 1, 15, 9}, true, 4, 4}, {{-3, 0, 16, 10}, false, 8, 8},
         {{-2, 1, 15, 9}, true, 0, 12}, {-2, 1, 15, 9}, 0},
        {"rows 4 bytes off", {{0, 0, 11, 3}, false, 4, 4}, {{0, 0, 11, 3}, false, 0, 4}, {{0, 0, 11, 3}, false, 4, 4},
         {0, 0, 11, 3}, 0},
        {"padding shifts the alignment per row", {{-3, -2, 18, 7}, false, 4}, {{-5, -4, 20, 9}, false, 8},
         {{-3, -2, 19, 7}, false, 12}, {-3, -2, 18, 7}, 0},
        {"in place over the backdrop", {}, {{0, 0, 17, 5}, true, 16}, {{2, 1, 20, 5}}, {0, 0, 17, 5}, 1},
        {"in place over the top", {}, {{-2, 1, 21, 6}}, {{0, 0, 22, 9}, false, 0, 8}, {0, 0, 22, 9}, 2},
    };
    // Mode 41 is replayed as mode 0 with backdrop and top swapped (see below); −7 lies outside
    // every range tested elsewhere.
    const std::int32_t modes[] = {0, 15, 26, 29, 31, 34, 35, 4, 41, -7};
    for (IsaLevel level : kernelBuilds())
        for (const auto& sc : scenarios)
            for (std::int32_t mode : modes) {
                SCOPED_TRACE(std::string(isaLevelName(level)) + ", " + sc.name + ", mode " + std::to_string(mode));
                // The seed depends on the mode alone, so for one mode every build and scenario
                // gets the same random images.
                std::mt19937 rng(9u + unsigned(mode));
                // separate is built even when the scenario works in place and never writes it.
                TestImage backdrop(16, sc.backdrop), top(16, sc.top), separate(16, sc.dst);
                backdrop.fillRandom(rng, true);
                top.fillRandom(rng, true);
                // In the in-place scenarios d aliases a source, so the expected pixels must be
                // read before the kernel runs.
                TestImage& d = sc.inPlace == 1 ? backdrop : sc.inPlace == 2 ? top : separate;
                const PixelGrid bg(backdrop, 16), sg(top, 16);
                // The replayed walk: interior, alignment head, 4-pixel run, tail.
                const PixelGrid& first = mode == 41 ? sg : bg;
                const PixelGrid& second = mode == 41 ? bg : sg;
                // A rectangle holds pixels only with positive width and height.
                auto holds = [](const Rect& r) { return r.x1 > r.x0 && r.y1 > r.y0; };
                // in is the area clipped to both sources' bounds: the only place a 4-pixel step
                // can happen.
                Rect in = sc.area;
                for (const PixelGrid* g : {&first, &second}) {
                    in.x0 = std::max(in.x0, g->bounds.x0);
                    in.y0 = std::max(in.y0, g->bounds.y0);
                    in.x1 = std::min(in.x1, g->bounds.x1);
                    in.y1 = std::min(in.y1, g->bounds.y1);
                }
                // If either source is empty or the clip is empty, in shrinks to an empty rectangle
                // at the area's corner, so every pixel takes the 1-pixel step; "top of zero
                // height" takes this path.
                if (!holds(first.bounds) || !holds(second.bounds) || !holds(in))
                    in = Rect{sc.area.x0, sc.area.y0, sc.area.x0, sc.area.y0};
                // want is filled row-major over the whole area, the same order as the comparison
                // loop.
                std::vector<std::pair<Rgbaf, bool>> want;  // row-major over the area: value, from a 4-pixel step
                for (std::int32_t y = sc.area.y0; y < sc.area.y1; ++y) {
                    std::vector<bool> quad(std::size_t(sc.area.x1 - sc.area.x0), false);
                    std::int32_t x = sc.area.x0;
                    // Rows outside in have no 4-pixel run; all their pixels stay 1-pixel.
                    if (y >= in.y0 && y < in.y1) {
                        // The alignment head: starting at the clip's left edge, pixels are skipped
                        // until the destination address is a multiple of 16.
                        x = std::max(x, in.x0);
                        while (x < sc.area.x1 && reinterpret_cast<std::uintptr_t>(d.at(x, y)) % 16 != 0) ++x;
                        // A run needs four pixels before in.x1, and its end rounds the rest down
                        // to a multiple of 4. From x = 3 with in.x1 = 14, 11 / 4 · 4 = 8, so
                        // pixels 3..10 are 4-pixel and 11..13 form the 1-pixel tail.
                        if (x + 3 < in.x1)
                            for (const std::int32_t end = x + (in.x1 - x) / 4 * 4; x < end; ++x)
                                quad[std::size_t(x - sc.area.x0)] = true;
                    }
                    // Every pixel of the area gets an expectation, including those outside in,
                    // where one or both sources are missing.
                    for (x = sc.area.x0; x < sc.area.x1; ++x) {
                        auto read = [&](const PixelGrid& g) {
                            const std::uint8_t* p = g.at(x, y);
                            // A source with no pixel at (x, y) reads as transparent black, all
                            // channels zero.
                            return p ? pixelAt(type, p) : Rgbaf{0, 0, 0, 0};
                        };
                        const bool q = quad[std::size_t(x - sc.area.x0)];
                        // !q asks the model for the 1-pixel form on pixels outside a 4-pixel run.
                        want.push_back({FloatModel::byMode(mode == 41 ? 0 : mode, read(first), read(second), 0.7f,
                                                           !q, greyOf(type)),
                                        q});
                    }
                }
                Progress progress;
                // Runs only after every expectation has been read, since in-place scenarios
                // overwrite a source.
                ASSERT_TRUE(blendEntries(level)->entries[int(type)](d.view, backdrop.view, top.view, sc.area, progress,
                                                                    mode, 0.7f));
                // i walks want in the same row-major order it was filled.
                std::size_t i = 0;
                for (std::int32_t y = sc.area.y0; y < sc.area.y1; ++y)
                    for (std::int32_t x = sc.area.x0; x < sc.area.x1; ++x, ++i)
                        ASSERT_TRUE(samePixelF(pixelAt(type, d.at(x, y)), want[i].first))
                            << "at " << x << ", " << y << (want[i].second ? " (4-pixel)" : " (1-pixel)") << ": "
                            << show(pixelAt(type, d.at(x, y))) << ", want " << show(want[i].first);
            }
}

// Progress every 32 rows, cancel leaving the finished rows written, bands.
TEST_P(BlendKernelFloat, ProgressCancelAndBands) {
    // The top is smaller and offset from the backdrop, so some rows and columns have no top pixel.
    std::mt19937 rng(21);
    TestImage b(16, {{0, 0, 9, 70}}), s(16, {{1, 2, 9, 66}});
    b.fillRandom(rng, true);
    s.fillRandom(rng, true);
    for (IsaLevel level : kernelBuilds()) {
        const auto entry = blendEntries(level)->entries[int(GetParam())];
        TestImage whole(16, {{0, 0, 9, 70}});
        RecordingProgress progress;
        // The full run over 70 rows that the cancelled and banded runs are measured against.
        entry(whole.view, b.view, s.view, {0, 0, 9, 70}, progress, 15, 0.8f);
        // Reports as (rows done, total) at rows 0, 32 and 64 of the 70.
        EXPECT_EQ(progress.reports, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 70}, {32, 70}, {64, 70}}));

        TestImage cancelled(16, {{0, 0, 9, 70}});
        // A snapshot of the untouched destination, for the rows the cancelled run must not write.
        const auto before = cancelled.bytes();
        RecordingProgress cancelling(2);
        // The cancelling progress must stop the run with OV::Interrupted.
        EXPECT_THROW(entry(cancelled.view, b.view, s.view, {0, 0, 9, 70}, cancelling, 15, 0.8f), OV::Interrupted);
        for (std::int32_t y = 0; y < 70; ++y)
            for (std::int32_t x = 0; x < 9; ++x)
                ASSERT_EQ(std::memcmp(cancelled.at(x, y), y < 33 ? whole.at(x, y) : before.data() + (y * 9 + x) * 16,
                                      16),
                          0)
                    << isaLevelName(level) << ", row " << y;

        TestImage banded(16, {{0, 0, 9, 70}});
        Progress quiet;
        // Three bands of 7, 33 and 30 rows cover 0..70 once each and must give exactly the bytes
        // of the single call.
        for (auto [y0, y1] : {std::pair{0, 7}, {7, 40}, {40, 70}}) entry(banded.view, b.view, s.view, {0, y0, 9, y1}, quiet, 15, 0.8f);
        EXPECT_EQ(banded.bytes(), whole.bytes()) << isaLevelName(level);
    }
}

// BGRA_F32 against channel-permuted RGBA_F32, every mode whose RGBA_F32
// kernels exist, every build and both steps. One difference is pinned by the
// types' own rules: SetSat of a grey colour in the 4-pixel step of Hue (grey top) and
// Saturation (grey backdrop) gives 0 in BGRA_F32 and the saturation in
// RGBA_F32; after SetLum the two differ in the last bits.
TEST(BlendKernelBgraF32, EqualsRgbaF32WithTheChannelsMoved) {
    // Not parametrised: it compares two fixed types across every build, mode and several
    // opacities.
    std::mt19937 rng(44);
    const auto b = randomPixels(rng, 256), s = randomPixels(rng, 256);
    // Counts a colour as grey whenever max > min is false, which also covers comparisons with NaN.
    auto greyColour = [](const Rgbaf& p) {
        return !(FloatModel::vmax({p.r, p.g, p.b}) > FloatModel::vmin({p.r, p.g, p.b}));
    };
    int pinned = 0;
    for (IsaLevel level : kernelBuilds())
        for (std::int32_t mode = -1; mode <= 42; ++mode)
            for (float opacity : {0.8f, 1.0f, -0.5f, kNaN})
                for (FStep step : {FStep::Quad, FStep::QuadUnaligned, FStep::Pixel4}) {
                    // Both runs take the same (R, G, B, A) inputs, each laid out in its own type's
                    // order, so their outputs compare channel by channel.
                    const auto x = runFloatRow<kBgraF32>(level, mode, opacity, b, s, step);
                    const auto y = runFloatRow<PixelType::RGBA_F32>(level, mode, opacity, b, s, step);
                    for (std::size_t i = 0; i < x.size(); ++i) {
                        if (samePixelF(x[i], y[i])) continue;
                        // A mismatch is allowed only in a 4-pixel step, for mode 26 with a grey
                        // top or mode 27 with a grey backdrop; any other difference fails.
                        const bool greySat = !isPixelStep(step) && ((mode == 26 && greyColour(s[i])) ||
                                                                    (mode == 27 && greyColour(b[i])));
                        if (greySat) {
                            ++pinned;
                            continue;
                        }
                        ADD_FAILURE() << isaLevelName(level) << ", mode " << mode << ", " << fstepName(step)
                                      << ", opacity " << opacity << ": " << show(b[i]) << " under " << show(s[i])
                                      << " gave " << show(x[i]) << ", RGBA_F32 " << show(y[i]);
                    }
                }
    // Makes sure the random data actually meets the allowed difference, so the exemption is
    // exercised rather than vacuous.
    EXPECT_GT(pinned, 0);  // the data meets the pinned difference
}

}  // namespace
}  // namespace OV::Image
