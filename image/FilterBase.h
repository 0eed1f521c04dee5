#pragma once
// The node of the image-filter graph. Its virtual operations are the whole
// contract between a filter and the graph driver: area rules, merge rules for
// the simplifier, allocation, and rendering on the processor (the device
// slots keep their processor defaults; see GpuSeam.h).
//
// Links are plain pointers both ways and own nothing; whoever builds a graph
// owns its nodes. Every link operation keeps: A is in B's `consumers` exactly
// as often as B is in A's `inputs`.
//
// Member bodies live in FilterBase.inl, instantiated once per host adapter.
#include <cstdint>
#include <string>
#include <vector>

#include "image/GpuSeam.h"
#include "image/HostTraits.h"
#include "image/LayerRef.h"
#include "image/Rect.h"

namespace OV::Image {

template <class HostT>
class FilterBase {
public:
    using Host = HostT;
    using Layer = typename HostTraits<HostT>::Layer;
    using Ref = LayerRef<Layer>;

    FilterBase() = default;
    FilterBase(const FilterBase&) = delete;
    FilterBase& operator=(const FilterBase&) = delete;

    // ---- virtual operations, in slot order ----
    virtual ~FilterBase();
    virtual const char* name() const;
    virtual std::string kernelName() const;
    virtual Rect outputArea() const;
    virtual std::string areaFormula() const;
    virtual Rect inputArea(const Rect& area, int index) const;
    virtual std::uint64_t workUnits() const;
    virtual std::uint64_t totalWork() const;
    // 0 keep it and offer the next, 1 taken over (spliced out), 2 stop offering.
    virtual int absorbInput(FilterBase* input);
    virtual bool sameKind(const FilterBase* other) const;
    virtual bool sameOperation(const FilterBase* other) const;
    // Index of the input returned unchanged, or -1 when the node does work.
    virtual int passThroughInput() const;
    virtual bool mixesInputs() const;
    virtual int kernelTraits() const;
    virtual void prepare(HostT& host);
    virtual std::string transformText(const std::string& text) const;
    virtual void beginRender();
    virtual bool needsFormatConversion(const Ref& ref) const;
    virtual void allocateImage(Ref& ref, const Layer& like, const PixelFormat& format, const Rect& area);
    virtual void allocateOutput(Ref& out, const Layer& like, const Rect& area);
    virtual PixelFormat preferredFormat(const PixelFormat& format) const;
    virtual bool prefersDeviceImage(GpuContext* context) const;
    virtual bool gpuEnabled(GpuContext* context) const;
    virtual ProcessingMode processingMode(GpuContext* context) const;
    // exclusive: the caller alone holds the rendered pixels and may write them.
    virtual void renderCPU(HostT& host, const Layer& like, Ref& out, bool& exclusive);
    virtual void renderGPU(HostT& host, GpuContext* context, GpuHost* gpuHost, const Layer& like, Ref& out,
                           bool& exclusive);
    virtual bool canRenderInPlace(int index) const;
    virtual bool canRenderInPlaceWith(GpuContext* context, int index) const;
    virtual Layer* sourceLayer() const;
    // Called only with an exclusive output of non-empty bounds; `inputs` is
    // null for a node without inputs.
    virtual void processCPU(HostT& host, Layer& output, Layer* const* inputs);
    virtual bool wantsBuildOptions() const;
    virtual KernelRecord kernelSource(HostT& host, GpuContext* context, const PixelFormat& format);
    virtual void compileKernel(HostT& host, GpuContext* context, const PixelFormat& format);
    virtual void runKernel(HostT& host, GpuImage* output, void* const* inputs);
    virtual std::size_t kernelArgCount() const;
    virtual void kernelArgs(KernelArgument* args);
    // Mode 3: the filter renders on the device itself, from `slots` (one
    // result per input, in input order). `out` comes with whatever storage the
    // graph found for it (its consumer's, or an input's), which may be none
    // (no device object, no pixels in memory): the filter then allocates its
    // output itself, over its requestedArea. Storage `out` does bring must
    // receive the result.
    virtual void renderCustomGPU(HostT& host, GpuContext* context, GpuHost* gpuHost, const Layer& like, Ref& out,
                                 Ref* slots);
    virtual std::uint64_t extraMemory(GpuContext* context, const Rect& area, const PixelFormat& format) const;

    // ---- fields ----
    std::vector<FilterBase*> inputs;
    std::vector<FilterBase*> consumers;
    std::vector<FilterBase*> fusedNodes;
    std::vector<FilterBase*> spareNodes;
    std::string label;
    Rect requestedArea = kEmptyRect;
    Rect renderArea = kEmptyRect;
    std::uint64_t memoryEstimate = 0;
    std::uint64_t byteBudget = 0;
    Ref cachedOutput;
    Ref uploadRef;
    ProgramHandle program;
    std::uint64_t useCount = 0;
    std::int32_t modeOverride = -1;
    std::int32_t areaMode = 0;

protected:
    // Appends the input to `inputs` and this node to its `consumers`.
    void linkInput(FilterBase* input);
};

// ---- link operations ----
template <class HostT> void linkInput(FilterBase<HostT>* node, FilterBase<HostT>* input);
template <class HostT> void disconnectInputs(FilterBase<HostT>* node);
template <class HostT> void unlinkConsumer(FilterBase<HostT>* node, FilterBase<HostT>* consumer);
template <class HostT> void replaceNode(FilterBase<HostT>* kept, FilterBase<HostT>* old);
template <class HostT> void spliceInput(FilterBase<HostT>* node, FilterBase<HostT>* absorbed);

}  // namespace OV::Image
