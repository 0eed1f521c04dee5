# The colour nodes ("balance" kinds and "HSVCC") and their band renders over
# the balance and HSV kernels. They need the graph framework; without it
# (a partial tree) the library is left out.
if(TARGET ovimage_graph)
  add_library(ovimage_colorfilters STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ColorRender.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BalanceFilter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HSVCCFilter.cpp
  )
  vexel_target(ovimage_colorfilters)
  target_link_libraries(ovimage_colorfilters PUBLIC ovimage_balance ovimage_hsv ovimage_graph)
  target_link_libraries(ovimage INTERFACE ovimage_colorfilters)
endif()
