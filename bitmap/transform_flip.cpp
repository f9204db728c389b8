// The half turn and the two mirrors: lines in reverse order, pixels in reverse
// order, or both. Each takes every line once from the page, a block of about
// kBlockBytes at a time, and writes it once: the vertical mirror hands the
// page's own lines to the write in their new order, the others reverse each line
// once into a block of result lines.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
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

// Copies the `width` pixels of 8 bits of `from` into `to` in reverse order.
void reverseBytesInto(const std::uint8_t* from, std::uint8_t* to, std::int32_t width) {
  const auto count = static_cast<std::size_t>(width);
  std::size_t k = 0;
#if defined(__SSE2__)
  for (; k + 16 <= count; k += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + count - k - 16));
    bytes = _mm_shuffle_epi32(bytes, _MM_SHUFFLE(0, 1, 2, 3));
    bytes = _mm_shufflehi_epi16(_mm_shufflelo_epi16(bytes, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
    bytes = _mm_or_si128(_mm_slli_epi16(bytes, 8), _mm_srli_epi16(bytes, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), bytes);
  }
#endif
  for (; k < count; ++k) to[k] = from[count - 1 - k];
}

// The same for pixels of three bytes. The pixels between the first and the last
// move as four bytes, the fourth landing on the next pixel, which is written
// after it; the two ends move as three, so nothing is read or written past the
// line's pixels.
void reverseTriplesInto(const std::uint8_t* from, std::uint8_t* to, std::int32_t width) {
  const auto last = static_cast<std::size_t>(width) - 1;
  std::memcpy(to, from + 3 * last, 3);
  for (std::size_t k = 1; k < last; ++k) {
    std::uint32_t pixel;
    std::memcpy(&pixel, from + 3 * (last - k), sizeof pixel);
    std::memcpy(to + 3 * k, &pixel, sizeof pixel);
  }
  if (last > 0) std::memcpy(to + 3 * last, from, 3);
}

// The same for pixels of one bit, in one pass: result byte k gathers the bits of
// source bytes n - 1 - k and n - 2 - k, each with its bit order reversed, moved
// so that the line's first pixel lands in the highest bit of byte 0; the bits
// after the last pixel become 0.
void reverseBitsInto(const std::uint8_t* from, std::uint8_t* to, std::int32_t width) {
  const std::size_t count = (static_cast<std::size_t>(width) + 7) / 8;
  const int used = width % 8;
  if (used == 0) {
    for (std::size_t k = 0; k < count; ++k) to[k] = kReversedBits[from[count - 1 - k]];
    return;
  }
  const int shift = 8 - used;
  for (std::size_t k = 0; k + 1 < count; ++k) {
    to[k] = static_cast<std::uint8_t>(kReversedBits[from[count - 1 - k]] << shift |
                                      kReversedBits[from[count - 2 - k]] >> used);
  }
  to[count - 1] = static_cast<std::uint8_t>(kReversedBits[from[0]] << shift);
}

// Line `from` with its pixels in reverse order, into `to`; the padding bytes after
// the pixels come along as they are.
void reverseLineInto(const std::uint8_t* from, std::uint8_t* to, const PageGeometry& page) {
  const std::size_t used = (static_cast<std::size_t>(page.width) * static_cast<std::size_t>(page.bits) + 7) / 8;
  switch (page.bits) {
    case 1:
      reverseBitsInto(from, to, page.width);
      break;
    case 8:
      reverseBytesInto(from, to, page.width);
      break;
    case 24:
      reverseTriplesInto(from, to, page.width);
      break;
    default:
      std::memcpy(to, from, used);
      reverseLinePixels(to, page.width, page.bits);
      break;
  }
  std::memcpy(to + used, from + used, page.stride - used);
}

std::size_t blockLines(const PageGeometry& page) {
  return static_cast<std::size_t>(
      std::clamp<std::uint64_t>(kBlockBytes / page.stride, 1, static_cast<std::uint64_t>(page.height)));
}

std::uint64_t lineOffset(const PageGeometry& page, std::uint64_t line) { return page.pixelOffset + line * page.stride; }

// Where the builders take the page's lines from: read a block at a time into
// memory of their own or, for lines only handed on to the kernel to write, the
// page mapped. The kernel reports a mapped page shortened meanwhile as a failed
// write; lines read here from a mapping would instead be a fault that ends the
// process, so lines to be worked on are always read.
class PageLines {
 public:
  enum class Use { Work, WriteOnly };

  PageLines(int fd, const PageGeometry& page, Use use) : fd_(fd), page_(page) {
    if (use == Use::WriteOnly) mapped_.emplace(fd, page, false);
    if (mapped_ && mapped_->pixels() == nullptr) mapped_.reset();
    if (!mapped_) buffer_.resize(blockLines(page) * page.stride);
  }
  // Lines [first, first + count), at most a block, one after another. The lines of
  // the block before are let go.
  const std::uint8_t* lines(std::uint64_t first, std::size_t count) {
    if (mapped_) {
      if (held_ > 0) mapped_->letGo(heldFirst_, held_);
      mapped_->take(first, count);
      heldFirst_ = first;
      held_ = count;
      return mapped_->pixels() + first * page_.stride;
    }
    readAt(fd_, buffer_.data(), count * page_.stride, lineOffset(page_, first));
    return buffer_.data();
  }

 private:
  int fd_;
  const PageGeometry& page_;
  std::optional<MappedPixels> mapped_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t heldFirst_ = 0;
  std::size_t held_ = 0;
};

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

// The result is written front to back while the page is taken back to front, one
// block at a time. The vertical mirror writes the block's lines straight from
// where they are, last first; the half turn turns each around into a block of
// result lines.
bool buildLineReversal(int source, int result, const PageGeometry& page, bool reversePixels,
                       TransformProgress& progress) {
  const std::size_t block = blockLines(page);
  const auto height = static_cast<std::uint64_t>(page.height);
  PageLines pageLines(source, page, reversePixels ? PageLines::Use::Work : PageLines::Use::WriteOnly);
  std::vector<std::uint8_t> out(reversePixels ? block * page.stride : 0);
  std::vector<struct iovec> pieces(reversePixels ? 0 : block);
  EarlyWriteback writeback(result);
  for (std::uint64_t done = 0; done < height;) {
    const std::size_t lines = static_cast<std::size_t>(std::min<std::uint64_t>(block, height - done));
    const std::uint8_t* from = pageLines.lines(height - done - lines, lines);
    if (reversePixels) {
      for (std::size_t k = 0; k < lines; ++k) {
        reverseLineInto(from + (lines - 1 - k) * page.stride, out.data() + k * page.stride, page);
      }
      writeAt(result, out.data(), lines * page.stride, lineOffset(page, done));
    } else {
      for (std::size_t k = 0; k < lines; ++k) {
        pieces[k] = {const_cast<std::uint8_t*>(from + (lines - 1 - k) * page.stride), page.stride};
      }
      writePiecesAt(result, pieces.data(), lines, lineOffset(page, done));
    }
    done += lines;
    writeback.finishedUpTo(lineOffset(page, done));
    if (!progress.report(done, height)) return false;
  }
  return true;
}

bool buildHorizontalMirror(int source, int result, const PageGeometry& page, TransformProgress& progress) {
  const std::size_t block = blockLines(page);
  const auto height = static_cast<std::uint64_t>(page.height);
  PageLines pageLines(source, page, PageLines::Use::Work);
  std::vector<std::uint8_t> out(block * page.stride);
  EarlyWriteback writeback(result);
  for (std::uint64_t done = 0; done < height;) {
    const std::size_t lines = static_cast<std::size_t>(std::min<std::uint64_t>(block, height - done));
    const std::uint8_t* from = pageLines.lines(done, lines);
    for (std::size_t k = 0; k < lines; ++k) reverseLineInto(from + k * page.stride, out.data() + k * page.stride, page);
    writeAt(result, out.data(), lines * page.stride, lineOffset(page, done));
    done += lines;
    writeback.finishedUpTo(lineOffset(page, done));
    if (!progress.report(done, height)) return false;
  }
  return true;
}

}  // namespace pelvane
