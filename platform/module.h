#pragma once

// Loading shared objects by name, as modules were loaded on the original platform:
// a bare name is looked up first in a given directory (ignoring case), then by the
// ordinary dlopen search; a name ending in ".dll" (any case) also tries the same
// stem with ".so". A name is never resolved against the current directory.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/export.h"

namespace platform {

class PLATFORM_API Module {
 public:
  Module() = default;
  ~Module();
  Module(Module&& other) noexcept;
  Module& operator=(Module&& other) noexcept;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // Loads `name` (RTLD_NOW | RTLD_LOCAL) with the rules above, `searchDir` first.
  static Module load(std::string_view name, const std::filesystem::path& searchDir);

  explicit operator bool() const { return handle_ != nullptr; }
  void* symbol(const char* name) const;  // null when not exported
  void release();
  const std::string& error() const { return error_; }  // why the last load failed

 private:
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace platform
