# Icons and the sample photograph of the settings pages, drawn by code at build time
# and compiled into the windows.
add_executable(pagepictures ${CMAKE_CURRENT_LIST_DIR}/pagepictures/drawing.cpp)
set(page_pictures_source ${CMAKE_BINARY_DIR}/resources/page_pictures_data.cpp)
add_custom_command(OUTPUT ${page_pictures_source}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/resources
  COMMAND pagepictures ${page_pictures_source}
  DEPENDS pagepictures
  COMMENT "Drawing the settings pages' icons and sample photograph")
add_library(pelvane_page_pictures STATIC ${CMAKE_CURRENT_LIST_DIR}/pagepictures/lookup.cpp ${page_pictures_source})
target_link_libraries(pelvane_page_pictures PUBLIC resources_headers)
