# The reference host's GPU device (records in host memory, registered C++
# kernels), for the tests of the GPU render mode.
add_library(vexel_host_gpu STATIC ${CMAKE_CURRENT_LIST_DIR}/GpuDevice.cpp)
vexel_target(vexel_host_gpu)
target_link_libraries(vexel_host_gpu PUBLIC ovimage_gpgpu vexel_host)
