#pragma once
// The scalar-style 1-pixel steps of the float kernels (modes 1, 6, 8, 13, 15
// and 26–35): the float one-pixel functions of BlendPixel.h, run on copies of
// the two pixels and stored whole, so that neither source nor destination
// needs any alignment. Float sample policy of the kernels' scalar side, in
// baseline code.
#include <cstdint>

#include "image/PixelType.h"
#include "image/blend/BlendKernels.h"

namespace OV::Image {

// The step of mode 0–40, null for the modes of vector style. Defined for
// BGRA_F32, whose 1-pixel steps in these modes are the one-pixel functions
// (its Parts: Darken and Lighten bit for bit as the 4-pixel step; SoftLight's
// other grouping of the lower branch; the colour modes' R, G, B forms; the
// luma of the stencils summed B + (G + R); AlphaAdd keeping a NaN sum;
// LuminescentPremul's 1 − as where ao ≤ 0).
template <PixelType T> BlendScalarStepFn floatScalarStep(std::int32_t mode);

}  // namespace OV::Image
