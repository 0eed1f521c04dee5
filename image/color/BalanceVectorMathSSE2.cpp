// SSE2 build of the vector log/exp/pow array forms.
#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

#include "image/color/VectorMath.h"

namespace OV::Image::sse2 {
#include "image/color/VectorMath.inl"
#include "image/color/VectorMathArrays.inl"
}  // namespace OV::Image::sse2
