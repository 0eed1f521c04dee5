#pragma once
// Bitmaps the reference host hands to the plug-in (namespace RefHost), in
// any layout a host may use: depth 8, 16 or 32, packed, padded or unaligned
// rows, rows running upwards in memory (negative row bytes), either origin,
// premultiplied or straight, any channel-order word. The storage ends right
// after the last pixel of the last row, so that a read past the image is
// caught by the address sanitizer.
#include <cstdint>
#include <memory>

#include "host/ImageDescription.h"
#include "platform/fxplug/FxImage.h"

namespace RefHost {

struct BitmapSpec : ImageDescription {
    // Row step in bytes (its magnitude); 0 means packed plus `padding`.
    std::uint64_t rowBytes = 0;
    std::uint64_t padding = 0;
    // Offset of the first pixel from a 64-byte boundary (an unaligned bitmap).
    std::uint64_t misalign = 0;
    // Rows run upwards in memory: row 0 is the last in memory, row bytes negative.
    bool bottomUp = false;
    // Older hosts' images do not answer rowBytes.
    bool respondsToRowBytes = true;
};

class HostBitmap final : public FxBitmap {
public:
    // One reference, or null when the description cannot be a bitmap (see FxBitmap::create).
    static FxRef<HostBitmap> make(const BitmapSpec& spec);

    // Row y's first byte (y in 0 ... height-1).
    std::uint8_t* row(std::uint64_t y) const;
    // The bytes of one row's pixels (width x 4 x bytes per channel).
    std::uint64_t packedRowBytes() const;
    const BitmapSpec& spec() const noexcept { return spec_; }
    bool respondsToSelector(std::string_view selector) const override {
        return selector != "rowBytes" || spec_.respondsToRowBytes;
    }

    // Fills every pixel byte with f(x, y, byteInPixel); padding stays as it is.
    template <class F>
    void fill(F f) {
        const std::uint64_t pixelBytes = packedRowBytes() / (width() ? width() : 1);
        for (std::uint64_t y = 0; y < height(); ++y) {
            std::uint8_t* r = row(y);
            for (std::uint64_t i = 0; i < packedRowBytes(); ++i) r[i] = f(i / pixelBytes, y, i % pixelBytes);
        }
    }

private:
    struct FreeDeleter {
        void operator()(std::uint8_t* p) const noexcept;
    };
    using Storage = std::unique_ptr<std::uint8_t, FreeDeleter>;

    HostBitmap(const FxImageInfo& info, std::int64_t rowBytes, void* data, Storage storage, const BitmapSpec& spec);
    ~HostBitmap() override;

    Storage storage_;
    BitmapSpec spec_;
};

}  // namespace RefHost
