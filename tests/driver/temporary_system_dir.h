#pragma once

// A fresh system directory (and runtime directory) for one test, removed after it.

#include <stdlib.h>

#include <filesystem>

#include "tests/support/temporary_dir.h"

namespace q480x::driver {

class TemporarySystemDir {
 public:
  TemporarySystemDir() {
    std::filesystem::create_directories(dir_ / "run");
    ::setenv("PELVANE_SYSTEM_DIR", dir_.path().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
  }

  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  pelvane::test::TemporaryDir dir_{"pelvane-driver"};
};

}  // namespace q480x::driver
