// What every operation shares: progress every 32 rows, a cancel that leaves
// the rows written so far, entries 12 to 15, pixels outside the area, and a
// destination that is one of the sources.
#include <gtest/gtest.h>

#include "tests/ops/OpsTestSupport.h"

namespace OV::Image::opstest {
namespace {

// makeSources rebuilds images, srcs and views together; srcs holds pointers into images, so images
// must not grow again until makeSources next runs.
class OpsFrame : public testing::TestWithParam<Op> {
protected:
    // Sources over `bounds`, random, of type t.
    void makeSources(PixelType t, const Rect& bounds, std::mt19937& rng) {
        images.clear();
        for (int i = 0; i < sourceCount(GetParam()); ++i) {
            images.emplace_back(t, bounds, 4 * i, 8, i % 2 == 1);
            images.back().fillRandom(rng);
        }
        srcs.clear();
        views.clear();
        // Pointers and views are taken only after every emplace_back, because growing images can
        // move the earlier elements.
        for (const TestImage& s : images) {
            srcs.push_back(&s);
            views.push_back(s.view());
        }
    }
    std::vector<TestImage> images;
    std::vector<const TestImage*> srcs;
    std::vector<ImageView> views;
};

TEST_P(OpsFrame, ProgressEveryThirtyTwoRows) {
    const Op op = GetParam();
    std::mt19937 rng(7);
    const OpParams p;
    for (IsaLevel b : kBuilds) {
        if (!hasBuild(op, b) || !buildAvailable(b)) continue;
        for (PixelType t : {PixelType::RGBA_U8, PixelType::ARGB_U16, PixelType::BGRA_F32}) {
            makeSources(t, Rect{-2, -3, 9, 60}, rng);
            struct Case {
                Rect area;
                std::vector<std::pair<std::int64_t, std::int64_t>> calls;
            };
            // Each expected call is (rows done, total rows): one report at row 0, then one at
            // every 32nd row still below the total, so 33 rows gives (0, 33) and (32, 33) but 32
            // rows only (0, 32); an empty row range gives no report, while rows with no columns
            // are still reported.
            const Case cases[] = {
                {{0, 5, 4, 5}, {}},                      // no rows
                {{0, 9, 4, 2}, {}},                      // y1 < y0
                {{1, 0, 3, 33}, {{0, 33}, {32, 33}}},    // 33 rows
                {{1, 0, 3, 32}, {{0, 32}}},              // 32 rows
                {{2, 1, 2, 41}, {{0, 40}, {32, 40}}},    // rows without columns
                {{5, 2, 3, 42}, {{0, 40}, {32, 40}}},    // x1 < x0
            };
            for (const Case& c : cases) {
                TestImage dst(t, Rect{-2, -3, 9, 60});
                const std::vector<std::uint8_t> before = dst.storage();
                RecordingProgress progress;
                ASSERT_TRUE(runEntry(op, b, static_cast<int>(t), dst.view(), views.data(), c.area, progress, p));
                EXPECT_EQ(progress.calls, c.calls) << opName(op) << " " << buildName(b) << " " << typeName(t);
                // An area with no rows or no columns must leave every byte of the destination
                // unchanged.
                if (c.area.x1 <= c.area.x0 || c.area.y1 <= c.area.y0) {
                    EXPECT_EQ(dst.storage(), before) << "an empty area wrote";
                }
            }
        }
    }
}

TEST_P(OpsFrame, CancelKeepsTheRowsWritten) {
    const Op op = GetParam();
    std::mt19937 rng(8);
    const OpParams p;
    for (IsaLevel b : kBuilds) {
        if (!hasBuild(op, b) || !buildAvailable(b)) continue;
        for (PixelType t : kAllTypes) {
            const Rect bounds{0, 0, 6, 80}, area{1, 2, 5, 75};
            makeSources(t, bounds, rng);
            TestImage dst(t, bounds), want(t, bounds);
            // want gets the model over only the first 33 rows of the 73-row area, and the rest
            // stays as built, like dst, so the full-image check below also shows nothing else was
            // written.
            modelArea(op, b, want, srcs, Rect{area.x0, area.y0, area.x1, area.y0 + 33}, p);
            RecordingProgress progress(2);  // throws at the report after row 32
            // The Cancelled exception must leave runEntry, not be swallowed there.
            EXPECT_THROW(runEntry(op, b, static_cast<int>(t), dst.view(), views.data(), area, progress, p), Cancelled);
            for (std::int32_t y = 0; y < bounds.y1; ++y)
                for (std::int32_t x = 0; x < bounds.x1; ++x)
                    ASSERT_TRUE(samePixel(op, t, dst.at(x, y), want.at(x, y)))
                        << opName(op) << " " << buildName(b) << " " << typeName(t) << " at " << x << "," << y;
        }
    }
}

// For builds without the operation, the test only checks that the block's solidFill entry is null.
TEST_P(OpsFrame, EntriesTwelveToFifteenAnswerFalse) {
    const Op op = GetParam();
    std::mt19937 rng(9);
    const OpParams p;
    for (IsaLevel b : kBuilds) {
        if (!hasBuild(op, b)) {
            EXPECT_EQ(ops::entryBlocks(b)->solidFill, nullptr);
            continue;
        }
        makeSources(PixelType::RGBA_F32, Rect{0, 0, 4, 4}, rng);
        TestImage dst(PixelType::RGBA_F32, Rect{0, 0, 4, 4});
        const std::vector<std::uint8_t> before = dst.storage();
        // Type numbers 12 to 15 must return false, make no progress report, and leave the
        // destination bytes unchanged.
        for (int v = 12; v < 16; ++v) {
            RecordingProgress progress;
            EXPECT_FALSE(runEntry(op, b, v, dst.view(), views.data(), Rect{0, 0, 4, 4}, progress, p));
            EXPECT_TRUE(progress.calls.empty());
        }
        EXPECT_EQ(dst.storage(), before);
    }
}

// Per-pixel operations may write over a source given with the same view.
class OpsAliasing : public OpsFrame {};
// In each round, source i itself is the destination, while the other sources stay separate images.
TEST_P(OpsAliasing, DestinationSameAsASource) {
    const Op op = GetParam();
    std::mt19937 rng(10);
    const OpParams p;
    for (IsaLevel b : kBuilds) {
        if (!buildAvailable(b)) continue;
        for (PixelType t : kAllTypes) {
            const Rect bounds{3, -2, 12, 7}, area{4, -1, 11, 6};
            makeSources(t, bounds, rng);
            for (int i = 0; i < sourceCount(op); ++i) {
                // The expected pixels come from the untouched sources before the aliased run
                // overwrites one of them.
                TestImage want(t, bounds);
                modelArea(op, b, want, srcs, area, p);
                TestImage& alias = images[i];
                std::vector<ImageView> v = views;
                Progress quiet;
                // The copy restores the overwritten source so the next round starts from the same
                // inputs.
                TestImage keep = alias;
                ASSERT_TRUE(runEntry(op, b, static_cast<int>(t), alias.view(), v.data(), area, quiet, p));
                for (std::int32_t y = area.y0; y < area.y1; ++y)
                    for (std::int32_t x = area.x0; x < area.x1; ++x)
                        ASSERT_TRUE(samePixel(op, t, alias.at(x, y), want.at(x, y)))
                            << opName(op) << " " << typeName(t) << " source " << i;
                alias = keep;
                // The view is taken again so it matches the restored image before the next round
                // copies views.
                views[i] = alias.view();
            }
        }
    }
}

// Every operation in kAllOps runs the frame tests, named by opName.
INSTANTIATE_TEST_SUITE_P(All, OpsFrame, testing::ValuesIn(kAllOps),
                         [](const testing::TestParamInfo<Op>& i) { return opName(i.param); });
// Only these per-pixel operations are run with a destination that is also a source.
INSTANTIATE_TEST_SUITE_P(PerPixel, OpsAliasing,
                         testing::Values(Op::GradientMap, Op::EdgeMagnitude, Op::EdgeMagnitudeInverse,
                                         Op::AbsDifference, Op::ClampedRatioGain),
                         [](const testing::TestParamInfo<Op>& i) { return opName(i.param); });

}  // namespace
}  // namespace OV::Image::opstest
