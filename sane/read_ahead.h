#pragma once

// A page read in a thread of its own, ahead of the front end: the driver fills the
// next block while the front end takes the last one, and a cancel is seen between two
// blocks, where the thread gives the sheet and the port back at once, without waiting
// for the front end's next call. The front end's side only marks a cancel, so it may
// do so from a signal handler.

#include <sane/sane.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "sane/page_stream.h"

namespace sane_q480x {

class ReadAhead {
 public:
  // Reads `stream` in pieces of `pieceBytes`. Once `cancelled` is set, the thread
  // stops reading and calls `release`; it is the only caller of the driver until the
  // reader is gone.
  ReadAhead(PageStream& stream, std::size_t pieceBytes, const std::atomic<bool>& cancelled, std::function<void()> release);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // As PageStream::read; CANCELLED once a cancel is seen. Waits for the driver.
  SANE_Status read(SANE_Byte* out, SANE_Int max, SANE_Int* len);

  // Ends the thread; true when it released the sheet and the port on a cancel.
  bool stop();

 private:
  struct Piece {
    std::vector<std::uint8_t> bytes;
    std::size_t length = 0;  // bytes read into it
    std::size_t taken = 0;   // bytes given
  };

  void run();
  void readPieces();
  bool mayGoOn() const;  // with the mutex held

  PageStream& stream_;
  std::size_t pieceBytes_;
  const std::atomic<bool>& cancelled_;
  std::function<void()> release_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece> ready_;                       // read and not yet given, oldest first
  std::vector<std::vector<std::uint8_t>> spares_;  // buffers for the next pieces
  SANE_Status end_ = SANE_STATUS_GOOD;  // the stream's last answer once it is not GOOD
  bool ended_ = false;
  bool quit_ = false;
  bool released_ = false;
  std::thread thread_;
};

}  // namespace sane_q480x
