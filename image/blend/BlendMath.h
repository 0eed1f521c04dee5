#pragma once
// Blend formulas of every mode, each written once over the value type it runs
// on (BlendFormulas.inl), and the scalar helpers that every pixel type and
// build shares. This header is the portable (baseline) instance.
#include <cmath>

namespace OV::Image::BlendMath {

#include "image/blend/BlendFormulas.inl"

// ---------------------------------------------------------------------------
// Scalar functions shared by every pixel type and build.

// One finished SoftLight channel, composite included: c is the backdrop pulled
// toward 0.5 by its transparency; the result moves from b toward the soft-light
// value by r.
float softLightChannel(float b, float s, float ab, float r);

// Channel operations handed by pointer to applyChannelOp (8-bit types).
using ChannelOp = float (*)(float b, float s);
float linearBurnChannel(float b, float s);
float phoenixChannel(float b, float s);
float colorBurnChannel(float b, float s);
float colorDodgeChannel(float b, float s);
float linearLightChannel(float b, float s);
float vividLightChannel(float b, float s);
float pinLightChannel(float b, float s);
float reflectChannel(float b, float s);

}  // namespace OV::Image::BlendMath
