// Four-lane colour mathematics of the LCh operations: approximate log, exp,
// pow and cube root, sRGB and Lab steps, the 4-lane arc tangent and sine and
// cosine, the 4-pixel conversions and the range weight. Included inside a
// build's namespace after <cstdint>, the intrinsic headers, LCh.h and
// VectorMath.inl. Every build computes the same bits: selections are blends
// (SSE4.1) or masks (below), and every product and sum is its own rounding,
// in the order written.

namespace lchv {
inline __m128 ps(float v) { return _mm_set1_ps(v); }
inline __m128 bitsPs(std::uint32_t v) { return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(v))); }
inline __m128 signBit() { return bitsPs(0x80000000u); }
}  // namespace lchv

// mask ? a : b, lane by lane.
inline __m128 lchSelect(__m128 mask, __m128 a, __m128 b) {
#if defined(__SSE4_1__)
    return _mm_blendv_ps(b, a, mask);
#else
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
#endif
}

// ln x; NaN (all bits set) where x <= 0. The Cephes polynomial of vectorLog.
inline __m128 ApproxLog(__m128 x) {
    return _mm_or_ps(vectorLog(x), _mm_cmple_ps(x, _mm_setzero_ps()));
}

// e^x with x first limited to +-88.37626 (NaN to the upper bound).
inline __m128 ApproxExp(__m128 x) { return vectorExp(x); }

// exp(clamp(log(x) p)); lanes x <= 0 give e^88.37626, which no caller selects.
inline __m128 ApproxPow(__m128 x, float p) { return vectorExp(_mm_mul_ps(ApproxLog(x), lchv::ps(p))); }

// Cube root from the processor's reciprocal square-root estimate (about
// sqrt t) and three Halley steps; the sign of t is kept, and 0 gives 0.
inline __m128 ApproxCbrt(__m128 t) {
    using namespace lchv;
    const __m128 r = _mm_andnot_ps(signBit(), t);
    const __m128 r2 = _mm_add_ps(r, r);
    __m128 u = _mm_mul_ps(_mm_rsqrt_ps(r), r);
    for (int i = 0; i < 3; ++i) {
        const __m128 v = _mm_mul_ps(_mm_mul_ps(u, u), u);
        u = _mm_div_ps(_mm_mul_ps(u, _mm_add_ps(r2, v)), _mm_add_ps(_mm_add_ps(v, v), r));
    }
    u = _mm_xor_ps(u, _mm_and_ps(t, signBit()));
    return _mm_andnot_ps(_mm_cmpeq_ps(r, _mm_setzero_ps()), u);
}

inline __m128 SrgbDecode(__m128 c) {
    using namespace lchv;
    const __m128 curve = ApproxPow(_mm_mul_ps(_mm_add_ps(ps(0.055f), c), ps(0x1.e54edep-1f)), 0x1.333334p+1f);
    return lchSelect(_mm_cmplt_ps(ps(0.04045f), c), curve, _mm_mul_ps(c, ps(0x1.3d0722p-4f)));
}

inline __m128 SrgbEncode(__m128 v) {
    using namespace lchv;
    const __m128 curve = _mm_add_ps(_mm_mul_ps(ApproxPow(v, 0x1.aaaaaap-2f), ps(1.055f)), ps(-0.055f));
    return lchSelect(_mm_cmplt_ps(ps(0.0031308f), v), curve, _mm_mul_ps(v, ps(12.92f)));
}

inline __m128 LabF(__m128 t) {
    using namespace lchv;
    const __m128 line = _mm_add_ps(_mm_mul_ps(ps(7.787f), t), ps(0.13793103f));
    return lchSelect(_mm_cmplt_ps(ps(0.008856f), t), ApproxCbrt(t), line);
}

// The test is on the cube, not on f.
inline __m128 LabFInverse(__m128 f) {
    using namespace lchv;
    const __m128 f3 = _mm_mul_ps(_mm_mul_ps(f, f), f);
    const __m128 line = _mm_add_ps(_mm_mul_ps(f, ps(0.12841916f)), ps(-0.017712988f));
    return lchSelect(_mm_cmplt_ps(ps(0.008856f), f3), f3, line);
}

// Decoded channels (times 100) to X, Y, Z over the D65 white.
struct LChXyz {
    __m128 x, y, z;
};
inline LChXyz lchXyzFromLinear(__m128 r, __m128 g, __m128 b) {
    using namespace lchv;
    LChXyz o;
    o.x = _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(r, ps(0.4124f)), _mm_mul_ps(g, ps(0.3576f))),
                                _mm_mul_ps(b, ps(0.1805f))), ps(0.010521111f));
    o.y = _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(r, ps(0.2126f)), _mm_mul_ps(g, ps(0.7152f))),
                                _mm_mul_ps(b, ps(0.0722f))), ps(0.01f));
    o.z = _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(r, ps(0.0193f)), _mm_mul_ps(g, ps(0.1192f))),
                                _mm_mul_ps(b, ps(0.9505f))), ps(0.00918417f));
    return o;
}

// fx, fy, fz of four sRGB colours.
inline LChXyz lchLabFs(__m128 R, __m128 G, __m128 B) {
    const __m128 hundred = lchv::ps(100.0f);
    const LChXyz xyz = lchXyzFromLinear(_mm_mul_ps(SrgbDecode(R), hundred), _mm_mul_ps(SrgbDecode(G), hundred),
                                        _mm_mul_ps(SrgbDecode(B), hundred));
    return LChXyz{LabF(xyz.x), LabF(xyz.y), LabF(xyz.z)};
}

// Inverse steps from L*, a*, b* to sRGB.
inline void lchFromLabStar(__m128& R, __m128& G, __m128& B, __m128 Ls, __m128 as, __m128 bs) {
    using namespace lchv;
    const __m128 fy = _mm_add_ps(_mm_mul_ps(Ls, ps(0.00862069f)), ps(0.13793103f));
    const __m128 fx = _mm_add_ps(_mm_mul_ps(as, ps(0.002f)), fy);
    const __m128 fz = _mm_add_ps(_mm_mul_ps(bs, ps(-0.005f)), fy);
    const __m128 X = _mm_mul_ps(_mm_mul_ps(LabFInverse(fx), ps(95.047f)), ps(0.01f));
    const __m128 Y = _mm_mul_ps(_mm_mul_ps(LabFInverse(fy), ps(100.0f)), ps(0.01f));
    const __m128 Z = _mm_mul_ps(_mm_mul_ps(LabFInverse(fz), ps(108.883f)), ps(0.01f));
    const __m128 rl = _mm_add_ps(_mm_add_ps(_mm_mul_ps(X, ps(3.2406f)), _mm_mul_ps(Y, ps(-1.5372f))),
                                 _mm_mul_ps(Z, ps(-0.4986f)));
    const __m128 gl = _mm_add_ps(_mm_add_ps(_mm_mul_ps(X, ps(-0.9689f)), _mm_mul_ps(Y, ps(1.8758f))),
                                 _mm_mul_ps(Z, ps(0.0415f)));
    const __m128 bl = _mm_add_ps(_mm_add_ps(_mm_mul_ps(X, ps(0.0557f)), _mm_mul_ps(Y, ps(-0.204f))),
                                 _mm_mul_ps(Z, ps(1.057f)));
    R = SrgbEncode(rl);
    G = SrgbEncode(gl);
    B = SrgbEncode(bl);
}

// Cephes single-precision arc tangent of y/x with the quadrant fix. Where y
// is zero the angle is pi when x carries a sign bit (also -0), else 0, so
// black (a* = -0) gets pi as atan2f gives it.
inline __m128 ApproxAtan2(__m128 y, __m128 x) {
    using namespace lchv;
    const __m128 q = _mm_andnot_ps(signBit(), _mm_div_ps(y, x));
    const __m128 belowBig = _mm_cmplt_ps(q, ps(2.4142137f));
    const __m128 mid = _mm_and_ps(belowBig, _mm_cmpge_ps(q, ps(0.41421357f)));
    __m128 z = lchSelect(mid, _mm_div_ps(_mm_add_ps(ps(-1.0f), q), _mm_add_ps(q, ps(1.0f))), q);
    z = lchSelect(belowBig, z, _mm_sub_ps(_mm_setzero_ps(), _mm_div_ps(ps(1.0f), q)));
    __m128 base = _mm_and_ps(mid, ps(0.7853982f));
    base = lchSelect(belowBig, base, ps(1.5707964f));
    const __m128 zz = _mm_mul_ps(z, z);
    __m128 u = _mm_mul_ps(_mm_mul_ps(zz, zz), _mm_add_ps(_mm_mul_ps(ps(0.080537446f), zz), ps(-0.13877685f)));
    u = _mm_add_ps(u, _mm_add_ps(_mm_mul_ps(ps(0.19977711f), zz), ps(-0.3333295f)));
    u = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(u, zz), z), z), base);
    const __m128 pi = ps(3.1415927f);
    __m128 angle = lchSelect(_mm_cmplt_ps(_mm_setzero_ps(), x), u, _mm_sub_ps(pi, u));
    angle = _mm_xor_ps(angle, _mm_and_ps(y, signBit()));
    const __m128 xNegative = _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(x), 31));
    const __m128 onAxis = _mm_and_ps(xNegative, pi);
    return lchSelect(_mm_cmpeq_ps(y, _mm_setzero_ps()), onAxis, angle);
}

// Cephes single-precision sine and cosine of x radians.
inline void SinCos4(__m128 x, __m128& sine, __m128& cosine) {
    using namespace lchv;
    const __m128 a = _mm_andnot_ps(signBit(), x);
    __m128i j = _mm_cvttps_epi32(_mm_mul_ps(a, ps(1.2732395f)));
    j = _mm_and_si128(_mm_add_epi32(j, _mm_set1_epi32(1)), _mm_set1_epi32(~1));
    const __m128 y = _mm_cvtepi32_ps(j);
    __m128 r = _mm_add_ps(a, _mm_mul_ps(y, ps(-0.78515625f)));
    r = _mm_add_ps(r, _mm_mul_ps(y, ps(-0.00024187565f)));
    r = _mm_add_ps(r, _mm_mul_ps(y, ps(-3.7748951e-8f)));
    const __m128 z = _mm_mul_ps(r, r);
    __m128 pc = _mm_add_ps(_mm_mul_ps(ps(2.4433157e-5f), z), ps(-0.0013887316f));
    pc = _mm_add_ps(_mm_mul_ps(pc, z), ps(0.041666646f));
    pc = _mm_mul_ps(_mm_mul_ps(pc, z), z);
    pc = _mm_add_ps(_mm_sub_ps(pc, _mm_mul_ps(z, ps(0.5f))), ps(1.0f));
    __m128 pn = _mm_add_ps(_mm_mul_ps(ps(-0.00019515296f), z), ps(0.0083321612f));
    pn = _mm_add_ps(_mm_mul_ps(pn, z), ps(-0.16666655f));
    pn = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(pn, z), r), r);
    const __m128i zeroI = _mm_setzero_si128();
    const __m128 swap = _mm_castsi128_ps(
        _mm_cmpeq_epi32(_mm_cmpeq_epi32(_mm_and_si128(j, _mm_set1_epi32(2)), zeroI), zeroI));
    const __m128 s = lchSelect(swap, pc, pn);
    const __m128 c = lchSelect(swap, pn, pc);
    const __m128 sinSign = _mm_xor_ps(_mm_and_ps(x, signBit()),
                                      _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(j, _mm_set1_epi32(4)), 29)));
    const __m128 cosSign = _mm_castsi128_ps(
        _mm_slli_epi32(_mm_andnot_si128(_mm_sub_epi32(j, _mm_set1_epi32(2)), _mm_set1_epi32(4)), 29));
    sine = _mm_xor_ps(s, sinSign);
    cosine = _mm_xor_ps(c, cosSign);
}

// Four sRGB colours to normalised LCh. a* is formed as in the scalar
// conversion, (fy - fx) * -500, so black has the hue 0.5 on every path.
inline void SrgbToLch4(__m128& L, __m128& C, __m128& H, __m128 R, __m128 G, __m128 B) {
    using namespace lchv;
    const LChXyz f = lchLabFs(R, G, B);
    L = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(ps(116.0f), f.y), ps(-16.0f)), ps(0.00952381f));
    const __m128 as = _mm_mul_ps(_mm_sub_ps(f.y, f.x), ps(-500.0f));
    const __m128 bs = _mm_mul_ps(_mm_sub_ps(f.y, f.z), ps(200.0f));
    const __m128 angle = ApproxAtan2(bs, as);
    const __m128 k = ps(0.15915494f);
    const __m128 turn = _mm_sub_ps(ps(1.0f), _mm_mul_ps(_mm_andnot_ps(signBit(), angle), k));
    H = lchSelect(_mm_cmplt_ps(_mm_setzero_ps(), angle), _mm_mul_ps(angle, k), turn);
    C = _mm_mul_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(as, as), _mm_mul_ps(bs, bs))), ps(0.0078125f));
}

inline void SrgbToLab4(__m128& L, __m128& a, __m128& b, __m128 R, __m128 G, __m128 B) {
    using namespace lchv;
    const LChXyz f = lchLabFs(R, G, B);
    L = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(ps(116.0f), f.y), ps(-16.0f)), ps(0.00952381f));
    a = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(f.x, f.y), ps(500.0f)), ps(0.0078125f));
    b = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(f.y, f.z), ps(200.0f)), ps(0.0078125f));
}

inline void LabToSrgb4(__m128& R, __m128& G, __m128& B, __m128 L, __m128 a, __m128 b) {
    using namespace lchv;
    lchFromLabStar(R, G, B, _mm_mul_ps(L, ps(105.0f)), _mm_mul_ps(a, ps(128.0f)), _mm_mul_ps(b, ps(128.0f)));
}

inline void LchToSrgb4(__m128& R, __m128& G, __m128& B, __m128 L, __m128 C, __m128 H) {
    using namespace lchv;
    const __m128 Ls = _mm_mul_ps(L, ps(105.0f));
    const __m128 Cs = _mm_mul_ps(C, ps(128.0f));
    __m128 s, c;
    SinCos4(_mm_mul_ps(H, ps(6.2831855f)), s, c);
    lchFromLabStar(R, G, B, Ls, _mm_mul_ps(c, Cs), _mm_mul_ps(Cs, s));
}

// exp of the summed terms: each axis's distance beyond the range, in
// softnesses, squared and halved. A NaN scaled distance (a NaN colour, or an
// infinite distance with an infinite softness) counts as 0, so w stays in
// [0, 1].
inline __m128 lchWeightTerms(__m128 d, __m128 invSoftness) {
    const __m128 t = _mm_max_ps(_mm_mul_ps(d, invSoftness), _mm_setzero_ps());  // NaN -> 0
    return _mm_mul_ps(_mm_mul_ps(t, t), lchv::ps(-0.5f));
}
inline __m128 lchDistance(__m128 lo, __m128 hi, __m128 v) {
    // max(p, q) answers q when either is NaN, so a NaN ends at 0.
    return _mm_max_ps(_mm_max_ps(_mm_sub_ps(lo, v), _mm_sub_ps(v, hi)), _mm_setzero_ps());
}
inline __m128 lchClampExp(__m128 s) {
    using namespace lchv;
    return ApproxExp(_mm_max_ps(_mm_min_ps(s, ps(88.37626f)), ps(-88.37626f)));
}

inline __m128 RangeWeight4(const RangeKernelParams* p, __m128 H, __m128 C, __m128 L) {
    using namespace lchv;
    const __m128 lowH = ps(p->low[0]);
    __m128 x = _mm_sub_ps(H, lowH);
    x = lchSelect(_mm_cmplt_ps(x, ps(-0.5f)), _mm_add_ps(x, ps(1.0f)), x);
    x = lchSelect(_mm_cmpgt_ps(x, ps(0.5f)), _mm_sub_ps(x, ps(1.0f)), x);
    const __m128 h = _mm_add_ps(x, lowH);
    const __m128 eH = lchWeightTerms(lchDistance(lowH, ps(p->high[0]), h), ps(p->invSoftness[0]));
    const __m128 eC = lchWeightTerms(lchDistance(ps(p->low[1]), ps(p->high[1]), C), ps(p->invSoftness[1]));
    const __m128 eL = lchWeightTerms(lchDistance(ps(p->low[2]), ps(p->high[2]), L), ps(p->invSoftness[2]));
    return lchClampExp(_mm_add_ps(_mm_add_ps(eL, eC), eH));
}

// One colour {H, C, L, 0}; the hue lane is replaced by the moved hue.
inline float rangeWeight1(const RangeKernelParams* p, float* lch) {
    float x = lch[0] - p->low[0];
    if (x < -0.5f) x = x + 1.0f;
    else if (x > 0.5f) x = x - 1.0f;
    lch[0] = x + p->low[0];
    const __m128 v = _mm_loadu_ps(lch);
    const __m128 e = lchWeightTerms(lchDistance(_mm_load_ps(p->low), _mm_load_ps(p->high), v),
                                    _mm_load_ps(p->invSoftness));
    alignas(16) float t[4];
    _mm_store_ps(t, e);
    const float s = (t[2] + t[1]) + t[0];
    return _mm_cvtss_f32(lchClampExp(_mm_set_ss(s)));
}
