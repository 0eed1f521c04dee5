// One pixel's four samples to and from a four-lane float vector, for the SIMD
// builds of the kernels (balance, image operations). Included inside a build's
// namespace after <cstdint> and the intrinsic headers of that build; what
// depends on the build is chosen by __SSE4_1__: the widening loads and the
// 16-bit stores.
//
// Two store policies:
// - InRange: the caller has bounded the value to the type's range already.
// - Saturating: any value; a float clamp before the conversion turns +inf and
//   values of 2^31 and more into the type's top instead of INT_MIN (stored 0):
//   a value past the top saturates, it never wraps to 0. The constant is
//   min's first operand so that NaN still stores 0.
// For bounded values the two give the same samples.

namespace pixelSamples {

enum class StoreRange { InRange, Saturating };

inline __m128i loadU8Word(const std::uint8_t* p) { return _mm_loadu_si32(p); }

// Four 8-bit samples as floats 0..255.
inline __m128 loadU8(const std::uint8_t* p) {
    __m128i v = loadU8Word(p);
#if defined(__SSE4_1__)
    v = _mm_cvtepu8_epi32(v);
#else
    const __m128i z = _mm_setzero_si128();
    v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(v, z), z);
#endif
    return _mm_cvtepi32_ps(v);
}

// Four 16-bit words (both 16-bit types read 0..65535), and their floats.
inline __m128i loadWords(const std::uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i widenWords(__m128i v) {
#if defined(__SSE4_1__)
    return _mm_cvtepu16_epi32(v);
#else
    return _mm_unpacklo_epi16(v, _mm_setzero_si128());
#endif
}
inline __m128 load16(const std::uint8_t* p) { return _mm_cvtepi32_ps(widenWords(loadWords(p))); }
inline void storeWords(std::uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

// Rounded to nearest even, saturated to 0..255.
template <StoreRange R>
inline void storeU8(std::uint8_t* p, __m128 v) {
    if constexpr (R == StoreRange::Saturating) v = _mm_min_ps(_mm_set1_ps(255.0f), v);
    __m128i i = _mm_cvtps_epi32(v);
    i = _mm_packs_epi32(i, i);
    i = _mm_packus_epi16(i, i);
    _mm_storeu_si32(p, i);
}

// Rounded to nearest even, saturated to 0..65535, or 0..32768 (kHalfRange).
template <StoreRange R, bool kHalfRange>
inline void store16(std::uint8_t* p, __m128 v) {
#if defined(__SSE4_1__)
    if constexpr (R == StoreRange::Saturating) v = _mm_min_ps(_mm_set1_ps(65535.0f), v);
    __m128i i = _mm_cvtps_epi32(v);
    i = _mm_packus_epi32(i, i);
    if constexpr (kHalfRange) i = _mm_min_epu16(i, _mm_set1_epi16(static_cast<short>(0x8000)));
#else
    // No unsigned pack in SSE2: bias into the signed range and back. Below
    // 16384 the biased value is rounded to a multiple of 2^-9 first; that is
    // where this build and the SSE4.1 build can differ by one unit.
    __m128 d = _mm_add_ps(v, _mm_set1_ps(-32768.0f));
    if constexpr (R == StoreRange::Saturating) d = _mm_min_ps(_mm_set1_ps(kHalfRange ? 0.0f : 32767.0f), d);
    __m128i i = _mm_cvtps_epi32(d);
    i = _mm_packs_epi32(i, i);
    if constexpr (kHalfRange) i = _mm_min_epi16(i, _mm_setzero_si128());
    i = _mm_add_epi16(i, _mm_set1_epi16(static_cast<short>(0x8000)));
#endif
    storeWords(p, i);
}

// Float pixels move unaligned: host images promise only 4-byte alignment.
inline __m128 loadF32(const std::uint8_t* p) { return _mm_loadu_ps(reinterpret_cast<const float*>(p)); }
inline void storeF32(std::uint8_t* p, __m128 v) { _mm_storeu_ps(reinterpret_cast<float*>(p), v); }

// Raw samples of a pixel type's sample type, and the store of a policy.
template <SampleType S>
inline __m128 load(const std::uint8_t* p) {
    if constexpr (S == SampleType::U8) return loadU8(p);
    else if constexpr (S == SampleType::F32) return loadF32(p);
    else return load16(p);
}
template <SampleType S, StoreRange R>
inline void store(std::uint8_t* p, __m128 v) {
    if constexpr (S == SampleType::U8) storeU8<R>(p, v);
    else if constexpr (S == SampleType::F32) storeF32(p, v);
    else store16<R, S == SampleType::U15>(p, v);
}

// Streaming stores are weakly ordered: fences them when a band ends, by a
// cancel (a progress report that throws) as well as normally, so that they
// are visible before the band is handed back.
class StreamFence {
public:
    explicit StreamFence(bool on) : on_(on) {}
    StreamFence(const StreamFence&) = delete;
    StreamFence& operator=(const StreamFence&) = delete;
    ~StreamFence() {
        if (on_) _mm_sfence();
    }

private:
    bool on_;
};

}  // namespace pixelSamples
