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
// how many bytes of result lines (or runs of them) a quarter turn collects.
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

// The page's pixel lines where they lie in the page cache, mapped for reading, so
// that a transform takes them without copying the page into memory of its own.
// A page of zeros follows the lines, so moves of four bytes at the very end stay
// in the mapping. Empty when the process's address space cannot take the page or
// (when taken whole) the page cannot be had; the transform then reads it, and a
// read tells why it failed.
class MappedPixels {
 public:
  // `whole`: every line is had at once; otherwise the caller takes lines as it
  // goes and lets go of those it is done with, holding little at a time.
  MappedPixels(int fd, const PageGeometry& page, bool whole);
  MappedPixels(const MappedPixels&) = delete;
  MappedPixels& operator=(const MappedPixels&) = delete;
  ~MappedPixels();
  // Line 0 of the page, or null.
  const std::uint8_t* pixels() const { return pixels_; }
  // Has lines [first, first + count) at hand; the framework's file exception when
  // they cannot be had.
  void take(std::uint64_t first, std::uint64_t count);
  // Lets go of the memory pages lying wholly within lines [first, first + count).
  void letGo(std::uint64_t first, std::uint64_t count);

 private:
  std::uint8_t* base_ = nullptr;
  std::uint64_t length_ = 0;
  const std::uint8_t* pixels_ = nullptr;
  std::uint64_t stride_ = 0;
};

// Writes the `count` pieces of `pieces` one after another from `offset`, as
// writeAt does.
void writePiecesAt(int fd, const struct iovec* pieces, std::size_t count, std::uint64_t offset);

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

// The builders: each writes the result's pixel lines into `result` (whose headers
// are already there) and returns false when the user cancelled.
bool buildQuarterTurn(int source, int result, const PageGeometry& page, TurnPlan plan,
                      TransformProgress& progress);
// Lines in reverse order, with their pixels reversed too for the half turn.
bool buildLineReversal(int source, int result, const PageGeometry& page, bool reversePixels,
                       TransformProgress& progress);
bool buildHorizontalMirror(int source, int result, const PageGeometry& page, TransformProgress& progress);

}  // namespace pelvane
