// The 15-bit blend kernels through the row driver: awkward geometry against
// the model replaying the row walk (the destination's alignment decides which
// pixels take the 1-pixel step), sources flush against guard pages, progress,
// cancel and band splits. Random bytes give samples over the whole 16-bit
// range.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "image/Exception.h"
#include "image/blend/BlendKernels.h"
#include "tests/blend/BlendKernelModelU15.h"
#include "tests/blend/BlendKernelU15TestSupport.h"
#include "tests/blend/BlendRowWalk.h"
#include "tests/blend/BlendRowsTestSupport.h"

namespace OV::Image {
namespace {

using namespace BlendTest;

PixelGrid expectedRows(PixelType t, IsaLevel level, TestImage& dst, const PixelGrid& b, const PixelGrid& s,
                       const Rect& area, std::int32_t mode, float opacity) {
    PixelGrid want(dst, 8);
    const std::int32_t m = std::uint32_t(mode) - 1u < 40u ? mode : 0;
    auto read = [&](const PixelGrid& g, std::int32_t x, std::int32_t y) {
        const std::uint8_t* p = g.at(x, y);
        return p ? px16At(t, p) : Px16{0, 0, 0, 0};
    };
    replayRowWalk(dst, b, s, area, mode,
                  [&](const PixelGrid& first, const PixelGrid& second, std::int32_t x, std::int32_t y, bool quad) {
                      const Px16 bp = read(first, x, y), sp = read(second, x, y);
                      const Px16 v = !quad && blendScalarStyle(m) ? KernelModelU15::scalarStep(t, m, bp, sp, opacity)
                                                                  : KernelModelU15::quad(m, bp, sp, opacity, level);
                      putPx16(t, const_cast<std::uint8_t*>(want.at(x, y)), v);
                  });
    return want;
}

// Rows starting at 16k + 8 and at addresses that never reach a 16-byte
// boundary (every pixel through the 1-pixel step), padded rows that change
// the alignment from row to row, offset, partial, disjoint and empty
// sources, bottom-up rows, in place.
const Scenario kScenarios[] = {
    {"rows at 16k + 8", {{0, 0, 23, 5}, false, 0, 8}, {{0, 0, 23, 5}}, {{0, 0, 23, 5}}, {0, 0, 23, 5}, 0},
    {"rows at 16k + 8, unaligned top", {{0, 0, 23, 5}, false, 0, 8}, {{0, 0, 23, 5}, false, 0, 8},
     {{0, 0, 23, 5}, false, 0, 4}, {0, 0, 23, 5}, 0},
    {"destination never aligned", {{0, 0, 19, 4}, false, 0, 2}, {{0, 0, 19, 4}}, {{0, 0, 19, 4}}, {0, 0, 19, 4}, 0},
    {"padded rows, shifting alignment", {{-3, -2, 22, 9}, false, 8}, {{-5, -4, 21, 12}, false, 8},
     {{-3, -2, 23, 9}, false, 24, 8}, {-3, -2, 22, 9}, 0},
    {"offset partial sources", {{-7, -3, 20, 12}}, {{-9, -5, 12, 9}}, {{2, 1, 23, 14}}, {-6, -2, 19, 12}, 0},
    {"disjoint sources", {{0, 0, 16, 8}}, {{0, 0, 6, 4}}, {{8, 4, 16, 8}}, {0, 0, 16, 8}, 0},
    {"backdrop empty in one axis", {{0, 0, 13, 5}}, {{0, 2, 13, 2}}, {{0, 0, 13, 5}}, {0, 0, 13, 5}, 0},
    {"top empty in one axis", {{0, 0, 13, 5}}, {{0, 0, 13, 5}}, {{4, 0, 4, 5}}, {0, 0, 13, 5}, 0},
    {"bottom-up rows", {{-4, 3, 21, 14}, true, 8, 8}, {{-6, 2, 23, 12}, true, 24}, {{-4, 5, 19, 16}, false, 8, 8},
     {-4, 3, 21, 14}, 0},
    {"narrow area", {{0, 0, 3, 4}}, {{0, 0, 3, 4}}, {{0, 0, 3, 4}}, {0, 0, 3, 4}, 0},
    // Rows 1 to 4: two columns left of the interior, one alignment pixel, one
    // 4-pixel step, three pixels after it.
    {"interior inside the area, destination at 16k + 8", {{0, 0, 10, 6}, false, 0, 8}, {{2, 1, 9, 5}},
     {{0, 0, 10, 6}}, {0, 0, 10, 6}, 0},
    {"in place over the backdrop", {}, {{0, 0, 22, 7}, true, 8}, {{3, 2, 26, 7}}, {1, 0, 21, 7}, 1},
    {"in place over the top", {}, {{-2, 1, 17, 6}}, {{0, 0, 19, 9}, false, 8, 8}, {0, 0, 19, 9}, 2},
};

TEST(BlendKernelU15Rows, GeometryAgainstTheReplayedRowWalk) {
    // Vector-style modes, scalar-style ones (which step a pixel takes shows),
    // Behind, and a mode outside the table.
    const std::int32_t modes[] = {0, 31, 15, 1, 8, 26, 29, 34, 35, 30, 3, 41, -5};
    for (PixelType t : kU15Types)
        for (IsaLevel level : kernelBuilds())
            for (const Scenario& sc : kScenarios)
                for (std::int32_t mode : modes) {
                    SCOPED_TRACE(std::string(u15Name(t)) + ", " + isaLevelName(level) + ", " + sc.name + ", mode " +
                                 std::to_string(mode));
                    const float opacity = 0.7f;
                    ASSERT_NO_FATAL_FAILURE(checkScenario(
                        t, 8, level, sc, mode, opacity, 77u + unsigned(mode),
                        [&](TestImage& dst, const PixelGrid& b, const PixelGrid& s) {
                            return expectedRows(t, level, dst, b, s, sc.area, mode, opacity);
                        },
                        [t](const std::uint8_t* p) { return px16At(t, p); }));
                }
}

// ---------------------------------------------------------------------------
// Sources flush against inaccessible pages.
TEST(BlendKernelU15Rows, SourcesAgainstGuardPages) { checkSourcesAgainstGuardPages(kU15Types, 8); }

// ---------------------------------------------------------------------------
// Progress, cancel and bands.

TEST(BlendKernelU15Rows, ProgressEveryThirtyTwoRows) {
    for (PixelType t : kU15Types)
        for (IsaLevel level : kernelBuilds()) {
            TestImage d(8, {{0, 0, 9, 100}}), src(8, {{0, 0, 9, 100}});
            std::mt19937 rng(3);
            src.fillRandom(rng, false);
            const auto entry = blendEntries(level)->entries[int(t)];
            EXPECT_EQ(progressReports(entry, d, src, src, {0, 0, 9, 100}, 2),
                      (ProgressReports{{0, 100}, {32, 100}, {64, 100}, {96, 100}}));
            EXPECT_EQ(progressReports(entry, d, src, src, {0, 0, 9, 1}, 15), (ProgressReports{{0, 1}}));
            EXPECT_EQ(progressReports(entry, d, src, src, {0, 0, 9, 33}, 15), (ProgressReports{{0, 33}, {32, 33}}));
            checkProgressWithoutColumnsOrRows(entry, d, src);
        }
}

TEST(BlendKernelU15Rows, CancelLeavesTheFinishedRowsWritten) {
    for (PixelType t : kU15Types)
        for (IsaLevel level : kernelBuilds())
            for (int cancelAt : {1, 2}) {
                SCOPED_TRACE(u15Name(t));
                ASSERT_NO_FATAL_FAILURE(
                    checkCancelLeavesTheFinishedRows(blendEntries(level)->entries[int(t)], 8, 31, cancelAt, level));
            }
}

TEST(BlendKernelU15Rows, BandsGiveTheWholeAreasBytes) {
    std::mt19937 rng(5);
    TestImage b(8, {{0, 0, 27, 40}, false, 8}), s(8, {{2, 1, 27, 38}}), whole(8, {{0, 0, 27, 40}, false, 0, 8});
    b.fillRandom(rng, false);
    s.fillRandom(rng, false);
    for (PixelType t : kU15Types)
        for (IsaLevel level : kernelBuilds())
            for (std::int32_t mode : {0, 15, 29, 31}) {
                SCOPED_TRACE(u15Name(t));
                TestImage banded(8, {{0, 0, 27, 40}, false, 0, 8});
                checkBandsGiveTheWholeAreasBytes(blendEntries(level)->entries[int(t)], whole, banded, b, s, mode);
            }
}

}  // namespace
}  // namespace OV::Image
