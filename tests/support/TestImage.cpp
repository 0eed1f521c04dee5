/*
 * Builds a byte buffer for test images and places the first pixel at a byte offset, counted either
 * from the buffer start or from its first 64-byte boundary. For bottom-up images, firstOffset_
 * points at the last row in memory and rowBytes_ is negative. view and at both address pixels from
 * firstOffset_ with that signed stride. sampleValue reads one raw sample by its sample type.
 */
#include "tests/support/TestImage.h"

#include <algorithm>
#include <cstring>

namespace testsupport {

using namespace OV::Image;

TestImage::TestImage(PixelType type, Rect bounds, int byteOffset, int extraRowBytes, bool bottomUp,
                     const TestImageLayout& layout)
    : type_(type), bounds_(bounds) {
    const std::int64_t w = rectWidth(bounds), h = rectHeight(bounds);
    // Worked value: 3 pixels of 4 bytes plus 8 extra bytes gives 20 bytes per row.
    const std::int64_t rb = w * std::int64_t(pixelSize(type)) + extraRowBytes;
    // An empty image still holds one row, so the buffer and rowsBytes are never zero.
    const std::int64_t rowsHeld = h > 0 ? h : 1;
    const std::size_t lead = layout.alignFirstRow ? 0 : std::size_t(byteOffset);
    storage_.assign(lead + std::size_t(rb * rowsHeld) + layout.tailBytes, layout.fill);
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(storage_.data());
    // This is the distance to the next 64-byte boundary, or 0 when the buffer start already lies
    // on one: base % 64 = 10 gives 54.
    alignedStart_ = layout.alignFirstRow ? std::size_t((64 - base % 64) % 64) : 0;
    const std::size_t start = alignedStart_ + std::size_t(byteOffset);
    // Worked value: 4 rows of 20 bytes put the first row at start + 60, and rows then step down by
    // 20.
    firstOffset_ = bottomUp && h > 0 ? start + std::size_t(rb * (h - 1)) : start;
    rowBytes_ = bottomUp ? -rb : rb;
}

ImageView TestImage::view() const {
    ImageView v;
    v.bounds = bounds_;
    v.pixels = const_cast<std::uint8_t*>(storage_.data()) + firstOffset_;
    v.rowBytes = rowBytes_;
    return v;
}

std::uint8_t* TestImage::at(std::int32_t x, std::int32_t y) {
    // The signed stride makes this work for bottom-up images too, because a larger y moves to a
    // lower address.
    return storage_.data() + firstOffset_ + (std::int64_t(y) - bounds_.y0) * rowBytes_ +
           (std::int64_t(x) - bounds_.x0) * std::int64_t(pixelBytes());
}
const std::uint8_t* TestImage::at(std::int32_t x, std::int32_t y) const {
    return const_cast<TestImage*>(this)->at(x, y);
}

void TestImage::fillBytes(std::uint8_t value) { std::fill(storage_.begin(), storage_.end(), value); }

std::int64_t TestImage::rowsBytes() const {
    const std::int64_t h = rectHeight(bounds_);
    return stride() * (h > 0 ? h : 1);
}

double sampleValue(PixelType type, const std::uint8_t* px, int c) {
    switch (sampleTypeOf(type)) {
    case SampleType::U8: return px[c];
    case SampleType::F32: {
        float v;
        // memcpy avoids reading a float through a pointer that may be misaligned.
        std::memcpy(&v, px + 4 * c, 4);
        return v;
    }
    // Every other sample type is read as a 2-byte unsigned value.
    default: {
        std::uint16_t v;
        std::memcpy(&v, px + 2 * c, 2);
        return v;
    }
    }
}

}  // namespace testsupport
