/*
 * Holds one block of memory obtained from the host's resources interface through the Host it was
 * given. The block goes back there on release, reallocation or destruction. allocate retries the
 * way operator new does, calling the installed new-handler between attempts.
 */
#include "OVCommon/OVBase/HostMemory.h"

#include <new>
#include <utility>

#include "OVCommon/OVBase/OVHost.h"
#include "image/Exception.h"

namespace OV::Host::FxPlug {

HostMemoryBlock::HostMemoryBlock(Host* host, std::uint64_t size) : host_(host) { allocate(size); }

void HostMemoryBlock::allocate(std::uint64_t size) {
    // The old block goes back first, so a failed allocation leaves the object empty rather than
    // holding the old memory.
    release();
    if (size == 0) return;
    FxHostResourcesAPI* resources = host_ ? host_->resourcesApi : nullptr;
    if (!resources) throw OV::Exception("HostMemoryBlock::allocate", "the host offers no memory interface");
    for (;;) {
        Foundation::Error error;
        if (void* block = resources->allocateMemory(size, false, 0, &error)) {
            data_ = block;
            size_ = size;
            return;
        }
        // Read without installing another: workers may allocate meanwhile.
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        // The handler may free memory, install another handler or throw; the loop then asks the
        // host again.
        handler();
    }
}

void HostMemoryBlock::release() noexcept {
    if (data_) {
        if (FxHostResourcesAPI* resources = host_ ? host_->resourcesApi : nullptr) {
            Foundation::Error ignored;
            resources->freeMemory(data_, &ignored);
        }
    }
    // Cleared even when no interface was found, so a second release or the destructor does
    // nothing.
    data_ = nullptr;
    size_ = 0;
}

void HostMemoryBlock::swap(HostMemoryBlock& other) noexcept {
    // The host travels with its block, so each block is freed through the host that gave it.
    std::swap(host_, other.host_);
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
}

}  // namespace OV::Host::FxPlug
