# vexel-render: the command-line renderer over the reference host. It loads
# the Vexel module at run time (built beside it), so it links no plug-in code.
find_package(PNG REQUIRED)

add_library(vexel_render_tool STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PngIO.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TestCard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RenderTool.cpp)
vexel_target(vexel_render_tool)
target_link_libraries(vexel_render_tool PUBLIC vexel_host PNG::PNG)
target_compile_definitions(vexel_render_tool PRIVATE VEXEL_DEFAULT_MODULE="$<TARGET_FILE:Vexel>")

add_executable(vexel-render ${CMAKE_CURRENT_LIST_DIR}/VexelRenderMain.cpp)
vexel_target(vexel-render)
target_link_libraries(vexel-render PRIVATE vexel_render_tool)
add_dependencies(vexel-render Vexel)
