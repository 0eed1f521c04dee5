# Compile policy shared by every target (floating point exactly as written:
# no contraction into FMA, no fast-math, no host-specific instruction sets).
set(VEXEL_COMMON_OPTIONS -ffp-contract=off -fno-fast-math -Wall -Wextra)

# Instruction-set builds: each level's sources are compiled with only that
# level's flag, so no wider instruction can leak into baseline code.
set(VEXEL_ISA_FLAG_sse2  -msse2)
set(VEXEL_ISA_FLAG_ssse3 -mssse3)
set(VEXEL_ISA_FLAG_sse41 -msse4.1)

# vexel_target(<target>): apply the compile policy to one of our targets.
function(vexel_target target)
  target_compile_options(${target} PRIVATE ${VEXEL_COMMON_OPTIONS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# vexel_isa_sources(<target> <sse2|ssse3|sse41> <file>...): add sources built
# for one instruction-set level (flag per file).
function(vexel_isa_sources target level)
  if(NOT DEFINED VEXEL_ISA_FLAG_${level})
    message(FATAL_ERROR "vexel_isa_sources: unknown level '${level}'")
  endif()
  target_sources(${target} PRIVATE ${ARGN})
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target}
    PROPERTIES COMPILE_OPTIONS "${VEXEL_ISA_FLAG_${level}}")
endfunction()

# vexel_test(<name> LABEL <label> SOURCES <file>... [LIBS <lib>...]): one
# GoogleTest binary whose cases carry the area's CTest label.
function(vexel_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  vexel_target(${name})
  # Test code compiles without optimisation in the sanitizer build: it halves
  # the build, and the code under test keeps its own flags.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Debug>:-O0>)
  target_link_libraries(${name} PRIVATE vexel_test_support ${T_LIBS} GTest::gtest GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${T_LABEL}" DISCOVERY_TIMEOUT 60)
endfunction()
