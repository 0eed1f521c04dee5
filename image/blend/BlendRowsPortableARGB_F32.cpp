// Portable blend row drivers of ARGB_F32, all 41 modes.
#include "image/blend/BlendRowsPortable.inl"

namespace OV::Image {
OV_BLEND_ROWS_INSTANTIATE(ARGB_F32)
}  // namespace OV::Image
