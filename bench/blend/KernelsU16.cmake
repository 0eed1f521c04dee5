# 16-bit blend kernels per build, one thread, 4K, against memcpy.
add_executable(bench_blend_kernels_u16 ${CMAKE_CURRENT_LIST_DIR}/BlendKernelsU16Bench.cpp)
vexel_target(bench_blend_kernels_u16)
target_link_libraries(bench_blend_kernels_u16 PRIVATE ovimage_blend benchmark::benchmark_main)
