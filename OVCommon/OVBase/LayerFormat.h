#pragma once
// Layout rules of host bitmaps that need no host: row length, byte size,
// overlap of two areas and the channel order behind a channel-order code.
#include <array>
#include <cstdint>

#include "image/Rect.h"

namespace OV::Host::FxPlug {

using OV::Image::Rect;

// Channel-order codes of host images: 0 holds R, G, B, A in memory; 2, 4
// and 5 hold A, R, G, B. Every other code is unsupported.
inline constexpr std::uint64_t kChannelOrderRGBA = 0;
inline constexpr std::uint64_t kChannelOrderARGB = 2;

// Position in memory of red, green, blue and alpha for a code; false (and
// `order` untouched) for an unsupported code.
bool channelPermutationForCode(std::uint64_t code, std::array<int, 4>& order);

// Row length of a new four-channel bitmap: the packed length rounded down to
// a multiple of 4, then up to a multiple of 32, so rows start 32-byte aligned.
// Throws std::bad_alloc when the width is negative or the row would not fit a
// signed 32-bit row-bytes value.
std::uint64_t bitmapRowBytes(std::int64_t width, std::uint64_t depth);

// rowBytes x height; std::bad_alloc when it cannot be represented.
std::uint64_t bitmapByteSize(std::int64_t width, std::int64_t height, std::uint64_t depth);

// {max x0, max y0, min x1, min y1}; may be empty, infinite rects are not special.
constexpr Rect overlapRect(const Rect& a, const Rect& b) {
    return Rect{a.x0 < b.x0 ? b.x0 : a.x0, a.y0 < b.y0 ? b.y0 : a.y0,
                a.x1 < b.x1 ? a.x1 : b.x1, a.y1 < b.y1 ? a.y1 : b.y1};
}

}  // namespace OV::Host::FxPlug
