#pragma once
// The reference host's progress service (namespace RefHost): a thread-safe
// record of every report and a scripted cancel.
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/fxplug/FxHostAPI.h"

namespace RefHost {

class ProgressRecorder final : public FxProgressAPI {
public:
    struct Report {
        double percent;
        std::int64_t taskIndex;  // the host thread's number in a dispatch, -1 off the pool
        std::thread::id thread;
    };

    bool updateProgress(double percent) override;
    bool userHasCancelled() override;

    // The k-th report from now (k >= 1) and every later one answer "cancelled".
    void cancelAtReport(std::uint64_t k);
    // The first report at or above the percentage and every later one answer "cancelled".
    void cancelAtPercent(double percent);
    // The user cancels now.
    void cancelNow();
    // Forgets the reports, the cancel and the script.
    void reset();

    bool cancelled() const;
    std::vector<Report> reports() const;
    std::uint64_t reportCount() const;
    std::uint64_t cancelQueries() const;

private:
    mutable std::mutex mutex_;
    std::vector<Report> reports_;
    std::optional<std::uint64_t> cancelAtReport_;
    std::optional<double> cancelAtPercent_;
    bool cancelled_ = false;
    std::uint64_t queries_ = 0;
};

}  // namespace RefHost
