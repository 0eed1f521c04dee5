# Blend kernels: the mode arithmetic once per build, and one unit per
# (pixel type, build) with the row driver and dispatcher of that type (one
# flag, one namespace each); the scalar-style 1-pixel steps in baseline code.
target_sources(ovimage_blend PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BlendKernels.h
  ${CMAKE_CURRENT_LIST_DIR}/BlendKernelSteps.cpp
)
set(_bk ${CMAKE_CURRENT_LIST_DIR})
vexel_isa_sources(ovimage_blend sse2
  ${_bk}/BlendKernelMathSSE2.cpp ${_bk}/BlendKernelsSSE2_RGBA_U8.cpp ${_bk}/BlendKernelsSSE2_ARGB_U8.cpp
  ${_bk}/BlendKernelsSSE2_BGRA_U8.cpp
  ${_bk}/BlendKernelsSSE2_RGBA_F32.cpp ${_bk}/BlendKernelsSSE2_ARGB_F32.cpp
  ${_bk}/BlendKernelsSSE2_BGRA_F32.cpp)
vexel_isa_sources(ovimage_blend ssse3
  ${_bk}/BlendKernelMathSSSE3.cpp ${_bk}/BlendKernelsSSSE3_RGBA_U8.cpp ${_bk}/BlendKernelsSSSE3_ARGB_U8.cpp
  ${_bk}/BlendKernelsSSSE3_BGRA_U8.cpp
  ${_bk}/BlendKernelsSSSE3_RGBA_F32.cpp ${_bk}/BlendKernelsSSSE3_ARGB_F32.cpp
  ${_bk}/BlendKernelsSSSE3_BGRA_F32.cpp)
vexel_isa_sources(ovimage_blend sse41
  ${_bk}/BlendKernelMathSSE41.cpp ${_bk}/BlendKernelsSSE41_RGBA_U8.cpp ${_bk}/BlendKernelsSSE41_ARGB_U8.cpp
  ${_bk}/BlendKernelsSSE41_BGRA_U8.cpp
  ${_bk}/BlendKernelsSSE41_RGBA_F32.cpp ${_bk}/BlendKernelsSSE41_ARGB_F32.cpp
  ${_bk}/BlendKernelsSSE41_BGRA_F32.cpp)
unset(_bk)

# The 15-bit families (RGBA_U15, BGRA_U15, ARGB_U15): their scalar-style
# steps in baseline code, one unit per (type, build).
foreach(_u15_build SSE2 SSSE3 SSE41)
  string(TOLOWER ${_u15_build} _u15_level)
  foreach(_u15_type RGBA BGRA ARGB)
    vexel_isa_sources(ovimage_blend ${_u15_level}
      ${CMAKE_CURRENT_LIST_DIR}/BlendKernels${_u15_build}_${_u15_type}_U15.cpp)
  endforeach()
endforeach()
unset(_u15_build)
unset(_u15_level)
unset(_u15_type)
