#pragma once
// Shared helpers of the GPU render-mode tests: a reference host with a bound
// adapter and the reference device, a GPU host that records its hooks, test
// filters whose kernels the device runs (an invert, a two-input add with an
// argument), and a render through renderGPU set up as renderGraph does.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gpgpu/DeviceResources.h"
#include "gpgpu/GpuHost.h"
#include "image/GpuRender.h"
#include "gpgpu/ProgramCache.h"
#include "host/GpuDevice.h"
#include "host/HostBitmap.h"
#include "host/ReferenceHost.h"
#include "fximage/FxPlugHost.h"
#include "tests/support/HostTestSupport.h"

namespace gputest {

using OV::Image::GpuContext;
using OV::Image::GpuDeviceTable;
using OV::Image::GpuImage;
using OV::Image::KernelArgument;
using OV::Image::KernelRecord;
using OV::Image::PixelFormat;
using OV::Image::Rect;
using Host = OV::Host::FxPlug::Host;
using Layer = OV::Host::FxPlug::Layer;
using Node = OV::Image::FilterBase<Host>;
using Ref = OV::Image::LayerRef<Layer>;

// Records its hooks in order ("node", "gpu", "cpu"), each also with the
// number of device calls made before it ("cpu@3").
class RecordingGpuHost : public OV::GPGPU::Host {
public:
    void abstractHook() override {}
    void beginNodeRender() override { note("node"); }
    bool beginGpuWork() override {
        note("gpu");
        return OV::GPGPU::Host::beginGpuWork();
    }
    void beginCpuWork() override { note("cpu"); }
    void note(const std::string& hook) {
        hooks.push_back(hook);
        stamped.push_back(hook + "@" + std::to_string(device ? device->calls().size() : 0));
    }
    const RefHost::GpuDevice* device = nullptr;
    std::vector<std::string> hooks;
    std::vector<std::string> stamped;
};

// Pixels of 8-bit (4 bytes) or float (16 bytes) RGBA samples.
inline float sampleOf(const std::uint8_t* p, std::int64_t pixelBytes, int c) {
    if (pixelBytes == 4) return float(p[c]);
    float v;
    std::memcpy(&v, p + 4 * c, sizeof v);
    return v;
}
inline void setSample(std::uint8_t* p, std::int64_t pixelBytes, int c, float v) {
    if (pixelBytes == 4)
        p[c] = std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    else
        std::memcpy(p + 4 * c, &v, sizeof v);
}
// The sample value of 1.0: 255 for 8-bit samples.
inline float unitOf(std::int64_t pixelBytes) { return pixelBytes == 4 ? 255.0f : 1.0f; }

// A pixel of a layer, or null outside its bounds or without pixels: reads
// there see transparent black, as on the device.
inline std::uint8_t* pixelIn(const Layer& layer, std::int32_t x, std::int32_t y) {
    const Rect& b = layer.bounds;
    if (x < b.x0 || x >= b.x1 || y < b.y0 || y >= b.y1) return nullptr;
    return static_cast<std::uint8_t*>(pixelAddress(layer, x, y));
}

// Colour samples become 1 - v (alpha stays): the input pixel (transparent
// black when absent) inverted. On the processor and, as the kernel
// "invert", on the device.
inline void invertPixel(std::uint8_t* o, const std::uint8_t* p, std::int64_t pixelBytes) {
    if (p)
        std::memmove(o, p, std::size_t(pixelBytes));
    else
        std::memset(o, 0, std::size_t(pixelBytes));
    for (int c = 0; c < 3; ++c) setSample(o, pixelBytes, c, unitOf(pixelBytes) - sampleOf(o, pixelBytes, c));
}
inline void invertPixel(std::uint8_t* p) { invertPixel(p, p, 4); }

class InvertNode : public Node {
public:
    InvertNode(Node* input, std::int32_t mode) {
        linkInput(input);
        modeOverride = mode;
    }
    const char* name() const override { return "invert"; }
    bool canRenderInPlace(int) const override { return true; }
    KernelRecord kernelSource(Host&, GpuContext*, const PixelFormat&) override {
        KernelRecord r;
        r.key = "k.invert";
        r.source = "invert";
        return r;
    }
    void processCPU(Host&, Layer& output, Layer* const* in) override {
        const Rect& b = output.bounds;
        const auto pixelBytes = std::int64_t(layerPixelBytes(output));
        for (std::int32_t y = b.y0; y < b.y1; ++y)
            for (std::int32_t x = b.x0; x < b.x1; ++x)
                invertPixel(pixelIn(output, x, y), pixelIn(*in[0], x, y), pixelBytes);
        ++processed;
    }
    // Mode 3: the node drives the device itself: uploads its input, runs its
    // kernel into a buffer of its own over its requested area when it was
    // handed none, and hands the pixels to an output that has them in memory.
    void renderCustomGPU(Host& host, GpuContext* context, OV::GPGPU::Host* gpuHost, const Layer& like, Ref& out,
                         Ref* slots) override {
        OV::Image::uploadLayer(*this, host, context, gpuHost, &like, slots[0], false);
        const GpuImage& in = *slots[0].gpuImage;
        if (!out.gpuImage) out.adoptGpu(new GpuImage{context, nullptr, requestedArea, in.format}, true);
        GpuImage& image = *out.gpuImage;
        if (!image.deviceObject) {
            image.context = context;
            image.area = out.layer && layerHasStorage(*out.layer) ? out.layer->bounds : requestedArea;
            image.format = in.format;
            image.deviceObject = context->table->createBuffer(context->device, context->queue, &image.area,
                                                              &image.format, OV::Image::kCreateFlags);
        }
        void* inputs[1] = {in.deviceObject};
        runKernel(host, &image, inputs);
        if (out.layer && layerHasStorage(*out.layer))
            OV::Image::downloadLayer(*this, host, context, gpuHost, &like, out, true);
        ++custom;
    }
    int processed = 0;
    int custom = 0;
};

// out = in0 + in1 + bias per colour sample (8-bit: saturated; bias in 8-bit
// steps); alpha from input 0.
class AddNode : public Node {
public:
    AddNode(Node* a, Node* b, std::int32_t mode, std::int32_t bias) : bias(bias) {
        linkInput(a);
        linkInput(b);
        modeOverride = mode;
    }
    const char* name() const override { return "add"; }
    KernelRecord kernelSource(Host&, GpuContext*, const PixelFormat&) override {
        KernelRecord r;
        r.key = "k.add";
        r.source = "add";
        return r;
    }
    std::size_t kernelArgCount() const override { return 2; }
    void kernelArgs(KernelArgument* args) override {
        args[0].name = "bias";
        args[0].valueCount = OV::Image::kArgumentInt;
        std::memcpy(&args[0].values[0], &bias, sizeof bias);
        // The second record stays empty: it ends the list.
    }
    void processCPU(Host&, Layer& output, Layer* const* in) override {
        const Rect& b = output.bounds;
        const auto pixelBytes = std::int64_t(layerPixelBytes(output));
        for (std::int32_t y = b.y0; y < b.y1; ++y)
            for (std::int32_t x = b.x0; x < b.x1; ++x)
                add(pixelIn(output, x, y), pixelIn(*in[0], x, y), pixelIn(*in[1], x, y), bias, pixelBytes);
    }
    static void add(std::uint8_t* o, const std::uint8_t* p, const std::uint8_t* q, std::int32_t bias,
                    std::int64_t pixelBytes = 4) {
        float r[4];
        const float unit = unitOf(pixelBytes);
        for (int c = 0; c < 3; ++c)
            r[c] = (p ? sampleOf(p, pixelBytes, c) : 0) + (q ? sampleOf(q, pixelBytes, c) : 0) +
                   float(bias) * unit / 255.0f;
        r[3] = p ? sampleOf(p, pixelBytes, 3) : 0;
        for (int c = 0; c < 4; ++c) setSample(o, pixelBytes, c, r[c]);
    }
    std::int32_t bias;
};

// The device kernels of the two test filters.
inline bool invertKernel(RefHost::KernelCall& call) {
    if (call.inputs.size() != 1) return false;
    for (std::int32_t y = call.area.y0; y < call.area.y1; ++y)
        for (std::int32_t x = call.area.x0; x < call.area.x1; ++x)
            if (std::uint8_t* o = call.output.at(x, y)) invertPixel(o, call.inputs[0].at(x, y), call.output.pixelBytes);
    return true;
}

inline bool addKernel(RefHost::KernelCall& call) {
    if (call.inputs.size() != 2 || !call.arguments.count("bias")) return false;
    const std::int32_t bias = call.arguments["bias"].asInt();
    for (std::int32_t y = call.area.y0; y < call.area.y1; ++y)
        for (std::int32_t x = call.area.x0; x < call.area.x1; ++x)
            if (std::uint8_t* o = call.output.at(x, y))
                AddNode::add(o, call.inputs[0].at(x, y), call.inputs[1].at(x, y), bias, call.output.pixelBytes);
    return true;
}

using Graph = testsupport::NodeOwner<Host>;

// A reference host, its adapter, the device and a context on it.
class GpuFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ref.setNumberOfCores(2);
        device.fillContext(context);
        // Top-left bitmaps: rows in graph order; the device stores them so too.
        device.setFrameFlags(0);
        device.setNativeFlags(0);
        gpuHost.device = &device;
        device.registerKernel("invert", invertKernel);
        device.registerKernel("add", addKernel);
    }
    void TearDown() override {
        context.programs.clear();
        EXPECT_EQ(device.liveObjects(), 0u);
        EXPECT_EQ(device.livePrograms(), 0u);
        testsupport::expectNoLeaks(ref);
    }
    // An RGBA host bitmap (8-bit and top-left unless told), bytes from f(x, y, byte).
    FxRef<RefHost::HostBitmap> bitmap(std::uint64_t w, std::uint64_t h,
                                       std::function<std::uint8_t(std::uint64_t, std::uint64_t, std::uint64_t)> f = {},
                                       bool bottomUp = false, std::uint64_t depth = 8,
                                       std::uint32_t origin = kFxImageOriginTopLeft) {
        RefHost::BitmapSpec layout;
        layout.width = w;
        layout.height = h;
        layout.depth = depth;
        layout.channelOrder = 0;
        layout.origin = origin;
        layout.bottomUp = bottomUp;
        auto b = RefHost::HostBitmap::make(layout);
        if (b) b->fill(f ? f : [](std::uint64_t, std::uint64_t, std::uint64_t) { return std::uint8_t(0); });
        return b;
    }
    static std::uint8_t pattern(std::uint64_t x, std::uint64_t y, std::uint64_t c) {
        return std::uint8_t(x * 37 + y * 11 + c * 71 + 5);
    }
    // requestArea, the level-1 total and the root's renderGPU into out.
    void renderOnDevice(Node* root, Layer& out) {
        Ref target;
        target.adoptLayer(&out, false);
        renderRoot(root, out, target);
    }
    // The same into a device object of out's area and format, of that kind,
    // that the embedder hands over holding out's pixels; its pixels then
    // come back into out.
    void renderOnDeviceInto(Node* root, Layer& out, std::int32_t kind) {
        const Rect area = out.bounds;
        const PixelFormat format = OV::Image::deviceFormatOf(context, out);
        Ref target;
        target.adoptGpu(new GpuImage{&context, nullptr, area, format}, true);
        target.gpuImage->deviceObject =
            device.table()->createImage(&device, device.queue(), &area, &format, nullptr, kind, 0);
        const RefHost::DeviceImageView v = device.view(target.gpuImage->deviceObject);
        const auto pixelBytes = std::size_t(layerPixelBytes(out));
        for (std::int32_t y = area.y0; y < area.y1; ++y)
            std::memcpy(v.at(area.x0, y), pixelAddress(out, area.x0, y), pixelBytes * std::size_t(area.x1 - area.x0));
        renderRoot(root, out, target);
        for (std::int32_t y = area.y0; y < area.y1; ++y)
            std::memcpy(pixelAddress(out, area.x0, y), v.at(area.x0, y), pixelBytes * std::size_t(area.x1 - area.x0));
    }
    void renderRoot(Node* root, const Layer& like, Ref& target) {
        OV::Image::requestArea(root, like.bounds);
        host.progress[1]._n = 0;
        host.progress[1]._d = root->totalWork();
        host.progress[1].units = 1;
        bool exclusive = false;
        root->renderGPU(host, &context, &gpuHost, like, target, exclusive);
    }
    std::vector<std::uint8_t> bytesOf(const Layer& layer) {
        std::vector<std::uint8_t> bytes;
        const Rect& b = layer.bounds;
        const auto rowBytes = std::int64_t(layerPixelBytes(layer)) * (b.x1 - b.x0);
        for (std::int32_t y = b.y0; y < b.y1; ++y) {
            const auto* p = static_cast<const std::uint8_t*>(pixelAddress(layer, b.x0, y));
            bytes.insert(bytes.end(), p, p + rowBytes);
        }
        return bytes;
    }
    // Every sample of the layer from its graph position and a seed: 8-bit
    // values, or those values / 255 in float.
    static void fillPattern(Layer& layer, int seed) {
        const Rect& b = layer.bounds;
        const auto pixelBytes = std::int64_t(layerPixelBytes(layer));
        for (std::int32_t y = b.y0; y < b.y1; ++y)
            for (std::int32_t x = b.x0; x < b.x1; ++x)
                for (int c = 0; c < 4; ++c) {
                    const float v = float((x * 37 + y * 11 + c * 71 + seed * 53 + 5) % 256);
                    setSample(pixelIn(layer, x, y), pixelBytes, c, v * unitOf(pixelBytes) / 255.0f);
                }
    }

    RefHost::ReferenceHost ref;
    Host host{&ref, nullptr};
    RefHost::GpuDevice device;
    GpuContext context;
    RecordingGpuHost gpuHost;
};

}  // namespace gputest
