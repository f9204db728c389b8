#include "platform/module.h"

#include <dlfcn.h>

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/text.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWindowsSuffix = ".dll";
constexpr std::string_view kSharedObjectSuffix = ".so";

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && equalIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

// The name as given and, for a ".dll" name, the same stem with ".so".
std::vector<std::string> candidateNames(const std::string& name) {
  std::vector<std::string> names{name};
  if (endsWithIgnoringCase(name, kWindowsSuffix))
    names.push_back(name.substr(0, name.size() - kWindowsSuffix.size()) + std::string(kSharedObjectSuffix));
  return names;
}

// The entry of `directory` named `name`, ignoring case as the original file
// system did; an exact match wins, else the first in name order.
std::optional<fs::path> findIgnoringCase(const fs::path& directory, std::string_view name) {
  if (directory.empty()) return std::nullopt;
  std::error_code error;
  std::vector<std::string> matches;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    std::string entry = it->path().filename().string();
    if (entry == name) return it->path();
    if (equalIgnoringCase(entry, name)) matches.push_back(std::move(entry));
  }
  if (matches.empty()) return std::nullopt;
  return directory / *std::min_element(matches.begin(), matches.end());
}

struct Attempt {
  void* handle = nullptr;
  std::string error;
};

Attempt openShared(const std::string& file) {
  // dlopen would wait on a FIFO and read from a device: only files are loaded.
  if (file.find('/') != std::string::npos && !isRegularFile(file)) return {nullptr, file + " is not a file"};
  dlerror();
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle) return {handle, {}};
  const char* why = dlerror();
  return {nullptr, why ? why : "unknown dlopen failure"};
}

// Paths from a profile may use the original separator.
std::string withSlashes(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace

Module::~Module() { release(); }

Module::Module(Module&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

Module& Module::operator=(Module&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, nullptr);
    error_ = std::move(other.error_);
  }
  return *this;
}

Module Module::load(std::string_view name, const fs::path& searchDir) {
  Module module;
  const std::string path = withSlashes(name);
  if (path.empty()) {
    module.error_ = "no module name given";
    return module;
  }

  // The first failure tells the most: the file nearest to what was asked for.
  std::string firstFailure;
  auto tryFile = [&](const std::string& file) {
    Attempt attempt = openShared(file);
    if (!attempt.handle && firstFailure.empty()) firstFailure = attempt.error;
    module.handle_ = attempt.handle;
    return attempt.handle != nullptr;
  };

  const bool isPath = path.find('/') != std::string::npos;
  if (isPath) {
    fs::path file(path);
    if (file.is_relative()) {
      if (searchDir.empty()) {
        module.error_ = "cannot load " + path + ": a relative path needs a module directory";
        return module;
      }
      // A profile names modules inside the module directory, or by an absolute
      // path; a relative one never leads out of it.
      const fs::path inside = file.lexically_normal();
      if (inside.empty() || *inside.begin() == "..") {
        module.error_ = "cannot load " + path + ": a relative path must stay inside the module directory";
        return module;
      }
      file = searchDir / inside;
    }
    for (const std::string& candidate : candidateNames(file.string())) {
      std::error_code error;
      if (fs::exists(candidate, error) && tryFile(candidate)) return module;
    }
  } else {
    const std::vector<std::string> names = candidateNames(path);
    for (const std::string& candidate : names) {
      if (auto found = findIgnoringCase(searchDir, candidate); found && tryFile(found->string())) return module;
    }
    // The ordinary search (run paths, LD_LIBRARY_PATH, the system's directories);
    // a name without '/' never makes dlopen look in the current directory.
    for (const std::string& candidate : names) {
      Attempt attempt = openShared(candidate);
      if (attempt.handle) {
        module.handle_ = attempt.handle;
        return module;
      }
      if (firstFailure.empty()) firstFailure = attempt.error;
    }
  }

  module.error_ = "cannot load " + std::string(name) + ": " +
                  (firstFailure.empty() ? std::string("no such module") : firstFailure);
  return module;
}

void* Module::symbol(const char* name) const {
  if (!handle_ || !name) return nullptr;
  return dlsym(handle_, name);
}

void Module::release() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
}

}  // namespace platform
