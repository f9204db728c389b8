# Checks the folders' #include lines against the table of allowed arrows in the
# README's "Layout": a source in folder A may include headers of A itself, of
# include/ (pelvane/, q480x/) and of the folders A's row names. Fails on any other
# arrow (a new back arrow among them), on a cycle in the table, and on a source
# folder the table does not name. A row may name a subfolder (resources/sheetgen/):
# a file belongs to the longest row that holds it.
# -DROOT=source directory
cmake_minimum_required(VERSION 3.25)
set(exempt bench build cmake debian fuzz include scripts tests)

# The table runs from its header to the first empty line (read as text: the README's
# brackets would bind a CMake list of its lines together).
set(header "| Folder | includes headers of |")
file(READ ${ROOT}/README.md readme)
string(FIND "${readme}" "${header}" start)
set(folders "")
if(start GREATER -1)
  string(SUBSTRING "${readme}" ${start} -1 table)
  string(FIND "${table}" "\n\n" end)
  string(SUBSTRING "${table}" 0 ${end} table)
  string(REPLACE "\n" ";" rows "${table}")
  foreach(row IN LISTS rows)
    if(row MATCHES "^\\| `([a-z_/]+)/` \\|(.*)\\|$")
      set(folder ${CMAKE_MATCH_1})
      string(REGEX MATCHALL "`[a-z_/]+/`" targets "${CMAKE_MATCH_2}")
      list(TRANSFORM targets REPLACE "^`(.*)/`$" "\\1")
      list(APPEND folders ${folder})
      set(allowed_${folder} ${targets})
    endif()
  endforeach()
endif()
if(NOT folders)
  message(FATAL_ERROR "README.md has no table \"${header}\" in its layout")
endif()
# Longest first, so a file or an included path takes its deepest row.
list(SORT folders COMPARE STRING ORDER DESCENDING)

# The folder (row) that holds a path such as "sim/sheet.h", or "" when none does.
function(row_of path out)
  set(${out} "" PARENT_SCOPE)
  foreach(folder IN LISTS folders)
    string(LENGTH "${folder}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL "${folder}/")
      set(${out} ${folder} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

set(faults "")
# Every folder with sources has a row.
file(GLOB tops LIST_DIRECTORIES true RELATIVE ${ROOT} ${ROOT}/*)
foreach(top IN LISTS tops)
  if(IS_DIRECTORY ${ROOT}/${top} AND EXISTS ${ROOT}/${top}/CMakeLists.txt AND NOT top IN_LIST exempt
     AND NOT top IN_LIST folders)
    list(APPEND faults "${top}/ has no row in the README's table of folder includes")
  endif()
endforeach()

# Every arrow a source draws is in its folder's row.
foreach(folder IN LISTS folders)
  foreach(target IN LISTS allowed_${folder})
    if(NOT target IN_LIST folders)
      list(APPEND faults "the row of ${folder}/ names ${target}/, which has no row")
    endif()
  endforeach()
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.c)
  foreach(source IN LISTS sources)
    row_of(${source} owner)
    if(NOT owner STREQUAL folder)
      continue()  # a deeper row's file, checked with that row
    endif()
    file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" included "${line}")
      row_of(${included} target)
      if(target AND NOT target STREQUAL folder AND NOT target IN_LIST allowed_${folder})
        list(APPEND faults "${source} includes \"${included}\": ${folder}/ -> ${target}/ is not in the README's table")
      endif()
    endforeach()
  endforeach()
endforeach()

# The table itself points one way: peel off folders whose arrows all reach peeled
# ones; whatever is left lies on a cycle.
set(left ${folders})
set(peeled TRUE)
while(peeled)
  set(peeled FALSE)
  foreach(folder IN LISTS left)
    set(below TRUE)
    foreach(target IN LISTS allowed_${folder})
      if(target IN_LIST left AND NOT target STREQUAL folder)
        set(below FALSE)
      endif()
    endforeach()
    if(below)
      list(REMOVE_ITEM left ${folder})
      set(peeled TRUE)
    endif()
  endforeach()
endwhile()
if(left)
  list(JOIN left "/, " cycle)
  list(APPEND faults "the README's table has a cycle: no order puts each of these above its arrows: ${cycle}/")
endif()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "folder includes break the layout:\n  ${text}")
endif()
list(LENGTH folders count)
message(STATUS "the includes of ${count} folders follow the README's table")
