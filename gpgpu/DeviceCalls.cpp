// Calls through a context's device table: the table look-ups, the query,
// the failure of an entry, and the kernel launches.
#include <stdexcept>
#include <string>

#include "gpgpu/DeviceCalls.h"
#include "image/Exception.h"

namespace OV::GPGPU {

// Checks the context before its table, so the message says which one is missing; the returned
// reference points into the context and is valid only while the context lives.
const GpuDeviceTable& deviceTable(const GpuContext* context, const char* where) {
    if (!context) throw std::invalid_argument(std::string(where) + ": no GPU context");
    if (!context->table) throw std::invalid_argument(std::string(where) + ": the GPU context has no device table");
    return *context->table;
}

// Calls deviceTable only for its checks and drops its result, then requires the separate interop
// table.
const GpuDeviceTable& interopTable(const GpuContext* context, const char* where) {
    deviceTable(context, where);
    if (!context->interopTable)
        throw std::invalid_argument(std::string(where) + ": the GPU context has no interop table");
    return *context->interopTable;
}

// Passes the value's size, or 0 when no value is wanted, so the entry knows whether to write a
// result; a missing entry answers 0, which checkDevice would also read as success.
int deviceQuery(const GpuDeviceTable& table, void* device, void* queue, std::int32_t code, std::int64_t* value) {
    if (!table.query) return 0;
    return table.query(device, queue, code, value, value ? sizeof *value : 0);
}

// Takes device and queue from the context; a context without a table answers 0 instead of throwing
// as deviceTable would.
int deviceQuery(const GpuContext& context, std::int32_t code, std::int64_t* value) {
    if (!context.table) return 0;
    return deviceQuery(*context.table, context.device, context.queue, code, value);
}

// Never returns, so checkDevice and need can rely on a failure stopping the caller.
void deviceFailed(const char* where, const std::string& what) { throw OV::Exception(where, what); }

}  // namespace OV::GPGPU

namespace OV::Image {

// need throws when the table lacks the entry, so run is never null at the call; any non-zero
// status becomes OV::Exception.
void deviceRunKernel(const GpuDeviceTable* table, void* device, void* queue, void* program, const Rect& area,
                     void* output, void* const* inputs, std::int32_t inputCount, const KernelArgument* args) {
    if (!table) throw std::invalid_argument("deviceRunKernel: no device table");
    auto* run = GPGPU::need(table->runKernel, "deviceRunKernel", "run kernels");
    GPGPU::checkDevice(run(device, queue, program, &area, output, inputs, inputCount, args), "deviceRunKernel",
                       "the device could not run the kernel");
}

// Same path as deviceRunKernel, but through the entry that takes the extra pointer, which is
// passed on unchanged.
void deviceRunKernelEx(const GpuDeviceTable* table, void* device, void* queue, void* program, const Rect& area,
                       void* output, void* const* inputs, std::int32_t inputCount, const KernelArgument* args,
                       void* extra) {
    if (!table) throw std::invalid_argument("deviceRunKernelEx: no device table");
    auto* run = GPGPU::need(table->runKernelEx, "deviceRunKernelEx", "run kernels");
    GPGPU::checkDevice(run(device, queue, program, &area, output, inputs, inputCount, args, extra),
                       "deviceRunKernelEx", "the device could not run the kernel");
}

}  // namespace OV::Image
