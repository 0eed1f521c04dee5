#pragma once
// The library's own fork-join on POSIX threads, its joinable thread class and
// the processor count, for builds of the library that run without a host.
#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "OVCommon/OVBase/WorkerError.h"

namespace OV::Host::System {

using OV::Host::WorkerError;
using OV::Host::WorkerFunction;

// One worker of the system fork-join.
struct ThreadTask {
    WorkerFunction function = nullptr;
    void* data = nullptr;
    std::uint64_t index = 0;
    std::uint64_t count = 0;
    std::int32_t systemError = 0;  // code of an OV::SysException caught in this worker
};

// Runs one worker; nothing escapes it (a thread's forced unwind aside).
WorkerError forkJoinWorker(ThreadTask& task);

// State of the system host: the processor count, 0 until first asked.
struct SystemHost {
    std::atomic<std::uint64_t> processorCount{0};
};
SystemHost& systemHost();

// Processors this process may run on (sched_getaffinity); throws
// OV::SysException("getMaxNumThreads") when the system cannot tell.
std::int64_t getMaxNumThreads();
// The host's cached count; asks getMaxNumThreads the first time.
std::uint64_t processorCount(SystemHost& host);

// A joinable thread. Exceptions of its function are dropped.
class Thread {
public:
    using Function = void (*)(void*);

    Thread() noexcept = default;
    Thread(Function function, void* argument);
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Joins a running thread first; throws OV::SysException("pthread_create")
    // when the new thread cannot be created, and is then not running. A null
    // function is refused (std::invalid_argument) before anything changes.
    void start(Function function, void* argument);
    void join() noexcept;
    bool running() const noexcept { return running_; }

    // Fork-join: function(i, n, i, data) for i in 0..n-1, worker 0 on the
    // calling thread; count 0 means the processor count. Waits for every
    // worker, then rethrows the failure of the highest-indexed failing worker;
    // a thread that could not be created or joined outranks that as
    // OV::SysException("OV::Host::System::Thread::thread", its error number).
    // Below two workers the function is called directly, exceptions unchanged.
    // A null function is refused with std::invalid_argument.
    static void thread(SystemHost& host, WorkerFunction function, void* data, std::uint64_t count);

private:
    static void* threadEntry(void* self);

    pthread_t handle_{};
    Function function_ = nullptr;
    void* argument_ = nullptr;
    bool running_ = false;
};

// Runs function(argument) on a new thread and waits for it.
void runThreadAndJoin(Thread::Function function, void* argument);

// Test seam: every thread of this file is created through this function
// (pthread_create with default attributes unless replaced). Passing null
// restores the default. Returns the previous function.
using ThreadCreateFunction = int (*)(pthread_t* handle, void* (*entry)(void*), void* argument);
ThreadCreateFunction setThreadCreateFunction(ThreadCreateFunction create);

}  // namespace OV::Host::System
