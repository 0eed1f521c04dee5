#pragma once
// Host memory: pixel storage asked of the host's resources interface and
// given back there, never taken from the process heap.
#include <cstdint>

namespace OV::Host::FxPlug {

class Host;

class HostMemoryBlock {
public:
    HostMemoryBlock() noexcept = default;
    explicit HostMemoryBlock(Host* host) noexcept : host_(host) {}
    // std::bad_alloc is the only failure that can leave it.
    HostMemoryBlock(Host* host, std::uint64_t size);
    ~HostMemoryBlock() { release(); }
    HostMemoryBlock(const HostMemoryBlock&) = delete;
    HostMemoryBlock& operator=(const HostMemoryBlock&) = delete;

    void setHost(Host* host) noexcept { host_ = host; }

    // Releases the old block, then holds `size` bytes, not cleared (nothing
    // for 0). When the host has no memory left, the installed new-handler is
    // called and the request repeated for as long as there is one; without a
    // handler std::bad_alloc is thrown and the block stays empty. A host
    // without a resources interface fails with OV::Exception.
    void allocate(std::uint64_t size);
    // Gives the memory back to the host; its answer is not read.
    void release() noexcept;
    // Exchanges host, data and size.
    void swap(HostMemoryBlock& other) noexcept;

    Host* host() const noexcept { return host_; }
    void* data() const noexcept { return data_; }
    std::uint64_t size() const noexcept { return size_; }

private:
    Host* host_ = nullptr;
    void* data_ = nullptr;
    std::uint64_t size_ = 0;
};

}  // namespace OV::Host::FxPlug
