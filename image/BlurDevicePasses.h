#pragma once
// The blur's device passes: one kernel launch per pass, and both passes of
// an unsplit node through a temporary device buffer.
#include <vector>

#include "gpgpu/DeviceCalls.h"
#include "gpgpu/DeviceResources.h"
#include "image/GpuRender.h"
#include "image/FilterSeparable.h"

namespace OV::Image::blur_detail {

inline void launchPassKernel(GpuImage* output, const ProgramHandle& program, void* outputObject, void* const* inputs,
                    std::int32_t inputCount, const std::vector<KernelArgument>& args) {
    if (!output) throw std::invalid_argument("GaussianBlurFilter: no output image");
    const GpuDeviceTable& table = OV::GPGPU::deviceTable(output->context, "GaussianBlurFilter");
    deviceRunKernel(&table, output->context->device, output->context->queue, program.deviceProgram(), output->area,
                    outputObject, inputs, inputCount, args.data());
}

// Horizontal pass into a buffer over the output's columns and input 0's
// rows, then the vertical pass from {buffer, input 0} into the output.
template <class HostT>
void runBothPassesOnDevice(FilterSeparable<HostT>& node, HostT& host, GpuImage* output, void* const* inputs) {
    if (!output || !inputs) throw std::invalid_argument("GaussianBlurFilter: no device images");
    GpuContext* context = output->context;
    const GpuDeviceTable& table = OV::GPGPU::deviceTable(context, "GaussianBlurFilter");
    const Rect in = objectRect(inputs[0]);
    GpuImage temporary{context, nullptr, Rect{output->area.x0, in.y0, output->area.x1, in.y1}, output->format};
    auto* create = OV::GPGPU::need(table.createBuffer, "GaussianBlurFilter", "create buffers");
    OV::GPGPU::DeviceObjectHolder holder(&table, context->device, context->queue,
                                         create(context->device, context->queue, &temporary.area, &temporary.format,
                                                kCreateFlags));
    if (!holder.object) OV::GPGPU::deviceFailed("GaussianBlurFilter", "the device made no buffer");
    temporary.deviceObject = holder.object;
    node.runHorizontalKernel(host, &temporary, temporary.deviceObject, inputs);
    void* const second[2] = {temporary.deviceObject, inputs[0]};
    node.runVerticalKernel(host, output, output->deviceObject, second);
    holder.release();
}

}  // namespace OV::Image::blur_detail
