#include <gtest/gtest.h>

#include "image/Rect.h"

namespace OV::Image {
namespace {

TEST(Rect, IntersectWithInfiniteIsUnchangedEitherWay) {
    Rect a{1, 2, 3, 4};
    EXPECT_EQ(intersectRect(a, kInfiniteRect), (Rect{1, 2, 3, 4}));
    Rect inf = kInfiniteRect;
    EXPECT_EQ(intersectRect(inf, Rect{1, 2, 3, 4}), (Rect{1, 2, 3, 4}));
    Rect inf2 = kInfiniteRect;
    EXPECT_EQ(intersectRect(inf2, kInfiniteRect), kInfiniteRect);
}

}  // namespace
}  // namespace OV::Image
