# Blend kernels: the mode arithmetic once per build (BlendKernelMath<build>.cpp),
# and one unit per (pixel type, build) with the row driver and dispatcher of
# that type. Those units differ only in names: they are generated from
# BlendKernelsUnit.cpp.in for every entry of the lists below. One
# instruction-set flag and one namespace per unit; the scalar-style 1-pixel
# steps of every type are baseline code.
target_sources(ovimage_blend PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BlendKernels.h
  ${CMAKE_CURRENT_LIST_DIR}/BlendKernelSteps.cpp
)
set(_bk_types
  RGBA_U8 ARGB_U8 BGRA_U8
  RGBA_U15 ARGB_U15 BGRA_U15
  RGBA_U16 ARGB_U16 BGRA_U16
  RGBA_F32 ARGB_F32 BGRA_F32)
# build tag, flag level and namespace, name, intrinsics header, IsaLevel
set(_bk_builds
  SSE2:sse2:SSE2:emmintrin.h:SSE2
  SSSE3:ssse3:SSSE3:tmmintrin.h:SSSE3
  SSE41:sse41:SSE4.1:smmintrin.h:SSE4_1)
foreach(_bk_entry IN LISTS _bk_builds)
  string(REPLACE ":" ";" _bk_build "${_bk_entry}")
  list(GET _bk_build 0 _bk_tag)
  list(GET _bk_build 1 BLEND_NAMESPACE)
  list(GET _bk_build 2 BLEND_BUILD_NAME)
  list(GET _bk_build 3 BLEND_INTRINSICS)
  list(GET _bk_build 4 BLEND_LEVEL)
  set(_bk_units ${CMAKE_CURRENT_LIST_DIR}/BlendKernelMath${_bk_tag}.cpp)
  foreach(BLEND_TYPE IN LISTS _bk_types)
    set(_bk_unit ${CMAKE_CURRENT_BINARY_DIR}/BlendKernels${_bk_tag}_${BLEND_TYPE}.cpp)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/BlendKernelsUnit.cpp.in ${_bk_unit} @ONLY)
    list(APPEND _bk_units ${_bk_unit})
  endforeach()
  vexel_isa_sources(ovimage_blend ${BLEND_NAMESPACE} ${_bk_units})
endforeach()
unset(_bk_types)
unset(_bk_builds)
unset(_bk_build)
unset(_bk_entry)
unset(_bk_tag)
unset(_bk_units)
unset(_bk_unit)
unset(BLEND_TYPE)
unset(BLEND_NAMESPACE)
unset(BLEND_BUILD_NAME)
unset(BLEND_INTRINSICS)
unset(BLEND_LEVEL)
