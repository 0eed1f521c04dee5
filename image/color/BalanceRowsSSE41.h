#pragma once
// The SSE41 build of the balance kernels: the body of BalanceRows.inl in
// namespace OV::Image::sse41. Include only from units built with this build's
// flag (vexel_isa_sources(... sse41 ...)).
#if !defined(__SSE4_1__)
#error "BalanceRowsSSE41.h needs the sse41 instruction-set flag"
#endif
#include <cstdint>
#include <smmintrin.h>

#include "image/color/Balance.h"

namespace OV::Image::sse41 {
#include "image/PixelSamples.inl"
#include "image/color/VectorMath.inl"
#include "image/color/BalanceKernels.inl"
#include "image/color/BalanceRows.inl"
}  // namespace OV::Image::sse41
