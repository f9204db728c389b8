# Shared helpers for the project's CMake files.

# pelvane_folder_headers(folder [DEPENDS target...]): the INTERFACE target
# <folder>_headers, through which sources include the headers of `folder` as
# "folder/x.h". Its include directory lies in the build tree and holds nothing but a
# link to that folder (the project root is no library's include directory), so a
# source that includes a folder its target does not reach fails to compile. DEPENDS:
# the targets whose headers these headers include. Which folder may include which is
# the table in the README's "Layout", which tests/layout checks.
function(pelvane_folder_headers folder)
  cmake_parse_arguments(H "" "" "DEPENDS" ${ARGN})
  set(dir ${PROJECT_BINARY_DIR}/folders/${folder})
  file(MAKE_DIRECTORY ${dir})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${dir}/${folder} SYMBOLIC)
  add_library(${folder}_headers INTERFACE)
  target_include_directories(${folder}_headers INTERFACE $<BUILD_INTERFACE:${dir}>)
  target_link_libraries(${folder}_headers INTERFACE ${H_DEPENDS})
endfunction()

# pelvane_add_gtest(name SOURCES ... LIBS ...): one GoogleTest program, registered with CTest.
# Tests choose the virtual scanner themselves, as the build tree does (the unit tests
# leave it to the default: gtest_discover_tests splits a list of variables apart).
set(PELVANE_TEST_ENVIRONMENT PELVANE_UI=console Q480X_PORT_SERVICE=sim)
if(BUILD_TESTING)
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    message(FATAL_ERROR "The tests need GoogleTest and GoogleMock (Debian: libgtest-dev libgmock-dev); "
                        "configure with -DBUILD_TESTING=OFF to build without them.")
  endif()
endif()
function(pelvane_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} pelvane_recording_ui GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABELS}"
    ENVIRONMENT "PELVANE_UI=console")
endfunction()

# pelvane_use_fake_drivers(target): the test program runs beside the fake driver
# modules (tests/fakedriver), which the engine then finds in its plugin directory.
function(pelvane_use_fake_drivers target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/testdrivers
                                             INSTALL_RPATH "$ORIGIN/pelvane")
  add_dependencies(${target} fake_drivers)
endfunction()

# pelvane_add_fuzz(name SOURCES ... LIBS ... CORPUS dir): a libFuzzer target under clang with
# PELVANE_BUILD_FUZZ, part of the target fuzz_targets, whose test fuzzes it for
# PELVANE_FUZZ_SECONDS from its corpus; otherwise a plain program that replays the corpus,
# run as a test.
set(PELVANE_FUZZ_SECONDS 30 CACHE STRING "How long the fuzz build's test of each fuzz target fuzzes it")
function(pelvane_add_fuzz name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(PELVANE_BUILD_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzz_targets ${name})
    # What the fuzzer finds goes to a folder of the build, never into the seed corpus;
    # an input that takes seconds counts as a hang.
    set(found ${CMAKE_CURRENT_BINARY_DIR}/${name}.found)
    file(MAKE_DIRECTORY ${found})
    add_test(NAME ${name}.fuzz
             COMMAND ${name} -max_total_time=${PELVANE_FUZZ_SECONDS} -timeout=20
                     -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${name}- ${found} ${F_CORPUS})
    set_tests_properties(${name}.fuzz PROPERTIES LABELS fuzz)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    if(BUILD_TESTING AND F_CORPUS)
      add_test(NAME ${name}.replay COMMAND ${name} ${F_CORPUS})
      set_tests_properties(${name}.replay PROPERTIES ENVIRONMENT "${PELVANE_TEST_ENVIRONMENT}" LABELS fuzz)
    endif()
  endif()
endfunction()
