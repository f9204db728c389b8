#pragma once

// A page held in an unlinked temporary file while the scanner delivers it, so that
// the front end learns the page's exact length before it reads a byte: the scanner
// finds the sheet's end only when it gets there. The file keeps memory flat for the
// largest pages (Legal at 1200 dpi in colour is 514 MB).

#include <sane/sane.h>

#include <cstdint>

namespace sane_q480x {

class PageSpool {
 public:
  PageSpool() = default;
  ~PageSpool();
  PageSpool(const PageSpool&) = delete;
  PageSpool& operator=(const PageSpool&) = delete;

  // Makes the file in $TMPDIR (or /tmp); false when it cannot.
  bool open();
  // Appends `length` bytes; false when the file system refuses them.
  bool append(const SANE_Byte* data, std::size_t length);
  // Readies the file for reading from its start.
  bool rewind();
  // Gives up to `max` bytes: GOOD with *len > 0, EOF once every byte has been given,
  // IO_ERROR when the file cannot be read.
  SANE_Status read(SANE_Byte* out, SANE_Int max, SANE_Int* len);

  std::uint64_t size() const { return size_; }

  // A descriptor that select() finds readable while the page has bytes to give (the
  // page is whole, so a read never waits); -1 when no pipe could be made. Closed once
  // the page has been read to its end, and with the spool.
  int readyDescriptor();

 private:
  void closeReady();

  int fd_ = -1;
  int ready_[2] = {-1, -1};  // a pipe holding one byte
  std::uint64_t size_ = 0;
  std::uint64_t given_ = 0;
};

}  // namespace sane_q480x
