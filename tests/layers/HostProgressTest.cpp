#include <gtest/gtest.h>

#include <vector>

#include "image/Exception.h"
#include "image/HostProgress.h"

namespace {

struct Report {
    std::uint64_t worker, done, total;
    friend bool operator==(const Report&, const Report&) = default;
};

// Stands in for the adapter: records reports, cancels at a chosen one.
struct FakeHost {
    std::vector<Report> reports;
    int cancelAt = -1;
};
void hostUpdateProgress(FakeHost& host, std::uint64_t worker, std::uint64_t done, std::uint64_t total) {
    host.reports.push_back({worker, done, total});
    if (int(host.reports.size()) - 1 == host.cancelAt) throw OV::Interrupted{};
}

// A row loop following the library's rhythm (report after every 32nd row).
void runRows(OV::Image::Progress& progress, int rows) {
    for (int y = 0; y < rows; ++y) OV::Image::reportRow(progress, y, rows);
}

TEST(HostProgress, ForwardsEachReportWithItsWorker) {
    FakeHost host;
    OV::Image::HostProgress<FakeHost> progress(&host, 3);
    runRows(progress, 33);
    EXPECT_EQ(host.reports, (std::vector<Report>{{3, 0, 33}, {3, 32, 33}}));
    host.reports.clear();
    progress.update(-5, -1);  // signed counts never reach the host as huge values
    EXPECT_EQ(host.reports, (std::vector<Report>{{3, 0, 0}}));
}

TEST(HostProgress, CancelLeavesTheLoop) {
    FakeHost host;
    host.cancelAt = 1;
    OV::Image::HostProgress<FakeHost> progress(&host, 0);
    EXPECT_THROW(runRows(progress, 100), OV::Interrupted);
    EXPECT_EQ(host.reports.size(), 2u);
}

}  // namespace
