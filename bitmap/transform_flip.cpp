// The half turn and the two mirrors: lines in reverse order, pixels in reverse
// order, or both. Each takes every line once from the page, a block of about
// kBlockBytes at a time, and writes it once: the vertical mirror reads the
// page's lines straight into their new order, the others reverse each line once
// into the result.

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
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
#if defined(__SSE2__)
// Sixteen source bytes from `from`, each with its bits reversed, in reverse order:
// the bits of each half-byte are looked up with a byte shuffle.
__attribute__((target("ssse3"))) __m128i reversedBitsOf(const std::uint8_t* from) {
  const __m128i lowHalves = _mm_setr_epi8(0x00, 0x08, 0x04, 0x0C, 0x02, 0x0A, 0x06, 0x0E, 0x01, 0x09, 0x05, 0x0D, 0x03,
                                          0x0B, 0x07, 0x0F);
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  const __m128i low = _mm_shuffle_epi8(lowHalves, _mm_and_si128(bytes, nibble));
  const __m128i high = _mm_shuffle_epi8(lowHalves, _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble));
  const __m128i reversed = _mm_or_si128(_mm_slli_epi16(low, 4), high);
  return _mm_shuffle_epi8(reversed, _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
}

// Result bytes [0, k) of reverseBitsInto sixteen at a time, while each has the
// source byte after it: result byte k is the reversed source byte n - 1 - k
// moved up by `shift` bits and joined by the top of the next. Gives k.
__attribute__((target("ssse3"))) std::size_t reverseBitsSixteens(const std::uint8_t* from, std::uint8_t* to,
                                                                   std::size_t count, int shift) {
  const __m128i keepHigh = _mm_set1_epi8(static_cast<char>(0xFF << shift & 0xFF));
  const __m128i keepLow = _mm_set1_epi8(static_cast<char>(0xFF >> (8 - shift)));
  const __m128i up = _mm_cvtsi32_si128(shift);
  const __m128i down = _mm_cvtsi32_si128(8 - shift);
  std::size_t k = 0;
  for (; k + 17 <= count; k += 16) {
    const __m128i bytes = reversedBitsOf(from + count - 16 - k);
    const __m128i next = reversedBitsOf(from + count - 17 - k);
    const __m128i moved = _mm_and_si128(_mm_sll_epi16(bytes, up), keepHigh);
    const __m128i joined = _mm_and_si128(_mm_srl_epi16(next, down), keepLow);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), _mm_or_si128(moved, joined));
  }
  return k;
}

const bool kShufflesBytes = __builtin_cpu_supports("ssse3");
#endif

void reverseBitsInto(const std::uint8_t* from, std::uint8_t* to, std::int32_t width) {
  const std::size_t count = (static_cast<std::size_t>(width) + 7) / 8;
  const int used = width % 8;
  const int shift = used == 0 ? 0 : 8 - used;
  std::size_t k = 0;
#if defined(__SSE2__)
  if (kShufflesBytes) k = reverseBitsSixteens(from, to, count, shift);
#endif
  if (used == 0) {
    for (; k < count; ++k) to[k] = kReversedBits[from[count - 1 - k]];
    return;
  }
  for (; k + 1 < count; ++k) {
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

// The result is made front to back while the page is taken back to front, one
// block at a time. The vertical mirror reads the block's lines straight into
// their places in the result, last first; the half turn turns each around into
// the result.
bool buildLineReversal(int source, ResultStream& result, const PageGeometry& page, bool reversePixels,
                       TransformProgress& progress) {
  const std::size_t block = blockLines(page);
  const auto height = static_cast<std::uint64_t>(page.height);
  std::vector<std::uint8_t> lines(reversePixels ? block * page.stride : 0);
  std::vector<struct iovec> places(reversePixels ? 0 : block);
  for (std::uint64_t done = 0; done < height;) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(block, height - done));
    const std::uint64_t first = height - done - count;
    std::uint8_t* out = result.room(count * page.stride);
    if (reversePixels) {
      readAt(source, lines.data(), count * page.stride, lineOffset(page, first));
      for (std::size_t k = 0; k < count; ++k) {
        reverseLineInto(lines.data() + (count - 1 - k) * page.stride, out + k * page.stride, page);
      }
    } else {
      for (std::size_t k = 0; k < count; ++k) places[k] = {out + (count - 1 - k) * page.stride, page.stride};
      readPiecesAt(source, places.data(), count, lineOffset(page, first));
    }
    result.advance(count * page.stride);
    done += count;
    if (!progress.report(done, height)) return false;
  }
  return true;
}

bool buildHorizontalMirror(int source, ResultStream& result, const PageGeometry& page, TransformProgress& progress) {
  const std::size_t block = blockLines(page);
  const auto height = static_cast<std::uint64_t>(page.height);
  std::vector<std::uint8_t> lines(block * page.stride);
  for (std::uint64_t done = 0; done < height;) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(block, height - done));
    readAt(source, lines.data(), count * page.stride, lineOffset(page, done));
    std::uint8_t* out = result.room(count * page.stride);
    for (std::size_t k = 0; k < count; ++k) {
      reverseLineInto(lines.data() + k * page.stride, out + k * page.stride, page);
    }
    result.advance(count * page.stride);
    done += count;
    if (!progress.report(done, height)) return false;
  }
  return true;
}

}  // namespace pelvane
