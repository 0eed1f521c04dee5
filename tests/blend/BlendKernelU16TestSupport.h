#pragma once
// Running the 16-bit blend kernels of one build directly through its entry
// block. Pixels are written (R, G, B, A) with 16-bit samples and laid out in
// each type's memory order; a 16-byte-aligned destination runs the 4-pixel
// step, one at 16k + 2 (an even address that never reaches 16-byte
// alignment) runs every pixel through the 1-pixel step.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/blend/BlendKernelTestSupport.h"

namespace OV::Image::BlendTest {

using Rgba16 = Rgba8;  // int samples, any range

template <PixelType T> std::array<std::uint8_t, 8> bytes16(Rgba16 p) {
    using Tr = PixelTraits<T>;
    std::uint16_t w[4];
    w[Tr::r] = std::uint16_t(p.r);
    w[Tr::g] = std::uint16_t(p.g);
    w[Tr::b] = std::uint16_t(p.b);
    w[Tr::a] = std::uint16_t(p.a);
    std::array<std::uint8_t, 8> out;
    std::memcpy(out.data(), w, 8);
    return out;
}

template <PixelType T> Rgba16 rgba16Of(const std::uint8_t* p) {
    using Tr = PixelTraits<T>;
    std::uint16_t w[4];
    std::memcpy(w, p, 8);
    return {w[Tr::r], w[Tr::g], w[Tr::b], w[Tr::a]};
}

inline Rgba16 rgba16At(PixelType type, const std::uint8_t* p) {
    return visitPixelType(type, [&]<PixelType T>() { return rgba16Of<T>(p); });
}

// One row of n pixel pairs through mode `mode` of type T in `level`.
template <PixelType T>
std::vector<Rgba16> runKernelRow16(IsaLevel level, std::int32_t mode, float opacity, const std::vector<Rgba16>& b,
                                   const std::vector<Rgba16>& s, Step step) {
    const std::size_t n = b.size();
    const std::size_t srcShift = step == Step::QuadUnaligned ? 8 : 0;
    const std::size_t dstShift = step == Step::Pixel ? 2 : 0;
    RowBuffer bb(8 * n, srcShift), sb(8 * n, srcShift), db(8 * n, dstShift);
    for (std::size_t i = 0; i < n; ++i) {
        std::memcpy(bb.data() + 8 * i, bytes16<T>(b[i]).data(), 8);
        std::memcpy(sb.data() + 8 * i, bytes16<T>(s[i]).data(), 8);
    }
    const Rect bounds{0, 0, std::int32_t(n), 1};
    ImageView dv, bv, sv;
    dv.bounds = bv.bounds = sv.bounds = bounds;
    dv.rowBytes = bv.rowBytes = sv.rowBytes = std::int64_t(8 * n);
    dv.pixels = db.data();
    bv.pixels = bb.data();
    sv.pixels = sb.data();
    Progress progress;
    EXPECT_TRUE(blendEntries(level)->entries[int(T)](dv, bv, sv, bounds, progress, mode, opacity));
    std::vector<Rgba16> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = rgba16Of<T>(db.data() + 8 * i);
    return out;
}

template <PixelType T>
Rgba16 runKernelPixel16(IsaLevel level, std::int32_t mode, float opacity, Rgba16 b, Rgba16 s, Step step) {
    const std::size_t n = step == Step::Pixel ? 1 : 4;
    return runKernelRow16<T>(level, mode, opacity, std::vector<Rgba16>(n, b), std::vector<Rgba16>(n, s), step)[0];
}

inline constexpr PixelType kU16Types[] = {PixelType::RGBA_U16, PixelType::BGRA_U16, PixelType::ARGB_U16};

}  // namespace OV::Image::BlendTest
