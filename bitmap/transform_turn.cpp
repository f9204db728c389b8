// The quarter turns. Result line j is source column j (or W - 1 - j), so each
// result line gathers one pixel from every source line. Small pages, and pages
// of 1 and 4 bits, are read whole and turned in memory. Larger pages of 8 and 24
// bits are turned through about kTurnMemoryBytes of memory, in bands of lines.

#include <fcntl.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bitmap/transform.h"

namespace pelvane {

namespace {

// Source pixels are visited in tiles of this many lines, so the cache lines of a
// tile serve every result line that crosses it. Tiles as tall as a band of a
// large page gather each result line's run in one go: every result line lies on
// its own page of memory, and a page visited once per band rather than once per
// few dozen lines saves most of the address translation misses.
constexpr std::int32_t kTileLines = 512;

// Source buffers end with a few spare bytes, so a pixel of three bytes may be
// moved with one four-byte load even at the very end.
constexpr std::size_t kSpareBytes = 4;

// Where result pixel i is found: line i or H - 1 - i of the source.
struct SourceLines {
  const std::uint8_t* first;  // the line of result pixel 0
  std::ptrdiff_t step;        // from the line of pixel i to that of pixel i + 1

  SourceLines(const std::uint8_t* source, std::size_t stride, std::int32_t height, bool reverse)
      : first(reverse ? source + (static_cast<std::size_t>(height) - 1) * stride : source),
        step(reverse ? -static_cast<std::ptrdiff_t>(stride) : static_cast<std::ptrdiff_t>(stride)) {}

  const std::uint8_t* line(std::int32_t pixel) const { return first + pixel * step; }
};

std::int32_t columnOf(const PageGeometry& page, TurnPlan plan, std::int32_t resultLine) {
  return plan.reverseColumns ? page.width - 1 - resultLine : resultLine;
}

template <int kBytes>
void turnBytePixels(const SourceLines& lines, std::int32_t firstColumn, const PageGeometry& page, TurnPlan plan,
                    std::int32_t firstLine, std::int32_t endLine, std::uint8_t* out, std::size_t outStride) {
  for (std::int32_t tile = 0; tile < page.height; tile += kTileLines) {
    const std::int32_t tileEnd = std::min(page.height, tile + kTileLines);
    for (std::int32_t j = firstLine; j < endLine; ++j) {
      const std::uint8_t* from = lines.line(tile) + (columnOf(page, plan, j) - firstColumn) * kBytes;
      std::uint8_t* to = out + static_cast<std::size_t>(j - firstLine) * outStride + tile * kBytes;
      std::int32_t i = tile;
      if constexpr (kBytes == 3) {
        // Four bytes at a time; the fourth is the next pixel's, written after. The
        // line's last pixel goes alone, so nothing lands past the line's pixels.
        for (const std::int32_t wideEnd = std::min(tileEnd, page.height - 1); i < wideEnd;
             ++i, from += lines.step, to += kBytes) {
          std::uint32_t pixel;
          std::memcpy(&pixel, from, sizeof pixel);
          std::memcpy(to, &pixel, sizeof pixel);
        }
      }
      for (; i < tileEnd; ++i, from += lines.step, to += kBytes) {
        for (int b = 0; b < kBytes; ++b) to[b] = from[b];
      }
    }
  }
}

// Transposes an 8 x 8 bit block held one row per byte, row 0 in the highest byte
// and column 0 in each byte's highest bit.
constexpr std::uint64_t transposeBits(std::uint64_t x) {
  x = (x & 0xAA55AA55AA55AA55ULL) | (x & 0x00AA00AA00AA00AAULL) << 7 | (x >> 7 & 0x00AA00AA00AA00AAULL);
  x = (x & 0xCCCC3333CCCC3333ULL) | (x & 0x0000CCCC0000CCCCULL) << 14 | (x >> 14 & 0x0000CCCC0000CCCCULL);
  x = (x & 0xF0F0F0F00F0F0F0FULL) | (x & 0x00000000F0F0F0F0ULL) << 28 | (x >> 28 & 0x00000000F0F0F0F0ULL);
  return x;
}

// Eight source lines give one output byte to each of eight result lines: an 8 x 8
// bit block, transposed. Lines past the last give the padding bits, 0.
void turnBitPixels(const SourceLines& lines, std::int32_t firstColumn, const PageGeometry& page, TurnPlan plan,
                   std::int32_t firstLine, std::int32_t endLine, std::uint8_t* out, std::size_t outStride) {
  const std::int32_t columnA = columnOf(page, plan, firstLine);
  const std::int32_t columnB = columnOf(page, plan, endLine - 1);
  const std::int32_t lowColumn = std::min(columnA, columnB);
  const std::int32_t highColumn = std::max(columnA, columnB);
  const std::int32_t byteBase = firstColumn / 8;
  for (std::int32_t group = 0; group * 8 < page.height; ++group) {
    const std::uint8_t* rows[8];
    for (int k = 0; k < 8; ++k) {
      const std::int32_t pixel = group * 8 + k;
      rows[k] = pixel < page.height ? lines.line(pixel) : nullptr;
    }
    for (std::int32_t byte = lowColumn / 8; byte <= highColumn / 8; ++byte) {
      std::uint64_t block = 0;
      for (const std::uint8_t* row : rows) block = block << 8 | (row != nullptr ? row[byte - byteBase] : 0);
      block = transposeBits(block);
      for (int m = 0; m < 8; ++m) {
        const std::int32_t column = byte * 8 + m;
        if (column < lowColumn || column > highColumn) continue;
        const std::int32_t j = plan.reverseColumns ? page.width - 1 - column : column;
        out[static_cast<std::size_t>(j - firstLine) * outStride + static_cast<std::size_t>(group)] =
            static_cast<std::uint8_t>(block >> (56 - 8 * m));
      }
    }
  }
}

// Half-bytes: the high half holds the even pixel.
void turnNibblePixels(const SourceLines& lines, std::int32_t firstColumn, const PageGeometry& page, TurnPlan plan,
                      std::int32_t firstLine, std::int32_t endLine, std::uint8_t* out, std::size_t outStride) {
  for (std::int32_t j = firstLine; j < endLine; ++j) {
    const std::int32_t column = columnOf(page, plan, j);
    const std::int32_t byte = (column - firstColumn) / 2;
    const int shift = column % 2 == 0 ? 4 : 0;
    std::uint8_t* to = out + static_cast<std::size_t>(j - firstLine) * outStride;
    for (std::int32_t i = 0; i < page.height; ++i) {
      const auto value = static_cast<std::uint8_t>(lines.line(i)[byte] >> shift & 0x0F);
      if (i % 2 == 0) {
        to[i / 2] = static_cast<std::uint8_t>(value << 4);
      } else {
        to[i / 2] = static_cast<std::uint8_t>(to[i / 2] | value);
      }
    }
  }
}

std::uint64_t resultStride(const PageGeometry& page) {
  return paddedLineBytes(page.bits, static_cast<std::uint64_t>(page.height));
}

// Result lines collected before one write: about kBlockBytes, a multiple of 8.
std::int32_t resultBatch(const PageGeometry& page, std::int32_t most) {
  const std::uint64_t lines = std::max<std::uint64_t>(8, kBlockBytes / resultStride(page) / 8 * 8);
  return static_cast<std::int32_t>(std::min<std::uint64_t>(lines, static_cast<std::uint64_t>(most)));
}

bool turnInMemory(int source, int result, const PageGeometry& page, TurnPlan plan, TransformProgress& progress) {
  std::vector<std::uint8_t> area(page.pixelBytes() + kSpareBytes);
  readAt(source, area.data(), page.pixelBytes(), page.pixelOffset);
  const std::uint64_t outStride = resultStride(page);
  const std::int32_t batch = resultBatch(page, page.width);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(batch) * outStride);
  EarlyWriteback writeback(result);
  for (std::int32_t j = 0; j < page.width; j += batch) {
    const std::int32_t end = std::min(page.width, j + batch);
    turnLines(area.data(), page.stride, 0, page, plan, j, end, out.data(), outStride);
    writeAt(result, out.data(), static_cast<std::size_t>(end - j) * outStride,
            page.pixelOffset + static_cast<std::uint64_t>(j) * outStride);
    writeback.finishedUpTo(page.pixelOffset + static_cast<std::uint64_t>(end) * outStride);
    if (!progress.report(static_cast<std::uint64_t>(end), static_cast<std::uint64_t>(page.width))) return false;
  }
  return true;
}

// The result's pages mapped for writing, so that the runs of a band go straight
// into them without a system call each. Empty unless the file system has reserved
// the result's room and every page could be had up front: a mapped page that
// cannot be written would end the process rather than fail the write.
class MappedResult {
 public:
  MappedResult(int fd, std::uint64_t length) {
    if (::posix_fallocate(fd, 0, static_cast<off_t>(length)) != 0) return;
    void* pages = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pages == MAP_FAILED) return;
    if (::madvise(pages, length, MADV_POPULATE_WRITE) != 0) {
      ::munmap(pages, length);
      return;
    }
    pages_ = static_cast<std::uint8_t*>(pages);
    length_ = length;
  }
  MappedResult(const MappedResult&) = delete;
  MappedResult& operator=(const MappedResult&) = delete;
  ~MappedResult() {
    if (pages_ != nullptr) ::munmap(pages_, length_);
  }
  std::uint8_t* data() const { return pages_; }

 private:
  std::uint8_t* pages_ = nullptr;
  std::uint64_t length_ = 0;
};

// Larger pages of 8 and 24 bits: the source is read once, in bands of whole lines
// of about kTurnMemoryBytes. A band holds a run of pixels of every result line;
// the runs are gathered a batch of result lines at a time, into the mapped result
// or into a buffer whose runs are then written one by one, so every byte is read
// once and written once.
bool turnInBands(int source, int result, const PageGeometry& page, TurnPlan plan, TransformProgress& progress) {
  const std::uint64_t pixelBytes = static_cast<std::uint64_t>(page.bits) / 8;
  const auto height = static_cast<std::uint64_t>(page.height);
  const auto width = static_cast<std::uint64_t>(page.width);
  const auto bandLines = static_cast<std::int32_t>(std::clamp<std::uint64_t>(kTurnMemoryBytes / page.stride, 1, height));
  const std::uint64_t outStride = resultStride(page);
  const MappedResult mapped(result, page.pixelOffset + width * outStride);
  std::vector<std::uint8_t> lines(static_cast<std::size_t>(bandLines) * page.stride + kSpareBytes);
  std::vector<std::uint8_t> runs(mapped.data() != nullptr ? 0 : std::max<std::uint64_t>(kBlockBytes, bandLines * pixelBytes));
  for (std::int32_t y = 0; y < page.height; y += bandLines) {
    PageGeometry band = page;
    band.height = std::min(bandLines, page.height - y);
    readAt(source, lines.data(), static_cast<std::size_t>(band.height) * page.stride,
           page.pixelOffset + static_cast<std::uint64_t>(y) * page.stride);
    const std::int32_t firstPixel = plan.reverseLines ? page.height - y - band.height : y;
    const std::uint64_t runOffset = page.pixelOffset + static_cast<std::uint64_t>(firstPixel) * pixelBytes;
    const std::size_t runBytes = static_cast<std::size_t>(band.height) * pixelBytes;
    const auto batch = static_cast<std::int32_t>(std::max<std::uint64_t>(1, kBlockBytes / runBytes));
    for (std::int32_t j = 0; j < page.width; j += batch) {
      const std::int32_t end = std::min(page.width, j + batch);
      if (mapped.data() != nullptr) {
        turnLines(lines.data(), page.stride, 0, band, plan, j, end,
                  mapped.data() + runOffset + static_cast<std::uint64_t>(j) * outStride, outStride);
      } else {
        turnLines(lines.data(), page.stride, 0, band, plan, j, end, runs.data(), runBytes);
        for (std::int32_t k = j; k < end; ++k) {
          writeAt(result, runs.data() + static_cast<std::size_t>(k - j) * runBytes, runBytes,
                  runOffset + static_cast<std::uint64_t>(k) * outStride);
        }
      }
      const std::uint64_t pixelsDone = static_cast<std::uint64_t>(y) * width +
                                       static_cast<std::uint64_t>(band.height) * static_cast<std::uint64_t>(end);
      if (!progress.report(pixelsDone, height * width)) return false;
    }
  }
  return true;
}

}  // namespace

void turnLines(const std::uint8_t* source, std::size_t sourceStride, std::int32_t firstColumn,
               const PageGeometry& page, TurnPlan plan, std::int32_t firstLine, std::int32_t endLine,
               std::uint8_t* out, std::size_t outStride) {
  const SourceLines lines(source, sourceStride, page.height, plan.reverseLines);
  switch (page.bits) {
    case 1:
      return turnBitPixels(lines, firstColumn, page, plan, firstLine, endLine, out, outStride);
    case 4:
      return turnNibblePixels(lines, firstColumn, page, plan, firstLine, endLine, out, outStride);
    case 8:
      return turnBytePixels<1>(lines, firstColumn, page, plan, firstLine, endLine, out, outStride);
    case 24:
      return turnBytePixels<3>(lines, firstColumn, page, plan, firstLine, endLine, out, outStride);
    default:
      return;
  }
}

bool buildQuarterTurn(int source, int result, const PageGeometry& page, TurnPlan plan,
                      TransformProgress& progress) {
  const bool inBands = (page.bits == 8 || page.bits == 24) && page.fileLength > kTurnMemoryBytes;
  return inBands ? turnInBands(source, result, page, plan, progress)
                 : turnInMemory(source, result, page, plan, progress);
}

}  // namespace pelvane
