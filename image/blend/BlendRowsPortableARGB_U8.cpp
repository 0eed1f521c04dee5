// Portable blend row drivers of ARGB_U8, all 41 modes.
#include "image/blend/BlendRowsPortable.inl"

namespace OV::Image {
OV_BLEND_ROWS_INSTANTIATE(ARGB_U8)
}  // namespace OV::Image
