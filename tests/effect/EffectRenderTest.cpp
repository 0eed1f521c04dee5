// The whole effect through the reference host: identity and clear frames,
// the masked stencil, thread-count independence, parameter reads per frame.
#include <atomic>
#include <thread>

#include "tests/effect/EffectTestSupport.h"

namespace effecttest {
namespace {

struct RenderCase {
    Layout layout;
    bool inPremultiplied, outPremultiplied;
};

std::string caseName(const ::testing::TestParamInfo<RenderCase>& info) {
    return std::string(info.param.layout.name) + (info.param.inPremultiplied ? "_inPremul" : "_inStraight") +
           (info.param.outPremultiplied ? "_outPremul" : "_outStraight");
}

std::vector<RenderCase> allCases() {
    std::vector<RenderCase> cases;
    for (const Layout& l : kLayouts)
        for (bool in : {false, true})
            for (bool out : {false, true}) cases.push_back({l, in, out});
    return cases;
}

class EffectRender : public EffectFixture, public ::testing::WithParamInterface<RenderCase> {
protected:
    static constexpr std::uint64_t kWidth = 37, kHeight = 29;

    FxRef<RefHost::HostBitmap> input() const {
        return randomBitmap(GetParam().layout, kWidth, kHeight, GetParam().inPremultiplied, 17, 12);
    }
    FxRef<RefHost::HostBitmap> output() const {
        FxRef<RefHost::HostBitmap> b = makeBitmap(GetParam().layout, kWidth, kHeight, GetParam().outPremultiplied, 4);
        fillBytes(*b, 0xAB);
        return b;
    }
};

TEST_P(EffectRender, UnmaskedOnFrameIsTheInputWithAlphaAdjusted) {
    set(kUnmaskedId, 1);
    auto in = input();
    auto out = output();
    ASSERT_TRUE(render(1, in.get(), out.get()));
    if (GetParam().inPremultiplied == GetParam().outPremultiplied) {
        EXPECT_EQ(pixels(*out), pixels(*in));  // the input leaf alone is the chain
    } else {
        // Premultiplying or unmultiplying never moves alpha.
        const std::size_t sample = GetParam().layout.depth / 8, a = alphaIndex(GetParam().layout);
        const std::vector<std::uint8_t> pin = pixels(*in), pout = pixels(*out);
        for (std::size_t p = 0; p < pin.size(); p += 4 * sample)
            ASSERT_EQ(0, std::memcmp(&pin[p + a * sample], &pout[p + a * sample], sample)) << p;
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_P(EffectRender, UnmaskedOffFrameIsTransparent) {
    set(kUnmaskedId, 1);
    auto in = input();
    auto out = output();
    ASSERT_TRUE(render(2, in.get(), out.get()));
    EXPECT_TRUE(allZero(*out));
}

TEST_P(EffectRender, SameOutputOnAnyNumberOfCores) {
    set(kIncreaseId, 1);
    for (double time : {0.0, 3.0}) {  // masked on-frame and off-frame
        std::vector<std::uint8_t> first;
        for (std::uint32_t cores : {1u, 2u, 3u, 7u, 16u}) {
            ref.setNumberOfCores(cores);
            auto in = input();
            auto out = output();
            ASSERT_TRUE(render(time, in.get(), out.get())) << cores;
            if (first.empty())
                first = pixels(*out);
            else
                EXPECT_EQ(pixels(*out), first) << "time " << time << ", " << cores << " cores";
        }
    }
    EXPECT_TRUE(log.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Layouts, EffectRender, ::testing::ValuesIn(allCases()), caseName);

}  // namespace
}  // namespace effecttest

namespace effecttest {
namespace {

// The filter declares itself thread-safe: renders sent on several host
// threads at once give what each gives alone.
TEST_F(EffectFixture, ConcurrentRendersMatchSequentialOnes) {
    constexpr int kThreads = 3;
    std::vector<FxRef<RefHost::HostBitmap>> inputs, outputs;
    std::vector<std::vector<std::uint8_t>> expected;
    for (int i = 0; i < kThreads; ++i) {
        inputs.push_back(randomBitmap(kRGBA_U8, 31, 40, i == 1, 100 + i));
        outputs.push_back(makeBitmap(kRGBA_U8, 31, 40, false));
        ASSERT_TRUE(render(i, inputs[i].get(), outputs[i].get()));
        expected.push_back(pixels(*outputs[i]));
        fillBytes(*outputs[i], 0);
    }
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            for (int repeat = 0; repeat < 4; ++repeat)
                if (!render(i, inputs[i].get(), outputs[i].get())) ++failures;
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(pixels(*outputs[i]), expected[i]) << i;
}


// The host recycles the frame's blocks: a second frame of the same size
// takes no fresh block from the system and, with every reused block
// poisoned again, gives the same pixels as the first.
TEST_F(EffectFixture, SecondFrameOfTheSameSizeTakesNoFreshBlocks) {
    set(kIncreaseId, 1);
    ref.setNumberOfCores(3);
    for (const Layout& l : {kRGBA_U8, kRGBA_F32}) {
        auto in = randomBitmap(l, 61, 45, false, 5);
        auto out = makeBitmap(l, 61, 45, false);
        ASSERT_TRUE(render(0, in.get(), out.get())) << l.name;  // masked on-frame: every stage runs
        const std::vector<std::uint8_t> first = pixels(*out);
        const std::uint64_t fresh = ref.memory().freshBlocks(), reused = ref.memory().reusedBlocks();
        fillBytes(*out, 0xAB);
        ASSERT_TRUE(render(0, in.get(), out.get())) << l.name;
        EXPECT_EQ(ref.memory().freshBlocks(), fresh) << l.name;
        EXPECT_GT(ref.memory().reusedBlocks(), reused) << l.name;
        EXPECT_EQ(pixels(*out), first) << l.name;
    }
}

}  // namespace
}  // namespace effecttest
