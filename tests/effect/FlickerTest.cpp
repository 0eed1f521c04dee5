// The flicker curve: the worked sequences, window edges, clamped gaps and
// the walk at large and non-finite times.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "plugin/FlickerCurve.h"

namespace {

// The curve over frames 0..n-1, each from a fresh generator as every build does.
std::string sequence(float period, float randomnessPercent, int n) {
    const float spread = static_cast<float>(static_cast<double>(randomnessPercent) / 100.0);
    std::string s;
    for (int t = 0; t < n; ++t) {
        Rand48 generator;
        const float v = flickerValue(generator, static_cast<float>(t), period, spread);
        EXPECT_TRUE(v == 0.0f || v == 1.0f);
        s += v == 1.0f ? '1' : '0';
    }
    return s;
}

struct SequenceCase {
    float period, randomness;
    const char* expected;
};

class FlickerSequences : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(FlickerSequences, MatchFrameByFrame) {
    const SequenceCase& c = GetParam();
    EXPECT_EQ(sequence(c.period, c.randomness, static_cast<int>(std::string(c.expected).size())), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Worked, FlickerSequences,
    ::testing::Values(SequenceCase{3.0f, 0.0f, "11000110001100011000"},
                      SequenceCase{3.0f, 50.0f, "1100011000011000110001100110000110011000"},
                      SequenceCase{1.0f, 0.0f, "110110110110110"},
                      SequenceCase{10.0f, 100.0f, "1100000000110000000000000000011000000011"},
                      // gaps below one time unit are clamped to one
                      SequenceCase{0.25f, 0.0f, "110110110"},
                      SequenceCase{-5.0f, 0.0f, "110110110"}));

TEST(Flicker, WindowsAreHalfOpenAndNegativeTimesOff) {
    struct Case {
        float t;
        float expected;
    } cases[] = {{0.0f, 1}, {1.999f, 1}, {2.0f, 0}, {4.999f, 0}, {5.0f, 1}, {-0.001f, 0}, {-100.0f, 0},
                 {-std::numeric_limits<float>::infinity(), 0}};
    for (const Case& c : cases) {
        Rand48 generator;
        EXPECT_EQ(flickerValue(generator, c.t, 3.0f, 0.0f), c.expected) << c.t;
    }
}

TEST(Flicker, NonFiniteInputsAreOffOrTerminate) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Rand48 g1;
    EXPECT_EQ(flickerValue(g1, inf, 3.0f, 0.0f), 0.0f);
    EXPECT_EQ(g1.state(), Rand48::kDefaultState);
    Rand48 g2;
    EXPECT_EQ(flickerValue(g2, nan, 3.0f, 0.0f), 0.0f);
    Rand48 g3;  // a NaN period makes every gap one unit
    EXPECT_EQ(flickerValue(g3, 3.0f, nan, 0.0f), 1.0f);
    Rand48 g4;  // an infinite gap never ends
    EXPECT_EQ(flickerValue(g4, 1e30f, inf, 0.0f), 0.0f);
}

TEST(Flicker, OneGeneratorStepPerCycle) {
    Rand48 generator;
    EXPECT_EQ(flickerValue(generator, 11.0f, 3.0f, 0.0f), 1.0f);  // third on-window [10, 12)
    Rand48 expected;
    expected.step();
    expected.step();
    EXPECT_EQ(generator.state(), expected.state());
}

TEST(Flicker, LargeTimesFinish) {
    // Period 1, no spread: cycles of three units, so the answer is known.
    for (const float t : {16777215.0f, 16777216.0f, 16777218.0f, 16777220.0f, 67108864.0f}) {
        Rand48 generator;
        const float expected = std::fmod(static_cast<double>(t), 3.0) < 2.0 ? 1.0f : 0.0f;
        EXPECT_EQ(flickerValue(generator, t, 1.0f, 0.0f), expected) << t;
    }
    // With a gap below two units, single precision alone would stop advancing past 2^25.
    Rand48 generator;
    const float v = flickerValue(generator, 67108864.0f, 1.5f, 0.5f);
    EXPECT_TRUE(v == 0.0f || v == 1.0f);
}

}  // namespace
