// Entry blocks of the SSE4.1 build of the image operations.
#include "image/ops/OpsSSE41.h"

namespace OV::Image::ops::sse41 {
static_assert(kOpsBuild == IsaLevel::SSE4_1, "compiled with the wrong instruction-set flag");
#include "image/ops/OpsBlock.inl"
}  // namespace OV::Image::ops::sse41
