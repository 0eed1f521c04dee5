#include "image/ImageView.h"

namespace OV::Image {

namespace {
std::int64_t clamp64(std::int64_t v, std::int64_t lo, std::int64_t hi) {
    v = v < lo ? lo : v;  // max first
    return v > hi ? hi : v;
}
std::int32_t wrap32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
}  // namespace

Rect interiorRegionOf(const ImageView& view, const Rect& area) {
    const Rect& b = view.bounds;
    // Inclusive interior limits, in 64 bits so that nothing wraps.
    const std::int64_t L = std::int64_t(b.x0) - view.marginLeft;
    const std::int64_t R = std::int64_t(b.x1) - 1 - view.marginRight;
    const std::int64_t T = std::int64_t(b.y0) - view.marginTop;
    const std::int64_t B = std::int64_t(b.y1) - 1 - view.marginBottom;
    if (R < L || B < T || area.x1 <= area.x0 || area.y1 <= area.y0) {
        // No interior (or nothing asked): empty once intersected with the area.
        return Rect{area.x0, area.y0, area.x0, area.y0};
    }
    Rect r;
    r.x0 = wrap32(clamp64(area.x0, L, R));
    r.y0 = wrap32(clamp64(area.y0, T, B));
    r.x1 = wrap32(clamp64(std::int64_t(area.x1) - 1, L, R) + 1);
    r.y1 = wrap32(clamp64(std::int64_t(area.y1) - 1, T, B) + 1);
    return r;
}

}  // namespace OV::Image
