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
#include "gpgpu/GpuRender.h"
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

// Every 8-bit RGBA sample but alpha becomes 255 - v; on the processor and,
// as the kernel "invert", on the device.
inline void invertPixel(std::uint8_t* p) {
    for (int c = 0; c < 3; ++c) p[c] = std::uint8_t(255 - p[c]);
}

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
        copyLayerOverlap(output, *in[0]);
        const Rect& b = output.bounds;
        for (std::int32_t y = b.y0; y < b.y1; ++y)
            for (std::int32_t x = b.x0; x < b.x1; ++x) invertPixel(static_cast<std::uint8_t*>(pixelAddress(output, x, y)));
        ++processed;
    }
    // Mode 3: the node drives the device itself: uploads its input, runs its
    // kernel into a buffer of its own and hands the pixels to an output that
    // has them in memory.
    void renderCustomGPU(Host& host, GpuContext* context, OV::GPGPU::Host* gpuHost, const Layer& like, Ref& out,
                         Ref* slots) override {
        OV::Image::uploadLayer(*this, host, context, gpuHost, &like, slots[0], false);
        const GpuImage& in = *slots[0].gpuImage;
        if (!out.gpuImage) out.adoptGpu(new GpuImage{context, nullptr, requestedArea, in.format}, true);
        GpuImage& image = *out.gpuImage;
        if (!image.deviceObject)
            image.deviceObject = context->table->createBuffer(context->device, context->queue, &image.area,
                                                              &image.format, OV::Image::kCreateFlags);
        void* inputs[1] = {in.deviceObject};
        runKernel(host, &image, inputs);
        if (out.layer && layerHasStorage(*out.layer))
            OV::Image::downloadLayer(*this, host, context, gpuHost, &like, out, true);
        ++custom;
    }
    int processed = 0;
    int custom = 0;
};

// out = saturate(in0 + in1 + bias) per colour sample; alpha from input 0.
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
        for (std::int32_t y = b.y0; y < b.y1; ++y)
            for (std::int32_t x = b.x0; x < b.x1; ++x) {
                const auto* p = static_cast<const std::uint8_t*>(pixelAddress(*in[0], x, y));
                const auto* q = static_cast<const std::uint8_t*>(pixelAddress(*in[1], x, y));
                auto* o = static_cast<std::uint8_t*>(pixelAddress(output, x, y));
                add(o, p, q, bias);
            }
    }
    static void add(std::uint8_t* o, const std::uint8_t* p, const std::uint8_t* q, std::int32_t bias) {
        std::uint8_t r[4];
        for (int c = 0; c < 3; ++c) {
            const int v = (p ? p[c] : 0) + (q ? q[c] : 0) + bias;
            r[c] = std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
        r[3] = p ? p[3] : 0;
        std::memcpy(o, r, 4);
    }
    std::int32_t bias;
};

// The device kernels of the two test filters.
inline bool invertKernel(RefHost::KernelCall& call) {
    if (call.inputs.size() != 1) return false;
    for (std::int32_t y = call.area.y0; y < call.area.y1; ++y)
        for (std::int32_t x = call.area.x0; x < call.area.x1; ++x) {
            std::uint8_t* o = call.output.at(x, y);
            const std::uint8_t* p = call.inputs[0].at(x, y);
            if (!o) continue;
            if (p)
                std::memcpy(o, p, 4);
            else
                std::memset(o, 0, 4);
            invertPixel(o);
        }
    return true;
}

inline bool addKernel(RefHost::KernelCall& call) {
    if (call.inputs.size() != 2 || !call.arguments.count("bias")) return false;
    const std::int32_t bias = call.arguments["bias"].asInt();
    for (std::int32_t y = call.area.y0; y < call.area.y1; ++y)
        for (std::int32_t x = call.area.x0; x < call.area.x1; ++x)
            if (std::uint8_t* o = call.output.at(x, y)) AddNode::add(o, call.inputs[0].at(x, y), call.inputs[1].at(x, y), bias);
    return true;
}

using Graph = testsupport::NodeOwner<Host>;

// A reference host, its adapter, the device and a context on it.
class GpuFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ref.setNumberOfCores(2);
        device.fillContext(context);
        device.setNativeFlags(0);  // top-left bitmaps: rows in graph order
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
    // An 8-bit RGBA host bitmap, top-left origin, bytes from f(x, y, byte).
    FxRef<RefHost::HostBitmap> bitmap(std::uint64_t w, std::uint64_t h,
                                       std::function<std::uint8_t(std::uint64_t, std::uint64_t, std::uint64_t)> f = {},
                                       bool bottomUp = false) {
        RefHost::BitmapSpec layout;
        layout.width = w;
        layout.height = h;
        layout.depth = 8;
        layout.channelOrder = 0;
        layout.origin = kFxImageOriginTopLeft;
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
        OV::Image::requestArea(root, out.bounds);
        host.progress[1]._n = 0;
        host.progress[1]._d = root->totalWork();
        host.progress[1].units = 1;
        Ref target;
        target.adoptLayer(&out, false);
        bool exclusive = false;
        root->renderGPU(host, &context, &gpuHost, out, target, exclusive);
    }
    std::vector<std::uint8_t> bytesOf(const Layer& layer) {
        std::vector<std::uint8_t> bytes;
        const Rect& b = layer.bounds;
        for (std::int32_t y = b.y0; y < b.y1; ++y) {
            const auto* p = static_cast<const std::uint8_t*>(pixelAddress(layer, b.x0, y));
            bytes.insert(bytes.end(), p, p + 4 * (b.x1 - b.x0));
        }
        return bytes;
    }

    RefHost::ReferenceHost ref;
    Host host{&ref, nullptr};
    RefHost::GpuDevice device;
    GpuContext context;
    RecordingGpuHost gpuHost;
};

}  // namespace gputest
