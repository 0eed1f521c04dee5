// Scalar-style 1-pixel steps of the float kernels.
#include "image/blend/BlendKernelStepsF32.h"

#include <array>
#include <cstring>
#include <utility>

#include "image/blend/BlendPixel.h"

namespace OV::Image {

namespace {

// Pixels of a float image may sit at any 4-byte boundary (D5): copied in and
// out, never dereferenced in place.
template <PixelType T, BlendMode M>
void floatStep(const std::uint8_t* b, const std::uint8_t* s, float opacity, std::uint8_t* dst) {
    float bp[4], sp[4];
    std::memcpy(bp, b, sizeof bp);
    std::memcpy(sp, s, sizeof sp);
    const Pixel4f out = blendPixel<T, M>(bp, sp, opacity);
    std::memcpy(dst, out.v, sizeof out.v);
}

}  // namespace

template <PixelType T> BlendScalarStepFn floatScalarStep(std::int32_t mode) {
    static constexpr auto table = []<int... I>(std::integer_sequence<int, I...>) {
        return std::array<BlendScalarStepFn, sizeof...(I)>{
            (blendScalarStyle(I) ? &floatStep<T, static_cast<BlendMode>(I)> : nullptr)...};
    }(std::make_integer_sequence<int, kBlendFormulaCount>{});
    if (mode < 0 || mode >= kBlendFormulaCount) return nullptr;
    return table[static_cast<std::size_t>(mode)];
}

template BlendScalarStepFn floatScalarStep<PixelType::BGRA_F32>(std::int32_t);

}  // namespace OV::Image
