#pragma once
// The reference host's memory service (namespace RefHost): aligned,
// thread-safe, every block tracked, and scripted allocation failures.
//
// Like a video host's frame-buffer cache, freed blocks are kept and handed
// out again by size class, so that a second frame of the same size touches
// no fresh pages. A kept block belongs to the host, not to the plug-in: it is
// never reported as a leak, and freeing it again is refused. Under
// AddressSanitizer a block handed out is addressable only as far as the size
// asked for (the rest of its class is poisoned), and a kept block not at all.
#include <cstddef>
#include <cstdint>
#include <map>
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
    // Blocks asked without clearing are filled with this byte while the
    // poison fill is on, so that reading memory nobody wrote shows up as a
    // pattern, not as luck (or as the last frame's pixels).
    static constexpr std::uint8_t kUnclearedFill = 0xCD;
    // Bytes of freed blocks kept for reuse unless setPoolLimit says otherwise.
    static constexpr std::uint64_t kDefaultPoolLimit = std::uint64_t(1) << 30;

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

    // The poison fill of blocks handed out uncleared: on by default (the
    // tests' setting); vexel-render and the benchmarks switch it off, as a
    // real host hands out whatever the block held.
    void setPoisonFill(bool on);
    bool poisonFill() const;

    // Freed blocks are kept while their bytes stay within the limit; beyond
    // it they go back to the system. 0 keeps none.
    void setPoolLimit(std::uint64_t bytes);
    // Gives every kept block back to the system.
    void trimPool();

    // The size class a request of `size` bytes is served from: the bytes a
    // block of that class holds.
    static std::uint64_t sizeClass(std::uint64_t size);

    // The k-th allocation from now (k >= 1) fails; the others succeed.
    void failAllocation(std::uint64_t k);
    // Every allocation from the k-th from now on fails.
    void failAllocationsFrom(std::uint64_t k);
    void clearFailures();

    std::uint64_t allocationCount() const;  // attempts, failed ones included
    std::uint64_t failedAllocations() const;
    std::uint64_t badFrees() const;
    // Blocks taken from the system, and requests served from kept blocks.
    std::uint64_t freshBlocks() const;
    std::uint64_t reusedBlocks() const;
    std::size_t pooledBlocks() const;
    std::uint64_t pooledBytes() const;
    std::size_t liveBlocks() const;
    std::uint64_t liveBytes() const;
    std::uint64_t peakBytes() const;
    // Live blocks in allocation order (kept blocks are not live).
    std::vector<Block> leaks() const;
    // Empty when nothing leaked; else one line per block ("block #3: 256 bytes").
    std::string leakReport() const;

private:
    struct Live {
        Block block;
        std::uint64_t capacity;  // the block's size class
    };
    void releaseKept(std::vector<void*>& blocks);

    mutable std::mutex mutex_;
    std::unordered_map<void*, Live> live_;
    std::multimap<std::uint64_t, void*> pool_;  // capacity -> kept block
    std::uint64_t attempts_ = 0;
    std::uint64_t failed_ = 0;
    std::uint64_t badFrees_ = 0;
    std::uint64_t fresh_ = 0;
    std::uint64_t reused_ = 0;
    std::uint64_t liveBytes_ = 0;
    std::uint64_t peakBytes_ = 0;
    std::uint64_t pooledBytes_ = 0;
    std::uint64_t poolLimit_ = kDefaultPoolLimit;
    bool poison_ = true;
    std::optional<std::uint64_t> failAt_;
    bool failFrom_ = false;
};

}  // namespace RefHost
