// The HSV fold rules.
#include "image/color/HSVCCFilter.h"

#include <cmath>

namespace OV::Image {

float sumHueShifts(float first, float second) {
    const float sum = first + second;
    if (sum >= 1.0f) return sum - 1.0f;
    if (sum <= -1.0f) return sum + 1.0f;
    return sum;
}

bool hsvFoldIsExact(const HsvccParams& taken, const HsvccParams& taker) {
    for (const float v : {taken.hueShift, taken.saturationFactor, taken.valueFactor, taker.hueShift,
                          taker.saturationFactor, taker.valueFactor})
        if (!std::isfinite(v)) return false;
    // The kernels wrap a shifted hue once; larger shifts leave the colour
    // table, and a wrapped sum would not reproduce that.
    if (!(std::fabs(taken.hueShift) < 1.0f && std::fabs(taker.hueShift) < 1.0f)) return false;
    // Within [0, 1] the taken node's colours stay storable in every sample
    // type and convert back to the hue, saturation and value it made.
    const auto unit = [](float f) { return f >= 0.0f && f <= 1.0f; };
    return unit(taken.saturationFactor) && unit(taken.valueFactor);
}

}  // namespace OV::Image
