// Entry blocks (parameter blocks, layout, the false entries) and the one-band
// render: build choice by feature mask, clipping, bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "BalanceModel.h"
#include "BalanceTestSupport.h"
#include "image/Exception.h"
#include "image/color/Balance.h"

namespace {

using namespace balance_test;
namespace model = balance_model;


// Compares each listed value with the lane of the same index by exact float equality, with no
// tolerance; a list shorter than four leaves the remaining lanes unchecked.
void expectLanes(const float (&got)[4], std::initializer_list<float> want, const char* what) {
    int i = 0;
    for (float w : want) {
        EXPECT_EQ(got[i], w) << what << " lane " << i;
        ++i;
    }
}

// The scalar form spreads one scale and one offset over the colour lanes and leaves the alpha lane
// neutral, with offsets in the type's own units.
TEST(BalanceParamsFill, ScalarFormTable) {
    // The effect's node on RGBA_U8.
    BalanceParams p = makeBalanceParams(PixelType::RGBA_U8, 18.181816f, -1.9999998f, 1.0f, false);
    // For RGBA the alpha lane is 3 and keeps scale 1, whatever scale was passed.
    expectLanes(p.scale, {18.181816f, 18.181816f, 18.181816f, 1.0f}, "scale");
    // Integer types take the offset times their unit: -1.9999998 * 255 rounds in float to
    // -509.99994; the alpha lane's offset stays 0.
    expectLanes(p.offset, {-509.99994f, -509.99994f, -509.99994f, 0.0f}, "offset");

    // -0.125 times each unit is exact in float (-31.875, -4096, -8191.875), so the table below can
    // compare with EXPECT_EQ.
    const float s = 0.75f, o = -0.125f;
    struct Row {
        PixelType type;
        float unit;
        int alpha;
    };
    // Alpha sits in lane 0 for ARGB and in lane 3 for BGRA and RGBA; F32 has unit 1, so its offset
    // is not scaled.
    const Row rows[] = {{PixelType::ARGB_U8, 255, 0},     {PixelType::ARGB_U15, 32768, 0}, {PixelType::ARGB_U16, 65535, 0},
                        {PixelType::ARGB_F32, 1, 0},      {PixelType::BGRA_U8, 255, 3},    {PixelType::BGRA_U15, 32768, 3},
                        {PixelType::BGRA_U16, 65535, 3},  {PixelType::BGRA_F32, 1, 3},     {PixelType::RGBA_U8, 255, 3},
                        {PixelType::RGBA_U15, 32768, 3},  {PixelType::RGBA_U16, 65535, 3}, {PixelType::RGBA_F32, 1, 3}};
    for (const Row& r : rows) {
        // Gamma 2 with the gamma flag set gives exponent 1/2 on the colour lanes, as
        // ExponentRule's first row shows.
        const BalanceParams q = makeBalanceParams(r.type, s, o, 2.0f, true);
        for (int lane = 0; lane < 4; ++lane) {
            const bool alpha = lane == r.alpha;
            EXPECT_EQ(q.scale[lane], alpha ? 1.0f : s) << pixelTypeName(r.type);
            EXPECT_EQ(q.offset[lane], alpha ? 0.0f : (r.unit == 1 ? o : o * r.unit)) << pixelTypeName(r.type);
            EXPECT_EQ(q.exponent[lane], alpha ? 1.0f : 0.5f) << pixelTypeName(r.type);
        }
    }
}

// The vector form takes its arrays in R, G, B, A order and places them in the type's memory order,
// so BGRA swaps lanes 0 and 2.
TEST(BalanceParamsFill, VectorFormTable) {
    const float scale[4] = {1, 2, 3, 4}, offset[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    BalanceParams p = makeBalanceParams(PixelType::BGRA_U16, scale, offset, 1.0f, false);
    expectLanes(p.scale, {3, 2, 1, 4}, "scale");
    // Offsets are scaled by 65535 per channel (0.3 → 19660.5, 0.2 → 13107, 0.1 → 6553.5), and
    // unlike the scalar form the alpha lane keeps its own offset: 0.4 → 26214.
    expectLanes(p.offset, {19660.5f, 13107.0f, 6553.5f, 26214.0f}, "offset");

    const float ones[4] = {1, 1, 1, 1}, alphaHalf[4] = {0, 0, 0, 0.5f};
    // For ARGB_U15 the alpha offset lands in lane 0: 0.5 * 32768 = 16384.
    p = makeBalanceParams(PixelType::ARGB_U15, ones, alphaHalf, 1.0f, false);
    expectLanes(p.offset, {16384.0f, 0, 0, 0}, "offset");

    p = makeBalanceParams(PixelType::RGBA_F32, ones, alphaHalf, 2.0f, true);
    // Only colour lanes take the gamma exponent; alpha stays at 1.
    expectLanes(p.exponent, {0.5f, 0.5f, 0.5f, 1.0f}, "exponent");
}

// The exponent is 1/gamma, with every gamma at or below 0.001 (zero, negative and NaN included)
// giving the same cap of 999.99994. Infinity gives 0.
TEST(BalanceParamsFill, ExponentRule) {
    struct Row {
        float gamma, e;
    };
    const Row rows[] = {{2.0f, 0.5f},          {1.0f, 1.0f},          {0.002f, 499.99997f}, {0.001f, 999.99994f},
                        {0.0005f, 999.99994f}, {0.0f, 999.99994f},    {-2.0f, 999.99994f},  {kNaN, 999.99994f},
                        {std::numeric_limits<float>::infinity(), 0.0f}};
    for (const Row& r : rows) {
        EXPECT_EQ(balanceExponent(r.gamma), r.e) << r.gamma;
        // The scalar-form block takes the same exponent on its colour lanes, and 1 on alpha.
        const BalanceParams p = makeBalanceParams(PixelType::RGBA_F32, 1, 0, r.gamma, true);
        expectLanes(p.exponent, {r.e, r.e, r.e, 1.0f}, "exponent");
    }
    // The variant comes from the clamp flag and whether gamma is exactly 1; NaN is not 1, so it
    // selects a gamma variant.
    EXPECT_EQ(balanceVariantOf(false, 1.0f), BalanceVariant::Plain);
    EXPECT_EQ(balanceVariantOf(true, 1.0f), BalanceVariant::Clamp);
    EXPECT_EQ(balanceVariantOf(false, kNaN), BalanceVariant::Gamma);
    EXPECT_EQ(balanceVariantOf(true, 0.5f), BalanceVariant::GammaClamp);
}

// Every block: twelve working pairs in type order, then four pairs that read
// nothing and return false; each working entry does what its rows do with
// the block it fills.
TEST(BalanceEntryBlocks, LayoutAndEntries) {
    // Levels the processor lacks are skipped rather than failed.
    for (IsaLevel b : {IsaLevel::SSE2, IsaLevel::SSE4_1}) {
        if (!hardwareHas(b)) continue;
        for (BalanceVariant v : kVariants) {
            const BalanceEntryBlock* block = balanceEntryBlock(b, v);
            ASSERT_NE(block, nullptr);
            // Entries 12 to 15 must return false even for a non-empty rect with empty views, so
            // they read no pixels.
            for (int t = 12; t < 16; ++t) {
                Progress progress;
                const float four[4] = {1, 1, 1, 1};
                EXPECT_FALSE(block->entries[t].scalar(ImageView{}, ImageView{}, Rect{0, 0, 5, 5}, progress, 1, 0, 1));
                EXPECT_FALSE(
                    block->entries[t].vector(ImageView{}, ImageView{}, Rect{0, 0, 5, 5}, progress, four, four, 1));
            }
            for (PixelType t : allPixelTypes()) {
                // Entries are indexed by the PixelType value, so the twelve working pairs follow
                // the type order.
                const auto& pair = block->entries[static_cast<int>(t)];
                const SampleType st = sampleTypeOf(t);
                const Rect area{3, 1, 9, 3};
                TestImage src(t, Rect{0, 0, 10, 4});
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 10; ++x)
                        for (int i = 0; i < 4; ++i) {
                            // Float samples step through negative and positive values; integer
                            // samples reach at most 9*23 + 3*7 + 3 = 231, so they fit every
                            // integer type.
                            const std::uint32_t raw = st == SampleType::F32 ? bitsOf(0.1f * float(x + i) - 0.05f * y)
                                                                            : static_cast<std::uint32_t>(x * 23 + i * 7 + y);
                            src.setSample(x, y, i, raw);
                        }
                src.view.marginLeft = -2;  // the entry gives its copy zero margins
                src.view.marginRight = 2;
                // Per-channel arrays in R, G, B, A order; alpha gets scale 1 and offset 0.
                const float scaleRGBA[4] = {1.25f, 0.5f, 2.0f, 1.0f}, offsetRGBA[4] = {0.01f, -0.02f, 0.03f, 0.0f};
                for (bool vectorForm : {false, true}) {
                    TestImage dst(t, Rect{0, 0, 10, 4});
                    Progress progress;
                    // Both forms pass gamma 2. The expected block applies it only for gamma
                    // variants, matching what the entry does with its own variant.
                    const bool done = vectorForm
                        ? pair.vector(dst.view, src.view, area, progress, scaleRGBA, offsetRGBA, 2.0f)
                        : pair.scalar(dst.view, src.view, area, progress, 1.25f, 0.01f, 2.0f);
                    EXPECT_TRUE(done);
                    const BalanceParams p = vectorForm
                        ? makeBalanceParams(t, scaleRGBA, offsetRGBA, 2.0f, isGammaVariant(v))
                        : makeBalanceParams(t, 1.25f, 0.01f, 2.0f, isGammaVariant(v));
                    for (int y = 0; y < 4; ++y)
                        for (int x = 0; x < 10; ++x)
                            for (int i = 0; i < 4; ++i) {
                                // Outside the area the destination must still read 0, so an entry
                                // writes only inside the rect.
                                const bool inside = x >= area.x0 && x < area.x1 && y >= area.y0 && y < area.y1;
                                const std::uint32_t raw = src.sample(x, y, i);
                                const float in = st == SampleType::F32 ? asFloat(raw) : float(raw);
                                // Inside the area the expected sample is the model's SIMD level
                                // for this variant and lane, narrowed as this build narrows.
                                const std::uint32_t want =
                                    inside ? model::simdNarrow(st, b,
                                                               model::simdLevel(st, v, in, p.scale[i], p.offset[i],
                                                                                p.exponent[i]))
                                           : 0u;
                                ASSERT_EQ(dst.sample(x, y, i), want)
                                    << isaLevelName(b) << " " << pixelTypeName(t) << " variant " << int(v)
                                    << (vectorForm ? " vector" : " scalar");
                            }
                }
            }
        }
    }
    // Balance blocks exist only for SSE2 and SSE4.1; other levels give null.
    EXPECT_EQ(balanceEntryBlock(IsaLevel::SSSE3, BalanceVariant::Plain), nullptr);
    EXPECT_EQ(balanceEntryBlock(IsaLevel::Portable, BalanceVariant::Plain), nullptr);
}

// ---------------------------------------------------------------------------
// The band render.

// Canary pixel, RGBA_U16, scale 2.5 + 1/1024: sample 1 gives 2.5009765625
// (SSE2 2, SSE4.1 3, portable 2) and sample 3 gives 7.5029296875 (SSE2 and
// SSE4.1 8, portable 7), so every build leaves its own fingerprint.
struct Canary {
    // The raw samples of channels 0 and 1 after the render.
    std::uint32_t r, g;
};
// Sets channel 0 to 1 and channel 1 to 3 in a 1×1 image and renders it in place, without clamp,
// with gamma 1 and zero offset.
Canary renderCanary(PixelType type) {
    // Channel-to-lane mapping per type, so the same canary reads the right samples in RGBA and
    // ARGB.
    const int r = balanceChannelLane(type, 0), g = balanceChannelLane(type, 1);
    TestImage img(type, Rect{0, 0, 1, 1});
    img.setSample(0, 0, r, 1);
    img.setSample(0, 0, g, 3);
    RecordingProgress progress;
    renderBalanceBand(type, img.view, img.view, Rect{0, 0, 1, 1}, progress, false, 1.0f,
                      ScaleOffset{2.5f + 1.0f / 1024, 0.0f});
    return {img.sample(0, 0, r), img.sample(0, 0, g)};
}

// Each forced mask must route to the build in its row: 0x140 still gives SSE2, like 0x040, and
// only 0x540 reaches SSE4.1.
TEST(BalanceBandRender, ForcedMasksRouteToTheirBuild) {
    CpuOverrideGuard guard;
    struct Row {
        CpuFeatures mask;
        IsaLevel build;
        Canary u16;
    };
    const Row rows[] = {{0x000, IsaLevel::Portable, {2, 7}},
                        {0x040, IsaLevel::SSE2, {2, 8}},
                        {0x140, IsaLevel::SSE2, {2, 8}},
                        {0x540, IsaLevel::SSE4_1, {3, 8}}};
    for (const Row& r : rows) {
        // A row is skipped when its build needs features the processor lacks.
        if (!hardwareHas(r.build)) continue;
        setCpuFeatureOverride(r.mask);
        // U15 and ARGB_U16 must leave the same fingerprint as RGBA_U16 under each mask.
        for (PixelType t : {PixelType::RGBA_U16, PixelType::RGBA_U15, PixelType::ARGB_U16}) {
            const Canary c = renderCanary(t);
            // lastBalanceBuild reports the build the most recent render used.
            EXPECT_EQ(lastBalanceBuild(), r.build) << "mask " << r.mask;
            EXPECT_EQ(c.r, r.u16.r) << "mask " << r.mask << " " << pixelTypeName(t);
            EXPECT_EQ(c.g, r.u16.g) << "mask " << r.mask << " " << pixelTypeName(t);
        }
    }
}

// The explicit mask takes the same route, limited to what the processor has.
TEST(BalanceBandRender, ExplicitMaskRoutes) {
    // The best build this processor offers: SSE4.1, else SSE2, else portable.
    const CpuFeatures hw = hardwareCpuFeatures();
    const IsaLevel best = hw & kCpuSSE4_1 ? IsaLevel::SSE4_1 : hw & kCpuSSE2 ? IsaLevel::SSE2 : IsaLevel::Portable;
    struct Row {
        CpuFeatures mask;
        IsaLevel build;
    };
    // The explicit all-ones mask is cut down to the hardware, so it yields the best build; the
    // return value names the build used.
    const Row rows[] = {{0u, IsaLevel::Portable}, {0x40u, IsaLevel::SSE2}, {0x140u, IsaLevel::SSE2},
                        {0xFFFFFFFFu, best}};
    for (const Row& r : rows) {
        if (!hardwareHas(r.build)) continue;
        TestImage img(PixelType::RGBA_U8, Rect{0, 0, 2, 2});
        Progress progress;
        EXPECT_EQ(renderBalanceBand(PixelType::RGBA_U8, img.view, img.view, Rect{0, 0, 2, 2}, progress, false, 1.0f,
                                    ScaleOffset{1, 0}, r.mask),
                  r.build);
        EXPECT_EQ(lastBalanceBuild(), r.build);
    }
}

// The effect's clamp node on each host type through every build the processor
// has: SIMD rows as the model says, portable as its own rule.
TEST(BalanceBandRender, EffectNodeOnHostTypes) {
    CpuOverrideGuard guard;
    const ScaleOffset map{18.181816f, -1.9999998f};
    // Forced masks for portable, SSE2 and SSE4.1, each further limited by the hardware below.
    for (CpuFeatures mask : {0x000u, 0x040u, 0x540u}) {
        // Balance has no SSSE3 build: SSE4.1, else SSE2, else portable.
        const CpuFeatures have = mask & hardwareCpuFeatures();
        const IsaLevel build = have & kCpuSSE4_1 ? IsaLevel::SSE4_1 : have & kCpuSSE2 ? IsaLevel::SSE2 : IsaLevel::Portable;
        setCpuFeatureOverride(mask);
        for (PixelType t : {PixelType::RGBA_U8, PixelType::ARGB_U8, PixelType::RGBA_F32, PixelType::ARGB_F32}) {
            const SampleType st = sampleTypeOf(t);
            // Samples run x*4 + i from 0 to 255, so U8 covers its whole range and F32 the same
            // values divided by 255.
            TestImage img(t, Rect{0, 0, 64, 70});
            for (int y = 0; y < 70; ++y)
                for (int x = 0; x < 64; ++x)
                    for (int i = 0; i < 4; ++i)
                        img.setSample(x, y, i,
                                      st == SampleType::F32 ? bitsOf((x * 4 + i) / 255.0f) : std::uint32_t(x * 4 + i));
            TestImage out(t, Rect{0, 0, 64, 70});
            RecordingProgress progress;
            EXPECT_EQ(renderBalanceBand(t, out.view, img.view, Rect{0, 0, 64, 70}, progress, true, 1.0f, map), build);
            // A 64×70 band reports progress exactly three times, its first value stepping 0, 32,
            // 64 and its second always 70.
            const std::vector<std::pair<std::int64_t, std::int64_t>> calls{{0, 70}, {32, 70}, {64, 70}};
            EXPECT_EQ(progress.calls, calls);
            const BalanceParams p = makeBalanceParams(t, map.scale, map.offset, 1.0f, false);
            // Alpha is lane 0 for ARGB hosts and lane 3 otherwise.
            const int alpha = PixelTraits<PixelType::RGBA_U8>::a == 3 && channelOrderOf(t) == ChannelOrder::ARGB ? 0 : 3;
            // Only rows 0, 23, 46 and 69 are compared.
            for (int y = 0; y < 70; y += 23)
                for (int x = 0; x < 64; ++x)
                    for (int i = 0; i < 4; ++i) {
                        const std::uint32_t raw = img.sample(x, y, i);
                        const float in = st == SampleType::F32 ? asFloat(raw) : float(raw);
                        std::uint32_t want;
                        // The portable build copies alpha raw. Colour samples go through its own
                        // level and store, with the offset scaled by 255 for U8 and left as given
                        // for F32.
                        if (build == IsaLevel::Portable) {
                            want = i == alpha ? raw
                                              : model::portableStore(st, BalanceVariant::Clamp,
                                                                     model::portableLevel(st, BalanceVariant::Clamp, in,
                                                                                          map.scale,
                                                                                          st == SampleType::F32
                                                                                              ? map.offset
                                                                                              : map.offset * 255.0f,
                                                                                          1.0f));
                        } else {
                            // SIMD builds pass every lane through the block's parameters, alpha's
                            // scale 1 and offset 0 included.
                            want = model::simdNarrow(st, build,
                                                     model::simdLevel(st, BalanceVariant::Clamp, in, p.scale[i],
                                                                      p.offset[i], 1.0f));
                        }
                        ASSERT_EQ(out.sample(x, y, i), want) << pixelTypeName(t) << " mask " << mask;
                    }
        }
    }
}

// Gamma NaN picks the gamma variant with exponent 999.99994 in every build.
TEST(BalanceBandRender, NanGammaIsAGammaVariant) {
    CpuOverrideGuard guard;
    for (CpuFeatures mask : {0x000u, 0x040u, 0x540u}) {
        setCpuFeatureOverride(mask);
        TestImage img(PixelType::RGBA_F32, Rect{0, 0, 1, 1});
        // Channel 1 holds 1.0 and the others 0.5, so the exponent's effect is visible in each
        // channel.
        for (int i = 0; i < 4; ++i) img.setSample(0, 0, i, bitsOf(i == 1 ? 1.0f : 0.5f));
        Progress progress;
        renderBalanceBand(PixelType::RGBA_F32, img.view, img.view, Rect{0, 0, 1, 1}, progress, false, kNaN,
                          ScaleOffset{1.0f, 0.0f});
        // 0.5 raised to about 1000 underflows to 0 in float.
        EXPECT_EQ(img.sample(0, 0, 0), bitsOf(0.0f));
        // 1.0 to any exponent stays 1.0.
        EXPECT_EQ(img.sample(0, 0, 1), bitsOf(1.0f));
        EXPECT_NEAR(asFloat(img.sample(0, 0, 3)), 0.5f, 1e-7f) << "mask " << mask;  // alpha: exponent 1
    }
}

// A band reaching past a smaller source reads the zero pixel there; nothing
// outside the destination is written.
TEST(BalanceBandRender, BandClippedToImages) {
    CpuOverrideGuard guard;
    for (CpuFeatures mask : {0x000u, 0x040u, 0x540u}) {
        setCpuFeatureOverride(mask);
        for (PixelType t : {PixelType::RGBA_U8, PixelType::ARGB_F32, PixelType::BGRA_U16}) {
            // The source covers only x 2–8 and y 3–6, well inside the band.
            TestImage src(t, Rect{2, 3, 9, 7});
            for (int y = 3; y < 7; ++y)
                for (int x = 2; x < 9; ++x)
                    for (int i = 0; i < 4; ++i)
                        src.setSample(x, y, i, sampleTypeOf(t) == SampleType::F32 ? bitsOf(0.5f) : 100u);
            TestImage zero(t, Rect{-10, -10, 30, 30});  // all zero pixels
            TestImage dst(t, Rect{0, 0, 12, 10}), ref(t, Rect{0, 0, 12, 10}), expectZero(t, Rect{0, 0, 12, 10});
            // 0x5A marks bytes no render touched.
            for (auto* img : {&dst, &ref, &expectZero})
                for (auto& b : img->storage) b = 0x5A;
            const ScaleOffset map{1.5f, 0.2f};
            Progress progress;
            // The band runs past the destination on the left and the right and covers rows 1 to 7.
            const Rect band{-4, 1, 40, 8};
            renderBalanceBand(t, dst.view, src.view, band, progress, false, 1.0f, map);
            // Reference: inside the source as rendered from it, elsewhere from zeros.
            renderBalanceBand(t, ref.view, zero.view, Rect{0, 1, 12, 8}, progress, false, 1.0f, map);
            renderBalanceBand(t, ref.view, src.view, Rect{2, 3, 9, 7}, progress, false, 1.0f, map);
            EXPECT_EQ(dst.storage, ref.storage) << pixelTypeName(t) << " mask " << mask;
            // Rows 0, 8 and 9 lie outside the band: untouched.
            for (int x = 0; x < 12; ++x) EXPECT_EQ(dst.sample(x, 0, 0), expectZero.sample(x, 0, 0));
        }
    }
}

TEST(BalanceBandRender, BadInputThrowsAndWritesNothing) {
    TestImage img(PixelType::RGBA_U8, Rect{0, 0, 4, 4});
    for (auto& b : img.storage) b = 9;
    const std::vector<std::uint8_t> before = img.storage;
    Progress progress;
    // Type values outside the twelve, above or below, throw OV::Exception.
    EXPECT_THROW(renderBalanceBand(static_cast<PixelType>(12), img.view, img.view, Rect{0, 0, 4, 4}, progress, false,
                                   1.0f, ScaleOffset{2, 0}),
                 OV::Exception);
    EXPECT_THROW(renderBalanceBand(static_cast<PixelType>(-1), img.view, img.view, Rect{0, 0, 4, 4}, progress, false,
                                   1.0f, ScaleOffset{2, 0}),
                 OV::Exception);
    // A view without pixels throws, whether it is the source or the destination.
    ImageView noPixels = img.view;
    noPixels.pixels = nullptr;
    EXPECT_THROW(renderBalanceBand(PixelType::RGBA_U8, img.view, noPixels, Rect{0, 0, 4, 4}, progress, false, 1.0f,
                                   ScaleOffset{2, 0}),
                 OV::Exception);
    EXPECT_THROW(renderBalanceBand(PixelType::RGBA_U8, noPixels, img.view, Rect{0, 0, 4, 4}, progress, false, 1.0f,
                                   ScaleOffset{2, 0}),
                 OV::Exception);
    EXPECT_THROW(makeBalanceParams(static_cast<PixelType>(12), 1.0f, 0.0f, 1.0f, false), OV::Exception);
    EXPECT_THROW(balanceChannelLane(static_cast<PixelType>(-3), 0), OV::Exception);
    // The rows lookup returns null instead of throwing, both for a bad type and for the portable
    // level.
    EXPECT_EQ(balanceRowsFunction(IsaLevel::SSE2, BalanceVariant::Plain, static_cast<PixelType>(12)), nullptr);
    EXPECT_EQ(balanceRowsFunction(IsaLevel::Portable, BalanceVariant::Plain, PixelType::RGBA_U8), nullptr);
    // None of the throwing calls changed a byte.
    EXPECT_EQ(img.storage, before);
    // An empty band touches nothing, whatever the views hold.
    renderBalanceBand(PixelType::RGBA_U8, noPixels, noPixels, Rect{0, 0, 0, 4}, progress, false, 1.0f,
                      ScaleOffset{2, 0});
}

}  // namespace
