# SIMD blend kernels: worked examples, the in-test model, exhaustive sweeps,
# row-driver geometry, guard pages, progress and cancel.
vexel_test(test_blend_kernels LABEL blend
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BlendKernelExamplesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BlendKernelModelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BlendKernelRowsTest.cpp
  LIBS ovimage_blend)
