#include "sane/read_ahead.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace sane_q480x {

namespace {

// A cancel marked in a signal handler cannot wake a waiting thread; both sides look
// for it this often while they wait.
constexpr std::chrono::milliseconds kCancelLookout{20};
// Pieces read and not yet given: one the front end takes from, one the driver fills.
constexpr std::size_t kPiecesAhead = 2;

}  // namespace

ReadAhead::ReadAhead(PageStream& stream, std::size_t pieceBytes, const std::atomic<bool>& cancelled,
                     std::function<void()> release)
    : stream_(stream), pieceBytes_(std::clamp<std::size_t>(pieceBytes, 1, INT32_MAX)), cancelled_(cancelled),
      release_(std::move(release)) {
  // The buffers are taken here, on the front end's side, where running out of memory is answered.
  for (std::size_t i = 0; i < kPiecesAhead; ++i) spares_.emplace_back(pieceBytes_);
  thread_ = std::thread([this] { run(); });
}

ReadAhead::~ReadAhead() { stop(); }

bool ReadAhead::stop() {
  {
    const std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  return released_;
}

SANE_Status ReadAhead::read(SANE_Byte* out, SANE_Int max, SANE_Int* len) {
  *len = 0;
  std::unique_lock lock(mutex_);
  while (ready_.empty() && !ended_ && !cancelled_.load()) changed_.wait_for(lock, kCancelLookout);
  if (cancelled_.load()) return SANE_STATUS_CANCELLED;
  if (ready_.empty()) return end_;
  while (*len < max && !ready_.empty()) {
    Piece& piece = ready_.front();
    const std::size_t n = std::min(static_cast<std::size_t>(max - *len), piece.length - piece.taken);
    std::memcpy(out + *len, piece.bytes.data() + piece.taken, n);
    *len += static_cast<SANE_Int>(n);
    piece.taken += n;
    if (piece.taken == piece.length) {
      spares_.push_back(std::move(piece.bytes));
      ready_.pop_front();
      changed_.notify_all();
    }
  }
  return SANE_STATUS_GOOD;
}

bool ReadAhead::mayGoOn() const { return !quit_ && !cancelled_.load(); }

void ReadAhead::run() {
  try {
    readPieces();
  } catch (...) {
    const std::lock_guard lock(mutex_);
    end_ = SANE_STATUS_NO_MEM;
    ended_ = true;
  }
  // The page stays the thread's until the front end has taken its end or cancelled.
  std::unique_lock lock(mutex_);
  while (mayGoOn()) changed_.wait_for(lock, kCancelLookout);
  if (cancelled_.load()) {
    release_();
    released_ = true;
  }
}

void ReadAhead::readPieces() {
  for (;;) {
    Piece piece;
    {
      std::unique_lock lock(mutex_);
      while (mayGoOn() && ready_.size() >= kPiecesAhead) changed_.wait_for(lock, kCancelLookout);
      if (!mayGoOn()) break;
      piece.bytes = std::move(spares_.back());
      spares_.pop_back();
    }
    SANE_Int length = 0;
    const SANE_Status status = stream_.read(piece.bytes.data(), static_cast<SANE_Int>(pieceBytes_), &length);
    const std::lock_guard lock(mutex_);
    if (status != SANE_STATUS_GOOD) {
      spares_.push_back(std::move(piece.bytes));
      end_ = status;
      ended_ = true;
      changed_.notify_all();
      break;
    }
    piece.length = static_cast<std::size_t>(length);
    ready_.push_back(std::move(piece));
    changed_.notify_all();
  }
}

}  // namespace sane_q480x
