// Entry block of the SSSE3 build of the HSV correction.
#include "image/color/HSV.h"

namespace OV::Image::ssse3 {
#include "image/color/HSVEntries.inl"
}  // namespace OV::Image::ssse3
