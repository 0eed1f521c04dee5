#pragma once
// Calls through a context's device table (DeviceCalls.cpp). A missing
// context or table is refused; a missing query entry answers 0, as a device
// without the query.
#include <cstdint>
#include <string>

#include "gpgpu/GpuTypes.h"

namespace OV::GPGPU {

using OV::Image::GpuContext;
using OV::Image::GpuDeviceTable;

// The context's table; std::invalid_argument naming `where` without one.
const GpuDeviceTable& deviceTable(const GpuContext* context, const char* where);
const GpuDeviceTable& interopTable(const GpuContext* context, const char* where);

// Entry 5 with a 64-bit result (null: no result wanted). 0 without the entry.
int deviceQuery(const GpuContext& context, std::int32_t code, std::int64_t* value = nullptr);
int deviceQuery(const GpuDeviceTable& table, void* device, void* queue, std::int32_t code,
                std::int64_t* value = nullptr);

// An entry that answered a failure, or one the library needs but the table
// lacks: OV::Exception "<where>: <what>".
void deviceFailed(const char* where, const std::string& what);
inline void checkDevice(int status, const char* where, const char* what) {
    if (status != 0) deviceFailed(where, what);
}
template <class F>
F need(F entry, const char* where, const char* name) {
    if (!entry) deviceFailed(where, std::string("the device has no entry to ") + name);
    return entry;
}

}  // namespace OV::GPGPU

namespace OV::Image {

// Entry 25 (26 with the further argument) with these arguments in this
// order; a refusal throws OV::Exception.
void deviceRunKernel(const GpuDeviceTable* table, void* device, void* queue, void* program, const Rect& area,
                     void* output, void* const* inputs, std::int32_t inputCount, const KernelArgument* args);
void deviceRunKernelEx(const GpuDeviceTable* table, void* device, void* queue, void* program, const Rect& area,
                       void* output, void* const* inputs, std::int32_t inputCount, const KernelArgument* args,
                       void* extra);

}  // namespace OV::Image
