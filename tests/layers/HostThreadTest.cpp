/*
 * Tests for Thread::thread, which fans a callback out to workers through the reference host's
 * resources API and the bound filter object. The file also tests the progress and cancel path
 * built on it. HostThreads binds the Host adapter to a reference host and a test filter before
 * each test. A later rebind is what clears cancel state and looks again at which APIs exist. The
 * tests check how the worker count is chosen and that worker exceptions and host faults reach the
 * caller as exceptions. They also check that only worker 0 talks to the progress API, while a
 * cancel it learns of interrupts every worker.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "LayerTestSupport.h"
#include "OVCommon/OVBase/HostThread.h"
#include "OVCommon/OVBase/MessageWindow.h"
#include "image/Exception.h"
#include "image/HostProgress.h"

namespace layertest {
namespace {

class HostThreads : public HostFixture {
protected:
    HostThreads() { host.bindHost(&ref, &filter); }
    TestFilter filter{&ref};
};

struct Calls {
    std::mutex mutex;
    std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> seen;
};

// Has the worker signature Thread::thread calls: index, count, thread and the caller's data
// pointer, which here is a Calls.
void recordCall(std::uint64_t index, std::uint64_t count, std::uint64_t thread, void* data) {
    auto* calls = static_cast<Calls*>(data);
    std::lock_guard lock(calls->mutex);
    calls->seen.emplace_back(index, count, thread);
}

// Checks that every call saw the expected count and a thread value equal to its index. It returns
// the distinct indexes, so a repeated index shows up as a smaller set.
std::set<std::uint64_t> indexes(Calls& calls, std::uint64_t expectedCount) {
    std::set<std::uint64_t> out;
    for (auto [index, count, thread] : calls.seen) {
        EXPECT_EQ(count, expectedCount);
        EXPECT_EQ(thread, index);
        out.insert(index);
    }
    return out;
}

TEST_F(HostThreads, EveryWorkerRunsOnceThroughTheFilterObject) {
    Calls calls;
    Thread::thread(host, recordCall, &calls, 5);
    EXPECT_EQ(calls.seen.size(), 5u);
    EXPECT_EQ(indexes(calls, 5), (std::set<std::uint64_t>{0, 1, 2, 3, 4}));
    // Every call went through the filter object, so its onThreadCalls counter matches the five
    // calls.
    EXPECT_EQ(filter.onThreadCalls.load(), 5);
}

TEST_F(HostThreads, CountPrecedence) {
    ref.setNumberOfCores(7);
    struct Case {
        std::uint64_t explicitCount, override_;
        std::uint32_t cores;
        std::uint64_t expected;
    };
    // A nonzero explicit count wins (3), then the override (5), then the core count (7). With all
    // three zero, one worker still runs, and an explicit 2 works with zero cores.
    for (const Case c : {Case{3, 5, 7, 3}, Case{0, 5, 7, 5}, Case{0, 0, 7, 7}, Case{0, 0, 0, 1}, Case{2, 0, 0, 2}}) {
        ref.setNumberOfCores(c.cores);
        setThreadCount(host, c.override_);
        // threadCount reports the override when one is set and the core count otherwise. The
        // explicit count does not change it.
        EXPECT_EQ(threadCount(host), c.override_ ? c.override_ : c.cores);
        EXPECT_EQ(coreCount(host), c.cores);
        Calls calls;
        Thread::thread(host, recordCall, &calls, c.explicitCount);
        EXPECT_EQ(calls.seen.size(), c.expected) << c.explicitCount << " " << c.override_ << " " << c.cores;
    }
}

// Worker 2 of 4 throws what the case names.
int gThrowKind = 0;
// Only index 2 throws, so three workers finish and one failure must still reach the caller. Kind 1
// throws bad_alloc, kind 2 a SysException with code 12, kind 3 Interrupted, and anything else the
// int 42.
void throwingWorker(std::uint64_t index, std::uint64_t, std::uint64_t, void*) {
    if (index != 2) return;
    switch (gThrowKind) {
    case 1: throw std::bad_alloc();
    case 2: throw OV::SysException("worker", 12);
    case 3: throw OV::Interrupted{};
    default: throw 42;
    }
}

TEST_F(HostThreads, WorkerFailuresAreRethrownHere) {
    gThrowKind = 1;
    EXPECT_THROW(Thread::thread(host, throwingWorker, nullptr, 4), std::bad_alloc);
    gThrowKind = 2;
    try {
        Thread::thread(host, throwingWorker, nullptr, 4);
        ADD_FAILURE() << "no exception";
    } catch (const OV::SysException& e) {
        EXPECT_EQ(e.code(), 12);
        // The SysException keeps its code, but its message gains the Thread::thread prefix.
        EXPECT_EQ(std::string(e.what()).rfind("OV::Host::FxPlug::Thread::thread: ", 0), 0u) << e.what();
    }
    gThrowKind = 3;
    EXPECT_THROW(Thread::thread(host, throwingWorker, nullptr, 4), OV::Interrupted);
    gThrowKind = 4;
    // A throw of a non-exception type arrives as a plain OV::Exception, not a SysException,
    // carrying a fixed unknown-error message.
    try {
        Thread::thread(host, throwingWorker, nullptr, 4);
        ADD_FAILURE() << "no exception";
    } catch (const OV::SysException&) {
        ADD_FAILURE() << "wrong kind";
    } catch (const OV::Exception& e) {
        EXPECT_STREQ(e.what(), "OV::Host::FxPlug::Thread::thread: An unknown error occurred in a thread.");
    }
}

TEST_F(HostThreads, HostMisbehaviourIsNeverSuccess) {
    struct Case {
        const char* name;
        RefHost::DispatchFaults faults;
    };
    RefHost::DispatchFaults refuse, fewer, badIndex, answerNo;
    refuse.refuse = true;
    fewer.runOnly = 2;
    badIndex.badWorkerIndex = true;
    answerNo.answerNoAfterRunning = true;
    for (const Case& c : {Case{"refuse", refuse}, Case{"fewer", fewer}, Case{"badIndex", badIndex},
                          Case{"answerNo", answerNo}}) {
        ref.setDispatchFaults(c.faults);
        Calls calls;
        EXPECT_THROW(Thread::thread(host, recordCall, &calls, 4), OV::Exception) << c.name;
        // Each fault must become an exception. Even with badWorkerIndex, no index at or past the
        // count of 4 reaches the worker.
        for (auto [index, count, thread] : calls.seen) EXPECT_LT(index, 4u) << c.name;
    }
    ref.setDispatchFaults({});
    ref.setAvailable(FxProtocol::FxHostResourcesAPI, false);
    // Rebinding without the resources API leaves no way to dispatch, so the call throws before any
    // worker runs.
    host.bindHost(&ref, &filter);
    Calls calls;
    EXPECT_THROW(Thread::thread(host, recordCall, &calls, 2), OV::Exception);
    EXPECT_TRUE(calls.seen.empty());
}

TEST_F(HostThreads, MalformedThreadInfoRunsNothing) {
    Foundation::Dictionary info;
    // A dictionary with no thread record, or with an object of only three bytes, makes
    // runThreadWorker neither throw nor run anything.
    EXPECT_NO_THROW(runThreadWorker(info));  // no record: nothing to do
    info.setObject(kFxThreadObjectKey, Foundation::Data{1, 2, 3});
    EXPECT_NO_THROW(runThreadWorker(info));
}

// ---- progress and cancel ----

struct CancelRun {
    Host* host;
    // Incremented from several worker threads at once, hence atomic.
    std::atomic<int> interrupted{0};
    std::atomic<int> finished{0};
};

// Worker 0 reports rows as a row driver does; the others keep reporting
// until a cancel reaches them (or give up after a long while).
void cancellableWorker(std::uint64_t index, std::uint64_t, std::uint64_t thread, void* data) {
    auto* run = static_cast<CancelRun*>(data);
    // Each worker gets its own HostProgress tagged with its thread value, and only thread 0's
    // reports reach the host.
    OV::Image::HostProgress<Host> progress(run->host, thread);
    try {
        if (index == 0) {
            for (int y = 0; y < 100000; ++y) OV::Image::reportRow(progress, y, 100000);
        } else {
            // Workers other than worker 0 do not contact the host, so they stop only when an
            // update throws the shared cancel. The 20 million bound only limits the loop.
            for (int i = 0; i < 20000000; ++i) {
                progress.update(i, 1);
                std::this_thread::yield();
            }
        }
    } catch (const OV::Interrupted&) {
        ++run->interrupted;
        // Rethrown so that Thread::thread sees the Interrupted and passes it on to the caller.
        throw;
    }
    ++run->finished;
}

TEST_F(HostThreads, CancelAtReportKReachesEveryWorker) {
    // The host asks to cancel at its third report. Worker 0 makes three reports, then all four
    // workers are interrupted and none finishes.
    ref.progress().cancelAtReport(3);
    CancelRun run{&host};
    EXPECT_THROW(Thread::thread(host, cancellableWorker, &run, 4), OV::Interrupted);
    EXPECT_EQ(run.interrupted.load(), 4);
    EXPECT_EQ(run.finished.load(), 0);
    const auto reports = ref.progress().reports();
    ASSERT_EQ(reports.size(), 3u);  // only worker 0 talks to the host
    for (const auto& r : reports) EXPECT_EQ(r.taskIndex, 0);
    EXPECT_TRUE(host.cancelled.load());
    // The cancel lasts until the next bind.
    EXPECT_THROW(hostUpdateProgress(host, 2, 0, 1), OV::Interrupted);
    host.bindHost(&ref, &filter);
    // With both the rebind and the reset of the reference progress done, worker 0 reports without
    // being interrupted.
    ref.progress().reset();
    EXPECT_NO_THROW(hostUpdateProgress(host, 0, 0, 1));
}

TEST_F(HostThreads, ProgressExampleReaches45) {
    // Folding as in the next test, worker 0's 10 of 40 inside level {2, 5, 1} gives 2000 + 1 * 10
    // * 1000 / 40 = 2250 of 5000, which is 45 percent.
    host.progress[1] = {2, 5, 1, false};
    hostUpdateProgress(host, 0, 10, 40);
    const auto reports = ref.progress().reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].percent, 45.0);
}

// The host is given the fraction folded through every level, times 100.
TEST_F(HostThreads, ProgressReachesTheHostAsAPercentage) {
    struct Case {
        ProgressLevel inner, graph;
        std::uint64_t done, total;
        float percent;
    } const cases[] = {
        {{}, {1, 4, 3, false}, 1, 7, 35.7f},                // 1000 + 3*1*1000/7 = 1428 of 4000
        {{3, 3, 1, false}, {1, 4, 2, false}, 1, 40, 75.0f},  // inner level complete: 1000 + 2*1000 of 4000
    };
    for (const Case& c : cases) {
        ref.progress().reset();
        // Level 0 takes the inner state and level 1 the graph. The reports are reset first, so
        // exactly one report is counted per case.
        host.progress[0] = c.inner;
        host.progress[1] = c.graph;
        hostUpdateProgress(host, 0, c.done, c.total);
        const auto reports = ref.progress().reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_FLOAT_EQ(float(reports[0].percent), c.percent) << c.done << "/" << c.total;
    }
}

TEST_F(HostThreads, OtherWorkersNeverCallTheHost) {
    const std::uint64_t asked = ref.apiRequests(FxProtocol::FxProgressAPI);
    // Worker 3's report and cancel check are handled locally: the progress API is not even
    // requested.
    hostUpdateProgress(host, 3, 10, 40);
    hostCheckCancelled(host, 3);
    EXPECT_EQ(ref.apiRequests(FxProtocol::FxProgressAPI), asked);
    EXPECT_EQ(ref.progress().reportCount(), 0u);
    EXPECT_EQ(ref.progress().cancelQueries(), 0u);
}

TEST_F(HostThreads, MissingProgressInterfaceIsAskedForOnce) {
    // With the progress API missing, the adapter asks for it once after the bind and keeps that
    // absence across two reports and a cancel check.
    ref.setAvailable(FxProtocol::FxProgressAPI, false);
    host.bindHost(&ref, &filter);
    const std::uint64_t asked = ref.apiRequests(FxProtocol::FxProgressAPI);
    hostUpdateProgress(host, 0, 1, 2);
    hostUpdateProgress(host, 0, 2, 2);
    hostCheckCancelled(host, 0);
    EXPECT_EQ(ref.apiRequests(FxProtocol::FxProgressAPI), asked + 1);
}

TEST_F(HostThreads, CancelQuery) {
    EXPECT_NO_THROW(hostCheckCancelled(host, 0));
    ref.progress().cancelNow();
    EXPECT_NO_THROW(hostCheckCancelled(host, 1));  // not worker 0: no contact, no cancel known yet
    EXPECT_THROW(hostCheckCancelled(host, 0), OV::Interrupted);
    EXPECT_THROW(hostUpdateProgress(host, 1, 0, 1), OV::Interrupted);
    // Both queries come from worker 0's checks. Worker 1's throw comes from the cancel already
    // recorded, without asking the host.
    EXPECT_EQ(ref.progress().cancelQueries(), 2u);
}

}  // namespace
}  // namespace layertest
