#pragma once

// Marks a symbol of libpelvane-platform.so that the other libraries use.
#define PLATFORM_API __attribute__((visibility("default")))
