// Portable blend row drivers: every mode of every host type against the
// one-pixel steps evaluated pixel by pixel, over awkward geometry; progress
// rhythm; cancel; argument checks.
#include <gtest/gtest.h>

#include <climits>

#include "image/Exception.h"
#include "image/blend/BlendRows.h"
#include "tests/blend/BlendRowsTestSupport.h"

namespace OV::Image {
namespace {

using namespace BlendTest;

// Which image the call writes into: a separate destination, or the backdrop or the layer itself.
// In the last two cases the call reads and overwrites the same pixels.
enum class InPlace { No, Backdrop, Layer };

// One geometry case for the portable driver. In the in-place cases the destination shape is left
// empty, because the destination is then one of the sources and the separate image goes unused.
struct Scenario {
    const char* name;
    ImageShape dst, backdrop, layer;
    Rect area;
    InPlace inPlace;
    float opacity;
};

// Offsets from the origin everywhere, odd widths, partial, empty and inverted
// source bounds, padding, bottom-up rows, misaligned rows, in-place.
const Scenario kScenarios[] = {
    {"partial overlap, offset origins", {{-3, -2, 20, 15}}, {{-5, -4, 10, 9}}, {{2, 1, 22, 14}},
     {-1, 0, 16, 11}, InPlace::No, 0.75f},
    {"area inside both sources", {{0, 0, 15, 9}, false, 12}, {{-2, -2, 20, 12}}, {{0, 0, 15, 9}},
     {1, 1, 14, 8}, InPlace::No, 1.0f},
    {"backdrop with empty bounds", {{0, 0, 13, 7}}, {{5, 5, 5, 9}}, {{-1, -1, 14, 8}},
     {0, 0, 13, 7}, InPlace::No, 0.5f},
    {"layer with inverted bounds", {{0, 0, 13, 7}}, {{0, 0, 13, 7}}, {{10, 10, 2, 2}},
     {0, 0, 13, 7}, InPlace::No, 0.9f},
    {"disjoint sources, no interior", {{0, 0, 12, 12}}, {{0, 0, 4, 5}}, {{7, 6, 12, 12}},
     {0, 0, 12, 12}, InPlace::No, 0.8f},
    {"backdrop covers the left half", {{0, 0, 16, 6}}, {{0, 0, 8, 6}}, {{0, 0, 16, 6}},
     {0, 0, 16, 6}, InPlace::No, 0.7f},
    {"bottom-up, padded, misaligned rows", {{-4, 3, 9, 14}, true, 7, 3}, {{-6, 2, 7, 12}, true, 5, 1},
     {{-4, 5, 11, 16}, false, 3, 2}, {-4, 3, 9, 14}, InPlace::No, 0.65f},
    {"in place over the backdrop", {}, {{0, 0, 17, 9}, true, 4}, {{3, 2, 30, 7}},
     {1, 0, 16, 9}, InPlace::Backdrop, 0.85f},
    {"in place over the layer", {}, {{-2, 1, 9, 6}}, {{0, 0, 11, 9}, false, 0, 2},
     {0, 0, 11, 9}, InPlace::Layer, 0.55f},
};

// Runs the driver chosen for mode once and checks the whole destination. Each pixel inside the
// area must equal expectedPixel on the sources' pre-call pixels; a position outside a source's
// bounds passes nullptr and so reads as the zero pixel. Each pixel outside the area must keep its
// pre-call bytes. For float types, samePixel counts any two NaNs as equal.
template <PixelType T> void checkScenario(const Scenario& sc, std::int32_t mode) {
    constexpr std::size_t z = PixelTraits<T>::size;
    // Float types get float samples, mostly in 0..1 with some outside that range and some exact
    // halves, rather than raw random bytes.
    constexpr bool floats = PixelTraits<T>::sample == SampleType::F32;
    SCOPED_TRACE(std::string(sc.name) + ", mode " + std::to_string(mode));

    // Seeding by mode gives each mode its own pixels, while every run repeats the same ones.
    std::mt19937 rng(1234u + unsigned(mode));
    TestImage backdrop(z, sc.backdrop), layer(z, sc.layer);
    backdrop.fillRandom(rng, floats);
    layer.fillRandom(rng, floats);
    TestImage separate(z, sc.dst);
    TestImage& dst = sc.inPlace == InPlace::Backdrop ? backdrop : sc.inPlace == InPlace::Layer ? layer : separate;
    // In place, the destination already holds the source's random pixels; refilling it would
    // change that source as well.
    if (sc.inPlace == InPlace::No) dst.fillRandom(rng, floats);

    // Snapshots taken before the call. In place, dst is the backdrop or the layer, so the expected
    // pixels must come from b0 and s0 rather than from images the call has overwritten. d0 holds
    // what pixels outside the area must keep.
    const PixelGrid b0(backdrop, z), s0(layer, z), d0(dst, z);
    // Both sources share these 16 zero bytes as the pixel read outside their bounds; 16 bytes
    // cover the largest host pixel, four floats.
    alignas(16) const std::uint8_t zero[16] = {};
    Progress progress;
    blendRowsFunction<T>(mode)(dst.view, backdrop.source(zero), layer.source(zero), sc.area,
                               PortableBlendParams{sc.opacity}, progress);

    int mismatches = 0;
    // Walks every destination pixel, not just the area, so a write outside the area is caught too.
    dst.forEachPixel([&](std::int32_t x, std::int32_t y, std::uint8_t* got) {
        // Only the first four mismatches are reported, so one wrong mode doesn't flood the log.
        if (mismatches > 3) return;
        if (insideBounds(sc.area, x, y)) {
            const auto want = expectedPixel<T>(mode, b0.at(x, y), s0.at(x, y), sc.opacity);
            if (!samePixel<T>(got, want.data())) {
                ++mismatches;
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") differs from the one-pixel step";
            }
        } else if (std::memcmp(got, d0.at(x, y), z) != 0) {
            ++mismatches;
            ADD_FAILURE() << "pixel (" << x << ", " << y << ") outside the area was written";
        }
    });
}

template <class Tag> class BlendRowsTyped : public ::testing::Test {};
// TypeTag carries the PixelType as a type, so the typed suite runs each test once per host type;
// the test reads the type back through TypeParam::value.
template <PixelType T> struct TypeTag {
    static constexpr PixelType value = T;
};
using HostTypes = ::testing::Types<TypeTag<PixelType::RGBA_U8>, TypeTag<PixelType::ARGB_U8>,
                                   TypeTag<PixelType::RGBA_F32>, TypeTag<PixelType::ARGB_F32>>;
TYPED_TEST_SUITE(BlendRowsTyped, HostTypes);

// Every formula mode, 0 to kBlendFormulaCount − 1, over every scenario. With four host types, each
// scenario and mode pair runs four times.
TYPED_TEST(BlendRowsTyped, EveryModeMatchesTheOnePixelStepOverEveryGeometry) {
    constexpr PixelType T = TypeParam::value;
    for (const Scenario& sc : kScenarios)
        for (std::int32_t mode = 0; mode < kBlendFormulaCount; ++mode) checkScenario<T>(sc, mode);
}

// Modes outside the formulas (negative ones, 41, 42 and both int extremes) must select the Normal
// instantiation itself, compared by function address. Mode 31 checks that an in-range mode selects
// its own formula.
TYPED_TEST(BlendRowsTyped, ModesOutsideTheFormulasRunNormal) {
    constexpr PixelType T = TypeParam::value;
    for (std::int32_t mode : {-1, 41, 42, 1000, INT_MIN, INT_MAX})
        EXPECT_EQ(blendRowsFunction<T>(mode), (&blendRowsPortable<T, BlendMode::Normal>)) << mode;
    EXPECT_EQ(blendRowsFunction<T>(31), (&blendRowsPortable<T, BlendMode::StencilLuma>));
}

// The bounds-tested one-pixel step over a 5 × 5 window from (−1, −1) to (3, 3). The backdrop
// covers x and y 0..1 and the layer covers 1..2, so the window holds positions inside both
// sources, one, or neither. At each position the step must read the zero pixel for any source that
// doesn't contain it.
TYPED_TEST(BlendRowsTyped, BoundsTestedStepReadsTheZeroPixelOutsideEachSource) {
    constexpr PixelType T = TypeParam::value;
    constexpr std::size_t z = PixelTraits<T>::size;
    std::mt19937 rng(7);
    TestImage backdrop(z, {{0, 0, 2, 2}}), layer(z, {{1, 1, 3, 3}});
    // Of the host types, only the float ones are 16 bytes a pixel, so z == 16 picks float samples.
    backdrop.fillRandom(rng, z == 16);
    layer.fillRandom(rng, z == 16);
    alignas(16) const std::uint8_t zero[16] = {};
    const PortableBlendParams params{0.6f};
    for (std::int32_t y = -1; y < 4; ++y) {
        for (std::int32_t x = -1; x < 4; ++x) {
            // A fresh zeroed output at each position, so no earlier result can carry over.
            alignas(16) std::uint8_t out[16] = {};
            blendPixelPortable<T, BlendMode::Screen>(params, x, y, out, backdrop.source(zero), layer.source(zero));
            const auto want = expectedPixel<T>(9, backdrop.contains(x, y) ? backdrop.at(x, y) : nullptr,
                                               layer.contains(x, y) ? layer.at(x, y) : nullptr, 0.6f);
            EXPECT_TRUE(samePixel<T>(out, want.data())) << x << ", " << y;
        }
    }
}

// ---------------------------------------------------------------------------
// Progress: after each row whose offset is a multiple of 32, (offset, height).

struct ProgressCase {
    Rect area;
    std::vector<std::pair<std::int64_t, std::int64_t>> reports;
};

// Traced from the cases: 70 rows report after rows 0, 32 and 64, each with total 70; 33 rows
// report after rows 0 and 32; 32 rows report only after row 0, since offset 32 is past the end. A
// one-row band starting at y = 5 reports (0, 1), so offsets count from the area's top.
TEST(BlendRowsProgress, ReportsAfterEveryThirtySecondRow) {
    const ProgressCase cases[] = {
        {{0, 0, 3, 33}, {{0, 33}, {32, 33}}},
        {{0, 5, 3, 6}, {{0, 1}}},
        {{0, 0, 2, 70}, {{0, 70}, {32, 70}, {64, 70}}},
        {{1, 0, 1, 40}, {{0, 40}, {32, 40}}},  // no columns: nothing written, rows still reported
        {{0, 9, 3, 9}, {}},                    // no rows: nothing at all
        {{0, 0, 2, 32}, {{0, 32}}},
    };
    alignas(16) const std::uint8_t zero[16] = {};
    TestImage dst(4, {{0, 0, 3, 70}}), src(4, {{0, 0, 3, 70}});
    std::mt19937 rng(3);
    // dst is random, so the empty-area cases can check that its bytes stay untouched.
    dst.fillRandom(rng, false);
    for (const ProgressCase& c : cases) {
        const auto before = dst.bytes();
        RecordingProgress progress;
        blendRowsPortable<PixelType::RGBA_U8, BlendMode::Normal>(dst.view, src.source(zero), src.source(zero),
                                                                 c.area, PortableBlendParams{1.0f}, progress);
        EXPECT_EQ(progress.reports, c.reports);
        // Only areas with no rows or no columns must leave dst as it was; the others write.
        if (isEmpty(c.area)) {
            EXPECT_EQ(dst.bytes(), before);
        }
    }
}

TEST(BlendRowsProgress, CancelStopsAfterTheReportingRow) {
    // The second report follows row 32: rows 0–32 are written, the rest not.
    alignas(16) const std::uint8_t zero[16] = {};
    // dst is never filled, so every storage byte keeps the constructor's fill. The first 16 bytes
    // of the snapshot therefore equal any untouched pixel, and a row counts as written when its
    // first pixel differs from them.
    TestImage dst(16, {{0, 0, 2, 50}}), src(16, {{0, 0, 2, 50}});
    std::mt19937 rng(5);
    src.fillRandom(rng, true);
    const auto untouched = dst.bytes();
    RecordingProgress progress(2);
    EXPECT_THROW((blendRowsPortable<PixelType::ARGB_F32, BlendMode::Normal>(
                     dst.view, src.source(zero), src.source(zero), Rect{0, 0, 2, 50}, PortableBlendParams{1.0f},
                     progress)),
                 OV::Interrupted);
    // The throw ends the call at the second report, so no third report is recorded.
    EXPECT_EQ(progress.reports.size(), 2u);
    for (std::int32_t y = 0; y < 50; ++y) {
        const bool written = std::memcmp(dst.at(0, y), untouched.data(), 16) != 0;
        EXPECT_EQ(written, y <= 32) << "row " << y;
    }
}

// ---------------------------------------------------------------------------
// Arguments the driver refuses instead of reading or writing out of bounds.

TEST(BlendRowsArguments, AreaOutsideTheDestinationThrowsAndWritesNothing) {
    alignas(16) const std::uint8_t zero[16] = {};
    // The area's x1 = 5 is one column past the 4-wide destination. The driver must throw
    // OV::Exception, and the byte comparison shows that the throw comes before any row is written.
    TestImage dst(4, {{0, 0, 4, 4}}), src(4, {{0, 0, 8, 8}});
    const auto before = dst.bytes();
    Progress progress;
    EXPECT_THROW((blendRowsPortable<PixelType::RGBA_U8, BlendMode::Multiply>(
                     dst.view, src.source(zero), src.source(zero), Rect{0, 0, 5, 4}, PortableBlendParams{1.0f},
                     progress)),
                 OV::Exception);
    EXPECT_EQ(dst.bytes(), before);
}

TEST(BlendRowsArguments, SourceWithBoundsButNoPixelsThrows) {
    alignas(16) const std::uint8_t zero[16] = {};
    TestImage dst(4, {{0, 0, 4, 4}});
    // A default SourceView given bounds and a zero pixel but with its pixels never set: the driver
    // must throw rather than read through it.
    SourceView missing;
    missing.bounds = Rect{0, 0, 4, 4};
    missing.zeroPixel = zero;
    Progress progress;
    EXPECT_THROW((blendRowsPortable<PixelType::ARGB_U8, BlendMode::Normal>(
                     dst.view, missing, dst.source(zero), Rect{0, 0, 4, 4}, PortableBlendParams{1.0f}, progress)),
                 OV::Exception);
}

TEST(BlendRowsArguments, MarginsAndAMissingZeroPixelAreHarmless) {
    // Margins wider than the source would widen the interior past its
    // bounds; the driver ignores them, and a null zero pixel reads as zero.
    std::mt19937 rng(11);
    // The source covers only columns 2 and 3 of the 6-column area, so columns 0, 1, 4 and 5 read
    // the zero pixel. The reference runs the same Add blend with no margins and a real zero
    // buffer, and the whole storage must match.
    TestImage dst(4, {{0, 0, 6, 3}}), src(4, {{2, 0, 4, 3}}), reference(4, {{0, 0, 6, 3}});
    src.fillRandom(rng, false);
    alignas(16) const std::uint8_t zero[16] = {};
    SourceView wide = src.source(nullptr);
    wide.marginLeft = 2;
    wide.marginRight = -2;
    Progress progress;
    blendRowsPortable<PixelType::RGBA_U8, BlendMode::Add>(dst.view, wide, wide, Rect{0, 0, 6, 3},
                                                          PortableBlendParams{1.0f}, progress);
    blendRowsPortable<PixelType::RGBA_U8, BlendMode::Add>(reference.view, src.source(zero), src.source(zero),
                                                          Rect{0, 0, 6, 3}, PortableBlendParams{1.0f}, progress);
    EXPECT_EQ(dst.bytes(), reference.bytes());
}

}  // namespace
}  // namespace OV::Image
