// Layer references, pixel formats, the link operations and the walkers.
#include <climits>
#include <new>
#include <random>

#include "GraphTestSupport.h"

namespace graphtest {
namespace {

using OV::Image::PixelFormat;

// ---- pixel formats ----

TEST(PixelFormat, ByteSizeCountsSixtyFourBitsAndEmptyAreasAsZero) {
    // Each case pairs an area, given as left, top, right, bottom as the cases use it, with a
    // format and the byte count expected for it.
    struct Case {
        Rect area;
        PixelFormat format;
        std::int64_t bytes;
    };
    // A default-constructed format counts four bytes per pixel here, so 100 × 100 gives 40000; the
    // F32 channel type makes each of the four channels four bytes, so the area from -5 to 5 gives
    // 10 × 10 × 16 = 1600.
    PixelFormat f32;
    f32.channelType = OV::Image::kChannelF32;
    PixelFormat oneFloat = f32;
    oneFloat.channels = 1;
    PixelFormat unknownType;
    // Channel type 9 is not a known type and yields a size of zero rather than an error.
    unknownType.channelType = 9;
    // Zero width, bottom above top and the empty rectangle all count as zero bytes; the last case
    // spans 0xFFFFFFFF columns, which only fits because the width is computed in 64 bits.
    const Case cases[] = {
        {{0, 0, 100, 100}, {}, 40000},
        {{-5, -5, 5, 5}, f32, 1600},
        {{0, 0, 3, 2}, oneFloat, 24},
        {{0, 0, 3, 2}, unknownType, 0},
        {OV::Image::kEmptyRect, {}, 0},
        {{4, 4, 4, 9}, {}, 0},
        {{0, 9, 3, 2}, {}, 0},
        // 65536 x 65536 overflows 32 bits; the count stays exact.
        {{0, 0, 65536, 65536}, f32, std::int64_t(1) << 36},
        {{INT_MIN, 0, INT_MAX, 2}, {}, std::int64_t(0xFFFFFFFF) * 2 * 4},
    };
    for (const Case& c : cases) EXPECT_EQ(OV::Image::byteSize(c.area, c.format), c.bytes);
    // The product 2^20 × 2^20 × 2^40 channels exceeds 64 bits, and the infinite area cannot be
    // sized either, so both report bad_alloc instead of wrapping.
    PixelFormat huge;
    huge.channels = std::int64_t(1) << 40;
    EXPECT_THROW(OV::Image::byteSize({0, 0, 1 << 20, 1 << 20}, huge), std::bad_alloc);
    EXPECT_THROW(OV::Image::byteSize(OV::Image::kInfiniteRect, f32), std::bad_alloc);
}

// A white of 0 gives a scale of 1; for type 3 the scale is white over 32767, so 16384 gives about
// 0.5; types 4 and 5 take the white itself as the scale; type 7 with white 51 gives 0.2, which
// matches 51/255.
TEST(PixelFormat, ScaleFollowsTheWhiteValue) {
    const struct {
        std::int32_t type, white;
        float scale;
    } cases[] = {{0, 0, 1.0f}, {0, 255, 1.0f}, {1, 127, 1.0f}, {2, 65535, 1.0f}, {3, 32767, 1.0f},
                 {3, 16384, 16384.0f / 32767.0f}, {4, 2, 2.0f}, {5, 3, 3.0f}, {7, 51, 0.2f}};
    for (const auto& c : cases) {
        PixelFormat f;
        f.channelType = c.type;
        f.white = c.white;
        EXPECT_FLOAT_EQ(OV::Image::pixelScale(f), c.scale) << c.type << " " << c.white;
    }
}

// The expected codes match two bits per entry with the first entry highest: 0,1,2,3 gives 0·64 +
// 1·16 + 2·4 + 3 = 27, and 1,2,3,0 gives 64 + 32 + 12 + 0 = 108.
TEST(PixelFormat, ChannelOrderPacking) {
    EXPECT_EQ(OV::Image::packChannelOrder({0, 1, 2, 3}), 27);
    EXPECT_EQ(OV::Image::packChannelOrder({1, 2, 3, 0}), 108);
    EXPECT_EQ(OV::Image::kDefaultPixelFormat, (PixelFormat{4, 1.0f, 0, 27, 2, 0}));
}

using LayerRefs = HostFixture;

// An 8-bit host bitmap reads as four channels of type 0 with scale 1 and no white, and its order
// code is the packed form of the layer's own channel permutation.
TEST_F(LayerRefs, FormatOfLayers) {
    auto top = bitmap(4, 3, 8, 0);
    Layer rgba(&host, top.get());
    PixelFormat f = OV::Image::pixelFormatOf(rgba);
    EXPECT_EQ(f.channels, 4);
    EXPECT_EQ(f.scale, 1.0f);
    EXPECT_EQ(f.channelType, 0);
    EXPECT_EQ(f.flags, 0);  // top-left origin
    EXPECT_EQ(f.white, 0);
    int order[4];
    ASSERT_TRUE(layerChannelPermutation(rgba, order));
    EXPECT_EQ(f.orderCode, OV::Image::packChannelOrder(order));

    // A 32-bit bitmap with a bottom-left origin reads as channel type 5 with flag 2.
    RefHost::BitmapSpec layout;
    layout.width = 2;
    layout.height = 2;
    layout.depth = 32;
    layout.channelOrder = 2;
    layout.origin = kFxImageOriginBottomLeft;
    auto floats = RefHost::HostBitmap::make(layout);
    Layer f32(&host, floats.get());
    f = OV::Image::pixelFormatOf(f32);
    EXPECT_EQ(f.channelType, 5);
    EXPECT_EQ(f.flags, 2);
    layout.bottomUp = true;  // negative row bytes toggle the flag
    auto upwards = RefHost::HostBitmap::make(layout);
    Layer up(&host, upwards.get());
    EXPECT_EQ(OV::Image::pixelFormatOf(up).flags, 0);

    layout.depth = 16;  // a 16-bit host image reads as half float, never as integer
    auto halves = RefHost::HostBitmap::make(layout);
    Layer f16(&host, halves.get());
    EXPECT_EQ(OV::Image::pixelFormatOf(f16).channelType, 4);

    // A reference without a layer and a layer without pixels both fall back to the default format.
    Ref empty;
    EXPECT_EQ(OV::Image::pixelFormatOf(empty), OV::Image::kDefaultPixelFormat);
    Ref noStorage;
    noStorage.adoptLayer(new Layer(&host), true);
    EXPECT_EQ(OV::Image::pixelFormatOf(noStorage), OV::Image::kDefaultPixelFormat);
    EXPECT_FALSE(OV::Image::hasStorageFor(noStorage, OV::Image::kModeProcessor));
    // The borrowed layer has a host image, which counts as storage for the processor mode but not
    // for the kernel mode.
    Ref borrowed;
    borrowed.adoptLayer(&rgba, false);
    EXPECT_TRUE(OV::Image::hasStorageFor(borrowed, OV::Image::kModeProcessor));
    EXPECT_FALSE(OV::Image::hasStorageFor(borrowed, OV::Image::kModeKernel));
}

// Owned adoption starts a shared count at 1; copies and assignLayerRef add to it, releases
// subtract, and only the release that brings it to zero destroys the layer and frees its single
// bitmap block.
TEST_F(LayerRefs, CountsShareAndTheLastReleaseDestroys) {
    auto* layer = new Layer(&host);
    layer->allocateBitmap(Rect{0, 0, 8, 8}, 8);
    ASSERT_EQ(ref.memory().liveBlocks(), 1u);
    {
        Ref a;
        a.adoptLayer(layer, true);
        ASSERT_NE(a.layerCount, nullptr);
        EXPECT_EQ(a.layerCount->load(), 1);
        Ref b = a;
        EXPECT_EQ(b.layer, layer);
        EXPECT_EQ(a.layerCount->load(), 2);
        Ref c;
        OV::Image::assignLayerRef(c, b);
        c = c;  // self-assignment keeps the count
        EXPECT_EQ(a.layerCount->load(), 3);
        // releaseLayer clears both the layer pointer and the count pointer, so this reference
        // stops taking part in the count.
        a.releaseLayer();
        EXPECT_EQ(a.layer, nullptr);
        EXPECT_EQ(a.layerCount, nullptr);
        b.release();
        EXPECT_EQ(ref.memory().liveBlocks(), 1u);  // c still holds it
        OV::Image::releaseLayerHandle(c);
        EXPECT_EQ(ref.memory().liveBlocks(), 0u);
    }
    // A layer adopted with false gets no count, so copying and releasing its references leaves
    // this stack layer and its bitmap alive.
    Layer host_owned(&host);
    host_owned.allocateBitmap(Rect{0, 0, 2, 2}, 8);
    {
        Ref view;
        OV::Image::adoptLayerHandle(view, &host_owned, false);
        EXPECT_EQ(view.layerCount, nullptr);
        Ref copy = view;
        copy.release();
        view.release();
        EXPECT_EQ(view.layer, nullptr);
    }
    EXPECT_NE(host_owned.image, nullptr);  // a borrowed image outlives its references
    EXPECT_EQ(ref.memory().liveBlocks(), 1u);
}

// ---- links ----

TEST(Links, ConstructionLinksEachInputInOrder) {
    // Each input is linked once per occurrence, so a node read twice appears twice in its input's
    // consumer list, in the order the consumers were built.
    Graph g;
    Node* a = g.node("a");
    Node* b = g.node("b");
    Node* twice = g.node("twice", {a, a});
    Node* both = g.node("both", {b, a});
    EXPECT_EQ(twice->inputs, (std::vector<Node*>{a, a}));
    EXPECT_EQ(a->consumers, (std::vector<Node*>{twice, twice, both}));
    EXPECT_EQ(both->inputs, (std::vector<Node*>{b, a}));
    EXPECT_TRUE(linksConsistent(g.nodes()));
    // The construction state.
    EXPECT_EQ(a->requestedArea, OV::Image::kEmptyRect);
    EXPECT_EQ(a->renderArea, OV::Image::kEmptyRect);
    EXPECT_EQ(a->modeOverride, -1);
    EXPECT_EQ(a->areaMode, 0);
    EXPECT_EQ(a->memoryEstimate, 0u);
    EXPECT_EQ(a->useCount, 0u);
    EXPECT_FALSE(a->cachedOutput.holdsImage());
    EXPECT_TRUE(a->program.empty());
}

TEST(Links, OperationsKeepBothEndsInStep) {
    Graph g;
    Node* a = g.node("a");
    Node* b = g.node("b");
    Node* c = g.node("c", {a, b, a});
    Node* d = g.node("d", {c});
    Node* e = g.node("e", {c, c});

    // Both occurrences of a in c's inputs go, not just the first.
    OV::Image::unlinkConsumer(a, c);
    EXPECT_EQ(c->inputs, (std::vector<Node*>{b}));
    EXPECT_TRUE(a->consumers.empty());
    EXPECT_TRUE(linksConsistent(g.nodes()));

    Node* f = g.node("f", {b});
    OV::Image::replaceNode(f, c);  // d and e now read f; c keeps its inputs
    EXPECT_EQ(d->inputs, (std::vector<Node*>{f}));
    EXPECT_EQ(e->inputs, (std::vector<Node*>{f, f}));
    // f had no consumers before, so its list is exactly c's former one, with e twice.
    EXPECT_EQ(f->consumers, (std::vector<Node*>{d, e, e}));
    EXPECT_TRUE(c->consumers.empty());
    EXPECT_EQ(c->inputs, (std::vector<Node*>{b}));
    EXPECT_TRUE(linksConsistent(g.nodes()));

    OV::Image::disconnectInputs(c);
    EXPECT_TRUE(c->inputs.empty());
    // Only c's entry leaves b's consumer list; f's link to b stays.
    EXPECT_EQ(b->consumers, (std::vector<Node*>{f}));
    EXPECT_TRUE(linksConsistent(g.nodes()));

    Node* h = g.node("h", {a, b});
    Node* i = g.node("i", {h});
    OV::Image::spliceInput(i, h);  // i takes over h's inputs
    EXPECT_EQ(i->inputs, (std::vector<Node*>{a, b}));
    EXPECT_TRUE(h->inputs.empty());
    EXPECT_TRUE(h->consumers.empty());
    EXPECT_TRUE(linksConsistent(g.nodes()));
}

// Sixty rounds of twelve nodes, each reading only earlier nodes so every graph starts acyclic;
// twenty random link operations follow, and consistency is checked after each so a failure names
// the step that broke it.
TEST(Links, RandomGraphsStayConsistent) {
    std::mt19937 rng(20261214);
    for (int round = 0; round < 60; ++round) {
        Graph g;
        std::vector<Node*> made;
        for (int n = 0; n < 12; ++n) {
            std::vector<Node*> ins;
            // The first node has nothing to read, so its input count is forced to zero; taking
            // rng() modulo an empty made.size() would divide by zero.
            const int count = made.empty() ? 0 : int(rng() % 4);
            for (int k = 0; k < count; ++k) ins.push_back(made[rng() % made.size()]);
            made.push_back(g.node("n" + std::to_string(n), ins));
        }
        for (int step = 0; step < 20; ++step) {
            Node* x = made[rng() % made.size()];
            Node* y = made[rng() % made.size()];
            switch (rng() % 4) {
            case 0: OV::Image::disconnectInputs(x); break;
            case 1:
                if (!x->consumers.empty()) OV::Image::unlinkConsumer(x, x->consumers[rng() % x->consumers.size()]);
                break;
            case 2:
                // Only below-to-above replacements keep the graph acyclic.
                if (std::find(made.begin(), made.end(), x) < std::find(made.begin(), made.end(), y))
                    OV::Image::replaceNode(x, y);
                break;
            default:
                // Splicing y's first input pulls that node's own inputs into y in its place.
                if (!y->inputs.empty()) OV::Image::spliceInput(y, y->inputs[0]);
                break;
            }
            ASSERT_TRUE(linksConsistent(g.nodes())) << "round " << round << " step " << step;
        }
    }
}

// ---- walkers ----

TEST(Walkers, VisitEachNodeOnceInTheirOrders) {
    // b feeds d twice and a feeds both b and c, so the walkers must skip repeats: the depth walk
    // takes the last input first, giving d, c, a, b, while the post-order walk yields inputs
    // before their consumers.
    Graph g;
    Node* a = g.node("a");
    Node* b = g.node("b", {a});
    Node* c = g.node("c", {a});
    Node* d = g.node("d", {b, c, b});
    std::vector<std::string> depth, post;
    for (OV::Image::GraphWalker<Node> w(d); w; w.advance()) depth.push_back(static_cast<TestNode*>(w.current())->id);
    // The last input is visited first.
    EXPECT_EQ(depth, (std::vector<std::string>{"d", "c", "a", "b"}));
    OV::Image::PostOrderWalker<Node> p(d);
    while (Node* n = p.next()) post.push_back(static_cast<TestNode*>(n)->id);
    EXPECT_EQ(post, (std::vector<std::string>{"a", "b", "c", "d"}));
    // The four distinct nodes give a total of 4; the second link from d to b adds nothing.
    EXPECT_EQ(d->totalWork(), 4u);
}

}  // namespace
}  // namespace graphtest
