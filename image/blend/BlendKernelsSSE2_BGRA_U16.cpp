// BGRA_U16 blend kernels, SSE2 build.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

#include "image/blend/BlendEntries.h"
#include "image/blend/BlendKernels.h"

namespace OV::Image::sse2 {
#include "image/blend/BlendKernelRows.inl"
// kKernelBuild must equal SSE2 here, so that a unit built with another instruction-set flag fails
// to compile instead of linking wrong code.
static_assert(kKernelBuild == IsaLevel::SSE2, "compiled with the wrong instruction-set flag");

// Instantiates the BGRA_U16 kernels inside namespace sse2, keeping them apart from other builds'
// copies.
OV_BLEND_KERNELS_INSTANTIATE(BGRA_U16)
}  // namespace OV::Image::sse2
