// The rewriting passes (merge, pass-through, absorb, prune), the area
// requests and the memory estimate, on graphs of small named test filters.
#include "GraphTestSupport.h"

namespace graphtest {
namespace {

// The graph below the sink in post order: "L A(L) C(A,A) sink(C)".
std::string describe(Node* sink) {
    // Walks the graph in post order from the sink, so every input is written before its consumers.
    // Each node is written as its id followed by the ids of its inputs in brackets, and the nodes
    // are separated by single spaces.
    std::string text;
    OV::Image::PostOrderWalker<Node> walk(sink);
    // The sink is a plain Node and carries no id, so it is matched by pointer. Any other node that
    // is not a TestNode fails the dynamic_cast and shows as "?".
    const auto idOf = [sink](Node* n) -> std::string {
        if (n == sink) return "sink";
        auto* t = dynamic_cast<TestNode*>(n);
        return t ? t->id : "?";
    };
    while (Node* n = walk.next()) {
        if (!text.empty()) text += ' ';
        text += idOf(n);
        // Leaves are written as a bare id with no brackets.
        if (n->inputs.empty()) continue;
        text += '(';
        // A comma goes before every input except the first. An input listed twice is written
        // twice, which is how a merge shows up, as in C(A,A).
        for (std::size_t k = 0; k < n->inputs.size(); ++k) text += (k ? "," : "") + idOf(n->inputs[k]);
        text += ')';
    }
    return text;
}

// One case of the parameterized Simplify suite: its name, how to build its graph, and the text
// describe should give afterwards.
struct Scenario {
    const char* name;
    // Builds the graph and returns its last node.
    std::function<Node*(Graph&)> build;
    const char* after;  // the graph below the sink after simplifyGraph
};
// Found by gtest through argument-dependent lookup, so a failing case is printed by its name
// rather than as raw bytes.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

// What the simplifier asked of a node, by id, after the pass.
std::map<std::string, std::vector<std::string>> offersOf(const Graph& g) {
    // Uses static_cast, so it relies on every node of g being a TestNode. Nodes that were never
    // offered anything get no entry, which is why the tests check count() == 0.
    std::map<std::string, std::vector<std::string>> offers;
    for (Node* n : g.nodes()) {
        auto* t = static_cast<TestNode*>(n);
        for (Node* o : t->offered) offers[t->id].push_back(static_cast<TestNode*>(o)->id);
    }
    return offers;
}

// Unless a case sets them, nodes have kind "test" and tag 0. Two such nodes are then the same
// operation, and they merge when they read the same inputs in the same order.
const Scenario kScenarios[] = {
    {"DuplicateConsumersMergeIntoTheFirst",
     [](Graph& g) {
         Node* l = g.node("L");
         Node* a = g.node("A", {l});
         Node* b = g.node("B", {l});
         // A and B read only L and are the same operation, so B is merged into A and C's second
         // input becomes A.
         return g.node("C", {a, b});
     },
     "L A(L) C(A,A) sink(C)"},
    {"MergedNodeHandsOverItsConsumers",
     [](Graph& g) {
         Node* l = g.node("L");
         Node* a = g.node("A", {l});
         Node* b = g.node("B", {l});
         // X read B, so after the merge it reads A instead.
         Node* x = g.node("X", {b});
         return g.node("C", {a, x});
     },
     "L A(L) X(A) C(A,X) sink(C)"},
    {"MergesClimbFromTheLeaves",
     [](Graph& g) {
         Node* l = g.node("L");
         Node* a = g.node("A", {l});
         Node* b = g.node("B", {l});
         // Once B has merged into A, A2 and B2 both read A alone, so they merge in turn. Merging
         // therefore proceeds upward, one level after another.
         Node* a2 = g.node("A2", {a});
         Node* b2 = g.node("B2", {b});
         return g.node("C", {a2, b2});
     },
     "L A(L) A2(A) C(A2,A2) sink(C)"},
    {"InputsInAnotherOrderDoNotMerge",
     [](Graph& g) {
         Node* l = g.node("L");
         Node* m = g.node("M");
         Node* a = g.node("A", {l, m});
         // Inputs are compared by position, and (L,M) against (M,L) does not match.
         Node* b = g.node("B", {m, l});
         return g.node("C", {a, b});
     },
     "L M A(L,M) B(M,L) C(A,B) sink(C)"},
    {"AnotherOperationDoesNotMerge",
     [](Graph& g) {
         Node* l = g.node("L");
         Node* a = g.node("A", {l});
         auto* b = g.node("B", {l});
         // A different tag makes sameOperation false even though the kind and the inputs match.
         b->tag = 1;
         return g.node("C", {a, b});
     },
     "L A(L) B(L) C(A,B) sink(C)"},
    {"AnotherKindDoesNotMerge",
     [](Graph& g) {
         Node* l = g.node("L");
         Node* a = g.node("A", {l});
         // The kind is the node's name, so "other" fails sameKind.
         Node* b = g.node("B", {l}, nullptr, "other");
         return g.node("C", {a, b});
     },
     "L A(L) B(L) C(A,B) sink(C)"},
    {"ANodeTakingAnInputTwiceNeverMergesWithItself",
     [](Graph& g) {
         Node* l = g.node("L");
         // C's two inputs are the same node, and the expected text keeps C unchanged.
         return g.node("C", {l, l});
     },
     "L C(L,L) sink(C)"},
    {"PassThroughNodeIsReplacedByItsInput",
     [](Graph& g) {
         Node* l = g.node("L");
         Node* m = g.node("M");
         // passThrough is an index into P's inputs, and 1 selects L. M had only P as a consumer,
         // so it disappears from the graph along with P.
         auto* p = g.node("P", {m, l});
         p->passThrough = 1;
         return g.node("C", {p});
     },
     "L C(L) sink(C)"},
    {"LastNodePassingThroughMakesItsInputTheRoot",
     [](Graph& g) {
         Node* l = g.node("L");
         auto* p = g.node("P", {l});
         // Index 0 on both P and Q collapses the whole chain, and the sink then reads L directly.
         p->passThrough = 0;
         auto* q = g.node("Q", {p});
         q->passThrough = 0;
         return q;
     },
     "L sink(L)"},
    {"PassThroughRemovedWhileStillWaitingInTheWalk",
     [](Graph& g) {
         Node* l = g.node("L");
         auto* p1 = g.node("P1", {l});
         p1->passThrough = 0;
         auto* p2 = g.node("P2", {p1});
         p2->passThrough = 0;
         // P1 is an input of both R and P2, so the walk reaches it twice. Both pass-through nodes
         // vanish, leaving T and R reading L.
         Node* t = g.node("T", {p2}, nullptr, "other");
         return g.node("R", {p1, t}, nullptr, "root");
     },
     "L T(L) R(L,T) sink(R)"},
    {"AbsorbedInputIsSplicedOut",
     [](Graph& g) {
         Node* l = g.node("L");
         Node* a = g.node("A", {l});
         auto* b = g.node("B", {a});
         // Answering 1 to the offer of A splices A out, and B then reads A's input L.
         b->absorbAnswer = 1;
         return b;
     },
     "L B(L) sink(B)"},
    {"SharedInputIsNeverAbsorbed",
     [](Graph& g) {
         Node* l = g.node("L");
         // A feeds both B and C, so it is never offered to B even though B would accept it. Its
         // kind "shared" also keeps it apart from the other nodes.
         Node* a = g.node("A", {l}, nullptr, "shared");
         auto* b = g.node("B", {a});
         b->absorbAnswer = 1;
         // C has kind "other", so B and C do not merge even though both read only A.
         Node* c = g.node("C", {a}, nullptr, "other");
         return g.node("D", {b, c}, nullptr, "root");
     },
     "L A(L) B(A) C(A) D(B,C) sink(D)"},
    {"AbsorbingOneInputEndsTheOffers",
     [](Graph& g) {
         Node* l = g.node("L");
         Node* a = g.node("A", {l});
         Node* m = g.node("M");
         // After A is absorbed, the expected B(L) has M gone from B's inputs, and the test name
         // says no further offers follow.
         auto* b = g.node("B", {a, m}, nullptr, "other");
         b->absorbAnswer = 1;
         return b;
     },
     "L B(L) sink(B)"},
};

class Simplify : public ::testing::TestWithParam<Scenario> {};

TEST_P(Simplify, Scenario) {
    Graph g;
    Node* last = GetParam().build(g);
    // The sink lives on the stack and is not owned by g. The disconnectInputs at the end unlinks
    // it from its inputs before it goes out of scope.
    Node sink;
    OV::Image::linkInput(&sink, last);
    OV::Image::simplifyGraph(&sink);
    // The check covers every node g owns, including those that left the graph, plus the sink.
    std::vector<Node*> all = g.nodes();
    all.push_back(&sink);
    EXPECT_TRUE(linksConsistent(all));
    EXPECT_EQ(describe(&sink), GetParam().after);
    // Nodes that left the graph keep no links.
    for (Node* n : g.nodes()) {
        bool reached = false;
        // A node counts as reached if any step of a walk from the sink visits it.
        for (OV::Image::GraphWalker<Node> w(&sink); w; w.advance()) reached = reached || w.current() == n;
        if (!reached) {
            // The id is streamed so a failure names the node left dangling.
            EXPECT_TRUE(n->consumers.empty()) << static_cast<TestNode*>(n)->id;
        }
    }
    OV::Image::disconnectInputs(&sink);
}

INSTANTIATE_TEST_SUITE_P(Graph, Simplify, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimplifyOffers, AbsorbOffersFollowTheAnswers) {
    Graph g;
    Node* l = g.node("L");
    Node* m = g.node("M");
    auto* shared = g.node("S", {l}, nullptr, "s");
    // S, L and M each also feed another node, so none of them is offered to K, and K's default
    // answer of 0 never comes into play.
    auto* keep = g.node("K", {shared, l, m});       // 0: every input it alone consumes is offered
    auto* stop = g.node("T", {m, l}, nullptr, "t");  // 2: offers end at the first
    stop->absorbAnswer = 2;
    // W reads S, which also feeds K, so S is not offered to W.
    auto* twice = g.node("W", {shared}, nullptr, "w");  // two consumers: nothing offered
    // R lists W twice, so W has two consumer entries and is not offered. K and T have R as their
    // only consumer and are offered in input order. K's answer of 0 lets the offers go on to T.
    auto* root = g.node("R", {keep, stop, twice, twice}, nullptr, "r");
    Node sink;
    OV::Image::linkInput(&sink, root);
    OV::Image::simplifyGraph(&sink);
    const auto offers = offersOf(g);
    EXPECT_EQ(offers.count("K"), 0u);  // S, L and M all feed other nodes too
    EXPECT_EQ(offers.count("T"), 0u);
    EXPECT_EQ(offers.count("W"), 0u);
    EXPECT_EQ(offers.at("R"), (std::vector<std::string>{"K", "T"}));  // W feeds R twice
    OV::Image::disconnectInputs(&sink);
}

TEST(SimplifyOffers, SinkNeverMerges) {
    Graph g;
    Node* last = g.node("X");
    // A plain node with the sink's name and inputs: the sink must survive.
    auto* twin = g.add<Node>();
    OV::Image::linkInput(twin, last);
    Node sink;
    OV::Image::linkInput(&sink, last);
    OV::Image::simplifyGraph(&sink);
    EXPECT_EQ(sink.inputs, (std::vector<Node*>{last}));
    EXPECT_EQ(twin->inputs, (std::vector<Node*>{last}));
    OV::Image::disconnectInputs(&sink);
}

TEST(SimplifyOffers, PassThroughIndexOutsideTheInputsIsAnError) {
    Graph g;
    Node* l = g.node("L");
    auto* p = g.node("P", {l});
    // Index 3 lies outside P's single input. The test expects an OV::Exception and
    // still-consistent links after the throw.
    p->passThrough = 3;
    Node sink;
    OV::Image::linkInput(&sink, p);
    EXPECT_THROW(OV::Image::simplifyGraph(&sink), OV::Exception);
    EXPECT_TRUE(linksConsistent({l, p, &sink}));
    OV::Image::disconnectInputs(&sink);
}

TEST(Prune, DropsConsumersOutsideTheGraph) {
    Graph g;
    Node* l = g.node("L");
    Node* a = g.node("A", {l});
    // stray reads L twice and A once but cannot be reached from the sink.
    Node* stray = g.node("X", {l, a, l});
    Node sink;
    OV::Image::linkInput(&sink, a);
    OV::Image::pruneGraph(&sink);
    // Both of stray's entries are gone from L's consumers, and its own inputs are cleared.
    EXPECT_EQ(l->consumers, (std::vector<Node*>{a}));
    EXPECT_EQ(a->consumers, (std::vector<Node*>{&sink}));
    EXPECT_TRUE(stray->inputs.empty());
    EXPECT_TRUE(linksConsistent({l, a, stray, &sink}));
    OV::Image::disconnectInputs(&sink);
}

// ---- area requests ----

TEST(RequestArea, DiamondTakesTheUnionOfBothPaths) {
    Graph g;
    Node* l = g.node("L");
    Node* a = g.node("A", {l});
    auto* b = g.node("B", {l});
    b->grow = {2};
    // Rects are x0, y0, x1, y1. L gets the union of A's unchanged (0,0,10,10) and B's area grown
    // by 2 on every side, (-2,-2,12,12), which is (-2,-2,12,12).
    Node* c = g.node("C", {a, b});
    OV::Image::requestArea(c, Rect{0, 0, 10, 10});
    EXPECT_EQ(c->requestedArea, (Rect{0, 0, 10, 10}));
    EXPECT_EQ(a->requestedArea, (Rect{0, 0, 10, 10}));
    EXPECT_EQ(b->requestedArea, (Rect{0, 0, 10, 10}));
    EXPECT_EQ(l->requestedArea, (Rect{-2, -2, 12, 12}));

    // A larger request grows every area below; inputs get the whole grown area.
    OV::Image::requestArea(c, Rect{5, 5, 20, 12});
    EXPECT_EQ(c->requestedArea, (Rect{0, 0, 20, 12}));
    EXPECT_EQ(l->requestedArea, (Rect{-2, -2, 22, 14}));
}

TEST(RequestArea, ContainedRequestChangesNothingBelow) {
    Graph g;
    Node* l = g.node("L");
    Node* a = g.node("A", {l});
    OV::Image::requestArea(a, Rect{0, 0, 10, 10});
    // The second request (2,2,5,10) lies inside (0,0,10,10). A's area stays the same and its count
    // is reset to 0, while L keeps 7.
    l->useCount = 7;  // only a visit would reset it
    a->useCount = 3;
    OV::Image::requestArea(a, Rect{2, 2, 5, 10});
    EXPECT_EQ(a->requestedArea, (Rect{0, 0, 10, 10}));
    EXPECT_EQ(a->useCount, 0u);
    EXPECT_EQ(l->useCount, 7u);
}

TEST(RequestArea, EmptyRequestOnlyDropsTheCache) {
    // The reference host tracks allocations, and the final liveBlocks check shows that dropping
    // the cache freed the bitmap.
    RefHost::ReferenceHost ref;
    Host host{&ref, nullptr};
    Graph g;
    Node* l = g.node("L");
    Node* a = g.node("A", {l});
    OV::Image::requestArea(a, Rect{0, 0, 4, 4});
    auto* cached = new Layer(&host);
    cached->allocateBitmap(Rect{0, 0, 4, 4}, 8);
    a->cachedOutput.adoptLayer(cached, true);
    a->useCount = 2;
    l->useCount = 5;
    // One case is the library's empty rect, one has zero width (x0 == x1 == 3), and one has y1
    // below y0. Each must drop the cached image and reset A's count, while leaving A's area and
    // L's count alone.
    for (const Rect empty : {OV::Image::kEmptyRect, Rect{3, 3, 3, 9}, Rect{0, 5, 9, 1}}) {
        OV::Image::requestArea(a, empty);
        EXPECT_FALSE(a->cachedOutput.holdsImage());
        EXPECT_EQ(a->useCount, 0u);
        EXPECT_EQ(a->requestedArea, (Rect{0, 0, 4, 4}));
        EXPECT_EQ(l->useCount, 5u);
    }
    EXPECT_EQ(ref.memory().liveBlocks(), 0u);
}

// ---- memory estimate ----

int queryAnswer(void*, void*, std::int32_t what, void* value, std::size_t bytes) {
    // Answers only the memory-size query with an 8-byte buffer, writing 100000 and returning 1.
    // Every other query returns 0.
    if (what != OV::Image::kQueryMemorySize || bytes != sizeof(std::int64_t)) return 0;
    const std::int64_t answer = 100000;
    std::memcpy(value, &answer, sizeof answer);
    return 1;
}

TEST(EstimateMemory, ChainWorkedExample) {
    Graph g;
    Node* leaf = g.node("L");
    Node* a = g.node("A", {leaf});
    Node* b = g.node("B", {a});
    OV::Image::requestArea(b, Rect{0, 0, 100, 100});
    const OV::Image::PixelFormat u8x4;  // 4 channels of 8 bits
    std::vector<std::uint64_t> estimates;
    OV::Image::PostOrderWalker<Node> walk(b);
    while (Node* n = walk.next()) {
        // Post order stores each input's estimate before its consumer is estimated, since the
        // consumer's estimate reads the stored values of its inputs.
        n->memoryEstimate = OV::Image::estimateMemory(n, nullptr, u8x4);
        estimates.push_back(n->memoryEstimate);
    }
    // Each 100 by 100 area at 4 bytes a pixel is 40000 bytes. L holds only its own output. A and B
    // each hold their own output beside one input's, which is 80000.
    EXPECT_EQ(estimates, (std::vector<std::uint64_t>{40000, 80000, 80000}));
    // Without context or budget the mode stays as it was.
    EXPECT_EQ(b->modeOverride, -1);

    // The budget sits one byte below B's 80000 estimate. Without a context the budget is
    // byteBudget, and exceeding it sets modeOverride to 0.
    b->byteBudget = 79999;
    EXPECT_EQ(OV::Image::memoryBudget(b, nullptr), 79999u);
    EXPECT_EQ(OV::Image::estimateMemory(b, nullptr, u8x4), 80000u);
    EXPECT_EQ(b->modeOverride, 0);

    OV::Image::GpuDeviceTable table;
    table.query = &queryAnswer;
    OV::Image::GpuContext context;
    context.table = &table;
    // The test expects half of the 100000 the query writes. Without a context or a byteBudget, the
    // budget is the largest uint64.
    EXPECT_EQ(OV::Image::memoryBudget(a, &context), 50000u);
    EXPECT_EQ(OV::Image::memoryBudget(a, nullptr), ~std::uint64_t(0));
    // A's 80000 estimate exceeds the 50000 budget, so its override becomes 0.
    OV::Image::estimateMemory(a, &context, u8x4);
    EXPECT_EQ(a->modeOverride, 0);
}

TEST(EstimateMemory, InputsCountInRenderOrder) {
    Graph g;
    Node* small = g.node("S");
    Node* big = g.node("B");
    auto* top = g.node("T", {small, big});
    OV::Image::requestArea(small, Rect{0, 0, 10, 10});  // 400 bytes
    OV::Image::requestArea(big, Rect{0, 0, 20, 20});    // 1600 bytes
    // Set directly rather than through requestArea, so the areas requested above for S and B stay
    // as they are.
    top->requestedArea = Rect{0, 0, 20, 20};
    small->memoryEstimate = 5000;  // rendered first: 5000 + 1600 held by nobody yet
    big->memoryEstimate = 1600;
    // cost(S) = 5000 + 2000 - 400, cost(B) = 1600 + 2000 - 1600: S first.
    // peak = max(5000, 1600 + 400) = 5000; total = 1600 + 2000.
    EXPECT_EQ(OV::Image::estimateMemory(top, nullptr, OV::Image::PixelFormat{}), 5000u);
    // With S at 400, both render orders cost the same. The peak no longer exceeds the total of
    // 3600, so the total is the answer.
    small->memoryEstimate = 400;
    EXPECT_EQ(OV::Image::estimateMemory(top, nullptr, OV::Image::PixelFormat{}), 3600u);
}

}  // namespace
}  // namespace graphtest
