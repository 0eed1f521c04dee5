// The HSV correction kernels, written once for the SSE2, SSSE3 and SSE4.1
// builds. Included inside the build's namespace (OV::Image::sse2, ::ssse3,
// ::sse41) by small per-build files compiled with only that build's flag, after
// <cstdint>, <cstring>, the intrinsic headers and HSV.h. What differs between
// builds is chosen by the flag's macros: the 8-bit transpose (interleaves in
// SSE2, one byte shuffle above), the lane select, the floor, and the 16-bit
// stores of SSE4.1. Everything else runs the same operations in the same order.

#if defined(__SSE4_1__)
inline constexpr IsaLevel kHsvBuild = IsaLevel::SSE4_1;
#elif defined(__SSSE3__)
inline constexpr IsaLevel kHsvBuild = IsaLevel::SSSE3;
#else
inline constexpr IsaLevel kHsvBuild = IsaLevel::SSE2;
#endif

#include "image/color/HSVPixel.inl"

#if defined(__SSSE3__)
// Transpose of a 4 x 4 byte matrix: pixel order <-> channel-slot order. Its own inverse.
alignas(16) constexpr std::uint8_t byteTransposeTable[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
#endif

// The kernels below are forced inline into this build's row driver, so that
// four pixels' planes stay in registers (an out-of-line step would pass them
// through memory) and no copy of them exists outside this build's namespace.
#define OV_HSV_STEP inline __attribute__((always_inline))

// The factors as vectors, made once per band rather than once per four pixels.
// `grey`: no saturation left, the effect's setting. Where every colour
// sample is finite and not negative (always for integer samples), s lies in
// 0..1, so S is +-0; a hue, finite or not, either gives a sector outside
// 0..5 (whose colours are lo, lo, V) or a finite w, so w * S is +-0 wherever
// x is used; and lo = x = V exactly. Every colour plane is V: the hue and the
// quotients cannot change a bit of it. Float quads are checked first.
struct HsvVectors {
    __m128 hueShift, saturationFactor, valueFactor;
    bool identity, grey;
};
template <SampleType S>
OV_HSV_STEP HsvVectors hsvVectors(const HsvccParams& p) {
    const bool identity = p.hueShift == 0.0f && p.saturationFactor == 1.0f && p.valueFactor == 1.0f;
    return {_mm_set1_ps(p.hueShift), _mm_set1_ps(p.saturationFactor), _mm_set1_ps(p.valueFactor), identity,
            p.saturationFactor == 0.0f};
}

// mask ? a : b, lane by lane.
OV_HSV_STEP __m128 hsvSelect(__m128 mask, __m128 a, __m128 b) {
#if defined(__SSE4_1__)
    return _mm_blendv_ps(b, a, mask);
#else
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
#endif
}

// i = floor(t) as integers and f = t - i. NaN and out-of-range lanes give an
// index outside 0..5, whose colour does not depend on f.
OV_HSV_STEP void hsvFloor(__m128 t, __m128i& i, __m128& f) {
#if defined(__SSE4_1__)
    const __m128 fl = _mm_floor_ps(t);
    i = _mm_cvttps_epi32(fl);
    f = _mm_sub_ps(t, fl);
#else
    // Truncation, less 1 where t lies below its truncation.
    const __m128i tr = _mm_cvttps_epi32(t);
    i = _mm_add_epi32(tr, _mm_castps_si128(_mm_cmplt_ps(t, _mm_cvtepi32_ps(tr))));
    f = _mm_sub_ps(t, _mm_cvtepi32_ps(i));
#endif
}

// The HSV arithmetic on four pixels held as planes (plane k = sample k of each
// pixel); RI, GI and BI name the colour planes, the alpha plane is left alone.
template <int RI, int GI, int BI, bool Grey, bool Guarded = false>
OV_HSV_STEP void hsvAdjust(const HsvVectors& p, __m128 (&pl)[4]) {
    if (p.identity) return;
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 r = pl[RI], g = pl[GI], b = pl[BI];
    const __m128 mx = _mm_max_ps(_mm_max_ps(r, g), b);
    if constexpr (Grey) {
        bool grey = true;
        if constexpr (Guarded) {
            // 0 <= v < infinity for every colour sample (false for NaN).
            const __m128 inf = _mm_set1_ps(__builtin_inff());
            const auto inRange = [&](__m128 v) { return _mm_and_ps(_mm_cmpge_ps(v, zero), _mm_cmplt_ps(v, inf)); };
            grey = _mm_movemask_ps(_mm_and_ps(_mm_and_ps(inRange(r), inRange(g)), inRange(b))) == 0xF;
        }
        if (grey) {
            pl[RI] = pl[GI] = pl[BI] = _mm_mul_ps(p.valueFactor, mx);
            return;
        }
    }
    const __m128 mn = _mm_min_ps(_mm_min_ps(r, g), b);
    const __m128 d = _mm_sub_ps(mx, mn);
    // Every quotient is computed in every lane; the masks discard the unused ones.
    const __m128 s = _mm_and_ps(_mm_cmpgt_ps(mx, zero), _mm_div_ps(d, mx));
    const __m128 rd = _mm_div_ps(one, d);
    __m128 h6 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(r, g), rd), _mm_set1_ps(4.0f));
    h6 = hsvSelect(_mm_cmpeq_ps(g, mx), _mm_add_ps(_mm_mul_ps(_mm_sub_ps(b, r), rd), _mm_set1_ps(2.0f)), h6);
    h6 = hsvSelect(_mm_cmpeq_ps(r, mx), _mm_mul_ps(_mm_sub_ps(g, b), rd), h6);
    h6 = _mm_andnot_ps(_mm_cmpeq_ps(d, zero), h6);
    __m128 h = _mm_mul_ps(h6, _mm_set1_ps(0.166666672f));
    h = hsvSelect(_mm_cmplt_ps(h, zero), _mm_add_ps(h, one), h);
    h = _mm_add_ps(p.hueShift, h);
    h = hsvSelect(_mm_cmpge_ps(h, one), _mm_sub_ps(h, one), h);
    h = hsvSelect(_mm_cmplt_ps(h, zero), _mm_add_ps(h, one), h);
    h = hsvSelect(_mm_cmpge_ps(h, one), _mm_sub_ps(h, one), h);
    const __m128 S = _mm_mul_ps(p.saturationFactor, s);
    const __m128 V = _mm_mul_ps(p.valueFactor, mx);
    const __m128 t = _mm_mul_ps(h, _mm_set1_ps(6.0f));
    __m128i i;
    __m128 f;
    hsvFloor(t, i, f);
    const __m128 even = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(i, _mm_set1_epi32(1)), _mm_setzero_si128()));
    const __m128 w = hsvSelect(even, _mm_sub_ps(one, f), f);
    const __m128 lo = _mm_mul_ps(_mm_sub_ps(one, S), V);
    const __m128 x = _mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(w, S)), V);
    const __m128 i0 = _mm_castsi128_ps(_mm_cmpeq_epi32(i, _mm_setzero_si128()));
    const __m128 i1 = _mm_castsi128_ps(_mm_cmpeq_epi32(i, _mm_set1_epi32(1)));
    const __m128 i2 = _mm_castsi128_ps(_mm_cmpeq_epi32(i, _mm_set1_epi32(2)));
    const __m128 i3 = _mm_castsi128_ps(_mm_cmpeq_epi32(i, _mm_set1_epi32(3)));
    const __m128 i4 = _mm_castsi128_ps(_mm_cmpeq_epi32(i, _mm_set1_epi32(4)));
    const __m128 i5 = _mm_castsi128_ps(_mm_cmpeq_epi32(i, _mm_set1_epi32(5)));
    // Sectors 0..5 as in the hexcone; any other index gives (lo, lo, V).
    pl[RI] = hsvSelect(_mm_or_ps(i0, i5), V, hsvSelect(_mm_or_ps(i1, i4), x, lo));
    pl[GI] = hsvSelect(_mm_or_ps(i0, i3), x, hsvSelect(_mm_or_ps(i1, i2), V, lo));
    pl[BI] = hsvSelect(_mm_or_ps(i0, i1), lo, hsvSelect(_mm_or_ps(i2, i5), x, V));
}

template <bool Aligned>
OV_HSV_STEP __m128i hsvLoad(const std::uint8_t* p) {
    if constexpr (Aligned) return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    else return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
template <bool Aligned>
OV_HSV_STEP __m128 hsvLoadPs(const std::uint8_t* p) {
    if constexpr (Aligned) return _mm_load_ps(reinterpret_cast<const float*>(p));
    else return _mm_loadu_ps(reinterpret_cast<const float*>(p));
}

// Words of two pixel pairs (p0 p1 | p2 p3, four channels each) to channel
// pairs (c0 c1 | c2 c3, four pixels each), and the same move back.
OV_HSV_STEP void hsvTransposeWords(__m128i& a, __m128i& b) {
    const __m128i lo = _mm_unpacklo_epi16(a, b);
    const __m128i hi = _mm_unpackhi_epi16(a, b);
    a = _mm_unpacklo_epi16(lo, hi);
    b = _mm_unpackhi_epi16(lo, hi);
}

// Four pixels to four float planes, scaled so that 1.0 is the type's unit.
template <SampleType S, bool Aligned>
OV_HSV_STEP void hsvLoadQuad(const std::uint8_t* src, __m128 (&pl)[4]) {
    [[maybe_unused]] const __m128i z = _mm_setzero_si128();
    if constexpr (S == SampleType::F32) {
        __m128 p0 = hsvLoadPs<Aligned>(src), p1 = hsvLoadPs<Aligned>(src + 16);
        __m128 p2 = hsvLoadPs<Aligned>(src + 32), p3 = hsvLoadPs<Aligned>(src + 48);
        _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
        pl[0] = p0; pl[1] = p1; pl[2] = p2; pl[3] = p3;
        return;
    } else {
        __m128i q[4];
        if constexpr (S == SampleType::U8) {
            __m128i v = hsvLoad<Aligned>(src);
#if defined(__SSSE3__)
            v = _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(byteTransposeTable)));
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
            // Pixels 0-1 and 2-3 widened to words, then two rounds of interleaves.
            __m128i w01 = _mm_unpacklo_epi8(v, z), w23 = _mm_unpackhi_epi8(v, z);
            hsvTransposeWords(w01, w23);
            q[0] = _mm_unpacklo_epi16(w01, z);
            q[1] = _mm_unpackhi_epi16(w01, z);
            q[2] = _mm_unpacklo_epi16(w23, z);
            q[3] = _mm_unpackhi_epi16(w23, z);
#endif
        } else {
            __m128i c01 = hsvLoad<Aligned>(src), c23 = hsvLoad<Aligned>(src + 16);  // pixels 0-1, 2-3
            hsvTransposeWords(c01, c23);  // now channels 0-1, 2-3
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
        const __m128 k = _mm_set1_ps(S == SampleType::U8 ? 1.0f / 255.0f : S == SampleType::U16 ? 1.0f / 65535.0f : 0x1p-15f);
        for (int c = 0; c < 4; ++c) pl[c] = _mm_mul_ps(_mm_cvtepi32_ps(q[c]), k);
    }
}

// Planes back to samples, rounded to nearest (ties to even) and saturated.
// Every plane is first limited from above (the constant as first operand of
// min, so NaN stays NaN and stores 0): a value of 2^31 or more would otherwise
// convert to INT32_MIN and store 0 instead of the maximum.
template <SampleType S>
OV_HSV_STEP void hsvStoreQuad(std::uint8_t* dst, const __m128 (&pl)[4]) {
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
        const __m128i v = _mm_shuffle_epi8(_mm_packus_epi16(c01, c23),
                                           _mm_load_si128(reinterpret_cast<const __m128i*>(byteTransposeTable)));
#else
        hsvTransposeWords(c01, c23);
        const __m128i v = _mm_packus_epi16(c01, c23);
#endif
        _mm_store_si128(reinterpret_cast<__m128i*>(dst), v);
    } else {
        __m128i c01, c23;
#if defined(__SSE4_1__)
        // Unsigned pack from 32 bits; U15 then limited to its unit.
        constexpr float kUnit = sampleUnit(S);
        const __m128 unit = _mm_set1_ps(kUnit);
        const __m128 limit = _mm_set1_ps(65535.0f);
        __m128i q[4];
        for (int c = 0; c < 4; ++c) q[c] = _mm_cvtps_epi32(_mm_min_ps(limit, _mm_mul_ps(pl[c], unit)));
        c01 = _mm_packus_epi32(q[0], q[1]);
        c23 = _mm_packus_epi32(q[2], q[3]);
        if constexpr (S == SampleType::U15) {
            const __m128i u15 = _mm_set1_epi16(static_cast<short>(0x8000));
            c01 = _mm_min_epu16(c01, u15);
            c23 = _mm_min_epu16(c23, u15);
        }
#else
        // Signed pack of value - 32768, then + 32768 (U15: at most 0 before that).
        constexpr float kUnit = sampleUnit(S);
        const __m128 unit = _mm_set1_ps(kUnit);
        const __m128 half = _mm_set1_ps(32768.0f);
        const __m128 limit = _mm_set1_ps(S == SampleType::U15 ? 0.0f : 32767.0f);
        __m128i q[4];
        for (int c = 0; c < 4; ++c) q[c] = _mm_cvtps_epi32(_mm_min_ps(limit, _mm_sub_ps(_mm_mul_ps(pl[c], unit), half)));
        c01 = _mm_packs_epi32(q[0], q[1]);
        c23 = _mm_packs_epi32(q[2], q[3]);
        if constexpr (S == SampleType::U15) {
            c01 = _mm_min_epi16(c01, _mm_setzero_si128());
            c23 = _mm_min_epi16(c23, _mm_setzero_si128());
        }
        const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
        c01 = _mm_add_epi16(c01, bias);
        c23 = _mm_add_epi16(c23, bias);
#endif
        hsvTransposeWords(c01, c23);
        _mm_store_si128(reinterpret_cast<__m128i*>(dst), c01);
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + 16), c23);
    }
}

// Four pixels; the destination is 16-byte aligned, the source any alignment.
template <PixelType T, bool Grey>
OV_HSV_STEP void hsvccQuad(const HsvVectors& params, std::uint8_t* dst, const std::uint8_t* src) {
    using Px = PixelTraits<T>;
    __m128 pl[4];
    hsvLoadQuad<Px::sample, false>(src, pl);
    hsvAdjust<Px::r, Px::g, Px::b, Grey, Px::sample == SampleType::F32>(params, pl);
    hsvStoreQuad<Px::sample>(dst, pl);
}

// Four pixels; source and destination both 16-byte aligned.
template <PixelType T, bool Grey>
OV_HSV_STEP void hsvccQuadAligned(const HsvVectors& params, std::uint8_t* dst, const std::uint8_t* src) {
    using Px = PixelTraits<T>;
    __m128 pl[4];
    hsvLoadQuad<Px::sample, true>(src, pl);
    hsvAdjust<Px::r, Px::g, Px::b, Grey, Px::sample == SampleType::F32>(params, pl);
    hsvStoreQuad<Px::sample>(dst, pl);
}

// Eight pixels as two independent quads, so that the long chain of one
// (two quotients, the hue wraps, the sector selects) overlaps the other's.
template <PixelType T, bool Aligned>
OV_HSV_STEP void hsvccTwoQuads(const HsvVectors& params, std::uint8_t* dst, const std::uint8_t* src) {
    using Px = PixelTraits<T>;
    constexpr std::size_t kQuad = 4 * Px::size;
    __m128 a[4], b[4];
    hsvLoadQuad<Px::sample, Aligned>(src, a);
    hsvLoadQuad<Px::sample, Aligned>(src + kQuad, b);
    hsvAdjust<Px::r, Px::g, Px::b, false>(params, a);
    hsvAdjust<Px::r, Px::g, Px::b, false>(params, b);
    hsvStoreQuad<Px::sample>(dst, a);
    hsvStoreQuad<Px::sample>(dst + kQuad, b);
}

template <PixelType T>
inline void hsvccPixel(const HsvccParams& params, std::uint8_t* dst, const std::uint8_t* src) {
    hsvccPixelStep<T>(params, dst, src);
}

inline bool hsvAligned16(const std::uint8_t* p) { return (reinterpret_cast<std::uintptr_t>(p) & 15u) == 0; }

// The row driver. The area lies inside both views' bounds; the source view's
// margins decide the interior where the 4-pixel steps may run. Cursors are
// 64-bit offsets from each view's first pixel, turned into pointers only for
// pixels that are read or written.
template <PixelType T>
void hsvccRows(const ImageView& dst, const ImageView& srcView, const Rect& area, const HsvccParams& paramsIn,
               Progress& progress) {
    constexpr std::int64_t z = static_cast<std::int64_t>(PixelTraits<T>::size);
    const HsvccParams params = paramsIn;
    const HsvVectors vectors = hsvVectors<PixelTraits<T>::sample>(params);
    const ImageView src = srcView;
    if (area.y1 <= area.y0) return;
    const std::int64_t rows = std::int64_t(area.y1) - area.y0;

    // interiorRegionOf is the baseline helper every pixel type's copy forwards to.
    Rect in = interiorRegionOf(src, area);
    Rect interior = area;
    if (in.x0 > interior.x0) interior.x0 = in.x0;
    if (in.y0 > interior.y0) interior.y0 = in.y0;
    if (in.x1 < interior.x1) interior.x1 = in.x1;
    if (in.y1 < interior.y1) interior.y1 = in.y1;
    if (interior.x1 <= interior.x0 || interior.y1 <= interior.y0) interior = Rect{area.x0, area.y0, area.x0, area.y0};

    const std::int64_t ax0 = area.x0, ax1 = area.x1, ix0 = interior.x0, ix1 = interior.x1;
    for (std::int64_t y = area.y0; y < area.y1; ++y) {
        const std::int64_t row = y - area.y0;
        std::int64_t dOff = (y - dst.bounds.y0) * dst.rowBytes + (ax0 - dst.bounds.x0) * z;
        std::int64_t sOff = (y - src.bounds.y0) * src.rowBytes + (ax0 - src.bounds.x0) * z;
        std::int64_t x = ax0;
        auto pixelStep = [&] {
            hsvccPixel<T>(params, dst.pixels + dOff, src.pixels + sOff);
            dOff += z;
            sOff += z;
            ++x;
        };
        const auto quads = [&]<bool Grey>() {
            if (hsvAligned16(src.pixels + sOff)) {
                if constexpr (!Grey)
                    for (; x + 8 <= ix1; x += 8, dOff += 8 * z, sOff += 8 * z)
                        hsvccTwoQuads<T, true>(vectors, dst.pixels + dOff, src.pixels + sOff);
                for (; x + 4 <= ix1; x += 4, dOff += 4 * z, sOff += 4 * z)
                    hsvccQuadAligned<T, Grey>(vectors, dst.pixels + dOff, src.pixels + sOff);
            } else {
                if constexpr (!Grey)
                    for (; x + 8 <= ix1; x += 8, dOff += 8 * z, sOff += 8 * z)
                        hsvccTwoQuads<T, false>(vectors, dst.pixels + dOff, src.pixels + sOff);
                for (; x + 4 <= ix1; x += 4, dOff += 4 * z, sOff += 4 * z)
                    hsvccQuad<T, Grey>(vectors, dst.pixels + dOff, src.pixels + sOff);
            }
        };
        if (y >= interior.y0 && y < interior.y1) {
            while (x < ix0) pixelStep();
            while (x < ax1 && !hsvAligned16(dst.pixels + dOff)) pixelStep();
            if (x + 4 <= ix1) {
                if (vectors.grey)
                    quads.template operator()<true>();
                else
                    quads.template operator()<false>();
            }
        }
        while (x < ax1) pixelStep();
        if ((row & 31) == 0) progress.update(row, rows);
    }
}

// The entry of one pixel type: packs the factors, gives the source copy zero
// margins and runs the rows.
template <PixelType T>
bool hsvccEntry(const ImageView& dst, const ImageView& src, const Rect& band, Progress& progress, float hueShift,
                float saturationFactor, float valueFactor) {
    ImageView source = src;
    source.marginLeft = source.marginTop = source.marginRight = source.marginBottom = 0;
    const HsvccParams params{hueShift, saturationFactor, valueFactor};
    hsvccRows<T>(dst, source, band, params, progress);
    return true;
}

// Explicit instantiation of one channel order's entry (and with it its kernels).
#define OV_HSV_INSTANTIATE(TYPE)                                                                               \
    template bool hsvccEntry<PixelType::TYPE>(const ImageView&, const ImageView&, const Rect&, Progress&, float, \
                                              float, float);

#undef OV_HSV_STEP
