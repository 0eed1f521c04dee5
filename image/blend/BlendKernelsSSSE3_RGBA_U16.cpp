// RGBA_U16 blend kernels, SSSE3 build.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <tmmintrin.h>

#include "image/blend/BlendEntries.h"
#include "image/blend/BlendKernels.h"

namespace OV::Image::ssse3 {
#include "image/blend/BlendKernelRows.inl"
// Compilation stops unless kKernelBuild is SSSE3, so a unit built with the wrong instruction-set
// flag never links.
static_assert(kKernelBuild == IsaLevel::SSSE3, "compiled with the wrong instruction-set flag");

// Instantiates the RGBA_U16 kernels inside namespace ssse3, apart from every other build's copies.
OV_BLEND_KERNELS_INSTANTIATE(RGBA_U16)
}  // namespace OV::Image::ssse3
