# SIMD blend kernels: worked examples, the in-test model, exhaustive sweeps,
# row-driver geometry, guard pages, progress and cancel.
vexel_test(test_blend_kernels LABEL blend
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BlendKernelExamplesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BlendKernelModelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BlendKernelRowsTest.cpp
  LIBS ovimage_blend)

# The 15-bit families (RGBA_U15, BGRA_U15, ARGB_U15): worked examples, the
# in-test model, stores, geometry and the qemu smoke run (D14).
vexel_test(test_blend_kernels_u15 LABEL blend
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BlendKernelU15ExamplesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BlendKernelU15ModelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BlendKernelU15RowsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BlendKernelU15SmokeTest.cpp
  LIBS ovimage_blend)
if(VEXEL_ISA_CHECKS AND COMMAND vexel_qemu_test)
  vexel_qemu_test(NAME blend.kernels_u15.qemu64.sse2 TARGET test_blend_kernels_u15 CPU qemu64 MASK 0x40
    FILTER BlendKernelU15Smoke.*)
  vexel_qemu_test(NAME blend.kernels_u15.Conroe.ssse3 TARGET test_blend_kernels_u15 CPU Conroe MASK 0x140
    FILTER BlendKernelU15Smoke.*)
  vexel_qemu_test(NAME blend.kernels_u15.qemu64.portable TARGET test_blend_kernels_u15 CPU qemu64 MASK 0
    FILTER BlendKernelU15Smoke.*)
endif()
