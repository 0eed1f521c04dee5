/*
 * Runs a fork-join job on the host's threads and relays progress and cancel between workers and
 * the host. Thread::thread builds one HostThreadTask on its stack and passes its address to the
 * host as bytes. Each host thread's runThreadWorker copies the address back, claims its worker
 * number and runs the function. Once the dispatch returns, the caller checks that each number ran
 * exactly once and rethrows the first recorded failure. Progress and cancel calls share the
 * adapter's cancelled flag.
 */
#include "OVCommon/OVBase/HostThread.h"

#include <climits>
#include <cstring>
#include <string>

#include "image/Exception.h"

namespace OV::Host::FxPlug {

HostThreadTask::HostThreadTask(WorkerFunction function, void* data, Host* host, std::uint64_t count)
    : function(function), data(data), host(host), count(count), seen(new std::atomic<bool>[count]) {
    // One claim flag per worker number, all unclaimed; a count of 0 gives an empty array.
    for (std::uint64_t i = 0; i < count; ++i) seen[i].store(false, std::memory_order_relaxed);
}

void HostThreadTask::recordError(WorkerError error, std::int32_t systemError) noexcept {
    // Error in the high 32 bits, system error in the low 32: error e with system error s becomes e
    // << 32 | s.
    const std::uint64_t pair = std::uint64_t(std::uint32_t(error)) << 32 | std::uint32_t(systemError);
    std::uint64_t none = 0;
    // Succeeds only while the word is still 0, so later failures are dropped.
    errorPair_.compare_exchange_strong(none, pair, std::memory_order_acq_rel);
}

WorkerError HostThreadTask::error() const noexcept {
    return static_cast<WorkerError>(std::int32_t(errorPair_.load(std::memory_order_acquire) >> 32));
}

std::int32_t HostThreadTask::systemError() const noexcept {
    return static_cast<std::int32_t>(std::uint32_t(errorPair_.load(std::memory_order_acquire)));
}

namespace {

FxProgressAPI* progressInterface(Host& host) {
    if (host.progressApiPending) {
        // Asked of the manager once; clearing the pending flag means a null answer is not asked
        // for again.
        host.progressApi = FxApiFor<FxProgressAPI>(host.apiManager);
        host.progressApiPending = false;
    }
    return host.progressApi;
}

// Steps 1 to 4 of a host contact: the interface, or null when this worker
// must not (or cannot) talk to the host.
FxProgressAPI* contact(Host& host, std::uint64_t workerIndex) {
    // Every worker checks the shared flag, so workers other than 0 throw once worker 0 has seen a
    // cancel.
    if (host.cancelled.load(std::memory_order_acquire)) throw OV::Interrupted{};
    if (workerIndex != 0) return nullptr;
    return progressInterface(host);
}

}  // namespace

void Thread::thread(Host& host, WorkerFunction function, void* data, std::uint64_t count) {
    FxHostResourcesAPI* resources = host.resourcesApi;
    if (!resources) throw OV::Exception(kHostThreadPlace, "the host offers no threads to run on");
    // Example: count 0, no override and 8 cores give 8 workers; 0 cores give 1.
    std::uint64_t n = count;
    if (n == 0) n = host.threadCountOverride;
    if (n == 0) n = resources->numberOfCores();
    if (n == 0) n = 1;
    // The dispatch takes a 32-bit count, so larger counts are refused before the cast.
    if (n > UINT32_MAX) throw OV::Exception(kHostThreadPlace, "too many threads asked for: " + std::to_string(n));

    HostThreadTask task(function, data, &host, n);
    HostThreadTask* address = &task;
    // The task's address is copied into the data, not the task itself; the task lives in this
    // frame, so the workers must be done before this call returns.
    const Foundation::Data object = Foundation::dataWithBytes(&address, sizeof address);
    OVHostFxPlug_Plugin* filter = host.filterObject;
    // With a filter object the host thread enters through its onThread; without one it runs the
    // worker body directly.
    const FxThreadSelector selector = [filter](const Foundation::Dictionary& info) {
        if (filter) filter->onThread(info);
        else runThreadWorker(info);
    };
    Foundation::Error error;
    const bool dispatched = resources->performSelector(selector, object, static_cast<std::uint32_t>(n), true, &error);

    if (!dispatched)
        throw OV::Exception(kHostThreadPlace, "the host did not run the workers" +
                                                  (error.description.empty() ? std::string() : ": " + error.description));
    const std::uint64_t run = task.workersRun.load(std::memory_order_acquire);
    // A worker that returns early for want of a record counts neither as run nor as bad, so it
    // shows up here as run below n.
    if (task.badWorker.load(std::memory_order_acquire) || run != n)
        throw OV::Exception(kHostThreadPlace, "the host ran " + std::to_string(run) + " of " + std::to_string(n) +
                                                  " workers" +
                                                  (task.badWorker.load() ? " and misnumbered some" : ""));
    // Throws the first failure any worker recorded.
    rethrowWorkerError(task.error(), task.systemError(), kHostThreadPlace);
}

void runThreadWorker(const Foundation::Dictionary& threadInfo) {
    const Foundation::Data* object = threadInfo.dataForKey(kFxThreadObjectKey);
    if (!object || object->size() != sizeof(HostThreadTask*)) return;  // no record to report to
    HostThreadTask* task = nullptr;
    std::memcpy(&task, object->data(), sizeof task);
    if (!task) return;

    const Foundation::Number* number = threadInfo.numberForKey(kFxThreadNumberKey);
    if (!number) {
        task->badWorker.store(true, std::memory_order_release);
        return;
    }
    const std::uint64_t index = number->unsignedLongLongValue();
    // exchange claims the number atomically: a number delivered twice runs on one thread only, and
    // the second delivery is flagged.
    if (index >= task->count || task->seen[index].exchange(true, std::memory_order_acq_rel)) {
        task->badWorker.store(true, std::memory_order_release);
        return;
    }
    std::int32_t systemError = 0;
    // The worker's failure comes back as a code and a system error, kept in the task for the
    // caller to rethrow.
    const WorkerError error = runWorker(task->function, index, task->count, task->data, systemError);
    if (error != WorkerError::None) task->recordError(error, systemError);
    // Counted after the work, failed or not, so run equals n only when each valid number ran.
    task->workersRun.fetch_add(1, std::memory_order_acq_rel);
}

void hostUpdateProgress(Host& host, std::uint64_t workerIndex, std::uint64_t done, std::uint64_t total) {
    FxProgressAPI* progress = contact(host, workerIndex);
    if (!progress) return;
    const float fraction = progressFraction(host.progress, done, total);
    // The fraction is sent as a percentage. A true answer is taken as a cancel: the flag is set so
    // that other workers throw at their next report.
    if (progress->updateProgress(fraction * 100.0f)) {
        host.cancelled.store(true, std::memory_order_release);
        throw OV::Interrupted{};
    }
}

void hostCheckCancelled(Host& host, std::uint64_t workerIndex) {
    FxProgressAPI* progress = contact(host, workerIndex);
    if (!progress) return;
    const bool cancelled = progress->userHasCancelled();
    // Stores the answer either way, so a false answer clears an earlier flag.
    host.cancelled.store(cancelled, std::memory_order_release);
    if (cancelled) throw OV::Interrupted{};
}

std::uint64_t coreCount(const Host& host) { return host.resourcesApi ? host.resourcesApi->numberOfCores() : 0; }

std::uint64_t threadCount(const Host& host) {
    // An override of 0 means none is set.
    return host.threadCountOverride ? host.threadCountOverride : coreCount(host);
}

void setThreadCount(Host& host, std::uint64_t count) { host.threadCountOverride = count; }

}  // namespace OV::Host::FxPlug
