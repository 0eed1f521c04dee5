// Baseline code of the LCh operations: parameter blocks, the scalar
// conversions every build's 1-pixel steps call, and the choice of build.
#include <cmath>
#include <cstdint>
#include <emmintrin.h>

#include "image/color/LCh.h"
#include "image/color/LChMath.h"

namespace OV::Image {

namespace lchbase {
#include "image/color/VectorMath.inl"
#include "image/color/LChMath.inl"
}  // namespace lchbase

using namespace lchbase;

namespace {

// Strict test: s = 0.5 gives 2 and s = 0.002 gives 500, while 0.001, zero, negatives and NaN
// (every comparison with NaN is false) give kHardInvSoftness.
float invSoftnessOf(float s) { return 0.001f < s ? 1.0f / s : kHardInvSoftness; }

// fx, fy, fz of one colour: the three channels go through one vector pass.
void labFsOf(float R, float G, float B, float& fx, float& fy, float& fz) {
    // The three channels pass through SrgbDecode as lanes of one vector and are scaled by 100; the
    // XYZ step gets each channel broadcast to all lanes, so lane 0 of each result is used, and the
    // three are regrouped into one vector for LabF.
    alignas(16) float lin[4];
    _mm_store_ps(lin, _mm_mul_ps(SrgbDecode(_mm_setr_ps(R, G, B, 0.0f)), _mm_set1_ps(100.0f)));
    const LChXyz xyz = lchXyzFromLinear(_mm_set1_ps(lin[0]), _mm_set1_ps(lin[1]), _mm_set1_ps(lin[2]));
    alignas(16) float f[4];
    _mm_store_ps(f, LabF(_mm_setr_ps(_mm_cvtss_f32(xyz.x), _mm_cvtss_f32(xyz.y), _mm_cvtss_f32(xyz.z), 0.0f)));
    fx = f[0];
    fy = f[1];
    fz = f[2];
}

void fromLabStar(float* R, float* G, float* B, float Ls, float as, float bs) {
    __m128 r, g, b;
    // Each input is broadcast to all four lanes and lane 0 of each output is returned.
    lchFromLabStar(r, g, b, _mm_set1_ps(Ls), _mm_set1_ps(as), _mm_set1_ps(bs));
    *R = _mm_cvtss_f32(r);
    *G = _mm_cvtss_f32(g);
    *B = _mm_cvtss_f32(b);
}

}  // namespace

RangeKernelParams makeRangeKernelParams(const LChRange& range) {
    // The adjust fields are left at zero.
    return makeRangeKernelParams(range, 0.0f, 0.0f, 0.0f);
}

RangeKernelParams makeRangeKernelParams(const LChRange& range, float hueShift, float chromaFactor,
                                        float lightnessFactor) {
    // Value-initialised, so lane 3 of each vector and the unused field are zero, matching the H,
    // C, L, 0 layout.
    RangeKernelParams p{};
    for (int k = 0; k < 3; ++k) {
        p.low[k] = range.low[k];
        p.high[k] = range.high[k];
        p.invSoftness[k] = invSoftnessOf(range.softness[k]);
    }
    p.hueShift = hueShift;
    p.chromaFactor = chromaFactor;
    p.lightnessFactor = lightnessFactor;
    return p;
}

LChAdjustParams makeLChAdjustParams(float hueShift, float chromaFactor, float lightnessFactor) {
    LChAdjustParams p{};
    // The hue shift is in turns, so theta = shift * 2π, and cos and sin are scaled by
    // chromaFactor; shift 0.25 with factor 2 gives c near 0 and s = 2, so directRow is
    // {lightnessFactor, ~0, ~0, 0} and crossRow {0, -2, 2, 0}.
    const float theta = (hueShift + hueShift) * 3.1415927f;
    float s = 0.0f, c = 0.0f;
    ::sincosf(theta, &s, &c);
    c = c * chromaFactor;
    s = s * chromaFactor;
    p.directRow[0] = lightnessFactor;
    p.directRow[1] = c;
    p.directRow[2] = c;
    p.crossRow[1] = -s;
    p.crossRow[2] = s;
    p.hueShift = hueShift;
    p.chromaFactor = chromaFactor;
    p.lightnessFactor = lightnessFactor;
    return p;
}

void SrgbToLab(float* L, float* a, float* b, float R, float G, float B) {
    float fx, fy, fz;
    // 0.13793103 is 16/116, so the first product is L* = 116 fy - 16, then scaled by 1/105; a* =
    // 500 (fx - fy) and b* = 200 (fy - fz) are scaled by 1/128 into normalised units.
    labFsOf(R, G, B, fx, fy, fz);
    *L = ((fy - 0.13793103f) * 116.0f) * 0.00952381f;
    *a = ((fy - fx) * -500.0f) * 0.0078125f;
    *b = ((fy - fz) * 200.0f) * 0.0078125f;
}

void SrgbToLch(float* L, float* C, float* H, float R, float G, float B) {
    float fx, fy, fz;
    labFsOf(R, G, B, fx, fy, fz);
    const float Ls = (fy - 0.13793103f) * 116.0f;
    const float as = (fy - fx) * -500.0f;  // -0 where fx equals fy: black's hue is 0.5
    const float bs = (fy - fz) * 200.0f;
    const float angle = ::atan2f(bs, as);
    // atan2 gives (-π, π]; positive angles map to (0, 0.5] turns and the rest to 1 - |angle| / 2π,
    // so angle 0 gives H = 1 and -π/2 gives 0.75, keeping H in (0, 1].
    if (angle > 0.0f) *H = ((angle / 3.1415927f) * 180.0f) / 360.0f;
    else *H = (((std::fabs(angle) / -3.1415927f) * 180.0f) + 360.0f) / 360.0f;
    *L = Ls / 105.0f;
    *C = std::sqrt(bs * bs + as * as) * 0.0078125f;
}

void LabToSrgb(float* R, float* G, float* B, float L, float a, float b) {
    // Undoes the normalisation (L times 105, a and b times 128) before the shared Lab* to sRGB
    // path.
    fromLabStar(R, G, B, L * 105.0f, a * 128.0f, b * 128.0f);
}

void LchToSrgb(float* R, float* G, float* B, float L, float C, float H) {
    const float Ls = L * 105.0f;
    // Turns become radians; a* = C* cos and b* = C* sin, so H = 0.25 puts all the chroma on b*.
    const float angle = H * 6.2831855f;
    const float Cs = C * 128.0f;
    float s = 0.0f, c = 0.0f;
    ::sincosf(angle, &s, &c);
    fromLabStar(R, G, B, Ls, c * Cs, Cs * s);
}

float RangeWeight(const RangeKernelParams* params, float* lch) { return rangeWeight1(params, lch); }

// Null for Portable and any other level.
const LChEntryBlocks* lchEntryBlocks(IsaLevel level) {
    switch (level) {
    case IsaLevel::SSE4_1: return &sse41::lchEntryBlocks;
    case IsaLevel::SSSE3: return &ssse3::lchEntryBlocks;
    case IsaLevel::SSE2: return &sse2::lchEntryBlocks;
    default: return nullptr;
    }
}

namespace lchlanes {
namespace {
// Unaligned loads and stores, so callers' arrays need no 16-byte alignment; each wrapper below
// reads four floats per input, runs the lchbase form and writes four results.
__m128 in(const float* p) { return _mm_loadu_ps(p); }
void out(float* p, __m128 v) { _mm_storeu_ps(p, v); }
}  // namespace

void ApproxLog(const float* x, float* o) { out(o, lchbase::ApproxLog(in(x))); }
void ApproxExp(const float* x, float* o) { out(o, lchbase::ApproxExp(in(x))); }
void ApproxPow(const float* x, float p, float* o) { out(o, lchbase::ApproxPow(in(x), p)); }
void ApproxCbrt(const float* t, float* o) { out(o, lchbase::ApproxCbrt(in(t))); }
void SrgbDecode(const float* c, float* o) { out(o, lchbase::SrgbDecode(in(c))); }
void SrgbEncode(const float* v, float* o) { out(o, lchbase::SrgbEncode(in(v))); }
void LabF(const float* t, float* o) { out(o, lchbase::LabF(in(t))); }
void LabFInverse(const float* f, float* o) { out(o, lchbase::LabFInverse(in(f))); }
void ApproxAtan2(const float* y, const float* x, float* o) { out(o, lchbase::ApproxAtan2(in(y), in(x))); }
void SinCos4(const float* x, float* sine, float* cosine) {
    __m128 s, c;
    lchbase::SinCos4(in(x), s, c);
    out(sine, s);
    out(cosine, c);
}
void SrgbToLch4(float* L, float* C, float* H, const float* R, const float* G, const float* B) {
    __m128 l, c, h;
    lchbase::SrgbToLch4(l, c, h, in(R), in(G), in(B));
    out(L, l);
    out(C, c);
    out(H, h);
}
void SrgbToLab4(float* L, float* a, float* b, const float* R, const float* G, const float* B) {
    __m128 l, x, y;
    lchbase::SrgbToLab4(l, x, y, in(R), in(G), in(B));
    out(L, l);
    out(a, x);
    out(b, y);
}
void LabToSrgb4(float* R, float* G, float* B, const float* L, const float* a, const float* b) {
    __m128 r, g, bl;
    lchbase::LabToSrgb4(r, g, bl, in(L), in(a), in(b));
    out(R, r);
    out(G, g);
    out(B, bl);
}
void LchToSrgb4(float* R, float* G, float* B, const float* L, const float* C, const float* H) {
    __m128 r, g, bl;
    lchbase::LchToSrgb4(r, g, bl, in(L), in(C), in(H));
    out(R, r);
    out(G, g);
    out(B, bl);
}
void RangeWeight4(const RangeKernelParams* params, const float* H, const float* C, const float* L, float* w) {
    out(w, lchbase::RangeWeight4(params, in(H), in(C), in(L)));
}
}  // namespace lchlanes

}  // namespace OV::Image
