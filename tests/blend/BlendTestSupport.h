/*
 * Converts test pixels written R, G, B, A into a host type's memory order and back, using
 * PixelTraits<T>'s channel positions, so one table of examples serves both the RGBA and the ARGB
 * layout. blend8 and blendF lay out both pixels this way, call blendPixelByMode, and read the
 * result back in R, G, B, A order. An 8-bit result comes back as a 32-bit word whose byte i is
 * memory byte i; a float result comes back as a Pixel4f. Rgba8 has equality and printing so gtest
 * can compare and show it. sameFloat compares bit for bit, so 0 and −0 differ, but any two NaNs
 * count as equal.
 */
#pragma once
// Pixels written (R, G, B, A) in the tests and laid out in each host type's
// memory order; one call runs any mode on a pair of such pixels.
#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "image/blend/BlendPixel.h"

namespace OV::Image::BlendTest {

struct Rgba8 {
    int r, g, b, a;
    friend bool operator==(const Rgba8&, const Rgba8&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Rgba8& p) {
        return os << '(' << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ')';
    }
};

struct Rgbaf {
    float r, g, b, a;
};

template <PixelType T> std::array<std::uint8_t, 4> bytesOf(Rgba8 p) {
    using Tr = PixelTraits<T>;
    std::array<std::uint8_t, 4> m{};
    m[Tr::r] = std::uint8_t(p.r);
    m[Tr::g] = std::uint8_t(p.g);
    m[Tr::b] = std::uint8_t(p.b);
    m[Tr::a] = std::uint8_t(p.a);
    return m;
}

template <PixelType T> Rgba8 rgbaOf(std::uint32_t word) {
    using Tr = PixelTraits<T>;
    auto byte = [&](int i) { return int((word >> (8 * i)) & 0xFFu); };
    return {byte(Tr::r), byte(Tr::g), byte(Tr::b), byte(Tr::a)};
}

template <PixelType T> std::array<float, 4> floatsOf(Rgbaf p) {
    using Tr = PixelTraits<T>;
    std::array<float, 4> m{};
    m[Tr::r] = p.r;
    m[Tr::g] = p.g;
    m[Tr::b] = p.b;
    m[Tr::a] = p.a;
    return m;
}

template <PixelType T> Rgbaf rgbaOf(const Pixel4f& p) {
    using Tr = PixelTraits<T>;
    return {p.v[Tr::r], p.v[Tr::g], p.v[Tr::b], p.v[Tr::a]};
}

template <PixelType T> Rgba8 blend8(int mode, Rgba8 backdrop, Rgba8 layer, float opacity) {
    const auto b = bytesOf<T>(backdrop);
    const auto s = bytesOf<T>(layer);
    return rgbaOf<T>(blendPixelByMode<T>(mode, b.data(), s.data(), opacity));
}

template <PixelType T> Rgbaf blendF(int mode, Rgbaf backdrop, Rgbaf layer, float opacity) {
    const auto b = floatsOf<T>(backdrop);
    const auto s = floatsOf<T>(layer);
    return rgbaOf<T>(blendPixelByMode<T>(mode, b.data(), s.data(), opacity));
}

inline std::uint32_t bitsOf(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
// Bit-for-bit equality that treats every NaN alike.
inline bool sameFloat(float a, float b) { return (a != a && b != b) || bitsOf(a) == bitsOf(b); }

inline constexpr Rgba8 kZero8{0, 0, 0, 0};
inline constexpr Rgbaf kZeroF{0.0f, 0.0f, 0.0f, 0.0f};

}  // namespace OV::Image::BlendTest
