/*
 * Serves 64-byte aligned blocks rounded up to a size class. Each live block is tracked by pointer
 * in live_, and freed ones wait in pool_, keyed by class, for reuse. Every counter, both maps and
 * the failure script are guarded by mutex_, while system allocation, fills and frees run outside
 * it. allocate numbers each attempt, may refuse it by script, then reuses a kept block of the same
 * class or takes a fresh one, fills it and records it live. free either pools the block or returns
 * it to the system.
 */
#include "host/HostMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define REFHOST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(REFHOST_ASAN)
// GCC signals the sanitizer with this macro rather than through __has_feature.
#define REFHOST_ASAN 1
#endif

#if defined(REFHOST_ASAN)
#include <sanitizer/asan_interface.h>
// A kept block is out of bounds for everyone until it is handed out again,
// so a use after free still shows up in the sanitizer builds; so is the tail
// of a live block past the bytes asked for, so a write past the end does too.
#define REFHOST_HIDE_BLOCK(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define REFHOST_SHOW_BLOCK(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
// Without the sanitizer both macros evaluate their arguments and do nothing.
#define REFHOST_HIDE_BLOCK(p, n) ((void)(p), (void)(n))
#define REFHOST_SHOW_BLOCK(p, n) ((void)(p), (void)(n))
#endif

namespace RefHost {

HostMemory::~HostMemory() {
    // Blocks still live are freed as well, so pointers the plug-in kept dangle once the host is
    // gone. Pooled blocks are unpoisoned first because they were hidden whole.
    for (auto& [ptr, live] : live_) std::free(ptr);
    for (auto& [capacity, ptr] : pool_) {
        REFHOST_SHOW_BLOCK(ptr, capacity);
        std::free(ptr);
    }
}

std::uint64_t HostMemory::sizeClass(std::uint64_t size) {
    // 64-byte steps up to 4 KiB, then eight classes per doubling: a block
    // never holds more than an eighth beyond what it was asked for. 0 when
    // the class cannot be represented.
    const std::uint64_t asked = size == 0 ? 1 : size;
    std::uint64_t step = kAlignment;
    if (asked > 4096) {
        // For 5000 bytes top is 12 and the step 512, giving class 5120. A request of 4097 gives
        // 4608, while 4096 itself still uses 64-byte steps.
        const int top = 63 - __builtin_clzll(asked - 1);  // 2^top < asked <= 2^(top+1)
        step = std::uint64_t(1) << (top - 3);
    }
    // Guards the round-up against wrapping; such a request gets class 0 and fails in allocate.
    if (asked > std::numeric_limits<std::uint64_t>::max() - (step - 1)) return 0;
    return (asked + step - 1) / step * step;
}

void* HostMemory::allocate(std::uint64_t size, bool clear, std::uint8_t clearWith, Foundation::Error* error) {
    const std::uint64_t capacity = sizeClass(size);
    std::uint64_t serial;
    bool scriptedFailure;
    bool poison;
    void* p = nullptr;
    {
        std::lock_guard lock(mutex_);
        serial = ++attempts_;
        // failAt_ is an absolute serial. Single mode fires only on that attempt, and "from" mode
        // on it and every later one. A scripted failure counts both as an attempt and as a
        // failure.
        scriptedFailure = failAt_ && (failFrom_ ? serial >= *failAt_ : serial == *failAt_);
        if (scriptedFailure) ++failed_;
        poison = poison_;
        if (!scriptedFailure && capacity != 0) {
            // Reuse needs an exact class match, and any kept block of that capacity will do.
            const auto it = pool_.find(capacity);
            if (it != pool_.end()) {
                p = it->second;
                pool_.erase(it);
                pooledBytes_ -= capacity;
                ++reused_;
            }
        }
    }
    if (scriptedFailure) {
        Foundation::setError(error, "RefHost", 1, "allocation refused by the test script");
        return nullptr;
    }
    if (p) {
        REFHOST_SHOW_BLOCK(p, capacity);
    } else {
        // Class 0 or a class beyond size_t cannot be passed to posix_memalign.
        if (capacity == 0 || capacity > std::uint64_t(SIZE_MAX)) {
            std::lock_guard lock(mutex_);
            ++failed_;
            Foundation::setError(error, "RefHost", 2, "size too large");
            return nullptr;
        }
        if (::posix_memalign(&p, kAlignment, static_cast<std::size_t>(capacity)) != 0 || !p) {
            std::lock_guard lock(mutex_);
            ++failed_;
            Foundation::setError(error, "RefHost", 3, "out of memory");
            return nullptr;
        }
        std::lock_guard lock(mutex_);
        ++fresh_;
    }
    // The bytes filled: the request in whole alignment units (the class's
    // tail is never touched, so its pages stay unfaulted).
    const std::size_t used = static_cast<std::size_t>(std::min<std::uint64_t>(
        capacity, ((size == 0 ? 1 : size) + kAlignment - 1) / kAlignment * kAlignment));
    // For 5000 bytes the fill covers 5056 bytes of the 5120-byte class. A reused block keeps its
    // old bytes past that point.
    if (clear)
        std::memset(p, clearWith, used);
    else if (poison)
        std::memset(p, kUnclearedFill, used);
    // Last, after the fill: from here on only the bytes asked for are addressable.
    REFHOST_HIDE_BLOCK(static_cast<std::uint8_t*>(p) + size, capacity - size);
    // For a zero-byte request the whole class was hidden, so even its first byte is flagged. Live
    // bytes and the peak count sizes asked for, not classes.
    std::lock_guard lock(mutex_);
    live_.emplace(p, Live{Block{p, size, serial}, capacity});
    liveBytes_ += size;
    peakBytes_ = std::max(peakBytes_, liveBytes_);
    return p;
}

bool HostMemory::free(void* block, Foundation::Error* error) {
    std::uint64_t capacity;
    bool keep;
    {
        std::lock_guard lock(mutex_);
        const auto it = live_.find(block);
        // A second free of the same pointer, or a free of a kept block, lands here, since neither
        // is in live_.
        if (it == live_.end()) {
            ++badFrees_;
            Foundation::setError(error, "RefHost", 4, "not a live block of this host");
            return false;
        }
        capacity = it->second.capacity;
        liveBytes_ -= it->second.block.size;
        live_.erase(it);
        // Written as a subtraction from the limit so that pooledBytes_ + capacity cannot overflow;
        // a limit of 0 keeps nothing.
        keep = capacity <= poolLimit_ && pooledBytes_ <= poolLimit_ - capacity;
        if (keep) {
            pool_.emplace(capacity, block);
            pooledBytes_ += capacity;
            REFHOST_HIDE_BLOCK(block, capacity);
        }
    }
    // The system free runs after the lock is dropped.
    if (!keep) std::free(block);
    return true;
}

// Called with the lock released, after the blocks were unpoisoned under it.
void HostMemory::releaseKept(std::vector<void*>& blocks) {
    for (void* p : blocks) std::free(p);
}

void HostMemory::setPoisonFill(bool on) {
    std::lock_guard lock(mutex_);
    poison_ = on;
}

bool HostMemory::poisonFill() const {
    std::lock_guard lock(mutex_);
    return poison_;
}

void HostMemory::setPoolLimit(std::uint64_t bytes) {
    std::vector<void*> released;
    {
        std::lock_guard lock(mutex_);
        poolLimit_ = bytes;
        // Largest first: the fewest blocks go.
        while (pooledBytes_ > poolLimit_) {
            // pool_ is ordered by capacity ascending, so the last entry is the largest.
            const auto last = std::prev(pool_.end());
            REFHOST_SHOW_BLOCK(last->second, last->first);
            released.push_back(last->second);
            pooledBytes_ -= last->first;
            pool_.erase(last);
        }
    }
    releaseKept(released);
}

void HostMemory::trimPool() {
    std::vector<void*> released;
    {
        std::lock_guard lock(mutex_);
        for (auto& [capacity, p] : pool_) {
            REFHOST_SHOW_BLOCK(p, capacity);
            released.push_back(p);
        }
        pool_.clear();
        pooledBytes_ = 0;
    }
    releaseKept(released);
}

void HostMemory::failAllocation(std::uint64_t k) {
    std::lock_guard lock(mutex_);
    // This is the serial of the k-th next attempt, so k = 1 is the very next allocate. With k = 0
    // the single failure never matches, while failAllocationsFrom(0) fails every later attempt.
    failAt_ = attempts_ + k;
    failFrom_ = false;
}

void HostMemory::failAllocationsFrom(std::uint64_t k) {
    std::lock_guard lock(mutex_);
    failAt_ = attempts_ + k;
    failFrom_ = true;
}

void HostMemory::clearFailures() {
    std::lock_guard lock(mutex_);
    failAt_.reset();
    failFrom_ = false;
}

// Each getter takes the lock, so a count never reflects half of a concurrent allocate or free.
std::uint64_t HostMemory::allocationCount() const { std::lock_guard lock(mutex_); return attempts_; }
std::uint64_t HostMemory::failedAllocations() const { std::lock_guard lock(mutex_); return failed_; }
std::uint64_t HostMemory::badFrees() const { std::lock_guard lock(mutex_); return badFrees_; }
std::uint64_t HostMemory::freshBlocks() const { std::lock_guard lock(mutex_); return fresh_; }
std::uint64_t HostMemory::reusedBlocks() const { std::lock_guard lock(mutex_); return reused_; }
std::size_t HostMemory::pooledBlocks() const { std::lock_guard lock(mutex_); return pool_.size(); }
std::uint64_t HostMemory::pooledBytes() const { std::lock_guard lock(mutex_); return pooledBytes_; }
std::size_t HostMemory::liveBlocks() const { std::lock_guard lock(mutex_); return live_.size(); }
std::uint64_t HostMemory::liveBytes() const { std::lock_guard lock(mutex_); return liveBytes_; }
std::uint64_t HostMemory::peakBytes() const { std::lock_guard lock(mutex_); return peakBytes_; }

std::vector<HostMemory::Block> HostMemory::leaks() const {
    std::vector<Block> out;
    {
        std::lock_guard lock(mutex_);
        out.reserve(live_.size());
        for (const auto& [ptr, live] : live_) out.push_back(live.block);
    }
    // live_ is an unordered map, so sorting by serial restores allocation order.
    std::sort(out.begin(), out.end(), [](const Block& a, const Block& b) { return a.serial < b.serial; });
    return out;
}

std::string HostMemory::leakReport() const {
    std::string report;
    // Built from the sorted copy, outside the lock.
    for (const Block& b : leaks())
        report += "block #" + std::to_string(b.serial) + ": " + std::to_string(b.size) + " bytes\n";
    return report;
}

}  // namespace RefHost
