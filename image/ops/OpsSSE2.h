#pragma once
// The SSE2 build of the image operations: the body of OpsKernels.inl in
// namespace OV::Image::ops::sse2. Include only from units built with this
// build's flag (vexel_isa_sources(... sse2 ...)).
#if !defined(__SSE2__) || defined(__SSSE3__)
#error "OpsSSE2.h needs the sse2 instruction-set flag and no higher one"
#endif
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

#include "image/ops/Ops.h"

namespace OV::Image::ops::sse2 {
#include "image/ops/OpsKernels.inl"
}  // namespace OV::Image::ops::sse2
