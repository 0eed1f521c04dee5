#pragma once
// The 15-bit kernel families (RGBA_U15, BGRA_U15, ARGB_U15): 1.0 is 32768,
// samples up to 65535 read as values up to about 2. Their 4-pixel steps and
// vector-style 1-pixel steps are the shared framework with the 15-bit sample
// policy of QuadSamples.inl; their scalar-style 1-pixel steps live in one
// baseline unit (BlendKernelStepsU15.cpp), declared here so that each
// (type, build) unit sees the specialisation before it uses it.
#include <cstdint>

#include "image/blend/BlendKernels.h"

namespace OV::Image {

template <> BlendScalarStepFn blendScalarStep<PixelType::RGBA_U15>(std::int32_t mode);
template <> BlendScalarStepFn blendScalarStep<PixelType::BGRA_U15>(std::int32_t mode);
template <> BlendScalarStepFn blendScalarStep<PixelType::ARGB_U15>(std::int32_t mode);

}  // namespace OV::Image
