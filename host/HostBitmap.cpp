/*
 * Builds host bitmaps from a BitmapSpec. make checks depth and sizes, works out the row stride and
 * byte extent, then allocates a 64-byte aligned, zeroed block holding exactly those bytes after
 * the misalignment offset. FxBitmap gets a first-row pointer and a signed row step; row() walks
 * rows from it. The block is owned by storage_ and released with std::free, matching
 * posix_memalign.
 */
#include "host/HostBitmap.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace RefHost {

void HostBitmap::FreeDeleter::operator()(std::uint8_t* p) const noexcept { std::free(p); }

HostBitmap::HostBitmap(const FxImageInfo& info, std::int64_t rowBytes, void* data, Storage storage,
                       const BitmapSpec& spec)
    : FxBitmap(info, rowBytes, data), storage_(std::move(storage)), spec_(spec) {
    setOrigin(spec.origin);
    setPremultiplied(spec.premultiplied);
}

HostBitmap::~HostBitmap() = default;

FxRef<HostBitmap> HostBitmap::make(const BitmapSpec& spec) {
    if (spec.depth != 8 && spec.depth != 16 && spec.depth != 32) return {};
    constexpr std::uint64_t kLimit = std::uint64_t(1) << 40;  // far beyond any test image
    if (spec.width > kLimit || spec.height > kLimit || spec.padding > kLimit || spec.rowBytes > kLimit ||
        spec.misalign > 63)
        return {};
    // Bytes per pixel are depth/2, that is four channels of depth/8 bytes; depth 16 and width 10
    // give 80.
    const std::uint64_t packed = spec.width * (spec.depth / 2);
    const std::uint64_t stride = spec.rowBytes ? spec.rowBytes : packed + spec.padding;
    if (stride < packed) return {};
    // Rejects heights whose last-row offset (height-1)*stride would pass the limit, so the extent
    // below cannot overflow.
    if (spec.height && stride && spec.height - 1 > kLimit / stride) return {};
    const std::uint64_t extent = spec.height ? (spec.height - 1) * stride + packed : 0;

    const FxImageInfo info = spec.imageInfo(kFxImageTypeBitmap);

    // A 64-byte aligned block of exactly the bytes in use, so that the
    // sanitizer sees any access past the last pixel.
    const std::uint64_t total = spec.misalign + extent;
    void* block = nullptr;
    // A zero-height bitmap still gets a one-byte block, so the pointer is never null.
    if (::posix_memalign(&block, 64, static_cast<std::size_t>(total ? total : 1)) != 0 || !block) return {};
    Storage storage(static_cast<std::uint8_t*>(block));
    std::memset(block, 0, static_cast<std::size_t>(total ? total : 1));
    // With misalign at most 63, the first pixel's address modulo 64 equals misalign.
    std::uint8_t* first = storage.get() + spec.misalign;

    const auto signedStride = static_cast<std::int64_t>(stride);
    // Bottom-up with height 3 and stride 100: row 0 is first+200 and the step is -100, so row 2
    // lands on first.
    std::uint8_t* row0 = spec.bottomUp && spec.height ? first + (spec.height - 1) * stride : first;
    const std::int64_t rowBytes = spec.bottomUp ? -signedStride : signedStride;
    if (!validLayout(info, rowBytes, row0)) return {};
    return FxRef<HostBitmap>::adopt(new HostBitmap(info, rowBytes, row0, std::move(storage), spec));
}

std::uint8_t* HostBitmap::row(std::uint64_t y) const {
    // y is made signed before multiplying, so a negative row step moves backwards from row 0.
    return static_cast<std::uint8_t*>(dataPtr()) + static_cast<std::int64_t>(y) * rowBytes();
}

std::uint64_t HostBitmap::packedRowBytes() const { return width() * bytes() * 4; }

}  // namespace RefHost
