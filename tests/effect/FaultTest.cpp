// Fault sweeps over one frame: every allocation failing in turn, a cancel at
// every progress report. Each answers NO with its stage's log text (or none
// for a cancel), hands back no unwritten pixels and leaks nothing.
#include "tests/effect/EffectTestSupport.h"

namespace effecttest {
namespace {

struct SweepCase {
    Layout layout;
    bool unmasked;
    bool premultiplied;  // input and output
    double time;
    std::uint64_t allocations;  // host allocations of one render of this frame
};

std::string sweepName(const ::testing::TestParamInfo<SweepCase>& info) {
    return std::string(info.param.layout.name) + (info.param.unmasked ? "_unmasked" : "_masked") +
           (info.param.premultiplied ? "_premul" : "_straight") + "_t" +
           std::to_string(static_cast<int>(info.param.time));
}

class FaultSweep : public EffectFixture, public ::testing::WithParamInterface<SweepCase> {
protected:
    static constexpr std::uint64_t kWidth = 40, kHeight = 70;  // three progress reports per band row walk

    void SetUp() override {
        EffectFixture::SetUp();
        set(kUnmaskedId, GetParam().unmasked ? 1 : 0);
        ref.setNumberOfCores(3);
    }
    bool renderOnce(FxRef<RefHost::HostBitmap>& out) {
        auto in = randomBitmap(GetParam().layout, kWidth, kHeight, GetParam().premultiplied, 11);
        out = makeBitmap(GetParam().layout, kWidth, kHeight, GetParam().premultiplied);
        fillBytes(*out, 0x5A);
        return render(GetParam().time, in.get(), out.get());
    }
};

TEST_P(FaultSweep, EveryAllocationFailingInTurn) {
    FxRef<RefHost::HostBitmap> out;
    const std::uint64_t before = ref.memory().allocationCount();
    ASSERT_TRUE(renderOnce(out));
    const std::uint64_t count = ref.memory().allocationCount() - before;
    // Unmasked frames allocate nothing: the identity frame copies the input
    // leaf into the output, the off-frame clears the output in place.
    EXPECT_EQ(count, GetParam().allocations);
    for (std::uint64_t k = 1; k <= count; ++k) {
        log.clear();
        ref.memory().failAllocation(k);
        EXPECT_FALSE(renderOnce(out)) << k;
        EXPECT_EQ(log.lines(), std::vector<std::string>{"Out of memory!"}) << k;
        EXPECT_TRUE(allZero(*out)) << k;
        EXPECT_EQ(ref.memory().liveBlocks(), 0u) << k;
        ref.memory().clearFailures();
    }
}

TEST_P(FaultSweep, CancelAtEveryProgressReport) {
    FxRef<RefHost::HostBitmap> out;
    ref.progress().reset();
    ASSERT_TRUE(renderOnce(out));
    const std::uint64_t reports = ref.progress().reportCount();
    EXPECT_GE(reports, GetParam().unmasked ? 1u : 3u);
    for (std::uint64_t k = 1; k <= reports; ++k) {
        log.clear();
        ref.progress().reset();
        ref.progress().cancelAtReport(k);
        EXPECT_FALSE(renderOnce(out)) << k;
        EXPECT_TRUE(log.lines().empty()) << k;
        EXPECT_TRUE(allZero(*out)) << k;
        EXPECT_EQ(ref.memory().liveBlocks(), 0u) << k;
    }
    ref.progress().reset();
}

// A failed render of a frame of 1 MiB or more clears the output across the
// host's workers: one dispatch more than the same failure of a small frame.
TEST_F(EffectFixture, AFailedBigFrameIsClearedAcrossTheWorkers) {
    ref.setNumberOfCores(3);
    const auto failedRender = [&](std::uint64_t w, std::uint64_t h) {
        auto in = randomBitmap(kRGBA_U8, w, h, false, 11);
        auto out = makeBitmap(kRGBA_U8, w, h, false);
        fillBytes(*out, 0x5A);
        ref.memory().failAllocation(1);
        const std::uint64_t before = ref.dispatches();
        EXPECT_FALSE(render(0, in.get(), out.get())) << w << "x" << h;
        const std::uint64_t dispatches = ref.dispatches() - before;
        EXPECT_TRUE(allZero(*out)) << w << "x" << h;
        ref.memory().clearFailures();
        return dispatches;
    };
    const std::uint64_t small = failedRender(40, 70);
    EXPECT_EQ(failedRender(640, 480), small + 1);
}

std::vector<SweepCase> sweepCases() {
    std::vector<SweepCase> cases;
    for (const Layout& l : kLayouts) {
        cases.push_back({l, false, false, 0, 8});
        cases.push_back({l, false, true, 3, 9});  // the alpha nodes add one
    }
    cases.push_back({kRGBA_U8, true, true, 0, 0});
    cases.push_back({kRGBA_U8, true, false, 2, 0});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Frames, FaultSweep, ::testing::ValuesIn(sweepCases()), sweepName);

}  // namespace
}  // namespace effecttest
