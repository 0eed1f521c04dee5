/*
 * Checks the fork-join Thread::thread, which calls the function once per worker index with the
 * worker count and the data pointer, running worker 0 on the caller and the others on created
 * threads. A count of 0 takes the host's processor count, and fewer than two workers run inline,
 * rethrowing whatever the function threw. Otherwise each worker's exception becomes a WorkerError
 * code, and after every worker ends the highest failing index is rethrown: system errors keep
 * their code under kPlace, and unknown throws become an Exception. Thread creation goes through
 * setThreadCreateFunction, which InjectCreateFailure swaps for a failing version within its scope.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "OVCommon/OVBase/SystemThread.h"
#include "image/Exception.h"

namespace OV::Host::System {
namespace {

constexpr const char* kPlace = "OV::Host::System::Thread::thread";

// What each worker saw; worker i writes only slot i.
struct Calls {
    // Bounds the worker indices; each slot starts at ~0 so an unwritten slot stands out.
    static constexpr int kMax = 16;
    struct Call {
        std::uint64_t index = ~0ull, count = 0, threadNumber = ~0ull;
        std::thread::id thread;
        int times = 0;
    } calls[kMax];
    // Atomic because workers add to it at the same time; the slots need no lock, as each worker
    // writes only its own and they are read after the join.
    std::atomic<int> total{0};
    int throwAt[kMax] = {};  // what worker i throws, by kind (0: nothing)
};

enum Throw { kNothing, kBadAlloc, kSys12, kInterrupted, kInt, kRuntime };

// Records what worker index saw, then throws the kind set for that index, if any.
void recordAndMaybeThrow(std::uint64_t index, std::uint64_t count, std::uint64_t threadNumber, void* data) {
    auto& c = *static_cast<Calls*>(data);
    auto& slot = c.calls[index];
    slot.index = index;
    slot.count = count;
    slot.threadNumber = threadNumber;
    slot.thread = std::this_thread::get_id();
    ++slot.times;
    c.total.fetch_add(1);
    switch (c.throwAt[index]) {
    case kBadAlloc: throw std::bad_alloc();
    case kSys12: throw OV::SysException("somewhere", 12);
    case kInterrupted: throw OV::Interrupted();
    case kInt: throw 7;
    case kRuntime: throw std::runtime_error("runtime");
    default: break;
    }
}

// Fails the k-th thread creation (1-based) with EAGAIN, or all when k is 0.
std::atomic<int> gCreations{0};
std::atomic<int> gFailAt{0};
// A gFailAt of 0 fails every creation; otherwise only creation number gFailAt fails, and the count
// goes on past it.
int failingCreate(pthread_t* handle, void* (*entry)(void*), void* argument) {
    const int n = ++gCreations;
    if (gFailAt == 0 || n == gFailAt) return EAGAIN;
    return pthread_create(handle, nullptr, entry, argument);
}

struct InjectCreateFailure {
    explicit InjectCreateFailure(int failAt) {
        gCreations = 0;
        gFailAt = failAt;
        setThreadCreateFunction(&failingCreate);
    }
    ~InjectCreateFailure() { setThreadCreateFunction(nullptr); }
};

TEST(ForkJoin, RunsEveryWorkerOnceWithWorkerZeroOnTheCaller) {
    SystemHost host;
    Calls c;
    // Five workers mean four created threads, and worker 0 runs on this thread.
    Thread::thread(host, &recordAndMaybeThrow, &c, 5);
    EXPECT_EQ(c.total.load(), 5);
    for (std::uint64_t i = 0; i < 5; ++i) {
        EXPECT_EQ(c.calls[i].times, 1);
        EXPECT_EQ(c.calls[i].index, i);
        EXPECT_EQ(c.calls[i].count, 5u);
        EXPECT_EQ(c.calls[i].threadNumber, i);
        EXPECT_EQ(c.calls[i].thread == std::this_thread::get_id(), i == 0) << "worker " << i;
    }
}

TEST(ForkJoin, BelowTwoWorkersRunsInlineAndRethrowsUnchanged) {
    SystemHost oneCpu;
    oneCpu.processorCount = 1;
    // With one processor, a count of 0 runs a single worker, and a count of 1 runs one anyway.
    for (std::uint64_t count : {1ull, 0ull}) {
        Calls c;
        Thread::thread(oneCpu, &recordAndMaybeThrow, &c, count);
        EXPECT_EQ(c.total.load(), 1);
        EXPECT_EQ(c.calls[0].count, 1u);
        EXPECT_EQ(c.calls[0].threadNumber, 0u);
        EXPECT_EQ(c.calls[0].thread, std::this_thread::get_id());

        c.throwAt[0] = kInterrupted;
        EXPECT_THROW(Thread::thread(oneCpu, &recordAndMaybeThrow, &c, count), OV::Interrupted);
        c.throwAt[0] = kRuntime;
        EXPECT_THROW(Thread::thread(oneCpu, &recordAndMaybeThrow, &c, count), std::runtime_error);
        c.throwAt[0] = kInt;
        EXPECT_THROW(Thread::thread(oneCpu, &recordAndMaybeThrow, &c, count), int);
    }
    // No thread is created for one worker, so a failing creation cannot matter.
    InjectCreateFailure failAll(0);
    Calls c;
    Thread::thread(oneCpu, &recordAndMaybeThrow, &c, 1);
    EXPECT_EQ(gCreations.load(), 0);
}

TEST(ForkJoin, CountZeroUsesTheCachedProcessorCount) {
    SystemHost host;
    const std::int64_t cpus = getMaxNumThreads();
    ASSERT_GE(cpus, 1);
    EXPECT_LE(cpus, sysconf(_SC_NPROCESSORS_CONF));
    Calls c;
    Thread::thread(host, &recordAndMaybeThrow, &c, 0);
    // A count of 0 fills the host's processor count from getMaxNumThreads.
    EXPECT_EQ(host.processorCount.load(), std::uint64_t(cpus));
    EXPECT_EQ(c.total.load(), int(cpus > 1 ? cpus : 1));

    SystemHost three;
    three.processorCount = 3;
    Calls d;
    // A preset processor count is used as it stands instead of the system's.
    Thread::thread(three, &recordAndMaybeThrow, &d, 0);
    EXPECT_EQ(d.total.load(), 3);
    EXPECT_EQ(processorCount(three), 3u);
    EXPECT_EQ(processorCount(systemHost()), std::uint64_t(cpus));
}

// Every worker ends before the failure is rethrown; the mapping of each kind.
TEST(ForkJoin, ErrorTable) {
    struct Case {
        Throw kind;
        int worker;
    };
    const Case cases[] = {{kBadAlloc, 0}, {kBadAlloc, 3}, {kSys12, 0}, {kSys12, 2}, {kInterrupted, 1},
                          {kInterrupted, 0}, {kInt, 3}, {kRuntime, 1}};
    SystemHost host;
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << k.kind << " at worker " << k.worker);
        Calls c;
        c.throwAt[k.worker] = k.kind;
        try {
            Thread::thread(host, &recordAndMaybeThrow, &c, 4);
            ADD_FAILURE() << "no exception";
        } catch (const std::bad_alloc&) {
            EXPECT_EQ(k.kind, kBadAlloc);
        } catch (const OV::SysException& e) {
            EXPECT_EQ(k.kind, kSys12);
            EXPECT_EQ(e.code(), 12);
            EXPECT_EQ(std::string(e.what()), std::string(kPlace) + ": " + std::strerror(12));
        } catch (const OV::Interrupted&) {
            EXPECT_EQ(k.kind, kInterrupted);
        } catch (const OV::Exception& e) {
            EXPECT_TRUE(k.kind == kInt || k.kind == kRuntime);
            EXPECT_STREQ(e.what(), "OV::Host::System::Thread::thread: An unknown error occurred in a thread.");
        }
        // Every worker still ran once, even though one failed.
        EXPECT_EQ(c.total.load(), 4);
    }
}

TEST(ForkJoin, HighestFailingWorkerWins) {
    SystemHost host;
    {
        Calls c;
        c.throwAt[2] = kBadAlloc;
        c.throwAt[3] = kInterrupted;
        EXPECT_THROW(Thread::thread(host, &recordAndMaybeThrow, &c, 4), OV::Interrupted);
    }
    {
        Calls c;
        c.throwAt[0] = kInterrupted;
        c.throwAt[1] = kSys12;
        c.throwAt[3] = kBadAlloc;
        // Worker 3 has the highest failing index, so its bad_alloc wins over the earlier system
        // error and interruption.
        EXPECT_THROW(Thread::thread(host, &recordAndMaybeThrow, &c, 5), std::bad_alloc);
    }
    {
        // The system error of the winning worker is the one rethrown.
        Calls c;
        c.throwAt[1] = kSys12;
        c.throwAt[2] = kInt;
        EXPECT_THROW(Thread::thread(host, &recordAndMaybeThrow, &c, 3), OV::Exception);
        c.throwAt[2] = kNothing;
        c.throwAt[0] = kInt;
        // With worker 2 no longer throwing, worker 1's system error outranks worker 0's int and
        // keeps its code of 12.
        try {
            Thread::thread(host, &recordAndMaybeThrow, &c, 3);
            ADD_FAILURE() << "no exception";
        } catch (const OV::SysException& e) {
            EXPECT_EQ(e.code(), 12);
        }
    }
}

TEST(ForkJoin, ThreadCreationFailureIsReportedAfterTheOthersEnd) {
    SystemHost host;
    {
        InjectCreateFailure failSecond(2);  // worker 2's thread
        Calls c;
        c.throwAt[0] = kInterrupted;  // outranked by the system error
        try {
            Thread::thread(host, &recordAndMaybeThrow, &c, 4);
            ADD_FAILURE() << "no exception";
        } catch (const OV::SysException& e) {
            EXPECT_EQ(e.code(), EAGAIN);
            EXPECT_EQ(std::string(e.what()), std::string(kPlace) + ": " + std::strerror(EAGAIN));
        }
        // Creation goes on for workers 1 to 3 after worker 2's thread fails, and those that
        // started still run and are joined.
        EXPECT_EQ(gCreations.load(), 3);
        EXPECT_EQ(c.total.load(), 3);
        EXPECT_EQ(c.calls[2].times, 0);
    }
    {
        InjectCreateFailure failAll(0);
        Calls c;
        EXPECT_THROW(Thread::thread(host, &recordAndMaybeThrow, &c, 3), OV::SysException);
        // Every creation fails, so only worker 0, on the caller, runs before the system error is
        // thrown.
        EXPECT_EQ(c.total.load(), 1);
        EXPECT_EQ(c.calls[0].times, 1);
    }
    // Nothing is left behind: the next fork-join runs normally.
    Calls c;
    Thread::thread(host, &recordAndMaybeThrow, &c, 4);
    EXPECT_EQ(c.total.load(), 4);
}

TEST(ForkJoin, HugeCountIsRefusedBeforeAnyWork) {
    SystemHost host;
    Calls c;
    // A count of ~0 is refused with bad_alloc before any worker runs, worker 0 included.
    EXPECT_THROW(Thread::thread(host, &recordAndMaybeThrow, &c, ~0ull), std::bad_alloc);
    EXPECT_EQ(c.total.load(), 0);
}

TEST(WorkerError, CodesAndRethrow) {
    EXPECT_EQ(static_cast<int>(WorkerError::None), 0);
    EXPECT_EQ(static_cast<int>(WorkerError::OutOfMemory), 1);
    EXPECT_EQ(static_cast<int>(WorkerError::System), 2);
    EXPECT_EQ(static_cast<int>(WorkerError::Interrupted), 3);
    EXPECT_EQ(static_cast<int>(WorkerError::Unknown), 4);
    EXPECT_NO_THROW(rethrowWorkerError(WorkerError::None, 5, "p"));
    // A code outside the enum still throws an Exception.
    EXPECT_THROW(rethrowWorkerError(static_cast<WorkerError>(99), 0, "p"), OV::Exception);

    ThreadTask task{&recordAndMaybeThrow, nullptr, 2, 4, 0};
    Calls c;
    task.data = &c;
    c.throwAt[2] = kSys12;
    // forkJoinWorker runs one task, catches what it throws, returns the code and stores the system
    // error number in the task.
    EXPECT_EQ(forkJoinWorker(task), WorkerError::System);
    EXPECT_EQ(task.systemError, 12);
    EXPECT_EQ(c.calls[2].threadNumber, 2u);
}

struct Flag {
    std::atomic<int> runs{0};
    bool throws = false;
};
void bump(void* p) {
    auto* f = static_cast<Flag*>(p);
    // Long enough that a second start would overlap the first without a join.
    for (int i = 0; i < 200000; ++i) std::atomic_signal_fence(std::memory_order_seq_cst);
    f->runs.fetch_add(1);
    if (f->throws) throw std::runtime_error("dropped");
}

// start on a running Thread joins it first, so the first flag has counted its run by the time
// start returns; join on an idle Thread does nothing.
TEST(Thread, StartJoinAndRestart) {
    Flag a, b;
    Thread t;
    EXPECT_FALSE(t.running());
    t.join();  // nothing to join
    t.start(&bump, &a);
    EXPECT_TRUE(t.running());
    t.start(&bump, &b);  // joins the first thread before starting
    EXPECT_EQ(a.runs.load(), 1);
    t.join();
    EXPECT_FALSE(t.running());
    EXPECT_EQ(b.runs.load(), 1);
    t.join();
    EXPECT_EQ(b.runs.load(), 1);
}

TEST(Thread, DropsExceptionsAndJoinsOnDestruction) {
    Flag f;
    f.throws = true;
    {
        // The destructor joins, and the exception thrown by the function is dropped instead of
        // escaping the thread.
        Thread t(&bump, &f);
    }
    EXPECT_EQ(f.runs.load(), 1);
    Flag g;
    runThreadAndJoin(&bump, &g);
    EXPECT_EQ(g.runs.load(), 1);
}

TEST(Thread, CreationFailureThrowsAndStaysIdle) {
    InjectCreateFailure failAll(0);
    Flag f;
    Thread t;
    try {
        t.start(&bump, &f);
        ADD_FAILURE() << "no exception";
    } catch (const OV::SysException& e) {
        EXPECT_EQ(e.code(), EAGAIN);
        // Thread::start names pthread_create as the place, unlike the fork-join path, which uses
        // kPlace.
        EXPECT_EQ(std::string(e.what()), std::string("pthread_create: ") + std::strerror(EAGAIN));
    }
    EXPECT_FALSE(t.running());
    EXPECT_THROW(runThreadAndJoin(&bump, &f), OV::SysException);
    EXPECT_EQ(f.runs.load(), 0);
}

TEST(ForkJoin, RefusesANullFunction) {
    SystemHost host;
    for (std::uint64_t count : {0ull, 1ull, 4ull}) {
        // A null function is refused for every count, including the inline paths.
        EXPECT_THROW(Thread::thread(host, nullptr, nullptr, count), std::invalid_argument);
    }
    Flag f;
    Thread t(&bump, &f);
    // The null check comes before start joins, so the running thread is not touched.
    EXPECT_THROW(t.start(nullptr, nullptr), std::invalid_argument);
    EXPECT_TRUE(t.running());  // the running thread is left alone
    t.join();
    EXPECT_EQ(f.runs.load(), 1);
}

}  // namespace
}  // namespace OV::Host::System
