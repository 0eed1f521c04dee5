// Bodies of the graph driver; included only by the translation unit that
// instantiates the graph for one host adapter.
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>

#include "image/Exception.h"
#include "image/FilterBase.inl"
#include "image/GraphDriver.h"

namespace OV::Image {

namespace graph_detail {

template <class HostT>
bool onlyConsumerIs(const FilterBase<HostT>* input, const FilterBase<HostT>* node) {
    return input->consumers.size() == 1 && input->consumers[0] == node;
}

// Phase 1: duplicate consumers of one node merge, from the leaves upward.
template <class HostT>
void mergeDuplicates(FilterBase<HostT>* sink) {
    using Node = FilterBase<HostT>;
    std::deque<Node*> queue;
    std::unordered_set<Node*> seen;
    for (GraphWalker<Node> walk(sink); walk; walk.advance())
        if (walk.current()->inputs.empty() && seen.insert(walk.current()).second) queue.push_back(walk.current());

    while (!queue.empty()) {
        Node* n = queue.front();
        queue.pop_front();
        for (std::size_t i = 0; i < n->consumers.size(); ++i) {
            Node* a = n->consumers[i];
            for (std::size_t j = i + 1; j < n->consumers.size();) {
                Node* b = n->consumers[j];
                // The sink is the driver's own node: it never merges.
                if (b == a || a == sink || b == sink || a->inputs != b->inputs || !a->sameOperation(b)) {
                    ++j;
                    continue;
                }
                replaceNode(a, b);
                disconnectInputs(b);  // also drops b from n's consumers
                j = i + 1;
            }
            if (seen.insert(a).second) queue.push_back(a);
        }
    }
}

// Phase 2: pass-through nodes go, and each node may absorb one input.
template <class HostT>
void removePassThroughAndAbsorb(FilterBase<HostT>* sink) {
    using Node = FilterBase<HostT>;
    for (GraphWalker<Node> walk(sink); walk; walk.advance()) {
        Node* n = walk.current();
        // A node still waiting in the walk may have been taken out by an
        // earlier pass-through; it has neither inputs nor consumers left.
        if (n != sink && n->consumers.empty()) continue;
        for (int k = n->passThroughInput(); k >= 0; k = n->passThroughInput()) {
            if (std::size_t(k) >= n->inputs.size())
                throw OV::Exception("simplifyGraph", std::string("the node \"") + n->name() +
                                                         "\" passes through input " + std::to_string(k) +
                                                         ", which it does not have");
            Node* x = n->inputs[std::size_t(k)];
            replaceNode(x, n);
            disconnectInputs(n);
            walk.replaceCurrent(x);
            n = x;
        }
        if (n->consumers.size() > 1) continue;
        for (std::size_t k = 0; k < n->inputs.size(); ++k) {
            Node* input = n->inputs[k];
            // An input that feeds another node too stays: splicing it out would
            // leave that node with an input that has no inputs.
            if (!onlyConsumerIs(input, n)) continue;
            const int answer = n->absorbInput(input);
            if (answer == 1) {
                spliceInput(n, input);
                break;
            }
            if (answer == 2) break;
        }
    }
}

template <class HostT>
struct SinkGuard {
    std::unique_ptr<FilterBase<HostT>> sink;
    ~SinkGuard() {
        if (sink) disconnectInputs(sink.get());
    }
};

}  // namespace graph_detail

template <class HostT>
void simplifyGraph(FilterBase<HostT>* sink) {
    graph_detail::mergeDuplicates(sink);
    graph_detail::removePassThroughAndAbsorb(sink);
}

template <class HostT>
void pruneGraph(FilterBase<HostT>* sink) {
    using Node = FilterBase<HostT>;
    std::vector<Node*> reachable;
    std::unordered_set<Node*> known;
    for (GraphWalker<Node> walk(sink); walk; walk.advance()) {
        reachable.push_back(walk.current());
        known.insert(walk.current());
    }
    for (Node* s : reachable) {
        for (std::size_t i = 0; i < s->consumers.size();) {
            Node* c = s->consumers[i];
            if (known.count(c))
                ++i;
            else
                unlinkConsumer(s, c);  // removes every occurrence: position i now holds the next one
        }
    }
}

template <class HostT>
void requestArea(FilterBase<HostT>* node, const Rect& request) {
    node->cachedOutput.release();
    node->useCount = 0;
    if (isEmpty(request)) return;
    if (!isEmpty(node->requestedArea) && containsRect(node->requestedArea, request)) return;
    if (isEmpty(node->requestedArea))
        node->requestedArea = request;
    else
        unionRect(node->requestedArea, request);
    for (std::size_t k = 0; k < node->inputs.size(); ++k)
        requestArea(node->inputs[k], node->inputArea(node->requestedArea, int(k)));
}

template <class HostT>
std::uint64_t memoryBudget(const FilterBase<HostT>* node, GpuContext* context) {
    if (node->byteBudget != 0) return node->byteBudget;
    if (context && context->table) {
        std::int64_t value = 0;
        if (OV::GPGPU::deviceQuery(*context, kQueryMemorySize, &value) > 0) return std::uint64_t(value) / 2;
    }
    return ~std::uint64_t(0);
}

template <class HostT>
std::uint64_t estimateMemory(FilterBase<HostT>* node, GpuContext* context, const PixelFormat& format) {
    const auto bytes = [&format](const Rect& r) { return std::uint64_t(byteSize(r, format)); };
    const std::size_t count = node->inputs.size();
    std::vector<std::uint64_t> own(count), costs(count);
    std::uint64_t sum = 0;
    for (std::size_t k = 0; k < count; ++k) {
        own[k] = bytes(node->inputs[k]->requestedArea);
        sum += own[k];
    }
    for (std::size_t k = 0; k < count; ++k) costs[k] = node->inputs[k]->memoryEstimate + sum - own[k];
    std::vector<std::size_t> order(count);
    for (std::size_t k = 0; k < count; ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return costs[a] > costs[b]; });

    std::uint64_t peak = 0, held = 0;
    for (const std::size_t k : order) {
        const std::uint64_t reach = node->inputs[k]->memoryEstimate + held;
        if (peak < reach) peak = reach;
        held += own[k];
    }
    const std::uint64_t total =
        bytes(node->requestedArea) + held + node->extraMemory(context, node->requestedArea, format);
    if (memoryBudget(node, context) < total) node->modeOverride = kModeProcessor;
    return peak < total ? total : peak;
}

template <class HostT>
void renderGraph(FilterBase<HostT>* root, HostT& host, typename FilterBase<HostT>::Layer& out) {
    using Node = FilterBase<HostT>;
    using HT = HostTraits<HostT>;
    const Rect& bounds = layerBounds(out);
    // Only pixels in memory can take a processor render; anything else would
    // be replaced by a bitmap the host never sees.
    if (!isEmpty(bounds) && pixelAddress(out, bounds.x0, bounds.y0) == nullptr)
        throw OV::Exception("renderGraph", "the output image has no pixels in memory");

    requestArea(root, bounds);
    for (GraphWalker<Node> walk(root); walk; walk.advance()) walk.current()->beginRender();
    for (GraphWalker<Node> walk(root); walk; walk.advance()) walk.current()->renderArea = root->requestedArea;
    const PixelFormat format = pixelFormatOf(out);
    PostOrderWalker<Node> post(root);
    while (Node* node = post.next()) {
        const std::uint64_t estimate = estimateMemory(node, nullptr, format);
        if (node->memoryEstimate < estimate) node->memoryEstimate = estimate;
    }
    auto& level1 = HT::progressLevel(host, 1);
    if (!level1.locked) {
        level1._n = 0;
        level1._d = root->totalWork();
        level1.units = 1;
    }
    typename Node::Ref target;
    target.adoptLayer(&out, false);  // borrowed: the host's layer is never deleted through it
    bool exclusive = false;
    root->renderCPU(host, out, target, exclusive);
}

template <class HostT>
void runGraph(FilterBase<HostT>* last, HostT& host, typename FilterBase<HostT>::Layer& out) {
    using Node = FilterBase<HostT>;
    Node* root = nullptr;
    {
        graph_detail::SinkGuard<HostT> guard;
        guard.sink = std::make_unique<Node>();
        Node* sink = guard.sink.get();
        linkInput(sink, last);
        simplifyGraph(sink);
        for (GraphWalker<Node> walk(sink); walk; walk.advance()) walk.current()->prepare(host);
        pruneGraph(sink);
        simplifyGraph(sink);
        pruneGraph(sink);
        root = sink->inputs.empty() ? nullptr : sink->inputs[0];
    }
    if (!root) throw OV::Exception("runGraph", "the graph has no node to render");
    renderGraph(root, host, out);
}

template <class HostT>
void deleteFilters(std::vector<FilterBase<HostT>*>& owned) {
    for (FilterBase<HostT>* node : owned) delete node;
    owned.clear();
    owned.shrink_to_fit();
}

}  // namespace OV::Image
