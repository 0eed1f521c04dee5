#pragma once
// The records of the GPU render mode. The device is the embedder's: the
// library reaches it only through the callbacks of a GpuDeviceTable held by a
// GpuContext, and reads device objects at fixed byte positions.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "image/PixelFormat.h"
#include "image/Rect.h"

namespace OV::GPGPU {
class Host;
}

namespace OV::Image {

// 0 processor, 1 device kernel, 2 processor after a device sync, 3 the
// filter's own GPU render.
using ProcessingMode = std::int32_t;
inline constexpr ProcessingMode kModeProcessor = 0;
inline constexpr ProcessingMode kModeKernel = 1;
inline constexpr ProcessingMode kModeProcessorAfterSync = 2;
inline constexpr ProcessingMode kModeCustomGPU = 3;

// Query codes of entry 5, and the codes used as commands.
inline constexpr std::int32_t kQueryBuffersOnly = 1000;
inline constexpr std::int32_t kQueryMaxInputExtent = 1002;
inline constexpr std::int32_t kQueryMaxOutputExtent = 1003;
inline constexpr std::int32_t kQueryMemorySize = 1006;
inline constexpr std::int32_t kQueryCanConvertImage = 1025;
inline constexpr std::int32_t kQueryWrapsTextures = 1027;
inline constexpr std::int32_t kCommandInteropFlush = 1028;
inline constexpr std::int32_t kQueryImageSupport = 1040;
inline constexpr std::int32_t kQueryHostMemoryInPlace = 1041;
inline constexpr std::int32_t kQueryReleaseHeld = 1052;
inline constexpr std::int32_t kQueryDefineName = 1066;

// Kinds of device objects (entry 13 and byte 68 of an object).
inline constexpr std::int32_t kObjectNodeImage = 2;
inline constexpr std::int32_t kObjectNeedsConversion = 4;
inline constexpr std::int32_t kObjectWrappedTexture = 9;
inline constexpr std::int32_t kObjectInterop = 10;
// Codes of entry 18.
inline constexpr std::int32_t kCommandWritten = 4;
inline constexpr std::int32_t kCommandConvert = 5;
inline constexpr std::int32_t kCreateFlags = 2;

struct GpuTextureDesc {
    std::uint32_t textureId = 0;
    std::uint32_t target = 0;
};

// Pixels in processor memory, as a copy (entry 19) reads or writes them.
// The address is the first row in memory; row bytes are never negative
// (the flags carry the row direction instead).
struct GpuHostMemory {
    Rect bounds{0, 0, 0, 0};
    PixelFormat format;
    void* address = nullptr;
    std::int64_t rowBytes = 0;
};

// One side of a copy: a device object, or host memory.
struct GpuEndpoint {
    void* object = nullptr;
    const GpuHostMemory* memory = nullptr;
};

// name; value code 1..4 = that many floats, 5 = one int32 in the first slot.
// A list ends with a nameless entry of code 0.
struct KernelArgument {
    const char* name = nullptr;
    std::int32_t valueCount = 0;
    float values[4] = {0, 0, 0, 0};
};
inline constexpr std::int32_t kArgumentInt = 5;

// The embedder's callbacks in their fixed order (position = entry number).
// Every entry takes the device and the queue first, except entry 1. Entries
// answering int report 0 for done; anything else is a failure the library
// turns into an exception. Entries may also throw.
struct GpuDeviceTable {
    void (*releaseHandle)(void* device, void* object) = nullptr;                       // 1
    int (*beginUse)(void* device, void* queue) = nullptr;                              // 2
    int (*synchronise)(void* device, void* queue) = nullptr;                           // 3
    int (*endUse)(void* device, void* queue) = nullptr;                                // 4
    // The result has resultBytes of room (8 for a 64-bit answer, the buffer's
    // capacity for a name); null with 0 when no answer is wanted.
    int (*query)(void* device, void* queue, std::int32_t code, void* result, std::size_t resultBytes) = nullptr;  // 5
    void* reserved6 = nullptr;
    void* (*acquireHeld)(void* device, void* queue, void* object) = nullptr;           // 7
    void (*releaseHeld)(void* device, void* queue, void* object) = nullptr;            // 8
    int (*endSynchronise)(void* device, void* queue) = nullptr;                        // 9
    void* reserved10 = nullptr;
    void* (*createBuffer)(void* device, void* queue, const Rect* area, const PixelFormat* format,
                          std::int32_t flags) = nullptr;                               // 11
    void* (*createFromHost)(void* device, void* queue, const Rect* area, const PixelFormat* format, void* pixels,
                            std::int64_t rowBytes) = nullptr;                          // 12
    void* (*createImage)(void* device, void* queue, const Rect* area, const PixelFormat* format,
                         const GpuTextureDesc* texture, std::int32_t kind, std::int32_t flags) = nullptr;  // 13
    void* reserved14 = nullptr;
    void (*releaseObject)(void* device, void* queue, void* object) = nullptr;          // 15
    void* (*acquireSecond)(void* device, void* queue, void* object) = nullptr;         // 16
    void (*releaseSecond)(void* device, void* queue, void* object) = nullptr;          // 17
    int (*command)(void* device, void* queue, void* object, std::int32_t code) = nullptr;  // 18
    int (*copy)(void* device, void* queue, const Rect* from, const Rect* to, const GpuEndpoint* source,
                const GpuEndpoint* destination) = nullptr;                             // 19
    int (*clear)(void* device, void* queue, void* object, const Rect* area) = nullptr;  // 20
    int (*exportObject)(void* device, void* queue, void* object, std::int32_t kind,
                        const GpuTextureDesc* texture) = nullptr;                      // 21
    int (*objectCommand)(void* device, void* queue, void* object, std::int32_t code, std::int64_t a,
                         std::int64_t b) = nullptr;                                    // 22
    void* (*buildProgram)(void* device, void* queue, const char* source, const char* auxiliary,
                          const char* options) = nullptr;                              // 23
    void (*releaseProgram)(void* device, void* queue, void* program) = nullptr;        // 24
    int (*runKernel)(void* device, void* queue, void* program, const Rect* area, void* output,
                     void* const* inputs, std::int32_t inputCount, const KernelArgument* args) = nullptr;  // 25
    int (*runKernelEx)(void* device, void* queue, void* program, const Rect* area, void* output,
                       void* const* inputs, std::int32_t inputCount, const KernelArgument* args,
                       void* extra) = nullptr;                                         // 26
};

struct GpuContext;

// A compiled program and the context it belongs to.
struct ProgramObject {
    GpuContext* context = nullptr;
    void* deviceProgram = nullptr;
};

// Shared like a LayerRef half: the object and an atomic count (null when
// borrowed). The release that brings the count to 0 destroys the program.
struct ProgramHandle {
    ProgramObject* object = nullptr;
    std::atomic<std::int32_t>* count = nullptr;

    ProgramHandle() noexcept = default;
    ProgramHandle(const ProgramHandle& other) noexcept;
    ProgramHandle& operator=(const ProgramHandle& other) noexcept;
    ~ProgramHandle();

    bool empty() const noexcept { return object == nullptr; }
    void* deviceProgram() const noexcept { return object ? object->deviceProgram : nullptr; }
};

void assignProgramHandle(ProgramHandle& destination, const ProgramHandle& source) noexcept;
// Points at the object; owned starts a new count of 1, else borrowed.
void adoptProgramHandle(ProgramHandle& handle, ProgramObject* object, bool owned);
void releaseProgramHandle(ProgramHandle& handle) noexcept;
// Entry 24 when the context, its table and the device program are present;
// then the object is freed.
void destroyProgram(ProgramObject* object) noexcept;

// Filled by the embedder; the library creates none.
struct GpuContext {
    void* device = nullptr;
    const GpuDeviceTable* table = nullptr;
    void* queue = nullptr;
    const GpuDeviceTable* interopTable = nullptr;
    void* interopDevice = nullptr;
    std::map<std::string, ProgramHandle> programs;
    PixelFormat deviceFormat;
    bool enabled = false;
    // Build options carry the channel order and scale; host layers then give
    // the device code 27 and white 0.
    bool kernelSwizzle = false;
};

// The GPU half of a LayerRef.
struct GpuImage {
    GpuContext* context = nullptr;
    void* deviceObject = nullptr;
    Rect area{0, 0, 0, 0};
    PixelFormat format;
};
// Releases the object (entry 15, failures swallowed: releases run from
// destructors), then frees the record.
void releaseGpuImage(GpuImage* image) noexcept;

// One entry of a chunk table; a table ends with a null data pointer.
struct KernelChunk {
    const unsigned char* data = nullptr;
    std::size_t length = 0;
};

struct KernelChunkTable {
    const KernelChunk* entries = nullptr;
    bool empty() const noexcept { return entries == nullptr; }
};

// What a filter's kernelSource gives. The library's filters give it empty.
struct KernelRecord {
    KernelChunkTable chunks;
    std::vector<char> assembled;  // empty until assembled; ends with a zero byte
    std::map<std::string, std::int32_t> defines;
    std::string key;
    std::string source;
    std::string auxiliary;
};

// ---- device objects: the fields the library reads at fixed positions ----
inline constexpr std::size_t kObjectRectOffset = 16;
inline constexpr std::size_t kObjectFormatOffset = 32;
inline constexpr std::size_t kObjectRowBytesOffset = 64;
inline constexpr std::size_t kObjectKindOffset = 68;
inline constexpr std::size_t kObjectHeaderBytes = 72;

// DeviceObjects.cpp.
Rect objectRect(const void* object) noexcept;
PixelFormat objectFormat(const void* object) noexcept;
std::int32_t objectRowBytes(const void* object) noexcept;
std::int32_t objectKind(const void* object) noexcept;
// For a device layer that builds its objects: the same fields written.
void writeObjectHeader(void* object, const Rect& area, const PixelFormat& format, std::int32_t rowBytes,
                       std::int32_t kind) noexcept;
void setObjectWhite(void* object, std::int32_t white) noexcept;

using GpuHost = OV::GPGPU::Host;

}  // namespace OV::Image
