// The reference host's memory service through FxHostResourcesAPI.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "host/ReferenceHost.h"
#include "tests/host/ResourcesFixture.h"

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

}  // namespace
