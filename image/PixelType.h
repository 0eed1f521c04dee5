/*
 * Names the twelve combinations of channel order and sample type and converts between a combined
 * type and its two parts. Each type also gets a compile-time traits record with its sample type,
 * channel positions, pixel size and unit value. visitPixelType turns a runtime type into a call of
 * a templated functor, so code written per type is instantiated once for each of the twelve.
 */
#pragma once
// The twelve pixel types of the image library: index = order * 4 + sample type.
#include <cstddef>
#include <cstdint>

namespace OV::Image {

// A type's order is its index divided by 4, so only these three orders exist.
enum class ChannelOrder : int { ARGB = 0, BGRA = 1, RGBA = 2 };
// U15 is a 16-bit sample whose 1.0 is 32768 rather than 65535.
enum class SampleType : int { U8 = 0, U15 = 1, U16 = 2, F32 = 3 };

// Each value equals makePixelType of its order and sample; the visitor and traits below rely on
// that numbering.
enum class PixelType : int {
    ARGB_U8 = 0, ARGB_U15 = 1, ARGB_U16 = 2, ARGB_F32 = 3,
    BGRA_U8 = 4, BGRA_U15 = 5, BGRA_U16 = 6, BGRA_F32 = 7,
    RGBA_U8 = 8, RGBA_U15 = 9, RGBA_U16 = 10, RGBA_F32 = 11,
};

inline constexpr int kPixelTypeCount = 12;

// Example: BGRA (1) with U16 (2) gives 1*4 + 2 = 6, BGRA_U16; the two functions below undo it, 6/4
// = 1 and 6%4 = 2.
constexpr PixelType makePixelType(ChannelOrder o, SampleType s) {
    return static_cast<PixelType>(static_cast<int>(o) * 4 + static_cast<int>(s));
}
constexpr ChannelOrder channelOrderOf(PixelType t) { return static_cast<ChannelOrder>(static_cast<int>(t) / 4); }
constexpr SampleType sampleTypeOf(PixelType t) { return static_cast<SampleType>(static_cast<int>(t) % 4); }

// Both 16-bit kinds, U15 and U16, take 2 bytes.
constexpr std::size_t sampleSize(SampleType s) {
    return s == SampleType::U8 ? 1 : s == SampleType::F32 ? 4 : 2;
}
// Four samples per pixel: 4 bytes for 8-bit, 8 for 16-bit, 16 for float.
constexpr std::size_t pixelSize(PixelType t) { return 4 * sampleSize(sampleTypeOf(t)); }

// The sample value of 1.0 for the integer types (1 for float).
constexpr float sampleUnit(SampleType s) {
    return s == SampleType::U8 ? 255.0f : s == SampleType::U15 ? 32768.0f : s == SampleType::U16 ? 65535.0f : 1.0f;
}

// Compile-time description of one pixel type, for templates over PixelType.
template <PixelType T> struct PixelTraits;

// r, g, b and a give the sample index holding each channel: ARGB keeps alpha in sample 0 and red
// in 1, and BGRA keeps blue in 0 and alpha in 3.
#define OV_PIXEL_TRAITS(TYPE, SAMPLE_T, R, G, B, A)                                       \
    template <> struct PixelTraits<PixelType::TYPE> {                                      \
        using Sample = SAMPLE_T;                                                           \
        static constexpr PixelType type = PixelType::TYPE;                                 \
        static constexpr ChannelOrder order = channelOrderOf(PixelType::TYPE);             \
        static constexpr SampleType sample = sampleTypeOf(PixelType::TYPE);                \
        static constexpr int r = R, g = G, b = B, a = A; /* sample index of each channel */ \
        static constexpr std::size_t size = pixelSize(PixelType::TYPE);                    \
        static constexpr float unit = sampleUnit(sampleTypeOf(PixelType::TYPE));           \
    };
OV_PIXEL_TRAITS(ARGB_U8, std::uint8_t, 1, 2, 3, 0)
OV_PIXEL_TRAITS(ARGB_U15, std::uint16_t, 1, 2, 3, 0)
OV_PIXEL_TRAITS(ARGB_U16, std::uint16_t, 1, 2, 3, 0)
OV_PIXEL_TRAITS(ARGB_F32, float, 1, 2, 3, 0)
OV_PIXEL_TRAITS(BGRA_U8, std::uint8_t, 2, 1, 0, 3)
OV_PIXEL_TRAITS(BGRA_U15, std::uint16_t, 2, 1, 0, 3)
OV_PIXEL_TRAITS(BGRA_U16, std::uint16_t, 2, 1, 0, 3)
OV_PIXEL_TRAITS(BGRA_F32, float, 2, 1, 0, 3)
OV_PIXEL_TRAITS(RGBA_U8, std::uint8_t, 0, 1, 2, 3)
OV_PIXEL_TRAITS(RGBA_U15, std::uint16_t, 0, 1, 2, 3)
OV_PIXEL_TRAITS(RGBA_U16, std::uint16_t, 0, 1, 2, 3)
OV_PIXEL_TRAITS(RGBA_F32, float, 0, 1, 2, 3)
#undef OV_PIXEL_TRAITS

// Calls f.template operator()<T>() for the pixel type t (runtime to compile-time).
template <class F> decltype(auto) visitPixelType(PixelType t, F&& f) {
    // Every branch calls a different instantiation, so with decltype(auto) all twelve must return
    // the same type.
    switch (t) {
    case PixelType::ARGB_U8: return f.template operator()<PixelType::ARGB_U8>();
    case PixelType::ARGB_U15: return f.template operator()<PixelType::ARGB_U15>();
    case PixelType::ARGB_U16: return f.template operator()<PixelType::ARGB_U16>();
    case PixelType::ARGB_F32: return f.template operator()<PixelType::ARGB_F32>();
    case PixelType::BGRA_U8: return f.template operator()<PixelType::BGRA_U8>();
    case PixelType::BGRA_U15: return f.template operator()<PixelType::BGRA_U15>();
    case PixelType::BGRA_U16: return f.template operator()<PixelType::BGRA_U16>();
    case PixelType::BGRA_F32: return f.template operator()<PixelType::BGRA_F32>();
    case PixelType::RGBA_U8: return f.template operator()<PixelType::RGBA_U8>();
    case PixelType::RGBA_U15: return f.template operator()<PixelType::RGBA_U15>();
    case PixelType::RGBA_U16: return f.template operator()<PixelType::RGBA_U16>();
    // RGBA_F32 and any value outside the enumerators land here.
    default: return f.template operator()<PixelType::RGBA_F32>();
    }
}

}  // namespace OV::Image
