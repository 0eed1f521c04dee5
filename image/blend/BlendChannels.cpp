#include "image/blend/BlendMath.h"

namespace OV::Image::BlendMath {

float softLightChannel(float b, float s, float ab, float r) {
    const float c = (b + (-0.5f)) * ab + 0.5f;
    // The cubic serves every c below 0.25, negatives included, so the root
    // never sees a negative value; a NaN c takes the root.
    const float d = c < 0.25f ? ((16.0f * c + (-12.0f)) * c + 4.0f) * c : std::sqrt(c);
    const float twoS = s + s;
    const float l = s < 0.5f ? c - (1.0f - c) * ((1.0f - twoS) * c) : c + (d - c) * (twoS + (-1.0f));
    return (l - b) * r + b;
}

float linearBurnChannel(float b, float s) { return maxX86((b + s) - 1.0f, 0.0f); }
float phoenixChannel(float b, float s) { return phoenixValue(b, s); }
float colorBurnChannel(float b, float s) { return colorBurnValue(b, s); }
float colorDodgeChannel(float b, float s) { return colorDodgeValue(b, s); }
float linearLightChannel(float b, float s) { return linearLightValue(b, s); }
float vividLightChannel(float b, float s) { return vividLightValue(b, s); }
float pinLightChannel(float b, float s) { return pinLightValue(b, s); }
float reflectChannel(float b, float s) { return reflectValue(b, s); }

}  // namespace OV::Image::BlendMath
