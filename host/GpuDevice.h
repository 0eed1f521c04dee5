#pragma once
// The reference host's GPU device: a device table (and an interop table of
// the same shape) over objects that are records in host memory with the
// library's fixed layout plus a pixel buffer. Copies, clears, uploads and
// downloads move pixels; a "program" is a C++ kernel function registered
// under its source text; query answers are scripted; every call is recorded;
// any entry can be made to fail.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "gpgpu/GpuHost.h"
#include "gpgpu/GpuTypes.h"

namespace RefHost {

using OV::Image::GpuContext;
using OV::Image::GpuDeviceTable;
using OV::Image::PixelFormat;
using OV::Image::Rect;

// Pixels of one device object addressed in graph coordinates (rowBytes is
// negative for an object stored upside down).
struct DeviceImageView {
    Rect rect{0, 0, 0, 0};
    PixelFormat format;
    std::uint8_t* data = nullptr;
    std::int64_t rowBytes = 0;
    std::int64_t pixelBytes = 0;
    // Pixel (x, y) in graph coordinates; null outside the rect.
    std::uint8_t* at(std::int32_t x, std::int32_t y) const;
};

// One launch of a registered kernel: the output over `area`, the inputs in
// the order the library passed them, the arguments bound by name.
struct KernelCall {
    Rect area{0, 0, 0, 0};
    DeviceImageView output;
    std::vector<DeviceImageView> inputs;
    struct Value {
        std::int32_t code = 0;
        float values[4] = {0, 0, 0, 0};
        std::int32_t asInt() const;
    };
    std::map<std::string, Value> arguments;
    std::vector<std::string> order;  // argument names as passed
};

// Answers false to fail the launch.
using DeviceKernel = std::function<bool(KernelCall&)>;

class GpuDevice {
public:
    GpuDevice();
    ~GpuDevice();
    GpuDevice(const GpuDevice&) = delete;
    GpuDevice& operator=(const GpuDevice&) = delete;

    // A context on this device: tables, handles, enabled.
    void fillContext(GpuContext& context);
    const GpuDeviceTable* table() const { return &table_; }
    void* queue() { return &queueTag_; }
    void* interopHandle() { return &interopTag_; }

    // ---- programs ----
    // Entry 23 with this source text builds a program running the kernel.
    void registerKernel(const std::string& source, DeviceKernel kernel);
    // Options, auxiliary text and source of every build, in order.
    struct Build {
        std::string source;
        bool hasAuxiliary = false;
        std::string auxiliary;
        bool hasOptions = false;
        std::string options;
    };
    const std::vector<Build>& builds() const { return builds_; }

    // ---- queries ----
    // Entry 5 answers `answer` for the code and writes `value` to a 64-bit
    // result; unscripted codes answer 0 (1027 answers 1: textures wrap).
    void setQuery(std::int32_t code, int answer, std::int64_t value = 0);
    // Query 1066 writes this name into the buffer it is given.
    void setDefineName(const std::string& deviceName) { defineName_ = deviceName; }
    // Capacities of the buffers query 1066 was given.
    const std::vector<std::size_t>& defineBufferSizes() const { return defineBuffers_; }
    // The row-direction flag of the host's images: host memory whose flag
    // equals it holds rows in graph order, other memory holds them in the
    // opposite order. One direction for the whole frame, so objects of
    // different rects line up.
    void setFrameFlags(std::int32_t flags) { frameFlags_ = flags; }
    // The row direction the device stores its rows in. Where it differs from
    // the frame's, every object is stored upside down and views run with
    // negative row bytes; kernels that address pixels through views see the
    // frame's rows either way.
    void setNativeFlags(std::int32_t flags) { nativeFlags_ = flags; }

    // Objects entry 13 makes as node images (kind 2) get this kind instead
    // (4: images that kernels can only write once converted).
    void setNodeImageKind(std::int32_t kind) { nodeImageKind_ = kind; }

    // ---- textures ----
    // Pixels entry 13 finds behind a texture name (4 x 8-bit, rect's rows).
    void setTexture(std::uint32_t textureId, const Rect& rect, std::vector<std::uint8_t> pixels);

    // ---- failures ----
    // The n-th call (1 = the next) of the entry, and every later one, fails:
    // int entries answer 1, creating entries null, the others throw. With a
    // GPU host given, the failure is stored there (setError) and thrown from
    // it (throwError) instead.
    void failEntry(int entry, int nth = 1, OV::GPGPU::Host* through = nullptr, std::int32_t code = 4);
    void clearFailures() { failures_.clear(); }

    // ---- record ----
    // "11 0,0,4,4 f2", "i13 ...", "25 invert #3<#1,#2 opacity=0.5", ...
    const std::vector<std::string>& calls() const { return calls_; }
    // Forgets the record; with no object alive, names start again at #1.
    void clearCalls();
    std::vector<int> entries() const;  // entry numbers of the record, interop ones negated
    std::size_t liveObjects() const { return objects_.size(); }
    std::size_t livePrograms() const { return programs_.size(); }

    // A device object's pixels (for tests and kernels).
    DeviceImageView view(void* object) const;
    // Object ids as the record names them (#n).
    int idOf(const void* object) const;

    struct Object;
    struct Program;

private:
    friend struct DeviceEntries;
    bool shouldFail(int entry);
    void fail(int entry);
    void record(bool interop, int entry, const std::string& text);
    Object* make(const Rect& area, const PixelFormat& format, std::int32_t kind);
    Object* object(void* handle, int entry);
    std::string name(const void* object) const;
    void copyHost(const OV::Image::GpuHostMemory& memory, Object& object, const Rect& area, bool toDevice);

    GpuDeviceTable table_;
    int queueTag_ = 0;
    int interopTag_ = 0;
    std::map<std::string, DeviceKernel> kernels_;
    std::vector<Build> builds_;
    std::map<std::int32_t, std::pair<int, std::int64_t>> queries_;
    std::string defineName_;
    std::vector<std::size_t> defineBuffers_;
    std::int32_t frameFlags_ = 2;
    std::int32_t nativeFlags_ = 2;
    std::int32_t nodeImageKind_ = 2;
    std::map<std::uint32_t, std::pair<Rect, std::vector<std::uint8_t>>> textures_;
    struct Failure {
        int countdown;
        OV::GPGPU::Host* through;
        std::int32_t code;
    };
    std::map<int, Failure> failures_;
    std::vector<std::string> calls_;
    std::set<Object*> objects_;
    std::set<Program*> programs_;
    std::map<const void*, int> ids_;
    int nextId_ = 1;
};

}  // namespace RefHost
