# Real textures for the reference host: an off-screen Mesa context (OSMesa)
# and rectangle textures in it.
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::OSMESA)
  pkg_check_modules(OSMESA REQUIRED IMPORTED_TARGET GLOBAL osmesa)
endif()
target_sources(vexel_host PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/GLContext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HostTexture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextureFrames.cpp)
target_link_libraries(vexel_host PUBLIC PkgConfig::OSMESA)
