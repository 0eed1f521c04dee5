// The set-up of the blur's device passes: format codes and the kernel
// arguments against a double-precision model of the normalised taps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "image/BlurKernelSetup.h"

namespace OV::Image::test {
namespace {

TEST(BlurKernelArguments, ListAndNormalisation) {
    EXPECT_EQ(blurDeviceFormatCode(0), 1011);
    EXPECT_EQ(blurDeviceFormatCode(1), 1014);
    EXPECT_EQ(blurDeviceFormatCode(2), 1012);
    EXPECT_EQ(blurDeviceFormatCode(3), 1014);
    EXPECT_EQ(blurDeviceFormatCode(4), 1013);
    EXPECT_EQ(blurDeviceFormatCode(5), 1014);

    struct Case {
        float sigma;
        int order;
        bool paired;
        std::int32_t support;
        int lastTap;  // taps 1..lastTap enter the sum
    };
    const Case cases[] = {
        {1.0f, 0, false, 3, 2}, {1.0f, 0, true, 3, 2}, {1.2f, 0, false, 4, 3},
        {1.2f, 0, true, 4, 4},  {0.0f, 0, true, 1, 0}, {2.0f, 2, false, 7, 6},
        // The support in single precision: 3 s (3.5 s for order 2) lies just
        // above a whole number and rounds down onto it.
        {1.0f / 3.0f, 0, true, 1, 0}, {1.0f / 3.0f, 0, false, 1, 0}, {0.6666667f, 1, false, 2, 1},
        {0.2857143f, 2, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sigma << " " << c.order << " " << c.paired);
        const std::vector<KernelArgument> list = blurKernelArguments(c.sigma, c.order, c.paired);
        std::size_t i = 0;
        const double s = c.sigma > 0.001f ? c.sigma : 0.001;
        if (c.order == 2) {
            EXPECT_STREQ(list[i].name, "radius");
            EXPECT_EQ(list[i].values[0], float(s));
            ++i;
        }
        EXPECT_STREQ(list[i].name, "support");
        EXPECT_EQ(list[i].valueCount, 5);
        std::int32_t support;
        std::memcpy(&support, &list[i].values[0], sizeof support);
        EXPECT_EQ(support, c.support);
        ++i;
        EXPECT_STREQ(list[i].name, "ksetup");
        EXPECT_EQ(list[i].valueCount, 4);
        // In double precision: sum of b k(i) g^(i^2), centre weighted 1 (order 0), 0 (order 1) or 3 (order 2).
        const double g = std::exp(-0.5 / (s * s)), b = 1 / (std::sqrt(2 * M_PI) * s);
        double sum = b * (c.order == 2 ? 3 : c.order == 1 ? 0 : 1);
        for (int t = 1; t <= c.lastTap; ++t) {
            const double k = c.order == 2 ? std::fabs((t / s) * (t / s) - 1) : c.order == 1 ? t : 1.0;
            sum += 2 * b * k * std::pow(g, t * t);
        }
        EXPECT_NEAR(list[i].values[3], b / sum, 1e-5 * (b / sum));
        EXPECT_NEAR(list[i].values[0], b * g / sum, 1e-5 * (b / sum));
        EXPECT_NEAR(list[i].values[1], g * g * g, 1e-6);
        EXPECT_NEAR(list[i].values[2], g * g, 1e-6);
        ++i;
        ASSERT_EQ(list.size(), i + 1);
        EXPECT_EQ(list[i].name, nullptr);
        EXPECT_EQ(list[i].valueCount, 0);
    }
}

}  // namespace
}  // namespace OV::Image::test
