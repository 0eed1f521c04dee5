#pragma once
// The scalar-style 1-pixel steps of the 16-bit kernels (RGBA_U16, BGRA_U16,
// ARGB_U16), defined in baseline code (BlendKernelStepsU16.cpp). Declared
// here so that every unit instantiating a 16-bit kernel sees the
// specialisations before it uses them.
#include "image/blend/BlendKernels.h"

namespace OV::Image {

template <> BlendScalarStepFn blendScalarStep<PixelType::RGBA_U16>(std::int32_t mode);
template <> BlendScalarStepFn blendScalarStep<PixelType::BGRA_U16>(std::int32_t mode);
template <> BlendScalarStepFn blendScalarStep<PixelType::ARGB_U16>(std::int32_t mode);

}  // namespace OV::Image
