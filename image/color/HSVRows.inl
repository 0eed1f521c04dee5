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
#include "image/PixelSamples.inl"
#include "image/QuadSamples.inl"


// The kernels below are forced inline into this build's row driver, so that
// four pixels' planes stay in registers (an out-of-line step would pass them
// through memory) and no copy of them exists outside this build's namespace.


#define OV_HSV_STEP inline __attribute__((always_inline))
#define OV_HSV_LAMBDA __attribute__((always_inline))

// f<0>() ... f<N-1>(): a step over the quads of a turn, written out at every
// optimisation level, so that the per-quad arrays are plain values from the
// start (loops over them cost the sanitizer builds twice the compile time).
template <int N, int Q = 0, class F>
OV_HSV_STEP void hsvEach(const F& f) {
    if constexpr (Q < N) {
        f.template operator()<Q>();
        hsvEach<N, Q + 1>(f);
    }
}

// What a band asks of its quads, chosen once per band from the factors.
// `Identity` leaves the planes alone. `Grey` is no saturation left, the
// effect's setting: where every colour sample is finite and not negative
// (always for integer samples), s lies in 0..1, so S is +-0; a hue, finite or
// not, either gives a sector outside 0..5 (whose colours are lo, lo, V) or a
// finite w, so w * S is +-0 wherever x is used; and lo = x = V exactly. Every
// colour plane is V: the hue and the quotients cannot change a bit of it.
// Float quads are checked first. `General` runs the whole arithmetic.
// `Bounded8` is `General` for 8-bit samples with 0 <= hue shift < 1 and finite
// factors whose rounded float product (1 + |saturation|) * |value| is at most
// 2^20 (the exact product may lie a rounding above it; the bound below holds
// either way, the picked values staying far below 2^31 / 255), without four
// steps that never change an output byte there:
// - Hue wraps 2 and 3. Every 8-bit colour gives, after the first "h < 0"
//   step, h in [+0, 0.99935] or NaN (d = 0, below); all 2^24 colours checked.
//   hue shift + h is then below 2 (both terms below 1) and not negative, the
//   ">= 1" wrap takes it exactly (Sterbenz) into [+0, 1), and there "< 0" and
//   ">= 1" are false. So t = 6h < 6 and the sector lies in 0..5, or h is NaN.
// - The d = 0 guard of the hue, and the max > 0 guard of s. d = 0 is the
//   only way to a NaN hue; its sector (INT32_MIN) then picks lo for R, G and
//   B (lo, lo, V in the plane picks). With max > 0, s = +0, S = +-0 (finite
//   saturation), so lo = V and, in the guarded arithmetic, x = V (w finite):
//   (V, V, V) either way. With max = 0 (black), s = 0 / 0 and lo are NaN,
//   which stores 0, as V = value * 0 does.
// - The upper clamp of the 8-bit stores. It only matters where value * 255
//   reaches 2^31 (stored 0 instead of 255); a picked V, lo or x is at most
//   (1 + |saturation|) * |value| in size (s, w in 0..1, max <= 1), so * 255
//   stays below 2^29; larger values saturate in the packs exactly as after the
//   clamp, and NaN stores 0 both ways.
enum class HsvMode { Identity, Grey, General, Bounded8 };

// The factors as vectors, made once per band rather than once per four pixels.
// `stream`: float quads go out with streaming stores (see kStreamingStoreBytes).
struct HsvVectors {
    __m128 hueShift, saturationFactor, valueFactor;
    HsvMode mode;
    bool stream = false;
};
template <SampleType S>
OV_HSV_STEP HsvVectors hsvVectors(const HsvccParams& p) {
    HsvMode mode = HsvMode::General;
    if (p.hueShift == 0.0f && p.saturationFactor == 1.0f && p.valueFactor == 1.0f) mode = HsvMode::Identity;
    else if (p.saturationFactor == 0.0f) mode = HsvMode::Grey;
    else if (S == SampleType::U8 && p.hueShift >= 0.0f && p.hueShift < 1.0f &&
             (1.0f + __builtin_fabsf(p.saturationFactor)) * __builtin_fabsf(p.valueFactor) <= 1048576.0f)
        mode = HsvMode::Bounded8;  // NaN and infinite factors fail the test
    return {_mm_set1_ps(p.hueShift), _mm_set1_ps(p.saturationFactor), _mm_set1_ps(p.valueFactor), mode, false};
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
// index outside 0..5, whose colour does not depend on f. `NotNegative`: every
// lane is NaN or in [+0, 6), where truncation is the floor.
template <bool NotNegative = false>
OV_HSV_STEP void hsvFloor(__m128 t, __m128i& i, __m128& f) {
#if defined(__SSE4_1__)
    const __m128 fl = _mm_floor_ps(t);
    i = _mm_cvttps_epi32(fl);
    f = _mm_sub_ps(t, fl);
#else
    // Truncation, less 1 where t lies below its truncation.
    const __m128i tr = _mm_cvttps_epi32(t);
    if constexpr (NotNegative) i = tr;
    else i = _mm_add_epi32(tr, _mm_castps_si128(_mm_cmplt_ps(t, _mm_cvtepi32_ps(tr))));
    f = _mm_sub_ps(t, _mm_cvtepi32_ps(i));
#endif
}

// The three values a sector distributes over R, G and B, and the sector.
struct HsvHexcone {
    __m128 V, x, lo;
    __m128i i;
};

// The HSV arithmetic of N quads up to the sector: everything that reaches
// an output, in its fixed order; only the picks are left. The quads go step
// by step side by side, so that their long chains overlap in the processor.
template <HsvMode M, int N>
OV_HSV_STEP void hsvHexcones(const HsvVectors& p, const __m128 (&r)[N], const __m128 (&g)[N], const __m128 (&b)[N],
                             HsvHexcone (&c)[N]) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 mx[N], d[N], s[N], rd[N], h[N], f[N], w[N];
    hsvEach<N>([&]<int q>() OV_HSV_LAMBDA { mx[q] = _mm_max_ps(_mm_max_ps(r[q], g[q]), b[q]); });
    hsvEach<N>([&]<int q>() OV_HSV_LAMBDA { d[q] = _mm_sub_ps(mx[q], _mm_min_ps(_mm_min_ps(r[q], g[q]), b[q])); });
    // Every quotient is computed in every lane; the masks discard the unused
    // ones (Bounded8 needs neither mask, above).
    hsvEach<N>([&]<int q>() OV_HSV_LAMBDA { rd[q] = _mm_div_ps(one, d[q]); });
    hsvEach<N>([&]<int q>() OV_HSV_LAMBDA { s[q] = _mm_div_ps(d[q], mx[q]); });
    if constexpr (M != HsvMode::Bounded8)
        hsvEach<N>([&]<int q>() OV_HSV_LAMBDA { s[q] = _mm_and_ps(_mm_cmpgt_ps(mx[q], zero), s[q]); });
    hsvEach<N>([&]<int q>() OV_HSV_LAMBDA {
        __m128 h6 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(r[q], g[q]), rd[q]), _mm_set1_ps(4.0f));
        const __m128 fromG = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(b[q], r[q]), rd[q]), _mm_set1_ps(2.0f));
        h6 = hsvSelect(_mm_cmpeq_ps(g[q], mx[q]), fromG, h6);
        h6 = hsvSelect(_mm_cmpeq_ps(r[q], mx[q]), _mm_mul_ps(_mm_sub_ps(g[q], b[q]), rd[q]), h6);
        if constexpr (M != HsvMode::Bounded8) h6 = _mm_andnot_ps(_mm_cmpeq_ps(d[q], zero), h6);
        h[q] = _mm_mul_ps(h6, _mm_set1_ps(0.166666672f));
    });
    // The wraps add or subtract 1 where their test holds and +0 elsewhere:
    // h - (+0) is h for every h; h + (+0) is h but for -0, which becomes +0.
    // The sign of a zero h changes no output: with it only the sign of a zero
    // shifted hue or t = 6h changes, and the sector (0) and f (+0, or -0 in
    // the SSE2 floor, whose 1 - f is 1 either way) do not see it.
    hsvEach<N>([&]<int q>() OV_HSV_LAMBDA { h[q] = _mm_add_ps(h[q], _mm_and_ps(_mm_cmplt_ps(h[q], zero), one)); });
    hsvEach<N>([&]<int q>() OV_HSV_LAMBDA { h[q] = _mm_add_ps(p.hueShift, h[q]); });
    hsvEach<N>([&]<int q>() OV_HSV_LAMBDA { h[q] = _mm_sub_ps(h[q], _mm_and_ps(_mm_cmpge_ps(h[q], one), one)); });
    if constexpr (M != HsvMode::Bounded8) {
        hsvEach<N>([&]<int q>() OV_HSV_LAMBDA { h[q] = _mm_add_ps(h[q], _mm_and_ps(_mm_cmplt_ps(h[q], zero), one)); });
        hsvEach<N>([&]<int q>() OV_HSV_LAMBDA { h[q] = _mm_sub_ps(h[q], _mm_and_ps(_mm_cmpge_ps(h[q], one), one)); });
    }
    hsvEach<N>([&]<int q>() OV_HSV_LAMBDA {
        hsvFloor<M == HsvMode::Bounded8>(_mm_mul_ps(h[q], _mm_set1_ps(6.0f)), c[q].i, f[q]);
    });
    hsvEach<N>([&]<int q>() OV_HSV_LAMBDA {
#if defined(__SSE4_1__)
        // The blend reads the sign bit only: bit 0 of i moved there says "odd".
        w[q] = _mm_blendv_ps(_mm_sub_ps(one, f[q]), f[q], _mm_castsi128_ps(_mm_slli_epi32(c[q].i, 31)));
#else
        const __m128 even =
            _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(c[q].i, _mm_set1_epi32(1)), _mm_setzero_si128()));
        w[q] = hsvSelect(even, _mm_sub_ps(one, f[q]), f[q]);
#endif
    });
    hsvEach<N>([&]<int q>() OV_HSV_LAMBDA {
        const __m128 S = _mm_mul_ps(p.saturationFactor, s[q]);
        c[q].V = _mm_mul_ps(p.valueFactor, mx[q]);
        c[q].lo = _mm_mul_ps(_mm_sub_ps(one, S), c[q].V);
        c[q].x = _mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(w[q], S)), c[q].V);
    });
}

// The sector's picks into the colour planes:
//   sector   0   1   2   3   4   5   other
//   R        V   x   lo  lo  x   V   lo
//   G        x   V   V   x   lo  lo  lo
//   B        lo  lo  x   V   V   x   V
template <int RI, int GI, int BI>
OV_HSV_STEP void hsvPickPlanes(const HsvHexcone& c, __m128 (&pl)[4]) {
    const __m128i i = c.i;
    const __m128 i0 = _mm_castsi128_ps(_mm_cmpeq_epi32(i, _mm_setzero_si128()));
    const __m128 i1 = _mm_castsi128_ps(_mm_cmpeq_epi32(i, _mm_set1_epi32(1)));
    const __m128 i2 = _mm_castsi128_ps(_mm_cmpeq_epi32(i, _mm_set1_epi32(2)));
    const __m128 i3 = _mm_castsi128_ps(_mm_cmpeq_epi32(i, _mm_set1_epi32(3)));
    const __m128 i4 = _mm_castsi128_ps(_mm_cmpeq_epi32(i, _mm_set1_epi32(4)));
    const __m128 i5 = _mm_castsi128_ps(_mm_cmpeq_epi32(i, _mm_set1_epi32(5)));
    pl[RI] = hsvSelect(_mm_or_ps(i0, i5), c.V, hsvSelect(_mm_or_ps(i1, i4), c.x, c.lo));
    pl[GI] = hsvSelect(_mm_or_ps(i0, i3), c.x, hsvSelect(_mm_or_ps(i1, i2), c.V, c.lo));
    pl[BI] = hsvSelect(_mm_or_ps(i0, i1), c.lo, hsvSelect(_mm_or_ps(i2, i5), c.x, c.V));
}

// The HSV arithmetic on four pixels held as planes (plane k = sample k of each
// pixel); RI, GI and BI name the colour planes, the alpha plane is left alone.
template <int RI, int GI, int BI, HsvMode M, bool Guarded = false>
OV_HSV_STEP void hsvAdjust(const HsvVectors& p, __m128 (&pl)[4]) {
    if constexpr (M == HsvMode::Identity) return;
    const __m128 r = pl[RI], g = pl[GI], b = pl[BI];
    const __m128 mx = _mm_max_ps(_mm_max_ps(r, g), b);
    if constexpr (M == HsvMode::Grey) {
        bool grey = true;
        if constexpr (Guarded) {
            // 0 <= v < infinity for every colour sample (false for NaN).
            const __m128 zero = _mm_setzero_ps();
            const __m128 inf = _mm_set1_ps(__builtin_inff());
            const auto inRange = [&](__m128 v) { return _mm_and_ps(_mm_cmpge_ps(v, zero), _mm_cmplt_ps(v, inf)); };
            grey = _mm_movemask_ps(_mm_and_ps(_mm_and_ps(inRange(r), inRange(g)), inRange(b))) == 0xF;
        }
        if (grey) {
            pl[RI] = pl[GI] = pl[BI] = _mm_mul_ps(p.valueFactor, mx);
            return;
        }
    }
    HsvHexcone c[1];
    hsvHexcones<M == HsvMode::Bounded8 ? M : HsvMode::General, 1>(p, {r}, {g}, {b}, c);
    hsvPickPlanes<RI, GI, BI>(c[0], pl);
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
OV_HSV_STEP void hsvStoreQuad(std::uint8_t* dst, const __m128 (&pl)[4], __m128i alpha, bool stream) {
    using Px = PixelTraits<T>;
    if constexpr (Px::sample == SampleType::F32) {
        if (stream) {
            storeSampleQuad<Px::sample, true>(dst, pl);
            return;
        }
    }
    storeSampleQuad<Px::sample>(dst, pl);
    if constexpr (Px::sample == SampleType::U8) {
        __m128i* const d = reinterpret_cast<__m128i*>(dst);
        _mm_store_si128(d, _mm_or_si128(_mm_load_si128(d), alpha));
    }
}

// Four pixels; the destination is 16-byte aligned, the source any alignment.
template <PixelType T, HsvMode M>
OV_HSV_STEP void hsvccQuad(const HsvVectors& params, std::uint8_t* dst, const std::uint8_t* src) {
    using Px = PixelTraits<T>;
    __m128 pl[4];
    __m128i alpha;
    hsvLoadQuad<T, false>(src, pl, alpha);
    hsvAdjust<Px::r, Px::g, Px::b, M, Px::sample == SampleType::F32>(params, pl);
    hsvStoreQuad<T>(dst, pl, alpha, params.stream);
}

// Four pixels; source and destination both 16-byte aligned.
template <PixelType T, HsvMode M>
OV_HSV_STEP void hsvccQuadAligned(const HsvVectors& params, std::uint8_t* dst, const std::uint8_t* src) {
    using Px = PixelTraits<T>;
    __m128 pl[4];
    __m128i alpha;
    hsvLoadQuad<T, true>(src, pl, alpha);
    hsvAdjust<Px::r, Px::g, Px::b, M, Px::sample == SampleType::F32>(params, pl);
    hsvStoreQuad<T>(dst, pl, alpha, params.stream);
}

// Eight pixels as two independent quads, so that the long chain of one
// (two quotients, the hue wraps, the sector selects) overlaps the other's.
template <PixelType T, HsvMode M, bool Aligned>
OV_HSV_STEP void hsvccTwoQuads(const HsvVectors& params, std::uint8_t* dst, const std::uint8_t* src) {
    using Px = PixelTraits<T>;
    static_assert(M == HsvMode::General || M == HsvMode::Bounded8);
    constexpr std::size_t kQuad = 4 * Px::size;
    __m128 a[4], b[4];
    __m128i alphaA, alphaB;
    hsvLoadQuad<T, Aligned>(src, a, alphaA);
    hsvLoadQuad<T, Aligned>(src + kQuad, b, alphaB);
    HsvHexcone c[2];
    hsvHexcones<M, 2>(params, {a[Px::r], b[Px::r]}, {a[Px::g], b[Px::g]}, {a[Px::b], b[Px::b]}, c);
    hsvPickPlanes<Px::r, Px::g, Px::b>(c[0], a);
    hsvPickPlanes<Px::r, Px::g, Px::b>(c[1], b);
    hsvStoreQuad<T>(dst, a, alphaA, params.stream);
    hsvStoreQuad<T>(dst + kQuad, b, alphaB, params.stream);
}

#if defined(__SSSE3__)
// 8-bit quads with byte shuffles. Each colour plane is taken straight from the
// pixels by one shuffle (the bytes of the transpose and zero extension). On
// the way out V, x and lo are converted and packed once, as bytes lo0-3,
// x0-3, V0-3, and one shuffle per quad picks each output byte from them by
// the sector: the store conversion of a picked value is the conversion of the
// value, so the bytes are those of picking the floats first. The alpha bytes
// are copied.
template <PixelType T>
struct HsvBytePicks {
    using Px = PixelTraits<T>;
    struct Masks {
        // planes[c]: byte c of each pixel to the low byte of its lane.
        alignas(16) std::uint8_t planes[4][16];
        // spread[q]: sector byte of quad q's lane p to R, G and B of pixel p.
        alignas(16) std::uint8_t spread[4][16];
        alignas(16) std::uint8_t offsets[16];
        alignas(16) std::uint8_t lanes[16];
    };
    static constexpr Masks make() {
        Masks m{};
        for (int k = 0; k < 16; ++k) {
            const int p = k / 4, c = k % 4;
            for (int plane = 0; plane < 4; ++plane) m.planes[plane][k] = c == 0 ? std::uint8_t(4 * p + plane) : 0x80;
            for (int q = 0; q < 4; ++q) m.spread[q][k] = c == Px::a ? 0x80 : std::uint8_t(4 * q + p);
            m.offsets[k] = c == Px::a ? 0x80 : c == Px::r ? 0 : c == Px::g ? 10 : 8;
            m.lanes[k] = c == Px::a ? 0x80 : std::uint8_t(p);
        }
        return m;
    }
    static constexpr Masks kMasks = make();
    static __m128i load(const std::uint8_t (&m)[16]) { return _mm_load_si128(reinterpret_cast<const __m128i*>(m)); }
    static __m128i plane(__m128i v, int c) { return _mm_shuffle_epi8(v, load(kMasks.planes[c])); }
};

// Sector bytes to pick positions. The sectors of up to four quads are packed
// to bytes with signed saturation; bytes outside 0..5 become 0xFF. Per pixel,
// its sector byte s goes to R, G and B, offset by 0, 10 and 8, and indexes
// the pick table: a sector's R pick lies at s, its G pick (R's pick of sector
// s + 4 mod 6) at s + 10, its B pick (of s + 2 mod 6) at s + 8, so entries
// 8..15 repeat the R picks of sectors 2..5, 0..3. 0xFF, 9 and 7 are the other
// sectors' R, G and B: lo (the zero that an index with its top bit gives),
// entry 9 (lo) and entry 7 (V). Pick values: lo 0, x 4, V 8; each pixel then
// adds its lane to them.
template <PixelType T, HsvMode M, int N>
OV_HSV_STEP void hsvBytePickQuads(const HsvHexcone (&c)[N], const __m128i (&v)[N], std::uint8_t* dst) {
    using Px = PixelTraits<T>;
    constexpr std::uint8_t kLo = 0, kX = 4, kV = 8;
    const __m128i table = _mm_setr_epi8(kV, kX, kLo, kLo, kX, kV, 0, kV, kLo, kLo, kX, kV, kV, kX, kLo, kLo);
    const __m128i six = _mm_set1_epi8(6);
    static_assert(N >= 1 && N <= 4);
    const __m128i words01 = _mm_packs_epi32(c[0].i, c[N > 1 ? 1 : 0].i);
    const __m128i words23 = N > 2 ? _mm_packs_epi32(c[N > 2 ? 2 : 0].i, c[N > 3 ? 3 : N - 1].i) : words01;
    __m128i sectors = _mm_packs_epi16(words01, words23);
    // Bounded8: every sector lies in 0..5 or is INT32_MIN, whose byte 0x80 also picks lo.
    if constexpr (M != HsvMode::Bounded8)
        sectors = _mm_or_si128(sectors, _mm_cmpeq_epi8(_mm_min_epu8(sectors, six), six));
    using B = HsvBytePicks<T>;
    const __m128 unit = _mm_set1_ps(255.0f);
    const auto bytes = [&](__m128 w) {
        if constexpr (M == HsvMode::Bounded8) return _mm_cvtps_epi32(_mm_mul_ps(w, unit));
        else return _mm_cvtps_epi32(_mm_min_ps(unit, _mm_mul_ps(w, unit)));
    };
    hsvEach<N>([&]<int q>() OV_HSV_LAMBDA {
        __m128i pick = _mm_shuffle_epi8(sectors, B::load(B::kMasks.spread[q]));
        pick = _mm_add_epi8(pick, B::load(B::kMasks.offsets));
        pick = _mm_add_epi8(_mm_shuffle_epi8(table, pick), B::load(B::kMasks.lanes));
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(bytes(c[q].lo), bytes(c[q].x)),
                                                _mm_packs_epi32(bytes(c[q].V), bytes(c[q].V)));
        const __m128i alpha = _mm_and_si128(v[q], _mm_set1_epi32(static_cast<int>(0xFFu << (8 * Px::a))));
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + 16 * q),
                        _mm_or_si128(_mm_shuffle_epi8(packed, pick), alpha));
    });
}

template <PixelType T, HsvMode M, int N, bool Aligned>
OV_HSV_STEP void hsvBytePickRun(const HsvVectors& params, std::uint8_t* dst, const std::uint8_t* src) {
    using Px = PixelTraits<T>;
    using B = HsvBytePicks<T>;
    const __m128 k = _mm_set1_ps(1.0f / 255.0f);
    __m128i v[N];
    HsvHexcone c[N];
    hsvEach<N>([&]<int q>() OV_HSV_LAMBDA { v[q] = sampleLoad<Aligned>(src + 16 * q); });
    __m128 r[N], g[N], b[N];
    hsvEach<N>([&]<int q>() OV_HSV_LAMBDA {
        r[q] = _mm_mul_ps(_mm_cvtepi32_ps(B::plane(v[q], Px::r)), k);
        g[q] = _mm_mul_ps(_mm_cvtepi32_ps(B::plane(v[q], Px::g)), k);
        b[q] = _mm_mul_ps(_mm_cvtepi32_ps(B::plane(v[q], Px::b)), k);
    });
    hsvHexcones<M, N>(params, r, g, b, c);
    hsvBytePickQuads<T, M, N>(c, v, dst);
}
#endif

// The 4-pixel steps of one row's run of `quads` quads, in this band's mode.
// Pointers and factors are locals here, so the stores (which may alias
// anything) do not force them back to memory.
template <PixelType T, HsvMode M, bool Aligned>
__attribute__((noinline)) void hsvQuadRun(const HsvVectors paramsIn, std::uint8_t* dst, const std::uint8_t* src,
                            std::int64_t quads) {
    using Px = PixelTraits<T>;
    const HsvVectors params = paramsIn;
    constexpr std::size_t kQuad = 4 * Px::size;
    constexpr bool kFull = M == HsvMode::General || M == HsvMode::Bounded8;
#if defined(__SSSE3__)
    constexpr bool kBytePicks = Px::sample == SampleType::U8 && kFull;
#else
    constexpr bool kBytePicks = false;
#endif
    if constexpr (kBytePicks) {
#if defined(__SSSE3__)
        constexpr int kTurn = 4;  // four quads side by side: measured faster than two or three
        for (; quads >= kTurn; quads -= kTurn, dst += kTurn * kQuad, src += kTurn * kQuad)
            hsvBytePickRun<T, M, kTurn, Aligned>(params, dst, src);
        for (; quads > 0; --quads, dst += kQuad, src += kQuad) hsvBytePickRun<T, M, 1, Aligned>(params, dst, src);
#endif
    } else {
        if constexpr (kFull)
            for (; quads >= 2; quads -= 2, dst += 2 * kQuad, src += 2 * kQuad)
                hsvccTwoQuads<T, M, Aligned>(params, dst, src);
        for (; quads > 0; --quads, dst += kQuad, src += kQuad) {
            if constexpr (Aligned) hsvccQuadAligned<T, M>(params, dst, src);
            else hsvccQuad<T, M>(params, dst, src);
        }
    }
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
    HsvVectors vectors = hsvVectors<PixelTraits<T>::sample>(params);
    vectors.stream = streamSampleStores<PixelTraits<T>::sample>(std::int64_t(dst.bounds.y1) - dst.bounds.y0,
                                                                dst.rowBytes);
    const pixelSamples::StreamFence fence(vectors.stream);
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
        if (y >= interior.y0 && y < interior.y1) {
            while (x < ix0) pixelStep();
            while (x < ax1 && !hsvAligned16(dst.pixels + dOff)) pixelStep();
            if (x + 4 <= ix1) {
                const std::int64_t quads = (ix1 - x) / 4;
                std::uint8_t* const d = dst.pixels + dOff;
                const std::uint8_t* const s = src.pixels + sOff;
                const bool aligned = hsvAligned16(s);
                switch (vectors.mode) {
                case HsvMode::Identity:
                    if (aligned) hsvQuadRun<T, HsvMode::Identity, true>(vectors, d, s, quads);
                    else hsvQuadRun<T, HsvMode::Identity, false>(vectors, d, s, quads);
                    break;
                case HsvMode::Grey:
                    if (aligned) hsvQuadRun<T, HsvMode::Grey, true>(vectors, d, s, quads);
                    else hsvQuadRun<T, HsvMode::Grey, false>(vectors, d, s, quads);
                    break;
                case HsvMode::Bounded8:
                    if constexpr (PixelTraits<T>::sample == SampleType::U8) {
                        if (aligned) hsvQuadRun<T, HsvMode::Bounded8, true>(vectors, d, s, quads);
                        else hsvQuadRun<T, HsvMode::Bounded8, false>(vectors, d, s, quads);
                        break;
                    }
                    [[fallthrough]];
                case HsvMode::General:
                    if (aligned) hsvQuadRun<T, HsvMode::General, true>(vectors, d, s, quads);
                    else hsvQuadRun<T, HsvMode::General, false>(vectors, d, s, quads);
                    break;
                }
                x += 4 * quads;
                dOff += 4 * quads * z;
                sOff += 4 * quads * z;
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
#undef OV_HSV_LAMBDA
