// Sample conversions of the SIMD kernels, written once for every operation
// (colour correction, blend) and every build: four pixels of any sample type
// to four float planes in memory order (plane k = sample k of each pixel,
// scaled so that 1.0 is the type's unit) and back, rounded to nearest with
// ties to even and saturated: a value past the top never wraps (a float clamp
// from above first, the constant as first operand of min so NaN still stores
// 0). No include guard, no namespace: included inside the build's namespace
// (sse2, ssse3, sse41) by units compiled with only that build's flag, after
// <cstdint>, the intrinsic headers and image/PixelType.h. The builds differ
// in moves only (8-bit transpose by interleaves in SSE2, one byte shuffle
// above; zero-extending moves and the unsigned 16-bit pack in SSE4.1); the
// values are the same, except the 16-bit stores, whose SSE2 form rounds
// value - 32768.

// Forced inline: a kernel keeps the four planes in registers only if the
// conversions are part of its own loop (at -O2 they were left out of line).
#define OV_SAMPLES_INLINE inline __attribute__((always_inline))

#if defined(__SSSE3__)
// Transpose of a 4 x 4 byte matrix: pixel order <-> channel-slot order. Its own inverse.
alignas(16) constexpr std::uint8_t kByteTranspose[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
#endif

// Whether a kernel writing float samples into an image of `rows` rows of
// `rowBytes` (negative: bottom-up) streams its aligned stores.
template <SampleType S>
OV_SAMPLES_INLINE bool streamSampleStores(std::int64_t rows, std::int64_t rowBytes) {
    if constexpr (S != SampleType::F32) return false;
    const std::int64_t row = rowBytes < 0 ? -rowBytes : rowBytes;
    return rows > 0 && row >= kStreamingStoreBytes / rows;
}

template <bool Aligned>
OV_SAMPLES_INLINE __m128i sampleLoad(const std::uint8_t* p) {
    if constexpr (Aligned) return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    else return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
template <bool Aligned>
OV_SAMPLES_INLINE __m128 sampleLoadPs(const std::uint8_t* p) {
    if constexpr (Aligned) return _mm_load_ps(reinterpret_cast<const float*>(p));
    else return _mm_loadu_ps(reinterpret_cast<const float*>(p));
}

// Words of two pixel pairs (p0 p1 | p2 p3, four channels each) to channel
// pairs (c0 c1 | c2 c3, four pixels each), and the same move back.
OV_SAMPLES_INLINE void transposeSampleWords(__m128i& a, __m128i& b) {
    const __m128i lo = _mm_unpacklo_epi16(a, b);
    const __m128i hi = _mm_unpackhi_epi16(a, b);
    a = _mm_unpacklo_epi16(lo, hi);
    b = _mm_unpackhi_epi16(lo, hi);
}

// Four pixels to four float planes, scaled so that 1.0 is the type's unit.
template <SampleType S, bool Aligned>
OV_SAMPLES_INLINE void loadSampleQuad(const std::uint8_t* src, __m128 (&pl)[4]) {
    [[maybe_unused]] const __m128i z = _mm_setzero_si128();
    if constexpr (S == SampleType::F32) {
        __m128 p0 = sampleLoadPs<Aligned>(src), p1 = sampleLoadPs<Aligned>(src + 16);
        __m128 p2 = sampleLoadPs<Aligned>(src + 32), p3 = sampleLoadPs<Aligned>(src + 48);
        _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
        pl[0] = p0; pl[1] = p1; pl[2] = p2; pl[3] = p3;
        return;
    } else {
        __m128i q[4];
        if constexpr (S == SampleType::U8) {
            __m128i v = sampleLoad<Aligned>(src);
#if defined(__SSSE3__)
            v = _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(kByteTranspose)));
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
            transposeSampleWords(w01, w23);
            q[0] = _mm_unpacklo_epi16(w01, z);
            q[1] = _mm_unpackhi_epi16(w01, z);
            q[2] = _mm_unpacklo_epi16(w23, z);
            q[3] = _mm_unpackhi_epi16(w23, z);
#endif
        } else {
            __m128i c01 = sampleLoad<Aligned>(src), c23 = sampleLoad<Aligned>(src + 16);  // pixels 0-1, 2-3
            transposeSampleWords(c01, c23);  // now channels 0-1, 2-3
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

// Four pixels of 8-bit samples from their channels as 32-bit integers
// (memory order): saturating packs, then the byte transpose.
OV_SAMPLES_INLINE void packByteQuad(std::uint8_t* dst, const __m128i (&q)[4]) {
    __m128i c01 = _mm_packs_epi32(q[0], q[1]), c23 = _mm_packs_epi32(q[2], q[3]);
#if defined(__SSSE3__)
    const __m128i v = _mm_shuffle_epi8(_mm_packus_epi16(c01, c23),
                                       _mm_load_si128(reinterpret_cast<const __m128i*>(kByteTranspose)));
#else
    transposeSampleWords(c01, c23);
    const __m128i v = _mm_packus_epi16(c01, c23);
#endif
    _mm_store_si128(reinterpret_cast<__m128i*>(dst), v);
}

// Planes back to samples, rounded to nearest (ties to even) and saturated.
// Every plane is first limited from above (the constant as first operand of
// min, so NaN stays NaN and stores 0): a value of 2^31 or more would otherwise
// convert to INT32_MIN and store 0 instead of the maximum.
// `Stream` (float only): streaming stores, for destinations of at least
// kStreamingStoreBytes; the caller fences.
template <SampleType S, bool Stream = false>
OV_SAMPLES_INLINE void storeSampleQuad(std::uint8_t* dst, const __m128 (&pl)[4]) {
    static_assert(!Stream || S == SampleType::F32);
    if constexpr (S == SampleType::F32) {
        __m128 p0 = pl[0], p1 = pl[1], p2 = pl[2], p3 = pl[3];
        _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
        float* const d = reinterpret_cast<float*>(dst);
        if constexpr (Stream) {
            _mm_stream_ps(d, p0);
            _mm_stream_ps(d + 4, p1);
            _mm_stream_ps(d + 8, p2);
            _mm_stream_ps(d + 12, p3);
        } else {
            _mm_store_ps(d, p0);
            _mm_store_ps(d + 4, p1);
            _mm_store_ps(d + 8, p2);
            _mm_store_ps(d + 12, p3);
        }
    } else if constexpr (S == SampleType::U8) {
        // The clamp from above keeps a value at or beyond 2^31 at 255: the
        // conversion alone gives INT32_MIN there, which the packs store as 0.
        const __m128 unit = _mm_set1_ps(255.0f);
        __m128i q[4];
        for (int c = 0; c < 4; ++c) q[c] = _mm_cvtps_epi32(_mm_min_ps(unit, _mm_mul_ps(pl[c], unit)));
        packByteQuad(dst, q);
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
        transposeSampleWords(c01, c23);
        _mm_store_si128(reinterpret_cast<__m128i*>(dst), c01);
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + 16), c23);
    }
}

// ---------------------------------------------------------------------------
// 8-bit quads without the byte transpose, for kernels that read or write few
// channels or know their range (the blend kernels' Normal and mask modes).
// They give the bits of loadSampleQuad and storeSampleQuad, and stay because
// they measured clearly faster for those modes: they skip the byte transpose
// (and, in range, the clamp from above). For the figures run
// bench_blend_kernels (bench/blend/BlendKernelBench.cpp: BM_Blend, RGBA_U8,
// modes Normal, StencilLuma and StencilAlpha, against memcpy of the same
// traffic), once as is and once with these paths swapped for
// loadSampleQuad/storeSampleQuad.

// Channel `Byte` of four 8-bit pixels as floats, byte × (1/255): the plane
// loadSampleQuad gives that channel.
template <int Byte>
OV_SAMPLES_INLINE __m128 loadByteChannel(__m128i px) {
    __m128i v = px;
    if constexpr (Byte > 0) v = _mm_srli_epi32(v, 8 * Byte);
    if constexpr (Byte < 3) v = _mm_and_si128(v, _mm_set1_epi32(0xFF));
    return _mm_mul_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(1.0f / 255.0f));
}

// Four 8-bit pixels from planes (memory order) whose values × 255 the caller
// knows to lie well inside the conversion's range (below 2^31 in magnitude):
// there the saturating packs give what the clamp from above gives, so this is
// storeSampleQuad<U8> without that min.
OV_SAMPLES_INLINE void storeByteQuadInRange(std::uint8_t* dst, const __m128 (&pl)[4]) {
    const __m128 unit = _mm_set1_ps(255.0f);
    __m128i q[4];
    for (int c = 0; c < 4; ++c) q[c] = _mm_cvtps_epi32(_mm_mul_ps(pl[c], unit));
    packByteQuad(dst, q);
}

// Four 8-bit pixels (px) with channel `Byte` replaced by a plane, stored as
// storeSampleQuad would: ×255, limited to 0..255 (max first, so NaN, its first
// operand, gives 0; the min keeps a value at or beyond 2^31 at 255 rather than
// INT32_MIN), rounded to even. Every other byte of px is kept.
template <int Byte>
OV_SAMPLES_INLINE __m128i replaceByteChannel(__m128i px, __m128 plane) {
    const __m128 unit = _mm_set1_ps(255.0f);
    const __m128i v = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(plane, unit), _mm_setzero_ps()), unit));
    const __m128i keep = _mm_set1_epi32(static_cast<int>(~(0xFFu << (8 * Byte))));
    return _mm_or_si128(_mm_and_si128(keep, px), _mm_slli_epi32(v, 8 * Byte));
}

#undef OV_SAMPLES_INLINE
