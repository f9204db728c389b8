#pragma once

// Scratch space and a quiet UI for the bitmap fuzz targets.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "tests/support/quiet_ui.h"

namespace fuzz_bitmap {

// One scratch directory per process, in memory where possible, removed at exit;
// the quiet UI is put in force on first use.
inline const std::filesystem::path& scratchDirectory() {
  static const std::filesystem::path* directory = [] {
    quiet::useQuietUi();
    const std::filesystem::path base =
        std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    std::string pattern = (base / "pelvane-bitmap-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    auto* made = new std::filesystem::path(pattern);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratchDirectory(), ignored);
    });
    return made;
  }();
  return *directory;
}

}  // namespace fuzz_bitmap
