# SIMD blend kernels of the 16-bit types: worked examples, the in-test model,
# sample round trips and stores, row-driver geometry, guard pages, progress
# and cancel.
vexel_test(test_blend_kernels_u16 LABEL blend
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BlendKernelU16ExamplesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BlendKernelU16ModelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BlendKernelU16RowsTest.cpp
  LIBS ovimage_blend)
