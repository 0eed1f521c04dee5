#pragma once
// The pixel loops of the premultiply and unmultiply filters, for the four
// host pixel types (8-bit and float, RGBA and ARGB).
#include <cstdint>

#include "image/ImageView.h"
#include "image/PixelType.h"
#include "image/Progress.h"

namespace OV::Image {

enum class AlphaOperation { Premultiply, Unmultiply };

// One pixel of each operation (samples in memory order, alpha at `alpha`).
void premultiplyPixelU8(const std::uint8_t* src, std::uint8_t* dst, int alpha);
void unmultiplyPixelU8(const std::uint8_t* src, std::uint8_t* dst, int alpha);
void premultiplyPixelF32(const float* src, float* dst, int alpha);
void unmultiplyPixelF32(const float* src, float* dst, int alpha);

// Renders the band of dst from src at the same positions, row by row from
// the top. Where the band reaches outside src's bounds the source reads as
// the zero pixel, so those pixels become zero. Reports progress after each
// row whose offset from the band's top is a multiple of 32. `type` must be
// RGBA_U8, ARGB_U8, RGBA_F32 or ARGB_F32. dst may be src's buffer.
void alphaRows(AlphaOperation op, PixelType type, const ImageView& dst, const ImageView& src, const Rect& band,
               Progress& progress);

}  // namespace OV::Image
