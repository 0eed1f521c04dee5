// Four-lane single-precision logarithm, exponential and power (Cephes
// polynomials). Included inside an instruction-set namespace after
// <emmintrin.h>; SSE2 operations only, so every build computes the same bits.
// Every product and sum is its own rounded operation, in the order written.
// No lane branches: cuts and bounds are min/max, choices are masks.

namespace vmath {

inline __m128 ps(float v) { return _mm_set1_ps(v); }
inline __m128 bits(std::uint32_t v) { return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(v))); }

}  // namespace vmath

// ln x for lanes above zero. Subnormal and NaN lanes count as the smallest
// normal; lanes below zero give a NaN with every bit set.
inline __m128 vectorLog(__m128 x) {
    using namespace vmath;
    const __m128 invalid = _mm_cmplt_ps(x, _mm_setzero_ps());
    x = _mm_max_ps(x, ps(1.1754944e-38f));  // x > min ? x : min, so NaN -> min
    const __m128i k = _mm_sub_epi32(_mm_srli_epi32(_mm_castps_si128(x), 23), _mm_set1_epi32(127));
    __m128 e = _mm_add_ps(_mm_cvtepi32_ps(k), ps(1.0f));
    __m128 m = _mm_or_ps(_mm_and_ps(x, bits(0x807FFFFFu)), bits(0x3F000000u));

    // Fold m into [sqrt(1/2) - 1, sqrt(2) - 1).
    const __m128 fold = _mm_cmplt_ps(m, ps(0.70710677f));
    const __m128 extra = _mm_and_ps(m, fold);
    m = _mm_add_ps(m, ps(-1.0f));
    e = _mm_sub_ps(e, _mm_and_ps(ps(1.0f), fold));
    m = _mm_add_ps(m, extra);

    const __m128 z = _mm_mul_ps(m, m);
    __m128 y = _mm_add_ps(_mm_mul_ps(ps(0.070376836f), m), ps(-0.1151461f));
    y = _mm_add_ps(_mm_mul_ps(y, m), ps(0.116769984f));
    y = _mm_add_ps(_mm_mul_ps(y, m), ps(-0.12420141f));
    y = _mm_add_ps(_mm_mul_ps(y, m), ps(0.14249323f));
    y = _mm_add_ps(_mm_mul_ps(y, m), ps(-0.16668057f));
    y = _mm_add_ps(_mm_mul_ps(y, m), ps(0.20000714f));
    y = _mm_add_ps(_mm_mul_ps(y, m), ps(-0.24999994f));
    y = _mm_add_ps(_mm_mul_ps(y, m), ps(0.3333333f));
    y = _mm_mul_ps(y, m);
    y = _mm_mul_ps(y, z);

    __m128 a = _mm_mul_ps(e, ps(-0.00021219444f));
    a = _mm_add_ps(a, y);
    a = _mm_sub_ps(a, _mm_mul_ps(z, ps(0.5f)));
    a = _mm_add_ps(a, m);
    const __m128 r = _mm_add_ps(_mm_mul_ps(e, ps(0.6933594f)), a);
    return _mm_or_ps(r, invalid);
}

// e^t. The bounds +-88.37626 (not 88.37627, which would reach 2^128) keep the
// result finite; a NaN lane takes the upper bound.
inline __m128 vectorExp(__m128 t) {
    using namespace vmath;
    t = _mm_min_ps(t, ps(88.37626f));  // t < hi ? t : hi, so NaN -> hi
    t = _mm_max_ps(t, ps(-88.37626f));
    __m128 f = _mm_mul_ps(t, ps(1.442695f));
    f = _mm_add_ps(f, ps(0.5f));

    // Floor by truncation and correction; the rounding mode stays as it is.
    __m128 g = _mm_cvtepi32_ps(_mm_cvttps_epi32(f));
    g = _mm_sub_ps(g, _mm_and_ps(_mm_cmpgt_ps(g, f), ps(1.0f)));

    t = _mm_sub_ps(t, _mm_mul_ps(g, ps(0.6933594f)));
    t = _mm_sub_ps(t, _mm_mul_ps(g, ps(-0.00021219444f)));
    const __m128 z = _mm_mul_ps(t, t);

    __m128 y = _mm_add_ps(_mm_mul_ps(ps(0.00019875691f), t), ps(0.0013981999f));
    y = _mm_add_ps(_mm_mul_ps(y, t), ps(0.008333452f));
    y = _mm_add_ps(_mm_mul_ps(y, t), ps(0.041665796f));
    y = _mm_add_ps(_mm_mul_ps(y, t), ps(0.16666666f));
    y = _mm_add_ps(_mm_mul_ps(y, t), ps(0.5f));
    y = _mm_mul_ps(y, z);
    y = _mm_add_ps(y, t);
    y = _mm_add_ps(y, ps(1.0f));

    // 2^n with n in -127..127; n = -127 gives an all-zero pattern, exactly 0.
    const __m128i n = _mm_cvttps_epi32(g);
    const __m128 s = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(n, _mm_set1_epi32(127)), 23));
    return _mm_mul_ps(s, y);
}

// x^e for lanes of zero and above and exponents of zero and above. Zero lanes
// give 1 when e is 0 (0^0 = 1) and +0 otherwise.
inline __m128 vectorPow(__m128 x, __m128 e) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 r = vectorExp(_mm_mul_ps(vectorLog(x), e));
    const __m128 xZero = _mm_cmpeq_ps(x, zero);
    const __m128 atZero = _mm_and_ps(_mm_cmpeq_ps(e, zero), vmath::ps(1.0f));
    return _mm_or_ps(_mm_andnot_ps(xZero, r), _mm_and_ps(xZero, atZero));
}
