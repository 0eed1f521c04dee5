// The render road over host textures: every allocation of a texture frame
// failing in turn. Reading the input back comes before the render stage
// (logged with the product prefix); the chain's own allocations come inside
// it (logged without). A failure before any bitmap exists draws nothing
// into the output texture; one after draws back a cleared bitmap, never
// stale pixels. Nothing leaks.
#include <vector>

#include "host/TextureFrames.h"
#include "tests/effect/EffectTestSupport.h"

namespace effecttest {
namespace {

TEST_F(EffectFixture, TextureFrameAllocationSweep) {
    constexpr std::uint64_t kW = 19, kH = 45;
    RefHost::TextureSpec spec;
    spec.width = kW;
    spec.height = kH;
    spec.depth = 8;
    spec.origin = kFxImageOriginTopLeft;
    RefHost::TextureFrames frames(spec, spec);
    std::vector<std::uint8_t> rgba(kW * kH * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : i * 37);
    frames.setInput(rgba.data());
    std::vector<std::uint8_t> result(rgba.size()), previous(rgba.size());

    const std::uint64_t before = ref.memory().allocationCount();
    ASSERT_TRUE(frames.render(*filter, renderInfoAt(0)));
    const std::uint64_t count = ref.memory().allocationCount() - before;
    ASSERT_GE(count, 3u);  // two copies read back, then the chain's images

    std::vector<std::string> lines;
    for (std::uint64_t k = 1; k <= count; ++k) {
        log.clear();
        frames.setInput(rgba.data());
        frames.output(previous.data());
        ref.memory().failAllocation(k);
        EXPECT_FALSE(frames.render(*filter, renderInfoAt(0))) << k;
        ref.memory().clearFailures();
        ASSERT_EQ(log.lines().size(), 1u) << k;
        lines.push_back(log.lines()[0]);
        frames.output(result.data());
        const bool beforeRenderStage = lines.back().rfind("Vexel: ", 0) == 0;
        EXPECT_EQ(result, beforeRenderStage ? previous : std::vector<std::uint8_t>(result.size(), 0)) << k;
        EXPECT_EQ(ref.memory().liveBlocks(), 0u) << k;
    }
    EXPECT_EQ(lines[0], "Vexel: Out of memory!");
    EXPECT_EQ(lines[1], "Vexel: Out of memory!");
    for (std::size_t i = 2; i < lines.size(); ++i) EXPECT_EQ(lines[i], "Out of memory!") << i;
}

}  // namespace
}  // namespace effecttest
