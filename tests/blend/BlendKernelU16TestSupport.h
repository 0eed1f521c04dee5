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

template <PixelType T> std::array<std::uint8_t, 8> bytes16(Rgba16 p) { return bytesOf16<T>(p); }
template <PixelType T> Rgba16 rgba16Of(const std::uint8_t* p) { return pixel16At<T, Rgba16>(p); }

inline Rgba16 rgba16At(PixelType type, const std::uint8_t* p) {
    return visitPixelType(type, [&]<PixelType T>() { return rgba16Of<T>(p); });
}

// One row of n pixel pairs through mode `mode` of type T in `level`.
template <PixelType T>
std::vector<Rgba16> runKernelRow16(IsaLevel level, std::int32_t mode, float opacity, const std::vector<Rgba16>& b,
                                   const std::vector<Rgba16>& s, Step step) {
    return runKernelRowOf(
        T, 8, level, mode, opacity, b, s, step,
        [](std::uint8_t* p, Rgba16 v) { std::memcpy(p, bytes16<T>(v).data(), 8); },
        [](const std::uint8_t* p) { return rgba16Of<T>(p); });
}

template <PixelType T>
Rgba16 runKernelPixel16(IsaLevel level, std::int32_t mode, float opacity, Rgba16 b, Rgba16 s, Step step) {
    const std::size_t n = step == Step::Pixel ? 1 : 4;
    return runKernelRow16<T>(level, mode, opacity, std::vector<Rgba16>(n, b), std::vector<Rgba16>(n, s), step)[0];
}

inline constexpr PixelType kU16Types[] = {PixelType::RGBA_U16, PixelType::BGRA_U16, PixelType::ARGB_U16};

}  // namespace OV::Image::BlendTest
