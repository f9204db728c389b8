# The hosts' help files: beside the library in the build tree, as they are installed.
set(help_outputs)
foreach(help_file Quillet.hlp Larkspir.hlp)
  set(output ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/${help_file})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_LIST_DIR}/help/${help_file} ${output}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/help/${help_file}
    COMMENT "Placing ${help_file} beside the library")
  list(APPEND help_outputs ${output})
endforeach()
add_custom_target(help_files ALL DEPENDS ${help_outputs})
install(FILES ${help_outputs} DESTINATION ${CMAKE_INSTALL_LIBDIR})
