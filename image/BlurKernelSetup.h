#pragma once
// The set-up of the blur's device passes: which device query decides the
// tap pairing for a format, and the arguments a device kernel evaluates one
// pass's sampled Gaussian from. Nothing in this build runs a device pass.
#include <cstdint>
#include <vector>

#include "image/GpuSeam.h"

namespace OV::Image {

// The device query whose positive answer means the device filters a format
// of this channel type with paired taps: 1011, 1014, 1012, 1014, 1013 for
// types 0 to 4, 1014 for any other.
std::int32_t blurDeviceFormatCode(std::int32_t channelType);

// The set-up a device kernel evaluates one pass's sampled Gaussian from:
// for order 2 "radius"; then "support" (one 32-bit integer, value code 5,
// its bits in the first slot); then "ksetup" {b g norm, g^3, g^2, b norm};
// then the end entry (no name, value code 0). All in single precision.
std::vector<KernelArgument> blurKernelArguments(float sigma, int order, bool pairedTaps);

}  // namespace OV::Image
