# cmake -DBINARIES=<a|b|...> -DOBJDUMP=<objdump> -DAWK=<awk> [-DEXPECT_HIT=ON] -P ScanBinaries.cmake
#
# Disassembles linked programs and libraries and fails on any function that
# holds an instruction its build may not hold: SSSE3 only in namespaces
# ...::ssse3:: or ...::sse41::, SSE4.1 only in ...::sse41::, nothing higher
# anywhere. This catches what the object scan cannot: the linker keeping the
# SSE4.1 copy of an inline function that baseline code also calls.
# EXPECT_HIT turns the check round (every binary must have a finding).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/IsaPatterns.cmake)

foreach(var BINARIES OBJDUMP AWK)
  if(NOT ${var})
    message(FATAL_ERROR "ScanBinaries: ${var} is not set")
  endif()
endforeach()
string(REPLACE "|" ";" binaries "${BINARIES}")

set(scanned 0)
set(skipped 0)
set(failures "")
foreach(binary IN LISTS binaries)
  if(NOT EXISTS "${binary}")
    math(EXPR skipped "${skipped} + 1")
    continue()
  endif()
  execute_process(
    COMMAND "${OBJDUMP}" -d -C --no-show-raw-insn "${binary}"
    COMMAND "${AWK}" -v "ssse3=${VEXEL_ISA_SSSE3_PATTERN}" -v "sse41=${VEXEL_ISA_SSE41_PATTERN}"
            -v "never=${VEXEL_ISA_NEVER_PATTERN}" -f ${CMAKE_CURRENT_LIST_DIR}/scan-functions.awk
    OUTPUT_VARIABLE hits
    RESULTS_VARIABLE status)
  if(NOT status MATCHES "^0;0$")
    message(FATAL_ERROR "ScanBinaries: disassembling ${binary} failed (${status})")
  endif()
  math(EXPR scanned "${scanned} + 1")
  if(EXPECT_HIT)
    if(hits STREQUAL "")
      string(APPEND failures "no misplaced instruction found in ${binary}\n")
    else()
      message(STATUS "found, as expected, in ${binary}:\n${hits}")
    endif()
  elseif(NOT hits STREQUAL "")
    string(APPEND failures "${binary}: functions outside their instruction-set build hold:\n${hits}\n")
  endif()
endforeach()

if(scanned EQUAL 0)
  message(FATAL_ERROR "ScanBinaries: no binary was scanned")
endif()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "${scanned} binaries scanned, ${skipped} not built, skipped")
