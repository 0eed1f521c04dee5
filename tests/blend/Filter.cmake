# Blend filter family: row drivers, entry blocks and the choice of build.
vexel_test(test_blend_rows LABEL blend
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BlendRowsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BlendBandTest.cpp
  LIBS ovimage_blend)

# The node itself, on the reference host.
if(TARGET ovimage_blendfilter AND TARGET vexel_host)
  vexel_test(test_blend_filter LABEL blend
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/BlendFilterTest.cpp
    LIBS ovimage_fxplug vexel_host)
endif()

# Each build forced on an emulated processor that lacks the builds above it.
if(VEXEL_ISA_CHECKS AND COMMAND vexel_qemu_test)
  vexel_qemu_test(NAME blend.rows.qemu64.portable TARGET test_blend_rows CPU qemu64 MASK 0)
  vexel_qemu_test(NAME blend.rows.qemu64.sse2 TARGET test_blend_rows CPU qemu64 MASK 0x40)
  vexel_qemu_test(NAME blend.rows.Conroe.ssse3 TARGET test_blend_rows CPU Conroe MASK 0x140)
  if(TARGET test_blend_filter)
    vexel_qemu_test(NAME blend.filter.qemu64.portable TARGET test_blend_filter CPU qemu64 MASK 0)
    vexel_qemu_test(NAME blend.filter.Conroe.ssse3 TARGET test_blend_filter CPU Conroe MASK 0x140)
  endif()
endif()
