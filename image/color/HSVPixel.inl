// One pixel of the HSV correction in scalar arithmetic: the portable rows and
// the one-pixel step of every SIMD build. Included inside the namespace of each
// build (after <cstdint>, <cstring> and HSV.h), so that no inline function is
// shared between translation units compiled for different instruction sets.
// Uses only builtins, never inline functions of the standard library.

struct HsvRgb {
    float r, g, b;
};

// The processor's scalar max/min: the second operand when unordered.
inline float hsvMax(float a, float b) { return a > b ? a : b; }
inline float hsvMin(float a, float b) { return a < b ? a : b; }

// floor(t) as an integer; NaN and values outside the int range give INT32_MIN,
// the answer of the processor's own conversion, without undefined behaviour.
inline std::int32_t hsvFloorToInt(float t) {
    const float f = __builtin_floorf(t);
    if (f >= -2147483648.0f && f < 2147483648.0f) return static_cast<std::int32_t>(f);
    return INT32_MIN;
}

// Hue, saturation and value by true divisions, one wrap of the shifted hue.
// (The portable rule wraps at h >= 1 and this one at h > 1: at h == 1 both give
// the sector-0 colour bit for bit, so one function serves both.)
inline HsvRgb hsvCorrectPixel(const HsvccParams& p, float r, float g, float b) {
    if (p.hueShift == 0.0f && p.saturationFactor == 1.0f && p.valueFactor == 1.0f) return {r, g, b};
    const float mx = hsvMax(b, hsvMax(g, r));
    const float mn = hsvMin(b, hsvMin(g, r));
    const float d = mx - mn;
    const float s = mx > 0.0f ? d / mx : 0.0f;
    float sixths;
    if (d == 0.0f) sixths = 0.0f;
    else if (r == mx) sixths = (g - b) / d;
    else if (g == mx) sixths = (b - r) / d + 2.0f;
    else sixths = (r - g) / d + 4.0f;
    float h = sixths / 6.0f;
    if (h < 0.0f) h = h + 1.0f;
    h = h + p.hueShift;
    if (h > 1.0f) h = h - 1.0f;
    else if (h < 0.0f) h = h + 1.0f;
    const float S = s * p.saturationFactor;
    const float V = mx * p.valueFactor;
    const float t = h * 6.0f;
    const std::int32_t i = hsvFloorToInt(t);
    float f = t - static_cast<float>(i);
    if ((i & 1) == 0) f = 1.0f - f;
    const float lo = (1.0f - S) * V;
    const float x = (1.0f - f * S) * V;
    switch (i) {
    case 1: return {x, V, lo};
    case 2: return {lo, V, x};
    case 3: return {lo, x, V};
    case 4: return {x, lo, V};
    case 5: return {V, lo, x};
    default: return {V, x, lo};
    }
}

// Integer samples: divided by their unit (U15 by its power of two).
template <SampleType S>
inline float hsvSampleIn(const std::uint8_t* p) {
    if constexpr (S == SampleType::U8) {
        return static_cast<float>(*p) / 255.0f;
    } else if constexpr (S == SampleType::F32) {
        float v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    } else {
        std::uint16_t v;
        __builtin_memcpy(&v, p, sizeof v);
        if constexpr (S == SampleType::U15) return static_cast<float>(v) * 0x1p-15f;
        else return static_cast<float>(v) / 65535.0f;
    }
}

// Clamped and truncated: NaN and values <= 0 store 0, values above the
// type's maximum store the maximum (so no conversion is out of range).
template <SampleType S>
inline void hsvSampleOut(std::uint8_t* p, float v) {
    if constexpr (S == SampleType::F32) {
        __builtin_memcpy(p, &v, sizeof v);
    } else {
        constexpr float kUnit = sampleUnit(S);  // also the largest stored value
        const float c = v * kUnit;
        std::uint32_t q;
        if (!(c > 0.0f)) q = 0;
        else if (c > kUnit) q = static_cast<std::uint32_t>(kUnit);
        else q = static_cast<std::uint32_t>(c);
        if constexpr (S == SampleType::U8) {
            *p = static_cast<std::uint8_t>(q);
        } else {
            const std::uint16_t w = static_cast<std::uint16_t>(q);
            __builtin_memcpy(p, &w, sizeof w);
        }
    }
}

// The whole source pixel is copied (alpha bit for bit), then R, G and B are
// overwritten. The pixel is read in full first, so dst may equal src.
template <PixelType T>
inline void hsvccPixelStep(const HsvccParams& params, std::uint8_t* dst, const std::uint8_t* src) {
    using Px = PixelTraits<T>;
    constexpr std::size_t kSample = sampleSize(Px::sample);
    std::uint8_t px[Px::size];
    __builtin_memcpy(px, src, Px::size);
    const HsvRgb out = hsvCorrectPixel(params, hsvSampleIn<Px::sample>(px + Px::r * kSample),
                                       hsvSampleIn<Px::sample>(px + Px::g * kSample),
                                       hsvSampleIn<Px::sample>(px + Px::b * kSample));
    hsvSampleOut<Px::sample>(px + Px::r * kSample, out.r);
    hsvSampleOut<Px::sample>(px + Px::g * kSample, out.g);
    hsvSampleOut<Px::sample>(px + Px::b * kSample, out.b);
    __builtin_memcpy(dst, px, Px::size);
}
