# Compares the dynamic symbols a shipped library defines with its expected list:
# a symbol no longer exported fails (hosts bind by these names), and so does a new
# one until it is added to the list, so every addition is deliberate. Weak symbols
# (inline and template instances), the standard library's, the sanitizers' and the
# linker's own are left out: they come and go with the optimisation level. A name
# of the hosts' version (PELVANE_1) is listed bare; one of another version, such as
# what the windows plugin reaches under PELVANE_PRIVATE_1, with its @@version.
# -DNM=nm -DLIBRARY=file -DEXPECTED=list
execute_process(COMMAND ${NM} -D --defined-only --no-sort --format=posix ${LIBRARY}
                OUTPUT_VARIABLE mangled RESULT_VARIABLE failed)
execute_process(COMMAND ${NM} -D --defined-only --no-sort --format=posix -C ${LIBRARY}
                OUTPUT_VARIABLE demangled)
if(failed)
  message(FATAL_ERROR "cannot read the symbols of ${LIBRARY}")
endif()
string(REPLACE "\n" ";" mangled "${mangled}")
string(REPLACE "\n" ";" demangled "${demangled}")
set(foreign "^(std::|__gnu_cxx::|(typeinfo|typeinfo name|vtable|VTT|guard variable) for std::|__asan|__odr_asan|__ubsan|__sanitizer|__bss_start$|_edata$|_end$)")
set(actual "")
foreach(line IN ZIP_LISTS mangled demangled)
  if(line_0 MATCHES "^([^ ]+) [TDRBGS] ")
    string(REGEX REPLACE "@@PELVANE_1$" "" name "${CMAKE_MATCH_1}")
    # The demangled name is the line without its last three fields (type, value, size).
    string(REGEX REPLACE " [A-Za-z] [0-9a-f]*( [0-9a-f]*)?$" "" readable "${line_1}")
    if(NOT readable MATCHES "${foreign}")
      list(APPEND actual ${name})
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES actual)
list(SORT actual)

file(STRINGS ${EXPECTED} expected REGEX "^[^#]")
list(SORT expected)
set(added ${actual})
list(REMOVE_ITEM added ${expected})
set(removed ${expected})
list(REMOVE_ITEM removed ${actual})
if(added OR removed)
  list(JOIN added "\n  " added_text)
  list(JOIN removed "\n  " removed_text)
  message(FATAL_ERROR "${LIBRARY} exports differ from ${EXPECTED}\n"
                      "exported but not expected (add them there if meant):\n  ${added_text}\n"
                      "expected but no longer exported:\n  ${removed_text}")
endif()
list(LENGTH actual count)
message(STATUS "${count} exports as expected")
