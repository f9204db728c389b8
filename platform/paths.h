#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/export.h"

namespace platform {

// Where the libraries keep their settings and calibration ("the Windows directory"):
// $PELVANE_SYSTEM_DIR, else ${XDG_CONFIG_HOME:-$HOME/.config}/pelvane; created on first use.
PLATFORM_API std::filesystem::path systemDirectory();

// The directory of the shared object that holds `address` (found with dladdr).
PLATFORM_API std::filesystem::path libraryDirectory(const void* address);

// Pelvane's plugin directory: the model drivers (and the Qt windows) live beside this
// private platform library, in ${libdir}/pelvane installed and in the build tree alike,
// so libpelvane, the SANE backend and any other user of the drivers find them here.
PLATFORM_API std::filesystem::path pluginDirectory();

// Pelvane's data (help files, pictures): ${datadir}/pelvane, found from the plugin
// directory by the path between the two install directories; the build tree has
// the installed shape, so it holds there too.
PLATFORM_API std::filesystem::path dataDirectory();

// Where the libraries write their own files: ${XDG_DATA_HOME:-$HOME/.local/share}/pelvane.
PLATFORM_API std::filesystem::path userDataDirectory();

// Free bytes available to this user on the file system that holds `path`; 0 when unknown.
PLATFORM_API std::uint64_t freeDiskSpace(const std::filesystem::path& path);

}  // namespace platform
