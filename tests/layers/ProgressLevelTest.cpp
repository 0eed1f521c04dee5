#include <gtest/gtest.h>

#include "OVCommon/OVBase/ProgressLevel.h"
#include "image/Exception.h"

namespace {
using namespace OV::Host::FxPlug;

TEST(ProgressFraction, RowReportMappedOntoTheGraphLevel) {
    ProgressLevels levels{};
    levels[1] = {2, 5, 1, false};
    std::uint64_t n = 10, d = 40;
    for (const auto& level : levels) foldProgressLevel(level, n, d);
    EXPECT_EQ(n, 2250u);
    EXPECT_EQ(d, 5000u);
    EXPECT_FLOAT_EQ(progressFraction(levels, 10, 40), 0.45f);
    EXPECT_EQ(progressFraction(levels, 10, 40) * 100, 45.0f);
}

TEST(ProgressFraction, Table) {
    struct Case {
        ProgressLevel l0, l1;
        std::uint64_t done, total;
        float expected;
    };
    const Case cases[] = {
        {{}, {}, 10, 40, 0.25f},                        // no active level: the inner fraction
        {{}, {}, 0, 0, 0.0f},                           // nothing to do yet
        {{}, {5, 5, 1, false}, 1, 40, 1.0f},            // a complete level hides the inner fraction
        {{1, 3, 1, false}, {2, 5, 1, false}, 20, 40, 0.5f},  // 1500/3000 inside 2 of 5
        {{}, {0, 1, 1, false}, 20, 40, 0.5f},           // _d below 2: level skipped
        {{}, {1, 4, 2, false}, 10, 40, 0.375f},         // 1000 + 2*250 of 4000
        {{}, {1, 1, 1, false}, 10, 40, 0.25f},          // complete, but _d below 2: skipped all the same
        {{3, 3, 1, false}, {1, 4, 2, false}, 1, 40, 0.75f},  // inner level complete: 3000/3000, so 1000 + 2*1000 of 4000
        {{}, {7, 5, 1, false}, 1, 40, 1.0f},            // past its total: complete, 5000 of 5000, never above 1
        {{}, {1, 4, 3, false}, 1, 7, 0.357f},           // 1000 + 3*1*1000/7 = 1000 + 3000/7 = 1428 of 4000
        // 1*(10^16 - 1)*1000 = 9999999999999999000 fits 64 bits; / 10^16 = 999 of 2000
        {{}, {0, 2, 1, false}, 9999999999999999u, 10000000000000000u, 0.4995f},
    };
    for (const Case& c : cases) {
        ProgressLevels levels{};
        levels[0] = c.l0;
        levels[1] = c.l1;
        EXPECT_FLOAT_EQ(progressFraction(levels, c.done, c.total), c.expected)
            << c.done << "/" << c.total;
    }
}

TEST(ProgressLevelInc, KeepsDoneWithinTotal) {
    ProgressLevel level{3, 5, 1, false};
    inc(level, 2);
    EXPECT_EQ(level._n, 5u);
    try {
        inc(level);
        FAIL() << "expected the check to fail";
    } catch (const OV::Exception& e) {
        EXPECT_STREQ(e.what(), "inc: _n <= _d");
    }
    EXPECT_EQ(level._n, 5u);
    ProgressLevel huge{1, 5, 1, false};
    EXPECT_THROW(inc(huge, UINT64_MAX), OV::Exception);
    EXPECT_EQ(huge._n, 1u);
}

}  // namespace
