#include "host/HostMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace RefHost {

HostMemory::~HostMemory() {
    for (auto& [ptr, block] : live_) std::free(ptr);
}

void* HostMemory::allocate(std::uint64_t size, bool clear, std::uint8_t clearWith, Foundation::Error* error) {
    std::uint64_t serial;
    bool scriptedFailure;
    {
        std::lock_guard lock(mutex_);
        serial = ++attempts_;
        scriptedFailure = failAt_ && (failFrom_ ? serial >= *failAt_ : serial == *failAt_);
        if (scriptedFailure) ++failed_;
    }
    if (scriptedFailure) {
        Foundation::setError(error, "RefHost", 1, "allocation refused by the test script");
        return nullptr;
    }
    // A zero-byte request still gets a unique block.
    const std::uint64_t asked = size == 0 ? 1 : size;
    if (asked > std::uint64_t(SIZE_MAX) - kAlignment) {
        std::lock_guard lock(mutex_);
        ++failed_;
        Foundation::setError(error, "RefHost", 2, "size too large");
        return nullptr;
    }
    const std::size_t rounded = (static_cast<std::size_t>(asked) + kAlignment - 1) / kAlignment * kAlignment;
    void* p = nullptr;
    if (::posix_memalign(&p, kAlignment, rounded) != 0 || !p) {
        std::lock_guard lock(mutex_);
        ++failed_;
        Foundation::setError(error, "RefHost", 3, "out of memory");
        return nullptr;
    }
    std::memset(p, clear ? clearWith : kUnclearedFill, rounded);
    std::lock_guard lock(mutex_);
    live_.emplace(p, Block{p, size, serial});
    liveBytes_ += size;
    peakBytes_ = std::max(peakBytes_, liveBytes_);
    return p;
}

bool HostMemory::free(void* block, Foundation::Error* error) {
    {
        std::lock_guard lock(mutex_);
        const auto it = live_.find(block);
        if (it == live_.end()) {
            ++badFrees_;
            Foundation::setError(error, "RefHost", 4, "not a live block of this host");
            return false;
        }
        liveBytes_ -= it->second.size;
        live_.erase(it);
    }
    std::free(block);
    return true;
}

void HostMemory::failAllocation(std::uint64_t k) {
    std::lock_guard lock(mutex_);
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

std::uint64_t HostMemory::allocationCount() const { std::lock_guard lock(mutex_); return attempts_; }
std::uint64_t HostMemory::failedAllocations() const { std::lock_guard lock(mutex_); return failed_; }
std::uint64_t HostMemory::badFrees() const { std::lock_guard lock(mutex_); return badFrees_; }
std::size_t HostMemory::liveBlocks() const { std::lock_guard lock(mutex_); return live_.size(); }
std::uint64_t HostMemory::liveBytes() const { std::lock_guard lock(mutex_); return liveBytes_; }
std::uint64_t HostMemory::peakBytes() const { std::lock_guard lock(mutex_); return peakBytes_; }

std::vector<HostMemory::Block> HostMemory::leaks() const {
    std::vector<Block> out;
    {
        std::lock_guard lock(mutex_);
        out.reserve(live_.size());
        for (const auto& [ptr, block] : live_) out.push_back(block);
    }
    std::sort(out.begin(), out.end(), [](const Block& a, const Block& b) { return a.serial < b.serial; });
    return out;
}

std::string HostMemory::leakReport() const {
    std::string report;
    for (const Block& b : leaks())
        report += "block #" + std::to_string(b.serial) + ": " + std::to_string(b.size) + " bytes\n";
    return report;
}

}  // namespace RefHost
