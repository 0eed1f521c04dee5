# SIMD blend kernels: worked examples, the in-test model, exhaustive sweeps,
# row-driver geometry, guard pages, progress and cancel.
vexel_test(test_blend_kernels LABEL blend
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BlendKernelExamplesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BlendKernelModelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BlendKernelRowsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BlendKernelF32Test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BlendKernelFloatTest.cpp
  LIBS ovimage_blend)

# The small smoke run of every kernel, natively and under emulated processors
# with each build forced (the lower builds never run on the build machine
# otherwise).
vexel_test(test_blend_kernel_smoke LABEL blend
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BlendKernelSmokeTest.cpp
  LIBS ovimage_blend)
if(VEXEL_ISA_CHECKS AND COMMAND vexel_qemu_test)
  vexel_qemu_test(NAME blend.kernels.qemu64.sse2 TARGET test_blend_kernel_smoke CPU qemu64 MASK 0x40)
  vexel_qemu_test(NAME blend.kernels.Conroe.ssse3 TARGET test_blend_kernel_smoke CPU Conroe MASK 0x140)
  vexel_qemu_test(NAME blend.kernels.Penryn.sse41 TARGET test_blend_kernel_smoke CPU Penryn MASK 0x540)
endif()

# The kernels' instruction-set objects hold vector code of their build: the
# byte shuffle in the 8-bit SSSE3 units (the float ones are the SSE2 code),
# the variable blend in every SSE4.1 unit (the baseline objects are scanned
# for anything above SSE2 by the isa checks themselves).
get_property(_objdump GLOBAL PROPERTY VEXEL_ISA_OBJDUMP)
if(VEXEL_ISA_CHECKS AND _objdump)
  foreach(scan "SSSE3;pshufb;BlendKernelsSSSE3_[A-Z]+_U8" "SSE41;blendvps;BlendKernel(Math|s)SSE41")
    list(GET scan 0 build)
    list(GET scan 1 mnemonic)
    list(GET scan 2 files)
    add_test(NAME isa.blend_kernels_${build}_hold_${mnemonic}
      COMMAND ${CMAKE_COMMAND} -DCOMPILE_COMMANDS=${PROJECT_BINARY_DIR}/compile_commands.json
        -DOBJDUMP=${_objdump} -DEXPECT_HIT=ON -DREQUIRE=${mnemonic}
        "-DONLY=/image/blend/${files}"
        -P ${PROJECT_SOURCE_DIR}/tests/isa/ScanObjects.cmake)
    set_tests_properties(isa.blend_kernels_${build}_hold_${mnemonic} PROPERTIES LABELS isa)
  endforeach()
endif()
unset(_objdump)

# The 15-bit families (RGBA_U15, BGRA_U15, ARGB_U15): worked examples, the
# in-test model, stores, geometry and the qemu smoke run (each lower build
# forced on a processor without the next instruction set).
vexel_test(test_blend_kernels_u15 LABEL blend
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BlendKernelU15ExamplesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BlendKernelU15ModelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BlendKernelU15RowsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BlendKernelU15SmokeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BlendKernelU15OpacityTest.cpp
  LIBS ovimage_blend)
if(VEXEL_ISA_CHECKS AND COMMAND vexel_qemu_test)
  vexel_qemu_test(NAME blend.kernels_u15.qemu64.sse2 TARGET test_blend_kernels_u15 CPU qemu64 MASK 0x40
    FILTER BlendKernelU15Smoke.*)
  vexel_qemu_test(NAME blend.kernels_u15.Conroe.ssse3 TARGET test_blend_kernels_u15 CPU Conroe MASK 0x140
    FILTER BlendKernelU15Smoke.*)
  vexel_qemu_test(NAME blend.kernels_u15.qemu64.portable TARGET test_blend_kernels_u15 CPU qemu64 MASK 0
    FILTER BlendKernelU15Smoke.*)
endif()
