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
void downloadLike(FilterBase<HostT>& node, HostT& host, GpuContext* context, GpuHost* gpuHost,
                  const typename FilterBase<HostT>::Layer* allocateLike, const typename FilterBase<HostT>::Layer* frame,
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

template <class HostT>
void FilterBase<HostT>::renderGPU(HostT& host, GpuContext* context, GpuHost* gpuHost, const Layer& like, Ref& out,
                                  bool& exclusive) {
    using HT = HostTraits<HostT>;
    const GpuDeviceTable& table = GPGPU::deviceTable(context, "renderGPU");
    if (!gpuHost) throw std::invalid_argument("renderGPU: no GPU host");
    exclusive = true;
    gpuHost->beginNodeRender();

    if (graph_detail::takeCachedOutput(*this, out, exclusive)) return;

    PixelFormat format = kDefaultPixelFormat;
    if (out.gpuImage && out.gpuImage->deviceObject)
        format = out.gpuImage->format;
    else if (out.layer && layerHasStorage(*out.layer))
        format = deviceFormatOf(*context, *out.layer);
    else if (layerHasStorage(like))
        format = deviceFormatOf(*context, like);

    if (program.empty()) adoptProgramHandle(program, new ProgramObject{context, nullptr}, true);
    if (!program.deviceProgram()) {
        program.object->context = context;
        compileKernel(host, context, format);
    }

    PixelFormat cost;
    cost.channels = format.channels;
    cost.channelType = format.channelType;
    const std::size_t count = inputs.size();
    const ProcessingMode mode = processingMode(context);
    constexpr std::size_t kNone = graph_detail::kNoInput;
    std::vector<Ref> slots;
    const std::size_t chosen = graph_detail::renderInputs(
        *this, host, context, mode, cost, out, slots, [&](FilterBase& input, Ref& slot, bool& inputExclusive) {
            input.renderGPU(host, context, gpuHost, like, slot, inputExclusive);
        });

    const auto layerPixels = [](const Layer* layer) {
        if (!layer) return false;
        const Rect& b = layerBounds(*layer);
        return pixelAddress(*layer, b.x0, b.y0) != nullptr;
    };
    const auto isTextureLayer = [](const Layer* layer) {
        std::uint32_t id = 0, target = 0;
        return layer && layerTextureName(*layer, id, target);
    };

    // A temporary device image, released with its object on every path.
    Ref temporary;
    bool leafCopied = false;
    if (!hasStorageFor(out, mode)) {
        bool allocate = false;
        if (Layer* source = sourceLayer(); source && layerPixels(out.layer)) {
            // An output given with pixels of its own (the host's) receives the
            // leaf's pixels: a view or a wrap alone would leave it unwritten.
            if (isTextureLayer(source)) {
                out.assignGpu(wrapTextureLayer(*this, context));
                downloadLayer(*this, host, context, gpuHost, &like, out, true);
            } else {
                gpuHost->beginCpuWork();
                processCPU(host, *out.layer, nullptr);
            }
            leafCopied = true;
        } else if (source) {
            if (isTextureLayer(source)) {
                out.releaseLayer();
                out.assignGpu(wrapTextureLayer(*this, context));
            } else if (!layerPixels(out.layer)) {
                if (!out.layer) out.adoptLayer(HT::newLayer(host), true);
                borrowLayerArea(*out.layer, *source, layerBounds(*source));
            }
            exclusive = false;
        } else if (chosen != kNone) {
            Ref& slot = slots[chosen];
            bool usable = true;
            if (mode == kModeKernel) {
                usable = gpu_detail::buffersOnly(*context);
                if (usable && !(slot.gpuImage && slot.gpuImage->deviceObject))
                    uploadLayer(*this, host, context, gpuHost, &like, slot, false);
            } else {
                usable = layerPixels(slot.layer);
            }
            if (usable && !(out.gpuImage && out.gpuImage->deviceObject) && slot.gpuImage &&
                slot.gpuImage->deviceObject) {
                out.assignGpu(slot);
                // The processor steps write the processor half: it comes along.
                if (mode != kModeKernel && !layerPixels(out.layer)) out.assignLayer(slot);
            } else if (usable && !layerPixels(out.layer) && layerPixels(slot.layer)) {
                out.assignLayer(slot);
            } else {
                allocate = true;
            }
        } else {
            allocate = true;
        }
        if (allocate) {
            const bool outHasLayer = out.layer && layerHasStorage(*out.layer);
            const Rect area = outHasLayer ? layerBounds(*out.layer) : requestedArea;
            if (mode == kModeKernel && !isEmpty(area)) {
                gpuHost->beginGpuWork();
                if (!out.gpuImage) out.adoptGpu(gpu_detail::newGpuImage(context), true);
                GpuImage& image = *out.gpuImage;
                image.context = context;
                PixelFormat f = layerHasStorage(like) ? deviceFormatOf(*context, like) : kDefaultPixelFormat;
                if (count > 0) {
                    if (slots[0].gpuImage && slots[0].gpuImage->deviceObject)
                        f = slots[0].gpuImage->format;
                    else if (slots[0].layer && layerHasStorage(*slots[0].layer))
                        f = deviceFormatOf(*context, *slots[0].layer);
                }
                image.format = preferredFormat(f);
                image.area = area;
                if (prefersDeviceImage(context) && !gpu_detail::buffersOnly(*context)) {
                    auto* create = GPGPU::need(table.createImage, "renderGPU", "create images");
                    image.deviceObject = gpu_detail::checkedObject(
                        create(context->device, context->queue, &image.area, &image.format, nullptr,
                               kObjectNodeImage, 0),
                        "renderGPU");
                } else {
                    image.deviceObject = gpu_detail::newBuffer(context, image.area, image.format);
                }
            } else if (mode != kModeCustomGPU) {
                // Also a kernel node asked for no pixels: as on the processor,
                // its layer stays without image and reads as transparent.
                if (!out.layer || isTextureLayer(out.layer)) out.adoptLayer(HT::newLayer(host), true);
                const Layer* like2 =
                    count > 0 && slots[0].layer && layerHasStorage(*slots[0].layer) ? slots[0].layer : &like;
                allocateOutput(out, *like2, requestedArea);
            }
        }
    } else if (Layer* source = sourceLayer(); source && mode == kModeKernel && !isTextureLayer(source)) {
        // A bitmap leaf has no kernel: its pixels go into the device object it
        // was handed, as they go into an output with pixels of its own.
        Ref pixels;
        pixels.adoptLayer(HT::newLayer(host), true);
        borrowLayerArea(*pixels.layer, *source, layerBounds(*source));
        pixels.assignGpu(out);
        uploadLayer(*this, host, context, gpuHost, &like, pixels, true);
        leafCopied = true;
    }

    if (consumers.size() >= 2) {
        if (!out.layer) out.adoptLayer(HT::newLayer(host), true);
        if (!out.gpuImage) out.adoptGpu(gpu_detail::newGpuImage(context), true);
    }

    graph_detail::beginNodeProgress(*this, host);

    // A node of the filter's own GPU render allocates for itself: it renders
    // whenever it has an area, storage handed to it or not.
    const bool hasArea = (out.layer && !isEmpty(layerBounds(*out.layer))) ||
                         (out.gpuImage && !isEmpty(out.gpuImage->area)) ||
                         (mode == kModeCustomGPU && !isEmpty(requestedArea));
    if (exclusive && hasArea && !leafCopied) {
        if (mode == kModeCustomGPU) {
            renderCustomGPU(host, context, gpuHost, like, out, slots.data());
        } else if (mode == kModeKernel) {
            std::vector<void*> objects(count);
            bool readsNothing = false;
            for (std::size_t k = 0; k < count; ++k) {
                if (!(slots[k].gpuImage && slots[k].gpuImage->deviceObject)) {
                    // An input asked for no pixels has none to upload; it is
                    // read from a cleared buffer below, as transparent.
                    if (!layerPixels(slots[k].layer)) {
                        readsNothing = true;
                        continue;
                    }
                    uploadLayer(*this, host, context, gpuHost, &like, slots[k], false);
                }
                objects[k] = slots[k].gpuImage->deviceObject;
            }
            if (!out.gpuImage || !out.gpuImage->deviceObject)
                throw OV::Exception("renderGPU", "the output has no device image");
            GpuImage* target = out.gpuImage;
            // Asked only where the answer decides something, in this order.
            const auto imageToConvert = [&](const GpuImage* image) {
                return objectKind(image->deviceObject) == kObjectNeedsConversion &&
                       !gpu_detail::buffersOnly(*context);
            };
            if (!prefersDeviceImage(context) && imageToConvert(target)) {
                if (GPGPU::deviceQuery(*context, kQueryCanConvertImage) > 0)
                    GPGPU::checkDevice(GPGPU::need(table.command, "renderGPU", "send commands")(
                                           context->device, context->queue, target->deviceObject, kCommandConvert),
                                       "renderGPU", "the device refused the conversion");
                if (objectKind(target->deviceObject) == kObjectNeedsConversion) {
                    // The buffer starts as the output's pixels: the whole of it
                    // is copied back, and what the kernel leaves alone (a leaf
                    // smaller than the output) must stay as it was.
                    temporary.adoptGpu(new GpuImage{context, nullptr, target->area, target->format}, true);
                    temporary.gpuImage->deviceObject = gpu_detail::newBuffer(context, target->area, target->format);
                    const GpuEndpoint from{target->deviceObject, nullptr}, to{temporary.gpuImage->deviceObject, nullptr};
                    GPGPU::checkDevice(GPGPU::need(table.copy, "renderGPU", "copy")(context->device, context->queue,
                                                                                   &target->area, &target->area,
                                                                                   &from, &to),
                                       "renderGPU", "the device copy failed");
                    target = temporary.gpuImage;
                }
            }
            gpuHost->beginGpuWork();
            // Inputs without pixels read as transparent, as on the processor:
            // one buffer of zeros over the output's area, in the inputs'
            // format, stands in for them all (a kernel is never handed a
            // missing image); it is released when the launch is done.
            Ref transparent;
            if (readsNothing) {
                PixelFormat f = layerHasStorage(like) ? deviceFormatOf(*context, like) : target->format;
                for (std::size_t k = 0; k < count; ++k)
                    if (objects[k]) {
                        f = slots[k].gpuImage->format;
                        break;
                    }
                transparent.adoptGpu(new GpuImage{context, nullptr, target->area, f}, true);
                GpuImage& zeros = *transparent.gpuImage;
                zeros.deviceObject = gpu_detail::newBuffer(context, zeros.area, zeros.format);
                GPGPU::checkDevice(GPGPU::need(table.clear, "renderGPU", "clear")(context->device, context->queue,
                                                                                 zeros.deviceObject, &zeros.area),
                                   "renderGPU", "the device could not clear the image");
                for (void*& object : objects)
                    if (!object) object = zeros.deviceObject;
            }
            if (fusedNodes.empty())
                runKernel(host, target, count ? objects.data() : nullptr);
            else
                runFusedKernel(*this, host, target, count ? objects.data() : nullptr);
            if (target == out.gpuImage) {
                if (layerPixels(out.layer))
                    downloadLayer(*this, host, context, gpuHost, &like, out, true);
                else if (prefersDeviceImage(context) && imageToConvert(target))
                    GPGPU::checkDevice(GPGPU::need(table.command, "renderGPU", "send commands")(
                                           context->device, context->queue, target->deviceObject, kCommandWritten),
                                       "renderGPU", "the device refused the command");
            } else {
                const GpuEndpoint from{target->deviceObject, nullptr}, to{out.gpuImage->deviceObject, nullptr};
                GPGPU::checkDevice(GPGPU::need(table.copy, "renderGPU", "copy")(context->device, context->queue,
                                                                               &target->area, &out.gpuImage->area,
                                                                               &from, &to),
                                   "renderGPU", "the device copy failed");
                temporary.release();
            }
        } else {
            for (std::size_t k = 0; k < count; ++k) {
                if (!(slots[k].gpuImage && slots[k].gpuImage->deviceObject) || layerPixels(slots[k].layer)) continue;
                const Layer* templ = slots[0].layer && layerHasStorage(*slots[0].layer) ? slots[0].layer : &like;
                gpu_detail::downloadLike(*this, host, context, gpuHost, templ, &like, slots[k], false);
                LayerTraits<Layer>::pixelArea(*slots[k].layer) = inputs[k]->outputArea();
            }
            if (mode == kModeProcessorAfterSync) {
                gpuHost->beginGpuWork();
                GPGPU::checkDevice(GPGPU::need(table.synchronise, "renderGPU", "synchronise")(context->device,
                                                                                             context->queue),
                                   "renderGPU", "the device could not synchronise");
            } else {
                gpuHost->beginCpuWork();
            }
            if (!out.layer || isEmpty(layerBounds(*out.layer)) || !layerPixels(out.layer))
                throw OV::Exception("renderGPU", "the output has no pixels in memory for the processor");
            std::vector<Layer*> inputLayers(count);
            for (std::size_t k = 0; k < count; ++k) inputLayers[k] = slots[k].layer;
            processCPU(host, *out.layer, count ? inputLayers.data() : nullptr);
            if (out.gpuImage && out.gpuImage->deviceObject)
                uploadLayer(*this, host, context, gpuHost, &like, out, true);
        }
    }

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

// downloadLayer with two templates: a missing bitmap is allocated like
// `allocateLike`, and the transfer is described in `frame`'s row direction.
template <class HostT>
void downloadLike(FilterBase<HostT>& node, HostT& host, GpuContext* context, GpuHost* gpuHost,
                  const typename FilterBase<HostT>::Layer* allocateLike, const typename FilterBase<HostT>::Layer* frame,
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
    gpu_detail::downloadLike(node, host, context, gpuHost, like, like, ref, force);
}

}  // namespace OV::Image
