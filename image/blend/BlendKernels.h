#pragma once
// What the SIMD blend kernels of every pixel type and build share with
// baseline code: the per-call constants, and the scalar-style 1-pixel steps
// (true divisions by the unit, halves rounded up), which live in baseline
// units so that no instruction-set build holds a copy of them.
//
// A kernel family (one pixel type) is: a sample policy (QuadSamples.inl:
// load and store of four pixels, per build), its layout (the lane of each
// channel, PixelTraits), its scalar-style steps (blendScalarStep) and the
// quirks of the type (BlendKernelTraits in BlendKernelRows.inl). The mode
// arithmetic (BlendKernelMath.inl) and the row driver are shared by all.
#include <cstdint>

#include "image/PixelType.h"
#include "image/blend/BlendColor.h"

namespace OV::Image {

// Per-call constants every kernel of a mode receives: the opacity in four
// lanes (read with aligned loads) and as one float (scalar-style steps).
struct alignas(16) BlendParams {
    float opacity4[4];
    float opacity;
};

// One pixel of a scalar-style mode: reads both pixels, then writes dst (which
// may be either of them).
using BlendScalarStepFn = void (*)(const std::uint8_t* backdrop, const std::uint8_t* top, float opacity,
                                   std::uint8_t* dst);

// Modes whose 1-pixel step works channel by channel (scalar style): 1, 6, 8,
// 13, 15 and 26–35. Every other mode's 1-pixel step is the 4-pixel arithmetic
// on one lane.
constexpr bool blendScalarStyle(std::int32_t mode) {
    return mode == 1 || mode == 6 || mode == 8 || mode == 13 || mode == 15 || (mode >= 26 && mode <= 35);
}

// The scalar-style step of a mode 0–40 of pixel type T, null for the modes of
// vector style. Defined in baseline code (BlendKernelSteps.cpp) for all twelve
// types, so that no instruction-set unit holds a copy.
template <PixelType T> BlendScalarStepFn blendScalarStep(std::int32_t mode);

// ClipColor's guard in the kernels of type T (both steps of the 15- and 16-bit
// types; the 4-pixel step of the others, whose 1-pixel step is the one-pixel
// function of their sample type): the 8-bit families divide above 1, BGRA_U16
// and ARGB_U16 have a rule of their own, the rest take the luma grey.
constexpr ClipGuard blendKernelClipGuard(PixelType t) {
    if (sampleTypeOf(t) == SampleType::U8) return ClipGuard::ZeroBelowUnguardedAbove;
    if (t == PixelType::BGRA_U16 || t == PixelType::ARGB_U16) return ClipGuard::ZeroBelowLumaAbove;
    return ClipGuard::LumaGrey;
}

}  // namespace OV::Image
