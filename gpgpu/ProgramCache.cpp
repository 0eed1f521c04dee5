/*
 * Keeps compiled device programs in the context's map under a key, builds them through entry 23,
 * and assembles a filter's kernel source from stored chunks. buildProgram reserves the key's slot
 * as an empty handle before calling the device. A build that throws therefore leaves the slot
 * empty, and a later findProgram with check reports it instead of building again. Kernel source
 * goes through setKernelDefines, then assembleKernelSource or kernelSourceText, which cache their
 * result in the record, so defines set after the first assembly have no effect.
 */
#include "gpgpu/ProgramCache.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gpgpu/DeviceCalls.h"
#include "image/Exception.h"

namespace OV::GPGPU {

using OV::Image::KernelChunk;
using OV::Image::ProgramObject;

bool findProgram(GpuContext* context, ProgramHandle& handle, const std::string& key, bool check) {
    deviceTable(context, "findProgram");
    const auto it = context->programs.find(key);
    if (it == context->programs.end()) return false;
    assignProgramHandle(handle, it->second);
    // A slot left empty by reserveProgramSlot marks a build that threw; with check it is reported.
    // A cached object whose device program is null is not empty and passes.
    if (check && handle.empty()) throw OV::Exception("Previous build failure", key);
    return true;
}

void reserveProgramSlot(GpuContext* context, const std::string& key) {
    deviceTable(context, "reserveProgramSlot");
    // operator[] creates the entry when absent, so the key is present afterwards either way.
    ProgramHandle& slot = context->programs[key];
    // Dropping this reference destroys the previous program only when no other handle still shares
    // it.
    releaseProgramHandle(slot);
}

std::string formatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* text = nullptr;
    const int n = vasprintf(&text, format, args);
    va_end(args);
    // A formatting or allocation failure in vasprintf yields an empty string, not an exception.
    if (n < 0 || !text) return std::string();
    std::string result;
    // The copy may throw; the C buffer is freed on both paths.
    try {
        result.assign(text, std::size_t(n));
    } catch (...) {
        std::free(text);
        throw;
    }
    std::free(text);
    return result;
}

std::string buildOptions(const GpuContext& context, const std::string& source, const char* extraOptions,
                         bool wantOptions, bool& given) {
    std::string options = extraOptions ? extraOptions : "";
    given = extraOptions != nullptr;
    // Without kernelSwizzle or wantOptions, or for a source beginning "BUILT ", only the extra
    // options pass, and given just says whether any were supplied.
    if (!(context.kernelSwizzle && wantOptions && source.compare(0, 6, "BUILT ") != 0)) return options;
    const auto add = [&](const std::string& item) {
        if (!options.empty()) options += ' ';
        options += item;
        given = true;
    };
    const unsigned c = context.deviceFormat.orderCode;
    if (c != 27) {
        static const char letters[] = "xyzw";
        // orderCode is read as four 2-bit positions, highest first. For c = 108, p is {1,2,3,0},
        // so PIXEL_SWIZZLE is yzwx, and inverse[p[i]] = letters[i] gives PIXEL_SWIZZLE1 wxyz, the
        // order that undoes it. Positions used twice leave slots at their initial x.
        const unsigned p[4] = {c >> 6, (c >> 4) & 3u, (c >> 2) & 3u, c & 3u};
        char inverse[4] = {'x', 'x', 'x', 'x'};
        for (unsigned i = 0; i < 4; ++i) inverse[p[i]] = letters[i];
        add(formatString("-D PIXEL_SWIZZLE=%c%c%c%c", letters[p[0]], letters[p[1]], letters[p[2]], letters[p[3]]));
        add(formatString("-D PIXEL_SWIZZLE1=%c%c%c%c", inverse[0], inverse[1], inverse[2], inverse[3]));
    }
    const float scale = OV::Image::pixelScale(context.deviceFormat);
    // A scale of exactly 1 adds nothing; others print with %f and an f suffix, so 255 gives
    // 255.000000f.
    if (scale != 1.0f) add(formatString("-D PIXEL_SCALE=%ff", double(scale)));
    return options;
}

bool buildProgram(GpuContext* context, ProgramHandle& handle, const std::string& key, const std::string& source,
                  const std::string& auxiliary, const char* extraOptions, bool wantOptions, bool check,
                  bool lookUpFirst) {
    const OV::Image::GpuDeviceTable& table = deviceTable(context, "buildProgram");
    // A cache hit returns true without building; with check, a recorded failure throws here.
    if (lookUpFirst && findProgram(context, handle, key, check)) return true;
    // A program object shared with other keys, or holding a program already,
    // is never overwritten: the build gets an object of its own.
    if (handle.empty() || handle.deviceProgram() || (handle.count && handle.count->load() > 1))
        adoptProgramHandle(handle, new ProgramObject{context, nullptr}, true);
    // The new object is adopted before reserveProgramSlot, so releasing the cache's reference
    // never destroys the object this build writes into.
    handle.object->context = context;
    reserveProgramSlot(context, key);
    bool given = false;
    const std::string options = buildOptions(*context, source, extraOptions, wantOptions, given);
    auto* build = need(table.buildProgram, "buildProgram", "build programs");
    // If entry 23 throws, the slot stays empty; a null result is cached like any other.
    handle.object->deviceProgram = build(context->device, context->queue, source.c_str(),
                                         auxiliary.empty() ? nullptr : auxiliary.c_str(),
                                         given ? options.c_str() : nullptr);
    // The cache now shares the object, so its count is at least 2, and the next build through this
    // handle makes a fresh object.
    assignProgramHandle(context->programs[key], handle);
    // false means built here, not found in the cache.
    return false;
}

// ---- kernel source ----

std::string deviceDefineName(const GpuContext& context, const std::string& name, bool translate) {
    // Without translate the device is not asked.
    if (!translate) return name;
    // Room for names of up to 32 characters, or the name and its terminator.
    std::vector<char> buffer(name.size() <= 32 ? 34 : name.size() + 1, '\0');
    // The buffer holds the name followed by zeros: "FAKE_IMAGE_SUPPORT" (18 characters) gets 34
    // bytes, and a 40-character name gets 41.
    std::memcpy(buffer.data(), name.data(), name.size());
    // Without a table or query entry the answer is 0, which keeps the name; only a positive answer
    // takes the buffer's text.
    const int answer =
        context.table && context.table->query
            ? context.table->query(context.device, context.queue, OV::Image::kQueryDefineName, buffer.data(),
                                   buffer.size())
            : 0;
    // Bounds the string read below even if the device filled every byte.
    buffer.back() = '\0';  // whatever the device wrote
    return answer > 0 ? std::string(buffer.data()) : name;
}

void setKernelDefines(KernelRecord& record, const GpuContext& context) {
    // Records that already have source, or have no chunks, are left alone.
    if (!record.source.empty() || record.chunks.empty()) return;
    const std::int32_t v = deviceQuery(context, OV::Image::kQueryImageSupport) == 0 ? 1 : 0;
    record.defines["FAKE_IMAGE_SUPPORT"] = v;
    // When the device spells the name the same way, both lines write one entry.
    record.defines[deviceDefineName(context, "FAKE_IMAGE_SUPPORT", true)] = v;
}

namespace {

// A chunk's text up to its terminator, with leading and trailing blanks of a
// directive's argument removed.
std::string trimmed(const char* begin, const char* end) {
    while (begin < end && (*begin == ' ' || *begin == '\t' || *begin == '\r' || *begin == '\n')) ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n')) --end;
    return std::string(begin, end);
}

bool startsWith(const char* text, std::size_t length, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    return length >= n && std::memcmp(text, prefix, n) == 0;
}

// One open #ifdef while resolving; a value of 0 drops plain chunks until its #else flips it or its
// #endif closes it.
struct Conditional {
    std::int32_t value;  // the define's value, -1 for an unknown name
    bool inherited;      // opened inside a dropped region: stays dropped
};

}  // namespace

const char* assembleKernelSource(KernelRecord& record) {
    // The cached buffer is returned even if defines changed since.
    if (!record.assembled.empty()) return record.assembled.data();
    if (record.chunks.empty()) return nullptr;
    // Each chunk's last byte is its terminator, so the text needs length-1 bytes per chunk plus
    // one final zero: chunks of 5 and 3 bytes give 1+4+2 = 7.
    std::size_t size = 1;
    for (const KernelChunk* c = record.chunks.entries; c->data; ++c)
        if (c->length > 0) size += c->length - 1;
    std::vector<char> buffer(size, '\0');
    const bool resolve = !record.defines.empty();
    std::vector<Conditional> stack;
    std::size_t position = 0;
    for (const KernelChunk* c = record.chunks.entries; c->data; ++c) {
        if (c->length == 0) continue;
        char* at = buffer.data() + position;
        // The whole chunk, terminator included, is written at position. The next kept chunk starts
        // on that terminator, and a dropped chunk is overwritten whole because position does not
        // move.
        for (std::size_t i = 0; i < c->length; ++i) at[i] = char(unscrambleKernelByte(c->data[i]));
        const std::size_t textLength = c->length - 1;  // the last byte is the terminator
        bool keep = true;
        if (resolve) {
            // Only the innermost open conditional decides, read before this chunk's own directive
            // applies.
            const bool dropping = !stack.empty() && stack.back().value == 0;
            if (startsWith(at, textLength, "#ifdef")) {
                if (dropping) {
                    // Inside a dropped region a nested #ifdef stays dropped, and its #else cannot
                    // flip it.
                    stack.push_back({0, true});
                } else {
                    const char* end = static_cast<const char*>(std::memchr(at, '\0', textLength));
                    const std::string name = trimmed(at + 6, end ? end : at + textLength);
                    const auto it = record.defines.find(name);
                    // An unknown name gets -1: its body is kept and #else leaves it. With defines
                    // {A:1}, chunks #ifdef A, x, #else, y, #endif keep x and drop y.
                    stack.push_back({it == record.defines.end() ? -1 : it->second, false});
                }
            } else if (startsWith(at, textLength, "#else")) {
                // An "#else" with nothing open is ignored.
                if (!stack.empty() && !stack.back().inherited && stack.back().value >= 0)
                    stack.back().value = 1 - stack.back().value;
            } else if (startsWith(at, textLength, "#endif")) {
                // An unmatched #endif is ignored.
                if (!stack.empty()) stack.pop_back();
            } else {
                // Directive chunks leave keep true, so their own text stays in the output.
                keep = !dropping;
            }
        }
        if (keep) position += textLength;
    }
    // position is at most size - 1 here.
    buffer[position] = '\0';
    record.assembled = std::move(buffer);
    return record.assembled.data();
}

// Copies the assembled text into source once; afterwards source is non-empty and returned as is.
const std::string& kernelSourceText(KernelRecord& record) {
    if (record.source.empty() && !record.chunks.empty()) {
        const char* text = assembleKernelSource(record);
        if (text) record.source = text;
    }
    return record.source;
}

}  // namespace OV::GPGPU
