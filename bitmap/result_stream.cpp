// The writer of result files: direct writes of whole blocks from a few buffers in
// turn (written by another thread while the next is filled), or ordinary writes
// where the file system takes no direct ones.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <condition_variable>
#include <deque>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bitmap/transform.h"
#include "platform/file.h"

namespace pelvane {

namespace {

const auto kMemoryPageBytes = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
constexpr std::size_t kLargePageBytes = 2 << 20;

std::size_t roundUp(std::size_t value, std::size_t step) { return (value + step - 1) / step * step; }

// Turns direct writes on or off for the descriptor; false when the system refuses.
bool switchDirect(int fd, bool direct) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, direct ? flags | O_DIRECT : flags & ~O_DIRECT) == 0;
}

void setDirect(int fd, bool direct) {
  if (!switchDirect(fd, direct)) throw platform::FileException(errno, "write");
}

}  // namespace

// The threads that write the buffers handed over by `start`, a few at once.
class ResultStream::Writers {
 public:
  Writers(int fd, int count) : fd_(fd) {
    for (int k = 0; k < count; ++k) threads_.emplace_back([this] { run(); });
  }
  Writers(const Writers&) = delete;
  Writers& operator=(const Writers&) = delete;
  // Lets the writes handed over end first: their buffers are in use until then.
  ~Writers() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  void start(int buffer, const std::uint8_t* bytes, std::size_t size, std::uint64_t offset) {
    {
      const std::lock_guard lock(mutex_);
      jobs_.push_back({buffer, bytes, size, offset});
      busy_[static_cast<std::size_t>(buffer)] = true;
    }
    changed_.notify_all();
  }

  // Waits until buffer `buffer` is written, or every buffer; the file exception
  // when a write failed.
  void waitFor(int buffer) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !busy_[static_cast<std::size_t>(buffer)]; });
    if (error_ != 0) throw platform::FileException(error_, "write");
  }
  void waitForAll() {
    for (int buffer = 0; buffer < kBuffers; ++buffer) waitFor(buffer);
  }

 private:
  struct Job {
    int buffer;
    const std::uint8_t* bytes;
    std::size_t size;
    std::uint64_t offset;
  };

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
      if (jobs_.empty()) return;
      const Job job = jobs_.front();
      jobs_.pop_front();
      lock.unlock();
      const int error = writeWhole(fd_, job.bytes, job.size, job.offset);
      lock.lock();
      if (error_ == 0) error_ = error;
      busy_[static_cast<std::size_t>(job.buffer)] = false;
      changed_.notify_all();
    }
  }

  int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  std::array<bool, kBuffers> busy_{};
  bool stopping_ = false;
  int error_ = 0;
  std::vector<std::thread> threads_;  // last: they start once everything they use is there
};

std::size_t directWriteAlignment(int fd) {
#if defined(STATX_DIOALIGN)
  struct statx status {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_DIOALIGN, &status) != 0 || (status.stx_mask & STATX_DIOALIGN) == 0 ||
      status.stx_dio_offset_align == 0) {
    return 0;
  }
  const std::size_t alignment = std::max(status.stx_dio_mem_align, status.stx_dio_offset_align);
  // The stream's memory is aligned to memory pages, and no further.
  return alignment <= kMemoryPageBytes ? alignment : 0;
#else
  return 0;
#endif
}

ResultStream::ResultStream(int fd, std::size_t chunkBytes) : ResultStream(fd, chunkBytes, directWriteAlignment(fd)) {}

ResultStream::ResultStream(int fd, std::size_t chunkBytes, std::size_t directAlignment)
    : fd_(fd), alignment_(directAlignment), capacity_(chunkBytes + directAlignment), writeback_(fd) {
  // A file system that names an alignment may still refuse the mode for this file.
  if (alignment_ != 0 && !switchDirect(fd_, true)) {
    alignment_ = 0;
    capacity_ = chunkBytes;
  }
  // Direct writes take each buffer from memory pages of 2 MiB where the system
  // has them: the disk then gets few large pieces of memory to a write instead
  // of many small ones, and writes twice as fast. So each buffer starts a large
  // page of its own.
  const std::size_t buffers = alignment_ != 0 ? kBuffers : 1;
  const std::size_t spacing = alignment_ != 0 ? roundUp(capacity_, kLargePageBytes) : roundUp(capacity_, kMemoryPageBytes);
  const std::size_t slack = alignment_ != 0 ? kLargePageBytes : 0;
  void* memory = ::mmap(nullptr, buffers * spacing + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    if (alignment_ != 0) setDirect(fd_, false);
    throw std::bad_alloc();
  }
  memory_ = static_cast<std::uint8_t*>(memory);
  memoryBytes_ = buffers * spacing + slack;
  std::uint8_t* first = memory_;
  if (alignment_ != 0) {
    first += roundUp(reinterpret_cast<std::uintptr_t>(memory_), kLargePageBytes) - reinterpret_cast<std::uintptr_t>(memory_);
    // Only advice: without it the buffers work all the same.
    ::madvise(first, buffers * spacing, MADV_HUGEPAGE);
  }
  for (std::size_t k = 0; k < buffers; ++k) buffers_[k] = first + k * spacing;
}

ResultStream::~ResultStream() {
  writers_.reset();
  if (alignment_ != 0 && !finished_) switchDirect(fd_, false);
  if (memory_ != nullptr) ::munmap(memory_, memoryBytes_);
}

std::uint8_t* ResultStream::room(std::size_t size) {
  if (size > capacity_ - alignment_) throw std::length_error("more room asked of a result stream than a chunk");
  if (filled_ + size > capacity_) handOver();
  return buffers_[current_] + filled_;
}

void ResultStream::write(const void* bytes, std::size_t size) {
  const auto* from = static_cast<const std::uint8_t*>(bytes);
  const std::size_t chunk = capacity_ - alignment_;
  while (size > 0) {
    const std::size_t piece = std::min(size, chunk);
    std::memcpy(room(piece), from, piece);
    advance(piece);
    from += piece;
    size -= piece;
  }
}

// The buffer's whole blocks go to the writers; the rest of its bytes start the
// next buffer, once that one is written.
void ResultStream::handOver() {
  if (alignment_ == 0) {
    writeAt(fd_, buffers_[0], filled_, start_);
    start_ += filled_;
    filled_ = 0;
    writeback_.finishedUpTo(start_);
    return;
  }
  const std::size_t whole = filled_ / alignment_ * alignment_;
  if (!writers_) writers_ = std::make_unique<Writers>(fd_, kWritesAtOnce);
  writers_->start(current_, buffers_[current_], whole, start_);
  const int next = (current_ + 1) % kBuffers;
  writers_->waitFor(next);
  std::memcpy(buffers_[next], buffers_[current_] + whole, filled_ - whole);
  current_ = next;
  start_ += whole;
  filled_ -= whole;
}

void ResultStream::finish() {
  if (finished_) return;
  if (alignment_ != 0) {
    if (writers_) writers_->waitForAll();
    const std::size_t whole = filled_ / alignment_ * alignment_;
    writeAt(fd_, buffers_[current_], whole, start_);
    // The last block's few bytes go through the page cache, so that nothing is
    // written past the end of the file.
    setDirect(fd_, false);
    finished_ = true;
    writeAt(fd_, buffers_[current_] + whole, filled_ - whole, start_ + whole);
  } else {
    finished_ = true;
    writeAt(fd_, buffers_[0], filled_, start_);
  }
  start_ += filled_;
  filled_ = 0;
}

}  // namespace pelvane
