#pragma once
// Four-lane forms of the LCh colour mathematics on arrays of four floats
// (baseline copies of the code every build inlines), for tests and benchmarks.
#include <cstdint>

#include "image/color/LCh.h"

namespace OV::Image::lchlanes {

void ApproxLog(const float* x, float* out);
void ApproxExp(const float* x, float* out);
void ApproxPow(const float* x, float p, float* out);
void ApproxCbrt(const float* t, float* out);
void SrgbDecode(const float* c, float* out);
void SrgbEncode(const float* v, float* out);
void LabF(const float* t, float* out);
void LabFInverse(const float* f, float* out);
void ApproxAtan2(const float* y, const float* x, float* out);
void SinCos4(const float* x, float* sine, float* cosine);
void SrgbToLch4(float* L, float* C, float* H, const float* R, const float* G, const float* B);
void SrgbToLab4(float* L, float* a, float* b, const float* R, const float* G, const float* B);
void LabToSrgb4(float* R, float* G, float* B, const float* L, const float* a, const float* b);
void LchToSrgb4(float* R, float* G, float* B, const float* L, const float* C, const float* H);
void RangeWeight4(const RangeKernelParams* params, const float* H, const float* C, const float* L, float* w);

}  // namespace OV::Image::lchlanes

namespace OV::Image {
// The 4-pixel store of each build: four planes of four normalised values
// (plane k = sample k, lane i = pixel i) to four pixels of sample type `s` at
// a 16-byte aligned `dst`.
namespace sse2 { void lchStoreQuadSamples(SampleType s, const float* planes, std::uint8_t* dst); }
namespace ssse3 { void lchStoreQuadSamples(SampleType s, const float* planes, std::uint8_t* dst); }
namespace sse41 { void lchStoreQuadSamples(SampleType s, const float* planes, std::uint8_t* dst); }
}  // namespace OV::Image
