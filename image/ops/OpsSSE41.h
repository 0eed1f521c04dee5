#pragma once
// The SSE4.1 build of the image operations: the body of OpsKernels.inl in
// namespace OV::Image::ops::sse41. Include only from units built with this
// build's flag (vexel_isa_sources(... sse41 ...)).
#if !defined(__SSE4_1__)
#error "OpsSSE41.h needs the sse4.1 instruction-set flag"
#endif
#include <cstdint>
#include <cstring>
#include <smmintrin.h>

#include "image/ops/Ops.h"

namespace OV::Image::ops::sse41 {
#include "image/ops/OpsKernels.inl"
}  // namespace OV::Image::ops::sse41
