#pragma once
// Aligned heap blocks and the page size of the system host.
#include <cstddef>
#include <cstdint>

namespace OV::Host::System {

// A block of heap memory whose start is 32-byte aligned and whose usable
// length is the size asked for rounded up to a multiple of 32.
class SystemMemoryBlock {
public:
    static constexpr std::size_t kAlignment = 32;

    SystemMemoryBlock() noexcept = default;
    ~SystemMemoryBlock() { release(); }
    SystemMemoryBlock(const SystemMemoryBlock&) = delete;
    SystemMemoryBlock& operator=(const SystemMemoryBlock&) = delete;
    SystemMemoryBlock(SystemMemoryBlock&& other) noexcept { swap(other); }
    SystemMemoryBlock& operator=(SystemMemoryBlock&& other) noexcept {
        SystemMemoryBlock(static_cast<SystemMemoryBlock&&>(other)).swap(*this);
        return *this;
    }

    // Releases the old block, then holds `size` bytes (nothing for 0). When
    // memory is short the installed new-handler is called and the request
    // retried; without one, or for a size that cannot be represented once
    // rounded up, throws std::bad_alloc and the block stays empty.
    void allocate(std::uint64_t size);
    void release() noexcept;
    void swap(SystemMemoryBlock& other) noexcept;

    void* data() const noexcept { return data_; }
    std::uint64_t size() const noexcept { return size_; }

private:
    void* data_ = nullptr;
    std::uint64_t size_ = 0;
};

// The system's page size in bytes.
std::size_t pageSize();

// Test seam: the aligned allocation behind SystemMemoryBlock (posix_memalign
// unless replaced; null restores it). Returns the previous function.
using AlignedAllocFunction = int (*)(void** out, std::size_t alignment, std::size_t size);
AlignedAllocFunction setAlignedAllocFunction(AlignedAllocFunction allocate);

}  // namespace OV::Host::System
