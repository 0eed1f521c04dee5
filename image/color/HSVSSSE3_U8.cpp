// SSSE3 build of the HSV correction, 8-bit pixel types.
#include <cstdint>
#include <cstring>
#include <tmmintrin.h>

#include "image/color/HSV.h"

namespace OV::Image::ssse3 {
#include "image/color/HSVRows.inl"
static_assert(kHsvBuild == IsaLevel::SSSE3, "compiled with the wrong instruction-set flag");

OV_HSV_INSTANTIATE(ARGB_U8)
OV_HSV_INSTANTIATE(BGRA_U8)
OV_HSV_INSTANTIATE(RGBA_U8)
}  // namespace OV::Image::ssse3
