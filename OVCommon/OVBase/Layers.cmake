# Host memory and layers, host threads and progress, message window, alert
# panel and URL opening.
add_library(ovbase_layers STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ProgressLevel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LayerFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AlertButtons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UrlCheck.cpp
)
vexel_target(ovbase_layers)
target_link_libraries(ovbase_layers PUBLIC ovimage_core)
target_link_libraries(ovbase INTERFACE ovbase_layers)
