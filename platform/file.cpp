/*
 * Wraps a POSIX descriptor as a move-only File that owns it and closes it in its destructor.
 * Opening goes through openRegularFile and reports failure by result; after that, read, write,
 * seek and size retry on EINTR and throw FileException naming the action and path. ByteCopier
 * moves bytes between two open Files, using copy_file_range until the kernel refuses it and then a
 * buffered read/write loop.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace platform {

FileException::FileException(int error, const std::string& what)
    : std::system_error(error, std::generic_category(), what) {}

namespace {

// Create truncates an existing file, while Read and ReadWrite need the file to exist already.
constexpr int openFlags(File::Mode mode) {
  switch (mode) {
    case File::Mode::Read:
      return O_RDONLY;
    case File::Mode::ReadWrite:
      return O_RDWR;
    case File::Mode::Create:
      return O_RDWR | O_CREAT | O_TRUNC;
  }
  return O_RDONLY;
}

constexpr int seekWhence(File::Seek from) {
  switch (from) {
    case File::Seek::Begin:
      return SEEK_SET;
    case File::Seek::Current:
      return SEEK_CUR;
    case File::Seek::End:
      return SEEK_END;
  }
  return SEEK_SET;
}

}  // namespace

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is left holding -1, so its destructor closes nothing.
File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

int openRegularFile(const std::filesystem::path& path, int flags, unsigned mode) {
  int fd;
  do {
    // O_NONBLOCK keeps the open of a FIFO or device from hanging, O_CLOEXEC keeps the descriptor
    // out of child processes, and O_NOCTTY stops a terminal from becoming the controlling one.
    fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat info {};
  // Clearing O_NONBLOCK with F_SETFL is what makes the returned descriptor blocking.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    // If fstat failed, info is still zeroed, so the error reported is EINVAL.
    const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

bool isRegularFile(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool File::open(const std::filesystem::path& path, Mode mode) {
  // Any held descriptor is closed first, so a failed open leaves the File closed.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  const int fd = openRegularFile(path, openFlags(mode));
  if (fd < 0) return false;
  fd_ = fd;
  path_ = path;
  return true;
}

void File::adopt(int fd, const std::filesystem::path& path) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  path_ = path;
}

void File::close() {
  if (fd_ < 0) return;
  // close() is not retried on EINTR: on Linux the descriptor is gone either way.
  const int result = ::close(std::exchange(fd_, -1));
  // EINTR is not reported, because the descriptor is released either way.
  if (result != 0 && errno != EINTR) throw FileException(errno, "close " + path_.string());
}

namespace {

[[noreturn]] void fail(int error, const char* action, const std::filesystem::path& path) {
  throw FileException(error, std::string(action) + " " + path.string());
}

}  // namespace

std::size_t File::read(void* buffer, std::size_t size) {
  if (fd_ < 0) fail(EBADF, "read", path_);
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd_, bytes + done, size - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      fail(errno, "read", path_);
    }
    // A read of zero bytes is end of file, so the short count is returned instead of an error.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void File::readExactly(void* buffer, std::size_t size) {
  // ENODATA stands in as the error code for a file that ended early.
  if (read(buffer, size) != size) fail(ENODATA, "unexpected end of file reading", path_);
}

void File::write(const void* buffer, std::size_t size) {
  if (fd_ < 0) fail(EBADF, "write", path_);
  const auto* bytes = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = ::write(fd_, bytes + done, size - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      fail(errno, "write", path_);
    }
    // A write that stores nothing is treated as a full disk rather than retried forever.
    if (put == 0) fail(ENOSPC, "write", path_);
    done += static_cast<std::size_t>(put);
  }
}

std::uint64_t File::seek(std::int64_t offset, Seek from) {
  if (fd_ < 0) fail(EBADF, "seek", path_);
  const off_t at = ::lseek(fd_, static_cast<off_t>(offset), seekWhence(from));
  if (at < 0) fail(errno, "seek", path_);
  return static_cast<std::uint64_t>(at);
}

std::uint64_t File::position() { return seek(0, Seek::Current); }

std::uint64_t File::size() {
  if (fd_ < 0) fail(EBADF, "size of", path_);
  struct stat info {};
  if (::fstat(fd_, &info) != 0) fail(errno, "size of", path_);
  return static_cast<std::uint64_t>(info.st_size);
}

void File::setSize(std::uint64_t size) {
  if (fd_ < 0) fail(EBADF, "set size of", path_);
  int result;
  do {
    result = ::ftruncate(fd_, static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  if (result != 0) fail(errno, "set size of", path_);
}

void File::sync() {
  if (fd_ < 0) fail(EBADF, "sync", path_);
  if (::fsync(fd_) != 0) fail(errno, "sync", path_);
}

bool ByteCopier::copy(std::uint64_t size) {
  // Null offsets make copy_file_range use and advance both files' positions, so the buffered loop
  // carries on exactly where the kernel stopped.
  while (size > 0 && inKernel_) {
    const ssize_t moved = ::copy_file_range(in_.descriptor(), nullptr, out_.descriptor(), nullptr, size, 0);
    if (moved > 0) {
      size -= static_cast<std::uint64_t>(moved);
    } else if (moved == 0) {
      return false;
    } else if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL) {
      inKernel_ = false;
    } else if (errno != EINTR) {
      fail(errno, "copy", in_.path());
    }
  }
  while (size > 0) {
    // Size 10000 with a 4096-byte buffer is copied as 4096, 4096 and 1808 bytes.
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(size, bufferSize_));
    if (in_.read(buffer_, piece) != piece) return false;
    out_.write(buffer_, piece);
    size -= piece;
  }
  return true;
}

}  // namespace platform
