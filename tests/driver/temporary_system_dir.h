#pragma once

// A fresh system directory (and runtime directory) for one test, removed after it.

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace q480x::driver {

class TemporarySystemDir {
 public:
  TemporarySystemDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelvane-driver-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    std::filesystem::create_directories(path_ / "run");
    ::setenv("PELVANE_SYSTEM_DIR", path_.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (path_ / "run").c_str(), 1);
  }
  ~TemporarySystemDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporarySystemDir(const TemporarySystemDir&) = delete;
  TemporarySystemDir& operator=(const TemporarySystemDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace q480x::driver
