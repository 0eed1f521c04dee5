# HSV colour-correction kernels: every build against scalar models, the
# worked examples, and the choice of build through the CPU-mask override.
vexel_test(test_hsv LABEL colour
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/HSVTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HSVRowsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HSVExamplesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HSVBandTest.cpp
  LIBS vexel_test_image ovimage_hsv)

# The same binary on emulated processors without SSSE3 / SSE4.1, with the
# build that processor can run forced through the mask: each build is shown
# to run, and to need no instruction above its own.
if(VEXEL_ISA_CHECKS AND COMMAND vexel_qemu_test)
  vexel_qemu_test(NAME hsv.qemu64.portable TARGET test_hsv CPU qemu64 MASK 0)
  vexel_qemu_test(NAME hsv.qemu64.sse2 TARGET test_hsv CPU qemu64 MASK 0x40)
  vexel_qemu_test(NAME hsv.Conroe.ssse3 TARGET test_hsv CPU Conroe MASK 0x140)
endif()
