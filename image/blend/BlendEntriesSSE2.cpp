// Blend entry block of the SSE2 build.
#include "image/blend/BlendEntries.h"

#if !defined(__SSE2__) || defined(__SSSE3__)
#error "this unit must be compiled with the SSE2 flag only"
#endif

namespace OV::Image::sse2 {
inline constexpr IsaLevel kBlendBuild = IsaLevel::SSE2;
#include "image/blend/BlendEntries.inl"
}  // namespace OV::Image::sse2
