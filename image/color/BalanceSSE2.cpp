// The SSE2 balance entry blocks. The kernels they point to are instantiated
// in the per-type units that Balance.cmake generates.
#if !defined(__SSE2__)
#error "BalanceSSE2.cpp needs the sse2 instruction-set flag"
#endif
#include <utility>

#include "image/color/Balance.h"

namespace OV::Image::sse2 {
#include "image/color/BalanceKernels.inl"
#include "image/color/BalanceBlock.inl"
}  // namespace OV::Image::sse2
