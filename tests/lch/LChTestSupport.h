#pragma once
// Images, operation calls and helpers for the LCh operation tests.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "image/CpuFeatures.h"
#include "image/color/LCh.h"
#include "tests/support/TestImage.h"

namespace OV::Image::lchtest {

inline constexpr PixelType kAllTypes[kPixelTypeCount] = {
    PixelType::ARGB_U8, PixelType::ARGB_U15, PixelType::ARGB_U16, PixelType::ARGB_F32,
    PixelType::BGRA_U8, PixelType::BGRA_U15, PixelType::BGRA_U16, PixelType::BGRA_F32,
    PixelType::RGBA_U8, PixelType::RGBA_U15, PixelType::RGBA_U16, PixelType::RGBA_F32};
inline constexpr IsaLevel kBuilds[3] = {IsaLevel::SSE2, IsaLevel::SSSE3, IsaLevel::SSE4_1};

enum class Op : int { Mix, Mask, Matte, MixInverse, MaskInverse, MatteInverse, Adjust, AdjustInverse, LChAdjust };
inline constexpr Op kAllOps[9] = {Op::Mix,          Op::Mask,   Op::Matte,         Op::MixInverse, Op::MaskInverse,
                                  Op::MatteInverse, Op::Adjust, Op::AdjustInverse, Op::LChAdjust};
const char* opName(Op op);
const char* typeName(PixelType t);

// R, G, B, A sample indices of a type.
struct Layout {
    int r, g, b, a;
};
Layout layoutOf(PixelType t);

// The shared test image (first pixel `byteOffset` bytes past a 64-byte
// boundary, zero padding) with the LCh tests' whole-buffer copy and setter.
class TestImage : public testsupport::TestImage {
public:
    TestImage(PixelType type, Rect bounds, int byteOffset = 0, int extraRowBytes = 0, bool bottomUp = false)
        : testsupport::TestImage(type, bounds, byteOffset, extraRowBytes, bottomUp) {}
    std::vector<std::uint8_t> bytes() const { return storage(); }
    void setPixel(std::int32_t x, std::int32_t y, const double (&samples)[4]);
};

// Raw sample c of a pixel (float samples as stored) and its setter (integer
// samples rounded to the nearest value of the sample's 16 or 8 bits).
using testsupport::sampleValue;
void setSample(PixelType t, std::uint8_t* px, int c, double v);

struct AdjustArgs {
    float hueShift = 0.0f, chromaFactor = 1.0f, lightnessFactor = 1.0f;
};

bool buildAvailable(IsaLevel level);
// Calls the entry of `op` for `t` in `build`; LChAdjust reads `first` only.
bool runOp(Op op, PixelType t, IsaLevel build, const ImageView& dst, const ImageView& first,
           const ImageView& second, const Rect& area, Progress& progress, const LChRange& range,
           const AdjustArgs& adjust = {});
bool runOpEntry(Op op, int entry, IsaLevel build, const ImageView& dst, const ImageView& first,
                const ImageView& second, const Rect& area, Progress& progress, const LChRange& range,
                const AdjustArgs& adjust = {});

inline bool sameBits(float a, float b) {
    std::uint32_t x, y;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    return x == y;
}
inline std::uint32_t bitsOf(float a) {
    std::uint32_t x;
    std::memcpy(&x, &a, 4);
    return x;
}
inline float floatOf(std::uint32_t x) {
    float a;
    std::memcpy(&a, &x, 4);
    return a;
}

// A range that holds every colour on all three axes (weight 1).
LChRange everything();

// Records every progress report; optionally throws at report k (0-based).
class RecordingProgress : public Progress {
public:
    explicit RecordingProgress(int throwAt = -1) : throwAt_(throwAt) {}
    void update(std::int64_t done, std::int64_t total) override;
    std::vector<std::pair<std::int64_t, std::int64_t>> reports;

private:
    int throwAt_;
};
struct Cancelled {};

}  // namespace OV::Image::lchtest
