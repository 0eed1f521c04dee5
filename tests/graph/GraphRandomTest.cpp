// Random graphs: the rewriting passes keep every link consistent, and a
// render agrees with a plain evaluation of the graph whatever the mix of
// shared nodes, pass-through nodes, in-place inputs and grown areas.
#include <random>

#include "GraphTestSupport.h"

namespace graphtest {
namespace {

// Random DAG: node i takes up to three inputs among the nodes before it.
// A node's operation is its tag: value tag + 1, and tag 3 passes input 0
// through, so that nodes the simplifier merges compute the same thing.
std::vector<TestNode*> randomGraph(Graph& g, std::mt19937& rng, int count, bool absorbing) {
    std::vector<TestNode*> made;
    for (int i = 0; i < count; ++i) {
        std::vector<Node*> ins;
        const int inputs = i == 0 ? 0 : int(rng() % 4);
        for (int k = 0; k < inputs; ++k) ins.push_back(made[rng() % made.size()]);
        TestNode* n = g.node("n" + std::to_string(i), ins);
        n->tag = int(rng() % 4);
        n->value = std::uint8_t(n->tag + 1);
        n->passThrough = n->tag == 3 && !ins.empty() ? 0 : -1;
        n->inPlace = rng() % 2 == 0;
        n->grow.assign(ins.size(), std::int32_t(rng() % 2));
        if (absorbing && n->passThrough < 0) n->absorbAnswer = int(rng() % 3);
        made.push_back(n);
    }
    return made;
}

// The value every pixel of a node's output holds.
std::uint8_t evaluate(const Node* node) {
    const auto* t = static_cast<const TestNode*>(node);
    if (t->passThrough >= 0) return evaluate(t->inputs[0]);
    std::uint8_t v = t->value;
    for (const Node* in : t->inputs) v = std::uint8_t(v + evaluate(in));
    return v;
}

TEST(RandomGraphs, RewritesKeepLinksConsistent) {
    std::mt19937 rng(61214);
    for (int round = 0; round < 200; ++round) {
        Graph g;
        const auto made = randomGraph(g, rng, 3 + int(rng() % 12), true);
        Node sink;
        OV::Image::linkInput(&sink, made.back());
        std::vector<Node*> all = g.nodes();
        all.push_back(&sink);
        OV::Image::simplifyGraph(&sink);
        ASSERT_TRUE(linksConsistent(all)) << "round " << round;
        OV::Image::pruneGraph(&sink);
        ASSERT_TRUE(linksConsistent(all)) << "round " << round;
        OV::Image::simplifyGraph(&sink);
        OV::Image::pruneGraph(&sink);
        ASSERT_TRUE(linksConsistent(all)) << "round " << round;
        ASSERT_EQ(sink.inputs.size(), 1u);
        // After pruning, every consumer of a reachable node is reachable.
        std::set<Node*> reached;
        for (OV::Image::GraphWalker<Node> w(&sink); w; w.advance()) reached.insert(w.current());
        for (Node* n : reached)
            for (Node* c : n->consumers) ASSERT_TRUE(reached.count(c)) << "round " << round;
        OV::Image::disconnectInputs(&sink);
    }
}

using RandomRender = HostFixture;

TEST_F(RandomRender, AgreesWithAPlainEvaluation) {
    std::mt19937 rng(1214);
    host.threadCountOverride = 2;
    for (int round = 0; round < 60; ++round) {
        auto target = bitmap(12, 9);
        Layer out(&host, target.get());
        std::uint8_t want = 0;
        {
            Graph g;
            const auto made = randomGraph(g, rng, 2 + int(rng() % 10), false);
            want = evaluate(made.back());
            OV::Image::runGraph<Host>(made.back(), host, out);
            ASSERT_TRUE(linksConsistent(g.nodes()));
            for (Node* n : g.nodes()) {
                // Every cache went with its last consumer.
                ASSERT_FALSE(n->cachedOutput.holdsImage()) << "round " << round;
                auto* t = static_cast<TestNode*>(n);
                ASSERT_LE(t->processed, 1) << "round " << round;
            }
            ASSERT_EQ(host.progress[1]._n, host.progress[1]._d);
        }
        for (std::int32_t y = 0; y < 9; ++y)
            for (std::int32_t x = 0; x < 12; ++x)
                ASSERT_EQ(*static_cast<std::uint8_t*>(pixelAddress(out, x, y)), want)
                    << "round " << round << " at " << x << "," << y;
        ASSERT_EQ(ref.memory().liveBlocks(), 0u) << "round " << round;
    }
}

}  // namespace
}  // namespace graphtest
