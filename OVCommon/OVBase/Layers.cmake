# Host memory and layers, host threads and progress, message window, alert
# panel and URL opening.
add_library(ovbase_layers STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ProgressLevel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LayerFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AlertButtons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UrlCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Alert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HostMemory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Layer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HostThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageWindow.cpp
)
vexel_target(ovbase_layers)
target_link_libraries(ovbase_layers PUBLIC ovbase_hostparams ovsystem vexel_platform ovimage_core)
target_link_libraries(ovbase INTERFACE ovbase_layers)
