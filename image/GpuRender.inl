// Bodies of the GPU render mode's graph side; included at the end of
// FilterBase.inl (renderGPU takes the steps it shares with renderCPU from
// there) so that they are instantiated with the graph for one host adapter.
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "gpgpu/DeviceCalls.h"
#include "gpgpu/DeviceResources.h"
#include "gpgpu/GpuHost.h"
#include "gpgpu/ProgramCache.h"
#include "image/Exception.h"
#include "image/FilterBase.h"
#include "image/GpuRender.h"
#include "image/HostTraits.h"

namespace OV::Image {

namespace gpu_detail {

inline bool buffersOnly(const GpuContext& context) { return GPGPU::deviceQuery(context, kQueryBuffersOnly) == 1; }

// The host-memory description of a layer's pixels for a copy. The row
// direction is the frame's: `frame` is the render's template, whose origin
// every layer of the render shares in graph coordinates (bitmaps the plug-in
// allocates do not carry that origin themselves).
template <class LayerT>
GpuHostMemory describeLayer(const GpuContext& context, const LayerT& layer, const LayerT* frame, bool download,
                            const GpuImage* image, const char* where) {
    GpuHostMemory d;
    d.bounds = layerBounds(layer);
    d.format = deviceFormatOf(context, layer);
    if (download && image && image->format.channels == 1 && image->format.channelType == kChannelF32)
        d.format = image->format;
    void* origin = pixelAddress(layer, d.bounds.x0, d.bounds.y0);
    if (!origin) throw OV::Exception(where, "the layer has no pixels in memory");
    const std::int64_t rowBytes = layerRowBytes(layer);
    // The row-direction flag starts as the frame's (else the layer's) origin
    // flag and is toggled once when the address moves to the last row:
    // taking the frame's flags after the toggle would lose the direction.
    const LayerT& flagSource = frame ? *frame : layer;
    d.format.flags = pixelFormatOf(flagSource).flags;
    if (layerRowBytes(flagSource) < 0) d.format.flags ^= kFlagBottomRowFirst;
    d.address = origin;
    d.rowBytes = rowBytes;
    if (rowBytes < 0 && d.bounds.y1 > d.bounds.y0) {
        d.address = pixelAddress(layer, d.bounds.x0, d.bounds.y1 - 1);
        d.rowBytes = -rowBytes;
        d.format.flags ^= kFlagBottomRowFirst;
    }
    return d;
}

inline GpuImage* newGpuImage(GpuContext* context) {
    auto* image = new GpuImage;
    image->context = context;
    return image;
}

inline void* checkedObject(void* object, const char* where) {
    if (!object) throw OV::Exception(where, "the device made no image");
    return object;
}

// A device buffer over the area (entry 11), of renderGPU's own.
inline void* newBuffer(GpuContext* context, const Rect& area, const PixelFormat& format) {
    const GpuDeviceTable& table = GPGPU::deviceTable(context, "renderGPU");
    auto* create = GPGPU::need(table.createBuffer, "renderGPU", "create buffers");
    return checkedObject(create(context->device, context->queue, &area, &format, kCreateFlags), "renderGPU");
}

template <class HostT>
void downloadLayerAllocatedLike(FilterBase<HostT>& node, HostT& host, GpuContext* context, GpuHost* gpuHost,
                                const typename FilterBase<HostT>::Layer* allocateLike,
                                const typename FilterBase<HostT>::Layer* frame,
                                LayerRef<typename FilterBase<HostT>::Layer>& ref, bool force);

}  // namespace gpu_detail

template <class LayerT>
PixelFormat deviceFormatOf(const GpuContext& context, const LayerT& layer) {
    PixelFormat f = pixelFormatOf(layer);
    if (context.kernelSwizzle) {
        f.orderCode = 27;
        f.white = 0;
    }
    return f;
}

// ---- FilterBase's device operations ----

template <class HostT>
ProcessingMode FilterBase<HostT>::processingMode(GpuContext* context) const {
    if (!gpuEnabled(context) || !program.deviceProgram()) return kModeProcessor;
    const auto tooBig = [](const Rect& r, int limit) {
        return limit > 0 && (rectWidth(r) > limit || rectHeight(r) > limit);
    };
    if (tooBig(requestedArea, GPGPU::deviceQuery(*context, kQueryMaxOutputExtent))) return kModeProcessor;
    const int inputLimit = GPGPU::deviceQuery(*context, kQueryMaxInputExtent);
    for (const FilterBase* input : inputs)
        if (tooBig(input->requestedArea, inputLimit)) return kModeProcessor;
    return modeOverride < 0 ? kModeKernel : modeOverride;
}

template <class HostT>
void FilterBase<HostT>::compileKernel(HostT& host, GpuContext* context, const PixelFormat& format) {
    GPGPU::deviceTable(context, "compileKernel");
    KernelRecord record = kernelSource(host, context, format);
    if (!record.source.empty() && !record.chunks.empty()) return;
    if (GPGPU::findProgram(context, program, record.key, false)) return;
    KernelRecord copy = record;
    copy.defines.clear();
    copy.assembled.clear();
    GPGPU::setKernelDefines(copy, *context);
    const std::string source = GPGPU::kernelSourceText(copy);
    GPGPU::buildProgram(context, program, copy.key, source, copy.auxiliary, nullptr, wantsBuildOptions(), false,
                        false);
}

template <class HostT>
void FilterBase<HostT>::runKernel(HostT&, GpuImage* output, void* const* inputObjects) {
    if (!output) throw std::invalid_argument("runKernel: no output image");
    const GpuDeviceTable& table = GPGPU::deviceTable(output->context, "runKernel");
    const std::size_t n = kernelArgCount();
    std::vector<KernelArgument> args(n + 1);  // zeroed; the last ends the list
    if (n > 0) kernelArgs(args.data());
    args[n] = KernelArgument{};
    deviceRunKernel(&table, output->context->device, output->context->queue, program.deviceProgram(), output->area,
                    output->deviceObject, inputObjects, std::int32_t(inputs.size()), args.data());
}

namespace gpu_detail {

// The format a node works in on the device: out's device image's, else out's
// layer's, else the frame's.
template <class LayerT>
PixelFormat workingFormat(const GpuContext& context, const LayerRef<LayerT>& out, const LayerT& frame) {
    if (out.gpuImage && out.gpuImage->deviceObject) return out.gpuImage->format;
    if (out.layer && layerHasStorage(*out.layer)) return deviceFormatOf(context, *out.layer);
    if (layerHasStorage(frame)) return deviceFormatOf(context, frame);
    return kDefaultPixelFormat;
}

// The node's program object, compiled when it holds no device program.
template <class HostT>
void ensureProgram(FilterBase<HostT>& node, HostT& host, GpuContext* context, const PixelFormat& format) {
    ProgramHandle& program = node.program;
    if (program.empty()) adoptProgramHandle(program, new ProgramObject{context, nullptr}, true);
    if (!program.deviceProgram()) {
        program.object->context = context;
        node.compileKernel(host, context, format);
    }
}

// One node's renderGPU in its processing mode: what its steps share. `frame`
// is the render's template layer: every transfer is described in its row
// direction, and storage is made like it when no input gives a model.
template <class HostT>
class NodeRender {
public:
    using Node = FilterBase<HostT>;
    using Layer = typename Node::Layer;
    using Ref = typename Node::Ref;

    NodeRender(Node& node, HostT& host, GpuContext* context, GpuHost* gpuHost, const Layer& frame,
               const GpuDeviceTable& table, ProcessingMode mode)
        : node_(node), host_(host), context_(context), gpuHost_(gpuHost), frame_(frame), table_(table), mode_(mode) {}

    // The inputs into their slots (renderInputs, costs in the working
    // format); the input chosen to hand its storage to out, or kNoInput.
    std::size_t renderInputs(Ref& out, const PixelFormat& format) {
        PixelFormat cost;
        cost.channels = format.channels;
        cost.channelType = format.channelType;
        return graph_detail::renderInputs(node_, host_, context_, mode_, cost, out, slots_,
                                          [&](Node& input, Ref& slot, bool& inputExclusive) {
                                              input.renderGPU(host_, context_, gpuHost_, frame_, slot, inputExclusive);
                                          });
    }

    // A leaf's pixels into out. Storage out brings with it receives them
    // (a view or a wrap alone would leave it unwritten); without storage for
    // the mode, out becomes a view of a bitmap or a wrap of a texture, which
    // nobody may write. False when the leaf's kernel or processor step is
    // still to copy them.
    bool placeLeafPixels(Layer& source, Ref& out, bool& exclusive) {
        if (hasStorage(out)) {
            if (mode_ != kModeKernel || isTexture(&source)) return false;
            uploadLeafIntoDeviceObject(source, out);
        } else if (hasPixels(out.layer)) {
            copyLeafIntoPixels(source, out);
        } else {
            borrowLeaf(source, out);
            exclusive = false;
        }
        return true;
    }

    // Out holds what the node's mode writes: a device object for a kernel,
    // pixels in memory otherwise.
    bool hasStorage(const Ref& out) const { return hasStorageFor(out, mode_); }

    // Out without storage for the mode: the chosen input's, else new.
    void provideOutput(Ref& out, std::size_t chosen) {
        if (chosen != graph_detail::kNoInput && takeInputStorage(out, slots_[chosen])) return;
        allocateOutput(out);
    }

    // Two consumers share out: both halves exist before processing.
    void giveBothHalves(Ref& out) {
        if (!out.layer) out.adoptLayer(HostTraits<HostT>::newLayer(host_), true);
        if (!out.gpuImage) out.adoptGpu(newGpuImage(context_), true);
    }

    // A node of the filter's own GPU render allocates for itself: it renders
    // whenever it has an area, storage handed to it or not.
    bool hasArea(const Ref& out) const {
        return (out.layer && !isEmpty(layerBounds(*out.layer))) || (out.gpuImage && !isEmpty(out.gpuImage->area)) ||
               (mode_ == kModeCustomGPU && !isEmpty(node_.requestedArea));
    }

    void process(Ref& out) {
        if (mode_ == kModeCustomGPU)
            node_.renderCustomGPU(host_, context_, gpuHost_, frame_, out, slots_.data());
        else if (mode_ == kModeKernel)
            processOnDevice(out);
        else
            processOnProcessor(out);
    }

private:
    static bool hasDeviceObject(const Ref& ref) { return ref.gpuImage && ref.gpuImage->deviceObject; }
    static bool hasPixels(const Layer* layer) {
        if (!layer) return false;
        const Rect& b = layerBounds(*layer);
        return pixelAddress(*layer, b.x0, b.y0) != nullptr;
    }
    static bool isTexture(const Layer* layer) {
        std::uint32_t id = 0, target = 0;
        return layer && layerTextureName(*layer, id, target);
    }
    std::size_t inputCount() const { return node_.inputs.size(); }
    bool hasInputStorage() const { return inputCount() > 0 && slots_[0].layer && layerHasStorage(*slots_[0].layer); }
    // The layer new processor storage is made like: input 0's when it holds
    // storage, else the frame.
    const Layer& allocationModel() const { return hasInputStorage() ? *slots_[0].layer : frame_; }
    static void check(int answer, const char* refused) { GPGPU::checkDevice(answer, "renderGPU", refused); }
    void copyObject(void* from, const Rect& fromArea, void* to, const Rect& toArea) const {
        const GpuEndpoint source{from, nullptr}, destination{to, nullptr};
        check(GPGPU::need(table_.copy, "renderGPU", "copy")(context_->device, context_->queue, &fromArea, &toArea,
                                                            &source, &destination),
              "the device copy failed");
    }

    // ---- a leaf's pixels ----

    void uploadLeafIntoDeviceObject(Layer& source, Ref& out) {
        Ref pixels;
        pixels.adoptLayer(HostTraits<HostT>::newLayer(host_), true);
        borrowLayerArea(*pixels.layer, source, layerBounds(source));
        pixels.assignGpu(out);
        uploadLayer(node_, host_, context_, gpuHost_, &frame_, pixels, true);
    }
    void copyLeafIntoPixels(Layer& source, Ref& out) {
        if (isTexture(&source)) {
            out.assignGpu(wrapTextureLayer(node_, context_));
            downloadLayer(node_, host_, context_, gpuHost_, &frame_, out, true);
        } else {
            gpuHost_->beginCpuWork();
            node_.processCPU(host_, *out.layer, nullptr);
        }
    }
    void borrowLeaf(Layer& source, Ref& out) {
        if (isTexture(&source)) {
            out.releaseLayer();
            out.assignGpu(wrapTextureLayer(node_, context_));
        } else {
            if (!out.layer) out.adoptLayer(HostTraits<HostT>::newLayer(host_), true);
            borrowLayerArea(*out.layer, source, layerBounds(source));
        }
    }

    // ---- out's storage ----

    // A kernel takes an input's buffer only on a buffers-only device (after
    // uploading it); the processor steps take its pixels. False when out
    // cannot use the input's storage.
    bool takeInputStorage(Ref& out, Ref& slot) {
        if (mode_ == kModeKernel) {
            if (!buffersOnly(*context_)) return false;
            if (!hasDeviceObject(slot)) uploadLayer(node_, host_, context_, gpuHost_, &frame_, slot, false);
        } else if (!hasPixels(slot.layer)) {
            return false;
        }
        if (!hasDeviceObject(out) && hasDeviceObject(slot)) {
            out.assignGpu(slot);
            // The processor steps write the processor half: it comes along.
            if (mode_ != kModeKernel && !hasPixels(out.layer)) out.assignLayer(slot);
            return true;
        }
        if (!hasPixels(out.layer) && hasPixels(slot.layer)) {
            out.assignLayer(slot);
            return true;
        }
        return false;
    }

    // Over out's layer bounds when it holds storage, else the node's
    // requested area. Mode 3 allocates nothing: the filter does.
    void allocateOutput(Ref& out) {
        const bool outHasLayer = out.layer && layerHasStorage(*out.layer);
        const Rect area = outHasLayer ? layerBounds(*out.layer) : node_.requestedArea;
        if (mode_ == kModeKernel && !isEmpty(area)) {
            allocateDeviceOutput(out, area);
        } else if (mode_ != kModeCustomGPU) {
            // Also a kernel node asked for no pixels: as on the processor,
            // its layer stays without image and reads as transparent.
            if (!out.layer || isTexture(out.layer)) out.adoptLayer(HostTraits<HostT>::newLayer(host_), true);
            node_.allocateOutput(out, allocationModel(), node_.requestedArea);
        }
    }

    // A device image (entry 13) for a node that prefers one, else a buffer,
    // in input 0's format (else the frame's) as the node prefers it.
    void allocateDeviceOutput(Ref& out, const Rect& area) {
        gpuHost_->beginGpuWork();
        if (!out.gpuImage) out.adoptGpu(newGpuImage(context_), true);
        GpuImage& image = *out.gpuImage;
        image.context = context_;
        image.format = node_.preferredFormat(allocationFormat());
        image.area = area;
        if (node_.prefersDeviceImage(context_) && !buffersOnly(*context_)) {
            auto* create = GPGPU::need(table_.createImage, "renderGPU", "create images");
            image.deviceObject = checkedObject(
                create(context_->device, context_->queue, &image.area, &image.format, nullptr, kObjectNodeImage, 0),
                "renderGPU");
        } else {
            image.deviceObject = newBuffer(context_, image.area, image.format);
        }
    }
    PixelFormat allocationFormat() const {
        if (inputCount() > 0 && hasDeviceObject(slots_[0])) return slots_[0].gpuImage->format;
        if (hasInputStorage()) return deviceFormatOf(*context_, *slots_[0].layer);
        return layerHasStorage(frame_) ? deviceFormatOf(*context_, frame_) : kDefaultPixelFormat;
    }

    // ---- mode 1: the node's kernel ----

    void processOnDevice(Ref& out) {
        bool readsNothing = false;
        std::vector<void*> objects = uploadInputs(readsNothing);
        if (!hasDeviceObject(out)) throw OV::Exception("renderGPU", "the output has no device image");
        Ref temporary;
        GpuImage* target = writableTarget(*out.gpuImage, temporary);
        gpuHost_->beginGpuWork();
        Ref transparent;
        if (readsNothing) standInForMissingInputs(objects, *target, transparent);
        void* const* inputs = objects.empty() ? nullptr : objects.data();
        if (node_.fusedNodes.empty())
            node_.runKernel(host_, target, inputs);
        else
            runFusedKernel(node_, host_, target, inputs);
        if (target == out.gpuImage) {
            publishKernelOutput(out);
        } else {
            copyObject(target->deviceObject, target->area, out.gpuImage->deviceObject, out.gpuImage->area);
            temporary.release();
        }
    }

    // Every input's device object, uploaded when missing. An input asked for
    // no pixels has none to upload: its entry stays null and readsNothing is set.
    std::vector<void*> uploadInputs(bool& readsNothing) {
        std::vector<void*> objects(inputCount());
        for (std::size_t k = 0; k < objects.size(); ++k) {
            Ref& slot = slots_[k];
            if (!hasDeviceObject(slot)) {
                if (!hasPixels(slot.layer)) {
                    readsNothing = true;
                    continue;
                }
                uploadLayer(node_, host_, context_, gpuHost_, &frame_, slot, false);
            }
            objects[k] = slot.gpuImage->deviceObject;
        }
        return objects;
    }

    // An image a kernel cannot write (kind 4) is converted by command 5 when
    // the device can; if it still is one, the kernel writes a buffer held in
    // `temporary` instead. Questions are asked only where the answer decides
    // something, in this order.
    GpuImage* writableTarget(GpuImage& image, Ref& temporary) {
        if (node_.prefersDeviceImage(context_) || !needsConversion(image)) return &image;
        if (GPGPU::deviceQuery(*context_, kQueryCanConvertImage) > 0)
            check(GPGPU::need(table_.command, "renderGPU", "send commands")(context_->device, context_->queue,
                                                                            image.deviceObject, kCommandConvert),
                  "the device refused the conversion");
        if (objectKind(image.deviceObject) != kObjectNeedsConversion) return &image;
        // The buffer starts as the output's pixels: the whole of it is copied
        // back, and what the kernel leaves alone (a leaf smaller than the
        // output) must stay as it was.
        temporary.adoptGpu(new GpuImage{context_, nullptr, image.area, image.format}, true);
        temporary.gpuImage->deviceObject = newBuffer(context_, image.area, image.format);
        copyObject(image.deviceObject, image.area, temporary.gpuImage->deviceObject, image.area);
        return temporary.gpuImage;
    }
    bool needsConversion(const GpuImage& image) const {
        return objectKind(image.deviceObject) == kObjectNeedsConversion && !buffersOnly(*context_);
    }

    // Inputs without pixels read as transparent, as on the processor: one
    // buffer of zeros over the target's area, in the inputs' format, stands
    // in for them all (a kernel is never handed a missing image); held in
    // `transparent` until the launch is done.
    void standInForMissingInputs(std::vector<void*>& objects, const GpuImage& target, Ref& transparent) {
        PixelFormat format = layerHasStorage(frame_) ? deviceFormatOf(*context_, frame_) : target.format;
        for (std::size_t k = 0; k < objects.size(); ++k)
            if (objects[k]) {
                format = slots_[k].gpuImage->format;
                break;
            }
        transparent.adoptGpu(new GpuImage{context_, nullptr, target.area, format}, true);
        GpuImage& zeros = *transparent.gpuImage;
        zeros.deviceObject = newBuffer(context_, zeros.area, zeros.format);
        check(GPGPU::need(table_.clear, "renderGPU", "clear")(context_->device, context_->queue, zeros.deviceObject,
                                                              &zeros.area),
              "the device could not clear the image");
        for (void*& object : objects)
            if (!object) object = zeros.deviceObject;
    }

    // The kernel wrote out's own image: pixels out holds in memory receive
    // it; an image of a node that prefers them is marked written (command 4)
    // when it is of the kind that needs it.
    void publishKernelOutput(Ref& out) {
        GpuImage& image = *out.gpuImage;
        if (hasPixels(out.layer))
            downloadLayer(node_, host_, context_, gpuHost_, &frame_, out, true);
        else if (node_.prefersDeviceImage(context_) && needsConversion(image))
            check(GPGPU::need(table_.command, "renderGPU", "send commands")(context_->device, context_->queue,
                                                                            image.deviceObject, kCommandWritten),
                  "the device refused the command");
    }

    // ---- modes 0 and 2: the processor ----

    void processOnProcessor(Ref& out) {
        downloadInputs();
        if (mode_ == kModeProcessorAfterSync) {
            gpuHost_->beginGpuWork();
            check(GPGPU::need(table_.synchronise, "renderGPU", "synchronise")(context_->device, context_->queue),
                  "the device could not synchronise");
        } else {
            gpuHost_->beginCpuWork();
        }
        if (!out.layer || isEmpty(layerBounds(*out.layer)) || !hasPixels(out.layer))
            throw OV::Exception("renderGPU", "the output has no pixels in memory for the processor");
        std::vector<Layer*> inputLayers(inputCount());
        for (std::size_t k = 0; k < inputLayers.size(); ++k) inputLayers[k] = slots_[k].layer;
        node_.processCPU(host_, *out.layer, inputLayers.empty() ? nullptr : inputLayers.data());
        if (hasDeviceObject(out)) uploadLayer(node_, host_, context_, gpuHost_, &frame_, out, true);
    }

    // Inputs that have only a device object, into bitmaps over their area.
    void downloadInputs() {
        for (std::size_t k = 0; k < inputCount(); ++k) {
            Ref& slot = slots_[k];
            if (!hasDeviceObject(slot) || hasPixels(slot.layer)) continue;
            downloadLayerAllocatedLike(node_, host_, context_, gpuHost_, &allocationModel(), &frame_, slot, false);
            LayerTraits<Layer>::pixelArea(*slot.layer) = node_.inputs[k]->outputArea();
        }
    }

    Node& node_;
    HostT& host_;
    GpuContext* const context_;
    GpuHost* const gpuHost_;
    const Layer& frame_;
    const GpuDeviceTable& table_;
    const ProcessingMode mode_;
    std::vector<Ref> slots_;
};

}  // namespace gpu_detail

template <class HostT>
void FilterBase<HostT>::renderGPU(HostT& host, GpuContext* context, GpuHost* gpuHost, const Layer& like, Ref& out,
                                  bool& exclusive) {
    const GpuDeviceTable& table = GPGPU::deviceTable(context, "renderGPU");
    if (!gpuHost) throw std::invalid_argument("renderGPU: no GPU host");
    exclusive = true;
    gpuHost->beginNodeRender();
    if (graph_detail::takeCachedOutput(*this, out, exclusive)) return;

    const PixelFormat format = gpu_detail::workingFormat(*context, out, like);
    gpu_detail::ensureProgram(*this, host, context, format);
    // The mode once the program is known: without one the node renders on the processor.
    gpu_detail::NodeRender<HostT> render(*this, host, context, gpuHost, like, table, processingMode(context));
    const std::size_t chosen = render.renderInputs(out, format);

    bool leafPlaced = false;
    if (Layer* source = sourceLayer())
        leafPlaced = render.placeLeafPixels(*source, out, exclusive);
    else if (!render.hasStorage(out))
        render.provideOutput(out, chosen);
    if (consumers.size() >= 2) render.giveBothHalves(out);

    graph_detail::beginNodeProgress(*this, host);
    if (exclusive && !leafPlaced && render.hasArea(out)) render.process(out);
    graph_detail::finishNode(*this, host, out, exclusive);
}

template <class HostT>
void runFusedKernel(FilterBase<HostT>& node, HostT&, GpuImage* output, void* const* inputObjects) {
    if (!output) throw std::invalid_argument("runFusedKernel: no output image");
    const GpuDeviceTable& table = GPGPU::deviceTable(output->context, "runFusedKernel");
    std::vector<KernelArgument> list;
    std::deque<std::string> names;  // stable storage for the suffixed names
    const auto append = [&](FilterBase<HostT>& from, int position) {
        const std::size_t n = from.kernelArgCount();
        std::vector<KernelArgument> args(n);
        if (n > 0) from.kernelArgs(args.data());
        while (!args.empty() && args.back().valueCount == 0) args.pop_back();
        for (KernelArgument a : args) {
            if (position >= 0 && a.name) {
                names.push_back(std::string(a.name) + GPGPU::formatString("_%d", position));
                a.name = names.back().c_str();
            }
            list.push_back(a);
        }
    };
    append(node, -1);
    for (std::size_t i = 0; i < node.fusedNodes.size(); ++i)
        if (node.fusedNodes[i]) append(*node.fusedNodes[i], int(i));
    list.push_back(KernelArgument{});
    deviceRunKernel(&table, output->context->device, output->context->queue, node.program.deviceProgram(),
                    output->area, output->deviceObject, inputObjects, std::int32_t(node.inputs.size()),
                    list.data());
}

template <class HostT>
LayerRef<typename FilterBase<HostT>::Layer> wrapTextureLayer(FilterBase<HostT>& node, GpuContext* context) {
    using Layer = typename FilterBase<HostT>::Layer;
    const GpuDeviceTable& table = GPGPU::deviceTable(context, "wrapTextureLayer");
    const Layer* layer = node.sourceLayer();
    GpuTextureDesc texture;
    if (!layer || !layerTextureName(*layer, texture.textureId, texture.target))
        throw OV::Exception("wrapTextureLayer", "the node has no texture to wrap");
    LayerRef<Layer> ref;
    ref.adoptGpu(new GpuImage{context, nullptr, layerBounds(*layer), deviceFormatOf(*context, *layer)}, true);
    GpuImage& image = *ref.gpuImage;
    const Rect bounds = image.area;
    const PixelFormat format = image.format;
    if (GPGPU::deviceQuery(*context, kQueryWrapsTextures) == 1) {
        auto* create = GPGPU::need(table.createImage, "wrapTextureLayer", "create images");
        image.deviceObject = gpu_detail::checkedObject(
            create(context->device, context->queue, &bounds, &format, &texture, kObjectWrappedTexture, 0),
            "wrapTextureLayer");
        return ref;
    }
    // Through the interop table, called with the device and the interop device.
    const GpuDeviceTable& interop = GPGPU::interopTable(context, "wrapTextureLayer");
    void* const device = context->device;
    void* const other = context->interopDevice;
    auto* interopCreate = GPGPU::need(interop.createImage, "wrapTextureLayer", "create interop images");
    GPGPU::DeviceObjectHolder a(&interop, device, other,
                                gpu_detail::checkedObject(interopCreate(device, other, &bounds, &format, &texture,
                                                                        kObjectWrappedTexture, 0),
                                                          "wrapTextureLayer"));
    GPGPU::DeviceObjectHolder b(
        &interop, device, other,
        gpu_detail::checkedObject(interopCreate(device, other, &bounds, &format, nullptr, kObjectInterop, kCreateFlags),
                                  "wrapTextureLayer"));
    const GpuEndpoint from{a.object, nullptr}, to{b.object, nullptr};
    GPGPU::checkDevice(GPGPU::need(interop.copy, "wrapTextureLayer", "copy")(device, other, &bounds, &bounds, &from, &to),
                       "wrapTextureLayer", "the interop copy failed");
    GPGPU::checkDevice(
        GPGPU::need(interop.exportObject, "wrapTextureLayer", "export")(device, other, b.object, kObjectNodeImage, &texture),
        "wrapTextureLayer", "the interop export failed");
    GPGPU::checkDevice(GPGPU::need(interop.objectCommand, "wrapTextureLayer", "send commands")(
                           device, other, b.object, kCommandInteropFlush, 0, 0),
                       "wrapTextureLayer", "the interop command failed");
    auto* create = GPGPU::need(table.createImage, "wrapTextureLayer", "create images");
    GPGPU::DeviceObjectHolder c(&table, device, context->queue,
                                gpu_detail::checkedObject(create(device, context->queue, &bounds, &format, &texture,
                                                                 kObjectInterop, 0),
                                                          "wrapTextureLayer"));
    auto* buffer = GPGPU::need(table.createBuffer, "wrapTextureLayer", "create buffers");
    image.deviceObject = gpu_detail::checkedObject(
        buffer(device, context->queue, &bounds, &format, kCreateFlags), "wrapTextureLayer");
    const GpuEndpoint source{c.object, nullptr}, destination{image.deviceObject, nullptr};
    GPGPU::checkDevice(GPGPU::need(table.copy, "wrapTextureLayer", "copy")(device, context->queue, &bounds, &bounds,
                                                                           &source, &destination),
                       "wrapTextureLayer", "the device copy failed");
    c.release();
    b.release();
    a.release();
    return ref;
}

template <class HostT>
void uploadLayer(FilterBase<HostT>& node, HostT&, GpuContext* context, GpuHost* gpuHost,
                 const typename FilterBase<HostT>::Layer* like, LayerRef<typename FilterBase<HostT>::Layer>& ref,
                 bool force) {
    const GpuDeviceTable& table = GPGPU::deviceTable(context, "uploadLayer");
    if (!gpuHost) throw std::invalid_argument("uploadLayer: no GPU host");
    if (ref.gpuImage && ref.gpuImage->deviceObject && !force) return;
    if (!ref.layer) throw OV::Exception("uploadLayer", "the reference has no layer to upload");
    const int inPlace = GPGPU::deviceQuery(*context, kQueryHostMemoryInPlace);
    if (inPlace != 1) gpuHost->beginCpuWork();
    if (!ref.gpuImage) ref.adoptGpu(gpu_detail::newGpuImage(context), true);
    GpuImage& image = *ref.gpuImage;
    if (!image.context) image.context = context;
    const GpuHostMemory d = gpu_detail::describeLayer(*context, *ref.layer, like, false, &image, "uploadLayer");
    // The device may go on reading that memory: the node keeps it alive.
    if (inPlace == 1) node.uploadRef.assignLayer(ref);
    if (image.deviceObject) {
        const GpuEndpoint from{nullptr, &d}, to{image.deviceObject, nullptr};
        GPGPU::checkDevice(GPGPU::need(table.copy, "uploadLayer", "copy")(context->device, context->queue, &d.bounds,
                                                                          &d.bounds, &from, &to),
                           "uploadLayer", "the device copy failed");
    } else {
        image.area = d.bounds;
        image.format = d.format;
        auto* create = GPGPU::need(table.createFromHost, "uploadLayer", "take host memory");
        image.deviceObject = gpu_detail::checkedObject(
            create(context->device, context->queue, &d.bounds, &d.format, d.address, d.rowBytes), "uploadLayer");
        GPGPU::checkDevice(
            GPGPU::need(table.command, "uploadLayer", "send commands")(context->device, context->queue,
                                                                      image.deviceObject, kCommandWritten),
            "uploadLayer", "the device refused the command");
    }
    if (inPlace == 1) gpuHost->beginCpuWork();
}

namespace gpu_detail {

// downloadLayer that allocates a missing bitmap like `allocateLike` while
// the transfer is described in `frame`'s row direction (downloadLayer: both
// its template).
template <class HostT>
void downloadLayerAllocatedLike(FilterBase<HostT>& node, HostT& host, GpuContext* context, GpuHost* gpuHost,
                                const typename FilterBase<HostT>::Layer* allocateLike,
                                const typename FilterBase<HostT>::Layer* frame,
                                LayerRef<typename FilterBase<HostT>::Layer>& ref, bool force) {
    using HT = HostTraits<HostT>;
    const GpuDeviceTable& table = GPGPU::deviceTable(context, "downloadLayer");
    if (!gpuHost) throw std::invalid_argument("downloadLayer: no GPU host");
    if (!ref.gpuImage || !ref.gpuImage->deviceObject) return;
    if (ref.layer) {
        const Rect& b = layerBounds(*ref.layer);
        if (pixelAddress(*ref.layer, b.x0, b.y0) && !force) return;
    }
    const int inPlace = GPGPU::deviceQuery(*context, kQueryHostMemoryInPlace);
    if (inPlace != 1) gpuHost->beginCpuWork();
    GpuImage& image = *ref.gpuImage;
    if (!ref.layer) ref.adoptLayer(HT::newLayer(host), true);
    {
        const Rect& b = layerBounds(*ref.layer);
        if (!pixelAddress(*ref.layer, b.x0, b.y0)) {
            if (!allocateLike) throw OV::Exception("downloadLayer", "no template to allocate the layer like");
            node.allocateImage(ref, *allocateLike, image.format, image.area);
        }
    }
    const GpuHostMemory d = describeLayer(*context, *ref.layer, frame, true, &image, "downloadLayer");
    const GpuEndpoint from{image.deviceObject, nullptr}, to{nullptr, &d};
    GPGPU::checkDevice(GPGPU::need(table.copy, "downloadLayer", "copy")(context->device, context->queue, &d.bounds,
                                                                        &d.bounds, &from, &to),
                       "downloadLayer", "the device copy failed");
    GPGPU::checkDevice(GPGPU::need(table.objectCommand, "downloadLayer", "send commands")(
                           context->device, context->queue, image.deviceObject, kCommandInteropFlush, 0, 0),
                       "downloadLayer", "the device refused the command");
    if (inPlace == 1) gpuHost->beginCpuWork();
}

}  // namespace gpu_detail

template <class HostT>
void downloadLayer(FilterBase<HostT>& node, HostT& host, GpuContext* context, GpuHost* gpuHost,
                   const typename FilterBase<HostT>::Layer* like, LayerRef<typename FilterBase<HostT>::Layer>& ref,
                   bool force) {
    gpu_detail::downloadLayerAllocatedLike(node, host, context, gpuHost, like, like, ref, force);
}

}  // namespace OV::Image
