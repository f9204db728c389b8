// The quarter turns. Result line j is source column j (or W - 1 - j), so each
// result line gathers one pixel from every source line. Small pages, and pages
// of 1 and 4 bits, are read whole and turned in memory. Larger pages of 8 and 24
// bits are turned through about kTurnMemoryBytes of memory: in bands through
// scratch space in the result file (every read and write large), or, when the
// disk has no room for that, in strips of columns with one read per line.

#include <fcntl.h>
#include <sys/uio.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bitmap/transform.h"

namespace pelvane {

namespace {

// Source pixels are visited in tiles of this many lines, so the cache lines of a
// tile serve every result line that crosses it.
constexpr std::int32_t kTileLines = 32;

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
  for (std::int32_t j = 0; j < page.width; j += batch) {
    const std::int32_t end = std::min(page.width, j + batch);
    turnLines(area.data(), page.stride, 0, page, plan, j, end, out.data(), outStride);
    writeAt(result, out.data(), static_cast<std::size_t>(end - j) * outStride,
            page.pixelOffset + static_cast<std::uint64_t>(j) * outStride);
    if (!progress.report(static_cast<std::uint64_t>(end), static_cast<std::uint64_t>(page.width))) return false;
  }
  return true;
}

// One strip of source columns, every line of it, into `strip`: a positioned read
// of the strip's bytes of each line.
void gatherStrip(int source, const PageGeometry& page, std::uint64_t columnOffset, std::size_t lineBytes,
                 std::uint8_t* strip, std::size_t stripStride) {
  for (std::uint64_t y = 0; y < static_cast<std::uint64_t>(page.height); ++y) {
    readAt(source, strip + y * stripStride, lineBytes, page.pixelOffset + y * page.stride + columnOffset);
  }
}

// The plain strip method: for each strip of columns, one read per source line.
// Used when the file system has no room for the scratch space of the banded method.
bool turnInStrips(int source, int result, const PageGeometry& page, TurnPlan plan, TransformProgress& progress) {
  const std::uint64_t pixelBytes = static_cast<std::uint64_t>(page.bits) / 8;
  const auto height = static_cast<std::uint64_t>(page.height);
  const auto width = static_cast<std::uint64_t>(page.width);
  const auto stripWidth = static_cast<std::int32_t>(
      std::clamp<std::uint64_t>(kTurnMemoryBytes / (pixelBytes * height), 1, width));
  const std::size_t stripStride = static_cast<std::size_t>(stripWidth) * pixelBytes;
  std::vector<std::uint8_t> strip(stripStride * height + kSpareBytes);
  const std::uint64_t outStride = resultStride(page);
  const std::int32_t batch = resultBatch(page, stripWidth);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(batch) * outStride);

  for (std::int32_t first = 0; first < page.width; first += stripWidth) {
    const std::int32_t end = std::min(page.width, first + stripWidth);
    const std::int32_t lowColumn = plan.reverseColumns ? page.width - end : first;
    gatherStrip(source, page, static_cast<std::uint64_t>(lowColumn) * pixelBytes,
                static_cast<std::size_t>(end - first) * pixelBytes, strip.data(), stripStride);
    if (!progress.report(static_cast<std::uint64_t>(first + end), 2 * width)) return false;
    for (std::int32_t j = first; j < end; j += batch) {
      const std::int32_t batchEnd = std::min(end, j + batch);
      turnLines(strip.data(), stripStride, lowColumn, page, plan, j, batchEnd, out.data(), outStride);
      writeAt(result, out.data(), static_cast<std::size_t>(batchEnd - j) * outStride,
              page.pixelOffset + static_cast<std::uint64_t>(j) * outStride);
      if (!progress.report(static_cast<std::uint64_t>(batchEnd), width)) return false;
    }
  }
  return true;
}

// The banded method: the same memory as a strip, but every read is large. The
// source is read once, in bands of whole lines; each band is turned in memory
// into one run of pixels per source column (a band's share of each result line)
// and written to scratch space past the end of the result. Then the result lines
// are assembled, a batch at a time, by scattered reads of those runs straight
// into the output lines, and written in order. The frame cuts the scratch space
// off before the result is kept.
class ScratchBands {
 public:
  ScratchBands(const PageGeometry& page, TurnPlan plan, std::uint64_t scratchOffset)
      : page_(page),
        plan_(plan),
        pixelBytes_(static_cast<std::uint64_t>(page.bits) / 8),
        bandLines_(static_cast<std::int32_t>(std::clamp<std::uint64_t>(
            kTurnMemoryBytes / page.stride, 1, static_cast<std::uint64_t>(page.height)))),
        scratchOffset_(scratchOffset) {}

  std::uint64_t scratchBytes() const {
    return static_cast<std::uint64_t>(page_.width) * static_cast<std::uint64_t>(page_.height) * pixelBytes_;
  }

  bool build(int source, int result, TransformProgress& progress) const {
    return writeRuns(source, result, progress) && assembleLines(result, progress);
  }

 private:
  struct Band {
    std::int32_t firstLine;  // source lines [firstLine, firstLine + lines)
    std::int32_t lines;
    std::int32_t firstPixel;  // where the band's run starts in a result line
    std::uint64_t runBytes;
    std::uint64_t scratch;  // where the band's runs start, one per source column
  };

  Band band(std::int32_t firstLine) const {
    Band b{};
    b.firstLine = firstLine;
    b.lines = std::min(bandLines_, page_.height - firstLine);
    b.firstPixel = plan_.reverseLines ? page_.height - firstLine - b.lines : firstLine;
    b.runBytes = static_cast<std::uint64_t>(b.lines) * pixelBytes_;
    b.scratch = scratchOffset_ + static_cast<std::uint64_t>(firstLine) * static_cast<std::uint64_t>(page_.width) *
                                     pixelBytes_;
    return b;
  }

  bool writeRuns(int source, int result, TransformProgress& progress) const {
    std::vector<std::uint8_t> lines(static_cast<std::size_t>(bandLines_) * page_.stride + kSpareBytes);
    std::vector<std::uint8_t> runs(kBlockBytes);
    const auto height = static_cast<std::uint64_t>(page_.height);
    for (std::int32_t y = 0; y < page_.height; y += bandLines_) {
      const Band b = band(y);
      readAt(source, lines.data(), static_cast<std::size_t>(b.lines) * page_.stride,
             page_.pixelOffset + static_cast<std::uint64_t>(y) * page_.stride);
      PageGeometry slice = page_;
      slice.height = b.lines;
      const auto columns = static_cast<std::int32_t>(std::max<std::uint64_t>(1, runs.size() / b.runBytes));
      runs.resize(std::max<std::size_t>(runs.size(), b.runBytes));
      for (std::int32_t c = 0; c < page_.width; c += columns) {
        const std::int32_t end = std::min(page_.width, c + columns);
        turnLines(lines.data(), page_.stride, 0, slice, {false, plan_.reverseLines}, c, end, runs.data(), b.runBytes);
        writeAt(result, runs.data(), static_cast<std::size_t>(end - c) * b.runBytes,
                b.scratch + static_cast<std::uint64_t>(c) * b.runBytes);
      }
      if (!progress.report(static_cast<std::uint64_t>(y + b.lines), 2 * height)) return false;
    }
    return true;
  }

  bool assembleLines(int result, TransformProgress& progress) const {
    const std::uint64_t outStride = resultStride(page_);
    const std::int32_t batch = resultBatch(page_, page_.width);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(batch) * outStride);
    std::vector<iovec> pieces(static_cast<std::size_t>(batch));
    const auto width = static_cast<std::uint64_t>(page_.width);
    for (std::int32_t j = 0; j < page_.width; j += batch) {
      const std::int32_t end = std::min(page_.width, j + batch);
      const std::int32_t columnA = columnOf(page_, plan_, j);
      const std::int32_t columnB = columnOf(page_, plan_, end - 1);
      const std::int32_t lowColumn = std::min(columnA, columnB);
      for (std::int32_t y = 0; y < page_.height; y += bandLines_) {
        const Band b = band(y);
        // The runs of consecutive columns lie side by side in the scratch space.
        for (std::int32_t k = 0; k < end - j; ++k) {
          const std::int32_t column = lowColumn + k;
          const std::int32_t line = plan_.reverseColumns ? page_.width - 1 - column : column;
          pieces[static_cast<std::size_t>(k)] = {
              out.data() + static_cast<std::size_t>(line - j) * outStride + static_cast<std::size_t>(b.firstPixel) * pixelBytes_,
              static_cast<std::size_t>(b.runBytes)};
        }
        readScattered(result, pieces.data(), static_cast<std::size_t>(end - j),
                      b.scratch + static_cast<std::uint64_t>(lowColumn) * b.runBytes);
      }
      writeAt(result, out.data(), static_cast<std::size_t>(end - j) * outStride,
              page_.pixelOffset + static_cast<std::uint64_t>(j) * outStride);
      if (!progress.report(width + static_cast<std::uint64_t>(end), 2 * width)) return false;
    }
    return true;
  }

  const PageGeometry& page_;
  TurnPlan plan_;
  std::uint64_t pixelBytes_;
  std::int32_t bandLines_;
  std::uint64_t scratchOffset_;
};

// Room for the scratch space past the result; false when the file system has none.
bool reserveScratch(int result, std::uint64_t offset, std::uint64_t bytes) {
  return ::posix_fallocate(result, static_cast<off_t>(offset), static_cast<off_t>(bytes)) == 0;
}

bool turnInBands(int source, int result, const PageGeometry& page, TurnPlan plan, TransformProgress& progress) {
  const std::uint64_t scratchOffset = page.pixelOffset + static_cast<std::uint64_t>(page.width) * resultStride(page);
  const ScratchBands bands(page, plan, scratchOffset);
  if (!reserveScratch(result, scratchOffset, bands.scratchBytes())) {
    return turnInStrips(source, result, page, plan, progress);
  }
  return bands.build(source, result, progress);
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
