// The portable balance rows: the worked examples, the model on every pixel
// type, progress, in-place work, and how the SIMD rows differ from it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "BalanceModel.h"
#include "BalanceTestSupport.h"
#include "image/color/Balance.h"

namespace {

using namespace balance_test;
namespace model = balance_model;


// One pixel through the portable rows, in place.
std::array<std::uint32_t, 4> portablePixel(PixelType t, BalanceVariant v, PortableBalanceParams p,
                                           std::array<std::uint32_t, 4> in) {
    // The one-pixel image sits at (5,5) rather than at the origin, so the rows must address pixels
    // by image coordinates; the same view serves as both destination and source.
    TestImage img(t, Rect{5, 5, 6, 6});
    for (int i = 0; i < 4; ++i) img.setSample(5, 5, i, in[i]);
    Progress progress;
    balanceRowsPortable(t, v, img.view, img.view, Rect{5, 5, 6, 6}, p, progress);
    std::array<std::uint32_t, 4> out{};
    for (int i = 0; i < 4; ++i) out[i] = img.sample(5, 5, i);
    return out;
}

TEST(BalancePortable, EightBitExamples) {
    // Plain and Clamp share every expectation here because the portable store caps integer samples
    // at the sample's unit (255) in either variant. Clamping therefore adds nothing on 8-bit
    // types.
    for (BalanceVariant v : {BalanceVariant::Plain, BalanceVariant::Clamp}) {
        // RGBA_U8, scale 1.5: 100 -> 150, 200 -> 255 (300), 171 -> 255 (256.5); alpha kept.
        auto out = portablePixel(PixelType::RGBA_U8, v, {1.5f, 0.0f, 1.0f}, {100, 200, 171, 77});
        EXPECT_EQ(out, (std::array<std::uint32_t, 4>{150, 255, 255, 77}));
        // Offset -0.25 x 255 = -63.75: 64 -> 0 (0.25 truncated), 100 -> 36 (36.25).
        out = portablePixel(PixelType::RGBA_U8, v, {1.0f, -63.75f, 1.0f}, {64, 100, 0, 255});
        EXPECT_EQ(out, (std::array<std::uint32_t, 4>{0, 36, 0, 255}));
        // ARGB_U8: alpha is byte 0.
        out = portablePixel(PixelType::ARGB_U8, v, {1.5f, 0.0f, 1.0f}, {9, 100, 200, 171});
        EXPECT_EQ(out, (std::array<std::uint32_t, 4>{9, 150, 255, 255}));
    }
    // 254.99 truncates to 254; NaN stores 0.
    auto out = portablePixel(PixelType::RGBA_U8, BalanceVariant::Plain, {1.0f, 0.99f, 1.0f}, {254, 0, 0, 0});
    EXPECT_EQ(out[0], 254u);
    // A NaN scale makes the product NaN. Both comparisons in the integer store fail on NaN, so the
    // store falls through to 0.
    out = portablePixel(PixelType::RGBA_U8, BalanceVariant::Plain, {kNaN, 0.0f, 1.0f}, {254, 0, 0, 0});
    EXPECT_EQ(out[0], 0u);
}

TEST(BalancePortable, FloatExamples) {
    const auto b = [](float f) { return bitsOf(f); };
    // ARGB_F32 scale 2 offset -0.5: R 0.1 -> 0, G 0.9 -> 1.3 (no cap); clamp caps G at 1.
    auto out = portablePixel(PixelType::ARGB_F32, BalanceVariant::Plain, {2.0f, -0.5f, 1.0f},
                             {b(3.0f), b(0.1f), b(0.9f), b(0.5f)});
    // R: 0.1 x 2 - 0.5 = -0.3, which the float store raises to 0.
    EXPECT_EQ(out[1], b(0.0f));
    // G is compared with the same two float operations done here, so the bits must match exactly.
    // The next line also checks that the value is close to 1.3.
    EXPECT_EQ(out[2], b(0.9f * 2.0f - 0.5f));
    EXPECT_FLOAT_EQ(asFloat(out[2]), 1.3f);
    EXPECT_EQ(out[3], b(0.5f));
    EXPECT_EQ(out[0], b(3.0f));  // alpha copied
    out = portablePixel(PixelType::ARGB_F32, BalanceVariant::Clamp, {2.0f, -0.5f, 1.0f},
                        {b(kNaN), b(0.1f), b(0.9f), b(0.5f)});
    // Clamp caps G's 1.3 at 1. The NaN placed in alpha never enters the step.
    EXPECT_EQ(out[2], b(1.0f));
    EXPECT_EQ(out[0], b(kNaN));  // alpha NaN copied bit for bit

    // RGBA_F32 gamma, exponent 0.5: 0.25 -> 0.5; -0.25 -> NaN in both gamma variants.
    for (BalanceVariant v : {BalanceVariant::Gamma, BalanceVariant::GammaClamp}) {
        // 0.25^0.5 is exactly 0.5. powf of a negative base with exponent 0.5 is NaN, and the float
        // store keeps it, because NaN fails both the below-zero test and the above-one test, clamp
        // or not.
        out = portablePixel(PixelType::RGBA_F32, v, {1.0f, 0.0f, 0.5f}, {b(0.25f), b(-0.25f), b(1.0f), b(3.0f)});
        EXPECT_EQ(out[0], b(0.5f));
        EXPECT_TRUE(std::isnan(asFloat(out[1])));
        EXPECT_EQ(out[2], b(1.0f));
        EXPECT_EQ(out[3], b(3.0f));
    }
    // Plain keeps NaN and has no upper bound.
    out = portablePixel(PixelType::RGBA_F32, BalanceVariant::Plain, {1.0f, 0.0f, 1.0f},
                        {b(kNaN), b(7.5f), b(-1.0f), b(1.0f)});
    EXPECT_TRUE(std::isnan(asFloat(out[0])));
    EXPECT_EQ(out[1], b(7.5f));
    // -1.0 is raised to 0: the float store's lower bound applies to Plain as well.
    EXPECT_EQ(out[2], b(0.0f));
}

// Integer gamma raises the sample in units of 1.0: U8 128, exponent 0.5 is
// 180.67 (truncated to 180 here; the SIMD rows round it to 181), not 11.
TEST(BalancePortable, IntegerGammaUsesNormalisedSample) {
    // 128/255 = 0.50196, whose square root 0.70849 times 255 gives 180.67, truncated to 180. 255
    // maps to 1.0 and back to 255, and alpha 128 is copied.
    const auto out = portablePixel(PixelType::RGBA_U8, BalanceVariant::Gamma, {1.0f, 0.0f, 0.5f}, {128, 255, 0, 128});
    EXPECT_EQ(out, (std::array<std::uint32_t, 4>{180, 255, 0, 128}));
}

// Each case lists the expected (row offset, area height) update calls: one at every 32nd row
// counted from the area's top. An area with zero or inverted height gets none, while rows without
// columns (x1 below x0) still report.
TEST(BalancePortable, ProgressRhythm) {
    struct Row {
        Rect area;
        std::vector<std::pair<std::int64_t, std::int64_t>> calls;
    };
    const Row rows[] = {{Rect{0, 0, 4, 0}, {}},
                        {Rect{0, 5, 4, 3}, {}},
                        {Rect{3, 0, 1, 40}, {{0, 40}, {32, 40}}},
                        {Rect{0, 0, 4, 70}, {{0, 70}, {32, 70}, {64, 70}}}};
    // Seventy rows cover the tallest area in the table. The same image is stepped in place for
    // every case.
    TestImage img(PixelType::RGBA_F32, Rect{0, 0, 4, 70});
    for (const Row& r : rows) {
        RecordingProgress progress;
        balanceRowsPortable(PixelType::RGBA_F32, BalanceVariant::Plain, img.view, img.view, r.area,
                            {1.0f, 0.0f, 1.0f}, progress);
        EXPECT_EQ(progress.calls, r.calls);
    }
}

// Every pixel type and variant against the model, on unaligned and bottom-up
// images; in place gives the same bytes as two images.
TEST(BalancePortable, MatchesModelOnEveryType) {
    // A fixed seed keeps the drawn samples, and so any failure, repeatable.
    std::mt19937 g(7);
    // Draws run below 0 and above 1, so float samples exercise the lower bound and the optional
    // cap. For integer types the magnitude is spread over 0..255 or 0..65535, which also puts many
    // U15 samples above their unit.
    std::uniform_real_distribution<float> unit(-0.3f, 1.4f);
    for (PixelType t : allPixelTypes())
        for (BalanceVariant v : kVariants) {
            const SampleType st = sampleTypeOf(t);
            // Both rectangles start at negative x, and the area leaves a margin on the left, right
            // and top, so the rows must honour the image origin and skip pixels outside the area.
            const Rect bounds{-3, 2, 20, 7};
            const Rect area{-1, 3, 17, 7};
            TestImage src(t, bounds, 3, 8, true);
            for (int y = bounds.y0; y < bounds.y1; ++y)
                for (int x = bounds.x0; x < bounds.x1; ++x)
                    for (int i = 0; i < 4; ++i) {
                        const float f = unit(g);
                        src.setSample(x, y, i,
                                      st == SampleType::F32
                                          ? bitsOf(f)
                                          : static_cast<std::uint32_t>(std::fabs(f) / 1.4f *
                                                                       (st == SampleType::U8 ? 255.0f : 65535.0f)));
                    }
            // The offset is given in sample units (-0.1 of the unit), the form the portable rows
            // take. The SIMD comparison below multiplies its offset by 255 for the same reason.
            const PortableBalanceParams p{1.7f, -0.1f * sampleUnit(st), 0.8f};
            TestImage dst(t, bounds, 5);
            Progress progress;
            balanceRowsPortable(t, v, dst.view, src.view, area, p, progress);
            // The portable rows copy alpha, so the expected alpha sample is the raw source word.
            // ARGB keeps alpha at index 0, and every other order keeps it at index 3.
            const int alpha = PixelTraits<PixelType::ARGB_U8>::a;  // 0 for ARGB
            const int a = channelOrderOf(t) == ChannelOrder::ARGB ? alpha : 3;
            for (int y = area.y0; y < area.y1; ++y)
                for (int x = area.x0; x < area.x1; ++x)
                    for (int i = 0; i < 4; ++i) {
                        const std::uint32_t raw = src.sample(x, y, i);
                        const float in = st == SampleType::F32 ? asFloat(raw) : float(raw);
                        const std::uint32_t want =
                            i == a ? raw
                                   : model::portableStore(st, v, model::portableLevel(st, v, in, p.scale, p.offset,
                                                                                      p.exponent));
                        ASSERT_EQ(dst.sample(x, y, i), want) << pixelTypeName(t) << " variant " << int(v);
                    }
            // In place.
            balanceRowsPortable(t, v, src.view, src.view, area, p, progress);
            for (int y = area.y0; y < area.y1; ++y)
                for (int x = area.x0; x < area.x1; ++x)
                    for (int i = 0; i < 4; ++i) ASSERT_EQ(src.sample(x, y, i), dst.sample(x, y, i));
        }
}

// SIMD rows against the portable rows on 8-bit samples: rounding against
// truncation, so the SIMD value is the portable one or one more. Every byte,
// a spread of maps.
TEST(BalancePortable, SimdEightBitIsPortableOrOneMore) {
    // Each map is a scale and an offset in units of 1.0. -1 with 1 inverts the bytes, and 255 with
    // -127.5 puts every byte from 128 up on an exact half (128 gives 32640 - 32512.5 = 127.5),
    // where rounding and truncation part.
    const ScaleOffset maps[] = {{1.0f, 0.0f}, {1.5f, 0.0f}, {18.181816f, -1.9999998f}, {0.37f, 0.11f},
                                {-1.0f, 1.0f}, {2.3f, -0.25f}, {255.0f, -127.5f}};
    for (IsaLevel b : {IsaLevel::SSE2, IsaLevel::SSE4_1}) {
        if (!hardwareHas(b)) continue;
        for (BalanceVariant v : kVariants)
            for (PixelType t : {PixelType::RGBA_U8, PixelType::ARGB_U8, PixelType::BGRA_U8})
                for (const ScaleOffset& m : maps) {
                    TestImage src(t, Rect{0, 0, 64, 1});
                    for (int x = 0; x < 64; ++x)
                        for (int i = 0; i < 4; ++i) src.setSample(x, 0, i, std::uint32_t(x * 4 + i));
                    TestImage simd(t, Rect{0, 0, 64, 1}), port(t, Rect{0, 0, 64, 1});
                    Progress progress;
                    // The scalar entry takes the map's offset in units of 1.0 and the raw
                    // exponent. The portable rows get the offset times 255 and the exponent passed
                    // through balanceExponent.
                    ASSERT_TRUE(balanceEntryBlock(b, v)->entries[static_cast<int>(t)].scalar(
                        simd.view, src.view, Rect{0, 0, 64, 1}, progress, m.scale, m.offset, 0.8f));
                    balanceRowsPortable(t, v, port.view, src.view, Rect{0, 0, 64, 1},
                                        {m.scale, m.offset * 255.0f, balanceExponent(0.8f)}, progress);
                    for (int x = 0; x < 64; ++x)
                        for (int i = 0; i < 4; ++i) {
                            const std::uint32_t s = simd.sample(x, 0, i), p = port.sample(x, 0, i);
                            // The SIMD rows round to nearest and the portable rows truncate, and
                            // both stop at 0 and 255, so the SIMD byte is the same or one higher.
                            // For example, 127.5 stores 128 and 127.
                            ASSERT_TRUE(s == p || s == p + 1)
                                << isaLevelName(b) << " " << pixelTypeName(t) << " byte " << x * 4 + i << ": simd "
                                << s << " portable " << p;
                        }
                }
    }
}

}  // namespace
