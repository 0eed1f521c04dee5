// The nine LCh colour-range operations, written once for the SSE2, SSSE3 and
// SSE4.1 builds. Included inside the build's namespace (OV::Image::sse2,
// ::ssse3, ::sse41) by per-build files compiled with only that build's flag,
// after <cstdint>, <cstring>, the intrinsic headers and LCh.h. The builds
// differ only in small policies chosen by the flag's macros: the 8-bit
// transpose (interleaves in SSE2, one byte shuffle above), widening, the lane
// select, and the 16-bit stores (unsigned pack in SSE4.1; offset by 32768 and
// a signed pack below, which rounds fl(v * 65535) - 32768 and so can differ
// from SSE4.1 by one unit near half-integers below 16384).

#if defined(__SSE4_1__)
inline constexpr IsaLevel kLChBuild = IsaLevel::SSE4_1;
#elif defined(__SSSE3__)
inline constexpr IsaLevel kLChBuild = IsaLevel::SSSE3;
#else
inline constexpr IsaLevel kLChBuild = IsaLevel::SSE2;
#endif

#include "image/color/VectorMath.inl"
#include "image/color/LChMath.inl"
#include "image/color/LChEntryDecls.inl"

enum class LChOp : int { Mix, Mask, Matte, MixInverse, MaskInverse, MatteInverse, Adjust, AdjustInverse, LChAdjust };

constexpr bool lchInverse(LChOp op) {
    return op == LChOp::MixInverse || op == LChOp::MaskInverse || op == LChOp::MatteInverse ||
           op == LChOp::AdjustInverse;
}
constexpr bool lchAdjusts(LChOp op) { return op == LChOp::Adjust || op == LChOp::AdjustInverse; }
constexpr bool lchMixes(LChOp op) { return op == LChOp::Mix || op == LChOp::MixInverse || lchAdjusts(op); }

// ---- Samples of one pixel (1-pixel steps): raw values, unaligned access ----

template <SampleType S>
inline float lchRawSample(const std::uint8_t* px, int index) {
    if constexpr (S == SampleType::U8) {
        return static_cast<float>(px[index]);
    } else if constexpr (S == SampleType::F32) {
        float v;
        std::memcpy(&v, px + 4 * index, 4);
        return v;
    } else {
        std::uint16_t v;
        std::memcpy(&v, px + 2 * index, 2);
        return static_cast<float>(v);
    }
}

// Truncation toward zero into 0..limit; NaN and values below 0 give 0 and
// values above the limit give the limit. F32 stores the value as it is.
template <SampleType S>
inline void lchStoreSample(std::uint8_t* px, int index, float v, float limit) {
    if constexpr (S == SampleType::F32) {
        std::memcpy(px + 4 * index, &v, 4);
    } else {
        const float c = !(v > 0.0f) ? 0.0f : v > limit ? limit : v;
        if constexpr (S == SampleType::U8) {
            px[index] = static_cast<std::uint8_t>(static_cast<std::int32_t>(c));
        } else {
            const std::uint16_t s = static_cast<std::uint16_t>(static_cast<std::int32_t>(c));
            std::memcpy(px + 2 * index, &s, 2);
        }
    }
}

// The largest value a 1-pixel mix may store: the sample type's range (U15
// samples above 32768 pass through a mix unchanged).
template <SampleType S>
inline constexpr float kLChMixLimit = S == SampleType::U8 ? 255.0f : 65535.0f;
// The largest alpha LChAdjust's 1-pixel step copies: the sample type's range
// as well (a U15 alpha above 32768 is copied unchanged, not clamped to 32768).
template <SampleType S>
inline constexpr float kLChAlphaCopyLimit = S == SampleType::U8 ? 255.0f : 65535.0f;

// A colour sample normalised as the 1-pixel steps do it: a division for U8
// and U16, an exact scaling for U15.
template <SampleType S>
inline float lchNormalise(float raw) {
    if constexpr (S == SampleType::U8) return raw / 255.0f;
    else if constexpr (S == SampleType::U15) return raw * 0x1p-15f;
    else if constexpr (S == SampleType::U16) return raw / 65535.0f;
    else return raw;
}

template <PixelType T>
inline float rangeWeightPixel(const RangeKernelParams* params, const std::uint8_t* px) {
    using Px = PixelTraits<T>;
    float L, C, H;
    SrgbToLch(&L, &C, &H, lchNormalise<Px::sample>(lchRawSample<Px::sample>(px, Px::r)),
              lchNormalise<Px::sample>(lchRawSample<Px::sample>(px, Px::g)),
              lchNormalise<Px::sample>(lchRawSample<Px::sample>(px, Px::b)));
    alignas(16) float lch[4] = {H, C, L, 0.0f};
    return rangeWeight1(params, lch);
}

template <PixelType T>
inline float rangeWeightInversePixel(const RangeKernelParams* params, const std::uint8_t* px) {
    return 1.0f - rangeWeightPixel<T>(params, px);
}

inline bool lchIdentity(float hueShift, float chromaFactor, float lightnessFactor) {
    return hueShift == 0.0f && chromaFactor == 1.0f && lightnessFactor == 1.0f;
}

// ---- Four pixels <-> four planes (plane k = sample k, lane i = pixel i) ----

#if defined(__SSSE3__)
// Transpose of a 4 x 4 byte matrix, its own inverse.
alignas(16) inline constexpr std::uint8_t kLChByteTranspose[16] = {0, 4, 8, 12, 1, 5, 9, 13,
                                                                   2, 6, 10, 14, 3, 7, 11, 15};
inline __m128i lchByteTranspose(__m128i v) {
    return _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(kLChByteTranspose)));
}
#endif

// Words of pixels 0-1 and 2-3 to channels 0-1 and 2-3; its own inverse.
inline void lchTransposeWords(__m128i& a, __m128i& b) {
    const __m128i lo = _mm_unpacklo_epi16(a, b);
    const __m128i hi = _mm_unpackhi_epi16(a, b);
    a = _mm_unpacklo_epi16(lo, hi);
    b = _mm_unpackhi_epi16(lo, hi);
}

template <bool Aligned>
inline __m128i lchLoadSi(const std::uint8_t* p) {
    if constexpr (Aligned) return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    else return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
template <bool Aligned>
inline __m128 lchLoadPs(const std::uint8_t* p) {
    if constexpr (Aligned) return _mm_load_ps(reinterpret_cast<const float*>(p));
    else return _mm_loadu_ps(reinterpret_cast<const float*>(p));
}

template <SampleType S>
inline constexpr float kLChLoadFactor = S == SampleType::U8    ? 0x1.010102p-8f   // 1/255 in single precision
                                        : S == SampleType::U16 ? 0x1.0001p-16f    // 1/65535 in single precision
                                                               : 0x1p-15f;

template <SampleType S, bool Aligned>
inline void lchLoadQuad(const std::uint8_t* src, __m128 (&pl)[4]) {
    [[maybe_unused]] const __m128i z = _mm_setzero_si128();
    if constexpr (S == SampleType::F32) {
        __m128 p0 = lchLoadPs<Aligned>(src), p1 = lchLoadPs<Aligned>(src + 16);
        __m128 p2 = lchLoadPs<Aligned>(src + 32), p3 = lchLoadPs<Aligned>(src + 48);
        _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
        pl[0] = p0;
        pl[1] = p1;
        pl[2] = p2;
        pl[3] = p3;
    } else {
        __m128i q[4];
        if constexpr (S == SampleType::U8) {
            __m128i v = lchLoadSi<Aligned>(src);
#if defined(__SSSE3__)
            v = lchByteTranspose(v);
#if defined(__SSE4_1__)
            q[0] = _mm_cvtepu8_epi32(v);
            q[1] = _mm_cvtepu8_epi32(_mm_srli_si128(v, 4));
            q[2] = _mm_cvtepu8_epi32(_mm_srli_si128(v, 8));
            q[3] = _mm_cvtepu8_epi32(_mm_srli_si128(v, 12));
#else
            const __m128i c01 = _mm_unpacklo_epi8(v, z), c23 = _mm_unpackhi_epi8(v, z);
            q[0] = _mm_unpacklo_epi16(c01, z);
            q[1] = _mm_unpackhi_epi16(c01, z);
            q[2] = _mm_unpacklo_epi16(c23, z);
            q[3] = _mm_unpackhi_epi16(c23, z);
#endif
#else
            __m128i c01 = _mm_unpacklo_epi8(v, z), c23 = _mm_unpackhi_epi8(v, z);
            lchTransposeWords(c01, c23);
            q[0] = _mm_unpacklo_epi16(c01, z);
            q[1] = _mm_unpackhi_epi16(c01, z);
            q[2] = _mm_unpacklo_epi16(c23, z);
            q[3] = _mm_unpackhi_epi16(c23, z);
#endif
        } else {
            __m128i c01 = lchLoadSi<Aligned>(src), c23 = lchLoadSi<Aligned>(src + 16);
            lchTransposeWords(c01, c23);
#if defined(__SSE4_1__)
            q[0] = _mm_cvtepu16_epi32(c01);
            q[1] = _mm_cvtepu16_epi32(_mm_srli_si128(c01, 8));
            q[2] = _mm_cvtepu16_epi32(c23);
            q[3] = _mm_cvtepu16_epi32(_mm_srli_si128(c23, 8));
#else
            q[0] = _mm_unpacklo_epi16(c01, z);
            q[1] = _mm_unpackhi_epi16(c01, z);
            q[2] = _mm_unpacklo_epi16(c23, z);
            q[3] = _mm_unpackhi_epi16(c23, z);
#endif
        }
        const __m128 k = _mm_set1_ps(kLChLoadFactor<S>);
        for (int c = 0; c < 4; ++c) pl[c] = _mm_mul_ps(_mm_cvtepi32_ps(q[c]), k);
    }
}

// Planes back to samples, to nearest (ties to even), saturated. Each value is
// limited from above in float first, the constant as first operand of min so
// that NaN stays NaN and converts to INT32_MIN, which the packs turn into 0:
// a white-hot value stores full scale, never 0.
template <SampleType S>
inline void lchStoreQuad(std::uint8_t* dst, const __m128 (&pl)[4]) {
    if constexpr (S == SampleType::F32) {
        __m128 p0 = pl[0], p1 = pl[1], p2 = pl[2], p3 = pl[3];
        _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
        _mm_store_ps(reinterpret_cast<float*>(dst), p0);
        _mm_store_ps(reinterpret_cast<float*>(dst + 16), p1);
        _mm_store_ps(reinterpret_cast<float*>(dst + 32), p2);
        _mm_store_ps(reinterpret_cast<float*>(dst + 48), p3);
    } else if constexpr (S == SampleType::U8) {
        const __m128 unit = _mm_set1_ps(255.0f);
        __m128i q[4];
        for (int c = 0; c < 4; ++c) q[c] = _mm_cvtps_epi32(_mm_min_ps(unit, _mm_mul_ps(pl[c], unit)));
        __m128i c01 = _mm_packs_epi32(q[0], q[1]), c23 = _mm_packs_epi32(q[2], q[3]);
#if defined(__SSSE3__)
        const __m128i v = lchByteTranspose(_mm_packus_epi16(c01, c23));
#else
        lchTransposeWords(c01, c23);
        const __m128i v = _mm_packus_epi16(c01, c23);
#endif
        _mm_store_si128(reinterpret_cast<__m128i*>(dst), v);
    } else {
        constexpr float kUnit = S == SampleType::U15 ? 32768.0f : 65535.0f;
        const __m128 unit = _mm_set1_ps(kUnit);
        __m128i q[4];
        __m128i c01, c23;
#if defined(__SSE4_1__)
        for (int c = 0; c < 4; ++c) q[c] = _mm_cvtps_epi32(_mm_min_ps(unit, _mm_mul_ps(pl[c], unit)));
        c01 = _mm_packus_epi32(q[0], q[1]);
        c23 = _mm_packus_epi32(q[2], q[3]);
#else
        const __m128 half = _mm_set1_ps(32768.0f);
        const __m128 limit = _mm_set1_ps(S == SampleType::U15 ? 0.0f : 32767.0f);
        for (int c = 0; c < 4; ++c)
            q[c] = _mm_cvtps_epi32(_mm_min_ps(limit, _mm_sub_ps(_mm_mul_ps(pl[c], unit), half)));
        const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
        c01 = _mm_add_epi16(_mm_packs_epi32(q[0], q[1]), bias);
        c23 = _mm_add_epi16(_mm_packs_epi32(q[2], q[3]), bias);
#endif
        lchTransposeWords(c01, c23);
        _mm_store_si128(reinterpret_cast<__m128i*>(dst), c01);
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + 16), c23);
    }
}

// ---- Cores and steps ----

// Mixes the first planes toward the second by w (alpha included).
inline void lchMixPlanes(__m128 (&a)[4], const __m128 (&b)[4], __m128 w) {
    for (int k = 0; k < 4; ++k) a[k] = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(b[k], a[k]), w), a[k]);
}

// LChAdjust on four pixels' planes, in place on R, G, B.
template <PixelType T>
inline void lchAdjustQuadCore(const LChAdjustParams& p, __m128 (&pl)[4]) {
    using Px = PixelTraits<T>;
    if (lchIdentity(p.hueShift, p.chromaFactor, p.lightnessFactor)) return;
    __m128 L, a, b;
    SrgbToLab4(L, a, b, pl[Px::r], pl[Px::g], pl[Px::b]);
    const __m128 c = _mm_set1_ps(p.directRow[1]), ms = _mm_set1_ps(p.crossRow[1]), s = _mm_set1_ps(p.crossRow[2]);
    const __m128 L2 = _mm_mul_ps(_mm_set1_ps(p.lightnessFactor), L);
    const __m128 a2 = _mm_add_ps(_mm_mul_ps(c, a), _mm_mul_ps(ms, b));
    const __m128 b2 = _mm_add_ps(_mm_mul_ps(s, a), _mm_mul_ps(c, b));
    LabToSrgb4(pl[Px::r], pl[Px::g], pl[Px::b], L2, a2, b2);
}

// The 4-lane core of the two-source operations: w (or 1 - w) from the second
// planes, then the operation's result in the first planes.
template <LChOp Op, PixelType T>
inline void lchRangeQuadCore(const RangeKernelParams& p, __m128 (&a)[4], __m128 (&b)[4]) {
    using Px = PixelTraits<T>;
    __m128 L, C, H;
    SrgbToLch4(L, C, H, b[Px::r], b[Px::g], b[Px::b]);
    __m128 w = RangeWeight4(&p, H, C, L);
    const __m128 one = _mm_set1_ps(1.0f);
    if constexpr (lchInverse(Op)) w = _mm_sub_ps(one, w);
    if constexpr (Op == LChOp::Mask || Op == LChOp::MaskInverse) {
        for (int k = 0; k < 4; ++k) a[k] = w;
    } else if constexpr (Op == LChOp::Matte || Op == LChOp::MatteInverse) {
        a[Px::r] = a[Px::g] = a[Px::b] = w;
        a[Px::a] = one;  // full alpha on every path
    } else {
        if constexpr (lchAdjusts(Op)) {
            if (!lchIdentity(p.hueShift, p.chromaFactor, p.lightnessFactor)) {
                LchToSrgb4(b[Px::r], b[Px::g], b[Px::b], _mm_mul_ps(L, _mm_set1_ps(p.lightnessFactor)),
                           _mm_mul_ps(C, _mm_set1_ps(p.chromaFactor)), _mm_add_ps(H, _mm_set1_ps(p.hueShift)));
                if constexpr (Px::sample != SampleType::F32) {
                    // Integer types take the adjusted colour clamped to the
                    // sample range, as the 1-pixel step does (NaN -> 0).
                    const __m128 zero = _mm_setzero_ps();
                    b[Px::r] = _mm_max_ps(_mm_min_ps(one, b[Px::r]), zero);
                    b[Px::g] = _mm_max_ps(_mm_min_ps(one, b[Px::g]), zero);
                    b[Px::b] = _mm_max_ps(_mm_min_ps(one, b[Px::b]), zero);
                }
            }
        }
        lchMixPlanes(a, b, w);
    }
}

// Four pixels at a 16-byte aligned destination; Aligned: both source
// pointers are 16-byte aligned too.
template <LChOp Op, PixelType T, bool Aligned, class P>
inline void lchQuad(const P& p, std::uint8_t* dst, const std::uint8_t* first, const std::uint8_t* second) {
    constexpr SampleType S = PixelTraits<T>::sample;
    __m128 a[4];
    if constexpr (Op == LChOp::LChAdjust) {
        lchLoadQuad<S, Aligned>(first, a);
        lchAdjustQuadCore<T>(p, a);
    } else {
        __m128 b[4];
        if constexpr (lchMixes(Op)) lchLoadQuad<S, Aligned>(first, a);
        lchLoadQuad<S, Aligned>(second, b);
        lchRangeQuadCore<Op, T>(p, a, b);
    }
    lchStoreQuad<S>(dst, a);
}

// One pixel. Every source sample is read before the destination is written,
// so the destination may be either source (in place).
template <LChOp Op, PixelType T, class P>
inline void lchPixel(const P& p, std::uint8_t* dst, const std::uint8_t* first, const std::uint8_t* second) {
    using Px = PixelTraits<T>;
    constexpr SampleType S = Px::sample;
    constexpr float full = Px::unit;
    if constexpr (Op == LChOp::LChAdjust) {
        float raw[4];
        for (int k = 0; k < 4; ++k) raw[k] = lchRawSample<S>(first, k);
        const float R = lchNormalise<S>(raw[Px::r]), G = lchNormalise<S>(raw[Px::g]), B = lchNormalise<S>(raw[Px::b]);
        float rgb[3] = {R, G, B};
        if (!lchIdentity(p.hueShift, p.chromaFactor, p.lightnessFactor)) {
            float L, a, b;
            SrgbToLab(&L, &a, &b, R, G, B);
            const float L2 = L * p.directRow[0] + L * p.crossRow[0];
            const float a2 = a * p.directRow[1] + b * p.crossRow[1];
            const float b2 = b * p.directRow[2] + a * p.crossRow[2];
            LabToSrgb(&rgb[0], &rgb[1], &rgb[2], L2, a2, b2);
        }
        lchStoreSample<S>(dst, Px::a, raw[Px::a], kLChAlphaCopyLimit<S>);
        lchStoreSample<S>(dst, Px::r, rgb[0] * full, full);
        lchStoreSample<S>(dst, Px::g, rgb[1] * full, full);
        lchStoreSample<S>(dst, Px::b, rgb[2] * full, full);
    } else if constexpr (Op == LChOp::Mask || Op == LChOp::MaskInverse || Op == LChOp::Matte ||
                         Op == LChOp::MatteInverse) {
        const float w = lchInverse(Op) ? rangeWeightInversePixel<T>(&p, second) : rangeWeightPixel<T>(&p, second);
        const float value = S == SampleType::F32 ? w : w * full;
        lchStoreSample<S>(dst, Px::r, value, full);
        lchStoreSample<S>(dst, Px::g, value, full);
        lchStoreSample<S>(dst, Px::b, value, full);
        const bool matte = Op == LChOp::Matte || Op == LChOp::MatteInverse;
        lchStoreSample<S>(dst, Px::a, matte ? full : value, full);
    } else {
        float f[4], s[4];
        for (int k = 0; k < 4; ++k) {
            f[k] = lchRawSample<S>(first, k);
            s[k] = lchRawSample<S>(second, k);
        }
        float w;
        if constexpr (lchAdjusts(Op)) {
            const float R = lchNormalise<S>(s[Px::r]), G = lchNormalise<S>(s[Px::g]), B = lchNormalise<S>(s[Px::b]);
            float L, C, H;
            SrgbToLch(&L, &C, &H, R, G, B);
            float rgb[3] = {R, G, B};
            if (!lchIdentity(p.hueShift, p.chromaFactor, p.lightnessFactor))
                LchToSrgb(&rgb[0], &rgb[1], &rgb[2], L * p.lightnessFactor, C * p.chromaFactor, H + p.hueShift);
            const int idx[3] = {Px::r, Px::g, Px::b};
            for (int c = 0; c < 3; ++c) {
                if constexpr (S == SampleType::F32) {
                    s[idx[c]] = rgb[c];
                } else {
                    const float t = rgb[c] * full;
                    const float q = !(t > 0.0f) ? 0.0f : t > full ? full : t;
                    s[idx[c]] = static_cast<float>(static_cast<std::int32_t>(q));
                }
            }
            alignas(16) float lch[4] = {H, C, L, 0.0f};
            w = rangeWeight1(&p, lch);
            if constexpr (lchInverse(Op)) w = 1.0f - w;
        } else {
            w = lchInverse(Op) ? rangeWeightInversePixel<T>(&p, second) : rangeWeightPixel<T>(&p, second);
        }
        for (int k = 0; k < 4; ++k) lchStoreSample<S>(dst, k, (s[k] - f[k]) * w + f[k], kLChMixLimit<S>);
    }
}

// ---- Row driver ----

struct LChSource {
    Rect bounds;
    const std::uint8_t* pixels;
    std::int64_t rowBytes;
};

inline LChSource lchSourceOf(const ImageView& v) {
    LChSource s{v.bounds, v.pixels, v.rowBytes};
    if (s.pixels == nullptr) s.bounds = kEmptyRect;  // every position reads the zero pixel
    return s;
}

inline bool lchAligned16(std::uintptr_t address) { return (address & 15u) == 0; }

// Walks the area row by row: the interior (inside every source) in groups of
// four once the destination pointer is 16-byte aligned, every other pixel one
// by one. The area is first clipped to the destination; a 1-pixel step reads
// the all-zero pixel for a source position outside that source's bounds.
// Offsets are 64-bit and become pointers only inside a buffer.
template <LChOp Op, PixelType T, class P>
void lchRows(const ImageView& dstView, const ImageView* const* sourceViews, int sourceCount, const Rect& areaIn,
             const P& paramsIn, Progress& progress) {
    constexpr std::int64_t z = static_cast<std::int64_t>(PixelTraits<T>::size);
    alignas(16) static constexpr std::uint8_t zeroPixel[16] = {};
    const P params = paramsIn;
    Rect area = areaIn;
    intersectRect(area, dstView.pixels != nullptr ? dstView.bounds : kEmptyRect);
    if (area.y1 <= area.y0) return;

    LChSource src[2] = {};
    ImageView zeroMargins[2];
    Rect interior = area;
    for (int i = 0; i < sourceCount; ++i) {
        src[i] = lchSourceOf(*sourceViews[i]);
        zeroMargins[i] = ImageView{};
        zeroMargins[i].bounds = src[i].bounds;
        intersectRect(interior, interiorRegionOf(zeroMargins[i], area));
    }
    const bool hasInterior = interior.x1 > interior.x0 && interior.y1 > interior.y0;
    const std::int64_t rows = std::int64_t(area.y1) - area.y0;
    const std::int64_t ax0 = area.x0, ax1 = area.x1;
    std::uint8_t* const dstPixels = dstView.pixels;

    for (std::int64_t y = area.y0; y < area.y1; ++y) {
        std::int64_t dOff = (y - dstView.bounds.y0) * dstView.rowBytes + (ax0 - dstView.bounds.x0) * z;
        bool rowInside[2] = {false, false};
        std::int64_t rowOff[2] = {0, 0};
        for (int i = 0; i < sourceCount; ++i) {
            rowInside[i] = y >= src[i].bounds.y0 && y < src[i].bounds.y1;
            if (rowInside[i]) rowOff[i] = (y - src[i].bounds.y0) * src[i].rowBytes;
        }
        auto at = [&](int i, std::int64_t x) -> const std::uint8_t* {
            if (i >= sourceCount) return nullptr;
            if (!rowInside[i] || x < src[i].bounds.x0 || x >= src[i].bounds.x1) return zeroPixel;
            return src[i].pixels + rowOff[i] + (x - src[i].bounds.x0) * z;
        };
        std::int64_t x = ax0;
        auto pixelStep = [&] {
            lchPixel<Op, T>(params, dstPixels + dOff, at(0, x), at(1, x));
            dOff += z;
            ++x;
        };
        if (hasInterior && y >= interior.y0 && y < interior.y1) {
            while (x < interior.x0) pixelStep();
            while (x < ax1 && !lchAligned16(reinterpret_cast<std::uintptr_t>(dstPixels) + std::uint64_t(dOff)))
                pixelStep();
            if (x + 3 < interior.x1) {
                bool aligned = true;
                for (int i = 0; i < sourceCount; ++i)
                    aligned = aligned && lchAligned16(reinterpret_cast<std::uintptr_t>(at(i, x)));
                if (aligned) {
                    for (; x + 3 < interior.x1; x += 4, dOff += 4 * z)
                        lchQuad<Op, T, true>(params, dstPixels + dOff, at(0, x), at(1, x));
                } else {
                    for (; x + 3 < interior.x1; x += 4, dOff += 4 * z)
                        lchQuad<Op, T, false>(params, dstPixels + dOff, at(0, x), at(1, x));
                }
            }
        }
        while (x < ax1) pixelStep();
        reportRow(progress, y - area.y0, rows);
    }
}

// ---- Setups and entries ----

inline ImageView lchZeroMargins(const ImageView& v) {
    ImageView c = v;
    c.marginLeft = c.marginTop = c.marginRight = c.marginBottom = 0;
    return c;
}

template <LChOp Op, PixelType T>
inline bool lchRangeEntry(const ImageView& dst, const ImageView& first, const ImageView& second, const Rect& area,
                          Progress& progress, const RangeKernelParams& params) {
    const ImageView a = lchZeroMargins(first), b = lchZeroMargins(second);
    const ImageView* views[2] = {&a, &b};
    lchRows<Op, T>(dst, views, 2, area, params, progress);
    return true;
}

template <PixelType T>
bool rangeMixEntry(const ImageView& dst, const ImageView& first, const ImageView& second, const Rect& area,
                   Progress& progress, const LChRange& range) {
    return lchRangeEntry<LChOp::Mix, T>(dst, first, second, area, progress, makeRangeKernelParams(range));
}
template <PixelType T>
bool rangeMaskEntry(const ImageView& dst, const ImageView& first, const ImageView& second, const Rect& area,
                    Progress& progress, const LChRange& range) {
    return lchRangeEntry<LChOp::Mask, T>(dst, first, second, area, progress, makeRangeKernelParams(range));
}
template <PixelType T>
bool rangeMatteEntry(const ImageView& dst, const ImageView& first, const ImageView& second, const Rect& area,
                     Progress& progress, const LChRange& range) {
    return lchRangeEntry<LChOp::Matte, T>(dst, first, second, area, progress, makeRangeKernelParams(range));
}
template <PixelType T>
bool rangeMixInverseEntry(const ImageView& dst, const ImageView& first, const ImageView& second, const Rect& area,
                          Progress& progress, const LChRange& range) {
    return lchRangeEntry<LChOp::MixInverse, T>(dst, first, second, area, progress, makeRangeKernelParams(range));
}
template <PixelType T>
bool rangeMaskInverseEntry(const ImageView& dst, const ImageView& first, const ImageView& second, const Rect& area,
                           Progress& progress, const LChRange& range) {
    return lchRangeEntry<LChOp::MaskInverse, T>(dst, first, second, area, progress, makeRangeKernelParams(range));
}
template <PixelType T>
bool rangeMatteInverseEntry(const ImageView& dst, const ImageView& first, const ImageView& second,
                            const Rect& area, Progress& progress, const LChRange& range) {
    return lchRangeEntry<LChOp::MatteInverse, T>(dst, first, second, area, progress, makeRangeKernelParams(range));
}
template <PixelType T>
bool rangeLChAdjustEntry(const ImageView& dst, const ImageView& first, const ImageView& second, const Rect& area,
                         Progress& progress, const LChRange& range, float hueShift, float chromaFactor,
                         float lightnessFactor) {
    return lchRangeEntry<LChOp::Adjust, T>(dst, first, second, area, progress,
                                           makeRangeKernelParams(range, hueShift, chromaFactor, lightnessFactor));
}
template <PixelType T>
bool rangeLChAdjustInverseEntry(const ImageView& dst, const ImageView& first, const ImageView& second,
                                const Rect& area, Progress& progress, const LChRange& range, float hueShift,
                                float chromaFactor, float lightnessFactor) {
    return lchRangeEntry<LChOp::AdjustInverse, T>(
        dst, first, second, area, progress, makeRangeKernelParams(range, hueShift, chromaFactor, lightnessFactor));
}
template <PixelType T>
bool lchAdjustEntry(const ImageView& dst, const ImageView& src, const Rect& area, Progress& progress,
                    float hueShift, float chromaFactor, float lightnessFactor) {
    const ImageView a = lchZeroMargins(src);
    const ImageView* views[1] = {&a};
    lchRows<LChOp::LChAdjust, T>(dst, views, 1, area, makeLChAdjustParams(hueShift, chromaFactor, lightnessFactor),
                                 progress);
    return true;
}

// Explicit instantiation of one pixel type's nine entries (and their kernels).
#define OV_LCH_INSTANTIATE(TYPE)                                                                                  \
    template bool rangeMixEntry<PixelType::TYPE>(const ImageView&, const ImageView&, const ImageView&, const Rect&, \
                                                 Progress&, const LChRange&);                                     \
    template bool rangeMaskEntry<PixelType::TYPE>(const ImageView&, const ImageView&, const ImageView&,            \
                                                  const Rect&, Progress&, const LChRange&);                       \
    template bool rangeMatteEntry<PixelType::TYPE>(const ImageView&, const ImageView&, const ImageView&,           \
                                                   const Rect&, Progress&, const LChRange&);                      \
    template bool rangeMixInverseEntry<PixelType::TYPE>(const ImageView&, const ImageView&, const ImageView&,      \
                                                        const Rect&, Progress&, const LChRange&);                 \
    template bool rangeMaskInverseEntry<PixelType::TYPE>(const ImageView&, const ImageView&, const ImageView&,     \
                                                         const Rect&, Progress&, const LChRange&);                \
    template bool rangeMatteInverseEntry<PixelType::TYPE>(const ImageView&, const ImageView&, const ImageView&,    \
                                                          const Rect&, Progress&, const LChRange&);               \
    template bool rangeLChAdjustEntry<PixelType::TYPE>(const ImageView&, const ImageView&, const ImageView&,       \
                                                       const Rect&, Progress&, const LChRange&, float, float,     \
                                                       float);                                                    \
    template bool rangeLChAdjustInverseEntry<PixelType::TYPE>(const ImageView&, const ImageView&, const ImageView&, \
                                                              const Rect&, Progress&, const LChRange&, float,       \
                                                              float, float);                                        \
    template bool lchAdjustEntry<PixelType::TYPE>(const ImageView&, const ImageView&, const Rect&, Progress&, float, \
                                                  float, float);
