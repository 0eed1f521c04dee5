# cmake -DCOMPILE_COMMANDS=<json> -DOBJDUMP=<objdump> [-DONLY=<regex>] [-DEXPECT_HIT=ON] -P ScanObjects.cmake
#
# Disassembles the object of every translation unit in the compilation
# database and fails on any instruction above SSE2 (SSSE3, SSE4.1, SSE4.2,
# SSE4a, AVX in any form, BMI). Translation units compiled for the SSSE3 or
# SSE4.1 build (-mssse3 / -msse4.1, see vexel_isa_sources) are skipped: they
# are the only place such instructions may live.
#
# ONLY restricts the scan to sources matching a regex. EXPECT_HIT turns the
# check round (also scanning instruction-set builds): it passes only when every
# scanned object has a hit, which proves the scanner sees what it looks for.
# REQUIRE (with EXPECT_HIT) names the mnemonics to find instead, for example
# "pshufb" in the SSSE3 objects of a kernel family: proof that they hold
# vector code of their build.
cmake_minimum_required(VERSION 3.25)

foreach(var COMPILE_COMMANDS OBJDUMP)
  if(NOT ${var})
    message(FATAL_ERROR "ScanObjects: ${var} is not set")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/IsaPatterns.cmake)
set(pattern "${VEXEL_ISA_ABOVE_SSE2_PATTERN}")
if(REQUIRE)
  if(NOT EXPECT_HIT)
    message(FATAL_ERROR "ScanObjects: REQUIRE needs EXPECT_HIT")
  endif()
  _isa_pattern(pattern "${REQUIRE}")
endif()

file(READ "${COMPILE_COMMANDS}" db)
string(JSON count LENGTH "${db}")
set(scanned 0)
set(skipped 0)
set(failures "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON source GET "${db}" ${i} file)
  string(JSON dir GET "${db}" ${i} directory)
  string(JSON command GET "${db}" ${i} command)
  if(ONLY AND NOT source MATCHES "${ONLY}")
    continue()
  endif()
  if(NOT EXPECT_HIT AND command MATCHES " -m(ssse3|sse4\\.1)( |$)")
    continue()
  endif()
  if(NOT command MATCHES " -o ([^ ]+) ")
    message(FATAL_ERROR "ScanObjects: no object named in the command for ${source}")
  endif()
  set(object "${CMAKE_MATCH_1}")
  if(NOT IS_ABSOLUTE "${object}")
    set(object "${dir}/${object}")
  endif()
  if(NOT EXISTS "${object}")
    math(EXPR skipped "${skipped} + 1")
    continue()
  endif()
  execute_process(
    COMMAND "${OBJDUMP}" -d --no-show-raw-insn "${object}"
    COMMAND grep -E -m 10 "${pattern}"
    OUTPUT_VARIABLE hits
    RESULTS_VARIABLE status)
  # objdump may die of SIGPIPE once grep has its ten hits.
  if(NOT status MATCHES "^(0|SIGPIPE|141);[01]$")
    message(FATAL_ERROR "ScanObjects: disassembling ${object} failed (${status})")
  endif()
  math(EXPR scanned "${scanned} + 1")
  if(EXPECT_HIT)
    if(hits STREQUAL "")
      string(APPEND failures "no instruction matching ${pattern} found in ${object} (${source})\n")
    else()
      message(STATUS "found, as expected, in ${source}:\n${hits}")
    endif()
  elseif(NOT hits STREQUAL "")
    string(APPEND failures "${source} (${object}) holds instructions above SSE2:\n${hits}\n")
  endif()
endforeach()

if(scanned EQUAL 0)
  message(FATAL_ERROR "ScanObjects: no object was scanned")
endif()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "${scanned} objects scanned, ${skipped} not built, skipped")
