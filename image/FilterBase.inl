// Bodies of FilterBase; included only by the translation units that
// instantiate the graph for one host adapter (fximage/).
#include <algorithm>
#include <cassert>
#include <cstring>
#include <numeric>

#include "image/Exception.h"
#include "image/FilterBase.h"
#include "image/GraphDriver.h"

namespace OV::Image {

namespace graph_detail {
template <class T>
void eraseAll(std::vector<T*>& list, const T* value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

// ---- steps renderCPU and renderGPU share ----

inline constexpr std::size_t kNoInput = std::size_t(-1);

// A shared node renders for its first consumer; the others take the cache
// (copied when both sides hold storage, else shared). True when out was
// served from it.
template <class HostT>
bool takeCachedOutput(FilterBase<HostT>& node, typename FilterBase<HostT>::Ref& out, bool& exclusive) {
    if (node.consumers.size() < 2) return false;
    ++node.useCount;
    if (!node.cachedOutput.holdsImage()) return false;
    if (out.layer && node.cachedOutput.layer && layerHasStorage(*out.layer) &&
        layerHasStorage(*node.cachedOutput.layer))
        copyLayerOverlap(*out.layer, *node.cachedOutput.layer);
    else
        out.assign(node.cachedOutput);
    if (node.useCount >= node.consumers.size()) node.cachedOutput.release();
    exclusive = false;
    return true;
}

// Renders the inputs, each into a new slot through render(input, slot,
// inputExclusive), the costliest first: an input costs its own memory
// estimate plus the bytes of the other inputs' requested areas in `cost`'s
// channels and type (ties keep input order). One input may be chosen to
// hand its result to out: given a view of out to write into (the first that
// fits, when out has storage for the mode and, on the device, no GPU half),
// or, with the node's own requested area, its buffer may become out's. The
// chosen input's index when it rendered exclusively, else kNoInput.
template <class HostT, class Render>
std::size_t renderInputs(FilterBase<HostT>& node, HostT& host, GpuContext* context, ProcessingMode mode,
                         const PixelFormat& cost, typename FilterBase<HostT>::Ref& out,
                         std::vector<typename FilterBase<HostT>::Ref>& slots, Render&& render) {
    using HT = HostTraits<HostT>;
    const std::size_t count = node.inputs.size();
    std::vector<std::uint64_t> costs(count);
    {
        std::vector<std::uint64_t> bytes(count);
        std::uint64_t sum = 0;
        for (std::size_t k = 0; k < count; ++k) {
            bytes[k] = std::uint64_t(byteSize(node.inputs[k]->requestedArea, cost));
            sum += bytes[k];
        }
        for (std::size_t k = 0; k < count; ++k) costs[k] = node.inputs[k]->memoryEstimate + sum - bytes[k];
    }
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return costs[a] > costs[b]; });

    slots.resize(count);
    std::size_t chosen = kNoInput;
    bool viewGiven = false;
    for (const std::size_t k : order) {
        FilterBase<HostT>* input = node.inputs[k];
        slots[k].adoptLayer(HT::newLayer(host), true);
        if (chosen == kNoInput && !isEmpty(node.requestedArea) && !isEmpty(input->requestedArea) &&
            input->sourceLayer() == nullptr && node.canRenderInPlaceWith(context, int(k)) &&
            input->consumers.size() == 1 && !node.needsFormatConversion(out)) {
            if (!viewGiven && !(context && out.gpuImage) && hasStorageFor(out, mode) &&
                containsRect(node.requestedArea, input->requestedArea)) {
                // The input writes its result straight into this node's output.
                borrowLayerArea(*slots[k].layer, *out.layer, input->requestedArea);
                chosen = k;
                viewGiven = true;
            } else if (input->requestedArea == node.requestedArea) {
                chosen = k;  // its buffer may become this node's output
            }
        }
        bool inputExclusive = false;
        render(*input, slots[k], inputExclusive);
        if (chosen == k && !inputExclusive) chosen = kNoInput;
    }
    return chosen;
}

// Progress before a node's processing: level 0 reset unless locked (its lock
// cleared in any case), level 1's units the node's unless locked.
template <class HostT>
void beginNodeProgress(const FilterBase<HostT>& node, HostT& host) {
    using HT = HostTraits<HostT>;
    auto& level0 = HT::progressLevel(host, 0);
    if (!level0.locked) level0._n = level0._d = level0.units = 0;
    level0.locked = false;
    auto& level1 = HT::progressLevel(host, 1);
    if (!level1.locked) level1.units = node.workUnits();
}

// After a node's processing: a shared node keeps its output for its other
// consumers (nobody may write into it then); the node is reported done and
// its work units counted.
template <class HostT>
void finishNode(FilterBase<HostT>& node, HostT& host, typename FilterBase<HostT>::Ref& out, bool& exclusive) {
    using HT = HostTraits<HostT>;
    if (node.consumers.size() >= 2) {
        node.cachedOutput.assign(out);
        exclusive = false;
    }
    HT::updateProgress(host, 0, 1, 1);
    auto& level1 = HT::progressLevel(host, 1);
    level1._n += node.workUnits();
    // A count past its total is a bookkeeping slip, not a reason to fail a render.
    assert(level1._n <= level1._d && "_n <= _d");
}

}  // namespace graph_detail

// ---- link operations ----

template <class HostT>
void linkInput(FilterBase<HostT>* node, FilterBase<HostT>* input) {
    // Room in both lists first, so that a failure leaves neither half-linked.
    node->inputs.reserve(node->inputs.size() + 1);
    input->consumers.reserve(input->consumers.size() + 1);
    node->inputs.push_back(input);
    input->consumers.push_back(node);
}

template <class HostT>
void FilterBase<HostT>::linkInput(FilterBase* input) {
    OV::Image::linkInput(this, input);
}

template <class HostT>
void disconnectInputs(FilterBase<HostT>* node) {
    for (FilterBase<HostT>* input : node->inputs) graph_detail::eraseAll(input->consumers, node);
    node->inputs.clear();
}

template <class HostT>
void unlinkConsumer(FilterBase<HostT>* node, FilterBase<HostT>* consumer) {
    graph_detail::eraseAll(node->consumers, consumer);
    graph_detail::eraseAll(consumer->inputs, node);
}

template <class HostT>
void replaceNode(FilterBase<HostT>* kept, FilterBase<HostT>* old) {
    if (kept == old) return;
    kept->consumers.reserve(kept->consumers.size() + old->consumers.size());
    for (FilterBase<HostT>* consumer : old->consumers)
        std::replace(consumer->inputs.begin(), consumer->inputs.end(), old, kept);
    kept->consumers.insert(kept->consumers.end(), old->consumers.begin(), old->consumers.end());
    old->consumers.clear();
}

template <class HostT>
void spliceInput(FilterBase<HostT>* node, FilterBase<HostT>* absorbed) {
    const std::vector<FilterBase<HostT>*> taken = absorbed->inputs;
    disconnectInputs(node);
    node->inputs.reserve(taken.size());
    for (FilterBase<HostT>* input : taken) linkInput(node, input);
    disconnectInputs(absorbed);
}

// ---- virtual defaults ----

template <class HostT>
FilterBase<HostT>::~FilterBase() {
    releaseProgramHandle(program);
}

template <class HostT>
const char* FilterBase<HostT>::name() const { return ""; }

template <class HostT>
std::string FilterBase<HostT>::kernelName() const { return std::string(name()); }

template <class HostT>
Rect FilterBase<HostT>::outputArea() const {
    return inputs.empty() ? kInfiniteRect : inputs[0]->outputArea();
}

template <class HostT>
std::string FilterBase<HostT>::areaFormula() const { return inputs.empty() ? "infinite" : "bounds1"; }

template <class HostT>
Rect FilterBase<HostT>::inputArea(const Rect& area, int) const { return area; }

template <class HostT>
std::uint64_t FilterBase<HostT>::workUnits() const { return 1; }

template <class HostT>
std::uint64_t FilterBase<HostT>::totalWork() const {
    std::uint64_t total = 0;
    for (GraphWalker<const FilterBase> walk(this); walk; walk.advance()) total += walk.current()->workUnits();
    return total;
}

template <class HostT>
int FilterBase<HostT>::absorbInput(FilterBase*) { return 0; }

template <class HostT>
bool FilterBase<HostT>::sameKind(const FilterBase* other) const {
    return std::strcmp(name(), other->name()) == 0;
}

template <class HostT>
bool FilterBase<HostT>::sameOperation(const FilterBase* other) const { return sameKind(other); }

template <class HostT>
int FilterBase<HostT>::passThroughInput() const { return -1; }

template <class HostT>
bool FilterBase<HostT>::mixesInputs() const { return false; }

template <class HostT>
int FilterBase<HostT>::kernelTraits() const { return 0; }

template <class HostT>
void FilterBase<HostT>::prepare(HostT&) {}

template <class HostT>
std::string FilterBase<HostT>::transformText(const std::string& text) const { return text; }

template <class HostT>
void FilterBase<HostT>::beginRender() {}

template <class HostT>
bool FilterBase<HostT>::needsFormatConversion(const Ref& ref) const {
    const PixelFormat format = pixelFormatOf(ref);
    return !(preferredFormat(format) == format);
}

template <class HostT>
void FilterBase<HostT>::allocateImage(Ref& ref, const Layer& like, const PixelFormat& format, const Rect& area) {
    using LT = LayerTraits<Layer>;
    if (!ref.layer) throw OV::Exception("allocateImage", "the reference has no layer to allocate into");
    // One float channel has the bytes of four 8-bit ones.
    if (format.channels == 1 && format.channelType == kChannelF32)
        LT::allocateBitmap(*ref.layer, area, 8);
    else
        LT::allocateBitmapLike(*ref.layer, like, area);
}

template <class HostT>
void FilterBase<HostT>::allocateOutput(Ref& out, const Layer& like, const Rect& area) {
    using LT = LayerTraits<Layer>;
    if (!out.layer) throw OV::Exception("allocateOutput", "the reference has no layer to allocate into");
    if (needsFormatConversion(out)) {
        PixelFormat format = preferredFormat(pixelFormatOf(out));
        if (format.channels == 1 && format.channelType == kChannelF32) {
            format.channels = 4;
            format.channelType = kChannelU8;
        }
        // A depth of 0 (a type outside the table) is refused by the layer.
        LT::allocateBitmap(*out.layer, area, std::uint64_t(8 * bytesPerChannel(format.channelType)));
    } else {
        LT::allocateBitmapLike(*out.layer, like, area);
    }
    LT::pixelArea(*out.layer) = outputArea();
}

template <class HostT>
PixelFormat FilterBase<HostT>::preferredFormat(const PixelFormat& format) const { return format; }

template <class HostT>
bool FilterBase<HostT>::prefersDeviceImage(GpuContext*) const { return false; }

template <class HostT>
bool FilterBase<HostT>::gpuEnabled(GpuContext* context) const {
    return context && context->table && context->enabled;
}

template <class HostT>
void FilterBase<HostT>::renderCPU(HostT& host, const Layer& like, Ref& out, bool& exclusive) {
    using HT = HostTraits<HostT>;
    exclusive = true;
    if (graph_detail::takeCachedOutput(*this, out, exclusive)) return;

    PixelFormat cost;
    cost.channels = 4;
    cost.channelType = kChannelU8;
    if (out.layer && layerHasStorage(*out.layer)) {
        const PixelFormat f = pixelFormatOf(*out.layer);
        cost.channels = f.channels;
        cost.channelType = f.channelType;
    }
    const std::size_t count = inputs.size();
    const ProcessingMode mode = processingMode(nullptr);
    std::vector<Ref> slots;
    const std::size_t chosen = graph_detail::renderInputs(
        *this, host, nullptr, mode, cost, out, slots,
        [&](FilterBase& input, Ref& slot, bool& inputExclusive) { input.renderCPU(host, like, slot, inputExclusive); });

    if (!hasStorageFor(out, mode)) {
        if (Layer* source = sourceLayer()) {
            // A view of the source: nothing to process, and nobody may write into it.
            if (!out.layer) out.adoptLayer(HT::newLayer(host), true);
            borrowLayerArea(*out.layer, *source, layerBounds(*source));
            exclusive = false;
        } else if (chosen != graph_detail::kNoInput) {
            out.assign(slots[chosen]);
        } else {
            if (!out.layer) out.adoptLayer(HT::newLayer(host), true);
            // Allocated as input 0 when it has storage, else as the render's template.
            const Layer* allocationModel =
                count > 0 && slots[0].layer && layerHasStorage(*slots[0].layer) ? slots[0].layer : &like;
            allocateOutput(out, *allocationModel, requestedArea);
        }
    }

    graph_detail::beginNodeProgress(*this, host);
    if (exclusive && out.layer && !isEmpty(layerBounds(*out.layer))) {
        std::vector<Layer*> inputLayers(count);
        for (std::size_t k = 0; k < count; ++k) inputLayers[k] = slots[k].layer;
        processCPU(host, *out.layer, count ? inputLayers.data() : nullptr);
    }
    graph_detail::finishNode(*this, host, out, exclusive);
}

template <class HostT>
bool FilterBase<HostT>::canRenderInPlace(int) const { return false; }

template <class HostT>
bool FilterBase<HostT>::canRenderInPlaceWith(GpuContext*, int index) const { return canRenderInPlace(index); }

template <class HostT>
typename FilterBase<HostT>::Layer* FilterBase<HostT>::sourceLayer() const { return nullptr; }

template <class HostT>
void FilterBase<HostT>::processCPU(HostT&, Layer&, Layer* const*) {}

template <class HostT>
bool FilterBase<HostT>::wantsBuildOptions() const { return true; }

template <class HostT>
KernelRecord FilterBase<HostT>::kernelSource(HostT&, GpuContext*, const PixelFormat&) { return KernelRecord{}; }

template <class HostT>
std::size_t FilterBase<HostT>::kernelArgCount() const { return 0; }

template <class HostT>
void FilterBase<HostT>::kernelArgs(KernelArgument*) {}

template <class HostT>
void FilterBase<HostT>::renderCustomGPU(HostT&, GpuContext*, GpuHost*, const Layer&, Ref&, Ref*) {}

template <class HostT>
std::uint64_t FilterBase<HostT>::extraMemory(GpuContext*, const Rect&, const PixelFormat&) const { return 0; }

}  // namespace OV::Image

// The device operations: renderGPU, compileKernel, runKernel, processingMode.
#include "image/GpuRender.inl"
