#include "plugin/FlickerCurve.h"

#include <cmath>

namespace {

constexpr float kOnLength = 2.0f;
constexpr float kSinglePrecisionLimit = 16777216.0f;  // 2^24

// The gap after an on-window, never shorter than one time unit (NaN gives 1).
float nextGap(Rand48& generator, float period, float spread) {
    const float r = generator.nextFloat();
    float g = r + r;
    g = g - 1.0f;
    g = g * spread;
    g = g + 1.0f;
    g = g * period;
    return g >= 1.0f ? g : 1.0f;
}

}  // namespace

float flickerValue(Rand48& generator, float t, float period, float spread) {
    if (t < 0.0f || !std::isfinite(t)) return 0.0f;
    // Single precision while every sum stays below 2^24; the walk moves to
    // double precision before a sum would reach it (only when t is there too).
    double start;
    float s = 0.0f;
    for (;;) {
        const float e = s + kOnLength;
        if (e > t) return 1.0f;
        if (e >= kSinglePrecisionLimit) {
            start = s;
            break;
        }
        const float gap = nextGap(generator, period, spread);
        const float next = e + gap;
        if (t < next) return 0.0f;
        if (next >= kSinglePrecisionLimit) {
            start = static_cast<double>(e) + static_cast<double>(gap);
            break;
        }
        s = next;
    }
    const double td = t;
    for (;;) {
        const double e = start + kOnLength;
        if (e > td) return 1.0f;
        start = e + static_cast<double>(nextGap(generator, period, spread));
        if (td < start) return 0.0f;
    }
}
