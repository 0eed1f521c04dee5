#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <utility>

#include "image/ImageView.h"

namespace OV::Image {
namespace {

ImageView viewOf(Rect bounds, std::int32_t ml = 0, std::int32_t mt = 0, std::int32_t mr = 0, std::int32_t mb = 0) {
    ImageView v;
    v.bounds = bounds;
    v.marginLeft = ml;
    v.marginTop = mt;
    v.marginRight = mr;
    v.marginBottom = mb;
    return v;
}

Rect clipped(const ImageView& v, const Rect& area) {
    Rect r = interiorRegionOf(v, area);
    return intersectRect(r, area);
}

TEST(InteriorRegion, Examples) {
    const ImageView plain = viewOf({0, 0, 100, 50});
    EXPECT_EQ(clipped(plain, {-10, -10, 120, 20}), (Rect{0, 0, 100, 20}));

    const ImageView box = viewOf({0, 0, 100, 50}, -1, -1, 1, 1);
    EXPECT_EQ(interiorRegionOf(box, {0, 0, 100, 50}), (Rect{1, 1, 99, 49}));
    // L = 1, R = 98, T = 1, B = 48 show at the collapse points.
    EXPECT_EQ(interiorRegionOf(box, {-50, -50, -40, -40}), (Rect{1, 1, 2, 2}));
    EXPECT_EQ(interiorRegionOf(box, {500, 500, 600, 600}), (Rect{98, 48, 99, 49}));

    // Wholly right of the interior: collapses onto the last column, then empty.
    EXPECT_EQ(interiorRegionOf(plain, {150, 0, 160, 10}), (Rect{99, 0, 100, 10}));
    EXPECT_TRUE(isEmpty(clipped(plain, {150, 0, 160, 10})));
}

TEST(InteriorRegion, InfiniteBoundsKeepTheArea) {
    const ImageView inf = viewOf(kInfiniteRect, -2, -1, 3, 1);
    const Rect areas[] = {{0, 0, 10, 10}, {INT_MIN + 2, INT_MIN + 1, INT_MAX - 3, INT_MAX - 1}, {-7, 5, 9, 6}};
    for (const Rect& a : areas) EXPECT_EQ(interiorRegionOf(inf, a), a);
    EXPECT_EQ(interiorRegionOf(viewOf(kInfiniteRect), kInfiniteRect), kInfiniteRect);
}

// A view with empty bounds (or bounds narrower than the footprint) has no
// interior, never the strip just outside its bounds: every pixel then takes
// the bounds-tested path, which reads the zero pixel.
TEST(InteriorRegion, NoInteriorGivesAnEmptyRegion) {
    const Rect area{-5, -5, 20, 20};
    const ImageView views[] = {
        viewOf(kEmptyRect),
        viewOf({10, 10, 10, 20}),
        viewOf({10, 10, 20, 10}),
        viewOf({10, 10, 5, 20}),
        viewOf({0, 0, 2, 10}, -1, 0, 1, 0),  // 2 columns, 3-wide footprint
        viewOf({0, 0, 10, 1}, 0, -1, 0, 1),
    };
    for (const ImageView& v : views) {
        EXPECT_TRUE(isEmpty(clipped(v, area))) << v.bounds.x0 << "," << v.bounds.y0 << "," << v.bounds.x1 << "," << v.bounds.y1;
    }
}

TEST(InteriorRegion, SameResultForEveryPixelType) {
    const ImageView v = viewOf({3, -4, 77, 41}, -2, -1, 1, 3);
    const Rect area{-10, -10, 70, 30};
    const Rect expected = interiorRegionOf(v, area);
    EXPECT_EQ(expected, (Rect{5, -3, 70, 30}));
    for (int t = 0; t < kPixelTypeCount; ++t) {
        const Rect got = visitPixelType(static_cast<PixelType>(t), [&]<PixelType T>() { return interiorRegion<T>(v, area); });
        EXPECT_EQ(got, expected) << "pixel type " << t;
    }
}

// Property: over random views and areas (integer extremes, empty and inverted
// bounds included), interiorRegion ∩ area is exactly the set of area pixels
// whose footprint lies inside the bounds. Checked per axis: the region is a
// product of an x-range and a y-range.
struct Axis {
    std::int64_t lo, hi;  // inclusive, empty when hi < lo
};

// Area columns whose footprint [x + m0, x + m1] lies inside [b0, b1 - 1].
Axis fittingColumns(std::int32_t a0, std::int32_t a1, std::int32_t b0, std::int32_t b1, std::int32_t m0, std::int32_t m1) {
    Axis r{std::max<std::int64_t>(a0, std::int64_t(b0) - m0), std::min<std::int64_t>(std::int64_t(a1) - 1, std::int64_t(b1) - 1 - m1)};
    if (b1 <= b0) r = {1, 0};
    return r;
}

std::int32_t pick(std::mt19937& rng) {
    static const std::int32_t special[] = {INT_MIN, INT_MIN + 1, INT_MIN + 2, -1, 0, 1, 2, INT_MAX - 2, INT_MAX - 1, INT_MAX};
    switch (rng() % 4) {
    case 0: return special[rng() % 10];
    case 1: return static_cast<std::int32_t>(rng());
    default: return static_cast<std::int32_t>(rng() % 41) - 20;
    }
}

std::int32_t pickMargin(std::mt19937& rng, bool negative) {
    static const std::int32_t special[] = {0, 1, 2, 3, 100, INT_MAX};
    const std::int32_t m = (rng() % 5 == 0) ? special[rng() % 6] : static_cast<std::int32_t>(rng() % 4);
    // Now and then a margin of the other sign: the footprint rule still holds.
    if (rng() % 10 == 0) negative = !negative;
    return negative ? -m : m;
}

TEST(InteriorRegion, PropertyOnRandomViews) {
    std::mt19937 rng(20261214);
    for (int i = 0; i < 200000; ++i) {
        ImageView v;
        v.bounds = {pick(rng), pick(rng), pick(rng), pick(rng)};
        if (rng() % 8 == 0) v.bounds = kInfiniteRect;
        if (rng() % 16 == 0) v.bounds = kEmptyRect;
        v.marginLeft = pickMargin(rng, true);
        v.marginTop = pickMargin(rng, true);
        v.marginRight = pickMargin(rng, false);
        v.marginBottom = pickMargin(rng, false);
        Rect area{pick(rng), pick(rng), pick(rng), pick(rng)};
        if (rng() % 8 == 0) area = kInfiniteRect;

        const Rect got = clipped(v, area);
        const Axis xs = fittingColumns(area.x0, area.x1, v.bounds.x0, v.bounds.x1, v.marginLeft, v.marginRight);
        const Axis ys = fittingColumns(area.y0, area.y1, v.bounds.y0, v.bounds.y1, v.marginTop, v.marginBottom);
        const bool expectEmpty = xs.hi < xs.lo || ys.hi < ys.lo;
        const bool ok = expectEmpty ? isEmpty(got)
                                    : got.x0 == xs.lo && std::int64_t(got.x1) - 1 == xs.hi && got.y0 == ys.lo &&
                                          std::int64_t(got.y1) - 1 == ys.hi;
        if (!ok) {
            FAIL() << "case " << i << " bounds {" << v.bounds.x0 << "," << v.bounds.y0 << "," << v.bounds.x1 << ","
                   << v.bounds.y1 << "} margins " << v.marginLeft << "," << v.marginTop << "," << v.marginRight << ","
                   << v.marginBottom << " area {" << area.x0 << "," << area.y0 << "," << area.x1 << "," << area.y1
                   << "} got {" << got.x0 << "," << got.y0 << "," << got.x1 << "," << got.y1 << "}";
        }
    }
}

// Views that layers build are found by argument-dependent lookup.
namespace fake {
struct Layer {
    Rect bounds;
    std::uint8_t* base;  // null for a texture
    std::uint32_t rowBytes;
};
Rect layerBounds(const Layer& l) { return l.bounds; }
void* pixelAddress(const Layer& l, std::int32_t x, std::int32_t y) {
    if (!l.base) return nullptr;
    return l.base + (std::int64_t(y) - l.bounds.y0) * std::int32_t(l.rowBytes) + (std::int64_t(x) - l.bounds.x0) * 4;
}
std::uint32_t layerRowBytes(const Layer& l) { return l.rowBytes; }
}  // namespace fake

TEST(ImageView, MakeFromLayer) {
    std::uint8_t buffer[64] = {};
    ImageView v = viewOf({}, -1, -2, 3, 4);
    makeImageView(v, fake::Layer{{5, 6, 9, 8}, buffer, 32});
    EXPECT_EQ(v.bounds, (Rect{5, 6, 9, 8}));
    EXPECT_EQ(v.pixels, buffer);
    EXPECT_EQ(v.rowBytes, 32);
    EXPECT_EQ(v.marginLeft, -1);  // margins untouched
    EXPECT_EQ(v.marginBottom, 4);

    // Bottom-up rows: a 32-bit row distance widens with its sign.
    makeImageView(v, fake::Layer{{0, 0, 4, 2}, buffer + 32, static_cast<std::uint32_t>(-32)});
    EXPECT_EQ(v.rowBytes, -32);
    EXPECT_EQ(pixelPointer(v, 1, 1, 4), buffer + 4);

    // A texture layer has no pixels on the processor.
    makeImageView(v, fake::Layer{{-3, -3, 30, 40}, nullptr, 0});
    EXPECT_EQ(v.pixels, nullptr);
    EXPECT_EQ(v.bounds, (Rect{-3, -3, 30, 40}));
}

TEST(ImageView, AddressingIn64Bits) {
    ImageView v = viewOf({INT_MIN, INT_MIN, INT_MAX, INT_MAX});
    v.rowBytes = std::int64_t(1) << 34;
    EXPECT_EQ(pixelOffset(v, INT_MAX, INT_MIN + 2, 16), 2 * (std::int64_t(1) << 34) + std::int64_t(UINT32_MAX) * 16);
}

TEST(SourceView, ReadsTheZeroPixelOutsideItsBounds) {
    std::uint8_t pixels[2 * 8] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::uint8_t zero[4] = {};
    SourceView s;
    s.bounds = {10, 20, 12, 22};
    s.pixels = pixels;
    s.rowBytes = 8;
    s.zeroPixel = zero;
    EXPECT_EQ(sourcePixel(s, 10, 20, 4), pixels);
    EXPECT_EQ(sourcePixel(s, 11, 21, 4), pixels + 12);
    const std::pair<int, int> outside[] = {{9, 20}, {12, 20}, {10, 19}, {10, 22}, {INT_MIN, INT_MAX}};
    for (auto [x, y] : outside) EXPECT_EQ(sourcePixel(s, x, y, 4), zero);
}

}  // namespace
}  // namespace OV::Image
