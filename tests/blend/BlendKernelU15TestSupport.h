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

template <PixelType T> std::array<std::uint16_t, 4> samplesOf(Px16 p) {
    using Tr = PixelTraits<T>;
    std::array<std::uint16_t, 4> m{};
    m[Tr::r] = std::uint16_t(p.r);
    m[Tr::g] = std::uint16_t(p.g);
    m[Tr::b] = std::uint16_t(p.b);
    m[Tr::a] = std::uint16_t(p.a);
    return m;
}

template <PixelType T> Px16 px16At(const std::uint8_t* p) {
    using Tr = PixelTraits<T>;
    std::uint16_t m[4];
    std::memcpy(m, p, 8);
    return {m[Tr::r], m[Tr::g], m[Tr::b], m[Tr::a]};
}

inline Px16 px16At(PixelType t, const std::uint8_t* p) {
    switch (t) {
    case PixelType::RGBA_U15: return px16At<PixelType::RGBA_U15>(p);
    case PixelType::BGRA_U15: return px16At<PixelType::BGRA_U15>(p);
    default: return px16At<PixelType::ARGB_U15>(p);
    }
}
inline void putPx16(PixelType t, std::uint8_t* p, Px16 v) {
    std::array<std::uint16_t, 4> m;
    switch (t) {
    case PixelType::RGBA_U15: m = samplesOf<PixelType::RGBA_U15>(v); break;
    case PixelType::BGRA_U15: m = samplesOf<PixelType::BGRA_U15>(v); break;
    default: m = samplesOf<PixelType::ARGB_U15>(v); break;
    }
    std::memcpy(p, m.data(), 8);
}

// One row of n pixel pairs through mode `mode` of type t in `level`.
inline std::vector<Px16> runU15Row(PixelType t, IsaLevel level, std::int32_t mode, float opacity,
                                   const std::vector<Px16>& b, const std::vector<Px16>& s, Step step) {
    const std::size_t n = b.size();
    const std::size_t srcShift = step == Step::QuadUnaligned ? 8 : 0;
    const std::size_t dstShift = step == Step::Pixel ? 2 : 0;
    RowBuffer bb(8 * n, srcShift), sb(8 * n, srcShift), db(8 * n, dstShift);
    for (std::size_t i = 0; i < n; ++i) {
        putPx16(t, bb.data() + 8 * i, b[i]);
        putPx16(t, sb.data() + 8 * i, s[i]);
    }
    const Rect bounds{0, 0, std::int32_t(n), 1};
    ImageView dv, bv, sv;
    dv.bounds = bv.bounds = sv.bounds = bounds;
    dv.rowBytes = bv.rowBytes = sv.rowBytes = std::int64_t(8 * n);
    dv.pixels = db.data();
    bv.pixels = bb.data();
    sv.pixels = sb.data();
    Progress progress;
    EXPECT_TRUE(blendEntries(level)->entries[int(t)](dv, bv, sv, bounds, progress, mode, opacity));
    std::vector<Px16> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = px16At(t, db.data() + 8 * i);
    return out;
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
