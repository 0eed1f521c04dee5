/*
 * Sizes an area in a pixel format with overflow-checked 64-bit products, and maps a format's white
 * value to a scale for its sample type.
 */
#include "image/LayerRef.h"

#include <new>

namespace OV::Image {

std::int64_t byteSize(const Rect& area, const PixelFormat& format) {
    if (isEmpty(area) || format.channels <= 0) return 0;
    std::int64_t bytes = 0;
    // Example: 1920 by 1080 pixels with four 2-byte channels is 1920*1080*4*2 = 16588800 bytes.
    if (__builtin_mul_overflow(rectWidth(area), rectHeight(area), &bytes) ||
        __builtin_mul_overflow(bytes, format.channels, &bytes) ||
        __builtin_mul_overflow(bytes, bytesPerChannel(format.channelType), &bytes))
        throw std::bad_alloc();
    return bytes;
}

float pixelScale(const PixelFormat& format) {
    // White 0 gives 1; the float types 4 and 5 use white unscaled.
    if (format.white == 0) return 1.0f;
    const float white = static_cast<float>(format.white);
    switch (format.channelType) {
    case 1: return white / 127.0f;
    case 2: return white / 65535.0f;
    case 3: return white / 32767.0f;
    case 4:
    case 5: return white;
    default: return white / 255.0f;
    }
}

}  // namespace OV::Image
