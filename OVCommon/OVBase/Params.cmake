# Parameter descriptors, the host-neutral parameter set and its preset file.
add_library(ovbase_params STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ParamDesc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Parameters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PresetFile.cpp
)
vexel_target(ovbase_params)
target_link_libraries(ovbase_params PUBLIC ovimage_core)
target_link_libraries(ovbase INTERFACE ovbase_params)

# Host identification, the adapter's bound state and the FxPlug parameter set.
add_library(ovbase_hostparams STATIC
  ${CMAKE_CURRENT_LIST_DIR}/HostApp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OVHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FxParameters.cpp
)
vexel_target(ovbase_hostparams)
target_link_libraries(ovbase_hostparams PUBLIC ovbase_params vexel_platform)
target_link_libraries(ovbase INTERFACE ovbase_hostparams)
