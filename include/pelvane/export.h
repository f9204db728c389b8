#pragma once

// Marks a symbol of libpelvane.so that hosts bind by name.
#define PELVANE_EXPORT __attribute__((visibility("default")))
