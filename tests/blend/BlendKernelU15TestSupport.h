#pragma once
// Running the 15-bit blend kernels of one build through its entry block, on
// rows laid out so that the row driver takes the step a test wants (as
// BlendKernelTestSupport.h does for the 8-bit types). Pixels are written
// (R, G, B, A) as raw 16-bit samples and laid out in each type's memory order.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "tests/blend/BlendKernelTestSupport.h"

namespace OV::Image::BlendTest {

struct Px16 {
    int r, g, b, a;
    friend bool operator==(const Px16&, const Px16&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Px16& p) {
        return os << '(' << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ')';
    }
};

inline constexpr PixelType kU15Types[] = {PixelType::RGBA_U15, PixelType::BGRA_U15, PixelType::ARGB_U15};

template <PixelType T> Px16 px16At(const std::uint8_t* p) { return pixel16At<T, Px16>(p); }

inline Px16 px16At(PixelType t, const std::uint8_t* p) {
    switch (t) {
    case PixelType::RGBA_U15: return px16At<PixelType::RGBA_U15>(p);
    case PixelType::BGRA_U15: return px16At<PixelType::BGRA_U15>(p);
    default: return px16At<PixelType::ARGB_U15>(p);
    }
}
inline void putPx16(PixelType t, std::uint8_t* p, Px16 v) {
    std::array<std::uint8_t, 8> m;
    switch (t) {
    case PixelType::RGBA_U15: m = bytesOf16<PixelType::RGBA_U15>(v); break;
    case PixelType::BGRA_U15: m = bytesOf16<PixelType::BGRA_U15>(v); break;
    default: m = bytesOf16<PixelType::ARGB_U15>(v); break;
    }
    std::memcpy(p, m.data(), 8);
}

// One row of n pixel pairs through mode `mode` of type t in `level`.
inline std::vector<Px16> runU15Row(PixelType t, IsaLevel level, std::int32_t mode, float opacity,
                                   const std::vector<Px16>& b, const std::vector<Px16>& s, Step step) {
    return runKernelRowOf(
        t, 8, level, mode, opacity, b, s, step, [t](std::uint8_t* p, Px16 v) { putPx16(t, p, v); },
        [t](const std::uint8_t* p) { return px16At(t, p); });
}

// One pixel pair through the given step (the pair repeated over a 4-pixel run).
inline Px16 runU15Pixel(PixelType t, IsaLevel level, std::int32_t mode, float opacity, Px16 b, Px16 s, Step step) {
    const std::size_t n = step == Step::Pixel ? 1 : 4;
    return runU15Row(t, level, mode, opacity, std::vector<Px16>(n, b), std::vector<Px16>(n, s), step)[0];
}

inline const char* u15Name(PixelType t) {
    return t == PixelType::RGBA_U15 ? "RGBA_U15" : t == PixelType::BGRA_U15 ? "BGRA_U15" : "ARGB_U15";
}

}  // namespace OV::Image::BlendTest
