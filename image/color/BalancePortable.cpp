// Portable balance rows: plain scalar arithmetic, every pixel type and variant.
// Integer samples are clamped to 0..unit and truncated (the SIMD rows round);
// float samples keep NaN; alpha is copied bit for bit.
#include <cmath>
#include <cstring>
#include <string>

#include "image/Exception.h"
#include "image/color/Balance.h"

namespace OV::Image {

namespace {

template <PixelType T>
using SampleOf = typename PixelTraits<T>::Sample;

// One colour sample through the variant's map, left unclamped for the caller to limit per sample
// type. In the gamma variants the power comes first; an integer sample is divided by its unit,
// raised, and multiplied back, so a sample at unit stays at unit for any exponent before scale and
// offset apply.
template <PixelType T, BalanceVariant V>
float levelOf(float c, const PortableBalanceParams& p) {
    constexpr float unit = PixelTraits<T>::unit;
    float x = c;
    if constexpr (isGammaVariant(V)) {
        // Integer samples are raised in units of their 1.0 value.
        if constexpr (sampleTypeOf(T) == SampleType::F32)
            x = powf(c, p.exponent);
        else
            x = unit * powf(c / unit, p.exponent);
    }
    float v = x * p.scale;
    v = v + p.offset;
    return v;
}

// One integer pixel; x and y are not used.
template <PixelType T, BalanceVariant V>
void balancePixelPortable(const PortableBalanceParams& p, std::int32_t, std::int32_t, std::uint8_t* dstPixel,
                          const ImageView& src) {
    using Sample = SampleOf<T>;
    constexpr float unit = PixelTraits<T>::unit;
    Sample in[4], out[4];
    // The row driver points src.pixels at the current source pixel. The whole pixel is copied into
    // in[] before out[] is written, so a destination that is the source pixel is still read
    // intact.
    std::memcpy(in, src.pixels, sizeof in);
    for (int i = 0; i < 4; ++i) {
        if (i == PixelTraits<T>::a) {
            out[i] = in[i];
            continue;
        }
        // Example: a mapped value of 12.9 is stored as 12.
        const float v = levelOf<T, V>(static_cast<float>(in[i]), p);
        // Above the range: the maximum; at or below 0, or NaN: 0; else truncated.
        out[i] = v > unit ? static_cast<Sample>(unit) : v > 0.0f ? static_cast<Sample>(v) : Sample(0);
    }
    std::memcpy(dstPixel, out, sizeof out);
}

template <PixelType T, BalanceVariant V>
void balancePixelFloat(const PortableBalanceParams& p, std::uint8_t* dstPixel, const std::uint8_t* srcPixel) {
    // Read the whole pixel before writing: source and destination may be one.
    std::uint32_t raw[4];
    std::memcpy(raw, srcPixel, sizeof raw);
    for (int i = 0; i < 4; ++i) {
        if (i == PixelTraits<T>::a) continue;  // alpha keeps its bits (a signalling NaN too)
        float c;
        std::memcpy(&c, &raw[i], 4);
        float v = levelOf<T, V>(c, p);
        // The clamp variants limit the value to [0, 1], while the others only floor it at 0 and
        // keep values above 1.
        if constexpr (isClampVariant(V))
            v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
        else
            v = v < 0.0f ? 0.0f : v;
        std::memcpy(&raw[i], &v, 4);
    }
    std::memcpy(dstPixel, raw, sizeof raw);
}

template <PixelType T, BalanceVariant V>
void rowsPortable(const ImageView& dst, const ImageView& srcIn, const Rect& area, const PortableBalanceParams& p,
                  Progress& progress) {
    // Byte offsets of the area's first pixel are found once and then advanced by each view's
    // rowBytes per row. An area with x1 <= x0 gets width 0, and one with y1 <= y0 runs no rows.
    constexpr std::int64_t kPixel = static_cast<std::int64_t>(PixelTraits<T>::size);
    ImageView src = srcIn;  // its pixel pointer is the cursor
    const std::int64_t rows = std::int64_t(area.y1) - area.y0;
    const std::int64_t width = area.x1 > area.x0 ? std::int64_t(area.x1) - area.x0 : 0;
    std::int64_t sRow = pixelOffset(srcIn, area.x0, area.y0, kPixel);
    std::int64_t dRow = pixelOffset(dst, area.x0, area.y0, kPixel);
    for (std::int64_t y = area.y0; y < area.y1; ++y) {
        for (std::int64_t i = 0; i < width; ++i) {
            const std::uint8_t* s = srcIn.pixels + sRow + i * kPixel;
            std::uint8_t* d = dst.pixels + dRow + i * kPixel;
            if constexpr (sampleTypeOf(T) == SampleType::F32) {
                balancePixelFloat<T, V>(p, d, s);
            } else {
                // Only the integer path moves this copy's pointer, because balancePixelPortable
                // reads its pixel through the view. The const_cast only fits the view's pointer
                // type; the pixel is read, not written.
                src.pixels = const_cast<std::uint8_t*>(s);
                balancePixelPortable<T, V>(p, static_cast<std::int32_t>(area.x0 + i), static_cast<std::int32_t>(y), d,
                                           src);
            }
        }
        sRow += srcIn.rowBytes;
        dRow += dst.rowBytes;
        // Progress is reported before the row's count is added, at rows 0, 32, 64… from the top.
        // With 70 rows it reports 0, 32 and 64, so no call is made after the last row.
        const std::int64_t done = y - area.y0;
        if ((done & 31) == 0) progress.update(done, rows);
    }
}

template <BalanceVariant V>
void rowsFor(PixelType type, const ImageView& dst, const ImageView& src, const Rect& area,
             const PortableBalanceParams& p, Progress& progress) {
    // Turns the runtime type into the compile-time T, so each type and variant pair gets its own
    // loop.
    visitPixelType(type, [&]<PixelType T>() { rowsPortable<T, V>(dst, src, area, p, progress); });
}

}  // namespace

void balanceRowsPortable(PixelType type, BalanceVariant v, const ImageView& dst, const ImageView& src,
                         const Rect& area, const PortableBalanceParams& params, Progress& progress) {
    // A type index outside the known range is refused with OV::Exception before any pixel is
    // touched.
    const int t = static_cast<int>(type);
    if (t < 0 || t >= kPixelTypeCount)
        throw Exception("balanceRowsPortable", "unknown pixel type " + std::to_string(t));
    switch (v) {
    case BalanceVariant::Plain: return rowsFor<BalanceVariant::Plain>(type, dst, src, area, params, progress);
    case BalanceVariant::Gamma: return rowsFor<BalanceVariant::Gamma>(type, dst, src, area, params, progress);
    case BalanceVariant::Clamp: return rowsFor<BalanceVariant::Clamp>(type, dst, src, area, params, progress);
    case BalanceVariant::GammaClamp:
        return rowsFor<BalanceVariant::GammaClamp>(type, dst, src, area, params, progress);
    }
    // Reached only for a value outside the four variants, since each enumerator returns above.
    throw Exception("balanceRowsPortable", "unknown variant " + std::to_string(static_cast<int>(v)));
}

}  // namespace OV::Image
