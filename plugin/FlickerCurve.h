#pragma once
// The effect's on/off curve over time: on for two time units from 0, then
// off for a gap drawn from the generator, then on again, and so on.
#include "plugin/Rand48.h"

// Exactly 1.0 (on) or 0.0 (off) at time t. Advances the generator by one
// step per on/off cycle up to t. Negative and non-finite times are off.
//
// Below 2^24 the walk runs in single precision, step for step as the curve
// is defined. From 2^24 on, single-precision sums stop advancing, so the walk
// continues in double precision there; it costs one generator step per cycle
// (at least three time units), about 5.6 million steps at t = 2^24 and 22
// million at 2^26, and grows linearly beyond.
float flickerValue(Rand48& generator, float t, float period, float spread);
