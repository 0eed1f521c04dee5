#include "host/ThreadPool.h"

namespace RefHost {
namespace {

thread_local std::int64_t tCurrentIndex = -1;

}  // namespace

ThreadPool::~ThreadPool() {
    {
        std::unique_lock lock(mutex_);
        // Undrained dispatches made without waiting still run to the end.
        allIdle_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void ThreadPool::run(std::uint32_t n, Task task, bool wait) {
    if (n == 0) return;
    auto job = std::make_shared<Job>();
    job->task = std::move(task);
    job->remaining = n;
    {
        std::lock_guard lock(mutex_);
        // Every item gets a thread of its own at once.
        const std::size_t free = idle_ > queue_.size() ? idle_ - queue_.size() : 0;
        for (std::size_t i = free; i < n; ++i) {
            ++idle_;
            threads_.emplace_back([this] { workerLoop(); });
        }
        for (std::uint32_t i = 0; i < n; ++i) queue_.push_back(Item{job, i});
    }
    wake_.notify_all();
    if (!wait) return;
    std::unique_lock lock(job->mutex);
    job->done.wait(lock, [&] { return job->remaining == 0; });
}

void ThreadPool::workerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping
        Item item = std::move(queue_.front());
        queue_.pop_front();
        --idle_;
        ++busy_;
        lock.unlock();

        tCurrentIndex = item.index;
        bool escaped = false;
        try {
            item.job->task(item.index);
        } catch (...) {
            escaped = true;
        }
        tCurrentIndex = -1;
        tasksRun_.fetch_add(1);
        if (escaped) escaped_.fetch_add(1);
        // Free again before the dispatcher learns that the task is done, so a
        // dispatch right after this one finds the thread and makes no new one.
        lock.lock();
        --busy_;
        ++idle_;
        if (queue_.empty() && busy_ == 0) allIdle_.notify_all();
        lock.unlock();
        {
            std::lock_guard jobLock(item.job->mutex);
            --item.job->remaining;
            // Notify under the lock: the waiter may free the job as soon as it wakes.
            item.job->done.notify_all();
        }
        item.job.reset();
        lock.lock();
    }
}

std::size_t ThreadPool::threadsCreated() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

std::uint64_t ThreadPool::tasksRun() const { return tasksRun_.load(); }

std::uint64_t ThreadPool::escapedExceptions() const { return escaped_.load(); }

std::int64_t ThreadPool::currentTaskIndex() noexcept { return tCurrentIndex; }

}  // namespace RefHost
