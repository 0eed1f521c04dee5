# Blend filter family: the portable row drivers of the four host pixel types
# (one unit per type), the per-band choice of build, and the entry block of
# each instruction-set build (one flag, one namespace each).
target_sources(ovimage_blend PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BlendRows.h
  ${CMAKE_CURRENT_LIST_DIR}/BlendEntries.h
  ${CMAKE_CURRENT_LIST_DIR}/BlendRender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlendRowsPortableRGBA_U8.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlendRowsPortableARGB_U8.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlendRowsPortableRGBA_F32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlendRowsPortableARGB_F32.cpp
)
vexel_isa_sources(ovimage_blend sse2 ${CMAKE_CURRENT_LIST_DIR}/BlendEntriesSSE2.cpp)
vexel_isa_sources(ovimage_blend ssse3 ${CMAKE_CURRENT_LIST_DIR}/BlendEntriesSSSE3.cpp)
vexel_isa_sources(ovimage_blend sse41 ${CMAKE_CURRENT_LIST_DIR}/BlendEntriesSSE41.cpp)
target_link_libraries(ovimage_blend PUBLIC ovimage_core)

# The blend node over the graph framework (its instance for the FxPlug host
# adapter is in fximage/).
if(TARGET ovimage_graph)
  add_library(ovimage_blendfilter INTERFACE)
  target_sources(ovimage_blendfilter INTERFACE
    ${CMAKE_CURRENT_LIST_DIR}/BlendArea.h
    ${CMAKE_CURRENT_LIST_DIR}/BlendFilter.h
  )
  target_link_libraries(ovimage_blendfilter INTERFACE ovimage_blend ovimage_graph)
  target_link_libraries(ovimage INTERFACE ovimage_blendfilter)
endif()
