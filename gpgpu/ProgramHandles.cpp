// Program handles: shared like a LayerRef half, the last release destroys
// the program (entry 24).
#include <atomic>

#include "gpgpu/GpuTypes.h"

namespace OV::Image {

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

}  // namespace OV::Image
