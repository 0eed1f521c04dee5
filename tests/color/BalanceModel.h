#pragma once
// Scalar models of the balance steps and the vector log/exp/pow, written
// independently of the kernels: one float operation at a time, in the
// formulas' order (the unit is built with -ffp-contract=off, so each product
// and sum rounds on its own).
#include <cmath>
#include <cstdint>
#include <cstring>

#include "image/CpuFeatures.h"
#include "image/PixelType.h"
#include "image/color/Balance.h"

namespace balance_model {

using OV::Image::BalanceVariant;
using OV::Image::IsaLevel;
using OV::Image::SampleType;

inline std::uint32_t bitsOf(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
inline float floatOf(std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

inline float log(float x) {
    if (x < 0.0f) return floatOf(0xFFFFFFFFu);
    if (!(x > 1.1754944e-38f)) x = 1.1754944e-38f;
    const std::int32_t k = static_cast<std::int32_t>(bitsOf(x) >> 23) - 127;
    float e = static_cast<float>(k) + 1.0f;
    float m = floatOf((bitsOf(x) & 0x807FFFFFu) | 0x3F000000u);
    if (m < 0.70710677f) {
        e = e - 1.0f;
        m = (m + -1.0f) + m;
    } else {
        m = m + -1.0f;
    }
    const float z = m * m;
    static constexpr float L[] = {0.070376836f, -0.1151461f, 0.116769984f, -0.12420141f, 0.14249323f,
                                  -0.16668057f, 0.20000714f, -0.24999994f, 0.3333333f};
    float y = L[0] * m + L[1];
    for (int i = 2; i < 9; ++i) y = y * m + L[i];
    y = y * m;
    y = y * z;
    float a = e * -0.00021219444f;
    a = a + y;
    a = a - z * 0.5f;
    a = a + m;
    return e * 0.6933594f + a;
}

inline float exp(float t) {
    t = t < 88.37626f ? t : 88.37626f;
    t = t > -88.37626f ? t : -88.37626f;
    float f = t * 1.442695f;
    f = f + 0.5f;
    float g = static_cast<float>(static_cast<std::int32_t>(f));
    if (g > f) g = g - 1.0f;
    t = t - g * 0.6933594f;
    t = t - g * -0.00021219444f;
    const float z = t * t;
    float y = 0.00019875691f * t + 0.0013981999f;
    y = y * t + 0.008333452f;
    y = y * t + 0.041665796f;
    y = y * t + 0.16666666f;
    y = y * t + 0.5f;
    y = y * z;
    y = y + t;
    y = y + 1.0f;
    const std::int32_t n = static_cast<std::int32_t>(g);
    return floatOf(static_cast<std::uint32_t>(n + 127) << 23) * y;
}

inline float pow(float x, float e) {
    if (x == 0.0f) return e == 0.0f ? 1.0f : 0.0f;
    return exp(log(x) * e);
}

inline float unitOf(SampleType s) { return OV::Image::sampleUnit(s); }

// The value of one lane after the step, before narrowing (no upper bound for
// the plain variants: the narrowing model saturates).
inline float simdLevel(SampleType s, BalanceVariant v, float x, float scale, float offset, float e) {
    const bool gamma = v == BalanceVariant::Gamma || v == BalanceVariant::GammaClamp;
    const bool clamp = v == BalanceVariant::Clamp || v == BalanceVariant::GammaClamp;
    if (gamma) {
        if (s == SampleType::F32) {
            x = pow(x, e);
        } else {
            const float u = unitOf(s);
            x = u * pow(x / u, e);
        }
    }
    float r = x * scale;
    r = r + offset;
    r = r > 0.0f ? r : 0.0f;
    if (clamp) {
        const float b = unitOf(s);
        r = r < b ? r : b;
    }
    return r;
}

// Round to nearest even, then saturate to 0..maxValue (every value at or
// above the maximum, infinity included, stores the maximum).
inline std::int64_t roundSaturate(double v, std::int64_t maxValue, std::int64_t minValue = 0) {
    if (!(v < double(maxValue))) return maxValue;
    if (!(v > double(minValue))) return minValue;
    return static_cast<std::int64_t>(std::nearbyint(v));
}

// Narrowing of one non-negative, non-NaN lane value, as each build stores it.
inline std::uint32_t simdNarrow(SampleType s, IsaLevel build, float v) {
    switch (s) {
    case SampleType::U8: return static_cast<std::uint32_t>(roundSaturate(v, 255));
    case SampleType::U16:
    case SampleType::U15: {
        const std::int64_t top = s == SampleType::U15 ? 32768 : 65535;
        if (build == IsaLevel::SSE4_1) return static_cast<std::uint32_t>(roundSaturate(v, top));
        // SSE2: the biased sum rounds first.
        const float biased = v + -32768.0f;
        return static_cast<std::uint32_t>(roundSaturate(biased, top - 32768, -32768) + 32768);
    }
    default: return bitsOf(v);
    }
}

// Portable step of one colour sample (alpha is copied by the caller).
inline float portableLevel(SampleType s, BalanceVariant v, float c, float scale, float offset, float e) {
    const bool gamma = v == BalanceVariant::Gamma || v == BalanceVariant::GammaClamp;
    float x = c;
    if (gamma) {
        if (s == SampleType::F32) {
            x = powf(c, e);
        } else {
            const float u = unitOf(s);
            x = u * powf(c / u, e);
        }
    }
    float r = x * scale;
    return r + offset;
}
inline std::uint32_t portableStore(SampleType s, BalanceVariant v, float r) {
    const bool clamp = v == BalanceVariant::Clamp || v == BalanceVariant::GammaClamp;
    if (s == SampleType::F32) {
        if (r < 0.0f) r = 0.0f;
        if (clamp && r > 1.0f) r = 1.0f;
        return bitsOf(r);
    }
    const float u = unitOf(s);
    if (r > u) return static_cast<std::uint32_t>(u);
    if (r > 0.0f) return static_cast<std::uint32_t>(r);
    return 0;
}

}  // namespace balance_model
