// The image operations, written once for the SSE2 and SSE4.1 builds. Included
// inside the build's namespace (OV::Image::ops::sse2 or ::sse41) by OpsSSE2.h
// and OpsSSE41.h, after <cstdint>, <cstring>, the intrinsic headers and Ops.h.
// What differs between builds is chosen by __SSE4_1__: the 16-bit stores, the
// GradientMap luma sum, the widening loads and the median's min/max forms.
//
// Nothing here calls an inline function of a shared header (Rect.h,
// Progress.h): such a function would be emitted in this unit with this
// build's flag and the linker could hand that copy to baseline code.

#if defined(__SSE4_1__)
inline constexpr IsaLevel kOpsBuild = IsaLevel::SSE4_1;
#else
inline constexpr IsaLevel kOpsBuild = IsaLevel::SSE2;
#endif

// ---------------------------------------------------------------------------
// Samples: raw and normalised loads, and the float store of the build, shared
// with the other kernels (PixelSamples.inl). Computed values may lie anywhere,
// so the stores saturate: a value past the top stores the top, never 0.

#include "image/PixelSamples.inl"

using pixelSamples::loadWords;
using pixelSamples::storeWords;
using pixelSamples::widenWords;

template <SampleType S> struct Samples {
    static constexpr std::int64_t kBytes = std::int64_t(4 * sampleSize(S));
    static constexpr float kUnit = sampleUnit(S);
    // The factor that normalises a read sample (a product, not a division).
    static constexpr float kNorm = S == SampleType::U8    ? 1.0f / 255.0f
                                 : S == SampleType::U15   ? 0x1p-15f
                                 : S == SampleType::U16   ? 1.0f / 65535.0f
                                                          : 1.0f;
    static __m128 load(const std::uint8_t* p) { return pixelSamples::load<S>(p); }
    static void store(std::uint8_t* p, __m128 v) {
        pixelSamples::store<S, pixelSamples::StoreRange::Saturating>(p, v);
    }
};

// Four 8-bit samples widened to 16-bit lanes.
inline __m128i widenBytes(__m128i v) {
#if defined(__SSE4_1__)
    return _mm_cvtepu8_epi16(v);
#else
    return _mm_unpacklo_epi8(v, _mm_setzero_si128());
#endif
}

template <SampleType S>
inline __m128 loadNormalised(const std::uint8_t* p) {
    if constexpr (S == SampleType::F32) return Samples<S>::load(p);
    else return _mm_mul_ps(Samples<S>::load(p), _mm_set1_ps(Samples<S>::kNorm));
}
// A normalised value, scaled by the full value, then stored.
template <SampleType S>
inline void storeNormalised(std::uint8_t* p, __m128 v) {
    if constexpr (S == SampleType::F32) Samples<S>::store(p, v);
    else Samples<S>::store(p, _mm_mul_ps(v, _mm_set1_ps(Samples<S>::kUnit)));
}

// Colour vector: R, G, B in their lanes of the channel order, 1.0 in alpha.
template <PixelType T>
inline __m128 colourVector(const float* rgb) {
    using Px = PixelTraits<T>;
    alignas(16) float v[4];
    v[Px::r] = rgb[0];
    v[Px::g] = rgb[1];
    v[Px::b] = rgb[2];
    v[Px::a] = 1.0f;
    return _mm_load_ps(v);
}
// All ones in the alpha lane of the channel order.
template <PixelType T>
inline __m128 alphaMask() {
    alignas(16) std::uint32_t m[4] = {0, 0, 0, 0};
    m[PixelTraits<T>::a] = 0xFFFFFFFFu;
    return _mm_load_ps(reinterpret_cast<const float*>(m));
}
inline __m128 selectLanes(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
inline float lowLane(__m128 v) { return _mm_cvtss_f32(v); }

// ---------------------------------------------------------------------------
// The walks.

inline Rect intersectInto(Rect a, const Rect& b) {
    constexpr Rect inf{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    const auto same = [](const Rect& p, const Rect& q) {
        return p.x0 == q.x0 && p.y0 == q.y0 && p.x1 == q.x1 && p.y1 == q.y1;
    };
    if (same(b, inf)) return a;
    if (same(a, inf)) return b;
    if (b.x0 > a.x0) a.x0 = b.x0;
    if (b.y0 > a.y0) a.y0 = b.y0;
    if (b.x1 < a.x1) a.x1 = b.x1;
    if (b.y1 < a.y1) a.y1 = b.y1;
    return a;
}

inline void reportAfterRow(Progress& progress, std::int64_t row, std::int64_t rows) {
    if ((row & 31) == 0) progress.update(row, rows);
}

// Offset of the row y, column x of a view from its pixel pointer.
inline std::int64_t pixelOffsetIn(const ImageView& v, std::int64_t x, std::int64_t y, std::int64_t z) {
    return (y - v.bounds.y0) * v.rowBytes + (x - v.bounds.x0) * z;
}

// Rows top to bottom, pixels left to right: pixel(x, y, destination pixel,
// source offsets), each of the N sources read at the destination pixel's own
// position, so every source must hold the area. Cursors are 64-bit offsets,
// formed only for rows that hold pixels and turned into a pointer only for a
// written pixel: an area without columns reports its rows and addresses
// nothing, whatever its views' row distances. The walks of the generators and
// the medians below follow the same rule.
template <int N, class Pixel>
inline void pixelWalk(const ImageView& dst, const ImageView (&src)[N], const Rect& area, std::int64_t z,
                      Progress& progress, Pixel pixel) {
    if (area.y0 >= area.y1) return;
    const std::int64_t rows = std::int64_t(area.y1) - area.y0;
    const std::int64_t ax0 = area.x0, ax1 = area.x1;
    // Local copies: the stores could otherwise alias the caller's views.
    std::uint8_t* const base = dst.pixels;
    const ImageView view = dst;
    ImageView s[N];
    for (int i = 0; i < N; ++i) s[i] = src[i];
    for (std::int64_t y = area.y0; y < area.y1; ++y) {
        if (ax0 < ax1) {
            std::int64_t d = pixelOffsetIn(view, ax0, y, z);
            std::int64_t off[N];
            for (int i = 0; i < N; ++i) off[i] = pixelOffsetIn(s[i], ax0, y, z);
            for (std::int64_t x = ax0; x < ax1; ++x, d += z) {
                pixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), base + d,
                      static_cast<const std::int64_t*>(off));
                for (int i = 0; i < N; ++i) off[i] += z;
            }
        }
        reportAfterRow(progress, y - area.y0, rows);
    }
}

// The walk of the generators: pixel(x, y, destination pixel), no source.
template <class Pixel>
inline void plainWalk(const ImageView& dst, const Rect& area, std::int64_t z, Progress& progress, Pixel pixel) {
    if (area.y0 >= area.y1) return;
    const std::int64_t rows = std::int64_t(area.y1) - area.y0;
    const std::int64_t ax0 = area.x0, ax1 = area.x1;
    std::uint8_t* const base = dst.pixels;
    const ImageView view = dst;
    for (std::int64_t y = area.y0; y < area.y1; ++y) {
        if (ax0 < ax1) {
            std::int64_t d = pixelOffsetIn(view, ax0, y, z);
            for (std::int64_t x = ax0; x < ax1; ++x, d += z)
                pixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), base + d);
        }
        reportAfterRow(progress, y - area.y0, rows);
    }
}

// The banded walk of the medians over N working source views (margins set by
// the entry): border(x, y, dst pixel) outside the interior, reading the
// sources at clamped coordinates; inner(x, y, dst pixel, source offsets)
// inside it. The interior is the area narrowed by every source's
// interiorRegion; empty on either axis, it becomes the empty rectangle at the
// area's corner, so that every row falls in the band below it. Source cursors
// exist only inside the interior, which lies inside every source: a row the
// sources do not hold forms no offset of theirs.
template <int N, class Border, class Inner>
inline void bandedWalk(const ImageView& dst, const ImageView (&src)[N], const Rect& area, std::int64_t z,
                       Progress& progress, Border border, Inner inner) {
    if (area.y0 >= area.y1) return;
    Rect in = area;
    for (int i = 0; i < N; ++i) in = intersectInto(in, interiorRegionOf(src[i], area));
    if (in.x1 <= in.x0 || in.y1 <= in.y0) in = Rect{area.x0, area.y0, area.x0, area.y0};
    const std::int64_t rows = std::int64_t(area.y1) - area.y0;
    const std::int64_t ax0 = area.x0, ax1 = area.x1;
    std::uint8_t* const base = dst.pixels;
    const ImageView view = dst;
    for (std::int64_t y = area.y0; y < area.y1; ++y) {
        if (ax0 < ax1) {
            std::int64_t d = pixelOffsetIn(view, ax0, y, z);
            const auto yi = static_cast<std::int32_t>(y);
            std::int64_t x = ax0;
            if (y >= in.y0 && y < in.y1) {
                for (; x < in.x0; ++x, d += z) border(static_cast<std::int32_t>(x), yi, base + d);
                std::int64_t s[N];
                for (int i = 0; i < N; ++i) s[i] = pixelOffsetIn(src[i], x, y, z);
                for (; x < in.x1; ++x, d += z) {
                    inner(static_cast<std::int32_t>(x), yi, base + d, static_cast<const std::int64_t*>(s));
                    for (int i = 0; i < N; ++i) s[i] += z;
                }
            }
            for (; x < ax1; ++x, d += z) border(static_cast<std::int32_t>(x), yi, base + d);
        }
        reportAfterRow(progress, y - area.y0, rows);
    }
}

// A working view: the caller's bounds, pixels and row bytes with our margins.
inline ImageView workingView(const ImageView& v, std::int32_t m) {
    ImageView w;
    w.bounds = v.bounds;
    w.pixels = v.pixels;
    w.rowBytes = v.rowBytes;
    w.marginLeft = w.marginTop = -m;
    w.marginRight = w.marginBottom = m;
    return w;
}

// ---------------------------------------------------------------------------
// SolidFill (SSE2 build only).

// Copies the prepared pixel (4, 8 or 16 bytes) over the area.
template <SampleType S>
void solidFillRows(const ImageView& dst, const Rect& area, const std::uint8_t* pixel, Progress& progress) {
    constexpr std::int64_t z = Samples<S>::kBytes;
    plainWalk(dst, area, z, progress,
              [&](std::int32_t, std::int32_t, std::uint8_t* d) { std::memcpy(d, pixel, std::size_t(z)); });
}

template <PixelType T>
bool solidFillEntry(const ImageView& dst, const Rect& area, Progress& progress, const float* rgb) {
    constexpr SampleType S = PixelTraits<T>::sample;
    alignas(16) std::uint8_t pixel[16] = {};
    storeNormalised<S>(pixel, colourVector<T>(rgb));
    solidFillRows<S>(dst, area, pixel, progress);
    return true;
}

// ---------------------------------------------------------------------------
// LinearGradient.

struct LinearGradientParams {
    __m128 c[4];
    float t1, t2;
    const float* points;
    float dx, dy;
};

template <PixelType T>
inline void linearGradientSetup(LinearGradientParams& p, const float* stops, const float* rgb, const float* points) {
    p.t1 = stops[0];
    p.t2 = stops[1];
    p.points = points;
    for (int k = 0; k < 4; ++k) p.c[k] = colourVector<T>(rgb + 3 * k);
    const float ex = points[2] - points[0], ey = points[3] - points[1];
    const float L = ey * ey + ex * ex;
    float g = 1.0f;
    if (L > 0.0f) g = 1.0f / lowLane(_mm_sqrt_ss(_mm_set_ss(L)));
    p.dx = (ex * g) * g;
    p.dy = (ey * g) * g;
}

// s·(hi − lo) + lo, lane by lane: difference, product, sum.
inline __m128 blendColour(float s, __m128 lo, __m128 hi) {
    return _mm_add_ps(_mm_mul_ps(_mm_set1_ps(s), _mm_sub_ps(hi, lo)), lo);
}

template <PixelType T>
inline void linearGradientPixel(const LinearGradientParams& p, std::int32_t x, std::int32_t y, std::uint8_t* d) {
    const float t = (float(y) - p.points[1]) * p.dy + (float(x) - p.points[0]) * p.dx;
    __m128 c;
    if (t <= 0.0f) c = p.c[0];
    else if (t >= 1.0f) c = p.c[3];
    else if (t < p.t1) c = blendColour(t / p.t1, p.c[0], p.c[1]);
    else if (t < p.t2) c = blendColour((t - p.t1) / (p.t2 - p.t1), p.c[1], p.c[2]);
    else c = blendColour((t - p.t2) / (1.0f - p.t2), p.c[2], p.c[3]);
    storeNormalised<PixelTraits<T>::sample>(d, c);
}

template <PixelType T>
void linearGradientRows(const ImageView& dst, const Rect& area, const LinearGradientParams& p, Progress& progress) {
    plainWalk(dst, area, Samples<PixelTraits<T>::sample>::kBytes, progress,
              [&](std::int32_t x, std::int32_t y, std::uint8_t* d) { linearGradientPixel<T>(p, x, y, d); });
}

template <PixelType T>
bool linearGradientEntry(const ImageView& dst, const Rect& area, Progress& progress, const float* stops,
                         const float* rgb, const float* points) {
    LinearGradientParams p;
    linearGradientSetup<T>(p, stops, rgb, points);
    linearGradientRows<T>(dst, area, p, progress);
    return true;
}

// ---------------------------------------------------------------------------
// RadialGradient.

struct RadialGradientParams {
    __m128 c[3];
    float r1, r2, aspect;
    const float* centre;
};

template <PixelType T>
inline void radialGradientPixel(const RadialGradientParams& p, std::int32_t x, std::int32_t y, std::uint8_t* d) {
    const float u = (float(x) - p.centre[0]) * p.aspect;
    const float v = float(y) - p.centre[1];
    const float r = lowLane(_mm_sqrt_ss(_mm_set_ss(v * v + u * u)));
    __m128 c;
    if (r <= 0.0f) c = p.c[0];
    else if (r <= p.r1) c = blendColour(r / p.r1, p.c[0], p.c[1]);
    else if (r < p.r1 + p.r2) c = blendColour((r - p.r1) / p.r2, p.c[1], p.c[2]);
    else c = p.c[2];
    storeNormalised<PixelTraits<T>::sample>(d, c);
}

template <PixelType T>
void radialGradientRows(const ImageView& dst, const Rect& area, const RadialGradientParams& p, Progress& progress) {
    plainWalk(dst, area, Samples<PixelTraits<T>::sample>::kBytes, progress,
              [&](std::int32_t x, std::int32_t y, std::uint8_t* d) { radialGradientPixel<T>(p, x, y, d); });
}

template <PixelType T>
bool radialGradientEntry(const ImageView& dst, const Rect& area, Progress& progress, const float* centre,
                         const float* rgb, float r1, float r2, float aspect) {
    RadialGradientParams p;
    for (int k = 0; k < 3; ++k) p.c[k] = colourVector<T>(rgb + 3 * k);
    p.r1 = r1;
    p.r2 = r2;
    p.aspect = aspect;
    p.centre = centre;
    radialGradientRows<T>(dst, area, p, progress);
    return true;
}

// ---------------------------------------------------------------------------
// GradientMap.

struct alignas(16) GradientMapParams {
    __m128 colours[4];
    __m128 lumaWeights;
    float thresholds[4];
};

template <PixelType T>
inline void gradientMapSetup(GradientMapParams& p, const float* thresholds, const float* rgb) {
    using Px = PixelTraits<T>;
    for (int k = 0; k < 4; ++k) {
        p.thresholds[k] = thresholds[k];
        p.colours[k] = colourVector<T>(rgb + 3 * k);
    }
    alignas(16) float w[4];
    w[Px::r] = 0.3f;
    w[Px::g] = 0.59f;
    w[Px::b] = 0.11f;
    w[Px::a] = 0.0f;
    p.lumaWeights = _mm_load_ps(w);
}

template <PixelType T>
inline void gradientMapPixel(const GradientMapParams& p, const std::uint8_t* src, std::uint8_t* d) {
    constexpr SampleType S = PixelTraits<T>::sample;
    const __m128 s = loadNormalised<S>(src);
    alignas(16) float q[4];
    _mm_store_ps(q, _mm_mul_ps(p.lumaWeights, s));
#if defined(__SSE4_1__)
    const float L = (q[0] + q[1]) + (q[2] + q[3]);
#else
    const float L = (q[1] + q[3]) + (q[0] + q[2]);
#endif
    const float* t = p.thresholds;
    const __m128* c = p.colours;
    __m128 v;
    if (t[0] >= L) v = c[0];
    else if (L >= t[3]) v = c[3];
    else if (t[1] > L) v = _mm_add_ps(c[0], _mm_mul_ps(_mm_set1_ps((L - t[0]) / (t[1] - t[0])), _mm_sub_ps(c[1], c[0])));
    else if (t[2] > L) v = _mm_add_ps(c[1], _mm_mul_ps(_mm_set1_ps((L - t[1]) / (t[2] - t[1])), _mm_sub_ps(c[2], c[1])));
    else v = _mm_add_ps(c[2], _mm_mul_ps(_mm_set1_ps((L - t[2]) / (t[3] - t[2])), _mm_sub_ps(c[3], c[2])));
    v = selectLanes(alphaMask<T>(), s, v);
    storeNormalised<S>(d, v);
}

// One unchecked step at every pixel: the source holds the area.
template <PixelType T>
void gradientMapRows(const ImageView& dst, const ImageView (&s)[1], const Rect& area, const GradientMapParams& pIn,
                     Progress& progress) {
    const GradientMapParams p = pIn;
    const std::uint8_t* const a = s[0].pixels;
    const auto step = [&p, a](std::int32_t, std::int32_t, std::uint8_t* d, const std::int64_t* off) {
        gradientMapPixel<T>(p, a + off[0], d);
    };
    pixelWalk<1>(dst, s, area, Samples<PixelTraits<T>::sample>::kBytes, progress, step);
}

template <PixelType T>
bool gradientMapEntry(const ImageView& dst, const ImageView& src, const Rect& area, Progress& progress,
                      const float* thresholds, const float* rgb) {
    const ImageView s[1] = {workingView(src, 0)};
    GradientMapParams p;
    gradientMapSetup<T>(p, thresholds, rgb);
    gradientMapRows<T>(dst, s, area, p, progress);
    return true;
}

// ---------------------------------------------------------------------------
// EdgeMagnitude and EdgeMagnitudeInverse.

template <PixelType T, bool kInverse>
inline void edgeMagnitudePixel(__m128 t, const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* d) {
    constexpr SampleType S = PixelTraits<T>::sample;
    const __m128 zero = _mm_setzero_ps();
    const __m128 F = _mm_set1_ps(Samples<S>::kUnit);
    // max with 0 as second operand: a NaN sample becomes 0.
    const __m128 va = _mm_max_ps(Samples<S>::load(a), zero);
    const __m128 vb = _mm_max_ps(Samples<S>::load(b), zero);
    const __m128 m = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(va, va), _mm_mul_ps(vb, vb)));
    const __m128 k = _mm_and_ps(_mm_cmple_ps(t, m), m);
    __m128 v = kInverse ? _mm_sub_ps(F, k) : k;
    v = selectLanes(alphaMask<T>(), F, v);
    Samples<S>::store(d, v);
}

// The row driver of both forms; each form has its own named driver below.
template <PixelType T, bool kInverse>
void edgeMagnitudeRowsOf(const ImageView& dst, const ImageView (&s)[2], const Rect& area, const float* record,
                         Progress& progress) {
    const __m128 t = _mm_load_ps(record);
    const std::uint8_t *const a = s[0].pixels, *const b = s[1].pixels;
    const auto step = [t, a, b](std::int32_t, std::int32_t, std::uint8_t* d, const std::int64_t* off) {
        edgeMagnitudePixel<T, kInverse>(t, a + off[0], b + off[1], d);
    };
    pixelWalk<2>(dst, s, area, Samples<PixelTraits<T>::sample>::kBytes, progress, step);
}
template <PixelType T>
void edgeMagnitudeRows(const ImageView& dst, const ImageView (&s)[2], const Rect& area, const float* record,
                       Progress& progress) {
    edgeMagnitudeRowsOf<T, false>(dst, s, area, record, progress);
}
template <PixelType T>
void edgeMagnitudeInverseRows(const ImageView& dst, const ImageView (&s)[2], const Rect& area, const float* record,
                              Progress& progress) {
    edgeMagnitudeRowsOf<T, true>(dst, s, area, record, progress);
}

template <PixelType T, bool kInverse>
bool edgeMagnitudeEntryOf(const ImageView& dst, const ImageView& a, const ImageView& b, const Rect& area,
                          Progress& progress, float threshold) {
    constexpr SampleType S = PixelTraits<T>::sample;
    const ImageView s[2] = {workingView(a, 0), workingView(b, 0)};
    const float tv = S == SampleType::F32 ? threshold : threshold * Samples<S>::kUnit;
    alignas(16) const float record[4] = {tv, tv, tv, tv};
    if constexpr (kInverse) edgeMagnitudeInverseRows<T>(dst, s, area, record, progress);
    else edgeMagnitudeRows<T>(dst, s, area, record, progress);
    return true;
}
template <PixelType T>
bool edgeMagnitudeEntry(const ImageView& dst, const ImageView& a, const ImageView& b, const Rect& area,
                        Progress& progress, float threshold) {
    return edgeMagnitudeEntryOf<T, false>(dst, a, b, area, progress, threshold);
}
template <PixelType T>
bool edgeMagnitudeInverseEntry(const ImageView& dst, const ImageView& a, const ImageView& b, const Rect& area,
                               Progress& progress, float threshold) {
    return edgeMagnitudeEntryOf<T, true>(dst, a, b, area, progress, threshold);
}

// ---------------------------------------------------------------------------
// AbsDifference: integer types in integers, floats with the sign cleared.

template <SampleType S>
inline void absDifferencePixel(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* d) {
    if constexpr (S == SampleType::U8) {
        const __m128i va = _mm_loadu_si32(a), vb = _mm_loadu_si32(b);
        _mm_storeu_si32(d, _mm_sub_epi8(_mm_max_epu8(va, vb), _mm_min_epu8(va, vb)));
    } else if constexpr (S == SampleType::F32) {
        const __m128 diff = _mm_sub_ps(Samples<S>::load(a), Samples<S>::load(b));
        Samples<S>::store(d, _mm_andnot_ps(_mm_set1_ps(-0.0f), diff));
    } else {
        __m128i va = loadWords(a), vb = loadWords(b);
#if defined(__SSE4_1__)
        storeWords(d, _mm_sub_epi16(_mm_max_epu16(va, vb), _mm_min_epu16(va, vb)));
#else
        const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
        va = _mm_add_epi16(va, bias);
        vb = _mm_add_epi16(vb, bias);
        storeWords(d, _mm_sub_epi16(_mm_max_epi16(va, vb), _mm_min_epi16(va, vb)));
#endif
    }
}

template <SampleType S>
void absDifferenceRows(const ImageView& dst, const ImageView (&s)[2], const Rect& area, Progress& progress) {
    const std::uint8_t *const a = s[0].pixels, *const b = s[1].pixels;
    const auto step = [a, b](std::int32_t, std::int32_t, std::uint8_t* d, const std::int64_t* off) {
        absDifferencePixel<S>(a + off[0], b + off[1], d);
    };
    pixelWalk<2>(dst, s, area, Samples<S>::kBytes, progress, step);
}

template <PixelType T>
bool absDifferenceEntry(const ImageView& dst, const ImageView& a, const ImageView& b, const Rect& area,
                        Progress& progress) {
    constexpr SampleType S = PixelTraits<T>::sample;
    const ImageView s[2] = {workingView(a, 0), workingView(b, 0)};
    absDifferenceRows<S>(dst, s, area, progress);
    return true;
}

// ---------------------------------------------------------------------------
// The median-of-nine network and its number domains. min(a, b) is a if a < b,
// else b; max(a, b) is a if a > b, else b: for floats the operand order below
// decides what a NaN or a signed zero gives.

struct DomainU8 {
    using V = __m128i;
    static V lo(V a, V b) { return _mm_min_epu8(a, b); }
    static V hi(V a, V b) { return _mm_max_epu8(a, b); }
};
// Unsigned 16-bit order; the SSE2 build runs it on samples biased by 0x8000.
struct DomainU16 {
    using V = __m128i;
#if defined(__SSE4_1__)
    static V lo(V a, V b) { return _mm_min_epu16(a, b); }
    static V hi(V a, V b) { return _mm_max_epu16(a, b); }
#else
    static V lo(V a, V b) { return _mm_min_epi16(a, b); }
    static V hi(V a, V b) { return _mm_max_epi16(a, b); }
#endif
};
struct DomainS16 {
    using V = __m128i;
    static V lo(V a, V b) { return _mm_min_epi16(a, b); }
    static V hi(V a, V b) { return _mm_max_epi16(a, b); }
};
struct DomainS32 {
    using V = __m128i;
#if defined(__SSE4_1__)
    static V lo(V a, V b) { return _mm_min_epi32(a, b); }
    static V hi(V a, V b) { return _mm_max_epi32(a, b); }
#else
    static V sel(V m, V a, V b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }
    static V lo(V a, V b) { return sel(_mm_cmpgt_epi32(b, a), a, b); }
    static V hi(V a, V b) { return sel(_mm_cmpgt_epi32(a, b), a, b); }
#endif
};
struct DomainF32 {
    using V = __m128;
    static V lo(V a, V b) { return _mm_min_ps(a, b); }
    static V hi(V a, V b) { return _mm_max_ps(a, b); }
};

template <class D>
inline typename D::V Median9(const typename D::V (&t)[9]) {
    using V = typename D::V;
    V mn[3], md[3], mx[3];
    for (int r = 0; r < 3; ++r) {
        const V l = t[3 * r], c = t[3 * r + 1], rt = t[3 * r + 2];
        const V lo = D::lo(c, rt), hi = D::hi(c, rt);
        mn[r] = D::lo(l, lo);
        const V s = D::hi(l, lo);
        md[r] = D::lo(s, hi);
        mx[r] = D::hi(s, hi);
    }
    V u = D::lo(md[0], md[1]);
    V w = D::hi(md[0], md[1]);
    w = D::lo(w, md[2]);
    const V m = D::hi(u, w);
    const V p = D::hi(D::hi(mn[0], mn[1]), mn[2]);
    const V q = D::lo(D::lo(mx[0], mx[1]), mx[2]);
    u = D::lo(q, m);
    w = D::hi(q, m);
    w = D::lo(w, p);
    return D::hi(u, w);
}

#if !defined(__SSE4_1__)
// The signed 32-bit network of the SSE2 build, out of line (OpsBlock.inl);
// the array is scratch afterwards.
__m128i median9S32OutOfLine(__m128i (&taps)[9]);
#endif

inline __m128i median9OfS32(__m128i (&t)[9]) {
#if defined(__SSE4_1__)
    return Median9<DomainS32>(t);
#else
    return median9S32OutOfLine(t);
#endif
}

// Tap addresses of the two median steps. Interior: fixed offsets from the
// cursor (inside the source). Clamped: each coordinate limited to the source's
// first and last column and row (lower bound first); needs a non-empty source.
inline void interiorTaps(const std::uint8_t* c, std::int64_t rowBytes, std::int64_t z, const std::uint8_t* (&t)[9]) {
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) t[3 * r + k] = c + (r - 1) * rowBytes + (k - 1) * z;
}
inline std::int64_t clampCoord(std::int64_t v, std::int64_t lo, std::int64_t hiExclusive) {
    v = v < lo ? lo : v;
    return v > hiExclusive - 1 ? hiExclusive - 1 : v;
}
inline void clampedTaps(const ImageView& s, std::int32_t x, std::int32_t y, std::int64_t z,
                        const std::uint8_t* (&t)[9]) {
    std::int64_t cx[3], cy[3];
    for (int k = 0; k < 3; ++k) {
        cx[k] = clampCoord(std::int64_t(x) + k - 1, s.bounds.x0, s.bounds.x1) - s.bounds.x0;
        cy[k] = clampCoord(std::int64_t(y) + k - 1, s.bounds.y0, s.bounds.y1) - s.bounds.y0;
    }
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) t[3 * r + k] = s.pixels + cy[r] * s.rowBytes + cx[k] * z;
}

inline bool hasPixel(const ImageView& v) { return v.bounds.x1 > v.bounds.x0 && v.bounds.y1 > v.bounds.y0; }

// The banded median walk: the interior step reads at fixed offsets, the
// border step at clamped coordinates; both hand the nine tap addresses of each
// source to pixel(taps..., dst pixel). A source without pixels leaves the
// clamped step nothing to read: such a call writes nothing.
template <int N, class Pixel>
inline void medianWalk(const ImageView& dst, const ImageView (&s)[N], const Rect& area, std::int64_t z,
                       Progress& progress, Pixel pixel) {
    for (int i = 0; i < N; ++i)
        if (!hasPixel(s[i])) return;
    struct Bases {
        const std::uint8_t* pixels[N];
        std::int64_t rowBytes[N];
    } bases;
    for (int i = 0; i < N; ++i) {
        bases.pixels[i] = s[i].pixels;
        bases.rowBytes[i] = s[i].rowBytes;
    }
    bandedWalk(
        dst, s, area, z, progress,
        [&](std::int32_t x, std::int32_t y, std::uint8_t* d) {
            const std::uint8_t* t[N][9];
            for (int i = 0; i < N; ++i) clampedTaps(s[i], x, y, z, t[i]);
            pixel(t, d);
        },
        [&pixel, bases, z](std::int32_t, std::int32_t, std::uint8_t* d, const std::int64_t* off) {
            const std::uint8_t* t[N][9];
            for (int i = 0; i < N; ++i) interiorTaps(bases.pixels[i] + off[i], bases.rowBytes[i], z, t[i]);
            pixel(t, d);
        });
}

// ---------------------------------------------------------------------------
// Median3x3.

template <SampleType S>
inline void median3x3Pixel(const std::uint8_t* const (&t)[9], std::uint8_t* d) {
    if constexpr (S == SampleType::U8) {
        __m128i v[9];
        for (int i = 0; i < 9; ++i) v[i] = _mm_loadu_si32(t[i]);
        _mm_storeu_si32(d, Median9<DomainU8>(v));
    } else if constexpr (S == SampleType::F32) {
        __m128 v[9];
        for (int i = 0; i < 9; ++i) v[i] = Samples<S>::load(t[i]);
        Samples<S>::store(d, Median9<DomainF32>(v));
    } else {
        __m128i v[9];
#if defined(__SSE4_1__)
        for (int i = 0; i < 9; ++i) v[i] = loadWords(t[i]);
        storeWords(d, Median9<DomainU16>(v));
#else
        const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
        for (int i = 0; i < 9; ++i) v[i] = _mm_add_epi16(loadWords(t[i]), bias);
        storeWords(d, _mm_add_epi16(Median9<DomainU16>(v), bias));
#endif
    }
}

template <SampleType S>
void median3x3Rows(const ImageView& dst, const ImageView (&s)[1], const Rect& area, Progress& progress) {
    medianWalk(dst, s, area, Samples<S>::kBytes, progress,
               [](const std::uint8_t* const (&t)[1][9], std::uint8_t* d) { median3x3Pixel<S>(t[0], d); });
}

template <PixelType T>
bool median3x3Entry(const ImageView& dst, const ImageView& src, const Rect& area, Progress& progress) {
    constexpr SampleType S = PixelTraits<T>::sample;
    const ImageView s[1] = {workingView(src, 1)};
    median3x3Rows<S>(dst, s, area, progress);
    return true;
}

// ---------------------------------------------------------------------------
// The fixed-point amount of the integer sharpen and difference blend: k =
// trunc(amount × 256) saturated to 16 bits, NaN 0. (Keeping the low 16 bits
// would turn an amount of 128 into −128 and invert the sharpening.)
inline std::int16_t fixedAmount(float amount) {
    const float p = amount * 256.0f;
    if (!(p == p)) return 0;
    if (p > 32767.0f) return 32767;
    if (p < -32768.0f) return -32768;
    return static_cast<std::int16_t>(static_cast<std::int32_t>(p));
}

// p = (e × k) >> 8 for four signed 16-bit e, as 32-bit lanes.
inline __m128i scaledCorrection(__m128i e16, __m128i k16) {
    const __m128i lo = _mm_mullo_epi16(e16, k16), hi = _mm_mulhi_epi16(e16, k16);
    return _mm_srai_epi32(_mm_unpacklo_epi16(lo, hi), 8);
}

// ---------------------------------------------------------------------------
// MedianSharpen.

template <SampleType S>
inline void medianSharpenPixel(const __m128i k16, float amount, const std::uint8_t* const (&t)[9], std::uint8_t* d) {
    if constexpr (S == SampleType::F32) {
        __m128 v[9];
        for (int i = 0; i < 9; ++i) v[i] = Samples<S>::load(t[i]);
        const __m128 c = v[4];
        const __m128 m = Median9<DomainF32>(v);
        const __m128 r = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(c, m), _mm_set1_ps(amount)), c);
        Samples<S>::store(d, r);
    } else if constexpr (S == SampleType::U8) {
        __m128i v[9];
        for (int i = 0; i < 9; ++i) v[i] = _mm_loadu_si32(t[i]);
        const __m128i c = widenBytes(v[4]);
        const __m128i m = widenBytes(Median9<DomainU8>(v));
        const __m128i diff = _mm_subs_epi16(c, m);
        const __m128i p32 = scaledCorrection(diff, k16);
        const __m128i out = _mm_adds_epi16(c, _mm_packs_epi32(p32, p32));
        _mm_storeu_si32(d, _mm_packus_epi16(out, out));
    } else {
        // c and m offset by 0x8000 into signed lanes: d and c + p saturate there.
        const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
        __m128i v[9];
#if defined(__SSE4_1__)
        for (int i = 0; i < 9; ++i) v[i] = loadWords(t[i]);
        const __m128i c = _mm_add_epi16(v[4], bias);
        const __m128i m = _mm_add_epi16(Median9<DomainU16>(v), bias);
#else
        for (int i = 0; i < 9; ++i) v[i] = _mm_add_epi16(loadWords(t[i]), bias);
        const __m128i c = v[4];
        const __m128i m = Median9<DomainU16>(v);
#endif
        const __m128i diff = _mm_subs_epi16(c, m);
        const __m128i p32 = scaledCorrection(diff, k16);
        __m128i out = _mm_adds_epi16(c, _mm_packs_epi32(p32, p32));
        if constexpr (S == SampleType::U15) out = _mm_min_epi16(out, _mm_setzero_si128());
        storeWords(d, _mm_add_epi16(out, bias));
    }
}

// The row driver builds the multiplier from the amount once per call.
template <SampleType S>
void medianSharpenRows(const ImageView& dst, const ImageView (&s)[1], const Rect& area, const float* amountIn,
                       Progress& progress) {
    const float amount = *amountIn;
    const __m128i k16 = _mm_set1_epi16(fixedAmount(amount));
    medianWalk(dst, s, area, Samples<S>::kBytes, progress,
               [&](const std::uint8_t* const (&t)[1][9], std::uint8_t* d) {
                   medianSharpenPixel<S>(k16, amount, t[0], d);
               });
}

template <PixelType T>
bool medianSharpenEntry(const ImageView& dst, const ImageView& src, const Rect& area, Progress& progress,
                        float amount) {
    constexpr SampleType S = PixelTraits<T>::sample;
    const ImageView s[1] = {workingView(src, 1)};
    medianSharpenRows<S>(dst, s, area, &amount, progress);
    return true;
}

// ---------------------------------------------------------------------------
// MedianDifferenceBlend.

template <SampleType S>
inline void medianDifferenceBlendPixel(const __m128i k16, float amount, const std::uint8_t* const (&t)[2][9],
                                       std::uint8_t* d) {
    if constexpr (S == SampleType::F32) {
        __m128 v[9];
        for (int i = 0; i < 9; ++i) v[i] = _mm_sub_ps(Samples<S>::load(t[0][i]), Samples<S>::load(t[1][i]));
        const __m128 d0 = v[4];
        const __m128 b = Samples<S>::load(t[1][4]);
        const __m128 m = Median9<DomainF32>(v);
        Samples<S>::store(d, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(d0, m), _mm_set1_ps(amount)), b));
    } else if constexpr (S == SampleType::U8) {
        __m128i v[9];
        for (int i = 0; i < 9; ++i)
            v[i] = _mm_sub_epi16(widenBytes(_mm_loadu_si32(t[0][i])),
                                 widenBytes(_mm_loadu_si32(t[1][i])));
        const __m128i d0 = v[4];
        const __m128i m = Median9<DomainS16>(v);
        const __m128i p32 = scaledCorrection(_mm_subs_epi16(d0, m), k16);
        const __m128i b32 = _mm_unpacklo_epi16(widenBytes(_mm_loadu_si32(t[1][4])), _mm_setzero_si128());
        const __m128i out = _mm_packs_epi32(_mm_add_epi32(b32, p32), _mm_setzero_si128());
        _mm_storeu_si32(d, _mm_packus_epi16(out, out));
    } else {
        __m128i v[9];
        for (int i = 0; i < 9; ++i)
            v[i] = _mm_sub_epi32(widenWords(loadWords(t[0][i])), widenWords(loadWords(t[1][i])));
        const __m128i d0 = v[4];  // v is scratch after the SSE2 network
        const __m128i m = median9OfS32(v);
        const __m128i e32 = _mm_sub_epi32(d0, m);
        const __m128i p32 = scaledCorrection(_mm_packs_epi32(e32, e32), k16);
        const __m128i b32 = widenWords(loadWords(t[1][4]));
#if defined(__SSE4_1__)
        __m128i out = _mm_packus_epi32(_mm_add_epi32(b32, p32), _mm_setzero_si128());
        if constexpr (S == SampleType::U15) out = _mm_min_epu16(out, _mm_set1_epi16(static_cast<short>(0x8000)));
        storeWords(d, out);
#else
        const __m128i biased = _mm_add_epi32(_mm_sub_epi32(b32, _mm_set1_epi32(32768)), p32);
        __m128i out = _mm_packs_epi32(biased, biased);
        if constexpr (S == SampleType::U15) out = _mm_min_epi16(out, _mm_setzero_si128());
        storeWords(d, _mm_add_epi16(out, _mm_set1_epi16(static_cast<short>(0x8000))));
#endif
    }
}

template <SampleType S>
void medianDifferenceBlendRows(const ImageView& dst, const ImageView (&s)[2], const Rect& area,
                               const float* amountIn, Progress& progress) {
    const float amount = *amountIn;
    const __m128i k16 = _mm_set1_epi16(fixedAmount(amount));
    medianWalk(dst, s, area, Samples<S>::kBytes, progress,
               [&](const std::uint8_t* const (&t)[2][9], std::uint8_t* d) {
                   medianDifferenceBlendPixel<S>(k16, amount, t, d);
               });
}

template <SampleType S>
void medianDifferenceBlendSetup(const ImageView& dst, const ImageView& a, const ImageView& b, const Rect& area,
                                Progress& progress, float amount) {
    const ImageView s[2] = {workingView(a, 1), workingView(b, 1)};
    medianDifferenceBlendRows<S>(dst, s, area, &amount, progress);
}

template <PixelType T>
bool medianDifferenceBlendEntry(const ImageView& dst, const ImageView& a, const ImageView& b, const Rect& area,
                                Progress& progress, float amount) {
    constexpr SampleType S = PixelTraits<T>::sample;
    medianDifferenceBlendSetup<S>(dst, a, b, area, progress, amount);
    return true;
}

// ---------------------------------------------------------------------------
// ClampedRatioGain.

struct alignas(16) ClampedRatioGainParams {
    __m128 amount;
    __m128 complement;
};

template <SampleType S>
inline void clampedRatioGainPixel(const ClampedRatioGainParams& p, const std::uint8_t* a, const std::uint8_t* b,
                                  const std::uint8_t* c, std::uint8_t* d) {
    // max/min operand order: a NaN B gives the floor, a NaN C gives NaN.
    const __m128 bf = _mm_max_ps(Samples<S>::load(b), _mm_set1_ps(0.001f));
    const __m128 m = _mm_min_ps(bf, Samples<S>::load(c));
    __m128 r = _mm_div_ps(m, bf);
    r = _mm_mul_ps(r, p.amount);
    r = _mm_add_ps(r, p.complement);
    Samples<S>::store(d, _mm_mul_ps(r, Samples<S>::load(a)));
}

template <SampleType S>
void clampedRatioGainRows(const ImageView& dst, const ImageView (&s)[3], const Rect& area,
                          const ClampedRatioGainParams& p, Progress& progress) {
    const ClampedRatioGainParams q = p;
    const std::uint8_t *const a = s[0].pixels, *const b = s[1].pixels, *const c = s[2].pixels;
    const auto step = [&q, a, b, c](std::int32_t, std::int32_t, std::uint8_t* d, const std::int64_t* off) {
        clampedRatioGainPixel<S>(q, a + off[0], b + off[1], c + off[2], d);
    };
    pixelWalk<3>(dst, s, area, Samples<S>::kBytes, progress, step);
}

template <PixelType T>
bool clampedRatioGainEntry(const ImageView& dst, const ImageView& a, const ImageView& b, const ImageView& c,
                           const Rect& area, Progress& progress, float x) {
    constexpr SampleType S = PixelTraits<T>::sample;
    const ImageView s[3] = {workingView(a, 0), workingView(b, 0), workingView(c, 0)};
    ClampedRatioGainParams p;
    p.amount = _mm_set1_ps(x);
    p.complement = _mm_set1_ps(1.0f - x);
    clampedRatioGainRows<S>(dst, s, area, p, progress);
    return true;
}

// ---------------------------------------------------------------------------
// Explicit instantiation of one pixel type's entries (and with them their
// kernels), in that type's unit of the build.

#define OV_OPS_ENTRIES_COMMON(HOW, TYPE)                                                                           \
    HOW bool linearGradientEntry<PixelType::TYPE>(const ImageView&, const Rect&, Progress&, const float*,          \
                                                   const float*, const float*);                                     \
    HOW bool radialGradientEntry<PixelType::TYPE>(const ImageView&, const Rect&, Progress&, const float*,          \
                                                   const float*, float, float, float);                              \
    HOW bool gradientMapEntry<PixelType::TYPE>(const ImageView&, const ImageView&, const Rect&, Progress&,         \
                                                const float*, const float*);                                        \
    HOW bool edgeMagnitudeEntry<PixelType::TYPE>(const ImageView&, const ImageView&, const ImageView&, const Rect&, \
                                                  Progress&, float);                                                \
    HOW bool edgeMagnitudeInverseEntry<PixelType::TYPE>(const ImageView&, const ImageView&, const ImageView&,       \
                                                         const Rect&, Progress&, float);                            \
    HOW bool absDifferenceEntry<PixelType::TYPE>(const ImageView&, const ImageView&, const ImageView&, const Rect&, \
                                                  Progress&);                                                       \
    HOW bool median3x3Entry<PixelType::TYPE>(const ImageView&, const ImageView&, const Rect&, Progress&);          \
    HOW bool medianSharpenEntry<PixelType::TYPE>(const ImageView&, const ImageView&, const Rect&, Progress&, float); \
    HOW bool medianDifferenceBlendEntry<PixelType::TYPE>(const ImageView&, const ImageView&, const ImageView&,      \
                                                          const Rect&, Progress&, float);                           \
    HOW bool clampedRatioGainEntry<PixelType::TYPE>(const ImageView&, const ImageView&, const ImageView&,           \
                                                     const ImageView&, const Rect&, Progress&, float);

// HOW is `template` in the type's own unit and `extern template` in the unit
// of the entry blocks, which only takes the entries' addresses.
#if defined(__SSE4_1__)
#define OV_OPS_ENTRIES(HOW, TYPE) OV_OPS_ENTRIES_COMMON(HOW, TYPE)
#else
#define OV_OPS_ENTRIES(HOW, TYPE)   \
    OV_OPS_ENTRIES_COMMON(HOW, TYPE) \
    HOW bool solidFillEntry<PixelType::TYPE>(const ImageView&, const Rect&, Progress&, const float*);
#endif
