# OpenGL texture transfer and image parameters. The GL calls live in
# `ovbase_texture`, which brings Mesa's OSMesa (the GL the reference host
# renders with). The transfer and the image-parameter list belong to the
# adapter's library, which the render road already links: they join it here
# unless the adapter's own list has them.
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::OSMESA)
  pkg_check_modules(OSMESA REQUIRED IMPORTED_TARGET GLOBAL osmesa)
endif()

add_library(ovbase_texture STATIC ${CMAKE_CURRENT_LIST_DIR}/GLCalls.cpp)
vexel_target(ovbase_texture)
target_link_libraries(ovbase_texture PUBLIC PkgConfig::OSMESA)

get_target_property(_ovbase_hostparams_sources ovbase_hostparams SOURCES)
foreach(_source TextureTransfer.cpp ImageParameterList.cpp)
  if(NOT "${CMAKE_CURRENT_LIST_DIR}/${_source}" IN_LIST _ovbase_hostparams_sources)
    target_sources(ovbase_hostparams PRIVATE ${CMAKE_CURRENT_LIST_DIR}/${_source})
    target_link_libraries(ovbase_hostparams PUBLIC ovbase_layers)
  endif()
endforeach()
target_link_libraries(ovbase_hostparams PUBLIC ovbase_texture)
target_link_libraries(ovbase INTERFACE ovbase_texture)
