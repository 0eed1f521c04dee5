# Balance rows per build and variant against the portable rows and memcpy.
add_executable(bench_balance ${CMAKE_CURRENT_LIST_DIR}/BalanceBench.cpp)
vexel_target(bench_balance)
target_link_libraries(bench_balance PRIVATE ovimage_balance benchmark::benchmark_main)
