#pragma once
// The CPU-only seam of the GPU render mode. These records stand where the
// device layer will plug in: the graph keeps their fields and virtual slots,
// but nothing in this build creates a context or compiles a program, so every
// node renders on the processor.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "image/Rect.h"

namespace OV::Image {

// 0 processor, 1 device kernel, 2 processor after a device sync, 3 the
// filter's own GPU render.
using ProcessingMode = std::int32_t;
inline constexpr ProcessingMode kModeProcessor = 0;
inline constexpr ProcessingMode kModeKernel = 1;
inline constexpr ProcessingMode kModeProcessorAfterSync = 2;
inline constexpr ProcessingMode kModeCustomGPU = 3;

// Device query numbers the graph asks.
inline constexpr std::int32_t kQueryMaxInputExtent = 1002;
inline constexpr std::int32_t kQueryMaxOutputExtent = 1003;
inline constexpr std::int32_t kQueryMemorySize = 1006;

// The embedder's device callbacks; only the query entry is used here.
struct GpuDeviceTable {
    // Answers a status (> 0: answered) and writes the value.
    std::int32_t (*query)(void* device, std::int32_t what, std::uint64_t* value) = nullptr;
};

struct GpuContext {
    GpuDeviceTable* table = nullptr;
    void* device = nullptr;
    void* queue = nullptr;
    bool enabled = false;
};

// The device-side host of a GPU render; opaque here.
struct GpuHost;

struct PixelFormat;

// A device image record; the format is declared in LayerRef.h.
struct GpuImage;

// A compiled device program shared by count; always empty in this build.
struct ProgramHandle {
    void* program = nullptr;
    std::int32_t* count = nullptr;
    bool empty() const { return program == nullptr; }
};
inline void releaseProgramHandle(ProgramHandle& handle) {
    // Nothing ever fills a handle without the device layer; keep the contract.
    handle.program = nullptr;
    handle.count = nullptr;
}

struct KernelArgument {
    const char* name = nullptr;
    std::int32_t valueCount = 0;
    float values[4] = {0, 0, 0, 0};
};

// The source of a device kernel: chunks, defines and texts.
struct KernelRecord {
    std::vector<std::string> chunks;
    std::map<std::string, std::string> defines;
    std::string entry;
    std::string options;
};

}  // namespace OV::Image
