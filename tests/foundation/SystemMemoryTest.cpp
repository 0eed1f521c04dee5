/*
 * Checks SystemMemoryBlock over an allocator swapped in for the tests: refusingAlloc counts
 * requests and answers ENOMEM for the first gRefusals of them before calling posix_memalign. The
 * fixture resets the counters and installs it, then puts back the default allocator and clears the
 * new handler on teardown. Blocks are rounded up to 32 bytes and aligned to 32, a size of 0 frees,
 * sizes too large are refused before any request, refusals are retried through the new handler,
 * and swap and move hand the block over.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "OVCommon/OVBase/SystemMemory.h"

namespace OV::Host::System {
namespace {

// Refuses the first gRefusals requests, then allocates.
int gRefusals = 0;
int gRequests = 0;
int refusingAlloc(void** out, std::size_t alignment, std::size_t size) {
    ++gRequests;
    if (gRefusals > 0) {
        --gRefusals;
        return ENOMEM;
    }
    return posix_memalign(out, alignment, size);
}
int gHandlerCalls = 0;
void countingHandler() { ++gHandlerCalls; }

struct SystemMemory : ::testing::Test {
    SystemMemory() {
        gRefusals = gRequests = gHandlerCalls = 0;
        setAlignedAllocFunction(&refusingAlloc);
    }
    ~SystemMemory() override {
        setAlignedAllocFunction(nullptr);
        std::set_new_handler(nullptr);
    }
};

TEST_F(SystemMemory, RoundsUpTo32AndAligns) {
    SystemMemoryBlock b;
    EXPECT_EQ(b.data(), nullptr);
    b.allocate(100);
    ASSERT_NE(b.data(), nullptr);
    EXPECT_EQ(b.size(), 100u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.data()) % 32, 0u);
    // Writing 128 bytes past a request of 100 is only in bounds because the block is rounded up to
    // a multiple of 32.
    std::memset(b.data(), 0xA5, 128);  // the whole rounded block is usable
    for (std::uint64_t n : {1u, 31u, 32u, 33u}) {
        b.allocate(n);
        EXPECT_EQ(b.size(), n);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.data()) % 32, 0u);
        std::memset(b.data(), 1, (n + 31) / 32 * 32);
    }
    // Allocating 0 frees the old block and leaves both data and size at zero.
    b.allocate(0);
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_EQ(b.size(), 0u);
    b.release();
    EXPECT_EQ(b.data(), nullptr);
}

TEST_F(SystemMemory, SizesPastTheAddressSpaceThrowBadAlloc) {
    SystemMemoryBlock b;
    b.allocate(64);
    // SIZE_MAX - 30 plus the 31 used for rounding would wrap to 0, so the size must be refused
    // before rounding, with no request made.
    for (std::uint64_t n : {UINT64_MAX, std::uint64_t(SIZE_MAX) - 30}) {
        gRequests = 0;
        EXPECT_THROW(b.allocate(n), std::bad_alloc);
        EXPECT_EQ(gRequests, 0) << "no rounded size wraps into a small request";
        EXPECT_EQ(b.data(), nullptr);
        EXPECT_EQ(b.size(), 0u);
    }
}

TEST_F(SystemMemory, RetriesThroughTheNewHandler) {
    // Each refusal calls the handler once and then retries, so two refusals give two handler calls
    // and a third request that succeeds.
    gRefusals = 2;
    std::set_new_handler(&countingHandler);
    SystemMemoryBlock b;
    b.allocate(40);
    EXPECT_NE(b.data(), nullptr);
    EXPECT_EQ(b.size(), 40u);
    EXPECT_EQ(gHandlerCalls, 2);
    EXPECT_EQ(gRequests, 3);
}

TEST_F(SystemMemory, WithoutAHandlerThrowsAndStaysEmpty) {
    gRefusals = 1;
    SystemMemoryBlock b;
    EXPECT_THROW(b.allocate(40), std::bad_alloc);
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_EQ(b.size(), 0u);
    // A handler that gives up by throwing ends the loop too.
    gRefusals = 5;
    std::set_new_handler([] { throw std::bad_alloc(); });
    EXPECT_THROW(b.allocate(40), std::bad_alloc);
    // One request from the earlier failing call without a handler, and one here before the handler
    // throws, so the loop ends after two in all.
    EXPECT_EQ(gRequests, 2);
}

TEST_F(SystemMemory, SwapAndMove) {
    SystemMemoryBlock a, b;
    a.allocate(10);
    void* const p = a.data();
    a.swap(b);
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(b.data(), p);
    EXPECT_EQ(b.size(), 10u);
    SystemMemoryBlock c(std::move(b));
    EXPECT_EQ(c.data(), p);
    EXPECT_EQ(b.data(), nullptr);
    a.allocate(3);
    a = std::move(c);  // a's old block is freed (ASan reports a leak otherwise)
    EXPECT_EQ(a.data(), p);
    EXPECT_EQ(a.size(), 10u);
}

TEST(PageSize, IsTheSystemsPowerOfTwo) {
    const std::size_t n = pageSize();
    EXPECT_EQ(n, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
    EXPECT_GE(n, 4096u);
    // A power of two has a single set bit, so n & (n - 1) is zero.
    EXPECT_EQ(n & (n - 1), 0u);
}

}  // namespace
}  // namespace OV::Host::System
