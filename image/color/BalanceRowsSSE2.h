#pragma once
// The SSE2 build of the balance kernels: the body of BalanceRows.inl in
// namespace OV::Image::sse2. Include only from units built with this build's
// flag (vexel_isa_sources(... sse2 ...)).
#if !defined(__SSE2__)
#error "BalanceRowsSSE2.h needs the sse2 instruction-set flag"
#endif
#include <cstdint>
#include <emmintrin.h>

#include "image/color/Balance.h"

namespace OV::Image::sse2 {
#include "image/PixelSamples.inl"
#include "image/color/VectorMath.inl"
#include "image/color/BalanceKernels.inl"
#include "image/color/BalanceRows.inl"
}  // namespace OV::Image::sse2
