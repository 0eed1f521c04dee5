// Portable blend row drivers of RGBA_F32, all 41 modes.
#include "image/blend/BlendRowsPortable.inl"

namespace OV::Image {
OV_BLEND_ROWS_INSTANTIATE(RGBA_F32)
}  // namespace OV::Image
