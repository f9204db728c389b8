// The writer of result files: direct writes of whole blocks from two buffers in
// turn (one written by a second thread while the other is filled), or ordinary
// writes where the file system takes no direct ones.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "bitmap/transform.h"
#include "platform/file.h"

namespace pelvane {

namespace {

const auto kMemoryPageBytes = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

// Writes every byte or gives the error that stopped it.
int writeWhole(int fd, const std::uint8_t* bytes, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t done = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return done < 0 ? errno : EIO;
    bytes += done;
    size -= static_cast<std::size_t>(done);
    offset += static_cast<std::uint64_t>(done);
  }
  return 0;
}

void setDirect(int fd, bool direct) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) throw platform::FileException(errno, "write");
  if (::fcntl(fd, F_SETFL, direct ? flags | O_DIRECT : flags & ~O_DIRECT) != 0) {
    throw platform::FileException(errno, "write");
  }
}

}  // namespace

// The second thread: writes one buffer at a time, handed over by `start`.
class ResultStream::Writer {
 public:
  explicit Writer(int fd) : fd_(fd), thread_([this] { run(); }) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  // Lets a write under way end first: its buffer is still in use until then.
  ~Writer() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  void start(const std::uint8_t* bytes, std::size_t size, std::uint64_t offset) {
    {
      const std::lock_guard lock(mutex_);
      job_ = {bytes, size, offset};
      busy_ = true;
    }
    changed_.notify_all();
  }

  // Waits until the last write has ended; the file exception when one failed.
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    if (error_ != 0) throw platform::FileException(error_, "write");
  }

 private:
  struct Job {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    std::uint64_t offset = 0;
  };

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return busy_ || stopping_; });
      if (!busy_) return;
      const Job job = job_;
      lock.unlock();
      const int error = writeWhole(fd_, job.bytes, job.size, job.offset);
      lock.lock();
      if (error_ == 0) error_ = error;
      busy_ = false;
      changed_.notify_all();
    }
  }

  int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Job job_;
  bool busy_ = false;
  bool stopping_ = false;
  int error_ = 0;
  std::thread thread_;  // last: it starts once everything it uses is there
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
  if (alignment_ != 0 && ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_DIRECT) != 0) {
    alignment_ = 0;
    capacity_ = chunkBytes;
  }
  const std::size_t buffers = alignment_ != 0 ? 2 : 1;
  const std::size_t bufferBytes = (capacity_ + kMemoryPageBytes - 1) / kMemoryPageBytes * kMemoryPageBytes;
  void* memory = ::mmap(nullptr, buffers * bufferBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    if (alignment_ != 0) setDirect(fd_, false);
    throw std::bad_alloc();
  }
  memoryBytes_ = buffers * bufferBytes;
  // Only advice: fewer faults and address translations where 2 MiB pages are had.
  ::madvise(memory, memoryBytes_, MADV_HUGEPAGE);
  buffers_[0] = static_cast<std::uint8_t*>(memory);
  buffers_[1] = buffers_[0] + (buffers - 1) * bufferBytes;
}

ResultStream::~ResultStream() {
  writer_.reset();
  if (alignment_ != 0 && !finished_) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_DIRECT);
  if (buffers_[0] != nullptr) ::munmap(buffers_[0], memoryBytes_);
}

std::uint8_t* ResultStream::room(std::size_t size) {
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

// The buffer's whole blocks go to the writer; the rest of its bytes start the
// other buffer, once the writer is done with that one.
void ResultStream::handOver() {
  if (alignment_ == 0) {
    writeAt(fd_, buffers_[0], filled_, start_);
    start_ += filled_;
    filled_ = 0;
    writeback_.finishedUpTo(start_);
    return;
  }
  const std::size_t whole = filled_ / alignment_ * alignment_;
  if (!writer_) writer_ = std::make_unique<Writer>(fd_);
  writer_->wait();
  writer_->start(buffers_[current_], whole, start_);
  const int next = 1 - current_;
  std::memcpy(buffers_[next], buffers_[current_] + whole, filled_ - whole);
  current_ = next;
  start_ += whole;
  filled_ -= whole;
}

void ResultStream::finish() {
  if (finished_) return;
  if (alignment_ != 0) {
    if (writer_) writer_->wait();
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
