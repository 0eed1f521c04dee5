# Plain system helpers (threads, memory, page size): no platform dependency.
# They throw the library's exceptions, so they link ovimage_core, which in
# turn links this library; CMake repeats the pair of static libraries as needed.
add_library(ovsystem STATIC
  ${CMAKE_CURRENT_LIST_DIR}/WorkerError.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemMemory.cpp
)
vexel_target(ovsystem)
target_link_libraries(ovsystem PUBLIC ovimage_core Threads::Threads)
