/*
 * Sizes images and creates bitmaps over caller memory after checking their layout. The embedding
 * host can install a process-wide filter that refuses creations.
 */
#include "platform/fxplug/FxImage.h"

#include <limits>
#include <mutex>

namespace {

std::mutex& filterMutex() {
    static std::mutex m;
    return m;
}
FxBitmap::CreationFilter& filterSlot() {
    static FxBitmap::CreationFilter f;
    return f;
}

}  // namespace

FxImage::~FxImage() = default;

std::int64_t FxImage::rowBytes() const {
    // The base row size assumes tightly packed four-channel pixels: width 100 at depth 16 gives
    // 100 * 2 * 4 = 800. A product beyond int64 range answers 0.
    const std::uint64_t packed = width() * bytes() * 4;
    return packed > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? 0
               : static_cast<std::int64_t>(packed);
}

FxBitmap::FxBitmap(const FxImageInfo& info, std::int64_t rowBytes, void* data)
    : FxImage(info), rowBytes_(rowBytes), data_(data) {}

FxBitmap::~FxBitmap() = default;

bool FxBitmap::validLayout(const FxImageInfo& info, std::int64_t rowBytes, const void* data) {
    if (info.depth != 8 && info.depth != 16 && info.depth != 32) return false;
    if (info.width == 0 || info.height == 0) return true;
    if (!data) return false;
    constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Depth is bits per channel, so four channels take depth * 4 / 8 = depth / 2 bytes: depth 32
    // gives 16.
    const std::uint64_t pixelBytes = info.depth / 2;  // four channels
    if (info.width > kMax / pixelBytes) return false;
    const std::uint64_t packed = info.width * pixelBytes;
    if (rowBytes == std::numeric_limits<std::int64_t>::min()) return false;
    const std::uint64_t stride = static_cast<std::uint64_t>(rowBytes < 0 ? -rowBytes : rowBytes);
    if (stride < packed) return false;
    // Ensures the last row's end, (height - 1) * stride + packed, stays within int64 range; the
    // check uses division so it cannot overflow itself.
    if (info.height - 1 > 0 && stride != 0 && info.height - 1 > (kMax - packed) / stride) return false;
    return true;
}

FxBitmap* FxBitmap::create(const FxImageInfo& info, std::int64_t rowBytes, void* data) {
    if (!validLayout(info, rowBytes, data)) return nullptr;
    CreationFilter filter;
    {
        std::lock_guard lock(filterMutex());
        // Copying the filter lets it run without the lock, so a filter may itself call create or
        // setCreationFilter.
        filter = filterSlot();
    }
    if (filter && !filter(info)) return nullptr;
    return new FxBitmap(info, rowBytes, data);
}

FxBitmap::CreationFilter FxBitmap::setCreationFilter(CreationFilter filter) {
    std::lock_guard lock(filterMutex());
    CreationFilter previous = std::move(filterSlot());
    filterSlot() = std::move(filter);
    return previous;
}

FxTexture::~FxTexture() = default;
