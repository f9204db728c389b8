#pragma once

// A new version of a file, written beside it under a hidden unique name and put
// in its place by one rename once it is complete and on disk. Until then the old
// file is untouched; a version never committed is removed. The temporary is
// locked while it is written, so that the next replacement in the directory can
// tell one a killed process left behind (and remove it) from one still being
// written.

#include <filesystem>
#include <string>

#include "platform/export.h"
#include "platform/file.h"

namespace platform {

class PLATFORM_API ReplacementFile {
 public:
  // `target` is the file to replace; a symbolic link stays a link and the file it
  // points to is replaced.
  explicit ReplacementFile(const std::filesystem::path& target);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Removes the directory's stale temporaries, then creates this one, with the owner and permissions of the existing target
  // as far as they may be set (a new target gets `newMode`, less the umask);
  // false when the directory takes no new file.
  bool open(unsigned newMode = 0666);
  File& file() { return file_; }
  const std::filesystem::path& target() const { return target_; }

  // Flushes the new version, renames it over the target and flushes the
  // directory. False when the rename fails (the target is then the old file);
  // FileException when flushing fails (before the rename: the target is the old
  // file; after it: the new one, perhaps not yet on disk).
  bool commit();

 private:
  std::filesystem::path target_;
  std::string temporary_;
  File file_;
  bool committed_ = false;
};

// Removes the temporaries in `directory` that an interrupted replacement left
// behind: those no live process holds. Returns how many were removed.
PLATFORM_API int removeStaleReplacements(const std::filesystem::path& directory);

// Flushes a directory's entries to disk; FileException when that fails.
PLATFORM_API void syncDirectory(const std::filesystem::path& directory);

}  // namespace platform
