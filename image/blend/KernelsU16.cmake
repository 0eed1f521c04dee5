# Blend kernels of the 16-bit types (RGBA_U16, BGRA_U16, ARGB_U16): one unit
# per (pixel type, build), and their scalar-style 1-pixel steps in baseline code.
set(_bk ${CMAKE_CURRENT_LIST_DIR})
foreach(_level SSE2 SSSE3 SSE41)
  string(TOLOWER ${_level} _flag)
  vexel_isa_sources(ovimage_blend ${_flag}
    ${_bk}/BlendKernels${_level}_RGBA_U16.cpp
    ${_bk}/BlendKernels${_level}_BGRA_U16.cpp
    ${_bk}/BlendKernels${_level}_ARGB_U16.cpp)
endforeach()
unset(_bk)
unset(_flag)
