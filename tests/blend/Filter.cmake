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
    LIBS ovimage_blendfilter vexel_host)
endif()
