# pelvane-scan --version names the project's version without reaching a scanner,
# --firmware asks the scanner, and the newest debian/changelog entry is the same
# version (a packaging-only release may add "+N" after it).
execute_process(COMMAND ${PELVANE_SCAN} --version RESULT_VARIABLE failed OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(failed OR NOT output STREQUAL "pelvane-scan ${VERSION}\n")
  message(FATAL_ERROR "pelvane-scan --version said: ${output}")
endif()

execute_process(COMMAND ${PELVANE_SCAN} --firmware RESULT_VARIABLE failed OUTPUT_VARIABLE output
                ERROR_VARIABLE errors)
if(failed OR NOT output MATCHES "^[0-9][0-9]\\.[0-9][0-9]\n$")
  message(FATAL_ERROR "pelvane-scan --firmware said: ${output}${errors}")
endif()

file(STRINGS ${CHANGELOG} entry LIMIT_COUNT 1)
if(NOT entry MATCHES "^pelvane \\(([0-9.]+)(\\+[0-9]+)?\\) ")
  message(FATAL_ERROR "debian/changelog does not start with a pelvane entry: ${entry}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "debian/changelog is at ${CMAKE_MATCH_1}, the project at ${VERSION}")
endif()
