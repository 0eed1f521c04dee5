/*
 * Answers the memory order of a bitmap's four channels for a channel-order code, and the row
 * length and byte size of a new bitmap, throwing std::bad_alloc rather than returning a size that
 * would overflow.
 */
#include "OVCommon/OVBase/LayerFormat.h"

#include <climits>
#include <new>

namespace OV::Host::FxPlug {

bool channelPermutationForCode(std::uint64_t code, std::array<int, 4>& order) {
    switch (code) {
    case 0: order = {0, 1, 2, 3}; return true;
    case 2:
    case 4:
    case 5: order = {1, 2, 3, 0}; return true;
    default: return false;
    }
}

std::uint64_t bitmapRowBytes(std::int64_t width, std::uint64_t depth) {
    if (width < 0) throw std::bad_alloc();
    const auto w = static_cast<std::uint64_t>(width);
    // Sizes are bounded by INT32_MAX (row bytes are used as signed 32-bit
    // numbers), so reject before any product could wrap.
    if (depth != 0 && w > (std::uint64_t(INT32_MAX) * 2) / depth) throw std::bad_alloc();
    // Half of width times depth, rounded down to a multiple of 4, then up to a multiple of 32:
    // width 10 and depth 4 give 20, then 32.
    const std::uint64_t rowBytes = ((((w * depth) >> 1) & ~std::uint64_t(3)) + 31) & ~std::uint64_t(31);
    if (rowBytes > std::uint64_t(INT32_MAX)) throw std::bad_alloc();
    return rowBytes;
}

std::uint64_t bitmapByteSize(std::int64_t width, std::int64_t height, std::uint64_t depth) {
    if (height < 0) throw std::bad_alloc();
    const std::uint64_t rowBytes = bitmapRowBytes(width, depth);
    const auto h = static_cast<std::uint64_t>(height);
    if (rowBytes != 0 && h > UINT64_MAX / rowBytes) throw std::bad_alloc();
    return rowBytes * h;
}

}  // namespace OV::Host::FxPlug
