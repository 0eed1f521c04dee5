// The chain builder's nine cases by node names and links, the blur and
// balance settings, the region of interest, the identity question and the
// clean-up when a parameter read is refused mid-build.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "image/BlurFilterBase.h"
#include "fximage/BlendFilterFxPlug.h"
#include "plugin/ChainBuilder.h"
#include "plugin/VexelPlugin.h"
#include "tests/effect/EffectTestSupport.h"

namespace effecttest {
namespace {

using Node = ChainBuilder::Node;
using Leaf = ChainBuilder::Leaf;
using OV::Image::Rect;

// "name(input, input, ...)", the leaf as "layer".
std::string describe(const Node* node) {
    // Depth-first rendering: a node with inputs b and c becomes "name(b, c)", recursing into each
    // input.
    std::string s = node->name();
    if (node->inputs.empty()) return s;
    s += "(";
    // The separator goes only before the second and later inputs.
    for (std::size_t i = 0; i < node->inputs.size(); ++i) s += (i ? ", " : "") + describe(node->inputs[i]);
    return s + ")";
}

// A plug-in object bound as the render entry binds it, with the effect's
// parameters created in the reference host.
class Chain : public ::testing::Test {
protected:
    void SetUp() override {
        // Binds the reference host before the id and version tables are set and the parameters
        // created; the ASSERT ends the test if creation fails.
        plugin.bindHost(&ref, nullptr);
        plugin.setParameterTables(kVexelParameterIds, kVexelParameterVersions);
        ASSERT_TRUE(plugin.createParameters());
    }
    // Any block the reference host still holds after the test fails here, which catches nodes a
    // build did not free.
    void TearDown() override { EXPECT_EQ(ref.memory().leakReport(), ""); }

    // Parameters at the frame's time, as the render road makes them.
    std::unique_ptr<OV::Host::FxPlug::Parameters> paramsAt(double time) {
        // The render info carries the fixture's scale, so scaleX and scaleY must be set before
        // this call; the time is set before the parameters are declared.
        FxRenderInfo info = renderInfoAt(time);
        info.scaleX = scaleX;
        info.scaleY = scaleY;
        plugin.bindHost(&ref, nullptr, info);
        auto params = plugin.newParameters();
        params->setTime(time);
        plugin.declareParameters(*params);
        return params;
    }

    RefHost::ReferenceHost ref;
    VexelPluginFxPlug plugin{nullptr};
    double scaleX = 1.0, scaleY = 1.0;
};

struct ChainCase {
    bool unmasked;
    double time;  // 0: on-window (a = 1); 2: off-window (a = 0)
    bool in, out;
    // A borrowed pointer, so the text must outlive the parameterised run.
    const char* expected;
};

const char* const kBlur = "gaussianBlur(HSVCC(balance clamp(layer)))";
const char* const kUnmultBlur = "gaussianBlur(HSVCC(balance clamp(UnmultAlpha(layer))))";

class ChainTable : public Chain, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(ChainTable, EndNodeAndLinks) {
    const ChainCase& c = GetParam();
    ASSERT_TRUE(ref.parameters().setValue(kUnmaskedId, 0, c.unmasked ? 1 : 0));
    auto params = paramsAt(c.time);
    Leaf leaf(Rect{0, 0, 64, 48});
    ChainBuilder builder(plugin, leaf);
    Node* end = buildChain(builder, *params, c.in, c.out);
    EXPECT_EQ(describe(end), c.expected);
    // When the chain is only the layer, the builder must hand back the leaf object itself.
    if (std::string(c.expected) == "layer") {
        EXPECT_EQ(end, &leaf);
    }

    // Balance, HSV and blur are made and owned in every build, in this order.
    std::string made;
    // builder.filters lists nodes in creation order; the three stages must appear together at
    // offset 0, or right after "UnmultAlpha;" (12 characters) when the input is unmultiplied.
    for (const Node* n : builder.filters) made += std::string(n->name()) + ";";
    const std::string stages = "balance clamp;HSVCC;gaussianBlur;";
    EXPECT_EQ(made.find(stages), c.in ? std::string("UnmultAlpha;").size() : 0u) << made;

    // The blend is the end node itself, or the first input of the closing PremultAlpha when a
    // masked chain premultiplies its output. A null cast skips the check for the "clear" and
    // "layer" ends.
    if (const auto* blend = dynamic_cast<const OV::Image::BlendFilter<OV::Host::FxPlug::Host>*>(
            c.out && !c.unmasked ? end->inputs[0] : end)) {
        EXPECT_EQ(blend->blendMode, 31);
        // Opacity is 1 on the on-window frame (time 0) and 0 off-window (time 2).
        EXPECT_EQ(blend->opacity, c.time == 0 ? 1.0f : 0.0f);
    }
}

std::vector<ChainCase> chainCases() {
    std::vector<ChainCase> cases;
    for (double time : {0.0, 2.0}) {
        const std::string blend = std::string("StencilLuma(layer, ") + kBlur + ")";
        const std::string unmultBlend = std::string("StencilLuma(UnmultAlpha(layer), ") + kUnmultBlur + ")";
        static std::vector<std::string> keep;  // texts outlive the cases
        keep.push_back(blend);
        keep.push_back(unmultBlend);
        keep.push_back("PremultAlpha(" + blend + ")");
        keep.push_back("PremultAlpha(" + unmultBlend + ")");
        // k - 4 through k - 1 are the four texts just pushed for this time.
        const std::size_t k = keep.size();
        // Masked rows: unmultiplied input wraps the layer in UnmultAlpha, and premultiplied output
        // adds a closing PremultAlpha.
        cases.push_back({false, time, false, false, keep[k - 4].c_str()});
        cases.push_back({false, time, true, false, keep[k - 3].c_str()});
        cases.push_back({false, time, false, true, keep[k - 2].c_str()});
        cases.push_back({false, time, true, true, keep[k - 1].c_str()});
    }
    for (bool in : {false, true})
        for (bool out : {false, true}) cases.push_back({true, 2.0, in, out, "clear"});
    // Unmasked on-window frames reduce to the layer, with only the alpha conversion the two
    // settings leave unbalanced.
    cases.push_back({true, 0.0, false, false, "layer"});
    cases.push_back({true, 0.0, true, true, "layer"});
    cases.push_back({true, 0.0, true, false, "UnmultAlpha(layer)"});
    cases.push_back({true, 0.0, false, true, "PremultAlpha(layer)"});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(NineRows, ChainTable, ::testing::ValuesIn(chainCases()));

TEST_F(Chain, BlurAndLevelsFollowIncreaseVexelyAndTheRenderScale) {
    using Blur = OV::Image::BlurFilterBase<OV::Host::FxPlug::Host>;
    struct Case {
        bool boost;
        double sx, sy;
        float rx, ry;
    } cases[] = {{false, 1.0, 1.0, 30.0f, 30.0f}, {true, 1.0, 1.0, 15.0f, 15.0f}, {false, 0.5, 0.25, 15.0f, 7.5f}};
    for (const Case& c : cases) {
        ASSERT_TRUE(ref.parameters().setValue(kIncreaseId, 0, c.boost ? 1 : 0));
        scaleX = c.sx;
        scaleY = c.sy;
        auto params = paramsAt(0);
        Leaf leaf(Rect{0, 0, 8, 8});
        ChainBuilder builder(plugin, leaf);
        buildChain(builder, *params, false, false);
        // With unmultiplied input false, the blur is the third node made, after balance clamp and
        // HSVCC.
        const auto* blur = dynamic_cast<const Blur*>(builder.filters[2]);
        ASSERT_NE(blur, nullptr);
        // Boost halves the radius from 30 to 15; the scale multiplies it per axis: 30 × 0.5 = 15
        // and 30 × 0.25 = 7.5.
        EXPECT_EQ(blur->radiusX, c.rx);
        EXPECT_EQ(blur->radiusY, c.ry);
    }
}

TEST_F(Chain, RenderScalesThatCannotSizeABlurAreRefused) {
    for (double bad : {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        scaleX = bad;
        auto params = paramsAt(0);
        Leaf leaf(Rect{0, 0, 8, 8});
        ChainBuilder builder(plugin, leaf);
        EXPECT_THROW(buildChain(builder, *params, false, false), std::invalid_argument) << bad;
        // The refusal comes before any node is added.
        EXPECT_TRUE(builder.filters.empty());
    }
}

TEST_F(Chain, RegionOfInterestAndIdentity) {
    const Rect bounds{0, 0, 64, 48};
    struct Case {
        bool unmasked;
        double time;
        int identity;
    } cases[] = {{true, 0, 0}, {true, 1, 0}, {true, 2, -1}, {true, 4, -1}, {false, 0, -1}, {false, 2, -1}};
    for (const Case& c : cases) {
        ASSERT_TRUE(ref.parameters().setValue(kUnmaskedId, 0, c.unmasked ? 1 : 0));
        auto params = paramsAt(c.time);
        OV::Host::FxPlug::FrameRequestList requests;
        const Rect roi = plugin.inputRegionOfInterest(*params, bounds, bounds, requests);
        // No extra frames are requested in any case.
        EXPECT_TRUE(requests.empty());
        // Unmasked times 0 and 1 are identity frames that need the whole bounds; unmasked times 2
        // and 4 need nothing, and masked frames need at least the bounds.
        if (c.unmasked && c.identity == 0) {
            EXPECT_EQ(roi, bounds) << c.time;
        } else if (c.unmasked) {
            EXPECT_EQ(roi, OV::Image::kEmptyRect) << c.time;
        } else {
            EXPECT_TRUE(OV::Image::containsRect(roi, bounds)) << c.time;
        }
        EXPECT_EQ(plugin.identityInputIndex(*params, bounds), c.identity) << c.unmasked << " " << c.time;
    }
}

TEST_F(Chain, RefusedReadsEndTheBuildAndFreeEveryNode) {
    struct Case {
        RefHost::ParamOp op;
        FxParamId id;
        std::size_t nodesMade;
        const char* text;
    } cases[] = {{RefHost::ParamOp::GetFloat, kTimeId, 0, "getFloatValue failed"},
                 {RefHost::ParamOp::GetFloat, kRandomId, 0, "getFloatValue failed"},
                 {RefHost::ParamOp::GetBool, kIncreaseId, 1, "getBoolValue failed"},
                 {RefHost::ParamOp::GetBool, kUnmaskedId, 4, "getBoolValue failed"}};
    for (const Case& c : cases) {
        // Drops the previous case's refusal, so each build meets exactly one refused read.
        ref.parameters().clearRefusals();
        ref.parameters().refuse(c.op, c.id);
        auto params = paramsAt(0);
        Leaf leaf(Rect{0, 0, 8, 8});
        ChainBuilder builder(plugin, leaf);
        try {
            buildChain(builder, *params, true, true);
            ADD_FAILURE() << "no refusal for id " << c.id;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        // Counts the nodes made before the refused read: none for time and random, one for
        // increase, four for unmasked. TearDown's leak check then confirms they were freed.
        EXPECT_EQ(builder.filters.size(), c.nodesMade) << c.id;
    }
}

TEST_F(Chain, FourReadsPerBuildFromTheDefaultGenerator) {
    ASSERT_TRUE(ref.parameters().setValue(kTimeId, 0, 10));
    ASSERT_TRUE(ref.parameters().setValue(kRandomId, 0, 100));
    // One character per frame t, giving the expected blend opacity.
    const char* expected = "1100000000110000000000000000011000000011";
    for (int t = 0; t < 40; ++t) {
        auto params = paramsAt(t);
        Leaf leaf(Rect{0, 0, 8, 8});
        ChainBuilder builder(plugin, leaf);
        // Reset after paramsAt, so only the build's own reads are counted.
        ref.parameters().resetCounters();
        const Node* end = buildChain(builder, *params, false, false);
        EXPECT_EQ(ref.parameters().totalReads(), 4u);
        const auto* blend = dynamic_cast<const OV::Image::BlendFilter<OV::Host::FxPlug::Host>*>(end);
        ASSERT_NE(blend, nullptr);
        EXPECT_EQ(blend->opacity, expected[t] == '1' ? 1.0f : 0.0f) << t;
    }
}

}  // namespace
}  // namespace effecttest
