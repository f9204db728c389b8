# Pelvane's string table (strings.h): a header below all its users, the engine, the
# bitmap operations and the windows.
add_library(pelvane_strings INTERFACE)
target_include_directories(pelvane_strings INTERFACE ${PROJECT_SOURCE_DIR})
