# SIMD blend kernels of the 16-bit types: worked examples, the in-test model,
# sample round trips and stores, row-driver geometry, guard pages, progress
# and cancel.
vexel_test(test_blend_kernels_u16 LABEL blend
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BlendKernelU16ExamplesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BlendKernelU16ModelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BlendKernelU16RowsTest.cpp
  LIBS ovimage_blend)

# A quick subset (worked examples, stores, channel orders, row driver) under
# processors without SSSE3 or SSE4.1, with the matching build forced: the
# lower builds never run on the build machine otherwise.
if(VEXEL_ISA_CHECKS AND COMMAND vexel_qemu_test)
  set(_smoke "BlendKernelU16Examples.*:BlendKernelU16Rows.*:BlendKernelU16Store.SaturationAndTheBuildWindow")
  set(_smoke "${_smoke}:BlendKernelU16Store.EverySampleRoundTrips:BlendKernelU16Model.ChannelOrdersAgreeUnderPermutation")
  vexel_qemu_test(NAME blend.kernels_u16.qemu64.sse2 TARGET test_blend_kernels_u16 CPU qemu64 MASK 0x40
    FILTER "${_smoke}")
  vexel_qemu_test(NAME blend.kernels_u16.Conroe.ssse3 TARGET test_blend_kernels_u16 CPU Conroe MASK 0x140
    FILTER "${_smoke}")
  unset(_smoke)
endif()
