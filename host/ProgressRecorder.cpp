/*
 * Records every progress report with the pool task index and thread that made it, all under one
 * mutex, and answers cancel queries from a scripted state. updateProgress appends the report and
 * then checks the two script triggers. A trigger that fires sets cancelled_, which stays set, so
 * every later report and query also answers cancelled until reset() clears it.
 */
#include "host/ProgressRecorder.h"

#include "host/ThreadPool.h"

namespace RefHost {

bool ProgressRecorder::updateProgress(double percent) {
    std::lock_guard lock(mutex_);
    reports_.push_back(Report{percent, ThreadPool::currentTaskIndex(), std::this_thread::get_id()});
    // Example: with 3 reports recorded, cancelAtReport(2) stores 5, so the fifth report (the
    // second from then) is the first to answer cancelled.
    if (cancelAtReport_ && reports_.size() >= *cancelAtReport_) cancelled_ = true;
    if (cancelAtPercent_ && percent >= *cancelAtPercent_) cancelled_ = true;
    return cancelled_;
}

bool ProgressRecorder::userHasCancelled() {
    std::lock_guard lock(mutex_);
    // Only these queries are counted; updateProgress answers are not counted here.
    ++queries_;
    return cancelled_;
}

void ProgressRecorder::cancelAtReport(std::uint64_t k) {
    std::lock_guard lock(mutex_);
    // The target is absolute, so reports made before this call do not use up k.
    cancelAtReport_ = reports_.size() + k;
}

void ProgressRecorder::cancelAtPercent(double percent) {
    std::lock_guard lock(mutex_);
    cancelAtPercent_ = percent;
}

void ProgressRecorder::cancelNow() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
}

void ProgressRecorder::reset() {
    std::lock_guard lock(mutex_);
    reports_.clear();
    cancelAtReport_.reset();
    cancelAtPercent_.reset();
    cancelled_ = false;
    queries_ = 0;
}

bool ProgressRecorder::cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

std::vector<ProgressRecorder::Report> ProgressRecorder::reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
}

std::uint64_t ProgressRecorder::reportCount() const {
    std::lock_guard lock(mutex_);
    return reports_.size();
}

std::uint64_t ProgressRecorder::cancelQueries() const {
    std::lock_guard lock(mutex_);
    return queries_;
}

}  // namespace RefHost
