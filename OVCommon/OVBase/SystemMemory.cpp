/*
 * Implements the 32-byte-aligned heap block and the page-size query. SystemMemoryBlock::allocate
 * rounds the request up, calls whichever aligned allocator is held in an atomic function pointer,
 * and retries through the new-handler when that fails. release frees with std::free, so any
 * replacement allocator must return memory std::free accepts. setAlignedAllocFunction swaps that
 * pointer.
 */
#include "OVCommon/OVBase/SystemMemory.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "image/Exception.h"

namespace OV::Host::System {

namespace {

int defaultAlignedAlloc(void** out, std::size_t alignment, std::size_t size) {
    return posix_memalign(out, alignment, size);
}

std::atomic<AlignedAllocFunction> gAlignedAlloc{&defaultAlignedAlloc};

}  // namespace

void SystemMemoryBlock::allocate(std::uint64_t size) {
    release();
    if (size == 0) return;
    // Without this guard, a size near SIZE_MAX would wrap to a tiny rounded length. The guard also
    // refuses a 64-bit size that a narrower size_t cannot hold.
    if (size > SIZE_MAX - (kAlignment - 1)) throw std::bad_alloc();
    // The mask works because kAlignment is a power of two: 33 becomes (33 + 31) & ~31 = 64. size_
    // still records the 33 asked for.
    const std::size_t rounded = (static_cast<std::size_t>(size) + (kAlignment - 1)) & ~(kAlignment - 1);
    for (;;) {
        void* p = nullptr;
        if (gAlignedAlloc.load(std::memory_order_acquire)(&p, kAlignment, rounded) == 0 && p) {
            data_ = p;
            size_ = size;
            return;
        }
        // This mirrors operator new: a handler may free memory and return so the loop retries, or
        // it may throw. With no handler the block stays empty, because release ran first.
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void SystemMemoryBlock::release() noexcept {
    if (!data_) return;
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
}

void SystemMemoryBlock::swap(SystemMemoryBlock& other) noexcept {
    void* d = data_;
    data_ = other.data_;
    other.data_ = d;
    const std::uint64_t s = size_;
    size_ = other.size_;
    other.size_ = s;
}

std::size_t pageSize() {
    const long n = sysconf(_SC_PAGESIZE);
    if (n <= 0) throw OV::SysException("pageSize", errno != 0 ? errno : EINVAL);
    return static_cast<std::size_t>(n);
}

AlignedAllocFunction setAlignedAllocFunction(AlignedAllocFunction allocate) {
    return gAlignedAlloc.exchange(allocate ? allocate : &defaultAlignedAlloc, std::memory_order_acq_rel);
}

}  // namespace OV::Host::System
