// Blend entry block of the SSSE3 build.
#include "image/blend/BlendEntries.h"

#if !defined(__SSSE3__) || defined(__SSE4_1__)
#error "this unit must be compiled with the SSSE3 flag only"
#endif

namespace OV::Image::ssse3 {
inline constexpr IsaLevel kBlendBuild = IsaLevel::SSSE3;
#include "image/blend/BlendEntries.inl"
}  // namespace OV::Image::ssse3
