# The 15-bit blend kernels per build at 4K, one thread, against memcpy.
add_executable(bench_blend_u15 ${CMAKE_CURRENT_LIST_DIR}/BlendKernelsU15Bench.cpp)
vexel_target(bench_blend_u15)
target_link_libraries(bench_blend_u15 PRIVATE ovimage_blend benchmark::benchmark)
