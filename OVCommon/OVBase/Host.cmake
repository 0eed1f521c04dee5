# The host adapter's operations and render road. They join the library that
# holds the adapter's record, so that every adapter has its operations; the
# render road wraps images in Layers, so that library now needs the layers
# library as well (a cycle of static libraries, which CMake repeats as needed).
target_sources(ovbase_hostparams PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/HostOperations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HostRender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageParameterList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextureTransfer.cpp)
target_link_libraries(ovbase_hostparams PUBLIC ovbase_layers)
