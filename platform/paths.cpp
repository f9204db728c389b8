#include "platform/paths.h"

#include <dlfcn.h>
#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace platform {

namespace {

namespace fs = std::filesystem;

// Paths from the environment are not taken in a set-user-ID or set-group-ID
// process (secure_getenv answers null there): its caller's environment would
// choose where it reads and writes with privileges the caller does not have.

// An XDG variable counts only when it holds an absolute path.
fs::path absoluteFromEnvironment(const char* name) {
  const char* value = secure_getenv(name);
  if (!value || !*value) return {};
  fs::path path(value);
  return path.is_absolute() ? path : fs::path{};
}

fs::path homeDirectory() {
  if (const char* home = secure_getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

fs::path created(fs::path directory) {
  std::error_code ignored;
  fs::create_directories(directory, ignored);
  return directory;
}

fs::path xdgDirectory(const char* variable, const fs::path& fallbackUnderHome) {
  fs::path base = absoluteFromEnvironment(variable);
  if (base.empty()) base = homeDirectory() / fallbackUnderHome;
  return base / "pelvane";
}

}  // namespace

fs::path systemDirectory() {
  if (const char* own = secure_getenv("PELVANE_SYSTEM_DIR"); own && *own) return created(own);
  return created(xdgDirectory("XDG_CONFIG_HOME", ".config"));
}

fs::path libraryDirectory(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return {};
  std::error_code error;
  fs::path file = fs::absolute(info.dli_fname, error);
  if (error) return {};
  return file.parent_path();
}

fs::path pluginDirectory() {
  // An object of this library, not an exported function: a program may hold its own
  // canonical address for one of those.
  static const char insideThisLibrary = 0;
  return libraryDirectory(&insideThisLibrary);
}

fs::path dataDirectory() { return (pluginDirectory() / PELVANE_PLUGIN_TO_DATA).lexically_normal(); }

fs::path userDataDirectory() { return created(xdgDirectory("XDG_DATA_HOME", fs::path(".local") / "share")); }

std::uint64_t freeDiskSpace(const fs::path& path) {
  // A file about to be created: ask about the nearest directory that exists.
  fs::path probe = path.empty() ? fs::path(".") : path;
  std::error_code error;
  while (!fs::exists(probe, error)) {
    fs::path parent = probe.parent_path();
    if (parent.empty()) parent = ".";
    if (parent == probe) break;
    probe = parent;
  }
  struct statvfs info {};
  if (statvfs(probe.c_str(), &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

}  // namespace platform
