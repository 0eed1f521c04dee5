#pragma once
// The pixel-format record nodes compare, size and convert with; shared by
// processor layers and device images.
#include <cstdint>

#include "image/Rect.h"

namespace OV::Image {

struct PixelFormat {
    std::int64_t channels = 4;
    float scale = 1.0f;
    std::int32_t channelType = 0;  // 0 U8, 1 S8, 2 U16, 3 U16 white 32767, 4 F16, 5 F32
    std::uint8_t orderCode = 27;   // p0*64 + p1*16 + p2*4 + p3; 27 is the identity
    std::int32_t flags = 2;        // kFlagBottomRowFirst
    std::int32_t white = 0;
    friend bool operator==(const PixelFormat&, const PixelFormat&) = default;
};

inline constexpr std::int32_t kFlagBottomRowFirst = 2;
inline constexpr std::int32_t kChannelU8 = 0;
inline constexpr std::int32_t kChannelF16 = 4;
inline constexpr std::int32_t kChannelF32 = 5;
inline constexpr PixelFormat kDefaultPixelFormat{};

// {1, 1, 2, 2, 2, 4} for types 0..5; 0 for anything else.
constexpr std::int64_t bytesPerChannel(std::int32_t channelType) {
    constexpr std::int64_t table[6] = {1, 1, 2, 2, 2, 4};
    return channelType >= 0 && channelType < 6 ? table[channelType] : 0;
}

constexpr std::uint8_t packChannelOrder(const int (&p)[4]) {
    return static_cast<std::uint8_t>((p[0] << 6) + (p[1] << 4) + (p[2] << 2) + p[3]);
}

// Bytes of an area in a format, in 64 bits. An area without pixels (the empty
// start rect included) counts 0; a size that 64 bits cannot hold throws
// std::bad_alloc.
std::int64_t byteSize(const Rect& area, const PixelFormat& format);
float pixelScale(const PixelFormat& format);

}  // namespace OV::Image
