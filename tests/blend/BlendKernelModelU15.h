/*
 * Models the 15-bit blend kernels in scalar floats so the tests can predict their output exactly.
 * Samples load as fractions of 2^15. `quad` passes the loaded pixels, a store for the chosen
 * IsaLevel and the grey-guarded ClipColor to the 8-bit model's `quadOf`. `scalarStep` replays the
 * scalar-style 1-pixel step mode by mode, some modes in fractions and some in raw sample units,
 * and stores through `storeScalar` capped by the pixel type. The functions share no state.
 */
#pragma once
// An independent scalar model of the 15-bit blend kernels, for the tests:
// single-precision floats in the kernels' order of operations, the load
// (sample × 2^-15), the two vector stores written as their instructions
// behave (SSE4.1: round half to even of v × 32768, unsigned saturation, then
// 32768 at most; SSE2/SSSE3: v × 32768 − 32768 rounded, signed saturation, at
// most 0, then + 32768), each with the float clamp from above first (stores saturate, never wrap), and
// the scalar-style 1-pixel steps in their own order of operations, with the saturating
// store. The separable blend values and SetSat/SetLum of the 4-pixel steps
// come from the 8-bit model (the same arithmetic on factors); ClipColor here
// takes the luma-grey guard (no NaN from in-range input).
#include <cmath>
#include <cstdint>

#include "image/CpuFeatures.h"
#include "tests/blend/BlendKernelModel.h"
#include "tests/blend/BlendKernelU15TestSupport.h"

namespace OV::Image::BlendTest::KernelModelU15 {

using KernelModel::mn;
using KernelModel::mx;
using KernelModel::Rgb;

inline float load(int sample) { return static_cast<float>(sample) * 0x1p-15f; }

inline int storeVector(float v, IsaLevel level) {
    const float x = v * 32768.0f;
    // SSE4.1 path example: v = 0.5 gives 16384, and v = 1.5 gives x = 49152, which rounds to 49152
    // and then caps at 32768.
    if (level == IsaLevel::SSE4_1) {
        if (std::isnan(x)) return 0;
        // Clamping before rounding keeps +infinity finite: it becomes 65535, then 32768.
        const float r = std::nearbyint(65535.0f < x ? 65535.0f : x);
        return r < 0.0f ? 0 : r > 32768.0f ? 32768 : static_cast<int>(r);
    }
    // SSE2/SSSE3 path example: v = 0.25 gives t = −24576 and a result of 8192; v = 1.5 gives t =
    // 16384, clamped to 0, so 32768.
    const float t = x - 32768.0f;
    if (std::isnan(t)) return 0;
    const float r = std::nearbyint(0.0f < t ? 0.0f : t);
    // Any t below −32768 (a negative v) saturates to 0.
    return (r < -32768.0f ? 0 : static_cast<int>(r) + 32768);
}

// x in sample units: x + 0.5 truncated, saturated to 0..top, NaN to 0.
inline int storeScalar(float x, float top) {
    // Example: x = 100.4 gives y = 100.9 and stores 100; x = −0.3 gives y = 0.2 and stores 0; x =
    // 40000 with top 32768 stores 32768.
    const float y = x + 0.5f;
    if (std::isnan(y) || y < 1.0f) return 0;
    return y >= top ? static_cast<int>(top) : static_cast<int>(std::trunc(y));
}

inline Rgb clipGrey(Rgb v) {
    // Both corrections use the luma, minimum and maximum of the input, so the high correction
    // never sees the low one's result. A zero denominator yields the luma instead of a division.
    const float l = KernelModel::lum(v), n = KernelModel::vmin(v), x = KernelModel::vmax(v);
    auto one = [&](float c) {
        if (n < 0.0f) c = (l - n) == 0.0f ? l : (((c - l) * l) / (l - n)) + l;
        if (x > 1.0f) c = (x - l) == 0.0f ? l : (((c - l) * (1.0f - l)) / (x - l)) + l;
        return c;
    };
    return {one(v.r), one(v.g), one(v.b)};
}

// The 4-pixel step (and the vector-style 1-pixel step) of modes 0–40.
inline Px16 quad(int mode, Px16 bp, Px16 sp, float opacity, IsaLevel level) {
    // Each channel and alpha becomes a fraction, so 32768 loads as 1.0.
    const KernelModel::Px b{load(bp.r), load(bp.g), load(bp.b), load(bp.a)};
    const KernelModel::Px s{load(sp.r), load(sp.g), load(sp.b), load(sp.a)};
    auto st = [&](float v) { return storeVector(v, level); };
    return KernelModel::quadOf<Px16>(mode, b, s, opacity, st, clipGrey,
                                     [&](float alpha) { return Px16{st(b.r), st(b.g), st(b.b), st(alpha)}; });
}

// The scalar-style 1-pixel step (modes 1, 6, 8, 13, 15, 26–35) of type T.
inline Px16 scalarStep(PixelType type, int mode, Px16 b, Px16 s, float opacity) {
    // RGBA_U15 may store up to 65535; the other types, and modes 30 to 35 through `limit`, stop at
    // 32768.
    const float top = type == PixelType::RGBA_U15 ? 65535.0f : 32768.0f, limit = 32768.0f;
    const float ab = load(b.a), as = (static_cast<float>(s.a) * opacity) * 0x1p-15f;
    // Alpha union example: ab = 0.5 and as = 0.5 give ao = 0.75, so r = 2/3. With in-range alphas,
    // ao is 0 only when both are, and r then takes as.
    const float ao = (ab + as) - ab * as;
    const float r = ao > 0.0f ? as / ao : as;
    auto channels = [&](auto f, float storeTop) {
        return Px16{storeScalar(f(b.r, s.r), storeTop), storeScalar(f(b.g, s.g), storeTop),
                    storeScalar(f(b.b, s.b), storeTop), 0};
    };
    Px16 o;
    switch (mode) {
    case 1:
        o = channels([&](int bc, int sc) {
            // The source is compared with the backdrop raised toward 1 by 1 − ab. For example, bv
            // = 0.25 and ab = 0.5 give 0.625.
            const float bv = load(bc), m = mn(((bv - 1.0f) * ab) + 1.0f, load(sc));
            return (((m - bv) * r) + bv) * 32768.0f;
        }, top);
        break;
    case 8:
        o = channels([&](int bc, int sc) {
            // Mode 8 works in raw sample units, so its result needs no ×32768.
            const float bs = float(bc), m = mx(ab * bs, float(sc));
            return ((m - bs) * r) + bs;
        }, top);
        break;
    case 15:
        o = channels([&](int bc, int sc) {
            const float bv = load(bc), sv = load(sc);
            // c pulls the backdrop toward 0.5 as ab falls. d is a cubic below 0.25 and a square
            // root above it.
            const float c = (bv + (-0.5f)) * ab + 0.5f;
            const float d = c < 0.25f ? ((16.0f * c + (-12.0f)) * c + 4.0f) * c : std::sqrt(c);
            const float u = sv + sv;
            const float sl = sv < 0.5f ? c - (1.0f - c) * ((1.0f - u) * c) : c + (d - c) * (u + (-1.0f));
            return ((sl - bv) * r + bv) * 32768.0f;
        }, top);
        break;
    case 6:
    case 13:
    case 26:
    case 27:
    case 28:
    case 29: {
        Px16 blended;
        if (mode == 6 || mode == 13) {
            // The weighted luma difference is taken in sample units. Mode 6 keeps the backdrop
            // when the source is brighter, mode 13 when it is darker, and a tie takes the source
            // in both.
            const float d = ((float(s.r - b.r) * 0.3f) + (float(s.g - b.g) * 0.59f)) + (float(s.b - b.b) * 0.11f);
            blended = (mode == 6 ? d > 0.0f : d < 0.0f) ? b : s;
        } else {
            const Rgb cb{load(b.r), load(b.g), load(b.b)}, cs{load(s.r), load(s.g), load(s.b)};
            auto lumPct = [](Rgb c) { return (((30.0f * c.r) + (59.0f * c.g)) + (11.0f * c.b)) / 100.0f; };
            auto lumClip = [](Rgb c) { return ((0.3f * c.r) + (0.59f * c.g)) + (0.11f * c.b); };
            auto sat = [](Rgb c) { return KernelModel::vmax(c) - KernelModel::vmin(c); };
            auto setSat = [](Rgb c, float S) {
                const float hi = KernelModel::vmax(c), lo = KernelModel::vmin(c);
                // A grey input (no spread) becomes black.
                if (!(hi > lo)) return Rgb{0.0f, 0.0f, 0.0f};
                // mid is the median of the three channels.
                const float mid = mn(mx(c.r, c.g), mx(mn(c.r, c.g), c.b));
                const float M = ((mid - lo) * S) / (hi - lo);
                // Ties for the maximum go to red first, then green.
                if (c.r == hi) return c.g > c.b ? Rgb{S, M, 0.0f} : Rgb{S, 0.0f, M};
                if (c.g == hi) return c.r > c.b ? Rgb{M, S, 0.0f} : Rgb{0.0f, S, M};
                return c.r > c.g ? Rgb{M, 0.0f, S} : Rgb{0.0f, M, S};
            };
            const Rgb c0 = mode == 26 ? setSat(cs, sat(cb)) : mode == 27 ? setSat(cb, sat(cs)) : mode == 28 ? cs : cb;
            const Rgb target = mode == 29 ? cs : cb;
            // lumPct and lumClip compute the same weights in different float orders, and each is
            // used where its own order applies.
            const float d = lumPct(target) - lumPct(c0);
            Rgb c{c0.r + d, c0.g + d, c0.b + d};
            const float L = lumClip(c), n = KernelModel::vmin(c), x = KernelModel::vmax(c);
            auto fix = [&](float& v) {
                if (n < 0.0f) v = (L - n) == 0.0f ? L : (((v - L) * L) / (L - n)) + L;
            };
            fix(c.r), fix(c.g), fix(c.b);
            auto fixHigh = [&](float& v) {
                if (x > 1.0f) v = (x - L) == 0.0f ? L : (((v - L) * (1.0f - L)) / (x - L)) + L;
            };
            fixHigh(c.r), fixHigh(c.g), fixHigh(c.b);
            blended = {storeScalar(c.r * 32768.0f, top), storeScalar(c.g * 32768.0f, top),
                       storeScalar(c.b * 32768.0f, top), s.a};
        }
        // bas is formed exactly as `as` was, so br equals r.
        const float bas = (static_cast<float>(s.a) * opacity) * 0x1p-15f;
        const float bao = (ab + bas) - ab * bas, br = bao > 0.0f ? bas / bao : bas;
        auto comp = [&](int bc, int sc, int B) {
            // The blended value is first mixed with the source by ab, then composited onto the
            // backdrop by br, all in sample units.
            return storeScalar(((((float(B) - float(sc)) * ab) + float(sc)) - float(bc)) * br + float(bc), top);
        };
        return {comp(b.r, s.r, blended.r), comp(b.g, s.g, blended.g), comp(b.b, s.b, blended.b),
                storeScalar(bao * 32768.0f, top)};
    }
    case 30:
    case 31:
    case 32:
    case 33: {
        const float lum = (0.11f * float(s.b) + (0.59f * float(s.g) + 0.3f * float(s.r))) * 0x1p-15f;
        const float a = mode == 30   ? as * ab
                        : mode == 31 ? (lum * as) * ab
                        : mode == 32 ? (1.0f - as) * ab
                                     : (1.0f - lum * as) * ab;
        // Colour is copied unchanged; only alpha is computed, saturating at 32768.
        return {b.r, b.g, b.b, storeScalar(a * 32768.0f, limit)};
    }
    case 34: {
        const float sum = ab + as;
        // Both branches clamp the sum to 1, with the operands in a per-type order.
        const float a = type == PixelType::BGRA_U15 ? (1.0f < sum ? 1.0f : sum) : (sum < 1.0f ? sum : 1.0f);
        const float w = a > 0.0f ? as / a : as;
        o = channels([&](int bc, int sc) { return ((float(sc) - float(bc)) * w) + float(bc); }, limit);
        o.a = storeScalar(a * 32768.0f, limit);
        return o;
    }
    case 35: {
        const float kk = ao > 0.0f ? 1.0f / ao : 0.0f;
        // With ao = 0, kk is 0 and w is 1 − as, so the colour stays the backdrop's scaled by 1 −
        // as.
        const float w = ao > 0.0f ? 1.0f - as * kk : 1.0f - as;
        o = channels([&](int bc, int sc) { return (float(sc) * kk) + (float(bc) * w); }, limit);
        o.a = storeScalar(ao * 32768.0f, limit);
        return o;
    }
    // Modes outside this switch produce an all-zero pixel.
    default: return {};
    }
    // Only modes 1, 8 and 15 reach here, storing alpha with the type's top.
    o.a = storeScalar(ao * 32768.0f, top);
    return o;
}

}  // namespace OV::Image::BlendTest::KernelModelU15
