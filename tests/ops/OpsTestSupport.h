#pragma once
// Images, progress recorders and independent scalar models of the image
// operations, one per build, written from the operations' rules: scalar
// single-precision arithmetic in the stated order, the two builds' stores.
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "image/ops/Ops.h"
#include "tests/support/TestImage.h"

namespace OV::Image::opstest {

inline constexpr PixelType kAllTypes[kPixelTypeCount] = {
    PixelType::ARGB_U8, PixelType::ARGB_U15, PixelType::ARGB_U16, PixelType::ARGB_F32,
    PixelType::BGRA_U8, PixelType::BGRA_U15, PixelType::BGRA_U16, PixelType::BGRA_F32,
    PixelType::RGBA_U8, PixelType::RGBA_U15, PixelType::RGBA_U16, PixelType::RGBA_F32};
inline constexpr IsaLevel kBuilds[2] = {IsaLevel::SSE2, IsaLevel::SSE4_1};

std::string typeName(PixelType t);
std::string buildName(IsaLevel b);
// Whether cpuFeatures() (with the override mask) lets the build run.
bool buildAvailable(IsaLevel b);

struct Layout {
    int r, g, b, a;  // lane of each channel
};
Layout layoutOf(PixelType t);

// The shared test image at a chosen byte offset from the buffer start (no
// 64-byte boundary), filled with 0xA5 and 64 bytes past the rows, whose view
// carries stray margins. Pixels are read and written through their lane
// values (raw units).
class TestImage : public testsupport::TestImage {
public:
    TestImage(PixelType type, Rect bounds, int byteOffset = 0, int extraRowBytes = 0, bool bottomUp = false)
        : testsupport::TestImage(type, bounds, byteOffset, extraRowBytes, bottomUp,
                                 testsupport::TestImageLayout{false, 64, 0xA5}) {}
    ImageView view() const;
    // Random samples: integers over their whole stored range, floats in
    // [lo, hi] with NaNs (quiet and signalling, either sign, with payloads),
    // infinities and −0 sprinkled in when `specials`.
    void fillRandom(std::mt19937& rng, bool specials = false, float lo = -0.25f, float hi = 1.25f);
};

// A tightly packed image whose last byte ends at an inaccessible page (and,
// with `atStart`, whose first byte begins right after one), so that any read
// or write past it faults.
class GuardedImage {
public:
    GuardedImage(PixelType type, Rect bounds, bool atStart);
    ~GuardedImage();
    GuardedImage(const GuardedImage&) = delete;
    GuardedImage& operator=(const GuardedImage&) = delete;
    ImageView view() const;
    std::uint8_t* at(std::int32_t x, std::int32_t y);

private:
    PixelType type_;
    Rect bounds_;
    std::size_t bytes_, mapped_;
    std::uint8_t* map_;
    std::uint8_t* pixels_;
};

// Lane values in raw units (integers exactly, floats as stored).
float lane(PixelType t, const std::uint8_t* px, int i);
void setLane(PixelType t, std::uint8_t* px, int i, float v);
std::uint32_t laneBits(PixelType t, const std::uint8_t* px, int i);
void setLaneInt(PixelType t, std::uint8_t* px, int i, std::uint32_t v);

// The store of a build: raw value s to the stored sample (integer types:
// saturated, NaN 0; F32: its bits).
std::uint32_t modelStore(PixelType t, IsaLevel build, float s);
// The factor that normalises a read sample, and the full value.
float normFactor(SampleType s);
float fullValue(SampleType s);

// Progress that records every report and can throw after the k-th.
struct Cancelled {};
class RecordingProgress : public Progress {
public:
    explicit RecordingProgress(int throwAt = -1) : throwAt_(throwAt) {}
    void update(std::int64_t done, std::int64_t total) override;
    std::vector<std::pair<std::int64_t, std::int64_t>> calls;

private:
    int throwAt_;
};

// The eleven operations, as the tests drive them: one set of parameters,
// the destination and up to three sources, an area. `run` calls the entry of
// the given block and type; `model` writes the model's pixel (x, y).
enum class Op : int {
    SolidFill, LinearGradient, RadialGradient, GradientMap, EdgeMagnitude, EdgeMagnitudeInverse,
    AbsDifference, Median3x3, MedianSharpen, MedianDifferenceBlend, ClampedRatioGain
};
inline constexpr Op kAllOps[] = {Op::SolidFill, Op::LinearGradient, Op::RadialGradient, Op::GradientMap,
                                 Op::EdgeMagnitude, Op::EdgeMagnitudeInverse, Op::AbsDifference, Op::Median3x3,
                                 Op::MedianSharpen, Op::MedianDifferenceBlend, Op::ClampedRatioGain};
std::string opName(Op op);
int sourceCount(Op op);
bool isMedian(Op op);
bool hasBuild(Op op, IsaLevel b);  // SolidFill: SSE2 only

struct OpParams {
    float rgb[12] = {0.3f, 0.5f, 1.0f, 0.1f, 0.9f, 0.2f, 0.7f, 0.25f, 0.6f, 1.0f, 0.0f, 0.4f};
    float stops[2] = {0.25f, 0.75f};
    float points[4] = {1.0f, 2.0f, 9.0f, 5.0f};
    float centre[2] = {4.5f, 3.0f};
    float r1 = 3.0f, r2 = 4.0f, aspect = 1.5f;
    float thresholds[4] = {0.1f, 0.3f, 0.6f, 0.9f};
    float value = 0.5f;  // threshold, amount or x
};

// The entry of `build` for `type` (index 12..15 allowed: the false entries).
bool runEntry(Op op, IsaLevel build, int typeIndex, const ImageView& dst, const ImageView* src, const Rect& area,
              Progress& progress, const OpParams& p);
// The checked public call of the operation.
bool runChecked(Op op, PixelType type, const ImageView& dst, const ImageView* src, const Rect& area,
                Progress& progress, const OpParams& p);

// Model of one output pixel (x, y) of `build`, written to `out` (pixel bytes).
// Sources are read at (x, y) (per-pixel operations) or at their clamped 3x3
// footprint (medians).
struct ModelSource {
    const TestImage* image;
};
void modelPixel(Op op, IsaLevel build, PixelType t, const std::vector<const TestImage*>& src, const OpParams& p,
                std::int32_t x, std::int32_t y, std::uint8_t* out);
// The model over an area of a destination.
void modelArea(Op op, IsaLevel build, TestImage& dst, const std::vector<const TestImage*>& src, const Rect& area,
               const OpParams& p);

// The median network of the model, min(a, b) = a < b ? a : b,
// max(a, b) = a > b ? a : b, operands as written.
template <class T>
T modelMedian9(const T (&t)[9]) {
    const auto lo = [](T a, T b) { return a < b ? a : b; };
    const auto hi = [](T a, T b) { return a > b ? a : b; };
    T mn[3], md[3], mx[3];
    for (int r = 0; r < 3; ++r) {
        const T l = t[3 * r], c = t[3 * r + 1], rt = t[3 * r + 2];
        const T a = lo(c, rt), b = hi(c, rt);
        mn[r] = lo(l, a);
        const T s = hi(l, a);
        md[r] = lo(s, b);
        mx[r] = hi(s, b);
    }
    T u = lo(md[0], md[1]);
    T w = hi(md[0], md[1]);
    w = lo(w, md[2]);
    const T m = hi(u, w);
    const T p = hi(hi(mn[0], mn[1]), mn[2]);
    const T q = lo(lo(mx[0], mx[1]), mx[2]);
    u = lo(q, m);
    w = hi(q, m);
    w = lo(w, p);
    return hi(u, w);
}

// The fixed-point amount: trunc(amount × 256) saturated to 16 bits, NaN 0.
std::int32_t modelFixedAmount(float amount);

// Lanes whose bits the operation fixes even for a NaN: a median3x3 sample is
// one of its nine taps, an F32 fill is the caller's floats, an F32 gradient
// map alpha is the source's.
bool bitsFixed(Op op, PixelType t, int lane);
// Equal bit for bit, except that two NaNs match in a lane the operation
// computes (which NaN arithmetic gives is not fixed; the absolute
// difference's clear sign is tested apart).
bool samePixel(Op op, PixelType t, const std::uint8_t* a, const std::uint8_t* b);
std::string pixelText(PixelType t, const std::uint8_t* px);

}  // namespace OV::Image::opstest
