// The blend kernels' arithmetic of all 41 modes, written once over four float
// lanes: canonical planes R, G, B, A (lane i = pixel i of a 4-pixel step),
// knowing no sample type and no channel order. Run on one pixel (the same
// value in every lane) it is the vector-style 1-pixel step, so the two steps
// agree bit for bit by construction.
//
// No include guard, no namespace: included inside a build's namespace (sse2,
// ssse3, sse41) by units compiled with only that build's flag, after <cmath>,
// <cstdint>, the intrinsic headers and BlendColor.h. Single precision, each
// operation rounded, in the kernels' order of operations; min and max are the
// x86 forms (minps(a, b) = a < b ? a : b); every choice computes both arms and
// selects per lane (a variable blend in SSE4.1, and/and-not/or below), so a
// quotient thrown away may divide by zero under the default, masked,
// exceptions.

struct M4 {
    __m128 m;
};

struct F4 {
    __m128 v;
    F4() = default;
    F4(__m128 x) : v(x) {}
    F4(float x) : v(_mm_set1_ps(x)) {}
};

inline F4 operator+(F4 a, F4 b) { return _mm_add_ps(a.v, b.v); }
inline F4 operator-(F4 a, F4 b) { return _mm_sub_ps(a.v, b.v); }
inline F4 operator*(F4 a, F4 b) { return _mm_mul_ps(a.v, b.v); }
inline F4 operator/(F4 a, F4 b) { return _mm_div_ps(a.v, b.v); }
inline M4 operator<(F4 a, F4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline M4 operator>(F4 a, F4 b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline M4 operator<=(F4 a, F4 b) { return {_mm_cmple_ps(a.v, b.v)}; }
inline M4 operator>=(F4 a, F4 b) { return {_mm_cmpge_ps(a.v, b.v)}; }
inline M4 operator==(F4 a, F4 b) { return {_mm_cmpeq_ps(a.v, b.v)}; }
inline M4 operator!=(F4 a, F4 b) { return {_mm_cmpneq_ps(a.v, b.v)}; }

// mask ? a : b, lane by lane.
inline F4 select(M4 mask, F4 a, F4 b) {
#if defined(__SSE4_1__)
    return _mm_blendv_ps(b.v, a.v, mask.m);
#else
    return _mm_or_ps(_mm_and_ps(mask.m, a.v), _mm_andnot_ps(mask.m, b.v));
#endif
}
inline F4 absValue(F4 x) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), x.v); }
inline F4 minX86(F4 a, F4 b) { return _mm_min_ps(a.v, b.v); }
inline F4 maxX86(F4 a, F4 b) { return _mm_max_ps(a.v, b.v); }
inline F4 sqrtValue(F4 x) { return _mm_sqrt_ps(x.v); }

// The formulas the kernels share with the portable path (same order).
#include "image/blend/BlendFormulas.inl"

struct Planes {
    F4 r, g, b, a;
};

// ClipColor's guard where a denominator is zero is a per-family quirk: the
// ClipGuard of BlendColor.h (included before the build's namespace).
// What SetSat gives a grey colour in the 4-pixel step (a per-family quirk):
// the saturation in every channel, or 0 in every channel (BGRA_F32's rule,
// which its 1-pixel step shares).
enum class GreySat { Sat, Zero };

using QuadMathFn = void (*)(const Planes& backdrop, const Planes& top, const F4& opacity, Planes& out);

namespace kmath {

// Luma weights: the floats nearest 0.3, 0.59 and 0.11 (plain floats: no
// vector constant may need code run before main in an instruction-set unit).
inline constexpr float kWR = 0.3f, kWG = 0.59f, kWB = 0.11f;

// ---------------------------------------------------------------------------
// Dividing modes: each guard is an exact test of its operand and wins over the
// formula; the clamps come after the division.
inline F4 burn(F4 b, F4 d) {
    const F4 q = (F4(1.0f) - b) / d;
    return select(d == F4(0.0f), F4(0.0f), maxX86(F4(1.0f) - q, F4(0.0f)));
}
inline F4 dodge(F4 b, F4 d) {
    const F4 q = b / (F4(1.0f) - d);
    return select(d == F4(1.0f), F4(1.0f), minX86(q, F4(1.0f)));
}
inline F4 vividLight(F4 b, F4 s) {
    const F4 h = s - F4(0.5f);
    return select(s < F4(0.5f), burn(b, s + s), dodge(b, h + h));
}
inline F4 reflect(F4 b, F4 s) {
    return select(s == F4(1.0f), F4(1.0f), minX86((b * b) / (F4(1.0f) - s), F4(1.0f)));
}

// Light modes; doubling is x + x (exact).
inline F4 overlay(F4 b, F4 s) {
    const F4 lo = b * s, hi = (F4(1.0f) - s) * (F4(1.0f) - b);
    return select(b < F4(0.5f), lo + lo, F4(1.0f) - (hi + hi));
}
inline F4 hardLight(F4 b, F4 s) {
    const F4 lo = b * s, hi = (F4(1.0f) - b) * (F4(1.0f) - s);
    return select(s < F4(0.5f), lo + lo, F4(1.0f) - (hi + hi));
}
inline F4 linearLight(F4 b, F4 s) {
    const F4 h = s - F4(0.5f);
    return select(s < F4(0.5f), maxX86(((s + s) + b) - F4(1.0f), F4(0.0f)), minX86((h + h) + b, F4(1.0f)));
}
inline F4 pinLight(F4 b, F4 s) {
    const F4 h = s - F4(0.5f);
    return select(s < F4(0.5f), minX86(s + s, b), maxX86(h + h, b));
}
// The backdrop alpha enters only through c; no (1 − ab)·s term.
inline F4 softLight(F4 b, F4 s, F4 ab, F4 t) {
    const F4 c = (b - F4(0.5f)) * ab + F4(0.5f);
    const F4 poly = ((F4(16.0f) * c - F4(12.0f)) * c + F4(4.0f)) * c;
    const F4 d = select(c < F4(0.25f), poly, sqrtValue(c));
    const F4 u = s + s;
    const F4 lo = c - ((F4(1.0f) - c) * c) * (F4(1.0f) - u);
    const F4 hi = c - (c - d) * (u - F4(1.0f));
    return (select(s < F4(0.5f), lo, hi) - b) * t + b;
}

// ---------------------------------------------------------------------------
// Colour-component modes: luma summed B, G, R.
struct Rgb {
    F4 r, g, b;
};
inline F4 lum(const Rgb& v) { return (F4(kWB) * v.b + F4(kWG) * v.g) + F4(kWR) * v.r; }
inline F4 maxOf(const Rgb& v) { return maxX86(maxX86(v.r, v.g), v.b); }
inline F4 minOf(const Rgb& v) { return minX86(minX86(v.r, v.g), v.b); }
inline F4 sat(const Rgb& v) { return maxOf(v) - minOf(v); }
inline Rgb setLum(const Rgb& v, F4 l) {
    const F4 d = l - lum(v);
    return {v.r + d, v.g + d, v.b + d};
}
// A grey gives sat everywhere (or 0, GreySat::Zero: wherever the largest
// channel is not above the smallest, NaN included); tied maxima both get sat,
// tied minima 0.
template <GreySat S = GreySat::Sat>
inline Rgb setSat(const Rgb& v, F4 s) {
    const F4 hi = maxX86(v.r, v.g), lo = minX86(v.r, v.g);
    const F4 mx = maxX86(hi, maxX86(lo, v.b));
    const F4 md = minX86(hi, maxX86(lo, v.b));
    const F4 mn = minX86(lo, v.b);
    const F4 mid = ((md - mn) * s) / (mx - mn);
    auto place = [&](F4 c) { return select(c == mx, s, select(c == md, mid, F4(0.0f))); };
    if constexpr (S == GreySat::Zero) {
        const M4 coloured = mx > mn;
        return {select(coloured, place(v.r), F4(0.0f)), select(coloured, place(v.g), F4(0.0f)),
                select(coloured, place(v.b), F4(0.0f))};
    }
    return {place(v.r), place(v.g), place(v.b)};
}
// L, n and x come from the unchanged colour; the upper step works on what the
// lower one left. Where a denominator is zero the family's guard decides:
// below 0, 0 (the 8-bit families, BGRA_U16, ARGB_U16) or the luma grey; above
// 1, the luma grey, except in the 8-bit families, whose 4-pixel step divides.
template <ClipGuard G>
inline Rgb clipColor(const Rgb& v) {
    const F4 l = lum(v), n = minOf(v), x = maxOf(v);
    const M4 low = n < F4(0.0f), high = x > F4(1.0f);
    const F4 flatLow = G == ClipGuard::LumaGrey ? l : F4(0.0f);
    const M4 lowFlat = (l - n) == F4(0.0f), highFlat = (x - l) == F4(0.0f);
    auto lower = [&](F4 c) { return select(low, select(lowFlat, flatLow, (((c - l) * l) / (l - n)) + l), c); };
    auto upperValue = [&](F4 c) { return (((c - l) * (F4(1.0f) - l)) / (x - l)) + l; };
    auto upper = [&](F4 c) {
        if constexpr (G == ClipGuard::ZeroBelowUnguardedAbove) return select(high, upperValue(c), c);
        else return select(high, select(highFlat, l, upperValue(c)), c);
    };
    return {upper(lower(v.r)), upper(lower(v.g)), upper(lower(v.b))};
}

// ---------------------------------------------------------------------------
// Composites.
struct Cover {
    F4 ab, as, ao, t;
};
inline Cover cover(const Planes& b, const Planes& s, F4 opacity) {
    const F4 as = s.a * opacity;
    const Coverage<F4> c = coverage(b.a, as);
    return {b.a, as, c.ao, c.r};
}
// (((B − s)·ab + s) − b)·t + b per colour channel, alpha ao.
template <class Blend>
inline void separable(const Planes& b, const Planes& s, F4 opacity, Planes& o, Blend blend) {
    const Cover c = cover(b, s, opacity);
    o.r = compositeChannel(b.r, s.r, blend(b.r, s.r), c.ab, c.t);
    o.g = compositeChannel(b.g, s.g, blend(b.g, s.g), c.ab, c.t);
    o.b = compositeChannel(b.b, s.b, blend(b.b, s.b), c.ab, c.t);
    o.a = c.ao;
}
inline void compositeRgb(const Planes& b, const Planes& s, const Cover& c, const Rgb& B, Planes& o) {
    o.r = compositeChannel(b.r, s.r, B.r, c.ab, c.t);
    o.g = compositeChannel(b.g, s.g, B.g, c.ab, c.t);
    o.b = compositeChannel(b.b, s.b, B.b, c.ab, c.t);
    o.a = c.ao;
}
// Own-rule modes, channel by channel with the coverage.
template <class Channel>
inline void ownRule(const Planes& b, const Planes& s, const Cover& c, Planes& o, Channel channel) {
    o.r = channel(b.r, s.r);
    o.g = channel(b.g, s.g);
    o.b = channel(b.b, s.b);
    o.a = c.ao;
}
inline F4 recipOrZero(F4 ao) { return select(ao > F4(0.0f), F4(1.0f) / ao, F4(0.0f)); }
// The top layer's luma, summed B, G, R.
inline F4 topLuma(const Planes& s) { return ((s.b * F4(kWB)) + (s.g * F4(kWG))) + (s.r * F4(kWR)); }
inline void keepColour(const Planes& b, F4 alpha, Planes& o) {
    o.r = b.r;
    o.g = b.g;
    o.b = b.b;
    o.a = alpha;
}

}  // namespace kmath

// The arithmetic of mode M (0–40) from load to store.
template <int M, ClipGuard G = ClipGuard::ZeroBelowUnguardedAbove, GreySat S = GreySat::Sat>
inline void quadMath(const Planes& b, const Planes& s, const F4& opacity, Planes& o) {
    using namespace kmath;
    if constexpr (M == 0) {  // Normal
        const Cover c = cover(b, s, opacity);
        o.r = mixToward(b.r, s.r, c.t);
        o.g = mixToward(b.g, s.g, c.t);
        o.b = mixToward(b.b, s.b, c.t);
        o.a = c.ao;
    } else if constexpr (M == 1) {  // Darken
        const Cover c = cover(b, s, opacity);
        ownRule(b, s, c, o, [&](F4 bc, F4 sc) {
            return mixToward(bc, minX86((bc - F4(1.0f)) * c.ab + F4(1.0f), sc), c.t);
        });
    } else if constexpr (M == 2) {
        separable(b, s, opacity, o, [](F4 bc, F4 sc) { return bc * sc; });
    } else if constexpr (M == 3) {
        separable(b, s, opacity, o, [](F4 bc, F4 sc) { return burn(bc, sc); });
    } else if constexpr (M == 4 || M == 11 || M == 22) {  // the classic modes
        const Cover c = cover(b, s, opacity);
        const F4 k = recipOrZero(c.ao);
        ownRule(b, s, c, o, [&](F4 bc, F4 sc) {
            if constexpr (M == 4) {
                const F4 u = (F4(1.0f) - sc) * c.as;
                const F4 x = select(u == F4(1.0f), F4(1.0f),
                                    minX86(((F4(1.0f) - bc) * c.ab) / (F4(1.0f) - u), F4(1.0f)));
                return F4(1.0f) - x * k;
            } else if constexpr (M == 11) {
                const F4 u = sc * c.as;
                const F4 x = select(u == F4(1.0f), F4(1.0f), minX86((bc * c.ab) / (F4(1.0f) - u), F4(1.0f)));
                return x * k;
            } else {
                return absValue(bc * c.ab - sc * c.as) * k;
            }
        });
    } else if constexpr (M == 5) {
        separable(b, s, opacity, o, [](F4 bc, F4 sc) { return linearBurnMaxValue(bc, sc); });
    } else if constexpr (M == 6 || M == 13) {  // DarkerColor, LighterColor: a tie takes the top colour
        const Cover c = cover(b, s, opacity);
        const F4 d = (F4(kWB) * (s.b - b.b) + F4(kWG) * (s.g - b.g)) + F4(kWR) * (s.r - b.r);
        const M4 takeBackdrop = M == 6 ? d > F4(0.0f) : d < F4(0.0f);
        const Rgb B{select(takeBackdrop, b.r, s.r), select(takeBackdrop, b.g, s.g), select(takeBackdrop, b.b, s.b)};
        compositeRgb(b, s, c, B, o);
    } else if constexpr (M == 7) {
        separable(b, s, opacity, o, [](F4 bc, F4 sc) { return bc + sc; });
    } else if constexpr (M == 8) {  // Lighten
        const Cover c = cover(b, s, opacity);
        ownRule(b, s, c, o, [&](F4 bc, F4 sc) { return mixToward(bc, maxX86(c.ab * bc, sc), c.t); });
    } else if constexpr (M == 9) {
        separable(b, s, opacity, o, [](F4 bc, F4 sc) { return screenSumValue(bc, sc); });
    } else if constexpr (M == 10) {
        separable(b, s, opacity, o, [](F4 bc, F4 sc) { return dodge(bc, sc); });
    } else if constexpr (M == 12) {
        separable(b, s, opacity, o, [](F4 bc, F4 sc) { return linearDodgeMinValue(bc, sc); });
    } else if constexpr (M == 14) {
        separable(b, s, opacity, o, [](F4 bc, F4 sc) { return overlay(bc, sc); });
    } else if constexpr (M == 15) {  // SoftLight
        const Cover c = cover(b, s, opacity);
        ownRule(b, s, c, o, [&](F4 bc, F4 sc) { return softLight(bc, sc, c.ab, c.t); });
    } else if constexpr (M == 16) {
        separable(b, s, opacity, o, [](F4 bc, F4 sc) { return hardLight(bc, sc); });
    } else if constexpr (M == 17) {
        separable(b, s, opacity, o, [](F4 bc, F4 sc) { return linearLight(bc, sc); });
    } else if constexpr (M == 18) {
        separable(b, s, opacity, o, [](F4 bc, F4 sc) { return vividLight(bc, sc); });
    } else if constexpr (M == 19) {
        separable(b, s, opacity, o, [](F4 bc, F4 sc) { return pinLight(bc, sc); });
    } else if constexpr (M == 20) {  // HardMix: the unrounded VividLight value, 0.5 gives 1
        separable(b, s, opacity, o,
                  [](F4 bc, F4 sc) { return select(vividLight(bc, sc) < F4(0.5f), F4(0.0f), F4(1.0f)); });
    } else if constexpr (M == 21) {
        separable(b, s, opacity, o, [](F4 bc, F4 sc) { return differenceValue(bc, sc); });
    } else if constexpr (M == 23) {
        separable(b, s, opacity, o, [](F4 bc, F4 sc) { return exclusionValue(bc, sc); });
    } else if constexpr (M == 24) {
        separable(b, s, opacity, o, [](F4 bc, F4 sc) { return bc - sc; });
    } else if constexpr (M == 25) {  // Divide: a zero top value never divides
        separable(b, s, opacity, o, [](F4 bc, F4 sc) { return select(sc > F4(0.0f), bc / sc, F4(0.0f)); });
    } else if constexpr (M >= 26 && M <= 29) {
        const Cover c = cover(b, s, opacity);
        const Rgb cb{b.r, b.g, b.b}, cs{s.r, s.g, s.b};
        Rgb B;
        if constexpr (M == 26) B = clipColor<G>(setLum(setSat<S>(cs, sat(cb)), lum(cb)));
        else if constexpr (M == 27) B = clipColor<G>(setLum(setSat<S>(cb, sat(cs)), lum(cb)));
        else if constexpr (M == 28) B = clipColor<G>(setLum(cs, lum(cb)));
        else B = clipColor<G>(setLum(cb, lum(cs)));
        compositeRgb(b, s, c, B, o);
    } else if constexpr (M == 30) {  // StencilAlpha
        keepColour(b, (s.a * opacity) * b.a, o);
    } else if constexpr (M == 31) {  // StencilLuma
        keepColour(b, (topLuma(s) * (s.a * opacity)) * b.a, o);
    } else if constexpr (M == 32) {  // SilhouetteAlpha
        keepColour(b, (F4(1.0f) - s.a * opacity) * b.a, o);
    } else if constexpr (M == 33) {  // SilhouetteLuma
        keepColour(b, (F4(1.0f) - topLuma(s) * (s.a * opacity)) * b.a, o);
    } else if constexpr (M == 34) {  // AlphaAdd: the sum capped at 1
        const F4 as = s.a * opacity;
        const F4 ao = minX86(b.a + as, F4(1.0f));
        const F4 t = select(ao > F4(0.0f), as / ao, as);
        o.r = mixToward(b.r, s.r, t);
        o.g = mixToward(b.g, s.g, t);
        o.b = mixToward(b.b, s.b, t);
        o.a = ao;
    } else if constexpr (M == 35) {  // LuminescentPremul: the top colour weighted by k alone
        const F4 as = s.a * opacity;
        const F4 ao = (b.a + as) - (b.a * as);
        const F4 k = recipOrZero(ao);
        const F4 w = F4(1.0f) - as * k;
        o.r = (s.r * k) + (b.r * w);
        o.g = (s.g * k) + (b.g * w);
        o.b = (s.b * k) + (b.b * w);
        o.a = ao;
    } else if constexpr (M == 36) {
        separable(b, s, opacity, o, [](F4 bc, F4 sc) { return averageValue(bc, sc); });
    } else if constexpr (M == 37) {
        separable(b, s, opacity, o, [](F4 bc, F4 sc) { return negationValue(bc, sc); });
    } else if constexpr (M == 38) {
        separable(b, s, opacity, o, [](F4 bc, F4 sc) { return reflect(bc, sc); });
    } else if constexpr (M == 39) {  // Glow: Reflect with b and s exchanged
        separable(b, s, opacity, o, [](F4 bc, F4 sc) { return reflect(sc, bc); });
    } else if constexpr (M == 40) {
        separable(b, s, opacity, o, [](F4 bc, F4 sc) { return phoenixValue(bc, sc); });
    } else {
        static_assert(M >= 0 && M <= 40, "modes 0 to 40 only");
    }
}

// Out-of-line instance of a mode, for the per-build table.
template <int M, ClipGuard G = ClipGuard::ZeroBelowUnguardedAbove, GreySat S = GreySat::Sat>
void quadMathOf(const Planes& b, const Planes& s, const F4& opacity, Planes& o) {
    quadMath<M, G, S>(b, s, opacity, o);
}
