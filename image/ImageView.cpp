#include "image/ImageView.h"

#include <climits>

namespace OV::Image {

namespace {
std::int64_t clamp64(std::int64_t v, std::int64_t lo, std::int64_t hi) {
    v = v < lo ? lo : v;  // max first
    return v > hi ? hi : v;
}
}  // namespace

Rect interiorRegionOf(const ImageView& view, const Rect& area) {
    const Rect& b = view.bounds;
    // Inclusive interior limits, in 64 bits so that nothing wraps. Columns
    // past INT_MAX - 1 belong to no area, so the limits are cut to the range
    // in which every result is a representable 32-bit value.
    std::int64_t L = std::int64_t(b.x0) - view.marginLeft;
    std::int64_t R = std::int64_t(b.x1) - 1 - view.marginRight;
    std::int64_t T = std::int64_t(b.y0) - view.marginTop;
    std::int64_t B = std::int64_t(b.y1) - 1 - view.marginBottom;
    L = L < INT_MIN ? INT_MIN : L;
    T = T < INT_MIN ? INT_MIN : T;
    R = R > INT_MAX - 1 ? INT_MAX - 1 : R;
    B = B > INT_MAX - 1 ? INT_MAX - 1 : B;
    if (isEmpty(b) || R < L || B < T || isEmpty(area)) {
        // No interior (empty bounds, bounds narrower than the footprint) or
        // nothing asked: a region that is empty once intersected with the area.
        return Rect{area.x0, area.y0, area.x0, area.y0};
    }
    Rect r;
    r.x0 = static_cast<std::int32_t>(clamp64(area.x0, L, R));
    r.y0 = static_cast<std::int32_t>(clamp64(area.y0, T, B));
    r.x1 = static_cast<std::int32_t>(clamp64(std::int64_t(area.x1) - 1, L, R) + 1);
    r.y1 = static_cast<std::int32_t>(clamp64(std::int64_t(area.y1) - 1, T, B) + 1);
    return r;
}

}  // namespace OV::Image
