#pragma once

// The in-place transforms of stored pages (quarter turns, half turn, mirrors).
// Each builds its result in a uniquely named file beside the page and puts it in
// the page's place with one rename, so a page is always whole: old or new.
// The exported entry points are declared in pelvane/pelvane.h; this header holds
// the pieces they share, which the tests also use.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include <sys/uio.h>

#include "bitmap/bmp_geometry.h"
#include "pelvane/pelvane.h"
#include "platform/ui.h"

namespace pelvane {

// What the transforms need to know of a page, read from its headers.
using PageGeometry = bitmap::BmpGeometry;

// Bytes of the file header and the longest information header read.
inline constexpr std::size_t kPageHeadBytes = bitmap::kGeometryHeadBytes;

// Bytes per line of `width` pixels of `bits` each, padded to 4 bytes, without the
// 16-bit limit of GetBMPBytesPerLine.
constexpr std::uint64_t paddedLineBytes(int bits, std::uint64_t width) {
  return (width * static_cast<std::uint64_t>(bits) + 31) / 32 * 4;
}

// The page's geometry under the rules of every reader of pages
// (bitmap::readPageGeometry). Nothing when it is no such page; a page of a depth
// the transforms do not move is for the caller to refuse.
std::optional<PageGeometry> parsePageGeometry(std::span<const std::uint8_t> head, std::uint64_t fileLength);

// Reverses the order of the `width` pixels at the start of `line` (1, 4, 8 or 24
// bits). Sub-byte pixels are moved back to the start of the run and the bits
// freed at its end become 0; the padding bytes after the run are not touched.
void reverseLinePixels(std::uint8_t* line, std::int32_t width, int bits);

// How the pixels of a quarter turn are gathered: result line j is made from source
// column j (or W - 1 - j when `reverseColumns`), and its pixel i is taken from
// source line i (or H - 1 - i when `reverseLines`), lines counted in file order.
struct TurnPlan {
  bool reverseColumns = false;
  bool reverseLines = false;
};

// The plan of a quarter turn counter-clockwise (`left`) or clockwise of the page as
// shown. A top-down page lists its lines the other way round.
constexpr TurnPlan quarterTurnPlan(bool left, bool topDown) {
  return left ? TurnPlan{false, !topDown} : TurnPlan{true, topDown};
}

// Builds result lines [firstLine, endLine) of a quarter turn into `out` (one line per
// `outStride` bytes, padding left as it is). `source` holds every source line, each
// `sourceStride` bytes apart, starting with column `firstColumn` (on a byte
// boundary for 1 and 4 bits); the columns the lines need must be there, and 4
// bytes past the last line must be readable (pixels of 3 bytes move as 4).
void turnLines(const std::uint8_t* source, std::size_t sourceStride, std::int32_t firstColumn,
               const PageGeometry& page, TurnPlan plan, std::int32_t firstLine, std::int32_t endLine,
               std::uint8_t* out, std::size_t outStride);

// A page of 8 or 24 bits that cannot be held whole is turned in bands of lines of
// about this many bytes.
inline constexpr std::uint64_t kTurnMemoryBytes = 4'000'000;

// About how many bytes of lines the half turn and the mirrors hold at a time, and
// how many bytes of runs of result lines a quarter turn in bands collects.
inline constexpr std::uint64_t kBlockBytes = 1 << 20;


// The operation progress dialog of a transform, with Cancel. Reports only a grown
// percentage, so a long run costs at most about a hundred updates.
class TransformProgress {
 public:
  explicit TransformProgress(HostWindow parent);
  // False once the user has cancelled; the building stops then.
  bool report(int percent);
  bool report(std::uint64_t done, std::uint64_t total) {
    return report(static_cast<int>(total == 0 ? 100 : done * 100 / total));
  }

 private:
  std::unique_ptr<platform::ProgressDialog> dialog_;
  int shown_ = -1;
  bool cancelled_ = false;
};

// Positioned reads and writes on a descriptor; a failure, or a file that ends
// before `size` bytes, raises the framework's file exception.
void readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset);
void writeAt(int fd, const void* buffer, std::size_t size, std::uint64_t offset);
// The same write giving the error that stopped it (0 when every byte is written),
// for a thread whose failure another reports.
int writeWhole(int fd, const void* buffer, std::size_t size, std::uint64_t offset);

// Reads the `count` pieces of `pieces` one after another from `offset`, as
// readAt does.
void readPiecesAt(int fd, const struct iovec* pieces, std::size_t count, std::uint64_t offset);

// Sets the disk writing a result's bytes as soon as they are final, page by whole
// page, so that the flush before the result replaces the page finds little left
// to write. A failed write still shows at that flush.
class EarlyWriteback {
 public:
  explicit EarlyWriteback(int fd) : fd_(fd) {}
  // Every byte before `end` is written and will not change.
  void finishedUpTo(std::uint64_t end);

 private:
  int fd_;
  std::uint64_t started_ = 0;
};

// Bytes of a result asked for at once, and about what a direct write takes:
// with the few bytes a buffer carries to the next, a buffer fills one memory
// page of 2 MiB.
inline constexpr std::size_t kResultChunkBytes = (2 << 20) - 4096;
static_assert(kBlockBytes <= kResultChunkBytes);

// Result lines a quarter turn makes at once: about this many bytes. A wide batch
// reads a long run of every source line at a time, which is what keeps a walk
// down the columns of a large page fast.
inline constexpr std::uint64_t kTurnBatchBytes = kResultChunkBytes;

// Writes a new file front to back, from its first byte to its last, the bytes
// made in the stream's own memory. Where the file system names the alignment of
// direct writes, whole blocks of them go from that memory straight to the disk,
// on another thread while the next are made: the page cache keeps no copy of
// them and the flush before the rename finds nothing left to write. Elsewhere
// they go through the page cache, whose writing to the disk each whole page
// starts as soon as it is final. A failed write raises the framework's file
// exception, at the latest from `finish`.
class ResultStream {
 public:
  // At most `chunkBytes` bytes are asked for at once; a direct write takes about as many.
  ResultStream(int fd, std::size_t chunkBytes = kResultChunkBytes);
  // The same with the alignment of direct writes given (a multiple of the file
  // system's and at most a memory page); 0 for writes through the page cache.
  ResultStream(int fd, std::size_t chunkBytes, std::size_t directAlignment);
  ResultStream(const ResultStream&) = delete;
  ResultStream& operator=(const ResultStream&) = delete;
  ~ResultStream();

  // Room for the next `size` bytes of the file (at most the chunk), which
  // `advance` then takes as made.
  std::uint8_t* room(std::size_t size);
  void advance(std::size_t size) { filled_ += size; }
  void write(const void* bytes, std::size_t size);
  std::uint64_t position() const { return start_ + filled_; }
  bool writesDirectly() const { return alignment_ != 0; }
  int descriptor() const { return fd_; }

  // Writes what is left and waits for every write; the descriptor is then an
  // ordinary one again (writes anywhere may follow).
  void finish();

 private:
  class Writers;
  void handOver();

  // Direct writes under way at once, each from a buffer of its own, while one
  // more buffer is filled. From memory pages of 2 MiB one write at a time keeps
  // the disk busy; more buffers would only be more fresh memory to clear.
  static constexpr int kWritesAtOnce = 1;
  static constexpr int kBuffers = kWritesAtOnce + 1;

  int fd_;
  std::size_t alignment_;
  std::size_t capacity_;
  std::uint8_t* memory_ = nullptr;
  std::size_t memoryBytes_ = 0;
  std::uint8_t* buffers_[kBuffers] = {};
  int current_ = 0;
  std::uint64_t start_ = 0;
  std::size_t filled_ = 0;
  std::unique_ptr<Writers> writers_;
  EarlyWriteback writeback_;
  bool finished_ = false;
};

// The alignment of direct writes into `fd` (memory, offsets and lengths), or 0
// when its file system names none.
std::size_t directWriteAlignment(int fd);

// The builders: each writes the result's pixel lines into `result` (whose headers
// are already there) and returns false when the user cancelled.
bool buildQuarterTurn(int source, ResultStream& result, const PageGeometry& page, TurnPlan plan,
                      TransformProgress& progress);
// Lines in reverse order, with their pixels reversed too for the half turn.
bool buildLineReversal(int source, ResultStream& result, const PageGeometry& page, bool reversePixels,
                       TransformProgress& progress);
bool buildHorizontalMirror(int source, ResultStream& result, const PageGeometry& page, TransformProgress& progress);

}  // namespace pelvane
