# HSV correction rows per build against the portable rows and memcpy.
add_executable(bench_hsv ${CMAKE_CURRENT_LIST_DIR}/HSVBench.cpp)
vexel_target(bench_hsv)
target_link_libraries(bench_hsv PRIVATE ovimage_hsv benchmark::benchmark)
