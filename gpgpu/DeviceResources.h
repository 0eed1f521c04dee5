#pragma once
// Small tools for device objects: a pool that keeps released objects for
// reuse within a byte budget, a buffer kept or replaced on demand, a format
// comparison, plain Rect operations, and holders that release a device
// object through the table exactly once.
#include <cstdint>
#include <deque>

#include "gpgpu/GpuHost.h"
#include "gpgpu/GpuTypes.h"

namespace OV::GPGPU {

using OV::Image::GpuDeviceTable;
using OV::Image::PixelFormat;
using OV::Image::Rect;

bool formatEquals(const PixelFormat& a, const PixelFormat& b);

// Keeps the slot's object when its channel type and count match and its Rect
// contains the request (its white value is reset to 0); otherwise releases it
// (entry 15) and fills the slot from entry 11 (flags 2).
void* ensureDeviceBuffer(const GpuDeviceTable* table, void* device, void* queue, const Rect& area,
                         const PixelFormat& format, void*& slot);

class GpuImagePool {
public:
    using ReleaseFunction = void (*)(void* device, void* queue, void* object);

    explicit GpuImagePool(ReleaseFunction release = nullptr) noexcept : release_(release) {}
    // A copy shares callback, device, queue and budget, with nothing pooled.
    GpuImagePool(const GpuImagePool& other);
    GpuImagePool& operator=(const GpuImagePool& other);
    ~GpuImagePool();

    // Every object, oldest first, to the release callback; held := 0.
    void releaseAll();
    // The oldest pooled object of that Rect, format and kind, taken out of the
    // list (its bytes stay held: held counts the objects in use too); else
    // room is made and null returned.
    void* acquire(const Rect& area, const PixelFormat& format, std::int32_t kind);
    // Releases the oldest objects while held + needed exceeds the budget; a
    // budget of 0 keeps nothing.
    void evict(std::uint64_t needed);
    // True when already pooled; else appended as the newest. A pool without
    // release callback is refused.
    bool add(void* device, void* queue, void* object);
    void addBytes(std::uint64_t bytes);
    void addObjectBytes(const void* object);
    std::uint64_t budget() const noexcept { return budget_; }
    void setBudget(std::uint64_t bytes);

    std::uint64_t held() const noexcept { return held_; }
    std::size_t size() const noexcept { return objects_.size(); }

private:
    void releaseOldest();

    std::deque<void*> objects_;
    ReleaseFunction release_ = nullptr;
    void* device_ = nullptr;
    void* queue_ = nullptr;
    std::uint64_t held_ = 0;
    std::uint64_t budget_ = 0;
};

inline void* poolAcquire(GpuImagePool& pool, const Rect& area, const PixelFormat& format, std::int32_t kind) {
    return pool.acquire(area, format, kind);
}
inline void poolEvict(GpuImagePool& pool, std::uint64_t needed) { pool.evict(needed); }
inline bool poolAdd(GpuImagePool& pool, void* device, void* queue, void* object) {
    return pool.add(device, queue, object);
}
inline void poolAddBytes(GpuImagePool& pool, std::uint64_t bytes) { pool.addBytes(bytes); }
inline void poolAddObjectBytes(GpuImagePool& pool, const void* object) { pool.addObjectBytes(object); }
inline std::uint64_t poolBudget(const GpuImagePool& pool) { return pool.budget(); }
inline void poolSetBudget(GpuImagePool& pool, std::uint64_t bytes) { pool.setBudget(bytes); }

// |row bytes| x height of a device object (a negative height counts 0).
std::uint64_t objectBytes(const void* object) noexcept;

// Rect operations without special cases for the empty or infinite Rect.
void gpuRectIntersect(Rect& a, const Rect& b) noexcept;
void gpuRectUnion(Rect& a, const Rect& b) noexcept;
bool gpuRectContains(const Rect& a, const Rect& b) noexcept;
bool gpuRectIsEmpty(const Rect& r) noexcept;
void gpuRectTranslate(Rect& r, std::int32_t dx, std::int32_t dy) noexcept;
Rect gpuRectOffset(const Rect& r, std::int32_t px, std::int32_t py) noexcept;
Rect gpuRectCopy(const Rect& r) noexcept;

// ---- holders: each release calls its entry once; the quiet one never throws ----

// What every holder keeps; Derived::release calls the entry.
template <class Derived>
class DeviceHolder {
public:
    DeviceHolder(const DeviceHolder&) = delete;
    DeviceHolder& operator=(const DeviceHolder&) = delete;

    // Swallows what the entry throws: these entries answer nothing to report.
    void releaseQuietly() noexcept {
        try {
            static_cast<Derived*>(this)->release();
        } catch (...) {
        }
    }

    const GpuDeviceTable* table = nullptr;
    void* device = nullptr;
    void* queue = nullptr;
    void* object = nullptr;

protected:
    DeviceHolder(const GpuDeviceTable* table, void* device, void* queue, void* object) noexcept
        : table(table), device(device), queue(queue), object(object) {}
    ~DeviceHolder() = default;
};

// The scoped holders: a begin entry on construction (when table, device and
// queue are set), an end entry on release. A non-zero answer of the begin
// entry throws OV::Exception (nothing to end then). One of the end entry, or
// an exception it throws, leaves release(); releaseQuietly() and the
// destructor, which cannot throw, store either in the GPU host (when given)
// and log it instead.
class ScopedHolder : public DeviceHolder<ScopedHolder> {
public:
    ~ScopedHolder() { releaseQuietly(); }
    void release();
    // Hides the plain holders' version: a refused end is reported, not dropped.
    void releaseQuietly() noexcept;

    Host* host = nullptr;

    // The two entries and the texts of their failures.
    using Entry = int (*GpuDeviceTable::*)(void* device, void* queue);
    struct Entries {
        Entry begin;
        Entry end;
        const char* where;
        const char* beginRefused;
        const char* endRefused;
        const char* endUnknown;  // the end entry threw something without a text
    };

protected:
    ScopedHolder(const GpuDeviceTable* table, void* device, void* queue, Host* host, const Entries& entries);

private:
    // Calls the end entry once (nothing when nothing was begun); false when
    // the device refused.
    bool endScope();
    // A refused or thrown end: the GPU host keeps "<holder>: <what>" for
    // throwError (code 4), and the log has it.
    void reportFailedEnd(const char* what) const noexcept;
    const Entries* entries_;
};

// Entry 3 on construction, entry 9 on release.
class ScopedSynchronisation : public ScopedHolder {
public:
    ScopedSynchronisation(const GpuDeviceTable* table, void* device, void* queue, Host* host = nullptr);
};

// Entry 2 on construction, entry 4 on release.
class ScopedUse : public ScopedHolder {
public:
    ScopedUse(const GpuDeviceTable* table, void* device, void* queue, Host* host = nullptr);
};

// object := entry 7 (of `what`); entry 8 on release; rebinding releases first.
class HeldObject : public DeviceHolder<HeldObject> {
public:
    HeldObject(const GpuDeviceTable* table, void* device, void* what);
    ~HeldObject() { releaseQuietly(); }
    void rebind(void* what);
    void release();
};

// object := entry 16; entry 17 on release.
class SecondHeldObject : public DeviceHolder<SecondHeldObject> {
public:
    SecondHeldObject(const GpuDeviceTable* table, void* device, void* queue, void* what);
    ~SecondHeldObject() { releaseQuietly(); }
    void release();
};

// Entry 15 on release.
class DeviceObjectHolder : public DeviceHolder<DeviceObjectHolder> {
public:
    DeviceObjectHolder(const GpuDeviceTable* table, void* device, void* queue, void* object = nullptr) noexcept
        : DeviceHolder(table, device, queue, object) {}
    ~DeviceObjectHolder() { releaseQuietly(); }
    void release();
};

// Entry 1 (no queue) on release.
class HandleHolder : public DeviceHolder<HandleHolder> {
public:
    HandleHolder(const GpuDeviceTable* table, void* device, void* object = nullptr) noexcept
        : DeviceHolder(table, device, nullptr, object) {}
    ~HandleHolder() { releaseQuietly(); }
    void release();
};

// Entry 24 on release.
class ProgramHolder : public DeviceHolder<ProgramHolder> {
public:
    ProgramHolder(const GpuDeviceTable* table, void* device, void* queue, void* program = nullptr) noexcept
        : DeviceHolder(table, device, queue, program) {}
    ~ProgramHolder() { releaseQuietly(); }
    void release();
};

// Entry 5 with code 1052 and the object's address on release.
class QueriedObjectHolder : public DeviceHolder<QueriedObjectHolder> {
public:
    QueriedObjectHolder(const GpuDeviceTable* table, void* device, void* queue, void* object = nullptr) noexcept
        : DeviceHolder(table, device, queue, object) {}
    ~QueriedObjectHolder() { releaseQuietly(); }
    void release();
};

}  // namespace OV::GPGPU
