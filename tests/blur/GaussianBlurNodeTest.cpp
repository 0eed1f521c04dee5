// The blur as a graph node: construction and refused radii, the split into
// two pass nodes, and the rules the simplifier and the area pass ask of it.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "tests/blur/BlurFilterTestSupport.h"

namespace blurtest {
namespace {

using OV::Image::kBothPasses;
using OV::Image::kHorizontalPass;
using OV::Image::kInfiniteRect;
using OV::Image::kVerticalPass;

// The two non-finite values feed the refused-radius loop below, and the NaN also becomes a
// threshold in the sameOperation test.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(GaussianBlurNode, ConstructionState) {
    Leaf leaf(Rect{0, 0, 10, 10});
    Blur blur(&leaf, BlurRadius{5, 3, 0.25f}, 1, 2);
    EXPECT_STREQ(blur.name(), "gaussianBlur");
    EXPECT_EQ(blur.radiusX, 5.0f);
    EXPECT_EQ(blur.radiusY, 3.0f);
    EXPECT_EQ(blur.threshold, 0.25f);
    EXPECT_EQ(blur.orderX, 1);
    EXPECT_EQ(blur.orderY, 2);
    EXPECT_EQ(blur.passState, kBothPasses);
    EXPECT_TRUE(blur.pairedTaps);
    EXPECT_FALSE(blur.thresholdEnabled);
    EXPECT_FALSE(blur.horizontalNode);
    EXPECT_EQ(blur.inputs, std::vector<Node*>{&leaf});
    EXPECT_EQ(leaf.consumers, std::vector<Node*>{&blur});
    // An unsplit node counts both passes as work units; after prepare each half reports one.
    EXPECT_EQ(blur.workUnits(), 2u);
    EXPECT_TRUE(blur.canRenderInPlace(0));
}

// Radii that no render can use, orders outside 0..2 and a missing input are
// refused before anything is linked.
TEST(GaussianBlurNode, RefusesWhatCannotBeRendered) {
    Leaf leaf(Rect{0, 0, 10, 10});
    // -1e-6 just below zero is refused, so zero is the lowest accepted radius. 1e10 is refused as
    // too large, while the absorb cases accept 4e8.
    for (float bad : {-1.0f, -1e-6f, kNaN, kInf, -kInf, 1e10f}) {
        EXPECT_THROW(Blur(&leaf, BlurRadius{bad, 1, 0}), std::invalid_argument) << bad;
        EXPECT_THROW(Blur(&leaf, BlurRadius{1, bad, 0}), std::invalid_argument) << bad;
    }
    for (int order : {-1, 3, 7}) {
        EXPECT_THROW(Blur(&leaf, BlurRadius{1, 1, 0}, order, 0), std::invalid_argument);
        EXPECT_THROW(Blur(&leaf, BlurRadius{1, 1, 0}, 0, order), std::invalid_argument);
    }
    EXPECT_THROW(Blur(nullptr, BlurRadius{1, 1, 0}), std::invalid_argument);
    // None of the nineteen refused constructions (twelve radii, six orders, one null input) left a
    // link on the leaf, so each throw comes before linkInput.
    EXPECT_TRUE(leaf.consumers.empty());
}

TEST(GaussianBlurNode, PrepareSplitsIntoHorizontalAndVerticalNodes) {
    Host host;
    Leaf leaf(Rect{0, 0, 10, 10});
    Blur blur(&leaf, BlurRadius{5, 3, 0.5f});
    blur.thresholdEnabled = true;
    // With the threshold enabled, the split copies the threshold value to the horizontal node but
    // enables it only on the vertical owner.
    blur.prepare(host);

    Blur* h = blur.horizontalNode.get();
    ASSERT_NE(h, nullptr);
    // The owning blur holds the only handle to its horizontal node.
    EXPECT_EQ(blur.horizontalNode.useCount(), 1);
    EXPECT_EQ(h->radiusX, 5.0f);
    EXPECT_EQ(h->radiusY, 0.0f);
    EXPECT_EQ(h->threshold, 0.5f);
    EXPECT_EQ(h->orderX, 0);
    EXPECT_EQ(h->orderY, 0);
    EXPECT_EQ(h->passState, kHorizontalPass);
    EXPECT_FALSE(h->thresholdEnabled);
    EXPECT_EQ(h->inputs, std::vector<Node*>{&leaf});
    EXPECT_EQ(h->consumers, std::vector<Node*>{&blur});

    EXPECT_EQ(blur.radiusX, 0.0f);
    EXPECT_EQ(blur.radiusY, 3.0f);
    EXPECT_EQ(blur.orderX, 0);
    EXPECT_EQ(blur.orderY, 0);
    EXPECT_EQ(blur.passState, kVerticalPass);
    EXPECT_EQ(blur.inputs, std::vector<Node*>{h});
    // The split puts h between leaf and blur: the leaf now feeds h alone, and blur takes h as its
    // only input.
    EXPECT_EQ(leaf.consumers, std::vector<Node*>{h});

    EXPECT_EQ(blur.workUnits(), 1u);
    EXPECT_EQ(h->workUnits(), 1u);
    // Neither half can render in place once split, unlike the unsplit node in ConstructionState.
    EXPECT_FALSE(blur.canRenderInPlace(0));
    EXPECT_FALSE(h->canRenderInPlace(0));

    // A split node, and the horizontal node, stay as they are.
    blur.prepare(host);
    // A second prepare finds horizontalNode set or passState already a single pass, and changes no
    // links.
    h->prepare(host);
    EXPECT_EQ(blur.horizontalNode.get(), h);
    EXPECT_EQ(blur.inputs, std::vector<Node*>{h});
    EXPECT_FALSE(h->horizontalNode);
    EXPECT_EQ(h->inputs, std::vector<Node*>{&leaf});
    EXPECT_EQ(leaf.consumers, std::vector<Node*>{h});
}

TEST(GaussianBlurNode, CountedHandleDeletesTheNodeWithTheLastCopy) {
    Host host;
    Leaf leaf(Rect{0, 0, 10, 10});
    OV::Image::CountedNode<Blur> kept;
    {
        Blur blur(&leaf, BlurRadius{2, 2, 0});
        blur.prepare(host);
        kept = blur.horizontalNode;
        // The owner's handle and this copy share one count, so the count is two while the owner
        // lives.
        EXPECT_EQ(kept.useCount(), 2);
    }
    ASSERT_TRUE(kept);
    // The owner's destruction dropped its reference, leaving this copy as the last one.
    EXPECT_EQ(kept.useCount(), 1);
    EXPECT_EQ(kept->radiusX, 2.0f);
    // The horizontal node outlived its owner; unlink it before it goes.
    OV::Image::disconnectInputs<Host>(kept.get());
    // Releasing the last copy deletes the node; disconnecting first keeps the leaf's consumer list
    // from naming a deleted node.
    kept.release();
    EXPECT_TRUE(leaf.consumers.empty());
}

TEST(GaussianBlurNode, InputAreaGrowsBySupportWithinTheInput) {
    struct Case {
        Rect leafArea, request, expected;
    };
    // Radius 5 widens x by 18 on each side and radius 3 widens y by 11, so 0..100 becomes -18..118
    // by -11..111. The result is then clipped to the leaf: equal areas give no growth, and a leaf
    // starting at x = -5 stops the left edge there. An infinite request stays infinite.
    const Case cases[] = {
        {{-1000, -1000, 1000, 1000}, {0, 0, 100, 100}, {-18, -11, 118, 111}},
        {{0, 0, 100, 100}, {0, 0, 100, 100}, {0, 0, 100, 100}},
        {{-5, 0, 200, 200}, {0, 0, 100, 100}, {-5, 0, 118, 111}},
        {kInfiniteRect, kInfiniteRect, kInfiniteRect},
    };
    for (const Case& c : cases) {
        Leaf leaf(c.leafArea);
        Blur blur(&leaf, BlurRadius{5, 3, 0});
        EXPECT_EQ(blur.inputArea(c.request, 0), c.expected);
    }
}

TEST(GaussianBlurNode, PassThroughTable) {
    struct Case {
        float rx, ry;
        int ox, oy;
        int expected;
    };
    // passThroughInput answers input 0 when the blur changes nothing and -1 otherwise. A radius of
    // 0.001 still passes through but 0.0011 does not, and any nonzero order blocks pass-through
    // even at zero radius.
    const Case cases[] = {
        {0.001f, 0, 0, 0, 0}, {0.0011f, 0, 0, 0, -1}, {0, 0.001f, 0, 0, 0}, {0, 0, 0, 0, 0},
        {0, 0, 1, 0, -1},     {0, 0, 0, 2, -1},       {5, 3, 0, 0, -1},
    };
    Leaf leaf(Rect{0, 0, 10, 10});
    for (const Case& c : cases) {
        Blur blur(&leaf, BlurRadius{c.rx, c.ry, 0}, c.ox, c.oy);
        EXPECT_EQ(blur.passThroughInput(), c.expected) << c.rx << " " << c.ry << " " << c.ox << " " << c.oy;
    }
}

TEST(GaussianBlurNode, SameOperationComparesEveryParameterButTheState) {
    Leaf leaf(Rect{0, 0, 10, 10});
    Blur a(&leaf, BlurRadius{3, 1, 0.5f}, 1, 0);
    struct Case {
        const char* what;
        void (*change)(Blur&);
        bool same;
    };
    const Case cases[] = {
        {"nothing", [](Blur&) {}, true},
        {"state", [](Blur& b) { b.passState = kVerticalPass; }, true},
        {"radiusX", [](Blur& b) { b.radiusX = 3.5f; }, false},
        {"radiusY", [](Blur& b) { b.radiusY = 2; }, false},
        {"threshold", [](Blur& b) { b.threshold = 0.25f; }, false},
        {"orderX", [](Blur& b) { b.orderX = 0; }, false},
        {"orderY", [](Blur& b) { b.orderY = 1; }, false},
        {"thresholdEnabled", [](Blur& b) { b.thresholdEnabled = true; }, false},
    };
    for (const Case& c : cases) {
        Blur b(&leaf, BlurRadius{3, 1, 0.5f}, 1, 0);
        c.change(b);
        // Both directions are checked, so the comparison must be symmetric; passState alone may
        // differ.
        EXPECT_EQ(a.sameOperation(&b), c.same) << c.what;
        EXPECT_EQ(b.sameOperation(&a), c.same) << c.what;
    }
    // A NaN never equals, not even itself.
    a.threshold = kNaN;
    EXPECT_FALSE(a.sameOperation(&a));
    // Comparing with a node of another kind is false.
    EXPECT_FALSE(a.sameOperation(&leaf));
}

// A node that calls itself a blur but is none.
class FakeBlur final : public Node {
public:
    // Only the name matches a blur; AbsorbTable and the refusal test below show that absorbInput
    // still declines it.
    explicit FakeBlur(Node* input) { linkInput(input); }
    const char* name() const override { return "gaussianBlur"; }
};

TEST(GaussianBlurNode, AbsorbTable) {
    struct Case {
        const char* what;
        BlurRadius outer, inner;
        int outerOrder, innerOrder;
        void (*tweak)(Blur& outer, Blur& inner);
        int answer;
        BlurRadius result;
    };
    const auto none = [](Blur&, Blur&) {};
    // On success absorbInput answers 1 and adds radii per axis (3+2 = 5, 1+2 = 3) and orders (1+1
    // = 2). A sum of orders of 3 is refused, and so is a radius sum of 8e8. Any refusal answers 0
    // and leaves the absorber unchanged.
    const Case cases[] = {
        {"like blurs add their radii", {3, 1, 0}, {2, 2, 0}, 0, 0, none, 1, {5, 3, 0}},
        {"orders add", {3, 1, 0}, {2, 2, 0}, 1, 1, none, 1, {5, 3, 0}},
        {"orders above 2", {3, 1, 0}, {2, 2, 0}, 1, 2, none, 0, {3, 1, 0}},
        {"other pass state", {3, 1, 0}, {2, 2, 0}, 0, 0,
         [](Blur&, Blur& i) { i.passState = kVerticalPass; }, 0, {3, 1, 0}},
        {"threshold on the input", {3, 1, 0}, {2, 2, 0}, 0, 0,
         [](Blur&, Blur& i) { i.thresholdEnabled = true; }, 0, {3, 1, 0}},
        {"threshold on the absorber", {3, 1, 0}, {2, 2, 0}, 0, 0,
         [](Blur& o, Blur&) { o.thresholdEnabled = true; }, 0, {3, 1, 0}},
        {"sum past what a render can use", {4e8f, 1, 0}, {4e8f, 1, 0}, 0, 0, none, 0, {4e8f, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Leaf leaf(Rect{0, 0, 10, 10});
        Blur inner(&leaf, c.inner, c.innerOrder, c.innerOrder);
        Blur outer(&inner, c.outer, c.outerOrder, c.outerOrder);
        c.tweak(outer, inner);
        EXPECT_EQ(outer.absorbInput(&inner), c.answer);
        EXPECT_EQ(outer.radiusX, c.result.x);
        EXPECT_EQ(outer.radiusY, c.result.y);
        // Both axes share one order here, so the expected order is the sum only when absorbed.
        const int order = c.answer ? c.outerOrder + c.innerOrder : c.outerOrder;
        EXPECT_EQ(outer.orderX, order);
        EXPECT_EQ(outer.orderY, order);
        // Absorbing changes no links: the simplifier splices.
        EXPECT_EQ(outer.inputs, std::vector<Node*>{&inner});
    }
}

TEST(GaussianBlurNode, AbsorbRefusesSharedInputsAndOtherNodes) {
    Leaf leaf(Rect{0, 0, 10, 10});
    Blur inner(&leaf, BlurRadius{2, 2, 0});
    Blur outer(&inner, BlurRadius{3, 1, 0});
    {
        Blur other(&inner, BlurRadius{1, 1, 0});  // a second consumer of inner
        // Inner has two consumers at this point, so absorbing it would change what the other blur
        // sees; the answer is 0.
        EXPECT_EQ(outer.absorbInput(&inner), 0);
        // Once the other consumer is unlinked, inner feeds only outer, and the final absorb
        // succeeds: 3+2 = 5.
        OV::Image::disconnectInputs<Host>(&other);
    }
    FakeBlur fake(&leaf);
    Blur onFake(&fake, BlurRadius{3, 1, 0});
    EXPECT_EQ(onFake.absorbInput(&fake), 0);
    // A plain leaf is never absorbed, and the refusals left radiusX at 3.
    EXPECT_EQ(outer.absorbInput(&leaf), 0);
    EXPECT_EQ(outer.radiusX, 3.0f);
    EXPECT_EQ(outer.absorbInput(&inner), 1);
    EXPECT_EQ(outer.radiusX, 5.0f);
}

// Through the simplifier: a pass-through blur drops out, a blur of a blur
// becomes one blur of the summed radii, and the prepared halves never merge.
TEST(GaussianBlurNode, SimplifiedAndPreparedByTheGraphDriver) {
    Leaf leaf(Rect{0, 0, 10, 10});
    Blur tiny(&leaf, BlurRadius{0.001f, 0, 0});
    Blur inner(&tiny, BlurRadius{2, 2, 0});
    Blur outer(&inner, BlurRadius{3, 1, 0});
    Node sink;
    OV::Image::linkInput<Host>(&sink, &outer);
    // The tiny blur passes through, then inner is absorbed into outer, giving radii 5 and 3 read
    // straight from the leaf.
    OV::Image::simplifyGraph<Host>(&sink);
    EXPECT_EQ(outer.radiusX, 5.0f);
    EXPECT_EQ(outer.radiusY, 3.0f);
    EXPECT_EQ(outer.inputs, std::vector<Node*>{&leaf});

    Host host;
    outer.prepare(host);
    // The halves hold different pass states, which absorbInput refuses, so a second simplify keeps
    // h and outer apart.
    OV::Image::simplifyGraph<Host>(&sink);
    Blur* h = outer.horizontalNode.get();
    EXPECT_EQ(outer.inputs, std::vector<Node*>{h});
    EXPECT_EQ(h->inputs, std::vector<Node*>{&leaf});
    EXPECT_EQ(outer.radiusY, 3.0f);
    EXPECT_EQ(h->radiusX, 5.0f);
    OV::Image::disconnectInputs<Host>(&sink);
}

TEST(GaussianBlurNode, ExtraMemoryIsTheIntermediateOfAnUnsplitNode) {
    Host host;
    Leaf leaf(Rect{0, 0, 10, 10});
    Blur blur(&leaf, BlurRadius{2, 2, 0});
    OV::Image::PixelFormat f32;
    f32.channelType = OV::Image::kChannelF32;
    // A 10 by 20 area is 200 pixels: 3200 bytes is 16 per pixel in the float format, and 800 is 4
    // per pixel in the default format.
    EXPECT_EQ(blur.extraMemory(nullptr, Rect{0, 0, 10, 20}, f32), 3200u);
    EXPECT_EQ(blur.extraMemory(nullptr, Rect{0, 0, 10, 20}, OV::Image::kDefaultPixelFormat), 800u);
    EXPECT_EQ(blur.extraMemory(nullptr, OV::Image::kEmptyRect, f32), 0u);
    // Beyond 32 bits the count is still exact.
    EXPECT_EQ(blur.extraMemory(nullptr, Rect{0, 0, 100000, 100000}, f32), 160000000000u);
    blur.prepare(host);
    // Once split, neither half needs an intermediate of its own.
    EXPECT_EQ(blur.extraMemory(nullptr, Rect{0, 0, 10, 20}, f32), 0u);
    EXPECT_EQ(blur.horizontalNode->extraMemory(nullptr, Rect{0, 0, 10, 20}, f32), 0u);
}

TEST(GaussianBlurNode, DeviceSetUpAsksTheFormatCode) {
    // The lambda captures nothing so it can convert to the table's function pointer; it records
    // the query through this static instead.
    static std::int32_t asked = 0;
    OV::Image::GpuDeviceTable table;
    table.query = [](void*, void*, std::int32_t what, void*, std::size_t) -> int {
        asked = what;
        // Only the 1012 query answers 1; every other query answers 0.
        return what == 1012 ? 1 : 0;
    };
    OV::Image::GpuContext context;
    context.table = &table;
    context.enabled = true;
    Host host;
    Leaf leaf(Rect{0, 0, 10, 10});
    Blur blur(&leaf, BlurRadius{2, 2, 0});
    OV::Image::PixelFormat format;
    format.channelType = 5;
    blur.compileKernel(host, &context, format);
    // Channel type 5 leads to query 1014, answered 0, and pairedTaps is cleared.
    EXPECT_EQ(asked, 1014);
    EXPECT_FALSE(blur.pairedTaps);
    format.channelType = 2;
    blur.compileKernel(host, &context, format);
    // Channel type 2 leads to query 1012, answered 1, and pairedTaps is set again.
    EXPECT_EQ(asked, 1012);
    EXPECT_TRUE(blur.pairedTaps);
    // Nothing is compiled: the node still renders on the processor.
    EXPECT_EQ(blur.processingMode(&context), OV::Image::kModeProcessor);
}

}  // namespace
}  // namespace blurtest
