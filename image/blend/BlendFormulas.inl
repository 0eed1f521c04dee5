// Blend formulas over the value type V, written once (no include guard, no
// namespace): BlendMath.h includes this file inside OV::Image::BlendMath for
// the portable code, and an instruction-set build includes it inside its own
// namespace, with its vector type's operators, select and absValue, so no
// inline copy compiled for a wider instruction set can stand in for the
// baseline one. Include the standard headers (<cmath>) before the namespace.
//
// Every formula keeps the order of operations of its mode exactly (single
// precision, no FMA): the order decides the last bit and, for 8-bit pixels,
// the stored byte. Choices are written as select(condition, whenTrue,
// whenFalse), so both arms are evaluated: a guarded quotient may divide by
// zero in the arm that is thrown away, which relies on masked floating-point
// exceptions (the default environment), never on traps.

inline float select(bool condition, float whenTrue, float whenFalse) {
    return condition ? whenTrue : whenFalse;
}
// Clears the sign bit (NaN stays NaN).
inline float absValue(float x) { return std::fabs(x); }

// The x86 minss / maxss forms: the first operand when the test holds, else the
// second, so a tie or a NaN yields the second operand.
template <class V> V minX86(V a, V b) { return select(a < b, a, b); }
template <class V> V maxX86(V a, V b) { return select(a > b, a, b); }

// Exact doubling (s + s), as the light modes form 2s.
template <class V> V twice(V x) { return x + x; }

// ---------------------------------------------------------------------------
// Alpha coverage shared by the composite and most own-rule modes.
template <class V> struct Coverage {
    V ab;  // backdrop alpha factor
    V as;  // layer alpha factor times the opacity
    V ao;  // union alpha, (ab + as) − ab·as
    V r;   // layer share of the union: as / ao when ao > 0, else as
};

template <class V> Coverage<V> coverage(V ab, V as) {
    const V ao = (ab + as) - ab * as;
    return {ab, as, ao, select(ao > V(0.0f), as / ao, as)};
}

// Generic composite of one colour channel: the backdrop alpha mixes the
// blended value B with the plain layer colour, and that mix is laid over the
// backdrop with weight r. Works on any scale (factors or 0..255).
template <class V> V compositeChannel(V b, V s, V B, V ab, V r) {
    return (((B - s) * ab + s) - b) * r + b;
}

// Moves the backdrop toward m by r: Normal, AlphaAdd, Darken and Lighten.
template <class V> V mixToward(V b, V m, V r) { return (m - b) * r + b; }

// ---------------------------------------------------------------------------
// Blended values B(b, s) of the separable modes; b is the backdrop channel,
// s the layer channel (factors for 8-bit pixels, stored floats otherwise).

template <class V> V multiplyValue(V b, V s) { return s * b; }
template <class V> V screenValue(V b, V s) { return V(1.0f) - (V(1.0f) - s) * (V(1.0f) - b); }
template <class V> V averageValue(V b, V s) { return (s + b) * V(0.5f); }
template <class V> V negationValue(V b, V s) { return V(1.0f) - absValue((V(1.0f) - b) - s); }
template <class V> V addValue(V b, V s) { return s + b; }
template <class V> V subtractValue(V b, V s) { return b - s; }
template <class V> V differenceValue(V b, V s) { return absValue(b - s); }
template <class V> V exclusionValue(V b, V s) { return (b + s) - twice(b) * s; }

template <class V> V linearBurnValue(V b, V s) {
    const V v = (s + b) - V(1.0f);
    return select(v < V(0.0f), V(0.0f), v);
}
template <class V> V linearDodgeValue(V b, V s) {
    const V v = s + b;
    return select(v > V(1.0f), V(1.0f), v);
}
template <class V> V phoenixValue(V b, V s) { return (minX86(b, s) - maxX86(b, s)) + V(1.0f); }

// A layer value of exactly 0 gives 0 and never divides.
template <class V> V divideValue(V b, V s) { return select(s != V(0.0f), b / s, V(0.0f)); }

template <class V> V colorBurnValue(V b, V s) {
    const V x = (V(1.0f) - b) / s;
    return select(s <= V(0.0f), s, select(x > V(1.0f), V(0.0f), V(1.0f) - x));
}
template <class V> V colorDodgeValue(V b, V s) {
    const V x = b / (V(1.0f) - s);
    return select(s >= V(1.0f), s, select(x > V(1.0f), V(1.0f), x));
}
template <class V> V overlayValue(V b, V s) {
    return select(b < V(0.5f), twice(b) * s, (V(1.0f) - s) * ((V(1.0f) - b) * V(-2.0f)) + V(1.0f));
}
template <class V> V hardLightValue(V b, V s) {
    return select(s < V(0.5f), twice(s) * b, (V(1.0f) - b) * ((V(1.0f) - s) * V(-2.0f)) + V(1.0f));
}
template <class V> V linearLightValue(V b, V s) {
    const V low = (twice(s) + b) + V(-1.0f);
    const V high = twice(s + V(-0.5f)) + b;
    return select(s < V(0.5f), select(low < V(0.0f), V(0.0f), low), select(high > V(1.0f), V(1.0f), high));
}
// ColorBurn by 2s below 0.5, ColorDodge by 2(s − 0.5) from 0.5 on, each with
// its own edge test on the doubled value.
template <class V> V vividLightValue(V b, V s) {
    const V d = twice(s);
    const V xBurn = (V(1.0f) - b) / d;
    const V burn = select(d <= V(0.0f), d, select(xBurn > V(1.0f), V(0.0f), V(1.0f) - xBurn));
    const V h = twice(s + V(-0.5f));
    const V xDodge = b / (V(1.0f) - h);
    const V dodge = select(h >= V(1.0f), h, select(xDodge > V(1.0f), V(1.0f), xDodge));
    return select(s < V(0.5f), burn, dodge);
}
template <class V> V pinLightValue(V b, V s) {
    const V low = twice(s);
    const V high = twice(s + V(-0.5f));
    return select(s < V(0.5f), select(b < low, b, low), select(b > high, b, high));
}
// Thresholds the unrounded VividLight value; exactly 0.5 gives 1.
template <class V> V hardMixValue(V b, V s) {
    return select(vividLightValue(b, s) < V(0.5f), V(0.0f), V(1.0f));
}
template <class V> V reflectValue(V b, V s) {
    const V x = (b * b) / (V(1.0f) - s);
    return select(s >= V(1.0f), s, select(x > V(1.0f), V(1.0f), x));
}
// Reflect with backdrop and layer exchanged.
template <class V> V glowValue(V b, V s) { return reflectValue(s, b); }

// The float ARGB portable forms, where they are written differently: x86
// min/max (a NaN yields the bound), b + s − b·s, and a zero layer passed on.
template <class V> V screenSumValue(V b, V s) { return (b + s) - b * s; }
template <class V> V linearBurnMaxValue(V b, V s) { return maxX86((b + s) - V(1.0f), V(0.0f)); }
template <class V> V linearDodgeMinValue(V b, V s) { return minX86(b + s, V(1.0f)); }
template <class V> V linearLightMinMaxValue(V b, V s) {
    return select(s < V(0.5f), maxX86((b + twice(s)) - V(1.0f), V(0.0f)),
                  minX86(b + twice(s - V(0.5f)), V(1.0f)));
}
template <class V> V pinLightMinMaxValue(V b, V s) {
    return select(s < V(0.5f), minX86(twice(s), b), maxX86(twice(s) - V(1.0f), b));
}
template <class V> V divideKeepZeroValue(V b, V s) { return select(s == V(0.0f), s, b / s); }

// ---------------------------------------------------------------------------
// Own-rule modes, per colour channel.

// Darken: the backdrop pulled toward white by its transparency, then the
// smaller of that and s, moved in by r. No (1 − ab)·s term.
template <class V> V darkenChannel(V b, V s, V ab, V r) {
    const V c = (b - V(1.0f)) * ab + V(1.0f);
    return mixToward(b, select(c < s, c, s), r);
}
// Lighten: the backdrop pulled toward black by its transparency.
template <class V> V lightenChannel(V b, V s, V ab, V r) {
    const V p = ab * b;
    return mixToward(b, select(p > s, p, s), r);
}

// Classic modes: colour burn, dodge and difference of the alpha-weighted
// values; the caller turns X back into a straight colour with k.
template <class V> V classicColorBurnX(V b, V s, V ab, V as) {
    const V u = (V(1.0f) - s) * as;
    const V x = ((V(1.0f) - b) * ab) / (V(1.0f) - u);
    return select(u >= V(1.0f), u, select(V(1.0f) < x, V(1.0f), x));
}
template <class V> V classicColorDodgeX(V b, V s, V ab, V as) {
    const V v = s * as;
    const V x = (b * ab) / (V(1.0f) - v);
    return select(v >= V(1.0f), v, select(V(1.0f) < x, V(1.0f), x));
}
template <class V> V classicDifferenceX(V b, V s, V ab, V as) { return absValue(b * ab - s * as); }
