#pragma once

// A file handle in the manner of the framework's file class: opening reports
// failure by result; a failed read, write or seek after that throws FileException.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/export.h"

namespace platform {

class PLATFORM_API FileException : public std::system_error {
 public:
  FileException(int error, const std::string& what);
};

// Opens `path` with `flags` (and `mode` for a new file) only when it is a
// regular file: the open itself does not wait (a FIFO or a device never blocks
// it), and anything else is closed again with errno EINVAL (EISDIR for a
// folder). The descriptor is blocking once returned; -1 on failure.
PLATFORM_API int openRegularFile(const std::filesystem::path& path, int flags, unsigned mode = 0666);

// True when `path` (its link followed) is a regular file.
PLATFORM_API bool isRegularFile(const std::filesystem::path& path);

class PLATFORM_API File {
 public:
  enum class Mode {
    Read,        // existing file, read only
    ReadWrite,   // existing file, read and write, not truncated
    Create,      // created or truncated, read and write
  };
  enum class Seek { Begin, Current, End };

  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool open(const std::filesystem::path& path, Mode mode);
  bool isOpen() const { return fd_ >= 0; }
  // Takes charge of an open descriptor.
  void adopt(int fd, const std::filesystem::path& path);
  // FileException when the system reports the close failed (data may not have
  // reached the file); the descriptor is released either way.
  void close();

  // Reads up to `size` bytes; fewer only at the end of the file.
  std::size_t read(void* buffer, std::size_t size);
  // Reads exactly `size` bytes; FileException when the file ends first.
  void readExactly(void* buffer, std::size_t size);
  void write(const void* buffer, std::size_t size);
  std::uint64_t seek(std::int64_t offset, Seek from);
  std::uint64_t position();
  std::uint64_t size();
  void setSize(std::uint64_t size);
  void sync();
  int descriptor() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

// Moves bytes from the current position of one file to that of another: in the
// kernel where the file systems allow it, else through a buffer of the caller.
class PLATFORM_API ByteCopier {
 public:
  ByteCopier(File& in, File& out, std::uint8_t* buffer, std::size_t bufferSize)
      : in_(in), out_(out), buffer_(buffer), bufferSize_(bufferSize) {}

  // False when `in` ends first; FileException when a read or write fails.
  bool copy(std::uint64_t size);

 private:
  File& in_;
  File& out_;
  std::uint8_t* buffer_;
  std::size_t bufferSize_;
  bool inKernel_ = true;
};

}  // namespace platform
