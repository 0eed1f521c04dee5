/*
 * A graph leaf that clears its output and reads no inputs. On the processor, processCPU hands the
 * output to the host's workers through clearLayerOnWorkers. On the device, runKernel calls the
 * device table's clear over the output image's area. It reports no work units and an unbounded
 * output area, and it may render into any storage its output already holds.
 */
#pragma once
// Transparent black everywhere: a leaf the effect blends over its source.
#include <stdexcept>

#include "gpgpu/DeviceCalls.h"
#include "image/FilterBase.h"
#include "image/LayerBands.h"

namespace OV::Image {

template <class HostT>
class ClearFilter : public FilterBase<HostT> {
public:
    using typename FilterBase<HostT>::Layer;

    ClearFilter() = default;

    const char* name() const override { return "clear"; }
    Rect outputArea() const override { return kInfiniteRect; }
    std::string areaFormula() const override { return "infinite"; }
    std::uint64_t workUnits() const override { return 0; }
    int kernelTraits() const override { return 3; }
    // A device clear needs no compiled program.
    ProcessingMode processingMode(GpuContext* context) const override {
        return this->gpuEnabled(context) ? kModeKernel : kModeProcessor;
    }
    // Clearing reads nothing from its inputs, so any of their buffers may be overwritten.
    bool canRenderInPlace(int) const override { return true; }
    void processCPU(HostT& host, Layer& output, Layer* const*) override { clearLayerOnWorkers(host, output); }
    KernelRecord kernelSource(HostT&, GpuContext*, const PixelFormat&) override { return KernelRecord{}; }
    // Left empty because the kernel path issues a device clear and compiles no program.
    void compileKernel(HostT&, GpuContext*, const PixelFormat&) override {}
    // The device's clear (entry 20) over the output's Rect.
    void runKernel(HostT&, GpuImage* output, void* const*) override {
        // This check comes before output->context is read, so a null image becomes an exception
        // rather than a dereference.
        if (!output) throw std::invalid_argument("clear: no output image");
        GpuContext* context = output->context;
        const GpuDeviceTable& table = GPGPU::deviceTable(context, "clear");
        GPGPU::checkDevice(GPGPU::need(table.clear, "clear", "clear")(context->device, context->queue,
                                                                      output->deviceObject, &output->area),
                           "clear", "the device could not clear the image");
    }
};

}  // namespace OV::Image
