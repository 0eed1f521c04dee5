# The Gaussian blur: the recursive line filter in its portable and SSE2 builds,
# its row and column passes, and the separable blur filter nodes.
add_library(ovimage_blur STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/RecursiveGauss.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/RecursiveGaussPortable.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/RecursiveGaussPortableU8.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/RecursiveGaussPortableU15.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/RecursiveGaussPortableU16.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/RecursiveGaussPortableF32.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/BlurPasses.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/BlurKernelSetup.cpp
)
vexel_target(ovimage_blur)
vexel_isa_sources(ovimage_blur sse2
  ${CMAKE_CURRENT_SOURCE_DIR}/RecursiveGaussSSE2.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/RecursiveGaussSSE2U8.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/RecursiveGaussSSE2U15.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/RecursiveGaussSSE2U16.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/RecursiveGaussSSE2F32.cpp
)
target_link_libraries(ovimage_blur PUBLIC ovimage_core ovimage_graph)
target_link_libraries(ovimage INTERFACE ovimage_blur)
