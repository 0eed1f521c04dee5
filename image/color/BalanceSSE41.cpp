// The SSE41 balance entry blocks. The kernels they point to are instantiated
// in the per-type units that Balance.cmake generates.
#if !defined(__SSE4_1__)
#error "BalanceSSE41.cpp needs the sse41 instruction-set flag"
#endif
#include <utility>

#include "image/color/Balance.h"

namespace OV::Image::sse41 {
#include "image/color/BalanceKernels.inl"
#include "image/color/BalanceBlock.inl"
}  // namespace OV::Image::sse41
