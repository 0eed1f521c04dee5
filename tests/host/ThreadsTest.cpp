// The reference host's dispatch onto its persistent thread pool, with its
// misbehaviour switches.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "host/ReferenceHost.h"
#include "tests/host/ResourcesFixture.h"

namespace {

// Shared record of what the workers saw. Every field is written under mutex, and numbers and
// objects get one entry per worker call.
struct Seen {
    std::mutex mutex;
    std::vector<std::uint32_t> numbers;
    std::set<std::thread::id> threads;
    std::vector<std::uint64_t> objects;
};

// The returned selector checks that the info holds a worker number and an 8-byte object, then
// copies the object into a 64-bit word and records the number, thread and word. With running set,
// each call raises the counter and spins until it reaches all. The dispatch can then finish only
// if the host runs all of those workers at the same time.
FxThreadSelector recorder(Seen& seen, std::atomic<int>* running = nullptr, int all = 4) {
    return [&seen, running, all](const Foundation::Dictionary& info) {
        const Foundation::Number* n = info.numberForKey(kFxThreadNumberKey);
        const Foundation::Data* d = info.dataForKey(kFxThreadObjectKey);
        // ASSERT in a void lambda returns only from this call, not from the whole test.
        ASSERT_TRUE(n && d && d->size() == 8);
        std::uint64_t word = 0;
        std::memcpy(&word, d->data(), 8);
        if (running) {
            ++*running;
            // Every worker runs at once: wait here until all have started.
            while (running->load() < all) std::this_thread::yield();
        }
        std::lock_guard lock(seen.mutex);
        seen.numbers.push_back(n->unsignedIntValue());
        seen.threads.insert(std::this_thread::get_id());
        seen.objects.push_back(word);
    };
}

// Packs a 64-bit value as its 8 bytes in host order, which is the form recorder reads back with
// memcpy.
Foundation::Data word(std::uint64_t w) { return Foundation::dataWithBytes(&w, sizeof w); }

// Returns a default DispatchFaults with only the switches that set changes.
template <class F>
RefHost::DispatchFaults faults(F set) {
    RefHost::DispatchFaults f;
    set(f);
    return f;
}

std::vector<std::uint32_t> sorted(std::vector<std::uint32_t> v) {
    std::sort(v.begin(), v.end());
    return v;
}

using Threads = ResourcesFixture;

TEST_F(Threads, EachWorkerNumberOnceConcurrentlyAndWaits) {
    Seen seen;
    std::atomic<int> running{0};
    ASSERT_TRUE(resources->performSelector(recorder(seen, &running), word(0xABCDEF), 4, true, nullptr));
    // Returned only after all four: everything is recorded already.
    EXPECT_EQ(sorted(seen.numbers), (std::vector<std::uint32_t>{0, 1, 2, 3}));
    // Four distinct threads run the workers, and none of them is the test's own, so the caller
    // does not run a worker itself.
    EXPECT_EQ(seen.threads.size(), 4u);
    EXPECT_EQ(seen.threads.count(std::this_thread::get_id()), 0u);
    for (std::uint64_t o : seen.objects) EXPECT_EQ(o, 0xABCDEFu);
    EXPECT_EQ(host.dispatches(), 1u);
}

TEST_F(Threads, PoolPersistsAcrossDispatches) {
    Seen first, second;
    std::atomic<int> running{0};
    ASSERT_TRUE(resources->performSelector(recorder(first, &running, 6), word(1), 6, true, nullptr));
    ASSERT_EQ(first.threads.size(), 6u);
    // The first round forces six workers to run at once, so six pool threads must exist. The next
    // 20 rounds of six (120 calls) must reuse them: threadsCreated stays at 6 and tasksRun reaches
    // 6 + 120 = 126.
    const std::size_t created = host.threads().threadsCreated();
    EXPECT_EQ(created, 6u);
    for (int round = 0; round < 20; ++round)
        ASSERT_TRUE(resources->performSelector(recorder(second), word(2), 6, true, nullptr));
    EXPECT_EQ(host.threads().threadsCreated(), created);
    EXPECT_EQ(second.numbers.size(), 120u);
    for (const auto& id : second.threads) EXPECT_EQ(first.threads.count(id), 1u);
    EXPECT_EQ(host.threads().tasksRun(), 126u);
}

TEST_F(Threads, NestedDispatchDoesNotDeadlock) {
    std::atomic<int> inner{0};
    const FxThreadSelector innerSel = [&](const Foundation::Dictionary&) { ++inner; };
    // Each of three outer workers dispatches three inner ones and waits. inner reaches 3 * 3 = 9
    // only if pool threads blocked in a dispatch do not hold back the inner work.
    const FxThreadSelector outerSel = [&](const Foundation::Dictionary&) {
        resources->performSelector(innerSel, word(0), 3, true, nullptr);
    };
    ASSERT_TRUE(resources->performSelector(outerSel, word(0), 3, true, nullptr));
    EXPECT_EQ(inner.load(), 9);
}

TEST_F(Threads, CoreCountIsScripted) {
    EXPECT_GE(resources->numberOfCores(), 1u);
    // The reported core count follows the scripted value, including zero.
    host.setNumberOfCores(0);
    EXPECT_EQ(resources->numberOfCores(), 0u);
    host.setNumberOfCores(12);
    EXPECT_EQ(resources->numberOfCores(), 12u);
}

TEST_F(Threads, MisbehaviourSwitches) {
    {
        Seen seen;
        // With refuse set, no worker runs, the call answers false and error gets a nonzero code.
        host.setDispatchFaults(faults([](RefHost::DispatchFaults& f) { f.refuse = true; }));
        Foundation::Error error;
        EXPECT_FALSE(resources->performSelector(recorder(seen), word(0), 4, true, &error));
        EXPECT_TRUE(seen.numbers.empty());
        EXPECT_NE(error.code, 0);
    }
    {
        Seen seen;
        // With runOnly = 2, only workers 0 and 1 run, yet the call still answers true.
        host.setDispatchFaults(faults([](RefHost::DispatchFaults& f) { f.runOnly = 2; }));
        EXPECT_TRUE(resources->performSelector(recorder(seen), word(0), 4, true, nullptr));
        EXPECT_EQ(sorted(seen.numbers), (std::vector<std::uint32_t>{0, 1}));
    }
    {
        Seen seen;
        // With badWorkerIndex set, one of the four workers is handed number 4 in place of 3.
        host.setDispatchFaults(faults([](RefHost::DispatchFaults& f) { f.badWorkerIndex = true; }));
        EXPECT_TRUE(resources->performSelector(recorder(seen), word(0), 4, true, nullptr));
        EXPECT_EQ(sorted(seen.numbers), (std::vector<std::uint32_t>{0, 1, 2, 4}));
    }
    {
        Seen seen;
        // With answerNoAfterRunning set, all three workers run and the call then answers false.
        host.setDispatchFaults(faults([](RefHost::DispatchFaults& f) { f.answerNoAfterRunning = true; }));
        EXPECT_FALSE(resources->performSelector(recorder(seen), word(0), 3, true, nullptr));
        EXPECT_EQ(seen.numbers.size(), 3u);
    }
    // Clearing the faults restores normal dispatch: one worker, numbered 0.
    host.setDispatchFaults({});
    Seen seen;
    EXPECT_TRUE(resources->performSelector(recorder(seen), word(0), 1, true, nullptr));
    EXPECT_EQ(seen.numbers, std::vector<std::uint32_t>{0});
}

TEST_F(Threads, ExceptionsStayInTheHost) {
    const FxThreadSelector thrower = [](const Foundation::Dictionary&) { throw 42; };
    // Both workers throw, but the call still answers true and the pool counts two escaped
    // exceptions.
    EXPECT_TRUE(resources->performSelector(thrower, word(0), 2, true, nullptr));
    EXPECT_EQ(host.threads().escapedExceptions(), 2u);
}

TEST_F(Threads, NoWaitStillRunsEveryWorkerBeforeTheHostGoes) {
    std::atomic<int> count{0};
    {
        RefHost::ReferenceHost local;
        auto* res = FxApiFor<FxHostResourcesAPI>(&local);
        // wait is false, yet all five workers have run by the time the local host is destroyed at
        // the end of the block.
        ASSERT_TRUE(res->performSelector([&](const Foundation::Dictionary&) { ++count; }, word(0), 5, false, nullptr));
    }
    EXPECT_EQ(count.load(), 5);
}

}  // namespace
