/*
 * Checks Rect, whose x1 and y1 edges are exclusive, together with its reserved empty and infinite
 * values. intersectRect, growRect and unionRect change their first argument in place and hand it
 * back. Only the infinite rect is kept as it is under growth; every other value, the empty rect
 * included, follows plain int arithmetic and can wrap.
 */
#include <gtest/gtest.h>

#include <climits>

#include "image/Rect.h"

namespace OV::Image {
namespace {

TEST(Rect, ReservedValues) {
    EXPECT_EQ(kEmptyRect, (Rect{INT_MAX, INT_MAX, INT_MIN, INT_MIN}));
    EXPECT_EQ(kInfiniteRect, (Rect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}));
    EXPECT_TRUE(isEmpty(kEmptyRect));
    EXPECT_FALSE(isEmpty(kInfiniteRect));
    // Infinite only when all four values match exactly.
    EXPECT_FALSE(isInfinite(Rect{INT_MIN, INT_MIN, INT_MAX, INT_MAX - 1}));
    EXPECT_TRUE(isEmpty(Rect{5, 0, 5, 10}));
    EXPECT_TRUE(isEmpty(Rect{0, 7, 10, 3}));
    // Computed in 64 bits: INT_MAX minus INT_MIN is 4294967295, which does not fit in a 32-bit
    // int.
    EXPECT_EQ(rectWidth(kInfiniteRect), std::int64_t(UINT32_MAX));
    // An inverted rect gives width 0, never a negative value.
    EXPECT_EQ(rectWidth(kEmptyRect), 0);
    EXPECT_EQ(rectHeight(Rect{0, -5, 1, 5}), 10);
}

TEST(Rect, IntersectWithInfiniteIsUnchangedEitherWay) {
    Rect a{1, 2, 3, 4};
    EXPECT_EQ(intersectRect(a, kInfiniteRect), (Rect{1, 2, 3, 4}));
    Rect inf = kInfiniteRect;
    EXPECT_EQ(intersectRect(inf, Rect{1, 2, 3, 4}), (Rect{1, 2, 3, 4}));
    Rect inf2 = kInfiniteRect;
    EXPECT_EQ(intersectRect(inf2, kInfiniteRect), kInfiniteRect);
}

TEST(Rect, IntersectIsNotNormalised) {
    Rect a{0, 0, 10, 10};
    // Takes the larger lower edge and the smaller upper edge on each axis with no repair, so
    // disjoint inputs leave an inverted rect that isEmpty still reports as empty.
    EXPECT_EQ(intersectRect(a, Rect{20, 20, 30, 30}), (Rect{20, 20, 10, 10}));
    EXPECT_TRUE(isEmpty(a));
    Rect b{0, 0, 100, 100};
    EXPECT_EQ(intersectRect(b, Rect{50, -5, 150, 60}), (Rect{50, 0, 100, 60}));
}

TEST(Rect, Grow) {
    Rect inf = kInfiniteRect;
    EXPECT_EQ(growRect(inf, 7, -3), kInfiniteRect);
    Rect a{0, 0, 10, 10};
    EXPECT_EQ(growRect(a, 3, 2), (Rect{-3, -2, 13, 12}));
    // The empty rect is not special: it wraps like any other value.
    Rect e = kEmptyRect;
    EXPECT_EQ(growRect(e, 1, 1), (Rect{INT_MAX - 1, INT_MAX - 1, INT_MIN + 1, INT_MIN + 1}));
    Rect w{INT_MIN, 0, INT_MAX, 1};
    // INT_MIN minus 1 wraps to INT_MAX and INT_MAX plus 1 to INT_MIN, so a rect just short of
    // infinite turns inverted.
    EXPECT_EQ(growRect(w, 1, 0), (Rect{INT_MAX, 0, INT_MIN, 1}));
}

TEST(Rect, Union) {
    struct Case { Rect a, b, expected; };
    // kEmptyRect leaves the other operand unchanged because its inverted extremes lose every min
    // and max comparison, while an ordinary empty rect such as {5, 5, 5, 8} still widens the
    // result.
    const Case cases[] = {
        {{0, 0, 2, 2}, kEmptyRect, {0, 0, 2, 2}},
        {{0, 0, 2, 2}, {5, 5, 5, 8}, {0, 0, 5, 8}},  // an empty operand still pulls the edges
        {kInfiniteRect, {1, 2, 3, 4}, kInfiniteRect},
        {kInfiniteRect, kEmptyRect, kInfiniteRect},
        {{0, 0, 2, 2}, kInfiniteRect, kInfiniteRect},
        {kEmptyRect, {3, 4, 5, 6}, {3, 4, 5, 6}},
        {{0, 0, 100, 100}, {50, 50, 150, 150}, {0, 0, 150, 150}},
    };
    for (const Case& c : cases) {
        Rect a = c.a;
        EXPECT_EQ(&unionRect(a, c.b), &a);
        EXPECT_EQ(a, c.expected);
    }
}

TEST(Rect, Contains) {
    EXPECT_TRUE(containsRect(kInfiniteRect, Rect{INT_MIN, 0, INT_MAX, 5}));
    EXPECT_TRUE(containsRect(Rect{0, 0, 10, 10}, Rect{0, 0, 10, 10}));
    EXPECT_TRUE(containsRect(Rect{0, 0, 10, 10}, Rect{2, 3, 4, 5}));
    EXPECT_FALSE(containsRect(Rect{0, 0, 10, 10}, Rect{2, 3, 11, 5}));
    EXPECT_FALSE(containsRect(Rect{0, 0, 10, 10}, Rect{-1, 3, 4, 5}));
    // A finite rect never contains the infinite one.
    EXPECT_FALSE(containsRect(Rect{0, 0, 10, 10}, kInfiniteRect));
}

}  // namespace
}  // namespace OV::Image
