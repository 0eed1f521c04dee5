/*
 * Per-pixel premultiply and unmultiply for four-sample 8-bit and float pixels, and the band loop
 * that applies them. alphaRows picks the alpha sample's index (0 for ARGB, 3 for RGBA) and the
 * per-pixel function from the operation and pixel type. rows then walks the band from its top row,
 * zero-filling pixels outside the source bounds, stepping the rest and reporting progress per row.
 * Each pixel is copied into a local array, changed there and copied out, so destination and source
 * may be the same memory.
 */
#include "image/AlphaRows.h"

#include <cstring>
#include <stdexcept>

namespace OV::Image {

namespace {

// Stores saturate rather than wrap (only unmultiply can pass 255, for colours
// above their alpha).
std::uint8_t storeU8(float v) {
    // NaN and negative values fail this test and store 0.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    // Callers add 0.5 first, so truncation rounds to nearest: premultiplying 200 at alpha 128
    // gives 200 × 128/255 ≈ 100.39, plus 0.5 gives 100.89, stored as 100.
    return static_cast<std::uint8_t>(static_cast<int>(v));
}

template <class Step>
void rows(const ImageView& dst, const ImageView& src, const Rect& band, std::size_t pixelBytes, Progress& progress,
          Step step) {
    const std::int64_t total = rectHeight(band);
    // Columns that have a source pixel; the rest of each row reads zero.
    const std::int32_t sx0 = band.x0 < src.bounds.x0 ? src.bounds.x0 : band.x0;
    const std::int32_t sx1 = band.x1 > src.bounds.x1 ? src.bounds.x1 : band.x1;
    for (std::int32_t y = band.y0; y < band.y1; ++y) {
        const bool rowInside = y >= src.bounds.y0 && y < src.bounds.y1 && sx0 < sx1;
        // A row outside the source, or with no overlapping column, gets a = b = band.x1, so the
        // first memset clears the whole row and the other steps do nothing.
        const std::int32_t a = rowInside ? sx0 : band.x1, b = rowInside ? sx1 : band.x1;
        if (band.x0 < a)
            std::memset(pixelPointer(dst, band.x0, y, pixelBytes), 0, std::size_t(std::int64_t(a) - band.x0) * pixelBytes);
        if (a < b) {
            const std::uint8_t* s = pixelPointer(src, a, y, pixelBytes);
            std::uint8_t* d = pixelPointer(dst, a, y, pixelBytes);
            for (std::int32_t x = a; x < b; ++x, s += pixelBytes, d += pixelBytes) step(s, d);
        }
        // The a < b test keeps this fill from running on rows the first memset already cleared.
        if (b < band.x1 && a < b)
            std::memset(pixelPointer(dst, b, y, pixelBytes), 0, std::size_t(std::int64_t(band.x1) - b) * pixelBytes);
        reportRow(progress, std::int64_t(y) - band.y0, total);
    }
}

}  // namespace

void premultiplyPixelU8(const std::uint8_t* src, std::uint8_t* dst, int alpha) {
    std::uint8_t p[4];
    std::memcpy(p, src, 4);
    const float a = static_cast<float>(p[alpha]) / 255.0f;
    for (int i = 0; i < 4; ++i)
        if (i != alpha) {
            const float product = static_cast<float>(p[i]) * a;
            p[i] = storeU8(product + 0.5f);
        }
    std::memcpy(dst, p, 4);
}

void unmultiplyPixelU8(const std::uint8_t* src, std::uint8_t* dst, int alpha) {
    std::uint8_t p[4];
    std::memcpy(p, src, 4);
    const float a = static_cast<float>(p[alpha]) / 255.0f;
    // Alpha 0 leaves colours unchanged; unmultiplying 200 at alpha 100 gives 200 × 2.55 = 510,
    // which storeU8 saturates to 255.
    const float r = a > 0.0f ? 1.0f / a : 1.0f;
    for (int i = 0; i < 4; ++i)
        if (i != alpha) {
            const float product = static_cast<float>(p[i]) * r;
            p[i] = storeU8(product + 0.5f);
        }
    std::memcpy(dst, p, 4);
}

namespace {
// Float pixels are copied through bytes: rows of a host image need not be
// 4-byte aligned for the loops to be safe.
void premultiplyF32(const void* src, void* dst, int alpha) {
    float p[4];
    std::memcpy(p, src, sizeof p);
    // Float results are neither rounded nor clamped.
    for (int i = 0; i < 4; ++i)
        if (i != alpha) p[i] = p[i] * p[alpha];
    std::memcpy(dst, p, sizeof p);
}

void unmultiplyF32(const void* src, void* dst, int alpha) {
    float p[4];
    std::memcpy(p, src, sizeof p);
    // A zero, negative or NaN alpha leaves the colours as they are.
    const float r = p[alpha] > 0.0f ? 1.0f / p[alpha] : 1.0f;
    for (int i = 0; i < 4; ++i)
        if (i != alpha) p[i] = p[i] * r;
    std::memcpy(dst, p, sizeof p);
}
}  // namespace

void premultiplyPixelF32(const float* src, float* dst, int alpha) { premultiplyF32(src, dst, alpha); }
void unmultiplyPixelF32(const float* src, float* dst, int alpha) { unmultiplyF32(src, dst, alpha); }

void alphaRows(AlphaOperation op, PixelType type, const ImageView& dst, const ImageView& src, const Rect& band,
               Progress& progress) {
    if (isEmpty(band)) return;
    const bool premultiply = op == AlphaOperation::Premultiply;
    switch (type) {
    case PixelType::RGBA_U8:
    case PixelType::ARGB_U8: {
        // Index of the alpha sample within the pixel, passed to every pixel call.
        const int alpha = type == PixelType::ARGB_U8 ? 0 : 3;
        const auto pixel = premultiply ? &premultiplyPixelU8 : &unmultiplyPixelU8;
        rows(dst, src, band, 4, progress, [&](const std::uint8_t* s, std::uint8_t* d) { pixel(s, d, alpha); });
        return;
    }
    case PixelType::RGBA_F32:
    case PixelType::ARGB_F32: {
        const int alpha = type == PixelType::ARGB_F32 ? 0 : 3;
        const auto pixel = premultiply ? &premultiplyF32 : &unmultiplyF32;
        // Float pixels are four 4-byte samples, 16 bytes each.
        rows(dst, src, band, 16, progress, [&](const std::uint8_t* s, std::uint8_t* d) { pixel(s, d, alpha); });
        return;
    }
    default:
        // Any pixel type other than the four listed is refused with std::invalid_argument.
        throw std::invalid_argument("alphaRows: no alpha loop for this pixel type");
    }
}

}  // namespace OV::Image
