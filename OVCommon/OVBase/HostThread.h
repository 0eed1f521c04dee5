#pragma once
// Work on the host application's threads, and progress and cancel back to it.
// Only worker 0 ever talks to the host; the others learn of a cancel from
// the adapter's flag at their next progress report.
#include <atomic>
#include <cstdint>
#include <memory>

#include "OVCommon/OVBase/OVHost.h"
#include "OVCommon/OVBase/WorkerError.h"
#include "platform/foundation/Dictionary.h"

namespace OV::Host::FxPlug {

using OV::Host::WorkerError;
using OV::Host::WorkerFunction;

// The one record all workers of a fork-join share, on the caller's stack.
struct HostThreadTask {
    HostThreadTask(WorkerFunction function, void* data, Host* host, std::uint64_t count);

    WorkerFunction function;
    void* data;
    Host* host;
    std::uint64_t count;

    // Keeps the first failure; error and system error travel as one word so
    // that concurrent workers cannot tear the pair.
    void recordError(WorkerError error, std::int32_t systemError) noexcept;
    WorkerError error() const noexcept;
    std::int32_t systemError() const noexcept;

    // What the host did with the dispatch, checked once it returns.
    std::atomic<std::uint64_t> workersRun{0};
    std::atomic<bool> badWorker{false};  // a number outside 0..count-1, repeated, or missing
    std::unique_ptr<std::atomic<bool>[]> seen;

private:
    std::atomic<std::uint64_t> errorPair_{0};
};

namespace Thread {
// Runs function(i, n, i, data) on n host threads and waits for all of them.
// n := count, else the adapter's override, else the host's core count (0
// cores count as 1). Rethrows a worker's failure here: std::bad_alloc,
// OV::SysException (this place, its code), OV::Interrupted, or OV::Exception
// "An unknown error occurred in a thread."; a host without threads, a
// refused dispatch, workers missing or numbered outside 0..n-1 throw
// OV::Exception and never pass for success.
void thread(Host& host, WorkerFunction function, void* data, std::uint64_t count = 0);
}  // namespace Thread

inline constexpr const char* kHostThreadPlace = "OV::Host::FxPlug::Thread::thread";

// The body of the filter object's onThread: on each host thread.
void runThreadWorker(const Foundation::Dictionary& threadInfo);

// Reports (done of total) through the progress counters; throws
// OV::Interrupted once a cancel is known, on every worker.
void hostUpdateProgress(Host& host, std::uint64_t workerIndex, std::uint64_t done, std::uint64_t total);
// Asks the host whether the user cancelled; throws OV::Interrupted if so.
void hostCheckCancelled(Host& host, std::uint64_t workerIndex);

// The override when set, else the host's core count.
std::uint64_t threadCount(const Host& host);
// The host's numberOfCores (0 without a resources interface).
std::uint64_t coreCount(const Host& host);
void setThreadCount(Host& host, std::uint64_t count);

}  // namespace OV::Host::FxPlug
