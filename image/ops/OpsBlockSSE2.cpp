// Entry blocks of the SSE2 build of the image operations.
#include "image/ops/OpsSSE2.h"

namespace OV::Image::ops::sse2 {
static_assert(kOpsBuild == IsaLevel::SSE2, "compiled with the wrong instruction-set flag");
#include "image/ops/OpsBlock.inl"
}  // namespace OV::Image::ops::sse2
