#pragma once
// A filter whose work is a horizontal pass followed by a vertical pass, and
// that can hold both passes or, once split into two graph nodes, only one.
// Bodies live in GaussianBlurFilter.inl.
#include <atomic>
#include <cstdint>

#include "image/Filter.h"

namespace OV::Image {

template <class HostT> class GaussianBlurFilter;

// Owns a node together with every copy of the handle: copies add to a shared
// count atomically, and the release that brings it to 0 deletes the node.
template <class NodeT>
class CountedNode {
public:
    CountedNode() noexcept = default;
    CountedNode(const CountedNode& other) noexcept : node_(other.node_), count_(other.count_) {
        if (count_) count_->fetch_add(1, std::memory_order_seq_cst);
    }
    CountedNode& operator=(const CountedNode& other) noexcept {
        CountedNode copy(other);
        release();
        node_ = copy.node_;
        count_ = copy.count_;
        copy.node_ = nullptr;
        copy.count_ = nullptr;
        return *this;
    }
    ~CountedNode() { release(); }

    // Takes the node over with a count of 1, releasing what was held. When
    // the count cannot be made (std::bad_alloc) nothing changes and the node
    // stays the caller's.
    void reset(NodeT* node) {
        std::atomic<std::int32_t>* count = node ? new std::atomic<std::int32_t>(1) : nullptr;
        release();
        node_ = node;
        count_ = count;
    }
    void release() noexcept {
        if (count_ && count_->fetch_sub(1, std::memory_order_seq_cst) == 1) {
            delete node_;
            delete count_;
        }
        node_ = nullptr;
        count_ = nullptr;
    }

    NodeT* get() const noexcept { return node_; }
    NodeT* operator->() const noexcept { return node_; }
    explicit operator bool() const noexcept { return node_ != nullptr; }
    std::int32_t useCount() const noexcept { return count_ ? count_->load() : 0; }

private:
    NodeT* node_ = nullptr;
    std::atomic<std::int32_t>* count_ = nullptr;
};

// Which passes a separable node does.
enum PassState : std::int32_t {
    kBothPasses = 0,
    kHorizontalPass = 1,
    kVerticalPass = 2,
};

template <class HostT>
class FilterSeparable : public Filter<HostT> {
public:
    using typename FilterBase<HostT>::Layer;

    ~FilterSeparable() override;

    std::uint64_t workUnits() const override { return passState == kBothPasses ? 2 : 1; }
    bool canRenderInPlace(int) const override { return passState == kBothPasses; }
    // Row bands through renderBand, column bands through renderColumnBand,
    // or both around an intermediate image; level 0 of the host's progress
    // counts the passes.
    void processCPU(HostT& host, Layer& output, Layer* const* inputs) override;
    // The device passes: the one the state names, or both through a
    // temporary device image (no device layer in this build).
    void runKernel(HostT& host, GpuImage* output, void* const* inputs) override;

    virtual void renderColumnBand(const Rect& band, std::uint64_t threadNumber) = 0;
    virtual void runHorizontalKernel(HostT& host, GpuImage* output, void* outputObject, void* const* inputs) = 0;
    virtual void runVerticalKernel(HostT& host, GpuImage* output, void* outputObject, void* const* inputs) = 0;

    // Columns x0 + i*w/n up to x0 + (i+1)*w/n of the bounds, all rows.
    static Rect columnBandOf(const Rect& bounds, std::uint64_t index, std::uint64_t count);

    // The horizontal-pass node that prepare splits off; dies with this node.
    CountedNode<GaussianBlurFilter<HostT>> horizontalNode;
    std::int32_t passState = kBothPasses;

protected:
    FilterSeparable() = default;

private:
    static void columnWorker(std::uint64_t index, std::uint64_t count, std::uint64_t threadNumber, void* data);
};

}  // namespace OV::Image
