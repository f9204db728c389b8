#pragma once

// A rename is on the disk only once its folder is: files put in place by rename
// sync the folder after.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace desk {

inline bool syncFolder(const std::filesystem::path& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool synced = ::fsync(descriptor) == 0;
  ::close(descriptor);
  return synced;
}

}  // namespace desk
