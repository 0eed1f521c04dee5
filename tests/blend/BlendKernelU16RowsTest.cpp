// The 16-bit blend kernels' row driver: awkward geometry against the replayed
// row walk (the destination's 16-byte alignment decides which pixels take the
// 1-pixel step), sources against guard pages, band splits, progress, cancel,
// and the portable fall-back these types do not have.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "image/Exception.h"
#include "image/blend/BlendKernels.h"
#include "tests/blend/BlendKernelU16Model.h"
#include "tests/blend/BlendRowWalk.h"
#include "tests/blend/BlendRowsTestSupport.h"

namespace OV::Image {
namespace {

using namespace BlendTest;
namespace M = BlendTest::U16Model;

// The destination after one kernel call over `area` of build `level`.
template <PixelType T>
PixelGrid expectedRows(TestImage& dst, const PixelGrid& b, const PixelGrid& s, const Rect& area, std::int32_t mode,
                       float opacity, IsaLevel level) {
    PixelGrid want(dst, 8);
    auto read = [&](const PixelGrid& g, std::int32_t x, std::int32_t y) {
        const std::uint8_t* p = g.at(x, y);
        return p ? rgba16Of<T>(p) : Rgba16{0, 0, 0, 0};
    };
    replayRowWalk(dst, b, s, area, mode,
                  [&](const PixelGrid& first, const PixelGrid& second, std::int32_t x, std::int32_t y, bool quad) {
                      const Rgba16 v = M::expected(mode == 41 ? 0 : mode, read(first, x, y), read(second, x, y),
                                                   opacity, level, !quad, M::policyOf(T));
                      std::memcpy(const_cast<std::uint8_t*>(want.at(x, y)), bytes16<T>(v).data(), 8);
                  });
    return want;
}

// Rows at 16k and 16k + 8 (one alignment pixel), rows at an even address
// that never aligns (every pixel through the 1-pixel step), row bytes an odd
// multiple of 8 (alternating rows), offset, partial, disjoint and empty
// sources, bottom-up rows, in place.
const Scenario kScenarios[] = {
    {"rows at 16k + 8", {{0, 0, 37, 5}, false, 0, 8}, {{0, 0, 37, 5}}, {{0, 0, 37, 5}}, {0, 0, 37, 5}, 0},
    {"aligned rows, unaligned top", {{0, 0, 37, 5}}, {{0, 0, 37, 5}}, {{0, 0, 37, 5}, false, 0, 8}, {0, 0, 37, 5}, 0},
    {"destination at an even address off the 8-byte grid", {{0, 0, 29, 4}, false, 0, 2}, {{0, 0, 29, 4}},
     {{0, 0, 29, 4}, false, 0, 6}, {0, 0, 29, 4}, 0},
    {"row bytes an odd multiple of 8", {{-3, -2, 40, 9}, false, 8}, {{-5, -4, 38, 12}, false, 24},
     {{-3, -2, 41, 9}, false, 8, 8}, {-3, -2, 40, 9}, 0},
    {"top covers the right half", {{0, 0, 32, 6}}, {{0, 0, 32, 6}}, {{16, 0, 32, 6}}, {0, 0, 32, 6}, 0},
    {"offset partial sources", {{-7, -3, 30, 12}}, {{-9, -5, 20, 9}}, {{2, 1, 33, 14}}, {-6, -2, 29, 12}, 0},
    {"disjoint sources", {{0, 0, 24, 8}}, {{0, 0, 8, 4}}, {{12, 4, 24, 8}}, {0, 0, 24, 8}, 0},
    {"backdrop empty in one axis", {{0, 0, 21, 5}}, {{0, 2, 21, 2}}, {{0, 0, 21, 5}}, {0, 0, 21, 5}, 0},
    {"top empty in one axis", {{0, 0, 21, 5}}, {{0, 0, 21, 5}}, {{4, 0, 4, 5}}, {0, 0, 21, 5}, 0},
    {"bottom-up rows", {{-4, 3, 33, 14}, true, 8, 8}, {{-6, 2, 35, 12}, true, 16}, {{-4, 5, 31, 16}, false, 8, 8},
     {-4, 3, 33, 14}, 0},
    {"narrow area", {{0, 0, 3, 4}}, {{0, 0, 3, 4}}, {{0, 0, 3, 4}}, {0, 0, 3, 4}, 0},
    {"in place over the backdrop", {}, {{0, 0, 35, 7}, true, 8}, {{3, 2, 40, 7}}, {1, 0, 34, 7}, 1},
    {"in place over the top", {}, {{-2, 1, 27, 6}}, {{0, 0, 30, 9}, false, 8, 8}, {0, 0, 30, 9}, 2},
};

template <PixelType T> void checkScenario(IsaLevel level, const Scenario& sc, std::int32_t mode, float opacity) {
    SCOPED_TRACE(std::string(isaLevelName(level)) + ", " + sc.name + ", mode " + std::to_string(mode) + ", type " +
                 std::to_string(int(T)));
    BlendTest::checkScenario(
        T, 8, level, sc, mode, opacity, 101u + unsigned(mode),
        [&](TestImage& dst, const PixelGrid& b, const PixelGrid& s) {
            return expectedRows<T>(dst, b, s, sc.area, mode, opacity, level);
        },
        [](const std::uint8_t* p) { return rgba16Of<T>(p); });
}

TEST(BlendKernelU16Rows, GeometryAgainstTheReplayedRowWalk) {
    // Vector-style and scalar-style modes (which step a pixel takes shows),
    // Behind, and a mode outside the table.
    const std::int32_t modes[] = {0, 31, 15, 1, 26, 34, 35, 3, 30, 41, -5};
    for (IsaLevel level : kernelBuilds())
        for (const Scenario& sc : kScenarios)
            for (std::int32_t mode : modes) {
                checkScenario<PixelType::RGBA_U16>(level, sc, mode, 0.7f);
                checkScenario<PixelType::BGRA_U16>(level, sc, mode, 0.45f);
                checkScenario<PixelType::ARGB_U16>(level, sc, mode, 0.9f);
            }
}

// ---------------------------------------------------------------------------
// Sources flush against inaccessible pages.
TEST(BlendKernelU16Rows, SourcesAgainstGuardPages) { checkSourcesAgainstGuardPages(kU16Types, 8); }

// ---------------------------------------------------------------------------
// Progress, cancel and bands.

TEST(BlendKernelU16Rows, ProgressEveryThirtyTwoRows) {
    for (IsaLevel level : kernelBuilds())
        for (PixelType type : kU16Types) {
            TestImage d(8, {{0, 0, 9, 100}}), src(8, {{0, 0, 9, 100}});
            std::mt19937 rng(3);
            src.fillRandom(rng, false);
            const auto entry = blendEntries(level)->entries[int(type)];
            for (const auto& [rows, want] :
                 {std::pair<int, ProgressReports>{100, {{0, 100}, {32, 100}, {64, 100}, {96, 100}}},
                  std::pair<int, ProgressReports>{32, {{0, 32}}},
                  std::pair<int, ProgressReports>{33, {{0, 33}, {32, 33}}}})
                EXPECT_EQ(progressReports(entry, d, src, src, {0, 0, 9, rows}, 2), want) << rows;
            checkProgressWithoutColumnsOrRows(entry, d, src);
        }
}

TEST(BlendKernelU16Rows, CancelLeavesTheFinishedRowsWritten) {
    for (IsaLevel level : kernelBuilds())
        for (PixelType type : kU16Types)
            for (int cancelAt : {1, 2})
                ASSERT_NO_FATAL_FAILURE(
                    checkCancelLeavesTheFinishedRows(blendEntries(level)->entries[int(type)], 8, 26, cancelAt, level));
}

TEST(BlendKernelU16Rows, BandsGiveTheWholeAreasBytes) {
    std::mt19937 rng(5);
    TestImage b(8, {{0, 0, 27, 40}, false, 8}), s(8, {{2, 1, 27, 38}});
    b.fillRandom(rng, false);
    s.fillRandom(rng, false);
    for (IsaLevel level : kernelBuilds())
        for (PixelType type : kU16Types)
            for (std::int32_t mode : {0, 15, 27, 31}) {
                TestImage whole(8, {{0, 0, 27, 40}, false, 0, 8}), banded(8, {{0, 0, 27, 40}, false, 0, 8});
                checkBandsGiveTheWholeAreasBytes(blendEntries(level)->entries[int(type)], whole, banded, b, s, mode);
            }
}

// These types have no portable path: with every build masked off (the CPU
// override), a band throws OV::Exception naming the missing path and writes
// nothing (never a silent success); with the builds on, the best one runs.
TEST(BlendKernelU16Rows, NoPortablePathWhenTheBuildsAreMaskedOff) {
    std::mt19937 rng(8);
    TestImage b(8, {{0, 0, 9, 4}}), d(8, {{0, 0, 9, 4}});
    b.fillRandom(rng, false);
    d.fillRandom(rng, false);
    Progress progress;
    for (PixelType type : kU16Types) {
        const auto before = d.bytes();
        const CpuFeatures previous = setCpuFeatureOverride(0);
        try {
            blendBand(type, d.view, b.view, b.view, {0, 0, 9, 4}, progress, 0, 1.0f);
            ADD_FAILURE() << "no exception for type " << int(type);
        } catch (const OV::Exception& e) {
            EXPECT_NE(std::string(e.what()).find("no portable blend path"), std::string::npos) << e.what();
        }
        setCpuFeatureOverride(previous);
        EXPECT_EQ(d.bytes(), before);
        EXPECT_NE(blendBand(type, d.view, b.view, b.view, {0, 0, 9, 4}, progress, 0, 1.0f), IsaLevel::Portable);
    }
}

}  // namespace
}  // namespace OV::Image
