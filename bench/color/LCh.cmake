# LCh colour-range operations per build and sample type against memcpy.
add_executable(bench_lch ${CMAKE_CURRENT_LIST_DIR}/LChBench.cpp)
vexel_target(bench_lch)
target_link_libraries(bench_lch PRIVATE ovimage_lch benchmark::benchmark)
