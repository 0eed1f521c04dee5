// Device-object fields, program handles and the release of device images.
#include <cstring>
#include <stdexcept>

#include "gpgpu/DeviceCalls.h"
#include "gpgpu/GpuRender.h"
#include "image/Exception.h"
#include "image/LayerRef.h"

namespace OV::Image {

namespace {
template <class T>
T readAt(const void* object, std::size_t offset) noexcept {
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(object) + offset, sizeof value);
    return value;
}
template <class T>
void writeAt(void* object, std::size_t offset, const T& value) noexcept {
    std::memcpy(static_cast<unsigned char*>(object) + offset, &value, sizeof value);
}
// Within the format's 28 bytes: channels 8, scale 4, type 4, code 1 + 3
// padding, flags 4, white 4.
constexpr std::size_t kChannels = 0, kScale = 8, kType = 12, kCode = 16, kFlags = 20, kWhite = 24;
}  // namespace

Rect objectRect(const void* object) noexcept {
    if (!object) return Rect{0, 0, 0, 0};
    return Rect{readAt<std::int32_t>(object, kObjectRectOffset), readAt<std::int32_t>(object, kObjectRectOffset + 4),
                readAt<std::int32_t>(object, kObjectRectOffset + 8),
                readAt<std::int32_t>(object, kObjectRectOffset + 12)};
}

PixelFormat objectFormat(const void* object) noexcept {
    PixelFormat f;
    if (!object) return f;
    const std::size_t b = kObjectFormatOffset;
    f.channels = readAt<std::int64_t>(object, b + kChannels);
    f.scale = readAt<float>(object, b + kScale);
    f.channelType = readAt<std::int32_t>(object, b + kType);
    f.orderCode = readAt<std::uint8_t>(object, b + kCode);
    f.flags = readAt<std::int32_t>(object, b + kFlags);
    f.white = readAt<std::int32_t>(object, b + kWhite);
    return f;
}

std::int32_t objectRowBytes(const void* object) noexcept {
    return object ? readAt<std::int32_t>(object, kObjectRowBytesOffset) : 0;
}

std::int32_t objectKind(const void* object) noexcept {
    return object ? readAt<std::int32_t>(object, kObjectKindOffset) : 0;
}

void writeObjectHeader(void* object, const Rect& area, const PixelFormat& format, std::int32_t rowBytes,
                       std::int32_t kind) noexcept {
    if (!object) return;
    writeAt(object, kObjectRectOffset, area.x0);
    writeAt(object, kObjectRectOffset + 4, area.y0);
    writeAt(object, kObjectRectOffset + 8, area.x1);
    writeAt(object, kObjectRectOffset + 12, area.y1);
    const std::size_t b = kObjectFormatOffset;
    std::memset(static_cast<unsigned char*>(object) + b, 0, kObjectRowBytesOffset - b);
    writeAt(object, b + kChannels, format.channels);
    writeAt(object, b + kScale, format.scale);
    writeAt(object, b + kType, format.channelType);
    writeAt(object, b + kCode, format.orderCode);
    writeAt(object, b + kFlags, format.flags);
    writeAt(object, b + kWhite, format.white);
    writeAt(object, kObjectRowBytesOffset, rowBytes);
    writeAt(object, kObjectKindOffset, kind);
}

void setObjectWhite(void* object, std::int32_t white) noexcept {
    if (object) writeAt(object, kObjectFormatOffset + kWhite, white);
}

// ---- program handles ----

ProgramHandle::ProgramHandle(const ProgramHandle& other) noexcept { assignProgramHandle(*this, other); }

ProgramHandle& ProgramHandle::operator=(const ProgramHandle& other) noexcept {
    if (this != &other) assignProgramHandle(*this, other);
    return *this;
}

ProgramHandle::~ProgramHandle() { releaseProgramHandle(*this); }

void assignProgramHandle(ProgramHandle& destination, const ProgramHandle& source) noexcept {
    ProgramObject* object = source.object;
    auto* count = source.count;
    if (count) count->fetch_add(1, std::memory_order_seq_cst);  // before the release: source may be destination
    releaseProgramHandle(destination);
    destination.object = object;
    destination.count = count;
}

void adoptProgramHandle(ProgramHandle& handle, ProgramObject* object, bool owned) {
    releaseProgramHandle(handle);
    if (object && owned) {
        try {
            handle.count = new std::atomic<std::int32_t>(1);
        } catch (...) {
            destroyProgram(object);
            throw;
        }
    }
    handle.object = object;
}

void releaseProgramHandle(ProgramHandle& handle) noexcept {
    if (handle.count && handle.count->fetch_sub(1, std::memory_order_seq_cst) == 1) {
        destroyProgram(handle.object);
        delete handle.count;
    }
    handle.object = nullptr;
    handle.count = nullptr;
}

void destroyProgram(ProgramObject* object) noexcept {
    if (!object) return;
    GpuContext* context = object->context;
    if (context && context->table && object->deviceProgram && context->table->releaseProgram) {
        try {
            context->table->releaseProgram(context->device, context->queue, object->deviceProgram);
        } catch (...) {
            // A release runs from destructors; the device keeps what it failed to free.
        }
    }
    delete object;
}

void releaseGpuImage(GpuImage* image) noexcept {
    if (!image) return;
    GpuContext* context = image->context;
    if (context && context->table && image->deviceObject && context->table->releaseObject) {
        try {
            context->table->releaseObject(context->device, context->queue, image->deviceObject);
        } catch (...) {
            // As above: releases run from destructors.
        }
    }
    delete image;
}

}  // namespace OV::Image

namespace OV::GPGPU {

const GpuDeviceTable& deviceTable(const GpuContext* context, const char* where) {
    if (!context) throw std::invalid_argument(std::string(where) + ": no GPU context");
    if (!context->table) throw std::invalid_argument(std::string(where) + ": the GPU context has no device table");
    return *context->table;
}

const GpuDeviceTable& interopTable(const GpuContext* context, const char* where) {
    deviceTable(context, where);
    if (!context->interopTable)
        throw std::invalid_argument(std::string(where) + ": the GPU context has no interop table");
    return *context->interopTable;
}

int deviceQuery(const GpuDeviceTable& table, void* device, void* queue, std::int32_t code, std::int64_t* value) {
    if (!table.query) return 0;
    return table.query(device, queue, code, value, value ? sizeof *value : 0);
}

int deviceQuery(const GpuContext& context, std::int32_t code, std::int64_t* value) {
    if (!context.table) return 0;
    return deviceQuery(*context.table, context.device, context.queue, code, value);
}

void deviceFailed(const char* where, const std::string& what) { throw OV::Exception(where, what); }

}  // namespace OV::GPGPU

namespace OV::Image {

void deviceRunKernel(const GpuDeviceTable* table, void* device, void* queue, void* program, const Rect& area,
                     void* output, void* const* inputs, std::int32_t inputCount, const KernelArgument* args) {
    if (!table) throw std::invalid_argument("deviceRunKernel: no device table");
    auto* run = GPGPU::need(table->runKernel, "deviceRunKernel", "run kernels");
    GPGPU::checkDevice(run(device, queue, program, &area, output, inputs, inputCount, args), "deviceRunKernel",
                       "the device could not run the kernel");
}

void deviceRunKernelEx(const GpuDeviceTable* table, void* device, void* queue, void* program, const Rect& area,
                       void* output, void* const* inputs, std::int32_t inputCount, const KernelArgument* args,
                       void* extra) {
    if (!table) throw std::invalid_argument("deviceRunKernelEx: no device table");
    auto* run = GPGPU::need(table->runKernelEx, "deviceRunKernelEx", "run kernels");
    GPGPU::checkDevice(run(device, queue, program, &area, output, inputs, inputCount, args, extra),
                       "deviceRunKernelEx", "the device could not run the kernel");
}

}  // namespace OV::Image
