#pragma once
// What the row-driver tests of the integer kernels share: the replay of the
// row walk (the destination's 16-byte alignment decides which pixels take
// the 1-pixel step) and the geometry scenario type.
#include <algorithm>
#include <cstdint>

#include "tests/blend/BlendRowsTestSupport.h"

namespace OV::Image::BlendTest {

inline bool holds(const Rect& r) { return r.x1 > r.x0 && r.y1 > r.y0; }

// Replays one kernel call over `area`: calls pixel(first, second, x, y, quad)
// for every pixel of the area, `quad` when the pixel is in a 4-pixel step.
// Pixels left of both sources' overlap, before the destination reaches a
// 16-byte address, and after the last whole 4-pixel run take the 1-pixel
// step, as do rows outside the overlap. Mode 41 exchanges the sources.
template <class PixelFn>
void replayRowWalk(TestImage& dst, const PixelGrid& b, const PixelGrid& s, const Rect& area, std::int32_t mode,
                   PixelFn pixel) {
    const PixelGrid& first = mode == 41 ? s : b;
    const PixelGrid& second = mode == 41 ? b : s;
    Rect in = area;
    for (const PixelGrid* g : {&first, &second}) {
        in.x0 = std::max(in.x0, g->bounds.x0);
        in.y0 = std::max(in.y0, g->bounds.y0);
        in.x1 = std::min(in.x1, g->bounds.x1);
        in.y1 = std::min(in.y1, g->bounds.y1);
    }
    if (!holds(first.bounds) || !holds(second.bounds) || !holds(in)) in = Rect{area.x0, area.y0, area.x0, area.y0};
    auto one = [&](std::int32_t x, std::int32_t y, bool quad) { pixel(first, second, x, y, quad); };
    for (std::int32_t y = area.y0; y < area.y1; ++y) {
        std::int32_t x = area.x0;
        if (y >= in.y0 && y < in.y1) {
            for (; x < in.x0; ++x) one(x, y, false);
            for (; x < area.x1 && reinterpret_cast<std::uintptr_t>(dst.at(x, y)) % 16 != 0; ++x) one(x, y, false);
            if (x + 3 < in.x1)
                for (const std::int32_t end = x + (in.x1 - x) / 4 * 4; x < end; ++x) one(x, y, true);
        }
        for (; x < area.x1; ++x) one(x, y, false);
    }
}

// One row-driver geometry case.
struct Scenario {
    const char* name;
    ImageShape dst, backdrop, top;
    Rect area;
    int inPlace;  // 0 none, 1 over the backdrop, 2 over the top
};

}  // namespace OV::Image::BlendTest
