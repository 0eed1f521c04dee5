// The simplifier over chains of colour nodes: the folds it makes render what
// the chain rendered, and the folds that would change the curve are left.
#include <cmath>
#include <cstring>
#include <vector>

#include "OVCommon/OVBase/Layer.h"
#include "host/HostBitmap.h"
#include "host/ReferenceHost.h"
#include "tests/color/ColorFilterTestSupport.h"

namespace colourtest {
namespace {

using Layer = OV::Host::FxPlug::Layer;

constexpr std::uint64_t kRGBA = 0;

// A source leaf over a host image, then the colour nodes that a test adds.
struct Chain {
    explicit Chain(Layer* image) : source(g.own(new Leaf(image))) {}
    Node* last() const { return nodes.empty() ? static_cast<Node*>(source) : nodes.back(); }
    Balance* balance(const Levels& l) { return push(g.balance(last(), l)); }
    HSVCC* hsvcc(float hue, float sat, float value) { return push(g.hsvcc(last(), hue, sat, value)); }
    template <class T>
    T* push(T* node) {
        nodes.push_back(node);
        return node;
    }

    Graph g;
    Leaf* source;
    std::vector<Node*> nodes;
};

// The inputs from the chain's end back to its source, as the graph holds them.
std::vector<Node*> pathFrom(Node* node) {
    std::vector<Node*> path;
    while (node) {
        path.push_back(node);
        EXPECT_LE(node->inputs.size(), 1u);
        node = node->inputs.empty() ? nullptr : node->inputs[0];
    }
    return path;
}

// Simplifies behind a sink node, as the driver does, and lets the sink go.
void simplify(Node* last) {
    Node sink;
    OV::Image::linkInput(&sink, last);
    OV::Image::simplifyGraph(&sink);
    OV::Image::disconnectInputs(&sink);
}

class ColourSimplify : public ::testing::Test {
protected:
    void SetUp() override { ref.setNumberOfCores(4); }
    void TearDown() override {
        EXPECT_EQ(ref.memory().leakReport(), "");
        EXPECT_EQ(ref.memory().badFrees(), 0u);
    }

    FxRef<RefHost::HostBitmap> bitmap(std::uint64_t w, std::uint64_t h, std::uint64_t depth) {
        RefHost::BitmapSpec layout;
        layout.width = w;
        layout.height = h;
        layout.depth = depth;
        layout.channelOrder = kRGBA;
        layout.origin = kFxImageOriginTopLeft;
        auto b = RefHost::HostBitmap::make(layout);
        b->fill([](std::uint64_t x, std::uint64_t y, std::uint64_t i) {
            return std::uint8_t((x * 37 + y * 101 + i * 59 + (x * y) % 7) & 0xFF);
        });
        if (depth == 32)
            for (std::uint64_t yy = 0; yy < h; ++yy) {
                auto* row = reinterpret_cast<float*>(b->row(yy));
                for (std::uint64_t i = 0; i < w * 4; ++i) row[i] = float((i * 13 + yy * 29 + (i * yy) % 11) % 101) / 100.0f;
            }
        return b;
    }

    // Largest difference of two renders, in units of the sample type (1/255 for floats).
    static double largestDifference(const RefHost::HostBitmap& a, const RefHost::HostBitmap& b) {
        double worst = 0.0;
        for (std::uint64_t y = 0; y < a.height(); ++y) {
            if (a.depth() == 8) {
                for (std::uint64_t i = 0; i < a.packedRowBytes(); ++i)
                    worst = std::fmax(worst, std::fabs(double(a.row(y)[i]) - double(b.row(y)[i])));
            } else {
                const auto* fa = reinterpret_cast<const float*>(a.row(y));
                const auto* fb = reinterpret_cast<const float*>(b.row(y));
                for (std::uint64_t i = 0; i < a.width() * 4; ++i)
                    worst = std::fmax(worst, std::fabs(double(fa[i]) - double(fb[i])) * 255.0);
            }
        }
        return worst;
    }

    RefHost::ReferenceHost ref;
    Host host{&ref, nullptr};
};

// source -> balance -> balance -> HSVCC -> HSVCC, with folds that keep the curve.
void scenario(Chain& c) {
    // Offsets in sixteenths keep the 8-bit steps of the chain on whole units,
    // so the chain and the fold differ by rounding alone.
    c.balance({false, 0.0f, 1.0f, -0.0625f, 0.9375f, 1.0f});
    c.balance({true, 0.0f, 1.0f, -0.03125f, 0.96875f, 1.0f});
    c.hsvcc(0.3f, 0.8f, 0.9f);
    c.hsvcc(0.85f, 0.5f, 1.0f);  // the shifts sum past a full turn
}

TEST_F(ColourSimplify, FoldedChainRendersAsTheChainDid) {
    for (const std::uint64_t depth : {8u, 32u}) {
        SCOPED_TRACE(testing::Message() << "depth " << depth);
        // Whole groups of four pixels per row: the one-pixel HSV steps truncate,
        // so there each node of the chain may lose a unit where the fold loses one.
        auto src = bitmap(40, 29, depth);
        Layer image(&host, src.get());

        Chain whole(&image);
        scenario(whole);
        auto expected = bitmap(40, 29, depth);
        Layer wholeOut(&host, expected.get());
        OV::Image::renderGraph<Host>(whole.last(), host, wholeOut);  // not simplified

        Chain folded(&image);
        scenario(folded);
        auto got = bitmap(40, 29, depth);
        Layer foldedOut(&host, got.get());
        OV::Image::runGraph<Host>(folded.last(), host, foldedOut);

        // Each node took the one before it: HSVCC <- balance clamp <- source.
        const std::vector<Node*> path = pathFrom(folded.nodes[3]);
        ASSERT_EQ(path.size(), 3u);
        EXPECT_EQ(path[1], folded.nodes[1]);
        EXPECT_EQ(path[2], folded.source);
        auto* b = static_cast<Balance*>(folded.nodes[1]);
        EXPECT_EQ(b->outLow, -0.09375f);
        EXPECT_EQ(b->outHigh, 0.90625f);
        auto* h = static_cast<HSVCC*>(folded.nodes[3]);
        EXPECT_NEAR(h->hueShift, 0.15f, 1e-6f);
        EXPECT_FLOAT_EQ(h->saturationFactor, 0.4f);
        EXPECT_FLOAT_EQ(h->valueFactor, 0.9f);

        EXPECT_LE(largestDifference(*got, *expected), 1.0);
    }
}

TEST_F(ColourSimplify, FoldsThatWouldChangeTheCurveAreLeft) {
    struct Case {
        const char* why;
        void (*build)(Chain&);
    };
    const Case cases[] = {
        {"plain balance into a gamma node",
         [](Chain& c) {
             c.balance({false, 0.0f, 1.0f, 0.1f, 0.9f, 1.0f});
             c.balance({false, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f});
         }},
        {"the floor at 0 of a falling input",
         [](Chain& c) {
             c.balance({false, 0.5f, 1.0f, 0.0f, 1.0f, 1.0f});
             c.balance({true, 0.0f, 1.0f, 0.2f, 1.0f, 1.0f});
         }},
        {"the ceiling of 8-bit samples",
         [](Chain& c) {
             c.balance({false, 0.0f, 0.5f, 0.0f, 1.0f, 1.0f});
             c.balance({false, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f});
         }},
        {"HSVCC after balance levels it would never render",
         [](Chain& c) {
             c.balance({false, 0.0f, 1.0f, 0.5f, 1.0f, 1.0f});
             c.hsvcc(0.0f, 0.0f, 1.0f);
         }},
        {"HSVCC after an HSVCC that brightens",
         [](Chain& c) {
             c.hsvcc(0.25f, 0.5f, 2.0f);
             c.hsvcc(0.5f, 2.0f, 0.25f);
         }},
        {"value scaling after an HSVCC",
         [](Chain& c) {
             c.hsvcc(0.25f, 0.5f, 0.5f);
             c.hsvcc(0.0f, 1.0f, 1.5f);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        auto src = bitmap(9, 7, 8);
        Layer image(&host, src.get());
        Chain c(&image);
        k.build(c);
        std::vector<float> before;
        for (Node* n : c.nodes) {
            auto* b = static_cast<Balance*>(n);
            before.insert(before.end(), {b->outLow, b->outHigh});
        }
        simplify(c.last());
        const std::vector<Node*> path = pathFrom(c.last());
        ASSERT_EQ(path.size(), c.nodes.size() + 1);
        for (std::size_t i = 0; i < c.nodes.size(); ++i) {
            EXPECT_EQ(path[i], c.nodes[c.nodes.size() - 1 - i]);
            auto* b = static_cast<Balance*>(c.nodes[i]);
            EXPECT_EQ(b->outLow, before[2 * i]);
            EXPECT_EQ(b->outHigh, before[2 * i + 1]);
        }
    }
}

TEST_F(ColourSimplify, DuplicatesMergeOnlyWhenEveryFieldMatches) {
    auto src = bitmap(4, 4, 8);
    Layer image(&host, src.get());
    Graph g;
    Leaf* leaf = g.own(new Leaf(&image));
    // Two gamma nodes on one input, equal but for gamma: both stay.
    Balance* g2 = g.balance(leaf, {false, 0.0f, 1.0f, 0.0f, 1.0f, 2.0f});
    Balance* g3 = g.balance(leaf, {false, 0.0f, 1.0f, 0.0f, 1.0f, 3.0f});
    // Two HSV nodes equal but for the hue shift: both stay.
    HSVCC* h1 = g.hsvcc(leaf, 0.1f, 0.5f, 1.0f);
    HSVCC* h2 = g.hsvcc(leaf, 0.2f, 0.5f, 1.0f);
    // Two equal HSV nodes: one goes.
    HSVCC* h3 = g.hsvcc(leaf, 0.1f, 0.5f, 1.0f);
    Node join;
    for (Node* n : std::vector<Node*>{g2, g3, h1, h2, h3}) OV::Image::linkInput(&join, n);
    Node sink;
    OV::Image::linkInput(&sink, &join);
    OV::Image::simplifyGraph(&sink);
    EXPECT_EQ(join.inputs, (std::vector<Node*>{g2, g3, h1, h2, h1}));
    EXPECT_TRUE(h3->inputs.empty());
    OV::Image::disconnectInputs(&sink);
    OV::Image::disconnectInputs(&join);
}

}  // namespace
}  // namespace colourtest
