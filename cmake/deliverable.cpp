// A shared library's own translation unit; its content comes from the folders' static libraries.
