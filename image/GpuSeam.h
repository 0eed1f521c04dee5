#pragma once
// Where the graph meets the GPU render mode: the device records and handles
// that node fields and virtual slots name. The mode itself lives in gpgpu/.
#include "gpgpu/GpuTypes.h"
