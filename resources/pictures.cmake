# The pictures (the calibration wizard's, the preview's stand-in page, the halftone
# sample), drawn at build time into Pelvane's data directory (share/pelvane).
add_executable(picturegen ${CMAKE_CURRENT_LIST_DIR}/picturegen/picturegen.cpp)
target_link_libraries(picturegen PRIVATE q480x_sim)
set(picture_outputs)
foreach(picture calib1.src calib2.src calib3.src default.src pattern.src)
  list(APPEND picture_outputs ${PELVANE_DATA_OUTPUT_DIRECTORY}/${picture})
endforeach()
add_custom_command(OUTPUT ${picture_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PELVANE_DATA_OUTPUT_DIRECTORY}
  COMMAND picturegen ${PELVANE_DATA_OUTPUT_DIRECTORY}
  DEPENDS picturegen
  COMMENT "Drawing the pictures into the data directory")
add_custom_target(pictures ALL DEPENDS ${picture_outputs})
install(FILES ${picture_outputs} DESTINATION ${PELVANE_DATA_INSTALL_DIR})
