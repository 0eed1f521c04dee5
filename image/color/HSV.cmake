# HSV colour correction: portable rows and band choice in baseline code, and
# one set of files per instruction-set build (one flag, one namespace each).
add_library(ovimage_hsv STATIC
  ${CMAKE_CURRENT_LIST_DIR}/HSV.h
  ${CMAKE_CURRENT_LIST_DIR}/HSVPortable.cpp
)
set(_hsv_dir ${CMAKE_CURRENT_LIST_DIR})
vexel_isa_sources(ovimage_hsv sse2
  ${_hsv_dir}/HSVSSE2.cpp ${_hsv_dir}/HSVSSE2_U8.cpp ${_hsv_dir}/HSVSSE2_U15.cpp
  ${_hsv_dir}/HSVSSE2_U16.cpp ${_hsv_dir}/HSVSSE2_F32.cpp)
vexel_isa_sources(ovimage_hsv ssse3
  ${_hsv_dir}/HSVSSSE3.cpp ${_hsv_dir}/HSVSSSE3_U8.cpp ${_hsv_dir}/HSVSSSE3_U15.cpp
  ${_hsv_dir}/HSVSSSE3_U16.cpp ${_hsv_dir}/HSVSSSE3_F32.cpp)
vexel_isa_sources(ovimage_hsv sse41
  ${_hsv_dir}/HSVSSE41.cpp ${_hsv_dir}/HSVSSE41_U8.cpp ${_hsv_dir}/HSVSSE41_U15.cpp
  ${_hsv_dir}/HSVSSE41_U16.cpp ${_hsv_dir}/HSVSSE41_F32.cpp)
unset(_hsv_dir)
vexel_target(ovimage_hsv)
target_link_libraries(ovimage_hsv PUBLIC ovimage_core)
target_link_libraries(ovimage INTERFACE ovimage_hsv)
