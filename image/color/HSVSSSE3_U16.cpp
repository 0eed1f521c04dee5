// SSSE3 build of the HSV correction, 16-bit pixel types.
#include <cstdint>
#include <cstring>
#include <tmmintrin.h>

#include "image/color/HSV.h"

namespace OV::Image::ssse3 {
#include "image/color/HSVRows.inl"
static_assert(kHsvBuild == IsaLevel::SSSE3, "compiled with the wrong instruction-set flag");

OV_HSV_INSTANTIATE(ARGB_U16)
OV_HSV_INSTANTIATE(BGRA_U16)
OV_HSV_INSTANTIATE(RGBA_U16)
}  // namespace OV::Image::ssse3
