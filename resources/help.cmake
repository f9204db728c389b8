# The hosts' help files, in Pelvane's data directory (share/pelvane) in the build tree
# as installed.
set(help_outputs)
foreach(help_file Quillet.hlp Larkspir.hlp)
  set(output ${PELVANE_DATA_OUTPUT_DIRECTORY}/${help_file})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PELVANE_DATA_OUTPUT_DIRECTORY}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_LIST_DIR}/help/${help_file} ${output}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/help/${help_file}
    COMMENT "Placing ${help_file} in the data directory")
  list(APPEND help_outputs ${output})
endforeach()
add_custom_target(help_files ALL DEPENDS ${help_outputs})
install(FILES ${help_outputs} DESTINATION ${PELVANE_DATA_INSTALL_DIR})
