// The half turn and the two mirrors: lines in reverse order, pixels in reverse
// order, or both. Each reads every line once and writes it once, through one
// block of about kBlockBytes.

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "bitmap/transform.h"

namespace pelvane {

namespace {

constexpr std::array<std::uint8_t, 256> kReversedBits = [] {
  std::array<std::uint8_t, 256> table{};
  for (int value = 0; value < 256; ++value) {
    int reversed = 0;
    for (int bit = 0; bit < 8; ++bit) reversed |= ((value >> bit) & 1) << (7 - bit);
    table[static_cast<std::size_t>(value)] = static_cast<std::uint8_t>(reversed);
  }
  return table;
}();

// Moves a run of `count` bytes left by `shift` bits (1 to 7), filling with 0.
void shiftRunLeft(std::uint8_t* run, std::size_t count, int shift) {
  for (std::size_t k = 0; k + 1 < count; ++k) {
    run[k] = static_cast<std::uint8_t>(run[k] << shift | run[k + 1] >> (8 - shift));
  }
  run[count - 1] = static_cast<std::uint8_t>(run[count - 1] << shift);
}

void reverseBitPixels(std::uint8_t* line, std::int32_t width) {
  const std::size_t count = (static_cast<std::size_t>(width) + 7) / 8;
  std::reverse(line, line + count);
  for (std::size_t k = 0; k < count; ++k) line[k] = kReversedBits[line[k]];
  if (const int used = width % 8; used != 0) shiftRunLeft(line, count, 8 - used);
}

void reverseNibblePixels(std::uint8_t* line, std::int32_t width) {
  const std::size_t count = (static_cast<std::size_t>(width) + 1) / 2;
  std::reverse(line, line + count);
  for (std::size_t k = 0; k < count; ++k) line[k] = static_cast<std::uint8_t>(line[k] << 4 | line[k] >> 4);
  if (width % 2 != 0) shiftRunLeft(line, count, 4);
}

void reverseTriplePixels(std::uint8_t* line, std::int32_t width) {
  std::uint8_t* left = line;
  std::uint8_t* right = line + 3 * static_cast<std::size_t>(width - 1);
  for (; left < right; left += 3, right -= 3) {
    std::swap(left[0], right[0]);
    std::swap(left[1], right[1]);
    std::swap(left[2], right[2]);
  }
}

std::size_t blockLines(const PageGeometry& page) {
  return static_cast<std::size_t>(
      std::clamp<std::uint64_t>(kBlockBytes / page.stride, 1, static_cast<std::uint64_t>(page.height)));
}

std::uint64_t lineOffset(const PageGeometry& page, std::uint64_t line) { return page.pixelOffset + line * page.stride; }

}  // namespace

void reverseLinePixels(std::uint8_t* line, std::int32_t width, int bits) {
  switch (bits) {
    case 1:
      return reverseBitPixels(line, width);
    case 4:
      return reverseNibblePixels(line, width);
    case 8:
      return std::reverse(line, line + width);
    case 24:
      return reverseTriplePixels(line, width);
    default:
      return;
  }
}

// The result is written front to back while the source is read back to front,
// one block at a time; the block's lines are turned around in place.
bool buildLineReversal(int source, int result, const PageGeometry& page, bool reversePixels,
                       TransformProgress& progress) {
  const std::size_t block = blockLines(page);
  const auto height = static_cast<std::uint64_t>(page.height);
  std::vector<std::uint8_t> buffer(block * page.stride);
  EarlyWriteback writeback(result);
  for (std::uint64_t done = 0; done < height;) {
    const std::size_t lines = static_cast<std::size_t>(std::min<std::uint64_t>(block, height - done));
    const std::size_t bytes = lines * page.stride;
    readAt(source, buffer.data(), bytes, lineOffset(page, height - done - lines));
    for (std::size_t k = 0; k < lines / 2; ++k) {
      std::swap_ranges(buffer.begin() + static_cast<std::ptrdiff_t>(k * page.stride),
                       buffer.begin() + static_cast<std::ptrdiff_t>((k + 1) * page.stride),
                       buffer.begin() + static_cast<std::ptrdiff_t>((lines - 1 - k) * page.stride));
    }
    if (reversePixels) {
      for (std::size_t k = 0; k < lines; ++k) reverseLinePixels(&buffer[k * page.stride], page.width, page.bits);
    }
    writeAt(result, buffer.data(), bytes, lineOffset(page, done));
    done += lines;
    writeback.finishedUpTo(lineOffset(page, done));
    if (!progress.report(done, height)) return false;
  }
  return true;
}

bool buildHorizontalMirror(int source, int result, const PageGeometry& page, TransformProgress& progress) {
  const std::size_t block = blockLines(page);
  const auto height = static_cast<std::uint64_t>(page.height);
  std::vector<std::uint8_t> buffer(block * page.stride);
  EarlyWriteback writeback(result);
  for (std::uint64_t done = 0; done < height;) {
    const std::size_t lines = static_cast<std::size_t>(std::min<std::uint64_t>(block, height - done));
    const std::size_t bytes = lines * page.stride;
    readAt(source, buffer.data(), bytes, lineOffset(page, done));
    for (std::size_t k = 0; k < lines; ++k) reverseLinePixels(&buffer[k * page.stride], page.width, page.bits);
    writeAt(result, buffer.data(), bytes, lineOffset(page, done));
    done += lines;
    writeback.finishedUpTo(lineOffset(page, done));
    if (!progress.report(done, height)) return false;
  }
  return true;
}

}  // namespace pelvane
