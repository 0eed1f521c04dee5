// SSE4.1 build of the vector log/exp/pow array forms (the same SSE2
// operations, compiled in this build's own unit and namespace).
#include <cstddef>
#include <cstdint>
#include <smmintrin.h>

#include "image/color/VectorMath.h"

namespace OV::Image::sse41 {
#include "image/color/VectorMath.inl"
#include "image/color/VectorMathArrays.inl"
}  // namespace OV::Image::sse41
