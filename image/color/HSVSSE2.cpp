// Entry block of the SSE2 build of the HSV correction.
#include "image/color/HSV.h"

namespace OV::Image::sse2 {
#include "image/color/HSVEntries.inl"
}  // namespace OV::Image::sse2
