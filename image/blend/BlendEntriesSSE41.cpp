// Blend entry block of the SSE4.1 build.
#include "image/blend/BlendEntries.h"

#if !defined(__SSE4_1__)
#error "this unit must be compiled with the SSE4.1 flag only"
#endif

namespace OV::Image::sse41 {
inline constexpr IsaLevel kBlendBuild = IsaLevel::SSE4_1;
#include "image/blend/BlendEntries.inl"
}  // namespace OV::Image::sse41
