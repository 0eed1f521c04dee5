// The reference host's memory service through FxHostResourcesAPI.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "host/ReferenceHost.h"
#include "tests/host/ResourcesFixture.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEMORY_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(MEMORY_TEST_ASAN)
#define MEMORY_TEST_ASAN 1
#endif

namespace {

using Memory = ResourcesFixture;

TEST_F(Memory, AlignedClearedOrPatterned) {
    for (const std::uint64_t size : {1ull, 63ull, 64ull, 1000ull, 0ull}) {
        void* p = resources->allocateMemory(size, false, 0, nullptr);
        ASSERT_NE(p, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u) << size;
        if (size) {
            EXPECT_EQ(static_cast<std::uint8_t*>(p)[size - 1], RefHost::HostMemory::kUnclearedFill);
        }
        EXPECT_TRUE(resources->freeMemory(p, nullptr));
    }
    auto* q = static_cast<std::uint8_t*>(resources->allocateMemory(100, true, 0x7E, nullptr));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q[0], 0x7E);
    EXPECT_EQ(q[99], 0x7E);
    EXPECT_TRUE(resources->freeMemory(q, nullptr));
    EXPECT_EQ(host.memory().liveBlocks(), 0u);
    EXPECT_TRUE(host.memory().leakReport().empty());
}

TEST_F(Memory, DeliberateLeakIsReported) {
    void* kept = resources->allocateMemory(256, false, 0, nullptr);
    void* freed = resources->allocateMemory(32, false, 0, nullptr);
    void* alsoKept = resources->allocateMemory(8, false, 0, nullptr);
    ASSERT_TRUE(kept && freed && alsoKept);
    resources->freeMemory(freed, nullptr);
    EXPECT_EQ(host.memory().liveBlocks(), 2u);
    EXPECT_EQ(host.memory().liveBytes(), 264u);
    EXPECT_EQ(host.memory().peakBytes(), 296u);
    const auto leaks = host.memory().leaks();
    ASSERT_EQ(leaks.size(), 2u);
    EXPECT_EQ(leaks[0].data, kept);
    EXPECT_EQ(leaks[1].serial, 3u);
    EXPECT_EQ(host.memory().leakReport(), "block #1: 256 bytes\nblock #3: 8 bytes\n");
    // The host frees the rest when it goes; nothing reaches the sanitizer's leak check.
}

TEST_F(Memory, KthAllocationFails) {
    host.memory().failAllocation(3);
    std::vector<void*> blocks;
    Foundation::Error error;
    for (int i = 1; i <= 5; ++i) {
        void* p = resources->allocateMemory(16, false, 0, &error);
        EXPECT_EQ(p == nullptr, i == 3) << "allocation " << i;
        if (p) blocks.push_back(p);
    }
    EXPECT_NE(error.code, 0);
    EXPECT_FALSE(error.description.empty());
    EXPECT_EQ(host.memory().allocationCount(), 5u);
    EXPECT_EQ(host.memory().failedAllocations(), 1u);

    host.memory().failAllocationsFrom(2);
    void* first = resources->allocateMemory(16, false, 0, nullptr);
    EXPECT_NE(first, nullptr);
    blocks.push_back(first);
    EXPECT_EQ(resources->allocateMemory(16, false, 0, nullptr), nullptr);
    EXPECT_EQ(resources->allocateMemory(16, false, 0, nullptr), nullptr);
    host.memory().clearFailures();
    void* again = resources->allocateMemory(16, false, 0, nullptr);
    EXPECT_NE(again, nullptr);
    blocks.push_back(again);
    for (void* p : blocks)
        if (p) {
            EXPECT_TRUE(resources->freeMemory(p, nullptr));
        }
}

TEST_F(Memory, ForeignAndDoubleFreesAreRefused) {
    int local = 0;
    Foundation::Error error;
    EXPECT_FALSE(resources->freeMemory(&local, &error));
    EXPECT_FALSE(resources->freeMemory(nullptr, nullptr));
    void* p = resources->allocateMemory(8, false, 0, nullptr);
    EXPECT_TRUE(resources->freeMemory(p, nullptr));
    EXPECT_FALSE(resources->freeMemory(p, nullptr));
    EXPECT_EQ(host.memory().badFrees(), 3u);
}

TEST_F(Memory, HugeSizeFailsCleanly) {
    EXPECT_EQ(resources->allocateMemory(UINT64_MAX, false, 0, nullptr), nullptr);
    EXPECT_EQ(resources->allocateMemory(UINT64_MAX - 10, true, 0, nullptr), nullptr);
    EXPECT_EQ(host.memory().liveBlocks(), 0u);
}

TEST_F(Memory, ThreadSafeTracking) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this] {
            for (int i = 0; i < 200; ++i) {
                void* p = resources->allocateMemory(64 + i, false, 0, nullptr);
                ASSERT_NE(p, nullptr);
                ASSERT_TRUE(resources->freeMemory(p, nullptr));
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(host.memory().allocationCount(), 800u);
    EXPECT_EQ(host.memory().liveBlocks(), 0u);
}

// Freed blocks come back by size class: no fresh block for a request the
// pool can serve, a fresh one for another class.
TEST_F(Memory, FreedBlocksAreHandedOutAgainBySizeClass) {
    RefHost::HostMemory& memory = host.memory();
    void* a = resources->allocateMemory(5000, false, 0, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(resources->freeMemory(a, nullptr));
    EXPECT_EQ(memory.pooledBlocks(), 1u);
    void* b = resources->allocateMemory(5100, false, 0, nullptr);  // the same class as 5000
    EXPECT_EQ(b, a);
    void* c = resources->allocateMemory(5000, false, 0, nullptr);  // the only kept block is taken
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, a);
    void* d = resources->allocateMemory(64, false, 0, nullptr);
    EXPECT_EQ(memory.freshBlocks(), 3u);
    EXPECT_EQ(memory.reusedBlocks(), 1u);
    for (void* p : {b, c, d}) EXPECT_TRUE(resources->freeMemory(p, nullptr));
    EXPECT_EQ(memory.pooledBlocks(), 3u);
    EXPECT_EQ(memory.liveBlocks(), 0u);
    EXPECT_EQ(memory.liveBytes(), 0u);
    memory.trimPool();
    EXPECT_EQ(memory.pooledBlocks(), 0u);
    EXPECT_EQ(memory.pooledBytes(), 0u);
}

TEST_F(Memory, SizeClasses) {
    struct Case {
        std::uint64_t size, capacity;
    };
    const Case cases[] = {{0, 64},       {1, 64},       {64, 64},           {65, 128},
                          {4096, 4096},  {4097, 4608},  {8191, 8192},       {8193, 9216},
                          {33177600, 33554432},  // a 3840x2160 8-bit frame
                          {UINT64_MAX, 0}};      // not representable
    for (const Case& c : cases) EXPECT_EQ(RefHost::HostMemory::sizeClass(c.size), c.capacity) << c.size;
}

// A kept block is the host's: not a leak, not freeable again; taken again
// and never returned, it is a leak under its new allocation number.
TEST_F(Memory, LeakReportIsExactWithKeptBlocks) {
    RefHost::HostMemory& memory = host.memory();
    void* kept = resources->allocateMemory(256, false, 0, nullptr);
    void* returned = resources->allocateMemory(1000, false, 0, nullptr);
    ASSERT_TRUE(kept && returned);
    EXPECT_TRUE(resources->freeMemory(returned, nullptr));
    EXPECT_EQ(memory.leakReport(), "block #1: 256 bytes\n");
    Foundation::Error error;
    EXPECT_FALSE(resources->freeMemory(returned, &error));  // already back with the host
    EXPECT_NE(error.code, 0);
    EXPECT_EQ(memory.badFrees(), 1u);
    EXPECT_EQ(memory.pooledBlocks(), 1u);
    void* again = resources->allocateMemory(1000, false, 0, nullptr);
    EXPECT_EQ(again, returned);
    EXPECT_EQ(memory.leakReport(), "block #1: 256 bytes\nblock #3: 1000 bytes\n");
    EXPECT_EQ(memory.liveBytes(), 1256u);
    EXPECT_TRUE(resources->freeMemory(kept, nullptr));
    EXPECT_TRUE(resources->freeMemory(again, nullptr));
    EXPECT_EQ(memory.leakReport(), "");
}

// With the poison fill on (the default) a reused block shows the pattern,
// never what it held; off, it is handed out as it was left. A cleared
// request is cleared either way.
TEST_F(Memory, PoisonFillSwitch) {
    RefHost::HostMemory& memory = host.memory();
    EXPECT_TRUE(memory.poisonFill());
    constexpr std::uint64_t kSize = 300;
    const auto reuseAfterWriting = [&](bool clear) {
        auto* p = static_cast<std::uint8_t*>(resources->allocateMemory(kSize, false, 0, nullptr));
        EXPECT_NE(p, nullptr);
        std::memset(p, 0x11, kSize);
        EXPECT_TRUE(resources->freeMemory(p, nullptr));
        auto* q = static_cast<std::uint8_t*>(resources->allocateMemory(kSize, clear, 0x7E, nullptr));
        EXPECT_EQ(q, p);
        std::vector<std::uint8_t> bytes(q, q + kSize);
        EXPECT_TRUE(resources->freeMemory(q, nullptr));
        return bytes;
    };
    EXPECT_EQ(reuseAfterWriting(false), std::vector<std::uint8_t>(kSize, RefHost::HostMemory::kUnclearedFill));
    EXPECT_EQ(reuseAfterWriting(true), std::vector<std::uint8_t>(kSize, 0x7E));
    memory.setPoisonFill(false);
    EXPECT_EQ(reuseAfterWriting(false), std::vector<std::uint8_t>(kSize, 0x11));
    EXPECT_EQ(reuseAfterWriting(true), std::vector<std::uint8_t>(kSize, 0x7E));
}

// Past the limit freed blocks go back to the system; lowering the limit
// gives back what no longer fits.
TEST_F(Memory, PoolLimit) {
    RefHost::HostMemory& memory = host.memory();
    memory.setPoolLimit(4096);
    void* a = resources->allocateMemory(4096, false, 0, nullptr);
    void* b = resources->allocateMemory(64, false, 0, nullptr);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(resources->freeMemory(a, nullptr));
    EXPECT_TRUE(resources->freeMemory(b, nullptr));  // would pass the limit
    EXPECT_EQ(memory.pooledBlocks(), 1u);
    EXPECT_EQ(memory.pooledBytes(), 4096u);
    memory.setPoolLimit(100);
    EXPECT_EQ(memory.pooledBlocks(), 0u);
    memory.setPoolLimit(0);
    void* c = resources->allocateMemory(64, false, 0, nullptr);
    EXPECT_TRUE(resources->freeMemory(c, nullptr));
    EXPECT_EQ(memory.pooledBlocks(), 0u);
    EXPECT_EQ(memory.freshBlocks(), 3u);
}

// Under AddressSanitizer a write one byte past a block, or at the end of its
// size class, is reported whether the block is fresh or was kept and handed
// out again; a write to its last byte is not.
TEST_F(Memory, SanitizerSeesWritesPastABlock) {
#if !defined(MEMORY_TEST_ASAN)
    GTEST_SKIP() << "needs an AddressSanitizer build (the dev preset)";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto poke = [](void* block, std::uint64_t at) { static_cast<volatile std::uint8_t*>(block)[at] = 0x5A; };
    // A 1080p 8-bit frame (a 94 KB tail in its class), and one byte past a page.
    for (const std::uint64_t size : {8294400ull, 4097ull}) {
        const std::uint64_t capacity = RefHost::HostMemory::sizeClass(size);
        ASSERT_GT(capacity, size);
        for (const bool reused : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (reused ? " bytes, reused" : " bytes, fresh"));
            void* p = resources->allocateMemory(size, false, 0, nullptr);
            ASSERT_NE(p, nullptr);
            if (reused) {
                ASSERT_TRUE(resources->freeMemory(p, nullptr));
                const std::uint64_t before = host.memory().reusedBlocks();
                ASSERT_EQ(resources->allocateMemory(size, false, 0, nullptr), p);
                ASSERT_EQ(host.memory().reusedBlocks(), before + 1);
            }
            poke(p, 0);  // reported, these would end the whole run
            poke(p, size - 1);
            EXPECT_DEATH(poke(p, size), "AddressSanitizer: use-after-poison");
            EXPECT_DEATH(poke(p, capacity - 1), "AddressSanitizer: use-after-poison");
            EXPECT_TRUE(resources->freeMemory(p, nullptr));
        }
    }
#endif
}

}  // namespace
