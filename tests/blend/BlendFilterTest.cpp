// The blend node: names, areas, merge rule and kernel arguments; rendering a
// graph of two leaves into a host image on any number of threads; cancel;
// formats it refuses.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/HostBitmap.h"
#include "host/ReferenceHost.h"
#include "image/CpuFeatures.h"
#include "image/Exception.h"
#include "image/ClearFilter.h"
#include "image/FilterLayer.h"
#include "image/GraphDriver.h"
#include "fximage/BlendFilterFxPlug.h"
#include "tests/support/HostTestSupport.h"
#include "tests/blend/BlendRowsTestSupport.h"

namespace OV::Image {
namespace {

using Host = OV::Host::FxPlug::Host;
using Layer = OV::Host::FxPlug::Layer;
using Node = FilterBase<Host>;
using Blend = BlendFilter<Host>;
using Leaf = FilterLayer<Host>;

// A node with any number of inputs and the default rules, for the area
// functions on their own.
class PlainNode : public Node {
public:
    // Links each given node in vector order, so the area functions see them as inputs 0, 1, 2 and
    // so on. An empty vector gives a node with no inputs at all.
    explicit PlainNode(std::vector<Node*> ins) {
        for (Node* in : ins) this->linkInput(in);
    }
};

// Rects are x0, y0, x1, y1. These two 100-pixel squares overlap on 50..100 in both axes, so their
// union {0,0,150,150}, intersection {50,50,100,100} and each single area all differ, and every
// area rule gives its own answer.
constexpr Rect kA{0, 0, 100, 100};
constexpr Rect kB{50, 50, 150, 150};

// ---------------------------------------------------------------------------
// Names.

TEST(BlendFilterNode, NamesAndKernelNames) {
    Leaf a(kA), b(kB);
    // Each mode with the name it must report. Modes 41 and 42, negatives and both int extremes all
    // expect "Behind", which pins the name for values past the last mode too.
    const struct {
        std::int32_t mode;
        const char* name;
    } cases[] = {{0, "Normal"},  {1, "Darken"},      {15, "SoftLight"}, {31, "StencilLuma"}, {35, "LuminescentPremul"},
                 {40, "Phoenix"}, {41, "Behind"},     {42, "Behind"},    {-1, "Behind"},      {INT_MIN, "Behind"},
                 {INT_MAX, "Behind"}};
    // For each case, the kernel name must be the display name with "k" in front, e.g. mode 15
    // gives "SoftLight" and "kSoftLight".
    for (const auto& c : cases) {
        const Blend blend(&a, &b, c.mode, 1.0f);
        EXPECT_STREQ(blend.name(), c.name) << c.mode;
        EXPECT_EQ(blend.kernelName(), std::string("k") + c.name) << c.mode;
    }
}

// The constructor must link the backdrop as input 0 and the layer as input 1, add the blend to
// each input's consumers, store mode and opacity unchanged, and leave reportProgress false and
// blendProgram empty.
TEST(BlendFilterNode, ConstructionLinksBackdropThenLayer) {
    Leaf a(kA), b(kB);
    const Blend blend(&a, &b, 31, 0.25f);
    EXPECT_EQ(blend.inputs, (std::vector<Node*>{&a, &b}));
    // consumers holds non-const Node pointers, so the const blend's address is cast to compare.
    EXPECT_EQ(a.consumers, (std::vector<Node*>{const_cast<Blend*>(&blend)}));
    EXPECT_EQ(b.consumers, (std::vector<Node*>{const_cast<Blend*>(&blend)}));
    EXPECT_FALSE(blend.reportProgress);
    EXPECT_EQ(blend.blendMode, 31);
    EXPECT_EQ(blend.opacity, 0.25f);
    EXPECT_TRUE(blend.blendProgram.empty());

    // The same input twice is listed twice on both ends.
    const Blend twice(&a, &a, 0, 1.0f);
    // One node as both inputs is accepted. a.consumers already holds the earlier blend, so
    // counting only `twice` shows both links were added, one per input slot.
    EXPECT_EQ(twice.inputs, (std::vector<Node*>{&a, &a}));
    EXPECT_EQ(std::count(a.consumers.begin(), a.consumers.end(), &twice), 2);
}

// A null backdrop or layer throws std::invalid_argument. The check on a's consumers shows that
// neither order of arguments leaves a link behind on the valid input after the throw.
TEST(BlendFilterNode, MissingInputIsRefusedWithoutLinks) {
    Leaf a(kA);
    EXPECT_THROW(Blend(&a, nullptr, 0, 1.0f), std::invalid_argument);
    EXPECT_THROW(Blend(nullptr, &a, 0, 1.0f), std::invalid_argument);
    EXPECT_TRUE(a.consumers.empty());
}

// Pins the node's constant answers: it mixes its inputs and can render in place over input 0 or 1.
// Index 2 is past its two inputs and is refused. It has no pass-through input, is one work unit
// and takes a single kernel argument.
TEST(BlendFilterNode, FixedAnswers) {
    Leaf a(kA), b(kB);
    Blend blend(&a, &b, 2, 0.75f);
    EXPECT_TRUE(blend.mixesInputs());
    EXPECT_EQ(blend.kernelTraits(), 3);
    EXPECT_TRUE(blend.canRenderInPlace(0));
    EXPECT_TRUE(blend.canRenderInPlace(1));
    EXPECT_FALSE(blend.canRenderInPlace(2));
    EXPECT_EQ(blend.passThroughInput(), -1);
    EXPECT_EQ(blend.absorbInput(&a), 0);
    EXPECT_EQ(blend.workUnits(), 1u);
    ASSERT_EQ(blend.kernelArgCount(), 1u);
    // Two slots, so that the second can show kernelArgs fills nothing past kernelArgCount().
    KernelArgument args[2];
    blend.kernelArgs(args);
    EXPECT_STREQ(args[0].name, "opacity");
    EXPECT_EQ(args[0].valueCount, 1);
    EXPECT_EQ(args[0].values[0], 0.75f);
    EXPECT_EQ(args[1].name, nullptr);
    Host host;
    // Even with a null second argument and a default PixelFormat, the record comes back with no
    // chunks and no defines.
    const KernelRecord record = blend.kernelSource(host, nullptr, PixelFormat{});
    EXPECT_TRUE(record.chunks.empty());
    EXPECT_TRUE(record.defines.empty());
}

// ---------------------------------------------------------------------------
// Merge rule: same kind, same mode, same opacity as floats.

TEST(BlendFilterNode, SameOperationTable) {
    // Opacities are compared as floats, not as bits: 0.0 and -0.0 count as the same, and two NaN
    // opacities never do, because NaN is unequal to itself. Modes 41 and 42 share the name
    // "Behind" but still differ. Each pair is checked both ways, so the rule must be symmetric.
    Leaf a(kA), b(kB);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        std::int32_t modeA;
        float opacityA;
        std::int32_t modeB;
        float opacityB;
        bool same;
    } cases[] = {
        {31, 0.5f, 31, 0.5f, true},      {31, 0.5f, 31, 0.50001f, false}, {0, 1.0f, 2, 1.0f, false},
        {41, 1.0f, 42, 1.0f, false},     // both named "Behind", different modes
        {-1, 0.3f, -1, 0.3f, true},      {0, 0.0f, 0, -0.0f, true},        {0, nan, 0, nan, false},
    };
    for (const auto& c : cases) {
        const Blend x(&a, &b, c.modeA, c.opacityA), y(&a, &b, c.modeB, c.opacityB);
        EXPECT_EQ(x.sameOperation(&y), c.same) << c.modeA << " " << c.opacityA << " / " << c.modeB << " " << c.opacityB;
        EXPECT_EQ(y.sameOperation(&x), c.same);
    }
    // Another kind of node is never the same operation, whatever its name.
    const Blend normal(&a, &b, 0, 1.0f);
    // Same inputs and default rules, but another class, so the blend must not merge with it.
    PlainNode other({&a, &b});
    EXPECT_FALSE(normal.sameOperation(&other));
}

// ---------------------------------------------------------------------------
// Areas.

TEST(BlendFilterArea, ModeRuleAndAreaModeTable) {
    // areaMode 0 keeps the mode's own rule. The rows show that 1 forces intersection, 2 union, 3
    // input 0's bounds and 4 input 1's bounds. kA against {150,150,200,200} intersects to
    // {150,150,100,100}: x0 is past x1, so there is no pixel. In a union an empty rect adds
    // nothing, and in an intersection an infinite rect leaves the other input's bounds.
    const struct {
        Rect in0, in1;
        std::int32_t mode;
        std::int32_t areaMode;
        Rect area;
        const char* formula;
    } cases[] = {
        {kA, kB, 0, 0, {0, 0, 150, 150}, "extend(bounds1, bounds2)"},
        {kA, kB, 31, 0, {50, 50, 100, 100}, "intersect(bounds1, bounds2)"},
        {kA, {50, 50, 200, 200}, 31, 0, {50, 50, 100, 100}, "intersect(bounds1, bounds2)"},
        {kA, {50, 50, 200, 200}, 0, 0, {0, 0, 200, 200}, "extend(bounds1, bounds2)"},
        {kA, {150, 150, 200, 200}, 1, 0, {150, 150, 100, 100}, "intersect(bounds1, bounds2)"},  // no pixel
        {kA, kB, 30, 0, {50, 50, 100, 100}, "intersect(bounds1, bounds2)"},
        {kA, kB, 30, 2, {0, 0, 150, 150}, "extend(bounds1, bounds2)"},
        {kA, kB, 0, 1, {50, 50, 100, 100}, "intersect(bounds1, bounds2)"},
        {kA, kB, 0, 3, kA, "bounds1"},
        {kA, kB, 31, 4, kB, "bounds2"},
        {kA, kB, 41, 0, {0, 0, 150, 150}, "extend(bounds1, bounds2)"},
        {kA, kB, 42, 0, {0, 0, 150, 150}, "extend(bounds1, bounds2)"},
        {kA, kB, -1, 0, {0, 0, 150, 150}, "extend(bounds1, bounds2)"},
        {kA, kInfiniteRect, 0, 0, kInfiniteRect, "extend(bounds1, bounds2)"},
        {kA, kInfiniteRect, 31, 0, kA, "intersect(bounds1, bounds2)"},
        {kInfiniteRect, kB, 1, 0, kB, "intersect(bounds1, bounds2)"},
        {kEmptyRect, kB, 0, 0, kB, "extend(bounds1, bounds2)"},
    };
    // Fresh leaves per case, so no consumer list carries links over from an earlier blend.
    for (const auto& c : cases) {
        Leaf a(c.in0), b(c.in1);
        Blend blend(&a, &b, c.mode, 1.0f);
        blend.areaMode = c.areaMode;
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << ", areaMode " << c.areaMode);
        EXPECT_EQ(blend.outputArea(), c.area);
        EXPECT_EQ(blend.areaFormula(), c.formula);
    }
}

// Every mode's own rule (areaMode 0), over inputs whose union, intersection
// and single areas all differ; the graph then asks each input for its share
// of that area. One input's area alone is a rule only areaMode selects.
TEST(BlendFilterArea, EveryModesOwnRule) {
    // The enum's order must match the rows of `rules`, because the enum values index that array.
    enum Rule { Union, Intersection, Backdrop, Layer };
    // asked0 and asked1 are what requestArea hands each leaf: the output area clipped to that
    // leaf. For example, under the bounds1 rule the area kA clipped to kB gives b {50,50,100,100}.
    const struct {
        Rect area;
        const char* formula;
        Rect asked0, asked1;
    } rules[] = {
        {{0, 0, 150, 150}, "extend(bounds1, bounds2)", kA, kB},
        {{50, 50, 100, 100}, "intersect(bounds1, bounds2)", {50, 50, 100, 100}, {50, 50, 100, 100}},
        {kA, "bounds1", kA, {50, 50, 100, 100}},
        {kB, "bounds2", {50, 50, 100, 100}, kB},
    };
    const struct {
        const char* name;
        Rule rule;
    } modes[] = {
        {"Normal", Union},              {"Darken", Intersection},       {"Multiply", Union},
        {"ColorBurn", Union},           {"ClassicColorBurn", Union},    {"LinearBurn", Union},
        {"DarkerColor", Union},         {"Add", Union},                 {"Lighten", Union},
        {"Screen", Union},              {"ColorDodge", Union},          {"ClassicColorDodge", Union},
        {"LinearDodge", Union},         {"LighterColor", Union},        {"Overlay", Union},
        {"SoftLight", Union},           {"HardLight", Union},           {"LinearLight", Union},
        {"VividLight", Union},          {"PinLight", Union},            {"HardMix", Union},
        {"Difference", Union},          {"ClassicDifference", Union},   {"Exclusion", Union},
        {"Subtract", Union},            {"Divide", Union},              {"Hue", Union},
        {"Saturation", Union},          {"Color", Union},               {"Luminosity", Union},
        {"StencilAlpha", Intersection}, {"StencilLuma", Intersection},  {"SilhouetteAlpha", Union},
        {"SilhouetteLuma", Union},      {"AlphaAdd", Union},            {"LuminescentPremul", Union},
        {"Average", Union},             {"Negation", Union},            {"Reflect", Union},
        {"Glow", Union},                {"Phoenix", Union},             {"Behind", Union},
    };
    // Keeps the table the same length as the mode count, so a new mode fails to compile here until
    // it is listed.
    static_assert(std::size(modes) == kBlendModeCount);
    for (std::int32_t mode = 0; mode < kBlendModeCount; ++mode) {
        const auto& want = rules[modes[mode].rule];
        Leaf a(kA), b(kB);
        Blend blend(&a, &b, mode, 1.0f);
        SCOPED_TRACE(::testing::Message() << "mode " << mode << " " << modes[mode].name);
        EXPECT_STREQ(blend.name(), modes[mode].name);
        EXPECT_EQ(blend.outputArea(), want.area);
        EXPECT_EQ(blend.areaFormula(), want.formula);
        // Pushes the output area down the graph, so each leaf's requestedArea records the share it
        // was asked for.
        requestArea<Host>(&blend, blend.outputArea());
        EXPECT_EQ(a.requestedArea, want.asked0);
        EXPECT_EQ(b.requestedArea, want.asked1);
    }
}

// inputArea intersects the asked area with that input's bounds. With kA, {120,0,300,40} gives
// {120,0,100,40}: x0 is past x1, so there is no pixel. An index with no input gives an empty rect.
TEST(BlendFilterArea, InputAreaIsClippedToThatInput) {
    Leaf a(kA), b({50, 50, 200, 200});
    const Blend blend(&a, &b, 31, 1.0f);
    EXPECT_EQ(blend.inputArea({0, 0, 300, 300}, 1), (Rect{50, 50, 200, 200}));
    EXPECT_EQ(blend.inputArea({0, 0, 300, 300}, 0), kA);
    EXPECT_EQ(blend.inputArea({120, 0, 300, 40}, 0), (Rect{120, 0, 100, 40}));  // outside input 0: no pixel
    EXPECT_EQ(blend.inputArea(kInfiniteRect, 1), (Rect{50, 50, 200, 200}));
    EXPECT_TRUE(isEmpty(blend.inputArea({0, 0, 10, 10}, 2)));
}

// Unlinking input 1 leaves one input. Darken's intersection is then kA, with its formula
// unchanged, while Normal's union reports "bounds1". With no inputs left, both areas are infinite,
// but only Normal's formula turns into "infinite".
TEST(BlendFilterArea, BlendRuleWithFewerInputs) {
    Leaf a(kA), b(kB);
    Blend darken(&a, &b, 1, 1.0f);
    unlinkConsumer<Host>(&b, &darken);
    EXPECT_EQ(darken.outputArea(), kA);
    EXPECT_EQ(darken.areaFormula(), "intersect(bounds1, bounds2)");
    Blend normal(&a, &b, 0, 1.0f);
    unlinkConsumer<Host>(&b, &normal);
    EXPECT_EQ(normal.outputArea(), kA);
    EXPECT_EQ(normal.areaFormula(), "bounds1");
    unlinkConsumer<Host>(&a, &darken);
    unlinkConsumer<Host>(&a, &normal);
    EXPECT_EQ(darken.outputArea(), kInfiniteRect);
    EXPECT_EQ(darken.areaFormula(), "intersect(bounds1, bounds2)");
    EXPECT_EQ(normal.outputArea(), kInfiniteRect);
    EXPECT_EQ(normal.areaFormula(), "infinite");
}

// c = {60,0,90,70}. With a and b, the intersection takes the largest x0 and y0 (60, 50) and the
// smallest x1 and y1 (90, 70), giving {60,50,90,70}. The union gives {0,0,150,150}. The
// intersected column ignores areaMode, and the unknown areaModes 7 and -5 fall back to the union.
TEST(BlendFilterArea, AreaFunctionsOverAnyNumberOfInputs) {
    Leaf a(kA), b(kB), c({60, 0, 90, 70});
    const struct {
        std::vector<Node*> ins;
        std::int32_t areaMode;
        Rect combined, intersected;
        const char* formula;
    } cases[] = {
        {{}, 0, kInfiniteRect, kInfiniteRect, "infinite"},
        {{&b}, 4, kB, kB, "bounds1"},
        {{&a, &b, &c}, 0, {0, 0, 150, 150}, {60, 50, 90, 70}, "extend(bounds1, bounds2)"},
        {{&a, &b, &c}, 1, {60, 50, 90, 70}, {60, 50, 90, 70}, "intersect(bounds1, bounds2)"},
        {{&a, &b, &c}, 3, kA, {60, 50, 90, 70}, "bounds1"},
        {{&a, &b, &c}, 4, kB, {60, 50, 90, 70}, "bounds2"},
        {{&a, &b, &c}, 7, {0, 0, 150, 150}, {60, 50, 90, 70}, "extend(bounds1, bounds2)"},
        {{&a, &b}, -5, {0, 0, 150, 150}, {50, 50, 100, 100}, "extend(bounds1, bounds2)"},
    };
    for (const auto& c : cases) {
        PlainNode node(c.ins);
        node.areaMode = c.areaMode;
        SCOPED_TRACE(::testing::Message() << c.ins.size() << " inputs, areaMode " << c.areaMode);
        EXPECT_EQ(combineInputAreas<Host>(node), c.combined);
        EXPECT_EQ(intersectInputAreas<Host>(node), c.intersected);
        EXPECT_EQ(areaFormulaByMode<Host>(node), c.formula);
        // The leaves outlive each PlainNode, so its links are dropped before it goes out of scope
        // and they keep no consumer entry for it.
        disconnectInputs<Host>(&node);
    }
}

// An empty rect leaves the other unchanged and an infinite one absorbs anything. {5,5,5,8} has
// zero width yet still stretches x1 to 5 and y1 to 8.
TEST(BlendFilterArea, UnionRectCases) {
    Rect r{0, 0, 2, 2};
    EXPECT_EQ(unionRect(r, kEmptyRect), (Rect{0, 0, 2, 2}));
    EXPECT_EQ(unionRect(r, Rect{5, 5, 5, 8}), (Rect{0, 0, 5, 8}));
    Rect inf = kInfiniteRect;
    EXPECT_EQ(unionRect(inf, Rect{-5, 3, 9, 9}), kInfiniteRect);
    EXPECT_EQ(unionRect(r, kInfiniteRect), kInfiniteRect);
}

// ---------------------------------------------------------------------------
// Rendering through the graph, on the reference host.

struct HostImage {
    // The layer is made over bitmap.get(). Members are destroyed in reverse order, so the layer
    // goes before the bitmap it points into.
    FxRef<RefHost::HostBitmap> bitmap;
    std::unique_ptr<Layer> layer;
};

// Passed straight into the bitmap spec, so that renders also run on row layouts other than plain
// top-down packed rows.
struct Layout {
    bool bottomUp = false;
    std::uint64_t padding = 0;
    std::uint64_t misalign = 0;
};

class BlendGraph : public ::testing::Test {
protected:
    // ref, plugin and host are members declared in that order, so all three are built before this
    // body binds host to the reference host and thread target.
    BlendGraph() { host.bindHost(&ref, &plugin); }
    // Clears any CPU-feature override a test set, so it cannot reach later tests, then checks the
    // reference host for leaks.
    void TearDown() override {
        clearCpuFeatureOverride();
        testsupport::expectNoLeaks(ref);
    }

    // A host bitmap placed at `bounds` in graph coordinates, random samples.
    HostImage image(std::uint64_t depth, std::uint64_t order, const Rect& bounds, unsigned seed, Layout layout = {}) {
        // Width and height come from the bounds. Every packed row byte is filled at random; for
        // depth 32 the four channels per pixel are then overwritten with floats in -0.125..1.125,
        // so samples just outside 0..1 are included.
        RefHost::BitmapSpec desc;
        desc.width = std::uint64_t(rectWidth(bounds));
        desc.height = std::uint64_t(rectHeight(bounds));
        desc.depth = depth;
        desc.channelOrder = order;
        desc.origin = kFxImageOriginTopLeft;
        desc.bottomUp = layout.bottomUp;
        desc.padding = layout.padding;
        desc.misalign = layout.misalign;
        HostImage img;
        img.bitmap = RefHost::HostBitmap::make(desc);
        EXPECT_TRUE(img.bitmap);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> unit(-0.125f, 1.125f);
        for (std::uint64_t y = 0; y < desc.height; ++y) {
            std::uint8_t* row = img.bitmap->row(y);
            for (std::uint64_t i = 0; i < img.bitmap->packedRowBytes(); ++i) row[i] = std::uint8_t(rng());
            if (depth == 32)
                for (std::uint64_t i = 0; i < desc.width * 4; ++i) {
                    const float v = unit(rng);
                    std::memcpy(row + 4 * i, &v, 4);
                }
        }
        // bounds and pixelArea both equal the given rect, and imageX/imageY are its top-left
        // corner, so graph pixel (x, y) lies at bitmap column x - x0, row y - y0.
        img.layer = std::make_unique<Layer>(&host, img.bitmap.get());
        img.layer->bounds = img.layer->pixelArea = bounds;
        img.layer->imageX = bounds.x0;
        img.layer->imageY = bounds.y0;
        return img;
    }

    // Copies only the pixels inside the layer's bounds, row by row, layerPixelBytes per pixel, so
    // comparisons never see row padding or a misaligned start.
    static std::vector<std::uint8_t> pixelsOf(const Layer& layer) {
        std::vector<std::uint8_t> out;
        const Rect& b = layer.bounds;
        const std::uint64_t z = layerPixelBytes(layer);
        for (std::int32_t y = b.y0; y < b.y1; ++y) {
            const auto* row = static_cast<const std::uint8_t*>(pixelAddress(layer, b.x0, y));
            out.insert(out.end(), row, row + z * std::uint64_t(rectWidth(b)));
        }
        return out;
    }

    // The pixel type the output's format selects (what the node must render).
    static PixelType typeOf(const Layer& layer) {
        // A permutation whose first entry is 1 means ARGB; depth 8 selects the U8 types and any
        // other depth the F32 types.
        int p[4] = {};
        EXPECT_TRUE(layerChannelPermutation(layer, p));
        const bool argb = p[0] == 1;
        if (layer.image->depth() == 8) return argb ? PixelType::ARGB_U8 : PixelType::RGBA_U8;
        return argb ? PixelType::ARGB_F32 : PixelType::RGBA_F32;
    }

    // Builds the expected output pixel by pixel with the one-pixel reference step. An input whose
    // bounds miss the pixel is passed as nullptr. Types without a portable blend give no bytes,
    // which the size check in the first render test would catch.
    static std::vector<std::uint8_t> expected(PixelType type, std::int32_t mode, float opacity, const Layer& out,
                                              const Layer& backdrop, const Layer& top) {
        std::vector<std::uint8_t> want;
        const Rect& b = out.bounds;
        for (std::int32_t y = b.y0; y < b.y1; ++y)
            for (std::int32_t x = b.x0; x < b.x1; ++x) {
                auto at = [&](const Layer& l) {
                    return insideBounds(l.bounds, x, y) ? static_cast<const std::uint8_t*>(pixelAddress(l, x, y))
                                                        : nullptr;
                };
                const auto p = visitPixelType(type, [&]<PixelType T>() {
                    if constexpr (kHasPortableBlend<T>)
                        return BlendTest::expectedPixel<T>(mode, at(backdrop), at(top), opacity);
                    else
                        return std::vector<std::uint8_t>{};
                });
                want.insert(want.end(), p.begin(), p.end());
            }
        return want;
    }

    struct Result {
        std::vector<std::uint8_t> pixels, want;
        PixelType type;
    };

    // Backdrop and top layer overlap the output partly, each at its own offset.
    Result render(std::uint64_t depth, std::uint64_t order, std::int32_t mode, float opacity, std::uint32_t cores,
                  bool swapInputs = false) {
        // The backdrop is bottom-up with padding and a misaligned start, and the layer is offset
        // the other way. Parts of the 23x15 output are covered by neither input, by one, or by
        // both.
        HostImage back = image(depth, order, {-3, 2, 21, 17}, 1, {true, 8, 4});
        HostImage top = image(depth, order, {4, -2, 26, 12}, 2, {false, 0, 12});
        HostImage out = image(depth, order, {0, 0, 23, 15}, 3, {false, 16, 0});
        Leaf l0(back.layer.get()), l1(top.layer.get());
        // The swap also changes which layers the expectation uses, so `want` always matches the
        // inputs actually linked.
        Blend blend(swapInputs ? &l1 : &l0, swapInputs ? &l0 : &l1, mode, opacity);
        // The core count decides how the render is split across threads, so it is set before
        // runGraph.
        ref.setNumberOfCores(cores);
        runGraph<Host>(&blend, host, *out.layer);
        Result r;
        r.type = typeOf(*out.layer);
        r.pixels = pixelsOf(*out.layer);
        const Layer& b = swapInputs ? *top.layer : *back.layer;
        const Layer& t = swapInputs ? *back.layer : *top.layer;
        r.want = expected(r.type, mode, opacity, *out.layer, b, t);
        return r;
    }

    RefHost::ReferenceHost ref;
    testsupport::ThreadTarget plugin;
    Host host{&ref, nullptr};
};

// One thread is compared byte for byte with the one-pixel steps, then 2 to 16 threads must give
// the same bytes. Four covered types show that the two orders at both depths reach all four pixel
// types. The band counters show only the portable drivers ran.
TEST_F(BlendGraph, TwoLeavesRenderAsThePixelStepsOnAnyThreadCount) {
    setCpuFeatureOverride(0);  // the portable drivers, explicitly
    resetBlendBandRuns();
    std::set<PixelType> covered;
    for (std::uint64_t depth : {8u, 32u}) {
        for (std::uint64_t order : {0u, 4u}) {
            for (std::int32_t mode : {31, 0, 15}) {
                SCOPED_TRACE(::testing::Message() << "depth " << depth << ", order " << order << ", mode " << mode);
                const Result first = render(depth, order, mode, 0.7f, 1);
                covered.insert(first.type);
                EXPECT_EQ(first.pixels.size(), first.want.size());
                EXPECT_TRUE(first.pixels == first.want) << "differs from the one-pixel steps";
                for (std::uint32_t cores = 2; cores <= 16; ++cores)
                    EXPECT_TRUE(render(depth, order, mode, 0.7f, cores).pixels == first.pixels) << cores << " threads";
            }
        }
    }
    EXPECT_EQ(covered.size(), 4u);
    EXPECT_GT(blendBandRuns(IsaLevel::Portable), 0u);
    EXPECT_EQ(blendBandRuns(IsaLevel::SSE2) + blendBandRuns(IsaLevel::SSSE3) + blendBandRuns(IsaLevel::SSE4_1), 0u);
}

// The effect's "Normal" stage: the source under a clear layer, which renders
// straight into the blend's output, so the blend runs in place over it.
TEST_F(BlendGraph, NormalOverAClearLayerRendersInPlace) {
    // `none` stands for the clear layer in the expectation, so the result must equal Normal at 0.5
    // of the source under that layer.
    for (std::uint64_t depth : {8u, 32u}) {
        SCOPED_TRACE(depth);
        HostImage back = image(depth, 0, {-2, 3, 19, 30}, 1);
        HostImage out = image(depth, 0, {0, 0, 17, 33}, 3);
        Layer none(&host);
        Leaf source(back.layer.get());
        ClearFilter<Host> clear;
        Blend blend(&source, &clear, 0, 0.5f);
        ref.setNumberOfCores(5);
        runGraph<Host>(&blend, host, *out.layer);
        EXPECT_EQ(pixelsOf(*out.layer), expected(typeOf(*out.layer), 0, 0.5f, *out.layer, *back.layer, none));
    }
}

// Behind (41) must equal Normal with backdrop and layer swapped, and must differ from plain
// Normal. Modes -1, 42 and INT_MIN, though named "Behind", must render exactly as Normal.
TEST_F(BlendGraph, BehindIsNormalWithTheInputsSwappedAndUnknownModesAreNormal) {
    for (std::uint64_t depth : {8u, 32u}) {
        const auto normal = render(depth, 0, 0, 0.6f, 3).pixels;
        EXPECT_EQ(render(depth, 0, 41, 0.6f, 3).pixels, render(depth, 0, 0, 0.6f, 3, true).pixels);
        EXPECT_NE(render(depth, 0, 41, 0.6f, 3).pixels, normal);
        for (std::int32_t mode : {-1, 42, INT_MIN}) EXPECT_EQ(render(depth, 0, mode, 0.6f, 3).pixels, normal) << mode;
    }
}

TEST_F(BlendGraph, RendersTheSameWhateverBuildTheMaskAllows) {
    // Every build gives the same float pixels, except that the 4-pixel step
    // of StencilLuma sums the luma B, G, R where the portable path (and the
    // 1-pixel step) sums R, G, B: the luma's last bit, carried through two
    // products, moves an alpha by at most two units in its last place.
    setCpuFeatureOverride(0);
    // All four runs use depth 32 and order 4 with StencilLuma, so only float pixels are compared.
    const Result portable = render(32, 4, 31, 0.9f, 4);
    setCpuFeatureOverride(kCpuSSE2);
    // The SSE2 result is the reference that the SSSE3 and SSE4.1 masks must match exactly.
    const auto sse2 = render(32, 4, 31, 0.9f, 4).pixels;
    for (CpuFeatures mask : {kCpuSSE2 | kCpuSSSE3, kCpuSSE2 | kCpuSSSE3 | kCpuSSE4_1}) {
        setCpuFeatureOverride(mask);
        EXPECT_EQ(render(32, 4, 31, 0.9f, 4).pixels, sse2) << mask;
    }
    ASSERT_EQ(sse2.size(), portable.pixels.size());
    // ARGB keeps alpha in channel 0, RGBA in channel 3. Comparing the bits as int32 makes the
    // difference a count of units in the last place for floats of the same sign.
    const std::size_t alpha = portable.type == PixelType::ARGB_F32 ? 0 : 3;
    for (std::size_t i = 0; i < sse2.size() / 4; ++i) {
        std::int32_t a, b;
        std::memcpy(&a, sse2.data() + 4 * i, 4);
        std::memcpy(&b, portable.pixels.data() + 4 * i, 4);
        if (i % 4 == alpha) EXPECT_LE(std::abs(a - b), 2) << "alpha of pixel " << i / 4;
        else EXPECT_EQ(a, b) << "channel " << i % 4 << " of pixel " << i / 4;
    }
}

// A cancel set before the render arrives from runGraph as OV::Interrupted. The reset afterwards
// clears it for the rest of the fixture.
TEST_F(BlendGraph, CancelArrivesAsInterrupted) {
    ref.progress().cancelNow();
    EXPECT_THROW(render(8, 0, 31, 1.0f, 4), OV::Interrupted);
    ref.progress().reset();
}

// processCPU on its own: the whole output with progress; a band rendered with
// the flag cleared never reaches the host.
TEST_F(BlendGraph, OnlyTheWholeOutputReportsProgress) {
    setCpuFeatureOverride(0);  // the expectation is the portable drivers'
    HostImage back = image(8, 0, {0, 0, 9, 70}, 1), top = image(8, 0, {0, 0, 9, 70}, 2);
    HostImage out = image(8, 0, {0, 0, 9, 70}, 3);
    Leaf l0(back.layer.get()), l1(top.layer.get());
    // Three 9x70 images at the same place, so one band {0,0,9,70} is the whole output. Mode 2 at
    // depth 8, order 0 is rendered as RGBA_U8.
    Blend blend(&l0, &l1, 2, 1.0f);
    Layer* inputs[2] = {back.layer.get(), top.layer.get()};
    ref.setNumberOfCores(1);
    ref.progress().cancelNow();
    // processCPU sets reportProgress before the pending cancel stops it, and the throw does not
    // undo the flag.
    EXPECT_THROW(blend.processCPU(host, *out.layer, inputs), OV::Interrupted);
    EXPECT_TRUE(blend.reportProgress);

    ref.progress().reset();
    blend.reportProgress = false;
    const std::uint64_t before = ref.progress().reportCount();
    ref.progress().cancelNow();
    // With the flag cleared, a band ignores the pending cancel and adds no report. The final check
    // shows renderBand writes into the output that the earlier processCPU call was given.
    EXPECT_NO_THROW(blend.renderBand(Rect{0, 0, 9, 70}, 0));
    EXPECT_EQ(ref.progress().reportCount(), before);
    ref.progress().reset();
    EXPECT_EQ(pixelsOf(*out.layer), expected(PixelType::RGBA_U8, 2, 1.0f, *out.layer, *back.layer, *top.layer));
}

// Formats no band render can blend fail before any pixel is written: never a
// success reported over unwritten memory.
TEST_F(BlendGraph, UnsupportedFormatsThrowAndWriteNothing) {
    // The layer uses the output's format and the backdrop uses the input's, so each row mismatches
    // exactly one thing. processCPU must throw OV::Exception and leave the output's bytes as they
    // were.
    const struct {
        std::uint64_t outDepth, outOrder, inDepth, inOrder;
        const char* what;
    } cases[] = {
        {16, 0, 16, 0, "a 16-bit output"},
        {8, 0, 32, 0, "an input deeper than the output"},
        {32, 0, 8, 0, "an input shallower than the output"},
        {32, 0, 32, 4, "an input in the other channel order"},
        {32, 1, 32, 1, "an unknown channel-order code"},
        {8, 3, 8, 3, "another unknown channel-order code"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HostImage back = image(c.inDepth, c.inOrder, {0, 0, 6, 5}, 1);
        HostImage top = image(c.outDepth, c.outOrder, {0, 0, 6, 5}, 2);
        HostImage out = image(c.outDepth, c.outOrder, {0, 0, 6, 5}, 3);
        const auto before = pixelsOf(*out.layer);
        Leaf l0(back.layer.get()), l1(top.layer.get());
        Blend blend(&l0, &l1, 0, 1.0f);
        Layer* inputs[2] = {back.layer.get(), top.layer.get()};
        EXPECT_THROW(blend.processCPU(host, *out.layer, inputs), OV::Exception);
        EXPECT_EQ(pixelsOf(*out.layer), before);
    }
}

// An input without pixels (its requested area was empty) reads as transparent.
TEST_F(BlendGraph, InputWithoutPixelsReadsAsTransparent) {
    // The empty layer's bounds {10,10,2,2} have x0 past x1, so it holds no pixel. The
    // expectation's bounds check then passes nullptr for it at every output pixel.
    HostImage back = image(32, 0, {0, 0, 7, 4}, 1);
    HostImage out = image(32, 0, {0, 0, 7, 4}, 3);
    Layer empty(&host);
    empty.bounds = empty.pixelArea = Rect{10, 10, 2, 2};
    Leaf l0(back.layer.get()), l1(&empty);
    Blend blend(&l0, &l1, 31, 1.0f);
    Layer* inputs[2] = {back.layer.get(), &empty};
    ref.setNumberOfCores(2);
    blend.processCPU(host, *out.layer, inputs);
    EXPECT_EQ(pixelsOf(*out.layer), expected(PixelType::RGBA_F32, 31, 1.0f, *out.layer, *back.layer, empty));
}

}  // namespace
}  // namespace OV::Image
