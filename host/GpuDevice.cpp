/*
 * Emulates a GPU device entirely in host memory: the library calls the static entries of
 * DeviceEntries through a table whose first argument is the GpuDevice, and each entry appends a
 * line to calls_, consults the scripted failures, then acts on the device's objects. Objects come
 * from make (entries 11, 12 and 13) and are handed out as the address of their library-format
 * header, so every later entry finds the Object by comparing that address. Pixels move through
 * copyHost for host memory and through view for device-to-device copies, clears and kernels.
 * Programs built by entry 23 capture the kernel registered under their source text, and entry 25
 * runs them on views of the objects. Record names (#n) come from ids_, assigned at creation.
 */
#include "host/GpuDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "image/Exception.h"

namespace RefHost {

using OV::Image::GpuEndpoint;
using OV::Image::GpuHostMemory;
using OV::Image::GpuTextureDesc;
using OV::Image::KernelArgument;

// The header comes first and is the handle given to the library; pixels hold rowBytes * height
// bytes in the device's native row order, which view may present reversed.
struct GpuDevice::Object {
    alignas(8) unsigned char header[OV::Image::kObjectHeaderBytes] = {};
    Rect rect{0, 0, 0, 0};
    PixelFormat format;
    std::int64_t pixelBytes = 0;
    std::int64_t rowBytes = 0;
    std::vector<std::uint8_t> pixels;
};

// The kernel is copied out of kernels_ at build time, so registering a new kernel under the same
// source later does not change programs already built.
struct GpuDevice::Program {
    std::string source;
    DeviceKernel kernel;
};

namespace {

// Prints "x0,y0,x1,y1", e.g. {0, 0, 4, 4} gives "0,0,4,4" as in the record examples.
std::string rectText(const Rect& r) {
    return std::to_string(r.x0) + "," + std::to_string(r.y0) + "," + std::to_string(r.x1) + "," +
           std::to_string(r.y1);
}

// Intersection that may come out empty or inverted: {0,0,4,4} with {2,-1,6,3} gives {2,0,4,3},
// while disjoint rects give x1 <= x0; loops over the result then run zero times.
Rect overlap(Rect a, const Rect& b) {
    a.x0 = std::max(a.x0, b.x0);
    a.y0 = std::max(a.y0, b.y0);
    a.x1 = std::min(a.x1, b.x1);
    a.y1 = std::min(a.y1, b.y1);
    return a;
}

bool emptyRect(const Rect& r) { return r.x1 <= r.x0 || r.y1 <= r.y0; }

// %g keeps record text short: 0.5 prints "0.5" and 1.0 prints "1".
std::string number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", double(v));
    return buf;
}

}  // namespace

// Offsets are taken from the rect origin, so a negative rowBytes walks back from data: with y0 =
// 10 and rowBytes -16, row 12 is at data - 32.
std::uint8_t* DeviceImageView::at(std::int32_t x, std::int32_t y) const {
    if (!data || x < rect.x0 || x >= rect.x1 || y < rect.y0 || y >= rect.y1) return nullptr;
    return data + std::int64_t(y - rect.y0) * rowBytes + std::int64_t(x - rect.x0) * pixelBytes;
}

// An integer argument travels in the bit pattern of the first float; memcpy reinterprets those
// bits rather than converting the value.
std::int32_t KernelCall::Value::asInt() const {
    std::int32_t v;
    std::memcpy(&v, &values[0], sizeof v);
    return v;
}

// The table's entries: static functions that find the device in their first
// argument and tell the interop side by the second.
struct DeviceEntries {
    // The device pointer is the one fillContext stored in context.device; a null one throws rather
    // than answering an error code.
    static GpuDevice& dev(void* device) {
        if (!device) throw std::invalid_argument("GpuDevice: no device handle");
        return *static_cast<GpuDevice*>(device);
    }
    // Both contexts share table_, so only the queue argument tells an interop call apart; such
    // calls get an "i" prefix in the record.
    static bool interop(GpuDevice& d, void* queue) { return queue == d.interopHandle(); }

    // Entry 1 has no result to fail with, so a scripted failure here ends in fail's throw.
    static void releaseHandle(void* device, void* object) {
        GpuDevice& d = dev(device);
        d.record(false, 1, d.name(object));
        if (d.shouldFail(1)) d.fail(1);
    }
    // Shared by entries 2, 3, 4 and 9; the text is empty, so their record lines hold just the
    // number. If fail returns instead of throwing, the comma expression answers 1.
    static int simple(void* device, void* queue, int entry) {
        GpuDevice& d = dev(device);
        d.record(interop(d, queue), entry, "");
        if (d.shouldFail(entry)) return d.fail(entry), 1;
        return 0;
    }
    static int beginUse(void* device, void* queue) { return simple(device, queue, 2); }
    static int synchronise(void* device, void* queue) { return simple(device, queue, 3); }
    static int endUse(void* device, void* queue) { return simple(device, queue, 4); }
    static int endSynchronise(void* device, void* queue) { return simple(device, queue, 9); }

    // Built-in codes are handled before the scripted table, so setQuery cannot change them. A
    // scripted code overrides the defaults, and two codes default to answering 1. The 64-bit value
    // is written only when the buffer holds 8 bytes; with bytes = 4 the answer is still returned
    // but nothing is written.
    static int query(void* device, void* queue, std::int32_t code, void* result, std::size_t bytes) {
        GpuDevice& d = dev(device);
        d.record(interop(d, queue), 5, std::to_string(code));
        if (d.shouldFail(5)) return d.fail(5), 0;
        if (code == OV::Image::kQueryDefineName) {
            // Capacities are kept even when no name is set or the buffer is null, so
            // defineBufferSizes shows every request.
            d.defineBuffers_.push_back(bytes);
            if (d.defineName_.empty() || !result || bytes == 0) return 0;
            // Fills the buffer as far as it goes, without room for a terminator
            // when the name is that long: the caller must end it.
            std::strncpy(static_cast<char*>(result), d.defineName_.c_str(), bytes);
            return 1;
        }
        // This answer writes nothing to result.
        if (code == OV::Image::kQueryReleaseHeld) return 1;
        const auto it = d.queries_.find(code);
        int answer = 0;
        std::int64_t value = 0;
        if (it != d.queries_.end()) {
            answer = it->second.first;
            value = it->second.second;
        } else if (code == OV::Image::kQueryWrapsTextures || code == OV::Image::kQueryImageSupport) {
            answer = 1;
        }
        if (result && bytes >= sizeof value) std::memcpy(result, &value, sizeof value);
        return answer;
    }

    // Answers the very pointer it was given, so a held object keeps its handle and record name.
    // The release entries 8 and 17 reuse it and drop the result.
    static void* acquire(void* device, void* queue, void* object, int entry) {
        GpuDevice& d = dev(device);
        d.record(interop(d, queue), entry, d.name(object));
        if (d.shouldFail(entry)) return d.fail(entry), nullptr;
        return object;
    }
    static void* acquireHeld(void* device, void* queue, void* object) { return acquire(device, queue, object, 7); }
    static void* acquireSecond(void* device, void* queue, void* object) { return acquire(device, queue, object, 16); }
    static void releaseHeld(void* device, void* queue, void* object) { acquire(device, queue, object, 8); }
    static void releaseSecond(void* device, void* queue, void* object) { acquire(device, queue, object, 17); }

    // Null area or format throws before anything is recorded. A scripted failure records "failed";
    // a format or size that make rejects records "-> null" instead. The flags are only recorded.
    static void* createBuffer(void* device, void* queue, const Rect* area, const PixelFormat* format,
                              std::int32_t flags) {
        GpuDevice& d = dev(device);
        if (!area || !format) throw std::invalid_argument("GpuDevice: createBuffer without area or format");
        if (d.shouldFail(11)) {
            d.record(interop(d, queue), 11, rectText(*area) + " f" + std::to_string(flags) + " failed");
            return d.fail(11), nullptr;
        }
        GpuDevice::Object* o = d.make(*area, *format, 0);
        d.record(interop(d, queue), 11, rectText(*area) + " f" + std::to_string(flags) + " -> " + d.name(o ? o->header : nullptr));
        return o ? o->header : nullptr;
    }

    // The new object is filled from the caller's pixels over the whole area via copyHost, which
    // throws when the host pixel size differs from the object's or pixels is null.
    static void* createFromHost(void* device, void* queue, const Rect* area, const PixelFormat* format, void* pixels,
                                std::int64_t rowBytes) {
        GpuDevice& d = dev(device);
        if (!area || !format) throw std::invalid_argument("GpuDevice: createFromHost without area or format");
        if (d.shouldFail(12)) {
            d.record(interop(d, queue), 12, rectText(*area) + " failed");
            return d.fail(12), nullptr;
        }
        GpuDevice::Object* o = d.make(*area, *format, 0);
        if (o) {
            GpuHostMemory memory{*area, *format, pixels, rowBytes};
            d.copyHost(memory, *o, *area, true);
        }
        d.record(interop(d, queue), 12,
                 rectText(*area) + " rb" + std::to_string(rowBytes) + " fl" + std::to_string(format->flags) + " -> " +
                     d.name(o ? o->header : nullptr));
        return o ? o->header : nullptr;
    }

    // A node-image request is given nodeImageKind_ instead, so setNodeImageKind(4) yields objects
    // that need entry 18's convert command first. With a registered texture and 4-byte pixels, the
    // overlapping part is copied from the texture, whose rows are tightly packed: for rect
    // {0,0,4,4}, pixel (2,1) starts at byte (1 * 4 + 2) * 4 = 24. Otherwise the object stays
    // zeroed.
    static void* createImage(void* device, void* queue, const Rect* area, const PixelFormat* format,
                             const GpuTextureDesc* texture, std::int32_t kind, std::int32_t flags) {
        GpuDevice& d = dev(device);
        if (!area || !format) throw std::invalid_argument("GpuDevice: createImage without area or format");
        const bool io = interop(d, queue);
        std::string text = rectText(*area) + " k" + std::to_string(kind) + " f" + std::to_string(flags);
        if (texture) text += " t" + std::to_string(texture->textureId) + "/" + std::to_string(texture->target);
        if (d.shouldFail(13)) {
            d.record(io, 13, text + " failed");
            return d.fail(13), nullptr;
        }
        GpuDevice::Object* o = d.make(*area, *format, kind == OV::Image::kObjectNodeImage ? d.nodeImageKind_ : kind);
        if (o && texture) {
            const auto it = d.textures_.find(texture->textureId);
            if (it != d.textures_.end() && o->pixelBytes == 4) {
                const Rect& tr = it->second.first;
                const Rect r = overlap(o->rect, tr);
                for (std::int32_t y = r.y0; y < r.y1; ++y)
                    for (std::int32_t x = r.x0; x < r.x1; ++x)
                        std::memcpy(d.view(o->header).at(x, y),
                                    it->second.second.data() + (std::int64_t(y - tr.y0) * (tr.x1 - tr.x0) + (x - tr.x0)) * 4,
                                    4);
            }
        }
        d.record(io, 13, text + " -> " + d.name(o ? o->header : nullptr));
        return o ? o->header : nullptr;
    }

    // The failure check comes before the lookup, so when fail throws, the object stays held. An
    // unknown handle is recorded as "?" and then throws in object(). The ids_ entry is kept, so
    // clearCalls renumbers only once no object is alive.
    static void releaseObject(void* device, void* queue, void* handle) {
        GpuDevice& d = dev(device);
        d.record(interop(d, queue), 15, d.name(handle));
        if (d.shouldFail(15)) d.fail(15);
        GpuDevice::Object* o = d.object(handle, 15);
        d.objects_.erase(o);
        delete o;
    }

    // Answers 0 for any code once the handle is known. Only convert on an object whose header kind
    // says it needs conversion rewrites that header as a node image, keeping rect, format and
    // rowBytes (make keeps rowBytes within int32).
    static int command(void* device, void* queue, void* handle, std::int32_t code) {
        GpuDevice& d = dev(device);
        d.record(interop(d, queue), 18, d.name(handle) + " c" + std::to_string(code));
        if (d.shouldFail(18)) return d.fail(18), 1;
        GpuDevice::Object* o = d.object(handle, 18);
        if (code == OV::Image::kCommandConvert && OV::Image::objectKind(handle) == OV::Image::kObjectNeedsConversion) {
            OV::Image::writeObjectHeader(handle, o->rect, o->format, std::int32_t(o->rowBytes),
                                         OV::Image::kObjectNodeImage);
        }
        return 0;
    }

    // An endpoint with host memory prints "host" whatever its object field holds.
    static std::string endpointName(GpuDevice& d, const GpuEndpoint* e) {
        if (!e) return "null";
        if (e->memory) return "host";
        return d.name(e->object);
    }

    // From and to are in the same coordinates, so only their intersection moves, with no offset
    // between them. Memory is tested before object, so an endpoint carrying both counts as host.
    // Host-to-host, null on both sides, or differing pixel sizes between objects answer 1. Between
    // objects, rows are fetched one at a time through at(), which handles upside-down views;
    // memmove lets a copy within one object overlap itself.
    static int copy(void* device, void* queue, const Rect* from, const Rect* to, const GpuEndpoint* source,
                    const GpuEndpoint* destination) {
        GpuDevice& d = dev(device);
        if (!from || !to || !source || !destination)
            throw std::invalid_argument("GpuDevice: copy without rects or endpoints");
        d.record(interop(d, queue), 19,
                 endpointName(d, source) + ">" + endpointName(d, destination) + " " + rectText(*from) + ">" +
                     rectText(*to));
        if (d.shouldFail(19)) return d.fail(19), 1;
        const Rect area = overlap(*from, *to);
        if (source->memory && destination->object) {
            d.copyHost(*source->memory, *d.object(destination->object, 19), area, true);
        } else if (source->object && destination->memory) {
            d.copyHost(*destination->memory, *d.object(source->object, 19), area, false);
        } else if (source->object && destination->object) {
            const DeviceImageView s = d.view(source->object), t = d.view(destination->object);
            if (s.pixelBytes != t.pixelBytes) return 1;
            const Rect r = overlap(overlap(area, s.rect), t.rect);
            for (std::int32_t y = r.y0; y < r.y1; ++y)
                if (r.x1 > r.x0) std::memmove(t.at(r.x0, y), s.at(r.x0, y), std::size_t(r.x1 - r.x0) * std::size_t(s.pixelBytes));
        } else {
            return 1;
        }
        return 0;
    }

    // The lookup only checks the handle is held (it throws otherwise). Bytes are zeroed over the
    // area clipped to the object's rect.
    static int clear(void* device, void* queue, void* handle, const Rect* area) {
        GpuDevice& d = dev(device);
        if (!area) throw std::invalid_argument("GpuDevice: clear without area");
        d.record(interop(d, queue), 20, d.name(handle) + " " + rectText(*area));
        if (d.shouldFail(20)) return d.fail(20), 1;
        d.object(handle, 20);
        const DeviceImageView v = d.view(handle);
        const Rect r = overlap(*area, v.rect);
        for (std::int32_t y = r.y0; y < r.y1; ++y)
            if (r.x1 > r.x0) std::memset(v.at(r.x0, y), 0, std::size_t(r.x1 - r.x0) * std::size_t(v.pixelBytes));
        return 0;
    }

    // Records and can fail, but touches no object and does not check the handle.
    static int exportObject(void* device, void* queue, void* handle, std::int32_t kind, const GpuTextureDesc* t) {
        GpuDevice& d = dev(device);
        d.record(interop(d, queue), 21,
                 d.name(handle) + " k" + std::to_string(kind) + (t ? " t" + std::to_string(t->textureId) : ""));
        if (d.shouldFail(21)) return d.fail(21), 1;
        return 0;
    }

    // Like exportObject, it records the code and both operands and can fail, but changes nothing.
    static int objectCommand(void* device, void* queue, void* handle, std::int32_t code, std::int64_t a,
                             std::int64_t b) {
        GpuDevice& d = dev(device);
        d.record(interop(d, queue), 22,
                 d.name(handle) + " c" + std::to_string(code) + " " + std::to_string(a) + "," + std::to_string(b));
        if (d.shouldFail(22)) return d.fail(22), 1;
        return 0;
    }

    // The build is kept in builds_ before the failure check, so failed builds still appear in
    // builds(); null pointers and empty strings are told apart by the has flags. An unregistered
    // source or empty kernel answers null without going through fail.
    static void* buildProgram(void* device, void* queue, const char* source, const char* auxiliary,
                              const char* options) {
        GpuDevice& d = dev(device);
        GpuDevice::Build build;
        build.source = source ? source : "";
        build.hasAuxiliary = auxiliary != nullptr;
        build.auxiliary = auxiliary ? auxiliary : "";
        build.hasOptions = options != nullptr;
        build.options = options ? options : "";
        d.builds_.push_back(build);
        d.record(interop(d, queue), 23, build.source);
        if (d.shouldFail(23)) return d.fail(23), nullptr;
        const auto it = d.kernels_.find(build.source);
        if (it == d.kernels_.end() || !it->second) return nullptr;
        auto* p = new GpuDevice::Program{build.source, it->second};
        d.programs_.insert(p);
        return p;
    }

    // A program the device does not hold is recorded as "?" and not deleted. Because the failure
    // check comes first, a throwing failure leaves the program held.
    static void releaseProgram(void* device, void* queue, void* program) {
        GpuDevice& d = dev(device);
        auto* p = static_cast<GpuDevice::Program*>(program);
        d.record(interop(d, queue), 24, d.programs_.count(p) ? p->source : std::string("?"));
        if (d.shouldFail(24)) d.fail(24);
        if (d.programs_.erase(p)) delete p;
    }

    // The record text is built before any check, e.g. "invert #3<#1,#2 opacity=0.5". The argument
    // list ends at the first entry with a null name, and valueCount doubles as a type code: the
    // int code prints one integer, any other prints up to four floats. All four floats are copied
    // whatever the count.
    static int runKernel(void* device, void* queue, void* program, const Rect* area, void* output,
                         void* const* inputs, std::int32_t inputCount, const KernelArgument* args) {
        GpuDevice& d = dev(device);
        auto* p = static_cast<GpuDevice::Program*>(program);
        std::string text = (d.programs_.count(p) ? p->source : std::string("?")) + " " + d.name(output) + "<";
        for (std::int32_t i = 0; i < inputCount; ++i) text += (i ? "," : "") + d.name(inputs ? inputs[i] : nullptr);
        KernelCall call;
        for (const KernelArgument* a = args; a && a->name; ++a) {
            KernelCall::Value v;
            v.code = a->valueCount;
            std::memcpy(v.values, a->values, sizeof v.values);
            call.arguments[a->name] = v;
            call.order.push_back(a->name);
            text += std::string(" ") + a->name + "=";
            if (a->valueCount == OV::Image::kArgumentInt) {
                text += std::to_string(v.asInt());
            } else {
                for (int i = 0; i < a->valueCount && i < 4; ++i) text += (i ? "," : "") + number(a->values[i]);
            }
        }
        d.record(interop(d, queue), 25, text);
        if (d.shouldFail(25)) return d.fail(25), 1;
        // Recorded calls with an unknown program, null area or null output answer 1; unknown
        // output or input handles throw in object().
        if (!d.programs_.count(p) || !area || !output) return 1;
        call.area = *area;
        call.output = d.view(d.object(output, 25)->header);
        for (std::int32_t i = 0; i < inputCount; ++i) call.inputs.push_back(d.view(d.object(inputs[i], 25)->header));
        return p->kernel(call) ? 0 : 1;
    }

    // The extra final argument is ignored.
    static int runKernelEx(void* device, void* queue, void* program, const Rect* area, void* output,
                           void* const* inputs, std::int32_t inputCount, const KernelArgument* args, void*) {
        return runKernel(device, queue, program, area, output, inputs, inputCount, args);
    }
};

// Every entry of the one table is bound here; fillContext hands the same table out as both the
// device and the interop table.
GpuDevice::GpuDevice() {
    table_.releaseHandle = &DeviceEntries::releaseHandle;
    table_.beginUse = &DeviceEntries::beginUse;
    table_.synchronise = &DeviceEntries::synchronise;
    table_.endUse = &DeviceEntries::endUse;
    table_.query = &DeviceEntries::query;
    table_.acquireHeld = &DeviceEntries::acquireHeld;
    table_.releaseHeld = &DeviceEntries::releaseHeld;
    table_.endSynchronise = &DeviceEntries::endSynchronise;
    table_.createBuffer = &DeviceEntries::createBuffer;
    table_.createFromHost = &DeviceEntries::createFromHost;
    table_.createImage = &DeviceEntries::createImage;
    table_.releaseObject = &DeviceEntries::releaseObject;
    table_.acquireSecond = &DeviceEntries::acquireSecond;
    table_.releaseSecond = &DeviceEntries::releaseSecond;
    table_.command = &DeviceEntries::command;
    table_.copy = &DeviceEntries::copy;
    table_.clear = &DeviceEntries::clear;
    table_.exportObject = &DeviceEntries::exportObject;
    table_.objectCommand = &DeviceEntries::objectCommand;
    table_.buildProgram = &DeviceEntries::buildProgram;
    table_.releaseProgram = &DeviceEntries::releaseProgram;
    table_.runKernel = &DeviceEntries::runKernel;
    table_.runKernelEx = &DeviceEntries::runKernelEx;
}

// Objects and programs still alive are deleted with the device, so handles given to the library
// are void after it.
GpuDevice::~GpuDevice() {
    for (Object* o : objects_) delete o;
    for (Program* p : programs_) delete p;
}

// Entries treat a call as interop when its queue argument equals interopHandle(), the value stored
// here as interopDevice.
void GpuDevice::fillContext(GpuContext& context) {
    context.device = this;
    context.table = &table_;
    context.queue = queue();
    context.interopTable = &table_;
    context.interopDevice = interopHandle();
    context.enabled = true;
}

// Replacing a kernel affects only later builds of that source.
void GpuDevice::registerKernel(const std::string& source, DeviceKernel kernel) { kernels_[source] = std::move(kernel); }

void GpuDevice::setQuery(std::int32_t code, int answer, std::int64_t value) { queries_[code] = {answer, value}; }

void GpuDevice::setTexture(std::uint32_t textureId, const Rect& rect, std::vector<std::uint8_t> pixels) {
    textures_[textureId] = {rect, std::move(pixels)};
}

// Replaces any earlier script for the entry, restarting its count.
void GpuDevice::failEntry(int entry, int nth, OV::GPGPU::Host* through, std::int32_t code) {
    failures_[entry] = Failure{nth, through, code};
}

// With nth = 3 the countdown goes 3 to 2 to 1 over two passing calls; the third call fails and
// sets it to 0, after which every call fails. An nth of 1 or less fails at once.
bool GpuDevice::shouldFail(int entry) {
    const auto it = failures_.find(entry);
    if (it == failures_.end()) return false;
    if (it->second.countdown > 1) {
        --it->second.countdown;
        return false;
    }
    it->second.countdown = 0;
    return true;
}

// With a GPU host given, the error is set and thrown from it. When throwError returns, the entries
// that have a result return their failure value.
void GpuDevice::fail(int entry) {
    const Failure& f = failures_.at(entry);
    const std::string text = "device entry " + std::to_string(entry) + " failed";
    if (f.through) {
        OV::GPGPU::setError(f.through, text.c_str(), f.code);
        OV::GPGPU::throwError(f.through);  // codes that throw nothing fall back to the plain failure
    }
    // Entries without a result to fail with throw.
    if (entry == 1 || entry == 8 || entry == 15 || entry == 17 || entry == 24) throw OV::Exception("GpuDevice", text);
}

// E.g. an interop call to entry 13 gives "i13 0,0,4,4 k2 f0 -> #1"; empty text leaves just "13".
void GpuDevice::record(bool interop, int entry, const std::string& text) {
    calls_.push_back((interop ? "i" : "") + std::to_string(entry) + (text.empty() ? "" : " " + text));
}

// Ids reset only when no object is alive, so live objects keep the names the earlier record gave
// them.
void GpuDevice::clearCalls() {
    calls_.clear();
    if (objects_.empty()) {
        ids_.clear();
        nextId_ = 1;
    }
}

std::vector<int> GpuDevice::entries() const {
    std::vector<int> list;
    // stoi stops at the space after the number; "i13 ..." skips the prefix and becomes -13.
    for (const std::string& c : calls_) list.push_back(c[0] == 'i' ? -std::stoi(c.substr(1)) : std::stoi(c));
    return list;
}

// Rejects channel counts outside 1 to 4, channel types with no byte size and inverted rects; an
// empty rect gives an object with no pixels. rowBytes must fit the header's int32, and the pixel
// store is held to about 2^28 bytes: 4 channels of 4 bytes at 1024 wide is 16384 bytes a row,
// allowing 16384 rows.
GpuDevice::Object* GpuDevice::make(const Rect& area, const PixelFormat& format, std::int32_t kind) {
    const std::int64_t bpc = OV::Image::bytesPerChannel(format.channelType);
    if (format.channels <= 0 || format.channels > 4 || bpc == 0 || area.x1 < area.x0 || area.y1 < area.y0)
        return nullptr;
    const std::int64_t width = std::int64_t(area.x1) - area.x0, height = std::int64_t(area.y1) - area.y0;
    const std::int64_t pixelBytes = format.channels * bpc;
    const std::int64_t rowBytes = width * pixelBytes;
    // max with 1 keeps a zero-width rect from dividing by zero.
    if (rowBytes > INT32_MAX || height > (std::int64_t(1) << 28) / std::max<std::int64_t>(rowBytes, 1)) return nullptr;
    auto* o = new Object;
    o->rect = area;
    o->format = format;
    o->pixelBytes = pixelBytes;
    o->rowBytes = rowBytes;
    // Pixels start zeroed, so a new object reads as cleared until written.
    o->pixels.assign(std::size_t(rowBytes * height), 0);
    OV::Image::writeObjectHeader(o->header, area, format, std::int32_t(rowBytes), kind);
    objects_.insert(o);
    ids_[o->header] = nextId_++;
    return o;
}

// Linear search over the live set; the message names the entry that passed the unknown handle.
GpuDevice::Object* GpuDevice::object(void* handle, int entry) {
    for (Object* o : objects_)
        if (o->header == handle) return o;
    throw OV::Exception("GpuDevice", "entry " + std::to_string(entry) + " was given an object the device does not hold");
}

// "?" marks a pointer make never handed out; "null" a null one.
std::string GpuDevice::name(const void* object) const {
    if (!object) return "null";
    const auto it = ids_.find(object);
    return it == ids_.end() ? "?" : "#" + std::to_string(it->second);
}

int GpuDevice::idOf(const void* object) const {
    const auto it = ids_.find(object);
    return it == ids_.end() ? 0 : it->second;
}

// An unknown handle yields an empty view with null data, so at() answers null everywhere. When
// native and frame directions differ, data points at the last stored row and rowBytes is negated:
// with height 4 and rowBytes 16, data moves 48 bytes forward and steps by -16.
DeviceImageView GpuDevice::view(void* handle) const {
    DeviceImageView v;
    for (Object* o : objects_) {
        if (o->header != handle) continue;
        v.rect = o->rect;
        v.format = o->format;
        v.data = o->pixels.data();
        v.rowBytes = o->rowBytes;
        v.pixelBytes = o->pixelBytes;
        const std::int64_t height = std::int64_t(o->rect.y1) - o->rect.y0;
        if (((nativeFlags_ ^ frameFlags_) & OV::Image::kFlagBottomRowFirst) != 0 && height > 0) {
            v.data += (height - 1) * o->rowBytes;
            v.rowBytes = -o->rowBytes;
        }
    }
    return v;
}

// The host side needs the object's pixel size and a non-null address, or it throws. The area is
// clipped to both the host bounds and the object's rect. Host rows use memory.rowBytes as their
// stride, while the device side goes through view, which handles the device's own row direction.
void GpuDevice::copyHost(const GpuHostMemory& memory, Object& object, const Rect& area, bool toDevice) {
    const std::int64_t bpc = OV::Image::bytesPerChannel(memory.format.channelType);
    const std::int64_t pixelBytes = memory.format.channels * bpc;
    if (pixelBytes != object.pixelBytes || !memory.address)
        throw OV::Exception("GpuDevice", "a copy between images of different pixel sizes");
    const Rect& b = memory.bounds;
    const Rect r = overlap(overlap(area, b), object.rect);
    if (emptyRect(r)) return;
    // Rows run in graph order in memory when the flag is the frame's; the
    // other direction puts graph row b.y1 - 1 first.
    const bool reversed = ((memory.format.flags ^ frameFlags_) & OV::Image::kFlagBottomRowFirst) != 0;
    const DeviceImageView v = view(object.header);
    for (std::int32_t y = r.y0; y < r.y1; ++y) {
        // With bounds y0 = 0, y1 = 4 and reversed rows, graph row 0 is host row 3; otherwise it is
        // host row y - b.y0.
        const std::int64_t row = reversed ? std::int64_t(b.y1) - 1 - y : std::int64_t(y) - b.y0;
        auto* host = static_cast<std::uint8_t*>(memory.address) + row * memory.rowBytes +
                     (std::int64_t(r.x0) - b.x0) * pixelBytes;
        std::uint8_t* dev = v.at(r.x0, y);
        const std::size_t n = std::size_t(r.x1 - r.x0) * std::size_t(pixelBytes);
        if (toDevice)
            std::memcpy(dev, host, n);
        else
            std::memcpy(host, dev, n);
    }
}

}  // namespace RefHost
