/*
 * Manages device objects through a context's device table: a buffer slot kept or replaced on
 * demand, a pool that keeps objects for reuse and evicts the oldest to stay within a byte budget,
 * Rect helpers, and holders that call a release or end entry at most once. The pool counts bytes
 * through objectBytes, which reads each object's header; add only puts an object in the list,
 * addBytes and addObjectBytes raise held separately, and acquire takes an object out without
 * lowering held. Scoped holders pair a begin entry at construction with an end entry at release,
 * reporting a failed end to the GPU host and the log when they may not throw.
 */
#include "gpgpu/DeviceResources.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "gpgpu/DeviceCalls.h"
#include "gpgpu/GpuHost.h"
#include "platform/foundation/Log.h"

namespace OV::GPGPU {

using OV::Image::objectFormat;
using OV::Image::objectKind;
using OV::Image::objectRect;
using OV::Image::objectRowBytes;

// Compares every stored field, scale as floats and white included; ensureDeviceBuffer, by
// contrast, checks only channel type and count.
bool formatEquals(const PixelFormat& a, const PixelFormat& b) {
    return a.channels == b.channels && a.scale == b.scale && a.channelType == b.channelType &&
           a.orderCode == b.orderCode && a.flags == b.flags && a.white == b.white;
}

void* ensureDeviceBuffer(const GpuDeviceTable* table, void* device, void* queue, const Rect& area,
                         const PixelFormat& format, void*& slot) {
    if (!table) throw std::invalid_argument("ensureDeviceBuffer: no device table");
    // White is reset to 0 before the test, even on a buffer that is then released. A held
    // 0,0,512,512 buffer serves a request for 0,0,256,256 but not one for 0,0,600,256.
    if (slot) {
        OV::Image::setObjectWhite(slot, 0);
        const PixelFormat held = objectFormat(slot);
        if (held.channelType == format.channelType && held.channels == format.channels &&
            gpuRectContains(objectRect(slot), area))
            return slot;
        // The slot is emptied before the release call, so it never points to an object already
        // handed to the release entry.
        void* old = slot;
        slot = nullptr;
        need(table->releaseObject, "ensureDeviceBuffer", "release objects")(device, queue, old);
    }
    // The new buffer covers exactly the requested area and format; a null answer throws and leaves
    // the slot empty.
    void* made = need(table->createBuffer, "ensureDeviceBuffer", "create buffers")(device, queue, &area, &format,
                                                                                  OV::Image::kCreateFlags);
    if (!made) deviceFailed("ensureDeviceBuffer", "the device made no buffer");
    slot = made;
    return slot;
}

// Uses the absolute row bytes, so a negative stride still counts: rows of -4096 bytes with y0 10
// and y1 30 give 4096 x 20 = 81920 bytes.
std::uint64_t objectBytes(const void* object) noexcept {
    const Rect r = objectRect(object);
    const std::int64_t height = std::int64_t(r.y1) - r.y0;
    const std::int64_t row = objectRowBytes(object);
    const std::uint64_t rowBytes = std::uint64_t(row < 0 ? -row : row);
    return height <= 0 ? 0 : rowBytes * std::uint64_t(height);  // below 2^63: 32-bit by 32-bit
}

// ---- pool ----

GpuImagePool::GpuImagePool(const GpuImagePool& other)
    : release_(other.release_), device_(other.device_), queue_(other.queue_), budget_(other.budget_) {}

// Releases this pool's objects through its old callback before taking the other pool's settings;
// the other pool's objects stay with it, and held restarts at 0.
GpuImagePool& GpuImagePool::operator=(const GpuImagePool& other) {
    if (this == &other) return *this;
    releaseAll();
    release_ = other.release_;
    device_ = other.device_;
    queue_ = other.queue_;
    budget_ = other.budget_;
    return *this;
}

// Loops instead of calling releaseAll so one failing release does not stop the rest: releaseOldest
// pops before it releases, so each pass makes progress.
GpuImagePool::~GpuImagePool() {
    while (!objects_.empty()) {
        try {
            releaseOldest();
        } catch (...) {
            // The object has left the list; the device keeps what it failed to free.
        }
    }
    held_ = 0;
}

// Requires a non-empty list. held is lowered by the object's bytes but floored at 0 rather than
// wrapping, and a pool without callback only forgets the object.
void GpuImagePool::releaseOldest() {
    void* object = objects_.front();
    objects_.pop_front();
    const std::uint64_t bytes = objectBytes(object);
    held_ = held_ > bytes ? held_ - bytes : 0;
    if (release_) release_(device_, queue_, object);
}

void GpuImagePool::releaseAll() {
    while (!objects_.empty()) releaseOldest();
    held_ = 0;
}

void* GpuImagePool::acquire(const Rect& area, const PixelFormat& format, std::int32_t kind) {
    // A match needs an equal Rect, every format field equal and the same kind; scanning from the
    // front takes the oldest match, since add appends at the back.
    for (auto it = objects_.begin(); it != objects_.end(); ++it) {
        void* object = *it;
        if (objectRect(object) == area && formatEquals(objectFormat(object), format) && objectKind(object) == kind) {
            // Held counts every object the pool accounts for, in use or
            // pooled: the bytes stay until the object is evicted.
            objects_.erase(it);
            return object;
        }
    }
    // Side length, 0 when the Rect is empty or inverted on that axis.
    const auto side = [](std::int32_t a, std::int32_t b) -> std::uint64_t {
        return b > a ? std::uint64_t(std::int64_t(b) - a) : 0;
    };
    // needed = width x height x channels x bytes per channel, saturating at the maximum on
    // overflow; 1920 x 1080 with 4 channels of 4 bytes gives 33177600. A negative channel count
    // counts as 0.
    std::uint64_t needed = 0;
    const std::uint64_t channels = format.channels > 0 ? std::uint64_t(format.channels) : 0;
    const std::uint64_t factors[4] = {side(area.y0, area.y1), channels,
                                      std::uint64_t(OV::Image::bytesPerChannel(format.channelType)), 0};
    needed = side(area.x0, area.x1);
    for (int i = 0; i < 3; ++i)
        if (__builtin_mul_overflow(needed, factors[i], &needed)) needed = ~std::uint64_t(0);
    // Makes room for the object the caller is about to create; the null answer tells the caller to
    // create it.
    evict(needed);
    return nullptr;
}

// Stops once held + needed fits a non-zero budget, or the list is empty; objects in use are not in
// the list, so held can stay above budget. With budget 100 MB, held 90 MB and 20 MB needed, the
// oldest go until held is at most 80 MB.
void GpuImagePool::evict(std::uint64_t needed) {
    while (!objects_.empty()) {
        std::uint64_t total;
        if (__builtin_add_overflow(held_, needed, &total)) total = ~std::uint64_t(0);
        if (budget_ != 0 && total <= budget_) break;
        releaseOldest();
    }
}

// An object already listed returns true with nothing changed; otherwise device and queue are
// remembered for later releases, the last add deciding them. held is not touched here.
bool GpuImagePool::add(void* device, void* queue, void* object) {
    if (!release_) throw std::invalid_argument("poolAdd: the pool has no release callback");
    if (!object) throw std::invalid_argument("poolAdd: no object");
    if (std::find(objects_.begin(), objects_.end(), object) != objects_.end()) return true;
    device_ = device;
    queue_ = queue;
    objects_.push_back(object);
    return false;
}

// Saturates held at the maximum, then evicts with nothing further needed, so growth past the
// budget releases pooled objects at once.
void GpuImagePool::addBytes(std::uint64_t bytes) {
    if (__builtin_add_overflow(held_, bytes, &held_)) held_ = ~std::uint64_t(0);
    evict(0);
}

void GpuImagePool::addObjectBytes(const void* object) { addBytes(objectBytes(object)); }

// A lowered budget takes effect at once through evict.
void GpuImagePool::setBudget(std::uint64_t bytes) {
    budget_ = bytes;
    evict(0);
}

// ---- Rect operations ----

void gpuRectIntersect(Rect& a, const Rect& b) noexcept {
    // The result may come out inverted; gpuRectIsEmpty then reports it empty.
    a = Rect{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}
void gpuRectUnion(Rect& a, const Rect& b) noexcept {
    // Takes the bounds of both, so an empty operand can still widen the result.
    a = Rect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
bool gpuRectContains(const Rect& a, const Rect& b) noexcept {
    return b.x0 >= a.x0 && b.y0 >= a.y0 && b.x1 <= a.x1 && b.y1 <= a.y1;
}
bool gpuRectIsEmpty(const Rect& r) noexcept { return r.x0 >= r.x1 || r.y0 >= r.y1; }
void gpuRectTranslate(Rect& r, std::int32_t dx, std::int32_t dy) noexcept {
    using OV::Image::detail::wrapAdd;
    r = Rect{wrapAdd(r.x0, dx), wrapAdd(r.y0, dy), wrapAdd(r.x1, dx), wrapAdd(r.y1, dy)};
}
// Coordinates relative to the point px, py: 100,50,200,150 with 100,50 gives 0,0,100,100.
Rect gpuRectOffset(const Rect& r, std::int32_t px, std::int32_t py) noexcept {
    using OV::Image::detail::wrapSub;
    return Rect{wrapSub(r.x0, px), wrapSub(r.y0, py), wrapSub(r.x1, px), wrapSub(r.y1, py)};
}
Rect gpuRectCopy(const Rect& r) noexcept { return r; }

// ---- holders ----

ScopedHolder::ScopedHolder(const GpuDeviceTable* table, void* device, void* queue, Host* host,
                           const Entries& entries)
    : DeviceHolder(table, device, queue, nullptr), host(host), entries_(&entries) {
    // Without all three, queue is cleared so endScope finds nothing to end.
    if (!(table && device && queue)) {
        this->queue = nullptr;  // nothing begun: nothing to end
        return;
    }
    // A refusal throws: the holder is not made, so nothing is ended, and the
    // work it guards does not start.
    if (auto* begin = table->*entries.begin) checkDevice(begin(device, queue), entries.where, entries.beginRefused);
}

// A non-zero answer of the end entry throws OV::Exception; an exception from the entry itself
// passes through unchanged.
void ScopedHolder::release() {
    if (!endScope()) deviceFailed(entries_->where, entries_->endRefused);
}

void ScopedHolder::releaseQuietly() noexcept {
    // Nothing may leave a quiet release, but an end that throws is as much a
    // failure of the device as one it refuses: both are reported.
    try {
        if (!endScope()) reportFailedEnd(entries_->endRefused);
    } catch (const std::exception& e) {
        reportFailedEnd(e.what());
    } catch (...) {
        reportFailedEnd(entries_->endUnknown);
    }
}

// queue is cleared before the entry runs, so a later call, such as the destructor after release,
// ends nothing twice even when the entry throws. A missing end entry counts as success.
bool ScopedHolder::endScope() {
    if (!table || !device || !queue) return true;
    void* q = queue;
    queue = nullptr;
    auto* entry = table->*entries_->end;
    return !entry || entry(device, q) == 0;
}

// Code 4 makes a later throwError raise OV::Exception with this text; without a host the failure
// is only logged.
void ScopedHolder::reportFailedEnd(const char* what) const noexcept {
    try {
        if (!what || !*what) what = entries_->endUnknown;  // a report always says what failed
        const std::string text = std::string(entries_->where) + ": " + what;
        Foundation::log(text);
        if (host) setError(host, text.c_str(), 4);
    } catch (...) {
        // No memory for the report.
    }
}

namespace {
// Static entry sets shared by every holder of each kind; entries_ points at them, so they outlive
// any holder.
constexpr ScopedHolder::Entries kSynchronisation{&GpuDeviceTable::synchronise, &GpuDeviceTable::endSynchronise,
                                                 "ScopedSynchronisation", "the device could not synchronise",
                                                 "the device could not end the synchronisation",
                                                 "ending the synchronisation failed with an unknown error"};
constexpr ScopedHolder::Entries kUse{&GpuDeviceTable::beginUse, &GpuDeviceTable::endUse, "ScopedUse",
                                     "the device refused the use", "the device could not end the use",
                                     "ending the use failed with an unknown error"};
}  // namespace

ScopedSynchronisation::ScopedSynchronisation(const GpuDeviceTable* table, void* device, void* queue, Host* host)
    : ScopedHolder(table, device, queue, host, kSynchronisation) {}

ScopedUse::ScopedUse(const GpuDeviceTable* table, void* device, void* queue, Host* host)
    : ScopedHolder(table, device, queue, host, kUse) {}

HeldObject::HeldObject(const GpuDeviceTable* table, void* device, void* what)
    : DeviceHolder(table, device, nullptr, nullptr) {
    rebind(what);
}
// The old object is released before the new one is acquired; a missing acquire entry leaves object
// null.
void HeldObject::rebind(void* what) {
    release();
    if (table && table->acquireHeld) object = table->acquireHeld(device, nullptr, what);
}
// object is cleared before the entry runs, so each acquired object reaches the release entry at
// most once; without that entry it is only forgotten.
void HeldObject::release() {
    if (!table || !object) return;
    void* o = object;
    object = nullptr;
    if (table->releaseHeld) table->releaseHeld(device, nullptr, o);
}

// Without a table or acquire entry, object stays null and release does nothing.
SecondHeldObject::SecondHeldObject(const GpuDeviceTable* table, void* device, void* queue, void* what)
    : DeviceHolder(table, device, queue, nullptr) {
    if (table && table->acquireSecond) object = table->acquireSecond(device, queue, what);
}
void SecondHeldObject::release() {
    if (!table || !object) return;
    void* o = object;
    object = nullptr;
    if (table->releaseSecond) table->releaseSecond(device, queue, o);
}

void DeviceObjectHolder::release() {
    if (!table || !object) return;
    void* o = object;
    object = nullptr;
    if (table->releaseObject) table->releaseObject(device, queue, o);
}

void HandleHolder::release() {
    if (!table || !object) return;
    void* o = object;
    object = nullptr;
    if (table->releaseHandle) table->releaseHandle(device, o);
}

void ProgramHolder::release() {
    if (!table || !object) return;
    void* o = object;
    object = nullptr;
    if (table->releaseProgram) table->releaseProgram(device, queue, o);
}

// The release goes through the query entry with code kQueryReleaseHeld, passing the address of a
// local copy of the object and its size.
void QueriedObjectHolder::release() {
    if (!table || !object) return;
    void* o = object;
    object = nullptr;
    if (table->query) table->query(device, queue, OV::Image::kQueryReleaseHeld, &o, sizeof o);
}

}  // namespace OV::GPGPU
