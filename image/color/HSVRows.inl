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
#include "image/QuadSamples.inl"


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

// Four pixels in and out. For 8-bit samples the alpha bytes are copied
// rather than converted: their round trip through float gives back every byte
// unchanged, so the copy stores the same bytes and frees the alpha plane's
// registers and conversions for the colour arithmetic.
template <PixelType T, bool Aligned>
OV_HSV_STEP void hsvLoadQuad(const std::uint8_t* src, __m128 (&pl)[4], __m128i& alpha) {
    using Px = PixelTraits<T>;
    alpha = _mm_setzero_si128();
    loadSampleQuad<Px::sample, Aligned>(src, pl);
    if constexpr (Px::sample == SampleType::U8) {
        alpha = _mm_and_si128(sampleLoad<Aligned>(src), _mm_set1_epi32(static_cast<int>(0xFFu << (8 * Px::a))));
        pl[Px::a] = _mm_setzero_ps();
    }
}
template <PixelType T>
OV_HSV_STEP void hsvStoreQuad(std::uint8_t* dst, const __m128 (&pl)[4], __m128i alpha) {
    using Px = PixelTraits<T>;
    storeSampleQuad<Px::sample>(dst, pl);
    if constexpr (Px::sample == SampleType::U8) {
        __m128i* const d = reinterpret_cast<__m128i*>(dst);
        _mm_store_si128(d, _mm_or_si128(_mm_load_si128(d), alpha));
    }
}

// Four pixels; the destination is 16-byte aligned, the source any alignment.
template <PixelType T, bool Grey>
OV_HSV_STEP void hsvccQuad(const HsvVectors& params, std::uint8_t* dst, const std::uint8_t* src) {
    using Px = PixelTraits<T>;
    __m128 pl[4];
    __m128i alpha;
    hsvLoadQuad<T, false>(src, pl, alpha);
    hsvAdjust<Px::r, Px::g, Px::b, Grey, Px::sample == SampleType::F32>(params, pl);
    hsvStoreQuad<T>(dst, pl, alpha);
}

// Four pixels; source and destination both 16-byte aligned.
template <PixelType T, bool Grey>
OV_HSV_STEP void hsvccQuadAligned(const HsvVectors& params, std::uint8_t* dst, const std::uint8_t* src) {
    using Px = PixelTraits<T>;
    __m128 pl[4];
    __m128i alpha;
    hsvLoadQuad<T, true>(src, pl, alpha);
    hsvAdjust<Px::r, Px::g, Px::b, Grey, Px::sample == SampleType::F32>(params, pl);
    hsvStoreQuad<T>(dst, pl, alpha);
}

// Eight pixels as two independent quads, so that the long chain of one
// (two quotients, the hue wraps, the sector selects) overlaps the other's.
template <PixelType T, bool Aligned>
OV_HSV_STEP void hsvccTwoQuads(const HsvVectors& params, std::uint8_t* dst, const std::uint8_t* src) {
    using Px = PixelTraits<T>;
    constexpr std::size_t kQuad = 4 * Px::size;
    __m128 a[4], b[4];
    __m128i alphaA, alphaB;
    hsvLoadQuad<T, Aligned>(src, a, alphaA);
    hsvLoadQuad<T, Aligned>(src + kQuad, b, alphaB);
    hsvAdjust<Px::r, Px::g, Px::b, false>(params, a);
    hsvAdjust<Px::r, Px::g, Px::b, false>(params, b);
    hsvStoreQuad<T>(dst, a, alphaA);
    hsvStoreQuad<T>(dst + kQuad, b, alphaB);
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
