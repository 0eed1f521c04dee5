#pragma once
// 8-bit RGBA images in and out of PNG files (libpng), straight alpha.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace RefHost {

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // R, G, B, A per pixel, rows top to bottom, packed
};

class PngError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest image read, in pixels (2^28: a 16384x16384 picture, far above
// 8K frames); larger ones are refused before anything is decoded.
inline constexpr std::uint64_t kMaxPngPixels = std::uint64_t(1) << 28;

// Any PNG (grey, palette, 16-bit, with or without alpha) as 8-bit RGBA, up to
// kMaxPngPixels pixels and 65536 pixels on a side.
RgbaImage readPng(const std::string& path);
// Writes to a temporary file beside path, then renames it: a failed write
// leaves no partial file behind.
void writePng(const std::string& path, const RgbaImage& image);

}  // namespace RefHost
