// The fields of device objects at their fixed byte positions, and the
// release of a device image with its object.
#include <cstring>

#include "gpgpu/GpuTypes.h"

namespace OV::Image {

namespace {
// Reads through memcpy rather than a cast pointer, so the offset need not be aligned for T.
template <class T>
T readAt(const void* object, std::size_t offset) noexcept {
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(object) + offset, sizeof value);
    return value;
}
// The write counterpart of readAt, copying the value's bytes unaligned at the offset.
template <class T>
void writeAt(void* object, std::size_t offset, const T& value) noexcept {
    std::memcpy(static_cast<unsigned char*>(object) + offset, &value, sizeof value);
}
// Within the format's 28 bytes: channels 8, scale 4, type 4, code 1 + 3
// padding, flags 4, white 4.
constexpr std::size_t kChannels = 0, kScale = 8, kType = 12, kCode = 16, kFlags = 20, kWhite = 24;
}  // namespace

// A null object reads as the Rect 0,0,0,0; the coordinates lie as four consecutive 32-bit ints x0,
// y0, x1, y1.
Rect objectRect(const void* object) noexcept {
    if (!object) return Rect{0, 0, 0, 0};
    return Rect{readAt<std::int32_t>(object, kObjectRectOffset), readAt<std::int32_t>(object, kObjectRectOffset + 4),
                readAt<std::int32_t>(object, kObjectRectOffset + 8),
                readAt<std::int32_t>(object, kObjectRectOffset + 12)};
}

// Null yields a default-constructed PixelFormat; each field is read at its position past
// kObjectFormatOffset, with channels 64-bit and the order code a single byte.
PixelFormat objectFormat(const void* object) noexcept {
    PixelFormat f;
    if (!object) return f;
    const std::size_t b = kObjectFormatOffset;
    f.channels = readAt<std::int64_t>(object, b + kChannels);
    f.scale = readAt<float>(object, b + kScale);
    f.channelType = readAt<std::int32_t>(object, b + kType);
    f.orderCode = readAt<std::uint8_t>(object, b + kCode);
    f.flags = readAt<std::int32_t>(object, b + kFlags);
    f.white = readAt<std::int32_t>(object, b + kWhite);
    return f;
}

// Null yields 0 here and in objectKind.
std::int32_t objectRowBytes(const void* object) noexcept {
    return object ? readAt<std::int32_t>(object, kObjectRowBytesOffset) : 0;
}

std::int32_t objectKind(const void* object) noexcept {
    return object ? readAt<std::int32_t>(object, kObjectKindOffset) : 0;
}

// Writes the whole header in the layout the readers above expect; a null object is ignored.
void writeObjectHeader(void* object, const Rect& area, const PixelFormat& format, std::int32_t rowBytes,
                       std::int32_t kind) noexcept {
    if (!object) return;
    writeAt(object, kObjectRectOffset, area.x0);
    writeAt(object, kObjectRectOffset + 4, area.y0);
    writeAt(object, kObjectRectOffset + 8, area.x1);
    writeAt(object, kObjectRectOffset + 12, area.y1);
    const std::size_t b = kObjectFormatOffset;
    // Zeroes everything from the format up to the row-bytes field first, so the padding after the
    // code byte holds zero and not earlier contents.
    std::memset(static_cast<unsigned char*>(object) + b, 0, kObjectRowBytesOffset - b);
    writeAt(object, b + kChannels, format.channels);
    writeAt(object, b + kScale, format.scale);
    writeAt(object, b + kType, format.channelType);
    writeAt(object, b + kCode, format.orderCode);
    writeAt(object, b + kFlags, format.flags);
    writeAt(object, b + kWhite, format.white);
    writeAt(object, kObjectRowBytesOffset, rowBytes);
    writeAt(object, kObjectKindOffset, kind);
}

// Changes only the white field, leaving the rest of the format as it was.
void setObjectWhite(void* object, std::int32_t white) noexcept {
    if (object) writeAt(object, kObjectFormatOffset + kWhite, white);
}

// The device object is released only when context, table, object and release entry all exist; the
// GpuImage itself is deleted in every case, so the pointer must not be used afterwards.
void releaseGpuImage(GpuImage* image) noexcept {
    if (!image) return;
    GpuContext* context = image->context;
    if (context && context->table && image->deviceObject && context->table->releaseObject) {
        try {
            context->table->releaseObject(context->device, context->queue, image->deviceObject);
        } catch (...) {
            // A release runs from destructors; the device keeps what it failed to free.
        }
    }
    delete image;
}

}  // namespace OV::Image
