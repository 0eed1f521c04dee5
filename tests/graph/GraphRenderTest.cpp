// Rendering a graph on the processor: shared results, render order,
// in-place views and adoption, allocation counts, progress, cancel, and the
// clear and leaf filters.
#include <cstring>

#include "GraphTestSupport.h"

namespace graphtest {
namespace {

using Render = HostFixture;
using Leaf = OV::Image::FilterLayer<Host>;
using Clear = OV::Image::ClearFilter<Host>;
using Premult = OV::Image::PremultAlphaFilter<Host>;
using Unmult = OV::Image::UnmultAlphaFilter<Host>;

// Reads channel byte 0 of the pixel at (x, y); the tests check a node's summed value there.
std::uint8_t firstByte(const Layer& layer, std::int32_t x, std::int32_t y) {
    return *static_cast<const std::uint8_t*>(pixelAddress(layer, x, y));
}

// S feeds both A and B; its output is cached after the first consumer reads it and dropped after
// the second, so it is processed once while its use count reaches 2.
TEST_F(Render, SharedNodeRendersOnceAndDropsItsCache) {
    CallLog log;
    Graph g;
    auto* s = g.node("S", {}, &log);
    s->value = 5;
    auto* a = g.node("A", {s}, &log);
    auto* b = g.node("B", {s}, &log);
    b->tag = 1;  // not a duplicate of A
    b->value = 2;
    auto* c = g.node("C", {a, b}, &log);
    c->value = 0;
    auto target = bitmap(4, 4);
    Layer out(&host, target.get());
    OV::Image::runGraph<Host>(c, host, out);

    EXPECT_EQ(s->processed, 1);
    EXPECT_EQ(s->useCount, 2u);
    EXPECT_FALSE(s->cachedOutput.holdsImage());
    // With C's value 0 the output is A's 1 + 5 plus B's 2 + 5, which is 13.
    EXPECT_EQ(firstByte(out, 3, 3), (1 + 5) + (2 + 5));
    // Every node's step counted once; the total is the graph's work.
    EXPECT_EQ(host.progress[1]._d, 4u);
    EXPECT_EQ(host.progress[1]._n, 4u);
    EXPECT_EQ(log.count("S.prepare"), 1u);
    EXPECT_EQ(log.count("S.begin"), 1u);
    EXPECT_EQ(log.count("C.process"), 1u);
    // No node widens its request, so every render area equals the 4 × 4 target.
    for (Node* n : g.nodes()) EXPECT_EQ(n->renderArea, (Rect{0, 0, 4, 4}));
}

// Preparation runs from the root down and reaches N, which A inserted during its own prepare; N
// passes its input through, so the rewrite after preparation removes it again, N never begins or
// processes, and A reads L directly.
TEST_F(Render, NodesInsertedByPrepareArePreparedAndSimplified) {
    CallLog log;
    Graph g;
    auto* l = g.node("L", {}, &log);
    auto* a = g.node("A", {l}, &log);
    // A splits itself: a new node N goes between A and L; N passes through,
    // so the second rewrite removes it again before the render.
    a->onPrepare = [&g, &log, a](Host&) {
        // The id check keeps the split from happening when A's first input is no longer L.
        if (a->inputs.empty() || static_cast<TestNode*>(a->inputs[0])->id != "L") return;
        Node* below = a->inputs[0];
        OV::Image::unlinkConsumer(below, static_cast<Node*>(a));
        auto* n = g.node("N", {below}, &log);
        n->passThrough = 0;
        OV::Image::linkInput(static_cast<Node*>(a), static_cast<Node*>(n));
    };
    auto target = bitmap(2, 2);
    Layer out(&host, target.get());
    OV::Image::runGraph<Host>(a, host, out);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"A.prepare", "N.prepare", "L.prepare", "A.begin", "L.begin",
                                                   "L.process", "A.process"}));
    EXPECT_TRUE(linksConsistent(g.nodes()));
}

// A and B cost the same, so their branches render in input order; in the second graph B grows its
// request by 4, making its branch dearer, so L2 and B go first; C renders last in both.
TEST_F(Render, InputsRenderInDecreasingCostThenInInputOrder) {
    CallLog log;
    Graph g;
    auto* l1 = g.node("L1", {}, &log);
    auto* a = g.node("A", {l1}, &log);
    auto* l2 = g.node("L2", {}, &log);
    auto* b = g.node("B", {l2}, &log);
    auto* c = g.node("C", {a, b}, &log);
    auto target = bitmap(8, 8);
    Layer out(&host, target.get());
    OV::Image::runGraph<Host>(c, host, out);
    const auto processed = [](const CallLog& l) {
        std::vector<std::string> p;
        for (const std::string& call : l.calls)
            if (call.ends_with(".process")) p.push_back(call);
        return p;
    };
    EXPECT_EQ(processed(log), (std::vector<std::string>{"L1.process", "A.process", "L2.process", "B.process", "C.process"}));

    // B needs a wider area of its leaf: its branch costs more and goes first.
    CallLog log2;
    Graph g2;
    auto* m1 = g2.node("L1", {}, &log2);
    auto* a2 = g2.node("A", {m1}, &log2);
    auto* m2 = g2.node("L2", {}, &log2);
    auto* b2 = g2.node("B", {m2}, &log2);
    b2->grow = {4};
    auto* c2 = g2.node("C", {a2, b2}, &log2);
    // The same target is reused; only the processing order is checked.
    OV::Image::runGraph<Host>(c2, host, out);
    EXPECT_EQ(processed(log2), (std::vector<std::string>{"L2.process", "B.process", "L1.process", "A.process", "C.process"}));
}

// Every node in the chain works in place, so the leaf writes straight into the host output and
// each following node updates it there without allocating; the pixel ends as 7 + 1 + 1 + 1.
TEST_F(Render, PerPixelChainWritesIntoTheHostOutputWithoutAllocating) {
    Graph g;
    auto* l = g.node("L");
    l->value = 7;
    l->inPlace = true;
    Node* last = l;
    for (const char* id : {"A", "B", "C"}) {
        auto* n = g.node(id, {last});
        n->inPlace = true;
        last = n;
    }
    auto target = bitmap(16, 9);
    Layer out(&host, target.get());
    const std::uint64_t before = ref.memory().allocationCount();
    OV::Image::runGraph<Host>(last, host, out);
    EXPECT_EQ(ref.memory().allocationCount(), before);
    EXPECT_EQ(firstByte(out, 15, 8), 7 + 1 + 1 + 1);
}

// The leaf is a view of the host input, and both alpha filters write into the host output without
// a buffer of their own.
TEST_F(Render, AlphaChainOverTheHostInputAllocatesNothing) {
    // Alpha is 128 and each colour byte is at most 128, so every pixel is a valid premultiplied
    // value for the round trip.
    auto input = bitmap(33, 17, 8, 0, [](std::uint64_t x, std::uint64_t y, std::uint64_t b) {
        return std::uint8_t(b == 3 ? 128 : (x * 5 + y * 3) % 129);
    });
    auto target = bitmap(33, 17);
    Layer in(&host, input.get());
    Layer out(&host, target.get());
    Graph g;
    auto* leaf = g.add<Leaf>(&in);
    auto* un = g.add<Unmult>(leaf);
    auto* pre = g.add<Premult>(un);
    const std::uint64_t before = ref.memory().allocationCount();
    OV::Image::runGraph<Host>(pre, host, out);
    EXPECT_EQ(ref.memory().allocationCount(), before);
    int order[4];
    ASSERT_TRUE(layerChannelPermutation(out, order));
    for (std::int32_t y = 0; y < 17; ++y)
        for (std::int32_t x = 0; x < 33; ++x) {
            // The expected bytes come from the same per-pixel helpers applied in the same order,
            // with order[3] naming where alpha sits.
            std::uint8_t expected[4];
            OV::Image::unmultiplyPixelU8(static_cast<std::uint8_t*>(pixelAddress(in, x, y)), expected, order[3]);
            OV::Image::premultiplyPixelU8(expected, expected, order[3]);
            ASSERT_EQ(std::memcmp(pixelAddress(out, x, y), expected, 4), 0) << x << "," << y;
        }
}

TEST_F(Render, InputWithTwoConsumersIsNeverRenderedInPlace) {
    Graph g;
    auto* l = g.node("L");
    auto* a = g.node("A", {l});
    a->inPlace = true;
    auto* b = g.node("B", {l});
    b->inPlace = true;
    b->tag = 1;
    auto* c = g.node("C", {a, b});
    c->inPlace = true;
    auto target = bitmap(8, 8);
    Layer out(&host, target.get());
    const std::uint64_t before = ref.memory().allocationCount();
    OV::Image::runGraph<Host>(c, host, out);
    // L is shared: its own buffer; A gets a view of the output; B its own buffer.
    EXPECT_EQ(ref.memory().allocationCount() - before, 2u);
    // C adds its value 1 to A's 1 + 1 and B's 1 + 1, giving 5.
    EXPECT_EQ(firstByte(out, 0, 0), 1 + (1 + 1) + (1 + 1));
}

TEST_F(Render, AdoptionOnlyForAnInputOfTheSameArea) {
    // C is not in place, so B renders into a buffer of its own; A's buffer
    // becomes B's output only when both ask for the same area.
    const struct {
        std::int32_t grow;
        std::uint64_t allocations;
    } cases[] = {{0, 1}, {-1, 2}};
    for (const auto& c : cases) {
        Graph g;
        auto* a = g.node("A");
        a->value = 3;
        auto* b = g.node("B", {a});
        b->inPlace = true;
        b->grow = {c.grow};
        auto* root = g.node("C", {b});
        auto target = bitmap(6, 6);
        Layer out(&host, target.get());
        const std::uint64_t before = ref.memory().allocationCount();
        OV::Image::runGraph<Host>(root, host, out);
        EXPECT_EQ(ref.memory().allocationCount() - before, c.allocations) << "grow " << c.grow;
        // The root, B and A add 1, 1 and 3, so every pixel holds 5.
        EXPECT_EQ(firstByte(out, 5, 5), 1 + 1 + 3);
        if (c.grow < 0) {
            // Growing by -1 shrinks the 6 × 6 request by one on each side, to {1, 1, 5, 5}.
            EXPECT_EQ(a->requestedArea, (Rect{1, 1, 5, 5}));
        }
    }
}

// B shrinks its request by 2, so A renders {2, 2, 4, 4}, which lies inside the host output; A
// writes into a view of it, nothing is allocated, and (3, 3) holds 4 + 1.
TEST_F(Render, SmallerInputInsideAnOutputWithStorageGetsAView) {
    Graph g;
    auto* a = g.node("A");
    a->value = 4;
    auto* b = g.node("B", {a});
    b->inPlace = true;
    b->grow = {-2};
    auto target = bitmap(6, 6);
    Layer out(&host, target.get());
    const std::uint64_t before = ref.memory().allocationCount();
    OV::Image::runGraph<Host>(b, host, out);
    EXPECT_EQ(ref.memory().allocationCount(), before);
    EXPECT_EQ(firstByte(out, 3, 3), 4 + 1);
}

TEST_F(Render, ClearZeroFillsAndLeafCopiesTheOverlap) {
    // The target starts at 0xAB so that untouched bytes stand out.
    auto target = bitmap(8, 6, 8, 0, [](std::uint64_t, std::uint64_t, std::uint64_t) { return std::uint8_t(0xAB); });
    Layer out(&host, target.get());
    {
        Graph g;
        auto* clear = g.add<Clear>();
        // A clear has an infinite output area, so it zero-fills the whole target whatever its
        // size.
        EXPECT_EQ(clear->outputArea(), OV::Image::kInfiniteRect);
        OV::Image::runGraph<Host>(clear, host, out);
        for (std::int32_t y = 0; y < 6; ++y)
            for (std::int32_t x = 0; x < 8; ++x)
                for (int i = 0; i < 4; ++i)
                    ASSERT_EQ(static_cast<std::uint8_t*>(pixelAddress(out, x, y))[i], 0) << x << "," << y;
        EXPECT_EQ(host.progress[1]._d, 0u);  // a clear adds no work units
    }
    target->fill([](std::uint64_t, std::uint64_t, std::uint64_t) { return std::uint8_t(0xAB); });
    auto small = bitmap(3, 4, 8, 0, [](std::uint64_t x, std::uint64_t y, std::uint64_t b) {
        return std::uint8_t(1 + x * 16 + y * 4 + b);
    });
    Layer in(&host, small.get());
    {
        Graph g;
        auto* leaf = g.add<Leaf>(&in);
        // The leaf's area is its image's size; only that overlap is copied and the rest of the
        // target keeps 0xAB.
        EXPECT_EQ(leaf->outputArea(), (Rect{0, 0, 3, 4}));
        OV::Image::runGraph<Host>(leaf, host, out);
        for (std::int32_t y = 0; y < 6; ++y)
            for (std::int32_t x = 0; x < 8; ++x)
                for (int i = 0; i < 4; ++i) {
                    const std::uint8_t want = x < 3 && y < 4 ? std::uint8_t(1 + x * 16 + y * 4 + i) : 0xAB;
                    ASSERT_EQ(static_cast<std::uint8_t*>(pixelAddress(out, x, y))[i], want) << x << "," << y;
                }
    }
}

// Frames of a megabyte or more are cleared and copied across the host's
// workers (one dispatch each), with the same bytes on one core and several.
TEST_F(Render, BigClearAndLeafCopyRunOnTheWorkers) {
    // At depth 8 a pixel is 4 bytes, so the 700 × 400 input copies 1,120,000 bytes; at depth 32 it
    // is 16 bytes and 330 × 200 gives 1,056,000; both exceed 2^20.
    struct Size {
        std::uint64_t depth, kW, kH, kInW, kInH;  // the copy just over a megabyte
    };
    for (const Size& size : {Size{8, 760, 410, 700, 400}, Size{32, 380, 210, 330, 200}})
        for (const std::uint32_t cores : {1u, 5u}) {
            const auto [depth, kW, kH, kInW, kInH] = size;
            SCOPED_TRACE(::testing::Message() << "depth " << depth << ", " << cores << " cores");
            // Each size runs on one core and on five, expecting the same single dispatch and the
            // same bytes.
            ref.setNumberOfCores(cores);
            auto target = bitmap(kW, kH, depth, 0, [](std::uint64_t, std::uint64_t, std::uint64_t) { return std::uint8_t(0xAB); });
            auto input = bitmap(kInW, kInH, depth, 0, [](std::uint64_t x, std::uint64_t y, std::uint64_t b) {
                return std::uint8_t(x * 7 + y * 13 + b);
            });
            Layer out(&host, target.get());
            Layer in(&host, input.get());
            // Four channels at depth / 8 bytes each make depth / 2 bytes per pixel.
            const std::size_t pixel = depth / 2;
            const auto row = [&](Layer& l, std::int32_t y) { return static_cast<std::uint8_t*>(pixelAddress(l, 0, y)); };
            {
                Graph g;
                auto* clear = g.add<Clear>();
                const std::uint64_t before = ref.dispatches();
                OV::Image::runGraph<Host>(clear, host, out);
                EXPECT_EQ(ref.dispatches() - before, 1u);
                const std::vector<std::uint8_t> zero(kW * pixel, 0);
                for (std::int32_t y = 0; y < std::int32_t(kH); ++y) ASSERT_EQ(0, std::memcmp(row(out, y), zero.data(), zero.size())) << y;
            }
            // Refilled so the leaf copy can be told apart from the cleared bytes of the previous
            // render.
            target->fill([](std::uint64_t, std::uint64_t, std::uint64_t) { return std::uint8_t(0xAB); });
            {
                Graph g;
                auto* leaf = g.add<Leaf>(&in);
                const std::uint64_t before = ref.dispatches();
                OV::Image::runGraph<Host>(leaf, host, out);
                EXPECT_EQ(ref.dispatches() - before, 1u);
                // Rows inside the input must equal its rows; bytes right of it and rows below it
                // keep 0xAB.
                const std::vector<std::uint8_t> untouched((kW - kInW) * pixel, 0xAB), below(kW * pixel, 0xAB);
                for (std::int32_t y = 0; y < std::int32_t(kH); ++y) {
                    if (y < std::int32_t(kInH)) {
                        ASSERT_EQ(0, std::memcmp(row(out, y), row(in, y), kInW * pixel)) << y;
                        ASSERT_EQ(0, std::memcmp(row(out, y) + kInW * pixel, untouched.data(), untouched.size())) << y;
                    } else {
                        ASSERT_EQ(0, std::memcmp(row(out, y), below.data(), below.size())) << y;
                    }
                }
            }
        }
}

// The leaf lends A a view of the source image and A writes its result into the host output, so no
// buffer is allocated, the source keeps 40 and the output gets 41.
TEST_F(Render, LeafBelowANodeIsAViewAndTheAreaOnlyLeafIsNeverRendered) {
    auto input = bitmap(5, 5, 8, 0, [](std::uint64_t, std::uint64_t, std::uint64_t) { return std::uint8_t(40); });
    auto target = bitmap(5, 5);
    Layer in(&host, input.get());
    Layer out(&host, target.get());
    {
        Graph g;
        auto* leaf = g.add<Leaf>(&in);
        auto* a = g.node("A", {leaf});
        a->inPlace = true;  // a view of the source must never be written
        const std::uint64_t before = ref.memory().allocationCount();
        OV::Image::runGraph<Host>(a, host, out);
        EXPECT_EQ(ref.memory().allocationCount(), before);
        EXPECT_EQ(firstByte(out, 4, 4), 41);
        EXPECT_EQ(firstByte(in, 4, 4), 40);
    }
    {
        Graph g;
        // A leaf built from a bare rectangle has an area but no pixels: it takes part in area
        // requests, as A's grow of 2 widens {0, 0, 5, 5} to {-2, -2, 7, 7}, but rendering it
        // throws.
        auto* areaOnly = g.add<Leaf>(Rect{-3, -3, 30, 20});
        EXPECT_EQ(areaOnly->outputArea(), (Rect{-3, -3, 30, 20}));
        auto* a = g.node("A", {areaOnly});
        a->grow = {2};
        OV::Image::requestArea<Host>(a, Rect{0, 0, 5, 5});
        EXPECT_EQ(areaOnly->requestedArea, (Rect{-2, -2, 7, 7}));
        EXPECT_THROW(OV::Image::runGraph<Host>(areaOnly, host, out), OV::Exception);
    }
}

// The target has bounds but no bitmap, so the render throws before any node is processed, and A is
// left without consumers.
TEST_F(Render, OutputWithoutPixelsIsRefused) {
    Graph g;
    auto* a = g.node("A");
    Layer nothing(&host);
    nothing.bounds = Rect{0, 0, 4, 4};
    EXPECT_THROW(OV::Image::runGraph<Host>(a, host, nothing), OV::Exception);
    EXPECT_EQ(a->processed, 0);
    EXPECT_TRUE(a->consumers.empty());  // the sink went on the way out
}

// P names input 5 as its pass-through though it has only one input, so the rewrite throws; the
// sink must still be unlinked and the links left consistent.
TEST_F(Render, FailureInTheRewriteStillRemovesTheSink) {
    Graph g;
    auto* l = g.node("L");
    auto* p = g.node("P", {l});
    p->passThrough = 5;
    auto target = bitmap(2, 2);
    Layer out(&host, target.get());
    EXPECT_THROW(OV::Image::runGraph<Host>(p, host, out), OV::Exception);
    EXPECT_TRUE(p->consumers.empty());
    EXPECT_TRUE(linksConsistent(g.nodes()));
}

// Each round cancels at progress report k, raising k until a render finishes; every cancelled
// round must free all its blocks, including the cached buffer of un, which has two consumers.
TEST_F(Render, CancelAtEachReportEndsTheRenderAndLeaksNothing) {
    auto input = bitmap(24, 80, 8, 0, [](std::uint64_t x, std::uint64_t y, std::uint64_t b) {
        return std::uint8_t(b == 3 ? 200 : x + y);
    });
    auto target = bitmap(24, 80);
    Layer in(&host, input.get());
    Layer out(&host, target.get());
    host.threadCountOverride = 3;
    bool finished = false;
    int cancels = 0;
    // The bound of 100 reports keeps the loop finite should no render finish.
    for (std::uint64_t k = 1; k < 100 && !finished; ++k) {
        ref.progress().reset();
        ref.progress().cancelAtReport(k);
        host.cancelled = false;
        // The host's cancel flag and progress are reset so each round counts reports from zero.
        host.progress = {};
        {
            Graph g;
            auto* leaf = g.add<Leaf>(&in);
            auto* un = g.add<Unmult>(leaf);  // two consumers: its own buffer, held in the cache
            auto* pre = g.add<Premult>(un);
            auto* other = g.node("T", {un});
            auto* root = g.node("R", {pre, other});
            try {
                OV::Image::runGraph<Host>(root, host, out);
                finished = true;
            } catch (const OV::Interrupted&) {
                ++cancels;
            }
        }
        EXPECT_EQ(ref.memory().liveBlocks(), 0u) << "cancel at report " << k;
    }
    EXPECT_TRUE(finished);
    EXPECT_GE(cancels, 5);  // node steps and band rows both gave a report to cancel at
}

// With a 32-bit template, the lone node's output is allocated at that depth over exactly the
// requested area {2, 3, 6, 5}, and as its only holder the caller gets it exclusive.
TEST_F(Render, RenderCPUOfALoneNodeAllocatesFromTheTemplate) {
    Graph g;
    auto* a = g.node("A");
    a->value = 9;
    OV::Image::requestArea<Host>(a, Rect{2, 3, 6, 5});
    auto like = bitmap(1, 1, 32, 2);
    Layer templ(&host, like.get());
    // renderCPU counts one step of progress and _n may not pass _d, so the total is set to the
    // steps this call makes.
    host.progress[1]._d = 1;
    Ref out;
    bool exclusive = false;
    a->renderCPU(host, templ, out, exclusive);
    EXPECT_TRUE(exclusive);
    ASSERT_NE(out.layer, nullptr);
    EXPECT_EQ(out.layer->bounds, (Rect{2, 3, 6, 5}));  // the area keeps its origin
    EXPECT_EQ(out.layer->image->depth(), 32u);
    EXPECT_EQ(out.layer->pixelArea, OV::Image::kInfiniteRect);  // outputArea of a node without inputs
    EXPECT_EQ(firstByte(*out.layer, 5, 4), 9);
    EXPECT_EQ(host.progress[1]._n, 1u);

    // Nothing requested: nothing to process, but the step still counts.
    auto* idle = g.node("I");
    Ref nothing;
    // Raising the total to 2 leaves room for the idle node's step.
    host.progress[1]._d = 2;
    idle->renderCPU(host, templ, nothing, exclusive);
    EXPECT_EQ(idle->processed, 0);
    EXPECT_EQ(host.progress[1]._n, 2u);
}

// S has two consumers, so the first renderCPU caches its output and marks it non-exclusive; the
// second call either copies the cache's overlap into its own storage or, given none, shares the
// cached layer, and either way S is processed once and the cache is dropped.
TEST_F(Render, SecondConsumerCopiesIntoItsStorageOrSharesTheCache) {
    for (const bool ownStorage : {true, false}) {
        Graph g;
        auto* s = g.node("S");
        s->value = 6;
        g.node("A", {s});
        g.node("B", {s}, nullptr, "other");
        OV::Image::requestArea<Host>(s, Rect{0, 0, 3, 3});
        auto like = bitmap(1, 1);
        Layer templ(&host, like.get());
        host.progress[1] = {};
        host.progress[1]._d = 1;
        Ref first, second;
        bool exclusive = true;
        s->renderCPU(host, templ, first, exclusive);
        EXPECT_FALSE(exclusive);  // shared: nobody may write over it
        ASSERT_TRUE(s->cachedOutput.holdsImage());
        EXPECT_EQ(s->cachedOutput.layer, first.layer);
        if (ownStorage) {
            second.adoptLayer(new Layer(&host), true);
            // Storage {1, 1, 5, 5} overlaps the cached {0, 0, 3, 3} only in {1, 1, 3, 3}, so (2,
            // 2) gets 6 and (4, 4) keeps the cleared 0.
            second.layer->allocateBitmap(Rect{1, 1, 5, 5}, 8);
            clearLayerArea(*second.layer, second.layer->bounds);
        }
        s->renderCPU(host, templ, second, exclusive);
        EXPECT_FALSE(exclusive);
        EXPECT_EQ(s->processed, 1);
        EXPECT_EQ(s->useCount, 2u);
        EXPECT_FALSE(s->cachedOutput.holdsImage());
        if (ownStorage) {
            EXPECT_NE(second.layer, first.layer);
            EXPECT_EQ(firstByte(*second.layer, 2, 2), 6);  // the overlap was copied
            EXPECT_EQ(firstByte(*second.layer, 4, 4), 0);  // outside the cache: untouched
        } else {
            EXPECT_EQ(second.layer, first.layer);
        }
    }
}

// Without storage to fill, the leaf hands out a new layer whose pixels are the input's own, so
// addresses match, nothing is allocated and the result is not exclusive.
TEST_F(Render, LeafWithoutGivenStorageIsAViewOfItsImage) {
    auto input = bitmap(4, 4, 8, 0, [](std::uint64_t, std::uint64_t, std::uint64_t) { return std::uint8_t(3); });
    Layer in(&host, input.get());
    Graph g;
    auto* leaf = g.add<Leaf>(&in);
    OV::Image::requestArea<Host>(leaf, Rect{0, 0, 4, 4});
    Ref out;
    bool exclusive = true;
    host.progress[1]._d = 1;
    leaf->renderCPU(host, in, out, exclusive);
    EXPECT_FALSE(exclusive);
    ASSERT_NE(out.layer, nullptr);
    EXPECT_NE(out.layer, &in);
    EXPECT_EQ(pixelAddress(*out.layer, 1, 2), pixelAddress(in, 1, 2));
    EXPECT_EQ(ref.memory().allocationCount(), 0u);
}

TEST_F(Render, ProgressPastItsTotalIsADebugAssertion) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Graph g;
    auto* a = g.node("A");
    auto like = bitmap(1, 1);
    Layer templ(&host, like.get());
    // With _d at 0, the single step renderCPU counts lifts _n to 1, which trips the assertion in
    // debug builds.
    host.progress[1]._d = 0;  // no render set the total up
    Ref out;
    bool exclusive = false;
    EXPECT_DEBUG_DEATH(a->renderCPU(host, templ, out, exclusive), "_n <= _d");
}

}  // namespace
}  // namespace graphtest
