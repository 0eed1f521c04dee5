/*
 * Implements the library's fork-join on POSIX threads, its joinable Thread and the cached
 * processor count. Every thread is started through createThread, which calls the function held in
 * an atomic pointer. Thread::thread fills one ThreadTask per worker, starts workers 1..n-1, runs
 * worker 0 on the calling thread, then joins the rest in index order. Each worker's WorkerError is
 * turned back into an exception. ForkJoinSlots joins any thread still marked created if that path
 * unwinds.
 */
#include "OVCommon/OVBase/SystemThread.h"

#include <cxxabi.h>
#include <sched.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "image/Exception.h"

namespace OV::Host::System {

namespace {

constexpr const char* kForkJoinPlace = "OV::Host::System::Thread::thread";

int defaultCreate(pthread_t* handle, void* (*entry)(void*), void* argument) {
    return pthread_create(handle, nullptr, entry, argument);
}

std::atomic<ThreadCreateFunction> gCreate{&defaultCreate};

int createThread(pthread_t* handle, void* (*entry)(void*), void* argument) {
    return gCreate.load(std::memory_order_acquire)(handle, entry, argument);
}

// The worker's result travels through the thread's void* return value. The enum is widened to
// intptr_t here and cast back after pthread_join.
void* forkJoinEntry(void* task) {
    const WorkerError e = forkJoinWorker(*static_cast<ThreadTask*>(task));
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(e));
}

// The per-worker records of one fork-join. Held on the heap (the count is only
// known at run time); joins whatever is still running if the caller unwinds.
struct ForkJoinSlots {
    struct Slot {
        ThreadTask task;
        pthread_t handle{};
        bool created = false;
    };
    std::unique_ptr<Slot[]> slots;
    std::uint64_t count;

    explicit ForkJoinSlots(std::uint64_t n) : count(n) {
        if (n > SIZE_MAX / sizeof(Slot)) throw std::bad_alloc();
        slots.reset(new Slot[static_cast<std::size_t>(n)]);
    }
    // Only slots still marked created are joined. The join loop clears the mark after each
    // successful join.
    ~ForkJoinSlots() {
        for (std::uint64_t i = 0; i < count; ++i)
            if (slots[i].created) pthread_join(slots[i].handle, nullptr);
    }
};

struct CpuSetDeleter {
    void operator()(cpu_set_t* set) const { CPU_FREE(set); }
};

}  // namespace

WorkerError forkJoinWorker(ThreadTask& task) {
    return runWorker(task.function, task.index, task.count, task.data, task.systemError);
}

SystemHost& systemHost() {
    static SystemHost host;
    return host;
}

std::int64_t getMaxNumThreads() {
    // Grow the set until it covers every processor the kernel knows of.
    for (std::size_t n = CPU_SETSIZE;; n *= 2) {
        std::unique_ptr<cpu_set_t, CpuSetDeleter> set(CPU_ALLOC(n));
        if (!set) throw std::bad_alloc();
        const std::size_t bytes = CPU_ALLOC_SIZE(n);
        CPU_ZERO_S(bytes, set.get());
        if (sched_getaffinity(0, bytes, set.get()) == 0) return CPU_COUNT_S(bytes, set.get());
        const int error = errno;
        if (error != EINVAL || n >= (std::size_t(1) << 24)) throw OV::SysException("getMaxNumThreads", error);
    }
}

std::uint64_t processorCount(SystemHost& host) {
    // A stored 0 means "not known yet", so a result of 0 is asked for again on the next call.
    // Threads racing here may each compute the count; the last store wins.
    std::uint64_t n = host.processorCount.load(std::memory_order_relaxed);
    if (n == 0) {
        const std::int64_t asked = getMaxNumThreads();
        n = asked > 0 ? static_cast<std::uint64_t>(asked) : 0;
        host.processorCount.store(n, std::memory_order_relaxed);
    }
    return n;
}

Thread::Thread(Function function, void* argument) { start(function, argument); }

Thread::~Thread() { join(); }

void Thread::start(Function function, void* argument) {
    if (!function) throw std::invalid_argument("OV::Host::System::Thread::start: no thread function");
    // The join must come before function_ and argument_ are overwritten, because a running thread
    // still reads them through this.
    join();
    function_ = function;
    argument_ = argument;
    // The entry receives this, so the object must stay in place while its thread runs. Copying is
    // deleted.
    const int error = createThread(&handle_, &Thread::threadEntry, this);
    if (error != 0) throw OV::SysException("pthread_create", error);
    // running_ is set only after creation succeeds, so after a failed start join does nothing.
    running_ = true;
}

void Thread::join() noexcept {
    if (!running_) return;
    pthread_join(handle_, nullptr);
    running_ = false;
}

void* Thread::threadEntry(void* self) {
    auto* t = static_cast<Thread*>(self);
    try {
        t->function_(t->argument_);
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        // Dropped: a plain thread has no one to report to.
    }
    return nullptr;
}

void Thread::thread(SystemHost& host, WorkerFunction function, void* data, std::uint64_t count) {
    if (!function) throw std::invalid_argument(std::string(kForkJoinPlace) + ": no worker function");
    // A processor count of 0 or 1 also falls through to the direct call below.
    if (count == 0) count = processorCount(host);
    if (count < 2) {
        // The call is made directly as index 0 of 1, so its exceptions reach the caller unchanged
        // instead of passing through WorkerError.
        function(0, 1, 0, data);
        return;
    }

    ForkJoinSlots records(count);
    auto* slots = records.slots.get();
    int systemError = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        // Every task lives in the slot array, which is never resized. The pointer each thread
        // receives to its own task therefore stays valid until that thread is joined.
        slots[i].task = ThreadTask{function, data, i, count, 0};
        if (i == 0) continue;
        const int error = createThread(&slots[i].handle, &forkJoinEntry, &slots[i].task);
        if (error != 0) {
            // That worker never runs; the fork-join fails once the others end.
            systemError = error;
        } else {
            slots[i].created = true;
        }
    }

    WorkerError failure = WorkerError::None;
    std::int32_t failureCode = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        WorkerError code = WorkerError::None;
        if (i == 0) {
            code = forkJoinWorker(slots[0].task);
        } else if (slots[i].created) {
            void* result = nullptr;
            // A failed join keeps created true and skips that worker's result.
            const int error = pthread_join(slots[i].handle, &result);
            if (error != 0) {
                systemError = error;
                continue;
            }
            slots[i].created = false;
            code = static_cast<WorkerError>(reinterpret_cast<std::intptr_t>(result));
        }
        // Later indices overwrite earlier ones, so the highest failing worker wins. failureCode is
        // that worker's own systemError, which is only meaningful for WorkerError::System.
        if (code != WorkerError::None) {
            failure = code;
            failureCode = slots[i].task.systemError;
        }
    }

    // Checked only after every worker has ended, so no thread outlives this call through a
    // successful path.
    if (systemError != 0) throw OV::SysException(kForkJoinPlace, systemError);
    rethrowWorkerError(failure, failureCode, kForkJoinPlace);
}

void runThreadAndJoin(Thread::Function function, void* argument) {
    Thread t(function, argument);
    // Waits here; the destructor's join then finds nothing running.
    t.join();
}

ThreadCreateFunction setThreadCreateFunction(ThreadCreateFunction create) {
    // The previous function is returned so a caller can put it back later.
    return gCreate.exchange(create ? create : &defaultCreate, std::memory_order_acq_rel);
}

}  // namespace OV::Host::System
