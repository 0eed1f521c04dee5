#pragma once
// The reference host's memory service (namespace RefHost): aligned,
// thread-safe, every block tracked, and scripted allocation failures.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Error.h"

namespace RefHost {

class HostMemory {
public:
    static constexpr std::size_t kAlignment = 64;
    // Fresh blocks asked without clearing are filled with this byte, so that
    // reading memory nobody wrote shows up as a pattern, not as luck.
    static constexpr std::uint8_t kUnclearedFill = 0xCD;

    struct Block {
        void* data;
        std::uint64_t size;
        std::uint64_t serial;  // 1-based allocation number
    };

    HostMemory() = default;
    ~HostMemory();  // frees what is left (see leaks() first)
    HostMemory(const HostMemory&) = delete;
    HostMemory& operator=(const HostMemory&) = delete;

    // Null with the error filled on a scripted failure, a size that cannot
    // be allocated, or an exhausted system.
    void* allocate(std::uint64_t size, bool clear, std::uint8_t clearWith, Foundation::Error* error);
    // False (and nothing freed) for a pointer that is not a live block.
    bool free(void* block, Foundation::Error* error);

    // The k-th allocation from now (k >= 1) fails; the others succeed.
    void failAllocation(std::uint64_t k);
    // Every allocation from the k-th from now on fails.
    void failAllocationsFrom(std::uint64_t k);
    void clearFailures();

    std::uint64_t allocationCount() const;  // attempts, failed ones included
    std::uint64_t failedAllocations() const;
    std::uint64_t badFrees() const;
    std::size_t liveBlocks() const;
    std::uint64_t liveBytes() const;
    std::uint64_t peakBytes() const;
    // Live blocks in allocation order.
    std::vector<Block> leaks() const;
    // Empty when nothing leaked; else one line per block ("block #3: 256 bytes").
    std::string leakReport() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<void*, Block> live_;
    std::uint64_t attempts_ = 0;
    std::uint64_t failed_ = 0;
    std::uint64_t badFrees_ = 0;
    std::uint64_t liveBytes_ = 0;
    std::uint64_t peakBytes_ = 0;
    std::optional<std::uint64_t> failAt_;
    bool failFrom_ = false;
};

}  // namespace RefHost
