// The SIMD balance rows of both builds against the scalar model, the rounding
// edges of each build, and what the builds must agree on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "BalanceModel.h"
#include "BalanceTestSupport.h"
#include "image/Exception.h"
#include "image/color/Balance.h"

namespace {

using namespace balance_test;
namespace model = balance_model;

// Both builds are always listed. Each test decides per build, at run time, whether the processor
// can run it.
constexpr IsaLevel kBuilds[] = {IsaLevel::SSE2, IsaLevel::SSE4_1};

// Float samples enter as their bit pattern reinterpreted and integer samples as their stored value
// converted, which is the lane form the model takes.
float loadLane(SampleType s, std::uint32_t raw) {
    return s == SampleType::F32 ? asFloat(raw) : static_cast<float>(raw);
}

// Expected stored word for one sample: the model's step with that lane's own scale, offset and
// exponent, then the build's narrowing. The lane is the sample's position in the pixel, so alpha
// lanes are stepped like colour lanes.
std::uint32_t modelSample(SampleType s, IsaLevel build, BalanceVariant v, std::uint32_t raw, const BalanceParams& p,
                          int lane) {
    const float level = model::simdLevel(s, v, loadLane(s, raw), p.scale[lane], p.offset[lane], p.exponent[lane]);
    return model::simdNarrow(s, build, level);
}

// Seeded draws for samples and parameters. Each distribution is built per call from the one
// engine, so a seed gives one fixed sequence within one standard library.
class Random {
public:
    explicit Random(std::uint32_t seed) : g_(seed) {}
    // Both ends are included.
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g_); }
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(g_); }
    // between(0, 99) takes 100 values, so percent is out of 100.
    bool chance(int percent) { return between(0, 99) < percent; }

    // 16-bit draws: a tenth each at 0, at 65535 and in 32760..32776 around the U15 unit, with the
    // rest uniform. U8 draws are uniform over every byte.
    std::uint32_t sample(SampleType s) {
        switch (s) {
        case SampleType::U8: return static_cast<std::uint32_t>(between(0, 255));
        case SampleType::U15:
        case SampleType::U16: {
            const int pick = between(0, 9);
            if (pick == 0) return 0;
            if (pick == 1) return 65535;
            if (pick == 2) return static_cast<std::uint32_t>(between(32760, 32776));
            return static_cast<std::uint32_t>(between(0, 65535));
        }
        default: {
            // Fifteen percent of float draws come from these specials: signed zeros, NaN, both
            // infinities, a subnormal and a value near the float maximum. The rest are uniform in
            // -0.5..2.0, so values below 0 and above 1 are common.
            static const float specials[] = {0.0f,
                                             -0.0f,
                                             1.0f,
                                             -0.25f,
                                             std::numeric_limits<float>::quiet_NaN(),
                                             std::numeric_limits<float>::infinity(),
                                             -std::numeric_limits<float>::infinity(),
                                             1e-40f,
                                             3e38f};
            if (chance(15)) return bitsOf(specials[between(0, 8)]);
            return bitsOf(uniform(-0.5f, 2.0f));
        }
        }
    }
    // Parameters of every lane drawn as below, for samples whose 1.0 is `unit`.
    BalanceParams params(float unit) {
        // Each lane draws its own triple, so one pixel can mix NaN, huge and ordinary parameters
        // across its four lanes.
        BalanceParams p;
        for (int lane = 0; lane < 4; ++lane) {
            p.scale[lane] = scale();
            p.offset[lane] = offset(unit);
            p.exponent[lane] = exponent();
        }
        return p;
    }
    // One draw in twenty each gives NaN, 1e30, 1 or 0. The rest are uniform in -2..4, so negative
    // scales occur too.
    float scale() {
        const int pick = between(0, 19);
        if (pick == 0) return std::numeric_limits<float>::quiet_NaN();
        if (pick == 1) return 1e30f;  // far past every sample range
        if (pick == 2) return 1.0f;
        if (pick == 3) return 0.0f;
        return uniform(-2.0f, 4.0f);
    }
    // NaN, infinity and 0 each take one draw in twenty. Otherwise the offset spans minus one to
    // plus one unit of the sample.
    float offset(float unit) {
        const int pick = between(0, 19);
        if (pick == 0) return std::numeric_limits<float>::quiet_NaN();
        if (pick == 1) return std::numeric_limits<float>::infinity();
        if (pick == 2) return 0.0f;
        return uniform(-1.0f, 1.0f) * unit;
    }
    // 0 (which the model's pow turns into 1 for every positive or zero sample), 1 and 999.99994
    // each take a tenth. The rest are uniform in 0.05..4.
    float exponent() {
        const int pick = between(0, 9);
        if (pick == 0) return 0.0f;
        if (pick == 1) return 1.0f;
        if (pick == 2) return 999.99994f;
        return uniform(0.05f, 4.0f);
    }

private:
    std::mt19937 g_;
};

// One build paired with one pixel type; the variants are looped inside the test.
struct RowsCase {
    IsaLevel build;
    PixelType type;
};

// Gives each instantiated case a readable name built from its build and pixel type.
std::string caseName(const RowsCase& c) {
    return std::string(c.build == IsaLevel::SSE2 ? "SSE2" : "SSE41") + "_" + pixelTypeName(c.type);
}

class BalanceRowsModel : public ::testing::TestWithParam<RowsCase> {};

void checkRowsAgainstModel(const RowsCase& c, BalanceVariant variant);

// Random images, areas at source and destination offsets 0..15, widths 0..40,
// unaligned and bottom-up rows: every written sample equals the model's and
// nothing outside the area changes.
TEST_P(BalanceRowsModel, MatchesScalarModelOnRandomImages) {
    BALANCE_REQUIRE_BUILD(GetParam().build);
    for (BalanceVariant variant : kVariants) {
        // Labels any failure below with the variant's number.
        SCOPED_TRACE(static_cast<int>(variant));
        checkRowsAgainstModel(GetParam(), variant);
        // An ASSERT failing inside the helper returns only from the helper, so the test stops here
        // instead of running the later variants.
        if (HasFatalFailure()) return;
    }
}

void checkRowsAgainstModel(const RowsCase& c, BalanceVariant variant) {
    // Fetches this build's row function for the variant and pixel type. A null entry stops the
    // case before any call.
    const BalanceRowsFn rows = balanceRowsFunction(c.build, variant, c.type);
    ASSERT_NE(rows, nullptr);
    const SampleType st = sampleTypeOf(c.type);
    // The seed mixes type, variant and build, so every combination draws its own repeatable
    // sequence.
    Random rnd(1234u + static_cast<std::uint32_t>(c.type) * 17u + static_cast<std::uint32_t>(variant) * 5u +
               static_cast<std::uint32_t>(c.build));

    for (int iter = 0; iter < 24; ++iter) {
        // Iteration 0 forces a zero width and iteration 1 a zero height, so both empty shapes run
        // in every case. Otherwise widths span 0..40 and heights 1..4.
        const int width = iter == 0 ? 0 : rnd.between(0, 40);
        const int height = iter == 1 ? 0 : rnd.between(1, 4);
        // Only this rectangle's origin is used, and it may be negative.
        const Rect area{rnd.between(-20, 20), rnd.between(-20, 20), 0, 0};
        const Rect a{area.x0, area.y0, area.x0 + width, area.y0 + height};
        // Source and destination bounds start 0..15 pixels left of and 0..2 rows above the area,
        // and extend 0..3 pixels right and 0..2 rows below. The area therefore lies inside both
        // images at independent offsets.
        const int sdx = rnd.between(0, 15), sdy = rnd.between(0, 2);
        const int ddx = rnd.between(0, 15), ddy = rnd.between(0, 2);
        const Rect sb{a.x0 - sdx, a.y0 - sdy, a.x1 + rnd.between(0, 3), a.y1 + rnd.between(0, 2)};
        const Rect db{a.x0 - ddx, a.y0 - ddy, a.x1 + rnd.between(0, 3), a.y1 + rnd.between(0, 2)};
        TestImage src(c.type, sb, rnd.between(0, 15), rnd.between(0, 3) * 4, rnd.chance(30));
        TestImage dst(c.type, db, rnd.between(0, 15), rnd.between(0, 3) * 4, rnd.chance(30));
        for (int y = sb.y0; y < sb.y1; ++y)
            for (int x = sb.x0; x < sb.x1; ++x)
                for (int i = 0; i < 4; ++i) src.setSample(x, y, i, rnd.sample(st));
        // Filling the destination with 0xCD and keeping a copy lets the byte check below catch any
        // write outside the area, padding included.
        for (auto& b : dst.storage) b = 0xCD;
        const std::vector<std::uint8_t> before = dst.storage;

        // Offsets are drawn in sample units, so they cover the same share of the range for every
        // type.
        BalanceParams p = rnd.params(sampleUnit(st));
        RecordingProgress progress;
        rows(dst.view, src.view, a, p, progress);

        for (int y = db.y0; y < db.y1; ++y)
            for (int x = db.x0; x < db.x1; ++x) {
                const bool inside = x >= a.x0 && x < a.x1 && y >= a.y0 && y < a.y1;
                for (int i = 0; i < 4; ++i) {
                    const std::uint32_t got = dst.sample(x, y, i);
                    // Only the area's samples are compared with the model here; everything else is
                    // checked byte by byte afterwards.
                    if (inside) {
                        const std::uint32_t raw = src.sample(x, y, i);
                        ASSERT_EQ(got, modelSample(st, c.build, variant, raw, p, i))
                            << "iter " << iter << " at (" << x << "," << y << ") lane " << i << " raw " << raw
                            << " scale " << p.scale[i] << " offset " << p.offset[i] << " exp " << p.exponent[i];
                    }
                }
            }
        // Every byte outside the area's pixels (other pixels, row padding) is untouched.
        std::vector<bool> covered(before.size(), false);
        // Marks the pixelSize bytes of each area pixel. dst.at gives the pixel's address, so its
        // distance from storage.data() is the byte index.
        for (int y = a.y0; y < a.y1; ++y)
            for (int x = a.x0; x < a.x1; ++x) {
                const std::size_t at = static_cast<std::size_t>(dst.at(x, y) - dst.storage.data());
                for (std::size_t k = 0; k < pixelSize(c.type); ++k) covered[at + k] = true;
            }
        for (std::size_t i = 0; i < before.size(); ++i)
            if (!covered[i]) {
                ASSERT_EQ(dst.storage[i], before[i]) << "byte " << i << " outside the area";
            }
        // One update per 32-row step of the area, at offsets 0, 32, 64 and so on below the height,
        // which is (height + 31) / 32 (for example 2 for 40 rows). With heights 1..4 that is 1, or
        // 0 for the zero height. A zero width still reports.
        const std::size_t expectedReports = height == 0 ? 0 : static_cast<std::size_t>((height + 31) / 32);
        EXPECT_EQ(progress.calls.size(), expectedReports);

        // In place: the same samples as into a separate image.
        rows(src.view, src.view, a, p, progress);
        for (int y = a.y0; y < a.y1; ++y)
            for (int x = a.x0; x < a.x1; ++x)
                for (int i = 0; i < 4; ++i) ASSERT_EQ(src.sample(x, y, i), dst.sample(x, y, i)) << "in place";
    }
}

// The case list does not depend on the processor; each case checks its build when it runs.
std::vector<RowsCase> allRowsCases() {
    std::vector<RowsCase> cases;
    for (IsaLevel b : kBuilds)
        for (PixelType t : allPixelTypes()) cases.push_back({b, t});
    return cases;
}

// Cases are named by caseName instead of by index.
INSTANTIATE_TEST_SUITE_P(AllBuildsTypesVariants, BalanceRowsModel, ::testing::ValuesIn(allRowsCases()),
                         [](const auto& info) { return caseName(info.param); });

// A float destination image of kStreamingStoreBytes or more takes streaming
// stores where its pixels lie on the 16-byte grid: the same bits as a small
// image's. The large view declares a tall image; only the area's rows exist.
TEST(BalanceRowsBuilds, LargeFloatDestinationsStoreTheSameBits) {
    // A fixed seed keeps the samples and parameters of this comparison repeatable.
    Random rnd(41);
    for (IsaLevel b : kBuilds) {
        if (!hardwareHas(b)) continue;
        for (PixelType t : {PixelType::RGBA_F32, PixelType::ARGB_F32})
            for (BalanceVariant v : kVariants)
                for (std::size_t misalign : {0u, 4u}) {
                    SCOPED_TRACE(::testing::Message() << isaLevelName(b) << " " << pixelTypeName(t) << " variant "
                                                      << int(v) << " misalign " << misalign);
                    const Rect area{0, 0, 23, 5};
                    TestImage src(t, area), small(t, area, misalign), large(t, area, misalign);
                    for (int y = area.y0; y < area.y1; ++y)
                        for (int x = area.x0; x < area.x1; ++x)
                            for (int i = 0; i < 4; ++i) src.setSample(x, y, i, rnd.sample(SampleType::F32));
                    // Raises the declared bottom so that the declared rows times rowBytes reach
                    // kStreamingStoreBytes. The storage still holds only the area's five rows, and
                    // only those are written.
                    large.view.bounds.y1 = std::int32_t(kStreamingStoreBytes / large.view.rowBytes) + 1;
                    BalanceParams p = rnd.params(1.0f);
                    RecordingProgress progress;
                    balanceRowsFunction(b, v, t)(small.view, src.view, area, p, progress);
                    balanceRowsFunction(b, v, t)(large.view, src.view, area, p, progress);
                    // Whole-storage equality covers both the written samples and the untouched
                    // padding.
                    EXPECT_EQ(small.storage, large.storage);
                }
    }
}

// One pixel through the rows of a build: sample values in, samples out.
struct OnePixel {
    PixelType type;
    IsaLevel build;
    BalanceVariant variant;
    BalanceParams params;

    std::array<std::uint32_t, 4> run(std::array<std::uint32_t, 4> in) const {
        TestImage img(type, Rect{0, 0, 1, 1});
        for (int i = 0; i < 4; ++i) img.setSample(0, 0, i, in[i]);
        Progress progress;
        balanceRowsFunction(build, variant, type)(img.view, img.view, Rect{0, 0, 1, 1}, params, progress);
        std::array<std::uint32_t, 4> out{};
        for (int i = 0; i < 4; ++i) out[i] = img.sample(0, 0, i);
        return out;
    }
};

// The same scale, offset and exponent in all four lanes; the exponent defaults to 1.
BalanceParams uniformParams(float scale, float offset, float exponent = 1.0f) {
    BalanceParams p;
    for (int i = 0; i < 4; ++i) {
        p.scale[i] = scale;
        p.offset[i] = offset;
        p.exponent[i] = exponent;
    }
    return p;
}

// A stored 0 with scale 1 makes the step's value exactly the offset.
std::uint32_t narrowedOffset(PixelType t, IsaLevel b, BalanceVariant v, float offset) {
    // All lanes get the same parameters, so lane 1 stands for any of them.
    return OnePixel{t, b, v, uniformParams(1.0f, offset)}.run({0, 0, 0, 0})[1];
}

// Each row gives the stored value of an offset on a zero sample, per build. U8 rounds the value
// directly in both builds. For U16 and U15, the SSE2 rows first add -32768 in float, which rounds
// on its own, and only then round to even; SSE4.1 rounds the value directly.
TEST(BalanceRowsEdges, IntegerRoundingTable) {
    // The first float above one half, 0.50000006.
    const float aboveHalf = std::nextafter(0.5f, 1.0f);
    struct Row {
        SampleType sample;
        float v;
        std::uint32_t sse2, sse41;
    };
    // For example, take U16 0.50000006. SSE2 forms 0.50000006 - 32768, and with a float spacing of
    // 1/256 near 32768 the sum becomes -32767.5, which rounds to even -32768 and stores 0; SSE4.1
    // rounds straight to 1. Likewise, 2.5 + 1/1024 becomes -32765.5 and stores 2.
    const Row table[] = {
        {SampleType::U8, 2.5f, 2, 2},
        {SampleType::U8, 3.5f, 4, 4},
        {SampleType::U8, 300.0f, 255, 255},
        {SampleType::U8, -3.0f, 0, 0},
        {SampleType::U8, aboveHalf, 1, 1},
        {SampleType::U16, aboveHalf, 0, 1},
        {SampleType::U15, aboveHalf, 0, 1},
        {SampleType::U16, 2.5f + 1.0f / 1024, 2, 3},
        {SampleType::U15, 2.5f + 1.0f / 1024, 2, 3},
        {SampleType::U16, 2.5f - 1.0f / 1024, 2, 2},
        {SampleType::U16, 1.5f - 1.0f / 2048, 2, 1},
        {SampleType::U15, 1.5f - 1.0f / 2048, 2, 1},
        {SampleType::U16, 16382.5f + 1.0f / 1024, 16382, 16383},
        {SampleType::U15, 16382.5f + 1.0f / 1024, 16382, 16383},
        {SampleType::U16, 16383.5f + 1.0f / 1024, 16384, 16384},
        {SampleType::U16, 1.5f, 2, 2},
        {SampleType::U15, 2.5f, 2, 2},
        {SampleType::U16, 16384.5f, 16384, 16384},
        {SampleType::U15, 16384.5f, 16384, 16384},
        {SampleType::U16, 70000.0f, 65535, 65535},
        {SampleType::U15, 40000.0f, 32768, 32768},
        {SampleType::U16, -1.0f, 0, 0},
    };
    // Every channel order and both non-gamma variants must store the same value, since each table
    // value lies inside the sample's range or saturates at its top either way.
    for (const Row& r : table)
        for (ChannelOrder o : {ChannelOrder::ARGB, ChannelOrder::BGRA, ChannelOrder::RGBA})
            for (BalanceVariant v : {BalanceVariant::Plain, BalanceVariant::Clamp}) {
                const PixelType t = makePixelType(o, r.sample);
                EXPECT_EQ(narrowedOffset(t, IsaLevel::SSE2, v, r.v), r.sse2) << pixelTypeName(t) << " v=" << r.v;
                // The SSE2 rows are called unconditionally; the SSE4.1 rows only run where the
                // processor has them.
                if (hardwareHas(IsaLevel::SSE4_1)) {
                    EXPECT_EQ(narrowedOffset(t, IsaLevel::SSE4_1, v, r.v), r.sse41) << pixelTypeName(t) << " v=" << r.v;
                }
            }
}

// Values far past the 32-bit conversion store the maximum, never 0.
TEST(BalanceRowsEdges, HugeResultsSaturate) {
    const float inf = std::numeric_limits<float>::infinity();
    for (IsaLevel b : kBuilds) {
        if (!hardwareHas(b)) continue;
        for (SampleType s : {SampleType::U8, SampleType::U15, SampleType::U16})
            for (BalanceVariant v : kVariants)
                for (float offset : {2147483648.0f, 2147516416.0f, 1e30f, inf}) {
                    const PixelType t = makePixelType(ChannelOrder::RGBA, s);
                    const auto out = OnePixel{t, b, v, uniformParams(1.0f, offset)}.run({0, 0, 0, 0});
                    EXPECT_EQ(out[0], static_cast<std::uint32_t>(sampleUnit(s)))
                        << isaLevelName(b) << " " << pixelTypeName(t) << " offset " << offset;
                }
    }
}

TEST(BalanceRowsEdges, FloatSpecialValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        float in, plain, clamp;
    };
    // Expected bits for scale 1 and offset 0. The SIMD float rows turn NaN into 0 and -0 into +0
    // through the lower bound, because both fail r > 0. They keep infinity in Plain and cap it at
    // 1 in Clamp.
    const Row table[] = {{1.5f, 1.5f, 1.0f}, {-0.25f, 0.0f, 0.0f}, {nan, 0.0f, 0.0f}, {inf, inf, 1.0f},
                         {-0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}};
    for (IsaLevel b : kBuilds) {
        if (!hardwareHas(b)) continue;
        for (const Row& r : table) {
            const std::uint32_t in = bitsOf(r.in);
            const auto plain = OnePixel{PixelType::RGBA_F32, b, BalanceVariant::Plain, uniformParams(1, 0)}.run(
                {in, in, in, in});
            const auto clamp = OnePixel{PixelType::RGBA_F32, b, BalanceVariant::Clamp, uniformParams(1, 0)}.run(
                {in, in, in, in});
            // Unlike the portable rows, the SIMD rows do not copy alpha.
            for (int i = 0; i < 4; ++i) {  // the alpha lane takes the same step
                EXPECT_EQ(plain[i], bitsOf(r.plain)) << r.in;
                EXPECT_EQ(clamp[i], bitsOf(r.clamp)) << r.in;
            }
        }
        // Alpha 1.2 with the alpha lane's scale 1 / offset 0.
        const auto plainAlpha =
            OnePixel{PixelType::ARGB_F32, b, BalanceVariant::Plain, uniformParams(1, 0)}.run({bitsOf(1.2f), 0, 0, 0});
        EXPECT_EQ(plainAlpha[0], bitsOf(1.2f));
        const auto clampAlpha =
            OnePixel{PixelType::ARGB_F32, b, BalanceVariant::Clamp, uniformParams(1, 0)}.run({bitsOf(1.2f), 0, 0, 0});
        // The ARGB alpha at index 0 goes through the clamp like any lane, so 1.2 becomes 1.
        EXPECT_EQ(clampAlpha[0], bitsOf(1.0f));
    }
}

TEST(BalanceRowsEdges, NanParameterLaneWritesZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (IsaLevel b : kBuilds) {
        if (!hardwareHas(b)) continue;
        for (PixelType t : {PixelType::RGBA_U8, PixelType::RGBA_U16, PixelType::RGBA_F32}) {
            for (BalanceVariant v : kVariants) {
                // Lane 1 gets a NaN scale and lane 2 a NaN offset. Either makes the step NaN,
                // which the lower bound turns into 0, while lane 0 keeps its ordinary result.
                BalanceParams p = uniformParams(1.0f, 0.0f);
                p.scale[1] = nan;
                p.offset[2] = nan;
                // A sample that comes back nonzero under every variant: 0.5 for float types, 100
                // for integer types.
                const std::uint32_t one = sampleTypeOf(t) == SampleType::F32 ? bitsOf(0.5f) : 100u;
                const auto out = OnePixel{t, b, v, p}.run({one, one, one, one});
                EXPECT_EQ(out[1], 0u);
                EXPECT_EQ(out[2], 0u);
                EXPECT_NE(out[0], 0u);
            }
        }
    }
}

// Exponent 1, scale 1, offset 0: every integer sample comes back (U15 above
// 32768 as 32768), in both gamma variants and both builds.
TEST(BalanceRowsEdges, GammaIdentityKeepsEveryIntegerSample) {
    for (IsaLevel b : kBuilds) {
        if (!hardwareHas(b)) continue;
        for (SampleType s : {SampleType::U8, SampleType::U15, SampleType::U16}) {
            const PixelType t = makePixelType(ChannelOrder::BGRA, s);
            // Sample values 0..top fill n/4 pixels, four per pixel: 64 pixels for U8 and 16384 for
            // the 16-bit types.
            const std::uint32_t top = s == SampleType::U8 ? 255 : 65535;
            const int n = static_cast<int>(top) + 1;
            TestImage img(t, Rect{0, 0, n / 4, 1});
            for (int x = 0; x < n / 4; ++x)
                for (int i = 0; i < 4; ++i) img.setSample(x, 0, i, static_cast<std::uint32_t>(x * 4 + i));
            for (BalanceVariant v : {BalanceVariant::Gamma, BalanceVariant::GammaClamp}) {
                TestImage out(t, Rect{0, 0, n / 4, 1});
                Progress progress;
                balanceRowsFunction(b, v, t)(out.view, img.view, Rect{0, 0, n / 4, 1}, uniformParams(1, 0, 1),
                                             progress);
                for (int x = 0; x < n / 4; ++x)
                    for (int i = 0; i < 4; ++i) {
                        const std::uint32_t want = static_cast<std::uint32_t>(x * 4 + i);
                        // U15 stores at most 32768: GammaClamp caps there, and for Gamma the
                        // narrowing saturates there.
                        ASSERT_EQ(out.sample(x, 0, i), s == SampleType::U15 && want > 32768 ? 32768u : want)
                            << isaLevelName(b) << " " << pixelTypeName(t);
                    }
            }
        }
    }
}

TEST(BalanceRowsEdges, GammaFloatExamples) {
    struct Row {
        float in, exponent, scale, out;
        bool clampVariant;
    };
    // Trace for +inf: its exponent field is 255, so log sees k = 128 and a zero mantissa and
    // returns about 88.72. exp clamps that to 88.37626 and yields 2.4061436e38, which scale 2
    // overflows to infinity.
    const float inf = std::numeric_limits<float>::infinity();
    // Trace for NaN: it fails x > 1.1754944e-38, so it is raised as the smallest normal, giving
    // 1.1754907e-38. With exponent 2.2, exp's argument clamps to -88.37626, n becomes -127, the
    // exponent field is 0 and the result is 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A negative sample makes log return NaN. exp maps NaN to its upper bound because the first
    // comparison fails, which gives 2.4061436e38, or 1 under GammaClamp. Zero exponents give
    // exp(0) = 1, and 0^0 takes pow's own case.
    const Row table[] = {
        {0.25f, 0.5f, 1, 0.5f, false},          {1.0f, 0.5f, 1, 1.0f, false},
        {2.0f, 2.0f, 1, 4.0f, false},           {0.5f, 0.45454544f, 1, 0.72974f, false},
        {0.5f, 2.2f, 1, 0.21763764f, false},    {0.5f, 999.99994f, 1, 0.0f, false},
        {0.999f, 999.99994f, 1, 0.36770016f, false}, {0.9999f, 999.99994f, 1, 0.9048179f, false},
        {1.0f, 999.99994f, 1, 1.0f, false},     {0.3f, 0.0f, 1, 1.0f, false},
        {0.0f, 0.0f, 1, 1.0f, false},           {0.0f, 2.0f, 1, 0.0f, false},
        {inf, 1.0f, 1, 2.4061436e38f, false},   {inf, 1.0f, 1, 1.0f, true},
        {inf, 1.0f, 2, inf, false},             {nan, 1.0f, 1, 1.1754907e-38f, false},
        {nan, 2.2f, 1, 0.0f, false},            {-0.25f, 0.5f, 1, 2.4061436e38f, false},
        {-0.25f, 0.5f, 1, 1.0f, true},
    };
    for (IsaLevel b : kBuilds) {
        if (!hardwareHas(b)) continue;
        for (const Row& r : table) {
            const BalanceVariant v = r.clampVariant ? BalanceVariant::GammaClamp : BalanceVariant::Gamma;
            const std::uint32_t in = bitsOf(r.in);
            const auto out = OnePixel{PixelType::RGBA_F32, b, v, uniformParams(r.scale, 0.0f, r.exponent)}.run(
                {in, in, in, in});
            EXPECT_EQ(out[0], bitsOf(r.out)) << isaLevelName(b) << " " << r.in << "^" << r.exponent << " got "
                                             << asFloat(out[0]);
        }
        // Subnormal lanes are raised as the smallest normal.
        const auto sub = OnePixel{PixelType::RGBA_F32, b, BalanceVariant::Gamma, uniformParams(1, 0, 0.7f)}.run(
            {bitsOf(1e-40f), bitsOf(1.1754944e-38f), 0, 0});
        EXPECT_EQ(sub[0], sub[1]);
        // A zero sample with a positive exponent gives max(offset, 0).
        const auto zero = OnePixel{PixelType::RGBA_F32, b, BalanceVariant::Gamma, uniformParams(3, 0.25f, 2.0f)}.run(
            {0, bitsOf(-0.0f), 0, 0});
        // 3 x 0 + 0.25 = 0.25. -0.0 compares equal to 0 in pow, so it takes the same zero path.
        EXPECT_EQ(zero[0], bitsOf(0.25f));
        EXPECT_EQ(zero[1], bitsOf(0.25f));
    }
}

// Integer gamma raises the sample in units of its 1.0 value: U8 128 with
// exponent 0.5 writes 181 (not 11).
TEST(BalanceRowsEdges, IntegerGammaUsesNormalisedSample) {
    for (IsaLevel b : kBuilds) {
        if (!hardwareHas(b)) continue;
        const auto out =
            OnePixel{PixelType::RGBA_U8, b, BalanceVariant::Gamma, uniformParams(1, 0, 0.5f)}.run({128, 0, 255, 0});
        // 128/255 raised to 0.5 and times 255 is 180.67, which the SIMD narrowing rounds to 181.
        // 255 maps to 1.0, and the model's log(1) is exactly 0, so it comes back as 255.
        EXPECT_EQ(out[0], 181u);
        EXPECT_EQ(out[1], 0u);
        EXPECT_EQ(out[2], 255u);
    }
}

// The builds agree bit for bit on U8 and F32; on 16-bit types they differ only
// below 16384 and within 1/1024 of a half, by one unit.
TEST(BalanceRowsBuilds, Sse41AgreesWithSse2WhereItMust) {
    BALANCE_REQUIRE_BUILD(IsaLevel::SSE4_1);
    Random rnd(99);
    for (PixelType t : allPixelTypes())
        for (BalanceVariant v : kVariants) {
            const SampleType st = sampleTypeOf(t);
            const Rect area{0, 0, 37, 3};
            TestImage src(t, area);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 37; ++x)
                    for (int i = 0; i < 4; ++i) src.setSample(x, y, i, rnd.sample(st));
            // Parameters stay finite and moderate here (no NaN, infinity, zero scale or extreme
            // exponent), unlike Random::params.
            BalanceParams p;
            for (int lane = 0; lane < 4; ++lane) {
                p.scale[lane] = rnd.uniform(0.0f, 2.0f);
                p.offset[lane] = rnd.uniform(-0.2f, 0.5f) * sampleUnit(st);
                p.exponent[lane] = rnd.uniform(0.3f, 3.0f);
            }
            TestImage a(t, area), c(t, area);
            Progress progress;
            balanceRowsFunction(IsaLevel::SSE2, v, t)(a.view, src.view, area, p, progress);
            balanceRowsFunction(IsaLevel::SSE4_1, v, t)(c.view, src.view, area, p, progress);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 37; ++x)
                    for (int i = 0; i < 4; ++i) {
                        const std::uint32_t s2 = a.sample(x, y, i), s4 = c.sample(x, y, i);
                        // U8 and F32 must match bit for bit.
                        if (st == SampleType::U8 || st == SampleType::F32) {
                            ASSERT_EQ(s2, s4) << pixelTypeName(t);
                        } else if (s2 != s4) {
                            // For a 16-bit mismatch, the model recomputes the unnarrowed level to
                            // show where it lies. That is the zone where SSE2's biased sum can
                            // land on a half before the final rounding.
                            const float level = model::simdLevel(st, v, loadLane(st, src.sample(x, y, i)), p.scale[i],
                                                                 p.offset[i], p.exponent[i]);
                            EXPECT_LT(level, 16384.0f);
                            EXPECT_LE(std::fabs(level - std::floor(level) - 0.5f), 1.0f / 1024);
                            EXPECT_EQ(s2 > s4 ? s2 - s4 : s4 - s2, 1u);
                        }
                    }
        }
}

TEST(BalanceRowsProgress, ReportsEveryThirtySecondRow) {
    for (IsaLevel b : kBuilds) {
        if (!hardwareHas(b)) continue;
        struct Row {
            Rect area;
            std::vector<std::pair<std::int64_t, std::int64_t>> calls;
        };
        // The 65- and 70-row cases both give offsets 0, 32 and 64, so updates follow the 32-row
        // steps, not the area's end. A single row still gets one update.
        const Row table[] = {
            {Rect{0, 0, 3, 0}, {}},
            {Rect{0, 0, 3, 1}, {{0, 1}}},
            {Rect{0, 0, 3, 65}, {{0, 65}, {32, 65}, {64, 65}}},
            {Rect{0, 0, 3, 70}, {{0, 70}, {32, 70}, {64, 70}}},
            {Rect{2, 0, 1, 33}, {{0, 33}, {32, 33}}},  // rows but no columns
        };
        // One ARGB_U8 image of 70 rows serves every case, stepped in place with an identity map.
        TestImage img(PixelType::ARGB_U8, Rect{0, 0, 3, 70});
        for (const Row& r : table) {
            RecordingProgress progress;
            balanceRowsFunction(b, BalanceVariant::Plain, PixelType::ARGB_U8)(img.view, img.view, r.area,
                                                                             uniformParams(1, 0), progress);
            EXPECT_EQ(progress.calls, r.calls);
        }
    }
}

// A cancel thrown by the progress object passes out; the rows done stay written.
TEST(BalanceRowsProgress, CancelLeavesFinishedRows) {
    struct Cancel : Progress {
        void update(std::int64_t done, std::int64_t) override {
            // Throws on the update for row offset 32. The checks below show that this update comes
            // after row 32 is written and before row 33.
            if (done == 32) throw OV::Interrupted{};
        }
    };
    for (IsaLevel b : kBuilds) {
        if (!hardwareHas(b)) continue;
        TestImage img(PixelType::RGBA_U8, Rect{0, 0, 2, 40});
        Cancel cancel;
        EXPECT_THROW(balanceRowsFunction(b, BalanceVariant::Plain, PixelType::RGBA_U8)(
                         img.view, img.view, Rect{0, 0, 2, 40}, uniformParams(1, 7), cancel),
                     OV::Interrupted);
        // Offset 7 on scale 1 turns each processed sample into 7, while row 33 must keep the
        // image's initial 0.
        EXPECT_EQ(img.sample(1, 32, 0), 7u);
        EXPECT_EQ(img.sample(0, 33, 0), 0u);
    }
}

// The same with streaming stores (a float destination declaring
// kStreamingStoreBytes or more): the rows written hold the bits the whole band
// gives them, the rest stay untouched.
TEST(BalanceRowsProgress, CancelledStreamingBandKeepsTheRowsWritten) {
    struct Cancel : Progress {
        void update(std::int64_t done, std::int64_t) override {
            if (done == 32) throw OV::Interrupted{};
        }
    };
    Random rnd(43);
    for (IsaLevel b : kBuilds) {
        if (!hardwareHas(b)) continue;
        for (BalanceVariant v : kVariants) {
            SCOPED_TRACE(::testing::Message() << isaLevelName(b) << " variant " << int(v));
            const Rect area{0, 0, 7, 40};
            // whole receives the uncancelled result as reference. cut is the real destination,
            // reached through a view declared tall enough for streaming stores.
            TestImage src(PixelType::RGBA_F32, area), whole(PixelType::RGBA_F32, area), cut(PixelType::RGBA_F32, area);
            for (int y = area.y0; y < area.y1; ++y)
                for (int x = area.x0; x < area.x1; ++x)
                    for (int i = 0; i < 4; ++i) src.setSample(x, y, i, rnd.sample(SampleType::F32));
            // The 0x5A fill marks every byte the cancelled run must leave alone.
            std::fill(cut.storage.begin(), cut.storage.end(), std::uint8_t(0x5A));
            // tall copies cut's view, so writes through it land in cut's storage; only its
            // declared bottom changes.
            ImageView tall = cut.view;
            tall.bounds.y1 = std::int32_t(kStreamingStoreBytes / tall.rowBytes) + 1;
            BalanceParams p = rnd.params(1.0f);
            Progress quiet;
            balanceRowsFunction(b, v, PixelType::RGBA_F32)(whole.view, src.view, area, p, quiet);
            Cancel cancel;
            EXPECT_THROW(balanceRowsFunction(b, v, PixelType::RGBA_F32)(tall, src.view, area, p, cancel),
                         OV::Interrupted);
            for (int y = area.y0; y < area.y1; ++y)
                for (int x = area.x0; x < area.x1; ++x)
                    for (int i = 0; i < 4; ++i)
                        ASSERT_EQ(cut.sample(x, y, i), y <= 32 ? whole.sample(x, y, i) : 0x5A5A5A5Au) << x << "," << y;
        }
    }
}

}  // namespace
