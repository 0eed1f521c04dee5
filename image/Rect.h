#pragma once
// Half-open integer rectangles and the operations the graph and filters use.
#include <climits>
#include <cstdint>

namespace OV::Image {

struct Rect {
    std::int32_t x0, y0, x1, y1;
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// Start value of every area built up by union; holds no pixel.
inline constexpr Rect kEmptyRect{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
// No limit at all; recognised only by all four values matching exactly.
inline constexpr Rect kInfiniteRect{INT_MIN, INT_MIN, INT_MAX, INT_MAX};

constexpr bool isInfinite(const Rect& r) { return r == kInfiniteRect; }
// Callers test emptiness axis by axis: x1 <= x0 or y1 <= y0 holds no pixel.
constexpr bool isEmpty(const Rect& r) { return r.x1 <= r.x0 || r.y1 <= r.y0; }
// Width and height in 64 bits (never overflow); 0 for an empty axis.
constexpr std::int64_t rectWidth(const Rect& r) { return r.x1 > r.x0 ? std::int64_t(r.x1) - r.x0 : 0; }
constexpr std::int64_t rectHeight(const Rect& r) { return r.y1 > r.y0 ? std::int64_t(r.y1) - r.y0 : 0; }

// Not normalised: disjoint rectangles give x0 >= x1 or y0 >= y1.
constexpr Rect& intersectRect(Rect& a, const Rect& b) {
    if (isInfinite(b)) return a;
    if (isInfinite(a)) { a = b; return a; }
    if (b.x0 > a.x0) a.x0 = b.x0;
    if (b.y0 > a.y0) a.y0 = b.y0;
    if (b.x1 < a.x1) a.x1 = b.x1;
    if (b.y1 < a.y1) a.y1 = b.y1;
    return a;
}

// No emptiness test: only the canonical empty rect is neutral.
constexpr Rect& unionRect(Rect& a, const Rect& b) {
    if (isInfinite(a)) return a;
    if (b.x0 < a.x0) a.x0 = b.x0;
    if (b.y0 < a.y0) a.y0 = b.y0;
    if (b.x1 > a.x1) a.x1 = b.x1;
    if (b.y1 > a.y1) a.y1 = b.y1;
    return a;
}

namespace detail {
constexpr std::int32_t wrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrapSub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
}  // namespace detail

// Wrapping 32-bit arithmetic, done on unsigned values so that it is defined.
constexpr Rect& growRect(Rect& a, std::int32_t dx, std::int32_t dy) {
    if (isInfinite(a)) return a;
    a.x0 = detail::wrapSub(a.x0, dx);
    a.y0 = detail::wrapSub(a.y0, dy);
    a.x1 = detail::wrapAdd(a.x1, dx);
    a.y1 = detail::wrapAdd(a.y1, dy);
    return a;
}

constexpr bool containsRect(const Rect& a, const Rect& b) {
    if (isInfinite(a)) return true;
    return b.x0 >= a.x0 && b.x1 <= a.x1 && b.y0 >= a.y0 && b.y1 <= a.y1;
}

}  // namespace OV::Image
