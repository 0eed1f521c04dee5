// A small run of every blend kernel through the build the CPU mask allows
// (VEXEL_CPU_MASK), against the in-test model: quick enough for emulated
// processors that lack the higher builds (about 20,000 pixels).
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "image/CpuFeatures.h"
#include "image/blend/BlendEntries.h"
#include "image/blend/BlendKernels.h"
#include "tests/blend/BlendKernelModel.h"
#include "tests/blend/BlendKernelModelF32.h"

namespace OV::Image {
namespace {

using namespace BlendTest;

// Runs modes 0 to 41 through blendBand. Each call must report the expected build. Each destination
// pixel is then checked exactly against the model: 4-pixel results where the row is aligned, and
// the 1-pixel step elsewhere.
template <PixelType T> void smoke(std::mt19937& rng, IsaLevel expected) {
    constexpr std::int32_t n = 97;  // 24 steps of 4 pixels, then one more
    for (std::int32_t mode = 0; mode <= 41; ++mode) {
        for (std::int32_t shift : {0, 1}) {  // 16-byte-aligned rows; odd rows (1-pixel steps only)
            // Each buffer is 4 × 97 + 32 = 420 bytes. The aligned start is at most 15 bytes in,
            // and the source adds 4 more, so its last byte falls at 15 + 4 + 388 = 407, inside the
            // buffer.
            std::vector<std::uint8_t> bb(4 * n + 32), sb(4 * n + 32), db(4 * n + 32);
            for (auto& v : bb) v = std::uint8_t(rng());
            for (auto& v : sb) v = std::uint8_t(rng());
            // Returns the first 16-byte-aligned byte of the vector plus k. An address ending in 9
            // skips (16 − 9) % 16 = 7 bytes; an already aligned address skips 0.
            auto aligned = [](std::vector<std::uint8_t>& v, std::int32_t k) {
                const auto a = reinterpret_cast<std::uintptr_t>(v.data());
                return v.data() + (16 - a % 16) % 16 + k;
            };
            ImageView d, b, s;
            d.bounds = b.bounds = s.bounds = {0, 0, n, 1};
            d.rowBytes = b.rowBytes = s.rowBytes = 4 * n;
            d.pixels = aligned(db, shift);
            b.pixels = aligned(bb, 0);
            // The source sits one pixel off the grid. The expectations below still take the
            // 4-pixel form whenever the destination is aligned.
            s.pixels = aligned(sb, 4);
            Progress progress;
            const float opacity = 0.8f;
            ASSERT_EQ(blendBand(T, d, b, s, {0, 0, n, 1}, progress, mode, opacity), expected);
            // Mode 41 is checked as mode 0 with backdrop and source exchanged (see the swap
            // below).
            const std::int32_t m = mode == 41 ? 0 : mode;
            for (std::int32_t x = 0; x < n; ++x) {
                std::uint32_t bw, sw, dw;
                std::memcpy(&bw, b.pixels + 4 * x, 4);
                std::memcpy(&sw, s.pixels + 4 * x, 4);
                std::memcpy(&dw, d.pixels + 4 * x, 4);
                Rgba8 bp = rgbaOf<T>(bw), sp = rgbaOf<T>(sw);
                if (mode == 41) std::swap(bp, sp);
                // 96 = 24 × 4, so only pixel 96 of the aligned row, and every pixel of the odd
                // row, goes through the 1-pixel step.
                const bool quad = shift == 0 && x < 96;
                // Only modes for which blendScalarStyle holds have a 1-pixel result that differs
                // from the 4-pixel model.
                const Rgba8 want = !quad && blendScalarStyle(m) ? KernelModel::scalarStep<T>(m, bp, sp, opacity)
                                                                : KernelModel::quad(m, bp, sp, opacity);
                ASSERT_EQ(rgbaOf<T>(dw), want) << "mode " << mode << ", pixel " << x << ", shift " << shift;
            }
        }
    }
}

// The float host types: every mode with a float kernel against the float
// model (4-pixel form in the 16-byte-aligned row, 1-pixel form in the row 4
// bytes off), NaN-aware.
template <PixelType T> std::array<float, 4> floatModel(std::int32_t mode, const float* b, const float* s,
                                                     float opacity, bool quad) {
    using namespace FloatModel;
    // Mode 41 is Normal with the two inputs exchanged.
    if (mode == 41) return normalModel<T>(s, b, opacity);
    // The unsigned subtraction sends mode 0 and every number outside 1 to 40 to Normal. Mode 0
    // wraps to 4294967295 and −5 wraps similarly, both ≥ 40; mode 40 gives 39 and goes to
    // modeModel.
    if (std::uint32_t(mode) - 1u >= 40u) return normalModel<T>(b, s, opacity);
    return modeModel<T>(mode, b, s, opacity, quad);
}

// The float form of smoke: it draws inputs once per mode and then runs them through the aligned
// destination and the destination one float off.
template <PixelType T> void smokeFloat(std::mt19937& rng, IsaLevel expected) {
    constexpr std::int32_t n = 41;
    for (std::int32_t mode = 0; mode <= 41; ++mode) {
        // The destination has 4 spare floats, so the one-float shift still leaves room for all 41
        // pixels.
        std::vector<float> b(4 * n), s(4 * n), d(4 * n + 4);
        // The range reaches past 0 and 1 so that out-of-range samples are exercised.
        std::uniform_real_distribution<float> f(-0.1f, 1.1f);
        for (auto& v : b) v = f(rng);
        for (auto& v : s) v = f(rng);
        for (std::size_t shift : {0, 1}) {  // 16-byte-aligned rows, or rows 4 bytes off (1-pixel steps)
            ImageView dv, bv, sv;
            dv.bounds = bv.bounds = sv.bounds = {0, 0, n, 1};
            dv.rowBytes = bv.rowBytes = sv.rowBytes = 16 * n;
            dv.pixels = reinterpret_cast<std::uint8_t*>(d.data() + shift);
            bv.pixels = reinterpret_cast<std::uint8_t*>(b.data());
            sv.pixels = reinterpret_cast<std::uint8_t*>(s.data());
            Progress progress;
            ASSERT_EQ(blendBand(T, dv, bv, sv, {0, 0, n, 1}, progress, mode, 0.7f), expected);
            for (std::int32_t x = 0; x < n; ++x) {
                // 41 / 4 × 4 = 40, so pixel 40 is the single leftover 1-pixel step of the aligned
                // row.
                const bool quad = shift == 0 && x < n / 4 * 4;
                // The colour modes' 1-pixel step is the portable colour functions.
                if (!quad && mode >= 26 && mode <= 29) continue;
                const auto want = floatModel<T>(mode, b.data() + 4 * x, s.data() + 4 * x, 0.7f, quad);
                float got[4];
                std::memcpy(got, dv.pixels + 16 * x, 16);
                // Results are compared bit for bit, so −0 and +0 differ, while any NaN matches any
                // NaN.
                for (int c = 0; c < 4; ++c)
                    ASSERT_TRUE((std::isnan(got[c]) && std::isnan(want[c])) || std::memcmp(&got[c], &want[c], 4) == 0)
                        << "mode " << mode << ", pixel " << x << ", shift " << shift;
            }
        }
    }
}

// BGRA_F32, every mode, against the float model: 16-byte-aligned rows (4-pixel
// steps) and rows 8 bytes off (1-pixel steps).
void smokeBgraF32(std::mt19937& rng, IsaLevel expected) {
    constexpr PixelType T = PixelType::BGRA_F32;
    constexpr std::int32_t n = 41;
    std::uniform_real_distribution<float> f(-0.1f, 1.1f);
    for (std::int32_t mode = 0; mode <= 41; ++mode) {
        // The destination has 2 spare floats for the 8-byte shift. alignas keeps pixel 0 of each
        // array on the 16-byte grid.
        alignas(16) float b[4 * n], s[4 * n], d[4 * n + 2];
        for (auto& v : b) v = f(rng);
        for (auto& v : s) v = f(rng);
        for (std::size_t shift : {0, 2}) {
            ImageView dv, bv, sv;
            dv.bounds = bv.bounds = sv.bounds = {0, 0, n, 1};
            dv.rowBytes = bv.rowBytes = sv.rowBytes = 16 * n;
            dv.pixels = reinterpret_cast<std::uint8_t*>(d + shift);
            bv.pixels = reinterpret_cast<std::uint8_t*>(b);
            sv.pixels = reinterpret_cast<std::uint8_t*>(s);
            Progress progress;
            ASSERT_EQ(blendBand(T, dv, bv, sv, {0, 0, n, 1}, progress, mode, 0.7f), expected);
            for (std::int32_t x = 0; x < n; ++x) {
                Pixel4f bp, sp, dp;
                std::memcpy(bp.v, bv.pixels + 16 * x, 16);
                std::memcpy(sp.v, sv.pixels + 16 * x, 16);
                std::memcpy(dp.v, dv.pixels + 16 * x, 16);
                // Pixels 0 to 39 form ten 4-pixel steps; pixel 40, and every pixel of the shifted
                // row, is a 1-pixel step.
                const bool quad = shift == 0 && x < 40;
                // The model is told which step produced the pixel, since the two forms may round
                // differently.
                const Rgbaf want = FloatModel::byMode(mode, rgbaOf<T>(bp), rgbaOf<T>(sp), 0.7f, !quad,
                                                            FloatModel::GreySat::Zero);
                const auto w = floatsOf<T>(want);
                // The whole 16-byte pixel must match bitwise, with no NaN allowance here.
                ASSERT_EQ(std::memcmp(dp.v, w.data(), 16), 0) << "mode " << mode << ", pixel " << x << ", shift " << shift;
            }
        }
    }
}

// Every pixel type runs through the best build that selectIsaLevel picks from cpuFeatures(). The
// test skips when that is Portable.
TEST(BlendKernelSmoke, EveryModeThroughTheAllowedBuild) {
    const IsaLevel best = selectIsaLevel(cpuFeatures());
    if (best == IsaLevel::Portable) GTEST_SKIP() << "the mask allows no kernel build";
    // One fixed-seed generator feeds every run in turn, so each run's inputs depend on the calls
    // made before it.
    std::mt19937 rng(1);
    smoke<PixelType::RGBA_U8>(rng, best);
    smoke<PixelType::ARGB_U8>(rng, best);
    smoke<PixelType::BGRA_U8>(rng, best);
    smokeFloat<PixelType::RGBA_F32>(rng, best);
    smokeFloat<PixelType::ARGB_F32>(rng, best);
    smokeBgraF32(rng, best);
}

}  // namespace
}  // namespace OV::Image
