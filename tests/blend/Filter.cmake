# Blend filter family: row drivers, entry blocks and the choice of build.
vexel_test(test_blend_rows LABEL blend
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BlendRowsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BlendBandTest.cpp
  LIBS ovimage_blend)
