/*
 * Checks reportRow as row drivers call it: it reports the offset from the first row and the row
 * total on offset 0 and on every 32nd row after it. The base Progress accepts reports and does
 * nothing, and an exception thrown from update leaves the driver's loop at once.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "image/Exception.h"
#include "image/Progress.h"

namespace OV::Image {
namespace {

struct Recorder : Progress {
    std::vector<std::pair<std::int64_t, std::int64_t>> reports;
    void update(std::int64_t done, std::int64_t total) override { reports.emplace_back(done, total); }
};

// A row driver's loop, as every driver of the library runs it.
void walkRows(Progress& progress, std::int64_t y0, std::int64_t y1) {
    for (std::int64_t y = y0; y < y1; ++y) reportRow(progress, y - y0, y1 - y0);
}

TEST(Progress, EveryThirtyTwoRows) {
    using Reports = std::vector<std::pair<std::int64_t, std::int64_t>>;
    struct Case { std::int64_t rows; Reports expected; };
    const Case cases[] = {
        {0, {}},
        {1, {{0, 1}}},
        {32, {{0, 32}}},
        {33, {{0, 33}, {32, 33}}},
        {65, {{0, 65}, {32, 65}, {64, 65}}},
    };
    for (const Case& c : cases) {
        Recorder r;
        // Starting at -7 shows that reports carry offsets from the first row, not absolute row
        // numbers.
        walkRows(r, -7, -7 + c.rows);
        EXPECT_EQ(r.reports, c.expected) << c.rows << " rows";
    }
}

TEST(Progress, BaseIgnoresReports) {
    Progress p;
    EXPECT_NO_THROW(walkRows(p, 0, 100));
}

TEST(Progress, ACancelLeavesTheDriver) {
    struct Cancelling : Progress {
        int calls = 0;
        void update(std::int64_t, std::int64_t) override {
            // The second report comes at offset 32, so the driver leaves there without finishing
            // the hundred rows.
            if (++calls == 2) throw OV::Interrupted();
        }
    } p;
    EXPECT_THROW(walkRows(p, 0, 100), OV::Interrupted);
    EXPECT_EQ(p.calls, 2);
}

}  // namespace
}  // namespace OV::Image
