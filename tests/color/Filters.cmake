# The colour nodes: graph rules, band renders through the reference host,
# and the simplifier over chains of colour nodes.
if(TARGET ovimage_colorfilters)
  vexel_test(test_colour_filters LABEL colour
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/ColorFilterRulesTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/ColorRenderTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/ColorSimplifyTest.cpp
    LIBS ovimage_fxplug vexel_host)
endif()
