#pragma once
// A scalar model of the LCh operations, one lane at a time, written from the
// formulas independently of the kernels: every step in single precision in
// the formulas' order, with the x86 min and max rules, the processor's
// reciprocal square-root estimate (so that the model and the kernels share
// the machine's last bits), and a walker that sends each pixel through the
// 1-pixel or the 4-pixel form from the addresses, as the row drivers do.
#include <cstdint>

#include "image/color/LCh.h"
#include "tests/lch/LChTestSupport.h"

namespace OV::Image::lchmodel {

using lchtest::AdjustArgs;
using lchtest::Op;
using lchtest::TestImage;

float approxLog(float x);
float approxExp(float x);
float approxCbrt(float t);
// Normalised LCh of one colour: the 1-pixel conversion (atan2f) and the
// 4-lane one (own arc tangent).
void lchScalar(float& L, float& C, float& H, float R, float G, float B);
void lch4(float& L, float& C, float& H, float R, float G, float B);
float weight(const RangeKernelParams& p, float H, float C, float L);

// One pixel through the 1-pixel step or through a lane of a 4-pixel step of
// `build`. `first`/`second` point at pixels of type t (LChAdjust: `first`).
void pixelStep(Op op, PixelType t, const RangeKernelParams& rp, const LChAdjustParams& ap, const std::uint8_t* first,
               const std::uint8_t* second, std::uint8_t* dst);
void laneStep(Op op, PixelType t, IsaLevel build, const RangeKernelParams& rp, const LChAdjustParams& ap,
              const std::uint8_t* first, const std::uint8_t* second, std::uint8_t* dst);

// The whole call: clip to the destination, interior, alignment run, groups
// of four, zero pixels outside the sources. `second` is unused by LChAdjust.
void walk(Op op, PixelType t, IsaLevel build, TestImage& dst, const TestImage& first, const TestImage& second,
          const Rect& area, const LChRange& range, const AdjustArgs& adjust);

}  // namespace OV::Image::lchmodel
