// SSE4.1 build of the HSV correction, float pixel types.
#include <cstdint>
#include <cstring>
#include <smmintrin.h>

#include "image/color/HSV.h"

namespace OV::Image::sse41 {
#include "image/color/HSVRows.inl"
static_assert(kHsvBuild == IsaLevel::SSE4_1, "compiled with the wrong instruction-set flag");

OV_HSV_INSTANTIATE(ARGB_F32)
OV_HSV_INSTANTIATE(BGRA_F32)
OV_HSV_INSTANTIATE(RGBA_F32)
}  // namespace OV::Image::sse41
