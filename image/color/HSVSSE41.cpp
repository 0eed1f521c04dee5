// Entry block of the SSE4.1 build of the HSV correction.
#include "image/color/HSV.h"

namespace OV::Image::sse41 {
#include "image/color/HSVEntries.inl"
}  // namespace OV::Image::sse41
