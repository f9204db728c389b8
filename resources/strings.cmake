# Pelvane's string table (strings.h): a header below all its users, the engine, the
# bitmap operations and the windows.
add_library(pelvane_strings INTERFACE)
target_link_libraries(pelvane_strings INTERFACE resources_headers)
