#pragma once
// Where the graph meets the GPU render mode: the device records and handles
// that node fields and virtual slots name. The graph side of the mode is
// image/GpuRender.*; the device layer under it is gpgpu/, which never
// includes the graph.
#include "gpgpu/GpuTypes.h"
