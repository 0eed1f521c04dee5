# HSV colour-correction kernels: every build against scalar models, the
# worked examples, and the choice of build through the CPU-mask override.
vexel_test(test_hsv LABEL colour
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/HSVTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HSVRowsTest.cpp
  LIBS ovimage_hsv)
