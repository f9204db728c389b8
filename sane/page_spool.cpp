/*
 * Stores a page in an unlinked temporary file: `open` makes the file, `append` adds the scanner's
 * bytes and counts them in `size_`, then `rewind` and `read` hand them out while counting in
 * `given_`. A pipe holding one unread byte gives select() something readable until `given_`
 * reaches `size_`, when `read` closes it.
 */
#include "sane/page_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace sane_q480x {

namespace {

const char* temporaryDirectory() {
  // secure_getenv yields null in set-user-ID processes, so TMPDIR is ignored there; an unset or
  // empty TMPDIR falls back to /tmp.
  const char* directory = secure_getenv("TMPDIR");
  return directory && *directory ? directory : "/tmp";
}

// A file no other process can open: O_TMPFILE, or a unique name removed at once.
int unlinkedFile() {
  const char* directory = temporaryDirectory();
  // O_TMPFILE makes a file with no name in the directory; where it fails, a named file is made and
  // unlinked instead.
  const int fd = ::open(directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = std::string(directory) + "/q480x-page-XXXXXX";
  // mkostemp rewrites the X's in place, hence the writable buffer; unlinking at once leaves the
  // descriptor as the file's only reference.
  const int named = mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) unlink(name.c_str());
  return named;
}

}  // namespace

PageSpool::~PageSpool() {
  closeReady();
  if (fd_ >= 0) close(fd_);
}

int PageSpool::readyDescriptor() {
  // The pipe is made at most once, and only while bytes remain; if its byte cannot be written,
  // both ends close and -1 is returned.
  if (ready_[0] < 0 && given_ < size_) {
    constexpr char kReady = 1;
    if (pipe2(ready_, O_CLOEXEC) != 0) return -1;
    if (write(ready_[1], &kReady, 1) != 1) closeReady();
  }
  return ready_[0];
}

void PageSpool::closeReady() {
  for (int& end : ready_) {
    if (end >= 0) close(end);
    end = -1;
  }
}

bool PageSpool::open() {
  fd_ = unlinkedFile();
  return fd_ >= 0;
}

bool PageSpool::append(const SANE_Byte* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd_, data, length);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure so the loop cannot spin.
    if (n <= 0) return false;
    data += n;
    length -= static_cast<std::size_t>(n);
    size_ += static_cast<std::uint64_t>(n);
  }
  return true;
}

bool PageSpool::rewind() {
  given_ = 0;
  // Appends leave the offset at the file's end; reading must restart at byte 0.
  return lseek(fd_, 0, SEEK_SET) == 0;
}

SANE_Status PageSpool::read(SANE_Byte* out, SANE_Int max, SANE_Int* len) {
  *len = 0;
  if (given_ == size_) {
    closeReady();
    return SANE_STATUS_EOF;
  }
  // Capped by what remains: max 32768 with 1000 bytes left asks for 1000. A max of 0 returns GOOD
  // with *len 0.
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(max), size_ - given_));
  if (wanted == 0) return SANE_STATUS_GOOD;
  ssize_t n;
  do n = ::read(fd_, out, wanted);
  while (n < 0 && errno == EINTR);
  // A short file before `given_` reaches `size_` is an I/O error.
  if (n <= 0) return SANE_STATUS_IO_ERROR;
  given_ += static_cast<std::uint64_t>(n);
  *len = static_cast<SANE_Int>(n);
  return SANE_STATUS_GOOD;
}

}  // namespace sane_q480x
