# Installs the build into a scratch prefix as a distribution lays it out, then uses it
# as hosts do: a CMake project with find_package (which also builds pelvane-scan from
# its sources, so the example host needs nothing a host does not get), a plain compile
# with pkg-config, and pelvane-scan scanning a page through the installed driver plugin.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(libdir ${prefix}/${LIBDIR})

function(run what)
  cmake_parse_arguments(R "" "OUTPUT" "COMMAND" ${ARGN})
  execute_process(COMMAND ${R_COMMAND} RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(failed)
    message(FATAL_ERROR "${what}:\n${output}")
  endif()
  if(R_OUTPUT)
    set(${R_OUTPUT} "${output}" PARENT_SCOPE)
  endif()
endfunction()

function(expect_host_output output)
  if(NOT output MATCHES "no paper detected! / 7652")
    message(FATAL_ERROR "the host printed: ${output}")
  endif()
endfunction()

run("install failed" COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The shape: libpelvane with its soname in the libdir, the plugins and the private
# platform library (no development link) in libdir/pelvane; the windows plugin when built.
set(plugins ${libdir}/pelvane/q480x.so ${libdir}/pelvane/halmo.so ${libdir}/pelvane/libpelvane-platform.so.1)
if(WITH_QT)
  list(APPEND plugins ${libdir}/pelvane/libpelvane-qt.so)
endif()
foreach(file ${libdir}/libpelvane.so ${libdir}/libpelvane.so.1 ${plugins})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
foreach(file ${libdir}/libpelvane-platform.so ${libdir}/pelvane/libpelvane-platform.so ${libdir}/q480x.so
             ${libdir}/halmo.so ${libdir}/libpelvane-qt.so)
  if(EXISTS ${file})
    message(FATAL_ERROR "installed, though private or a plugin: ${file}")
  endif()
endforeach()

# Help files and pictures are data: in datadir/pelvane, none in the libdir, and the
# installed platform library finds a help topic there.
foreach(file Quillet.hlp Larkspir.hlp calib1.src default.src pattern.src)
  if(NOT EXISTS ${prefix}/${DATADIR}/pelvane/${file})
    message(FATAL_ERROR "not installed: ${prefix}/${DATADIR}/pelvane/${file}")
  endif()
  if(EXISTS ${libdir}/${file})
    message(FATAL_ERROR "data installed into the libdir: ${libdir}/${file}")
  endif()
endforeach()
set(ENV{LD_LIBRARY_PATH} ${libdir}/pelvane)
run("the installed platform library found no help topic" COMMAND ${HELP_PROBE} Quillet.hlp 17003 OUTPUT output)
unset(ENV{LD_LIBRARY_PATH})
if(NOT output STREQUAL "${prefix}/${DATADIR}/pelvane\nOK\n")
  message(FATAL_ERROR "help found as: ${output}")
endif()

run("the consumer did not configure against the installed package"
    COMMAND ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/build -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix}
            -DHOSTS_DIR=${HOSTS_DIR} "-DCMAKE_CXX_FLAGS=${HOST_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${HOST_FLAGS}")
run("the consumer did not build against the installed headers and libraries"
    COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run("the consumer did not run" COMMAND ${WORK_DIR}/build/consumer OUTPUT output)
expect_host_output("${output}")

set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
run("pkg-config does not know pelvane" COMMAND pkg-config --cflags --libs pelvane OUTPUT flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
separate_arguments(host_flags UNIX_COMMAND "${HOST_FLAGS}")
run("the consumer did not build with pkg-config's flags"
    COMMAND ${CXX} -std=c++20 ${host_flags} ${CONSUMER_DIR}/consumer.cpp ${flags} -o ${WORK_DIR}/consumer-pc)
set(ENV{LD_LIBRARY_PATH} ${libdir})
run("the consumer built with pkg-config did not run" COMMAND ${WORK_DIR}/consumer-pc OUTPUT output)
expect_host_output("${output}")
unset(ENV{LD_LIBRARY_PATH})

set(ENV{PELVANE_SYSTEM_DIR} ${WORK_DIR}/system)
set(ENV{Q480X_SIM_SHEET} white)
run("the installed pelvane-scan did not calibrate" COMMAND ${prefix}/bin/pelvane-scan --calibrate)
unset(ENV{Q480X_SIM_SHEET})
run("the installed pelvane-scan did not scan"
    COMMAND ${prefix}/bin/pelvane-scan --mode bw --resolution 100 ${WORK_DIR}/page.bmp)
if(NOT EXISTS ${WORK_DIR}/page.bmp)
  message(FATAL_ERROR "the installed pelvane-scan wrote no page")
endif()

# The host's own build writes the scan area into the host's profile, where Pelvane
# reads it: a business card at 100 dpi is 3.9 by 2.2 inches.
run("pelvane-scan built against the installed package did not scan a card"
    COMMAND ${WORK_DIR}/build/pelvane-scan --mode gray --resolution 100 --area card ${WORK_DIR}/card.bmp
    OUTPUT output)
if(NOT output MATCHES "card.bmp: 390 x 220 pixels")
  message(FATAL_ERROR "the card scanned as: ${output}")
endif()

# With windows asked for, the installed libpelvane loads its Qt windows from its plugin
# directory (the loader's trace names the file it opened) and shows the scan in them.
if(WITH_QT)
  set(ENV{PELVANE_UI} qt)
  set(ENV{QT_QPA_PLATFORM} offscreen)
  set(ENV{LD_DEBUG} files)
  run("the installed pelvane-scan did not scan with its windows"
      COMMAND ${prefix}/bin/pelvane-scan --mode bw --resolution 100 ${WORK_DIR}/windowed.bmp OUTPUT output)
  unset(ENV{LD_DEBUG})
  string(REGEX MATCH "file=([^ ]*/libpelvane-qt\\.so) \\[0\\]; *dynamically loaded" loaded "${output}")
  set(loaded ${CMAKE_MATCH_1})
  file(REAL_PATH ${libdir}/pelvane/libpelvane-qt.so installed)
  if(loaded)
    file(REAL_PATH ${loaded} loaded)
  endif()
  if(NOT loaded STREQUAL installed OR output MATCHES "no Qt user interface")
    message(FATAL_ERROR "the installed Qt windows were not loaded from ${libdir}/pelvane:\n${output}")
  endif()
endif()
