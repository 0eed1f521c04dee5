#pragma once
// Shared helpers of the graph tests: a reference host with a bound adapter,
// small named test filters that record what the graph asks of them, an
// owner for the nodes of one graph and the link-invariant check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/HostBitmap.h"
#include "host/ReferenceHost.h"
#include "fximage/FxPlugHost.h"
#include "tests/support/HostTestSupport.h"

namespace graphtest {

using OV::Image::Rect;
using Host = OV::Host::FxPlug::Host;
using Layer = OV::Host::FxPlug::Layer;
using Node = OV::Image::FilterBase<Host>;
using Ref = OV::Image::LayerRef<Layer>;

// What the test filters record, in call order ("A.prepare", "B.process").
struct CallLog {
    std::vector<std::string> calls;
    void add(const std::string& who, const char* what) { calls.push_back(who + "." + what); }
    std::size_t count(const std::string& entry) const {
        return std::size_t(std::count(calls.begin(), calls.end(), entry));
    }
};

// A test filter: its name is its kind; `tag` tells operations of one kind
// apart; the answers to the simplifier are set per node. Its processCPU
// fills the output with `value` plus the first byte of each input.
class TestNode : public Node {
public:
    TestNode(std::string id, std::vector<Node*> ins, CallLog* log = nullptr, std::string kind = "test")
        : id(std::move(id)), kind(std::move(kind)), log(log) {
        for (Node* in : ins) linkInput(in);
    }
    const char* name() const override { return kind.c_str(); }
    bool sameOperation(const Node* other) const override {
        const auto* o = dynamic_cast<const TestNode*>(other);
        return sameKind(other) && o && o->tag == tag;
    }
    int passThroughInput() const override { return passThrough; }
    int absorbInput(Node* input) override {
        offered.push_back(input);
        return absorbAnswer;
    }
    Rect inputArea(const Rect& area, int index) const override {
        Rect r = area;
        if (index < int(grow.size())) OV::Image::growRect(r, grow[std::size_t(index)], grow[std::size_t(index)]);
        return r;
    }
    std::uint64_t workUnits() const override { return units; }
    bool canRenderInPlace(int) const override { return inPlace; }
    void prepare(Host& host) override {
        if (log) log->add(id, "prepare");
        if (onPrepare) onPrepare(host);
    }
    void beginRender() override {
        if (log) log->add(id, "begin");
    }
    void processCPU(Host&, Layer& output, Layer* const* inputs) override {
        if (log) log->add(id, "process");
        ++processed;
        std::uint8_t v = value;
        for (std::size_t k = 0; k < this->inputs.size(); ++k) {
            const Rect& b = inputs[k]->bounds;
            v = std::uint8_t(v + *static_cast<std::uint8_t*>(pixelAddress(*inputs[k], b.x0, b.y0)));
        }
        clearLayerArea(output, output.bounds);
        for (std::int32_t y = output.bounds.y0; y < output.bounds.y1; ++y)
            for (std::int32_t x = output.bounds.x0; x < output.bounds.x1; ++x)
                *static_cast<std::uint8_t*>(pixelAddress(output, x, y)) = v;
    }

    std::string id;
    std::string kind;
    CallLog* log;
    int tag = 0;
    int passThrough = -1;
    int absorbAnswer = 0;
    std::vector<std::int32_t> grow;  // per input: how far inputArea grows the area
    std::uint64_t units = 1;
    bool inPlace = false;
    std::uint8_t value = 1;
    int processed = 0;
    std::vector<Node*> offered;
    std::function<void(Host&)> onPrepare;
};

// Owns the nodes of one graph and deletes them together.
class Graph : public testsupport::NodeOwner<Host> {
public:
    TestNode* node(const std::string& id, std::vector<Node*> ins = {}, CallLog* log = nullptr,
                   const std::string& kind = "test") {
        return add<TestNode>(id, std::move(ins), log, kind);
    }
};

// Every link is listed on both ends equally often.
inline ::testing::AssertionResult linksConsistent(const std::vector<Node*>& nodes) {
    std::set<Node*> all(nodes.begin(), nodes.end());
    for (Node* n : nodes) {
        for (Node* i : n->inputs) all.insert(i);
        for (Node* c : n->consumers) all.insert(c);
    }
    for (Node* a : all)
        for (Node* b : all) {
            const auto asConsumer = std::count(b->consumers.begin(), b->consumers.end(), a);
            const auto asInput = std::count(a->inputs.begin(), a->inputs.end(), b);
            if (asConsumer != asInput)
                return ::testing::AssertionFailure()
                       << "a node is listed " << asConsumer << " times among the consumers of its input but "
                       << asInput << " times among the inputs";
        }
    return ::testing::AssertionSuccess();
}

// A reference host and an adapter bound to it; nothing may leak.
class HostFixture : public ::testing::Test {
protected:
    void SetUp() override { ref.setNumberOfCores(4); }
    void TearDown() override {
        testsupport::expectNoLeaks(ref);
    }
    // A host bitmap (top-left origin) with bytes from f(x, y, byte).
    FxRef<RefHost::HostBitmap> bitmap(std::uint64_t w, std::uint64_t h, std::uint64_t depth = 8,
                                       std::uint64_t channelOrder = 0,
                                       std::function<std::uint8_t(std::uint64_t, std::uint64_t, std::uint64_t)> f = {}) {
        RefHost::BitmapSpec layout;
        layout.width = w;
        layout.height = h;
        layout.depth = depth;
        layout.channelOrder = channelOrder;
        layout.origin = kFxImageOriginTopLeft;
        auto b = RefHost::HostBitmap::make(layout);
        if (b) b->fill(f ? f : [](std::uint64_t, std::uint64_t, std::uint64_t) { return std::uint8_t(0); });
        return b;
    }

    RefHost::ReferenceHost ref;
    Host host{&ref, nullptr};
};

}  // namespace graphtest
