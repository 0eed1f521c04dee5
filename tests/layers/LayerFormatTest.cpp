/*
 * Table tests for the layer geometry helpers. bitmapRowBytes gives the bytes per row for a width
 * and a per-channel depth, rounded to a multiple of 32, and bitmapByteSize multiplies that by the
 * height. Both throw std::bad_alloc for negative sizes or rows too large. overlapRect intersects
 * two rectangles, and channelPermutationForCode fills a four-channel order only for the codes it
 * knows.
 */
#include <gtest/gtest.h>

#include <climits>
#include <new>

#include "OVCommon/OVBase/LayerFormat.h"

namespace {
using namespace OV::Host::FxPlug;

TEST(BitmapRowBytes, Table) {
    struct Case {
        std::int64_t width;
        std::uint64_t depth, rowBytes;
    };
    // A row holds (width x depth) >> 1 bytes, four channels of depth bits each, rounded up to 32.
    // For example, {33, 8} gives 264 >> 1 = 132, which rounds to 160.
    const Case cases[] = {
        {3, 8, 32},   {100, 32, 1600}, {1, 16, 32}, {40, 8, 160}, {3, 32, 64}, {0, 8, 0},
        {8, 8, 32},   {9, 8, 64},      {1, 32, 32}, {3, 10, 32},  {33, 8, 160}, {1920, 32, 30720},
        // Depths whose half row, (w x d) >> 1, leaves 1 to 3 bytes over a
        // multiple of 4: those bytes are dropped before rounding up to 32, so
        // a half row just past a multiple of 32 stays at that multiple.
        {11, 1, 32},   // 11 >> 1 = 5, & ~3 = 4, + 31 = 35, & ~31 = 32
        {66, 1, 32},   // 66 >> 1 = 33, & ~3 = 32, + 31 = 63, & ~31 = 32
        {34, 2, 32},   // 68 >> 1 = 34, & ~3 = 32, + 31 = 63, & ~31 = 32
        {97, 2, 96},   // 194 >> 1 = 97, & ~3 = 96, + 31 = 127, & ~31 = 96
        {5, 3, 32},    // 15 >> 1 = 7, & ~3 = 4, + 31 = 35, & ~31 = 32
        {45, 3, 64},   // 135 >> 1 = 67, & ~3 = 64, + 31 = 95, & ~31 = 64
        {7, 5, 32},    // 35 >> 1 = 17, & ~3 = 16, + 31 = 47, & ~31 = 32
        {14, 5, 32},   // 70 >> 1 = 35, & ~3 = 32, + 31 = 63, & ~31 = 32
        {11, 6, 32},   // 66 >> 1 = 33, & ~3 = 32, + 31 = 63, & ~31 = 32
        {33, 6, 96},   // 198 >> 1 = 99, & ~3 = 96, + 31 = 127, & ~31 = 96
        {19, 7, 64},   // 133 >> 1 = 66, & ~3 = 64, + 31 = 95, & ~31 = 64
        {5, 12, 32},   // 60 >> 1 = 30, & ~3 = 28, + 31 = 59, & ~31 = 32
        {11, 12, 64},  // 132 >> 1 = 66, & ~3 = 64, + 31 = 95, & ~31 = 64
    };
    for (const Case& c : cases)
        EXPECT_EQ(bitmapRowBytes(c.width, c.depth), c.rowBytes) << c.width << " x " << c.depth;
}

TEST(BitmapRowBytes, SizesBeyond32BitsAreExactOrRefused) {
    // A 40 x 40 bitmap at depth 8 is 160 bytes per row times 40 rows = 6400. At 100000 x 100000,
    // depth 32, the exact product 1600000 x 100000 must come back without 32-bit truncation.
    EXPECT_EQ(bitmapByteSize(40, 40, 8), 6400u);
    EXPECT_EQ(bitmapByteSize(100000, 100000, 32), 160000000000ull);
    EXPECT_EQ(bitmapRowBytes(std::int64_t(1) << 26, 32), std::uint64_t(1) << 30);
    // A width of 1 << 26 at depth 32 makes rows of exactly 1 << 30 bytes and is accepted, while
    // doubling the width is refused.
    EXPECT_THROW(bitmapRowBytes(std::int64_t(1) << 27, 32), std::bad_alloc);
    EXPECT_THROW(bitmapRowBytes(INT32_MAX, 32), std::bad_alloc);
    EXPECT_THROW(bitmapRowBytes(INT64_MAX, 32), std::bad_alloc);
    EXPECT_THROW(bitmapRowBytes(-1, 8), std::bad_alloc);
    EXPECT_THROW(bitmapByteSize(8, -1, 8), std::bad_alloc);
}

TEST(OverlapRect, Table) {
    struct Case {
        Rect a, b, expected;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, -5, 20, 7}, {5, 0, 10, 7}},
        {{0, 0, 10, 10}, {20, 20, 30, 30}, {20, 20, 10, 10}},  // disjoint: empty, not normalised
        {{-3, -3, 3, 3}, OV::Image::kInfiniteRect, {-3, -3, 3, 3}},
    };
    // Each result takes the larger of the first two fields and the smaller of the last two.
    // {0,0,10,10} with {5,-5,20,7} gives {5,0,10,7}, a disjoint pair gives ends before starts, and
    // the infinite rect leaves the other unchanged.
    for (const Case& c : cases) EXPECT_EQ(overlapRect(c.a, c.b), c.expected);
}

TEST(ChannelPermutation, Table) {
    for (std::uint64_t code : {0ull, 1ull, 2ull, 3ull, 4ull, 5ull, 6ull, 0x100000000ull}) {
        // Starting from 9s shows whether a call wrote order. Codes 1, 3, 6 and one above 32 bits
        // answer false and leave it untouched.
        std::array<int, 4> order{9, 9, 9, 9};
        const bool known = channelPermutationForCode(code, order);
        if (code == 0) {
            EXPECT_TRUE(known);
            EXPECT_EQ(order, (std::array<int, 4>{0, 1, 2, 3}));
        } else if (code == 2 || code == 4 || code == 5) {
            EXPECT_TRUE(known) << code;
            EXPECT_EQ(order, (std::array<int, 4>{1, 2, 3, 0})) << code;
        } else {
            EXPECT_FALSE(known) << code;
            EXPECT_EQ(order, (std::array<int, 4>{9, 9, 9, 9})) << code;
        }
    }
}

}  // namespace
