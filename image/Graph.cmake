# The filter-graph framework: layer references and formats, the node base,
# the driver, the band render, and the alpha, clear and leaf filters. Most
# of it is templates over the host adapter; fximage/ holds the one instance
# over the FxPlug adapter.
add_library(ovimage_graph STATIC
  ${CMAKE_CURRENT_LIST_DIR}/LayerRef.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AlphaRows.cpp
)
vexel_target(ovimage_graph)
target_link_libraries(ovimage_graph PUBLIC ovimage_core)
target_link_libraries(ovimage INTERFACE ovimage_graph)
