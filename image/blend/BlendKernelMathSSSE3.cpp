// The SSSE3 build of the blend kernels' mode arithmetic: one out-of-line
// function per mode, in the table the row drivers of every pixel type call.
#include <cmath>
#include <cstdint>
#if defined(__SSE4_1__)
#include <smmintrin.h>
#elif defined(__SSSE3__)
#include <tmmintrin.h>
#else
#include <emmintrin.h>
#endif

#include "image/blend/BlendColor.h"

namespace OV::Image::ssse3 {
#include "image/blend/BlendKernelMath.inl"

#include "image/blend/BlendKernelMathTables.inl"
}  // namespace OV::Image::ssse3
