#pragma once
// The test image the kernel tests write into and compare: a first pixel at a
// chosen byte offset, padded rows, optionally bottom-up rows, and bytes
// around the pixels that show any stray write.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/ImageView.h"
#include "image/PixelType.h"
#include "image/Rect.h"

namespace testsupport {

// Where the buffer puts the pixels and what it holds around them.
struct TestImageLayout {
    // Count the byte offset from the first 64-byte boundary inside the buffer
    // (the boundary's distance from the buffer start comes out of the tail);
    // otherwise from the buffer start, and the tail follows the rows in full.
    bool alignFirstRow = true;
    std::size_t tailBytes = 128;
    std::uint8_t fill = 0;
};

class TestImage {
public:
    TestImage(OV::Image::PixelType type, OV::Image::Rect bounds, int byteOffset, int extraRowBytes, bool bottomUp,
              const TestImageLayout& layout = {});
    OV::Image::ImageView view() const;
    std::uint8_t* at(std::int32_t x, std::int32_t y);
    const std::uint8_t* at(std::int32_t x, std::int32_t y) const;
    OV::Image::PixelType type() const { return type_; }
    const OV::Image::Rect& bounds() const { return bounds_; }
    std::size_t pixelBytes() const { return OV::Image::pixelSize(type_); }
    // Every byte of the buffer, padding too.
    void fillBytes(std::uint8_t value);
    const std::vector<std::uint8_t>& storage() const { return storage_; }
    // Offset of the 64-byte boundary the byte offset counts from (0 unaligned).
    std::size_t alignedStart() const { return alignedStart_; }
    // Bytes of one row, padding included, and of all rows (one for an empty image).
    std::int64_t stride() const { return rowBytes_ < 0 ? -rowBytes_ : rowBytes_; }
    std::int64_t rowsBytes() const;

private:
    OV::Image::PixelType type_;
    OV::Image::Rect bounds_;
    std::int64_t rowBytes_;
    std::vector<std::uint8_t> storage_;
    std::size_t firstOffset_;
    std::size_t alignedStart_;
};

// Raw sample c of a pixel of type `type` as a double (float samples as stored).
double sampleValue(OV::Image::PixelType type, const std::uint8_t* px, int c);

}  // namespace testsupport
