#pragma once
// The reference host's worker threads (namespace RefHost): a persistent
// pool. A dispatch of n tasks runs each of 0 ... n-1 once, every one on its
// own pool thread at the same time (the pool grows so that nested
// dispatches never wait for a busy thread), and threads are kept for later
// dispatches.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace RefHost {

class ThreadPool {
public:
    using Task = std::function<void(std::uint32_t index)>;

    ThreadPool() = default;
    ~ThreadPool();  // waits for running tasks, then joins every thread
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Runs task(0) ... task(n-1) on pool threads; with wait, returns when all
    // have returned. An exception leaving a task is caught and counted.
    void run(std::uint32_t n, Task task, bool wait = true);

    std::size_t threadsCreated() const;
    std::uint64_t tasksRun() const;
    std::uint64_t escapedExceptions() const;

    // The task index being run on this thread, or -1 off the pool.
    static std::int64_t currentTaskIndex() noexcept;

private:
    struct Job {
        Task task;
        std::mutex mutex;
        std::condition_variable done;
        std::uint32_t remaining = 0;
    };
    struct Item {
        std::shared_ptr<Job> job;
        std::uint32_t index;
    };

    void workerLoop();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Item> queue_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    std::size_t busy_ = 0;
    std::condition_variable allIdle_;
    bool stopping_ = false;
    std::atomic<std::uint64_t> tasksRun_{0};
    std::atomic<std::uint64_t> escaped_{0};
};

}  // namespace RefHost
