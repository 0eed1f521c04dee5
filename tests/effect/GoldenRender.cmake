# Renders the test card with vexel-render and compares the frame checksums
# with the checked-in ones.
# -D TOOL=<vexel-render> -D GOLDEN=<file> -D OUT=<folder> -D ARGS=<;-list>
# GOLDEN may hold "@BEST@": the best build this processor has (sse4.1, ssse3,
# sse2 or portable), as the plug-in detects it from the same cpuid bits.
if(GOLDEN MATCHES "@BEST@")
  set(best portable)
  if(EXISTS /proc/cpuinfo)
    file(STRINGS /proc/cpuinfo flags REGEX "^flags" LIMIT_COUNT 1)
    if(flags MATCHES " sse4_1( |$)")
      set(best sse4.1)
    elseif(flags MATCHES " ssse3( |$)")
      set(best ssse3)
    elseif(flags MATCHES " sse2( |$)")
      set(best sse2)
    endif()
  endif()
  string(REPLACE "@BEST@" "${best}" GOLDEN "${GOLDEN}")
endif()
file(REMOVE_RECURSE "${OUT}")
execute_process(
  COMMAND "${TOOL}" --quiet --frames 0-5 --checksums --out "${OUT}" ${ARGS}
  OUTPUT_VARIABLE actual ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "vexel-render failed (${status}): ${errors}")
endif()
file(READ "${GOLDEN}" expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "checksums differ from ${GOLDEN}\nexpected:\n${expected}\nactual:\n${actual}")
endif()
file(GLOB frames "${OUT}/vexel-*.png")
list(LENGTH frames count)
if(NOT count EQUAL 6)
  message(FATAL_ERROR "expected 6 frames in ${OUT}, found ${count}")
endif()
file(REMOVE_RECURSE "${OUT}")
