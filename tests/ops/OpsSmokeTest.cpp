// A short run of every operation and pixel type through the checked calls,
// against the model of the build they choose: about 20,000 pixels, small
// enough for the emulated processors of the instruction-set runs.
#include <gtest/gtest.h>

#include "tests/ops/OpsTestSupport.h"

namespace OV::Image::opstest {
namespace {

TEST(OpsSmoke, CheckedCallsMatchTheModelOfTheChosenBuild) {
    const IsaLevel build = ops::selectedBuild();
    ASSERT_NE(build, IsaLevel::Portable);
    EXPECT_EQ(build, (cpuFeatures() & kCpuSSE4_1) ? IsaLevel::SSE4_1 : IsaLevel::SSE2);
    std::printf("image operations run the %s build\n", buildName(build).c_str());
    std::mt19937 rng(16);
    OpParams p;
    p.value = 0.6f;
    for (Op op : kAllOps) {
        for (PixelType t : kAllTypes) {
            const Rect area{-3, 2, 10, 13};
            // Median sources smaller than the area, the others around it.
            const Rect sb = isMedian(op) ? Rect{-1, 4, 7, 10} : Rect{-4, 1, 11, 14};
            std::vector<TestImage> images;
            std::vector<const TestImage*> srcs;
            std::vector<ImageView> views;
            for (int i = 0; i < sourceCount(op); ++i) {
                images.emplace_back(t, sb, 4 * i, 4, i == 1);
                images.back().fillRandom(rng, true);
            }
            for (const TestImage& s : images) {
                srcs.push_back(&s);
                views.push_back(s.view());
            }
            TestImage got(t, area, 4, 8, true), want(t, area, 4, 8, true);
            modelArea(op, op == Op::SolidFill ? IsaLevel::SSE2 : build, want, srcs, area, p);
            Progress quiet;
            ASSERT_TRUE(runChecked(op, t, got.view(), views.data(), area, quiet, p)) << opName(op);
            for (std::int32_t y = area.y0; y < area.y1; ++y)
                for (std::int32_t x = area.x0; x < area.x1; ++x)
                    ASSERT_TRUE(samePixel(op, t, got.at(x, y), want.at(x, y)))
                        << opName(op) << " " << typeName(t) << " " << buildName(build) << " at " << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace OV::Image::opstest
