#pragma once
// Buffers and independent scalar models of the HSV correction for the tests.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "image/color/HSV.h"
#include "tests/support/TestImage.h"

namespace OV::Image::hsvtest {

inline constexpr PixelType kAllTypes[kPixelTypeCount] = {
    PixelType::ARGB_U8, PixelType::ARGB_U15, PixelType::ARGB_U16, PixelType::ARGB_F32,
    PixelType::BGRA_U8, PixelType::BGRA_U15, PixelType::BGRA_U16, PixelType::BGRA_F32,
    PixelType::RGBA_U8, PixelType::RGBA_U15, PixelType::RGBA_U16, PixelType::RGBA_F32};

const char* typeName(PixelType t);

// Sample index of R, G, B, A in memory order.
struct Layout {
    int r, g, b, a;
};
Layout layoutOf(PixelType t);

// The shared test image (first pixel `byteOffset` bytes past a 64-byte
// boundary, zero padding) with the HSV tests' fills and padding check.
class TestImage : public testsupport::TestImage {
public:
    TestImage(PixelType type, Rect bounds, int byteOffset, int extraRowBytes, bool bottomUp)
        : testsupport::TestImage(type, bounds, byteOffset, extraRowBytes, bottomUp) {}
    // Random samples. U15 samples stay within 0..32768 unless `u15Over`; float
    // samples lie in [lo, hi], with NaN/inf/-0 sprinkled in when `specials`.
    void fillRandom(std::mt19937& rng, bool u15Over = true, bool specials = false, float lo = -0.25f,
                    float hi = 1.25f);
    // Copy the samples of `other` (same type and bounds).
    void copyPixels(const TestImage& other);
    // The bytes of the image and its padding, from the 64-byte boundary on;
    // two images of the same layout compare equal byte for byte.
    std::vector<std::uint8_t> region() const;
};

// Sample c of a pixel as a double in raw units (float samples as stored).
using testsupport::sampleValue;
void setSample(PixelType t, std::uint8_t* px, int c, double v);

// The one-pixel step (and the portable path): true divisions, one hue wrap,
// clamped and truncated integer stores.
void modelPixel(PixelType t, const HsvccParams& p, const std::uint8_t* src, std::uint8_t* dst);
// The 4-pixel step of a SIMD build: reciprocal and 1/6 constant, three hue
// wraps, rounded and saturated stores (SSE4.1 differs in its 16-bit stores).
void modelQuad(PixelType t, IsaLevel build, const HsvccParams& p, const std::uint8_t* src, std::uint8_t* dst);
// The row walk of a build over an area inside both images (zero margins).
void modelRows(PixelType t, IsaLevel build, TestImage& dst, const TestImage& src, const Rect& area,
               const HsvccParams& p);

// Whether the processor (and the override mask) lets a build run.
bool buildAvailable(IsaLevel level);
// Runs one build's entry (or the portable rows) over an area.
void runBuild(PixelType t, IsaLevel build, const ImageView& dst, const ImageView& src, const Rect& area,
              const HsvccParams& p, Progress& progress);
inline void runBuild(PixelType t, IsaLevel build, const ImageView& dst, const ImageView& src, const Rect& area,
                     const HsvccParams& p) {
    Progress quiet;
    runBuild(t, build, dst, src, area, p, quiet);
}

// Same float, or both NaN.
inline bool sameFloat(float a, float b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    std::uint32_t x, y;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    return x == y;
}
// Pixels equal byte for byte (float samples: bits, or both NaN).
bool samePixel(PixelType t, const std::uint8_t* a, const std::uint8_t* b);

inline constexpr IsaLevel kSimdBuilds[3] = {IsaLevel::SSE2, IsaLevel::SSSE3, IsaLevel::SSE4_1};
inline constexpr IsaLevel kAllBuilds[4] = {IsaLevel::Portable, IsaLevel::SSE2, IsaLevel::SSSE3, IsaLevel::SSE4_1};

}  // namespace OV::Image::hsvtest
