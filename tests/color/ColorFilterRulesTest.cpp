// The colour nodes' graph rules: names, maps, exponents, pass-through,
// merge and fold decisions, and the device-kernel argument records.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "tests/color/ColorFilterTestSupport.h"

namespace colourtest {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(BalanceNode, NameByClampAndGamma) {
    struct Case {
        bool clamp;
        float gamma;
        const char* name;
    };
    const Case cases[] = {
        {false, 1.0f, "balance"},       {true, 1.0f, "balance clamp"},        {false, 0.5f, "balance gamma"},
        {true, 2.2f, "balance gamma clamp"}, {false, kNaN, "balance gamma"}, {true, kNaN, "balance gamma clamp"},
    };
    Graph g;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Balance* b = g.balance({c.clamp, 0.0f, 1.0f, 0.0f, 1.0f, c.gamma});
        EXPECT_STREQ(b->name(), c.name);
        EXPECT_EQ(b->kernelTraits(), 3);
        EXPECT_TRUE(b->canRenderInPlace(0));
        EXPECT_EQ(b->kernelArgCount(), 3u);
    }
}

TEST(BalanceNode, ConstructorLinksBothWaysAndRefusesNoInput) {
    Graph g;
    Balance* b = g.balance({true, 0.11f, 0.165f, 0.0f, 1.0f, 1.0f});
    ASSERT_EQ(b->inputs.size(), 1u);
    EXPECT_EQ(b->inputs[0], g.leaf());
    ASSERT_EQ(g.leaf()->consumers.size(), 1u);
    EXPECT_EQ(g.leaf()->consumers[0], b);
    EXPECT_THROW(Balance(nullptr, false, 0, 1, 0, 1, 1), OV::Exception);
    EXPECT_THROW(HSVCC(nullptr, 0, 0, 1), OV::Exception);
}

TEST(BalanceNode, ScaleOffsetAndPassThroughTable) {
    struct Case {
        Levels levels;
        float scale, offset;
        int passThrough;
    };
    const Case cases[] = {
        {{false, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0.0f, 0},
        // The effect's node: 1 / 0.055 in single precision, not capped.
        {{true, 0.11f, 0.165f, 0.0f, 1.0f, 1.0f}, 18.181816f, -1.9999998f, -1},
        // Equal input levels: 1e38 capped.
        {{false, 0.5f, 0.5f, 0.0f, 1.0f, 1.0f}, 255.0f, -127.5f, -1},
        // 999.99994 capped.
        {{false, 0.0f, 0.001f, 0.0f, 1.0f, 1.0f}, 255.0f, 0.0f, -1},
        // The cap is one-sided.
        {{false, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}, -1.0f, 1.0f, -1},
        // Dropped as the identity although its map would be {255, -76.2}.
        {{false, 0.3f, 0.3f, 0.3f, 0.3f, 1.0f}, 255.0f, 0.3f - 0.3f * 255.0f, 0},
        {{true, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0.0f, -1},
        {{false, 0.0f, 1.0f, 0.0f, 1.0f, 2.0f}, 1.0f, 0.0f, -1},
    };
    Graph g;
    for (const Case& c : cases) {
        Balance* b = g.balance(c.levels);
        SCOPED_TRACE(testing::Message() << b->name() << " " << c.levels.inLow << ".." << c.levels.inHigh << " -> "
                                        << c.levels.outLow << ".." << c.levels.outHigh);
        const OV::Image::ScaleOffset m = b->scaleOffset();
        EXPECT_EQ(bits(m.scale), bits(c.scale));
        EXPECT_EQ(bits(m.offset), bits(c.offset));
        EXPECT_EQ(b->passThroughInput(), c.passThrough);
    }
    EXPECT_FLOAT_EQ(0.3f - 0.3f * 255.0f, -76.2f);
}

// Levels at the edges of the map's single-precision steps, where a plausible
// other reading of them gives other bits. Expected values: the steps worked
// one at a time in single precision, apart from the library.
TEST(BalanceNode, ScaleOffsetAtExtremeLevels) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kMax = std::numeric_limits<float>::max();
    struct Case {
        const char* why;
        float inLow, inHigh, outLow, outHigh;
        float scale, offset;
    };
    const Case cases[] = {
        // The cap is one-sided: falling scales keep their size, however large.
        {"falling far past -255", 0.0f, 0.001f, 1.0f, 0.0f, -999.999939f, 1.0f},
        {"reversed input levels", 0.5f, 0.498f, 0.0f, 1.0f, -499.998993f, 249.999496f},
        {"falling quotient past the float range", 1e-39f, 2e-39f, 1.0f, 0.0f, -kInf, kInf},
        // Equal input levels are ordered equality, not a zero difference.
        {"0 and -0", 0.0f, -0.0f, 0.25f, 0.75f, 255.0f, 0.25f},
        {"both infinite", kInf, kInf, 0.0f, 1.0f, 255.0f, -kInf},
        // The quotient of the differences rounded in single precision.
        {"input range past the float range", -kMax, kMax, 0.0f, 1.0f, 0.0f, 0.0f},
        {"rounded differences", 0.0f, 0.01f, 0.01f, 0.07f, 6.00000048f, 0.00999999978f},
        // A thin range: a quotient, then a product and a difference, each rounded.
        {"thin range", 0.1f, 0.1001f, 0.5f, 0.5005f, 5.00014877f, -1.49011612e-05f},
    };
    Graph g;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Balance* b = g.balance({false, c.inLow, c.inHigh, c.outLow, c.outHigh, 1.0f});
        const OV::Image::ScaleOffset m = b->scaleOffset();
        EXPECT_EQ(bits(m.scale), bits(c.scale)) << m.scale;
        EXPECT_EQ(bits(m.offset), bits(c.offset)) << m.offset;
    }
}

TEST(BalanceNode, NaNLevelsFlowIntoTheMapAndNeverPassThrough) {
    Graph g;
    Balance* b = g.balance({false, kNaN, 1.0f, kNaN, 1.0f, 1.0f});
    EXPECT_TRUE(std::isnan(b->scaleOffset().scale));
    EXPECT_EQ(b->passThroughInput(), -1);
    EXPECT_FALSE(b->sameOperation(g.balance({false, kNaN, 1.0f, kNaN, 1.0f, 1.0f})));
}

TEST(BalanceNode, KernelArgsCarryMapAndExponent) {
    struct Case {
        float gamma;
        bool hasGamma;
        float exponent;
    };
    const Case cases[] = {
        {1.0f, false, 0.0f},       {2.0f, true, 0.5f},          {0.002f, true, 499.99997f},
        {0.001f, true, 999.99994f}, {0.0005f, true, 999.99994f}, {0.0f, true, 999.99994f},
        {-2.0f, true, 999.99994f}, {kNaN, true, 999.99994f},
    };
    Graph g;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gamma);
        Balance* b = g.balance({true, 0.11f, 0.165f, 0.0f, 1.0f, c.gamma});
        OV::Image::KernelArgument args[3];
        args[2].name = "stale";
        args[2].valueCount = 9;
        b->kernelArgs(args);
        EXPECT_STREQ(args[0].name, "scale");
        EXPECT_EQ(args[0].valueCount, 4);
        EXPECT_EQ(bits(args[0].values[0]), bits(18.181816f));
        EXPECT_EQ(args[0].values[1], args[0].values[0]);
        EXPECT_EQ(args[0].values[2], args[0].values[0]);
        EXPECT_EQ(args[0].values[3], 1.0f);
        EXPECT_STREQ(args[1].name, "offset");
        EXPECT_EQ(args[1].valueCount, 4);
        EXPECT_EQ(bits(args[1].values[0]), bits(-1.9999998f));
        EXPECT_EQ(args[1].values[2], args[1].values[0]);
        EXPECT_EQ(args[1].values[3], 0.0f);
        if (c.hasGamma) {
            EXPECT_STREQ(args[2].name, "gamma");
            EXPECT_EQ(args[2].valueCount, 1);
            EXPECT_EQ(bits(args[2].values[0]), bits(c.exponent));
        } else {
            EXPECT_EQ(args[2].name, nullptr);  // ends the list: two arguments reach the kernel
            EXPECT_EQ(args[2].valueCount, 0);
        }
        EXPECT_EQ(args[2].values[1], 0.0f);
        EXPECT_EQ(args[2].values[3], 0.0f);
    }
}

TEST(BalanceNode, SameOperationComparesEverySettingThatChangesPixels) {
    Graph g;
    const Levels base{true, 0.1f, 0.9f, 0.0f, 1.0f, 1.0f};
    Balance* a = g.balance(base);
    EXPECT_TRUE(a->sameOperation(g.balance(base)));
    Levels l = base;
    l.inLow = 0.2f;
    EXPECT_FALSE(a->sameOperation(g.balance(l)));
    l = base;
    l.outHigh = 0.5f;
    EXPECT_FALSE(a->sameOperation(g.balance(l)));
    l = base;
    l.clamp = false;
    EXPECT_FALSE(a->sameOperation(g.balance(l)));  // names differ
    // Two gammas share a name; they are still different curves.
    l = base;
    l.gamma = 2.0f;
    Balance* g2 = g.balance(l);
    l.gamma = 3.0f;
    EXPECT_FALSE(g2->sameOperation(g.balance(l)));
    l.gamma = 2.0f;
    EXPECT_TRUE(g2->sameOperation(g.balance(l)));
    // A value-scaling HSV node bears the name "balance" and identity levels;
    // only its own map decides.
    Balance* identity = g.balance({false, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f});
    HSVCC* half = g.hsvcc(0.0f, 1.0f, 0.5f);
    ASSERT_STREQ(half->name(), "balance");
    EXPECT_FALSE(identity->sameOperation(half));
    EXPECT_FALSE(half->sameOperation(identity));
    EXPECT_TRUE(half->sameOperation(g.hsvcc(0.0f, 1.0f, 0.5f)));
    EXPECT_FALSE(half->sameOperation(g.hsvcc(-0.0f, 1.0f, 0.25f)));
}

// ---- folds ----

struct Chain {
    Graph g;
    Node* taken = nullptr;
    Balance* taker = nullptr;
};

TEST(BalanceFold, WorkedExampleComposesTheMaps) {
    Graph g;
    Balance* a = g.balance({false, 0.0f, 1.0f, 0.5f, 1.0f, 1.0f});  // sA 0.5, oA 0.5
    Balance* t = g.balance(a, {false, 0.0f, 1.0f, 0.0f, 2.0f, 1.0f});  // sT 2, oT 0
    EXPECT_EQ(t->absorbInput(a), 1);
    EXPECT_EQ(t->outLow, 1.0f);
    EXPECT_EQ(t->outHigh, 2.0f);
    EXPECT_EQ(t->inLow, 0.0f);
    EXPECT_EQ(t->inHigh, 1.0f);
    EXPECT_FALSE(t->clamp);
    EXPECT_EQ(t->gamma, 1.0f);
}

TEST(BalanceFold, TakesAValueScalingHsvNodeAtItsOwnMap) {
    Graph g;
    HSVCC* half = g.hsvcc(0.0f, 1.0f, 0.5f);  // renders x * 0.5, levels identity
    Balance* t = g.balance(half, {true, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f});
    EXPECT_EQ(t->absorbInput(half), 1);
    EXPECT_EQ(t->outLow, 0.0f);
    EXPECT_EQ(t->outHigh, 0.5f);  // the value scaling survives the fold
}

TEST(BalanceFold, OnlyPlainBalanceInputsAndOnlyExactFolds) {
    struct Case {
        const char* why;
        Levels taken;
        Levels taker;
        int answer;
    };
    const Levels plain{false, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f};
    const Case cases[] = {
        {"clamp input", {true, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f}, plain, 0},
        {"gamma input", {false, 0.0f, 1.0f, 0.0f, 1.0f, 2.0f}, plain, 0},
        {"gamma clamp input", {true, 0.0f, 1.0f, 0.0f, 1.0f, 2.0f}, plain, 0},
        {"into a gamma node", {false, 0.0f, 1.0f, 0.1f, 0.9f, 1.0f}, {false, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f}, 0},
        {"into a gamma clamp node", {false, 0.0f, 1.0f, 0.1f, 0.9f, 1.0f}, {true, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f}, 0},
        // The input sets negatives to 0; this T lifts 0 to 0.2 but maps -0.5 lower.
        {"floor at 0 dropped", {false, 0.5f, 1.0f, 0.0f, 1.0f, 1.0f}, {false, 0.0f, 1.0f, 0.2f, 1.0f, 1.0f}, 0},
        // A falling T maps negatives above its value at 0.
        {"floor at 0 under a falling T", {false, 0.5f, 1.0f, 0.0f, 1.0f, 1.0f}, {false, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f},
         0},
        // Integer samples stop at 1 after the input; T halves what is left.
        {"ceiling at 1 dropped", {false, 0.0f, 0.5f, 0.0f, 1.0f, 1.0f}, {false, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f}, 0},
        // ...unless T clamps everything from 1 up anyway.
        {"ceiling met by T's clamp", {false, 0.0f, 0.5f, 0.0f, 1.0f, 1.0f}, {true, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f}, 1},
        // A constant input that is never negative.
        {"constant input", {false, 0.0f, 1.0f, 0.25f, 0.25f, 1.0f}, {false, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}, 1},
        // The joint scale 16 * 20 would be capped at 255.
        {"joint scale past the cap", {false, 0.0f, 0.0625f, 0.0f, 1.0f, 1.0f}, {true, 0.0f, 0.05f, 0.0f, 1.0f, 1.0f},
         0},
        // Equal input levels in T always render scale 255.
        {"degenerate T", {false, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f}, {true, 0.5f, 0.5f, 0.0f, 1.0f, 1.0f}, 0},
        {"degenerate T, unit input", {false, 0.0f, 1.0f, -0.25f, 0.75f, 1.0f}, {true, 0.5f, 0.5f, 0.0f, 1.0f, 1.0f},
         1},
        {"NaN input level", {false, kNaN, 1.0f, 0.0f, 1.0f, 1.0f}, plain, 0},
        {"NaN own level", {false, 0.0f, 1.0f, 0.1f, 0.9f, 1.0f}, {false, 0.0f, kNaN, 0.0f, 1.0f, 1.0f}, 0},
        {"effect's clamp node after a lift", {false, 0.0f, 1.0f, 0.05f, 0.95f, 1.0f},
         {true, 0.11f, 0.165f, 0.0f, 1.0f, 1.0f}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Graph g;
        Balance* a = g.balance(c.taken);
        Balance* t = g.balance(a, c.taker);
        const float outLow = t->outLow, outHigh = t->outHigh;
        const int answer = t->absorbInput(a);
        EXPECT_EQ(answer, c.answer);
        if (answer == 0) {
            EXPECT_EQ(bits(t->outLow), bits(outLow));
            EXPECT_EQ(bits(t->outHigh), bits(outHigh));
        }
    }
}

// The folded levels as written, (sA * inLow + oA) * sT + oT, from the capped
// maps: one joint line sA * sT, or a product fused with its sum, moves the
// last bits. Expected values worked in single precision apart from the library.
TEST(BalanceFold, FoldedLevelsKeepTheWrittenGrouping) {
    struct Case {
        const char* why;
        Levels taken;
        Levels taker;
        float outLow, outHigh;
    };
    const Case cases[] = {
        {"a lift into the effect's clamp node", {false, 0.0f, 1.0f, 0.05f, 0.95f, 1.0f},
         {true, 0.11f, 0.165f, 0.0f, 1.0f, 1.0f}, 0.709090948f, 1.60909057f},
        {"a darkening into a steep clamp", {false, 0.0f, 1.0f, 0.01f, 0.8f, 1.0f},
         {true, 0.01f, 0.06f, 0.0f, 1.0f, 1.0f}, 0.157999992f, 0.948000073f},
        {"equal input levels in the input: scale 255", {false, 0.5f, 0.5f, 0.0f, 1.0f, 1.0f},
         {true, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f}, -127.5f, 127.5f},
        {"equal input levels in T: scale 255", {false, 0.0f, 1.0f, -0.25f, 0.75f, 1.0f},
         {true, 0.5f, 0.5f, 0.0f, 1.0f, 1.0f}, -63.75f, -63.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Graph g;
        Balance* a = g.balance(c.taken);
        Balance* t = g.balance(a, c.taker);
        ASSERT_EQ(t->absorbInput(a), 1);
        EXPECT_EQ(bits(t->outLow), bits(c.outLow)) << t->outLow;
        EXPECT_EQ(bits(t->outHigh), bits(c.outHigh)) << t->outHigh;
    }
}

TEST(BalanceFold, ANodeThatDoesNotRenderItsLevelsTakesNothing) {
    Graph g;
    Balance* a = g.balance({false, 0.0f, 1.0f, 0.5f, 1.0f, 1.0f});
    HSVCC* scaler = g.hsvcc(a, 0.0f, 1.0f, 0.5f);
    EXPECT_EQ(scaler->Balance::absorbInput(a), 0);
    EXPECT_EQ(scaler->outLow, 0.0f);
    EXPECT_EQ(scaler->outHigh, 1.0f);
}

TEST(BalanceFold, AnInputThatFeedsAnotherNodeStays) {
    Graph g;
    Balance* a = g.balance({false, 0.0f, 1.0f, 0.5f, 1.0f, 1.0f});
    Balance* t = g.balance(a, {false, 0.0f, 1.0f, 0.0f, 2.0f, 1.0f});
    g.balance(a, {true, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f});
    EXPECT_EQ(t->absorbInput(a), 0);
    EXPECT_EQ(t->outLow, 0.0f);
}

TEST(BalanceFold, TheFoldedNodeRendersTheComposition) {
    // Sampled over [-1, 2]: with the floor at 0 and the clamp applied as the
    // kernels do, T(A(x)) and the folded T agree up to rounding.
    const auto render = [](const OV::Image::ScaleOffset& m, bool clamp, float x) {
        float v = x * m.scale + m.offset;
        if (v < 0.0f) v = 0.0f;
        if (clamp && v > 1.0f) v = 1.0f;
        return v;
    };
    Graph g;
    Balance* a = g.balance({false, 0.0f, 1.0f, 0.05f, 0.95f, 1.0f});
    Balance* t = g.balance(a, {true, 0.05f, 1.0f, 0.0f, 0.95f, 1.0f});
    const OV::Image::ScaleOffset ma = a->scaleOffset(), mt = t->scaleOffset();
    ASSERT_EQ(t->absorbInput(a), 1);
    const OV::Image::ScaleOffset folded = t->scaleOffset();
    for (int i = 0; i <= 300; ++i) {
        const float x = -1.0f + float(i) / 100.0f;
        EXPECT_NEAR(render(folded, true, x), render(mt, true, render(ma, false, x)), 2e-6f) << x;
    }
}

// ---- the HSV node ----

TEST(HsvNode, ModeNameArgsAndPassThrough) {
    struct Case {
        float hue, sat, value;
        const char* name;
        int passThrough;
        std::size_t argCount;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f, "HSVCC", -1, 2},   {0.0f, 1.0f, 1.0f, "balance", 0, 3},
        {0.0f, 1.0f, 0.5f, "balance", -1, 3}, {-0.0f, 1.0f, 2.0f, "balance", -1, 3},
        {kNaN, 1.0f, 1.0f, "HSVCC", -1, 2},   {0.5f, 1.0f, 1.0f, "HSVCC", -1, 2},
        {0.0f, kNaN, 1.0f, "HSVCC", -1, 2},   {0.0f, 1.0f, kNaN, "balance", -1, 3},
    };
    Graph g;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hue << " " << c.sat << " " << c.value);
        HSVCC* h = g.hsvcc(c.hue, c.sat, c.value);
        EXPECT_STREQ(h->name(), c.name);
        EXPECT_EQ(h->passThroughInput(), c.passThrough);
        EXPECT_EQ(h->kernelArgCount(), c.argCount);
        EXPECT_EQ(h->kernelTraits(), 3);
        EXPECT_TRUE(h->canRenderInPlace(0));
        // Identity levels, no clamp, gamma 1, whatever the HSV fields.
        EXPECT_EQ(h->inLow, 0.0f);
        EXPECT_EQ(h->inHigh, 1.0f);
        EXPECT_EQ(h->outLow, 0.0f);
        EXPECT_EQ(h->outHigh, 1.0f);
        EXPECT_EQ(h->gamma, 1.0f);
        EXPECT_FALSE(h->clamp);
        const OV::Image::ScaleOffset m = h->scaleOffset();
        EXPECT_EQ(bits(m.scale), bits(c.value));
        EXPECT_EQ(m.offset, 0.0f);
    }
}

TEST(HsvNode, KernelArgsOfBothModes) {
    Graph g;
    OV::Image::KernelArgument args[3];
    g.hsvcc(0.25f, 0.5f, 2.0f)->kernelArgs(args);
    EXPECT_STREQ(args[0].name, "ccH");
    EXPECT_EQ(args[0].valueCount, 1);
    EXPECT_EQ(args[0].values[0], 0.25f);
    EXPECT_EQ(args[0].values[1], 0.0f);
    EXPECT_STREQ(args[1].name, "ccSV");
    EXPECT_EQ(args[1].valueCount, 2);
    EXPECT_EQ(args[1].values[0], 0.5f);
    EXPECT_EQ(args[1].values[1], 2.0f);
    EXPECT_EQ(args[1].values[2], 0.0f);

    OV::Image::KernelArgument scaled[3];
    g.hsvcc(0.0f, 1.0f, 0.5f)->kernelArgs(scaled);
    EXPECT_STREQ(scaled[0].name, "scale");
    EXPECT_EQ(scaled[0].valueCount, 4);
    const float scale[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    const float offset[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(scaled[0].values[i], scale[i]);
        EXPECT_EQ(scaled[1].values[i], offset[i]);
    }
    EXPECT_STREQ(scaled[1].name, "offset");
    EXPECT_EQ(scaled[2].name, nullptr);
    EXPECT_EQ(scaled[2].valueCount, 0);
}

TEST(HsvNode, SameOperationComparesTheHsvFields) {
    Graph g;
    HSVCC* a = g.hsvcc(0.1f, 0.5f, 1.0f);
    EXPECT_FALSE(a->sameOperation(g.hsvcc(0.2f, 0.5f, 1.0f)));
    EXPECT_FALSE(a->sameOperation(g.hsvcc(0.1f, 0.6f, 1.0f)));
    EXPECT_FALSE(a->sameOperation(g.hsvcc(0.1f, 0.5f, 0.9f)));
    EXPECT_TRUE(a->sameOperation(g.hsvcc(0.1f, 0.5f, 1.0f)));
    EXPECT_FALSE(g.hsvcc(kNaN, 0.5f, 1.0f)->sameOperation(g.hsvcc(kNaN, 0.5f, 1.0f)));
    EXPECT_FALSE(a->sameOperation(g.balance({false, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f})));
}

TEST(HsvFold, SumsShiftsMultipliesFactors) {
    struct Case {
        const char* why;
        float taken[3];
        float taker[3];
        int answer;
        float result[3];
    };
    const Case cases[] = {
        {"in range", {0.25f, 0.5f, 0.5f}, {0.5f, 2.0f, 0.25f}, 1, {0.75f, 1.0f, 0.125f}},
        // Wrapped back into (-1, 1), so the kernels still turn the hue right.
        {"sum past a turn", {0.75f, 1.0f, 1.0f}, {0.5f, 0.5f, 1.0f}, 1, {0.25f, 0.5f, 1.0f}},
        {"sum past minus a turn", {-0.75f, 0.5f, 1.0f}, {-0.5f, 1.0f, 1.0f}, 1, {-0.25f, 0.5f, 1.0f}},
        // Value 2 clips 8-bit samples at 1 before the next node halves them.
        {"taken value above 1", {0.25f, 0.5f, 2.0f}, {0.5f, 2.0f, 0.25f}, 0, {0.5f, 2.0f, 0.25f}},
        {"taken saturation above 1", {0.25f, 2.0f, 1.0f}, {0.5f, 0.5f, 1.0f}, 0, {0.5f, 0.5f, 1.0f}},
        {"taken negative value", {0.25f, 0.5f, -1.0f}, {0.5f, 1.0f, -1.0f}, 0, {0.5f, 1.0f, -1.0f}},
        {"taken negative saturation", {0.25f, -1.0f, 1.0f}, {0.5f, -1.0f, 1.0f}, 0, {0.5f, -1.0f, 1.0f}},
        {"a shift of a full turn", {1.0f, 0.5f, 1.0f}, {0.5f, 1.0f, 1.0f}, 0, {0.5f, 1.0f, 1.0f}},
        {"NaN", {kNaN, 0.5f, 1.0f}, {0.5f, 1.0f, 1.0f}, 0, {0.5f, 1.0f, 1.0f}},
        // The taker renders last: any finite factors of its own.
        {"taker factors outside [0, 1]", {0.1f, 0.5f, 0.5f}, {0.2f, 3.0f, -2.0f}, 1, {0.3f, 1.5f, -1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Graph g;
        HSVCC* a = g.hsvcc(c.taken[0], c.taken[1], c.taken[2]);
        HSVCC* t = g.hsvcc(a, c.taker[0], c.taker[1], c.taker[2]);
        ASSERT_STREQ(a->name(), "HSVCC");
        EXPECT_EQ(t->absorbInput(a), c.answer);
        EXPECT_FLOAT_EQ(t->hueShift, c.result[0]);
        EXPECT_FLOAT_EQ(t->saturationFactor, c.result[1]);
        EXPECT_FLOAT_EQ(t->valueFactor, c.result[2]);
        // Identity levels stay identity.
        EXPECT_EQ(t->outLow, 0.0f);
        EXPECT_EQ(t->outHigh, 1.0f);
    }
}

TEST(HsvFold, RefusesBalanceInputsAndFoldsInBalanceMode) {
    Graph g;
    // Levels an HSV node never renders: a "balance" input would vanish.
    Balance* lift = g.balance({false, 0.0f, 1.0f, 0.5f, 1.0f, 1.0f});
    HSVCC* h = g.hsvcc(lift, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(h->absorbInput(lift), 0);
    EXPECT_EQ(h->outLow, 0.0f);
    EXPECT_EQ(h->outHigh, 1.0f);
    // Nor a value scaling that bears the name "balance".
    HSVCC* scaling = g.hsvcc(0.0f, 1.0f, 0.5f);
    HSVCC* h2 = g.hsvcc(scaling, 0.25f, 0.5f, 1.0f);
    EXPECT_EQ(h2->absorbInput(scaling), 0);
    // A node in balance mode renders a balance with a floor at 0: it takes nothing.
    HSVCC* turn = g.hsvcc(0.25f, 0.5f, 0.5f);
    HSVCC* scaler = g.hsvcc(turn, 0.0f, 1.0f, 0.5f);
    EXPECT_EQ(scaler->absorbInput(turn), 0);
    EXPECT_EQ(scaler->valueFactor, 0.5f);
    // Other balance kinds are never taken.
    for (const Levels& l : {Levels{true, 0, 1, 0, 1, 1}, Levels{false, 0, 1, 0, 1, 2}, Levels{true, 0, 1, 0, 1, 2}}) {
        Balance* b = g.balance(l);
        HSVCC* x = g.hsvcc(b, 0.1f, 0.5f, 1.0f);
        EXPECT_EQ(x->absorbInput(b), 0) << b->name();
    }
}

TEST(HsvFold, SumOfShiftsHelper) {
    EXPECT_EQ(OV::Image::sumHueShifts(0.25f, 0.5f), 0.75f);
    EXPECT_EQ(OV::Image::sumHueShifts(0.5f, 0.5f), 0.0f);
    EXPECT_EQ(OV::Image::sumHueShifts(-0.5f, -0.5f), 0.0f);
    EXPECT_EQ(OV::Image::sumHueShifts(0.75f, 0.5f), 0.25f);
    EXPECT_EQ(OV::Image::sumHueShifts(-0.75f, -0.5f), -0.25f);
    EXPECT_EQ(OV::Image::sumHueShifts(0.9f, -0.4f), 0.9f - 0.4f);
}

}  // namespace
}  // namespace colourtest
