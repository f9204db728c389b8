# The virtual scanner's sample sheet, drawn by code at build time rather than stored.
add_executable(sheetgen ${CMAKE_CURRENT_LIST_DIR}/sheetgen/sheetgen.cpp)
target_link_libraries(sheetgen PRIVATE q480x_sim)
set(PELVANE_SAMPLE_SHEET ${CMAKE_BINARY_DIR}/resources/sample-sheet.bmp CACHE INTERNAL "The sample sheet as a file")
add_custom_command(OUTPUT ${PELVANE_SAMPLE_SHEET}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/resources
  COMMAND sheetgen ${PELVANE_SAMPLE_SHEET}
  DEPENDS sheetgen
  COMMENT "Drawing the sample sheet")
add_custom_target(sample_sheet ALL DEPENDS ${PELVANE_SAMPLE_SHEET})
install(FILES ${PELVANE_SAMPLE_SHEET} DESTINATION ${CMAKE_INSTALL_DATADIR}/pelvane)
