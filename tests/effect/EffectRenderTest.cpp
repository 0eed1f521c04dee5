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
        // Alpha never moves; colours are multiplied by alpha or divided by it
        // (a double-precision reference: within one step at 8 bits).
        const std::size_t sample = GetParam().layout.depth / 8, a = alphaIndex(GetParam().layout);
        const std::vector<std::uint8_t> pin = pixels(*in), pout = pixels(*out);
        const auto value = [sample](const std::vector<std::uint8_t>& v, std::size_t at) {
            if (sample == 1) return v[at] / 255.0;
            float f;
            std::memcpy(&f, &v[at], 4);
            return double(f);
        };
        const double step = sample == 1 ? 1.0 / 255 + 1e-9 : 1e-6;
        for (std::size_t p = 0; p < pin.size(); p += 4 * sample) {
            ASSERT_EQ(0, std::memcmp(&pin[p + a * sample], &pout[p + a * sample], sample)) << p;
            const double alpha = value(pin, p + a * sample);
            for (std::size_t c = 0; c < 4; ++c) {
                if (c == a) continue;
                const double colour = value(pin, p + c * sample);
                double want = GetParam().outPremultiplied ? colour * alpha : alpha > 0 ? colour / alpha : colour;
                if (sample == 1 && want > 1) want = 1;
                ASSERT_NEAR(value(pout, p + c * sample), want, step) << "pixel byte " << p << ", channel " << c;
            }
        }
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

// The identity frame copies bytes; between channel orders that would put
// every channel in the wrong place, so it is refused as the other frames are.
TEST_F(EffectFixture, IdentityFrameRefusesAChannelOrderMismatch) {
    set(kUnmaskedId, 1);
    const struct {
        Layout in, out;
    } cases[] = {{kRGBA_U8, kARGB_U8}, {kARGB_U8, kRGBA_U8}, {kRGBA_F32, kARGB_F32}, {kARGB_F32, kRGBA_F32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.in.name) + " into " + c.out.name);
        for (bool premultiplied : {false, true}) {
            auto in = randomBitmap(c.in, 9, 7, premultiplied, 5);
            auto out = makeBitmap(c.out, 9, 7, premultiplied);
            fillBytes(*out, 0xAB);
            log.clear();
            EXPECT_FALSE(render(1, in.get(), out.get()));
            EXPECT_EQ(log.lines(),
                      std::vector<std::string>{"layer: the input's channel order differs from the output's"});
            EXPECT_TRUE(allZero(*out));
        }
    }
}

// An output larger than the input gets transparency outside the input from
// every kind of frame, so a sequence never alternates with stale pixels.
TEST_F(EffectFixture, EveryFrameKindClearsTheOutputOutsideTheInput) {
    constexpr std::uint64_t kInW = 13, kInH = 9, kOutW = 20, kOutH = 15;
    const struct {
        const char* kind;
        bool unmasked;
        double time;
    } frames[] = {{"identity", true, 1}, {"off-frame", true, 2}, {"masked", false, 0}, {"masked off-frame", false, 3}};
    for (const Layout& l : kLayouts) {
        for (const auto& f : frames) {
            SCOPED_TRACE(std::string(l.name) + " " + f.kind);
            set(kUnmaskedId, f.unmasked ? 1 : 0);
            auto in = randomBitmap(l, kInW, kInH, false, 3);
            auto out = makeBitmap(l, kOutW, kOutH, false, 8);
            fillBytes(*out, 0xAB);
            ASSERT_TRUE(render(f.time, in.get(), out.get()));
            const std::size_t pixel = l.depth / 2;
            bool outsideZero = true;
            for (std::uint64_t y = 0; y < kOutH; ++y)
                for (std::uint64_t x = 0; x < kOutW; ++x)
                    if (x >= kInW || y >= kInH)
                        for (std::size_t b = 0; b < pixel; ++b) outsideZero &= out->row(y)[x * pixel + b] == 0;
            EXPECT_TRUE(outsideZero);
            if (std::string(f.kind) == "identity") {
                for (std::uint64_t y = 0; y < kInH; ++y)
                    EXPECT_EQ(0, std::memcmp(out->row(y), in->row(y), kInW * pixel)) << y;
            }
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
