#pragma once
// The graph driver: rewrites a chain (merges duplicates, removes pass-through
// nodes, lets nodes absorb their inputs), prunes dead links, propagates the
// requested area back from the output, estimates memory and renders.
// Bodies live in GraphDriver.inl, instantiated once per host adapter.
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "image/FilterBase.h"

namespace OV::Image {

// Every node reachable through `inputs`, once each, depth first; the last
// input of a node is visited first. A walk may rewrite the current node's
// inputs before advancing: the walker pushes whatever inputs it has then.
template <class NodeT>
class GraphWalker {
public:
    explicit GraphWalker(NodeT* start) : current_(start) {
        if (start) met_.insert(start);
    }
    NodeT* current() const { return current_; }
    explicit operator bool() const { return current_ != nullptr; }
    // Makes `node` current (marked met) in place of the present one.
    void replaceCurrent(NodeT* node) {
        current_ = node;
        met_.insert(node);
    }
    bool met(const NodeT* node) const { return met_.count(const_cast<NodeT*>(node)) != 0; }
    void advance() {
        for (NodeT* input : current_->inputs)
            if (met_.insert(input).second) pending_.push_back(input);
        if (pending_.empty()) {
            current_ = nullptr;
            return;
        }
        current_ = pending_.back();
        pending_.pop_back();
    }

private:
    NodeT* current_;
    std::vector<NodeT*> pending_;
    std::unordered_set<NodeT*> met_;
};

// Every node reachable from the start, each once, after all of its inputs.
template <class NodeT>
class PostOrderWalker {
public:
    explicit PostOrderWalker(NodeT* start) {
        if (start) {
            stack_.push_back({start, 0});
            met_.insert(start);
        }
    }
    // The next node in post order, or null when the walk is over.
    NodeT* next() {
        while (!stack_.empty()) {
            auto& [node, index] = stack_.back();
            if (index < node->inputs.size()) {
                NodeT* input = node->inputs[index++];
                if (met_.insert(input).second) stack_.push_back({input, 0});
                continue;
            }
            NodeT* visited = node;
            stack_.pop_back();
            return visited;
        }
        return nullptr;
    }

private:
    std::vector<std::pair<NodeT*, std::size_t>> stack_;
    std::unordered_set<NodeT*> met_;
};

template <class HostT> void runGraph(FilterBase<HostT>* last, HostT& host, typename FilterBase<HostT>::Layer& out);
template <class HostT> void simplifyGraph(FilterBase<HostT>* sink);
template <class HostT> void pruneGraph(FilterBase<HostT>* sink);
template <class HostT> void requestArea(FilterBase<HostT>* node, const Rect& request);
template <class HostT> void renderGraph(FilterBase<HostT>* root, HostT& host, typename FilterBase<HostT>::Layer& out);
template <class HostT>
std::uint64_t estimateMemory(FilterBase<HostT>* node, GpuContext* context, const PixelFormat& format);
template <class HostT> std::uint64_t memoryBudget(const FilterBase<HostT>* node, GpuContext* context);
// Deletes every node (not unlinked first: the graph goes as a whole).
template <class HostT> void deleteFilters(std::vector<FilterBase<HostT>*>& owned);

}  // namespace OV::Image
