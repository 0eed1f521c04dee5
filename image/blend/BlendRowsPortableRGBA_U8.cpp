// Portable blend row drivers of RGBA_U8, all 41 modes.
#include "image/blend/BlendRowsPortable.inl"

namespace OV::Image {
OV_BLEND_ROWS_INSTANTIATE(RGBA_U8)
}  // namespace OV::Image
