// The quarter turns. Result line j is source column j (or W - 1 - j), so each
// result line gathers one pixel from every source line. The page is read whole
// and the result made in order, a batch of lines at a time, each written while
// the next is made. Pages of 8 and 24 bits too large to be held (or in a process
// short of memory) go through about kTurnMemoryBytes of memory, in bands of lines.

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "bitmap/transform.h"

namespace pelvane {

namespace {

// Pixels are moved in blocks of this many source lines by this many result
// lines: the pages of memory a block touches (one per line) stay within the
// processor's first address translation cache, which a walk down a column of a
// large page would miss at every pixel.
constexpr std::int32_t kBlockSide = 16;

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

// Moves one pixel of kBytes bytes. Pixels of three bytes move as four, the fourth
// belonging to the next pixel (written after) or lying in the source's spare bytes.
template <int kBytes>
void movePixel(const std::uint8_t* from, std::uint8_t* to) {
  if constexpr (kBytes == 3) {
    std::uint32_t pixel;
    std::memcpy(&pixel, from, sizeof pixel);
    std::memcpy(to, &pixel, sizeof pixel);
  } else {
    std::memcpy(to, from, kBytes);
  }
}

#if defined(__SSE2__)
// A block of 16 x 16 pixels of one byte, moved with vector registers: the 16
// source lines from `i0` are loaded at the block's columns and transposed by
// interleaving bytes, then pairs, fours and eights of them, so that register k
// holds column k of the block. Result line m of the block takes column m, or
// column 15 - m when the columns run backwards.
void moveByteBlock(const SourceLines& lines, std::int32_t i0, std::ptrdiff_t firstByte, bool reverseColumns,
                   std::uint8_t* to, std::size_t outStride) {
  const std::ptrdiff_t loadAt = reverseColumns ? firstByte - 15 : firstByte;
  __m128i a[16];
  __m128i b[16];
  for (int r = 0; r < 16; ++r) a[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines.line(i0 + r) + loadAt));
  for (int k = 0; k < 16; k += 2) {
    b[k] = _mm_unpacklo_epi8(a[k], a[k + 1]);
    b[k + 1] = _mm_unpackhi_epi8(a[k], a[k + 1]);
  }
  for (int k = 0; k < 16; k += 4) {
    a[k] = _mm_unpacklo_epi16(b[k], b[k + 2]);
    a[k + 1] = _mm_unpackhi_epi16(b[k], b[k + 2]);
    a[k + 2] = _mm_unpacklo_epi16(b[k + 1], b[k + 3]);
    a[k + 3] = _mm_unpackhi_epi16(b[k + 1], b[k + 3]);
  }
  for (int k = 0; k < 16; k += 8) {
    for (int m = 0; m < 4; ++m) {
      b[k + 2 * m] = _mm_unpacklo_epi32(a[k + m], a[k + m + 4]);
      b[k + 2 * m + 1] = _mm_unpackhi_epi32(a[k + m], a[k + m + 4]);
    }
  }
  for (int m = 0; m < 8; ++m) {
    a[2 * m] = _mm_unpacklo_epi64(b[m], b[m + 8]);
    a[2 * m + 1] = _mm_unpackhi_epi64(b[m], b[m + 8]);
  }
  for (int m = 0; m < 16; ++m) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + static_cast<std::size_t>(m) * outStride), a[reverseColumns ? 15 - m : m]);
  }
}

// A block of 16 x 16 pixels of three bytes, in blocks of 4 x 4: each source
// line's four pixels are spread to four bytes apiece, the 4 x 4 block is
// transposed as 32-bit values, and each column goes to its result line packed
// back to twelve bytes, written exactly (nothing lands past the four pixels).
// Shuffling bytes needs SSSE3, which the machine is asked for once.
__attribute__((target("ssse3"))) void moveTripleBlock(const SourceLines& lines, std::int32_t i0,
                                                      std::ptrdiff_t firstByte, bool reverseColumns,
                                                      std::uint8_t* to, std::size_t outStride) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  for (int m0 = 0; m0 < 16; m0 += 4) {
    // Result lines m0 .. m0 + 3 take four neighbouring columns, the lowest first
    // or, when the columns run backwards, last.
    const std::ptrdiff_t loadAt = reverseColumns ? firstByte - 3 * (m0 + 3) : firstByte + 3 * m0;
    for (int r0 = 0; r0 < 16; r0 += 4) {
      __m128i row[4];
      for (int r = 0; r < 4; ++r) {
        const auto* from = reinterpret_cast<const __m128i*>(lines.line(i0 + r0 + r) + loadAt);
        row[r] = _mm_shuffle_epi8(_mm_loadu_si128(from), spread);
      }
      const __m128i low01 = _mm_unpacklo_epi32(row[0], row[1]);
      const __m128i high01 = _mm_unpackhi_epi32(row[0], row[1]);
      const __m128i low23 = _mm_unpacklo_epi32(row[2], row[3]);
      const __m128i high23 = _mm_unpackhi_epi32(row[2], row[3]);
      const __m128i column[4] = {_mm_unpacklo_epi64(low01, low23), _mm_unpackhi_epi64(low01, low23),
                                 _mm_unpacklo_epi64(high01, high23), _mm_unpackhi_epi64(high01, high23)};
      for (int m = 0; m < 4; ++m) {
        const __m128i pixels = _mm_shuffle_epi8(column[reverseColumns ? 3 - m : m], pack);
        std::uint8_t* out = to + static_cast<std::size_t>(m0 + m) * outStride + static_cast<std::size_t>(r0) * 3;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), pixels);
        const auto last = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(pixels, 8)));
        std::memcpy(out + 8, &last, sizeof last);
      }
    }
  }
}

const bool kShufflesBytes = __builtin_cpu_supports("ssse3");
#endif

// Asks for the run [from, from + bytes) of source lines [first, end) ahead of
// its use: each line's run is a stream of its own, which the processor's own
// fetching ahead takes some lines of to notice.
void fetchAhead(const SourceLines& lines, std::int32_t first, std::int32_t end, std::ptrdiff_t from,
                std::ptrdiff_t bytes) {
  for (std::int32_t i = first; i < end; ++i) {
    const std::uint8_t* run = lines.line(i) + from;
    for (std::ptrdiff_t at = 0; at < bytes; at += 64) __builtin_prefetch(run + at);
  }
}

template <int kBytes>
void turnBytePixels(const SourceLines& lines, std::int32_t firstColumn, const PageGeometry& page, TurnPlan plan,
                    std::int32_t firstLine, std::int32_t endLine, std::uint8_t* out, std::size_t outStride) {
  const std::ptrdiff_t columnStep = plan.reverseColumns ? -kBytes : kBytes;
  // The last pixel of every result line moves alone, so that nothing lands past
  // the line's pixels.
  const std::int32_t wideEnd = kBytes == 3 ? page.height - 1 : page.height;
  const std::int32_t lowColumn = std::min(columnOf(page, plan, firstLine), columnOf(page, plan, endLine - 1));
  const std::ptrdiff_t runStart = static_cast<std::ptrdiff_t>(lowColumn - firstColumn) * kBytes;
  const std::ptrdiff_t runBytes = static_cast<std::ptrdiff_t>(endLine - firstLine) * kBytes;
  for (std::int32_t i0 = 0; i0 < wideEnd; i0 += kBlockSide) {
    const std::int32_t iEnd = std::min(wideEnd, i0 + kBlockSide);
    fetchAhead(lines, iEnd, std::min(wideEnd, iEnd + kBlockSide), runStart, runBytes);
    for (std::int32_t j0 = firstLine; j0 < endLine; j0 += kBlockSide) {
      const std::int32_t jEnd = std::min(endLine, j0 + kBlockSide);
      const std::ptrdiff_t firstByte = static_cast<std::ptrdiff_t>(columnOf(page, plan, j0) - firstColumn) * kBytes;
      std::uint8_t* firstOut = out + static_cast<std::size_t>(j0 - firstLine) * outStride;
#if defined(__SSE2__)
      const bool wholeBlock = iEnd - i0 == kBlockSide && jEnd - j0 == kBlockSide;
      if constexpr (kBytes == 1) {
        if (wholeBlock) {
          moveByteBlock(lines, i0, firstByte, plan.reverseColumns, firstOut + i0, outStride);
          continue;
        }
      } else if constexpr (kBytes == 3) {
        if (wholeBlock && kShufflesBytes) {
          moveTripleBlock(lines, i0, firstByte, plan.reverseColumns, firstOut + static_cast<std::size_t>(i0) * 3, outStride);
          continue;
        }
      }
#endif
      for (std::int32_t i = i0; i < iEnd; ++i) {
        const std::uint8_t* from = lines.line(i) + firstByte;
        std::uint8_t* to = firstOut + static_cast<std::size_t>(i) * kBytes;
        for (std::int32_t j = j0; j < jEnd; ++j, from += columnStep, to += outStride) movePixel<kBytes>(from, to);
      }
    }
  }
  if constexpr (kBytes == 3) {
    const std::uint8_t* line = lines.line(page.height - 1);
    for (std::int32_t j = firstLine; j < endLine; ++j) {
      std::memcpy(out + static_cast<std::size_t>(j - firstLine) * outStride + (static_cast<std::size_t>(page.height) - 1) * 3,
                  line + static_cast<std::ptrdiff_t>(columnOf(page, plan, j) - firstColumn) * 3, 3);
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
    const bool wholeGroup = group * 8 + 7 < page.height;
    for (std::int32_t byte = lowColumn / 8; byte <= highColumn / 8; ++byte) {
      std::uint64_t block = 0;
      if (wholeGroup) {
        for (const std::uint8_t* row : rows) block = block << 8 | row[byte - byteBase];
      } else {
        for (const std::uint8_t* row : rows) block = block << 8 | (row != nullptr ? row[byte - byteBase] : 0);
      }
      block = transposeBits(block);
      if (byte * 8 >= lowColumn && byte * 8 + 7 <= highColumn) {
        // All eight columns belong to the batch: their result lines follow one
        // another (or precede, when the columns run backwards).
        const std::int32_t firstJ = plan.reverseColumns ? page.width - 1 - byte * 8 : byte * 8;
        const std::ptrdiff_t step = plan.reverseColumns ? -static_cast<std::ptrdiff_t>(outStride)
                                                        : static_cast<std::ptrdiff_t>(outStride);
        std::uint8_t* to = out + static_cast<std::size_t>(firstJ - firstLine) * outStride + static_cast<std::size_t>(group);
        for (int m = 0; m < 8; ++m, to += step) *to = static_cast<std::uint8_t>(block >> (56 - 8 * m));
        continue;
      }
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

// Pages of 8 and 24 bits up to this many bytes of pixels are held whole while
// they are turned (a Legal page of 600 dpi colour is 128 MB), so the result can
// be made in order and written while it is made; larger ones go in bands.
constexpr std::uint64_t kTurnWholeBytes = std::uint64_t{256} << 20;

// A page is made in at least this many batches where it has the lines, so the
// progress dialog moves and a Cancel is heard.
constexpr std::uint64_t kFewestBatches = 16;

// Result lines made at once: about kTurnBatchBytes, a multiple of the block
// side, so that the blocks of pixels are whole but at the page's last lines.
std::int32_t resultBatch(const PageGeometry& page) {
  const auto width = static_cast<std::uint64_t>(page.width);
  const std::uint64_t share = (width + kFewestBatches - 1) / kFewestBatches;
  constexpr auto side = static_cast<std::uint64_t>(kBlockSide);
  const std::uint64_t lines = std::max(side, std::min(kTurnBatchBytes / resultStride(page), share) / side * side);
  return static_cast<std::int32_t>(std::min(lines, width));
}

// Result lines are made in order, a batch at a time, from the source's lines in
// memory, straight into the result; the disk writes each batch while the next
// is made. The lines' padding is 0.
bool turnInOrder(const std::uint8_t* area, ResultStream& result, const PageGeometry& page, TurnPlan plan,
                 TransformProgress& progress) {
  const std::uint64_t outStride = resultStride(page);
  const std::uint64_t used = (static_cast<std::uint64_t>(page.height) * static_cast<std::uint64_t>(page.bits) + 7) / 8;
  const std::int32_t batch = resultBatch(page);
  for (std::int32_t j = 0; j < page.width; j += batch) {
    const std::int32_t end = std::min(page.width, j + batch);
    const auto bytes = static_cast<std::size_t>(end - j) * outStride;
    std::uint8_t* out = result.room(bytes);
    turnLines(area, page.stride, 0, page, plan, j, end, out, outStride);
    if (used < outStride) {
      for (std::uint8_t* line = out; line < out + bytes; line += outStride) std::memset(line + used, 0, outStride - used);
    }
    result.advance(bytes);
    if (!progress.report(static_cast<std::uint64_t>(end), static_cast<std::uint64_t>(page.width))) return false;
  }
  return true;
}

// Memory for a page held whole, taken from the system directly rather than from
// the heap, so that it is given back whole at the end (and a process whose
// address space cannot take it is told so at once). Its bytes start at zero.
class HeldLines {
 public:
  explicit HeldLines(std::uint64_t bytes) : length_(bytes) {
    void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    data_ = static_cast<std::uint8_t*>(memory);
    // In pages of 2 MiB where the system has them: a page of 100 MB then costs
    // fifty faults instead of some 25,000, and the walk down its columns stays
    // within the address translation cache. Only advice: without it the
    // memory works all the same.
    ::madvise(memory, bytes, MADV_HUGEPAGE);
  }
  HeldLines(const HeldLines&) = delete;
  HeldLines& operator=(const HeldLines&) = delete;
  ~HeldLines() {
    if (data_ != nullptr) ::munmap(data_, length_);
  }
  std::uint8_t* data() const { return data_; }

 private:
  std::uint8_t* data_ = nullptr;
  std::uint64_t length_;
};

// A program that waits on a lease has SIGIO sent to the descriptor's owner, and
// taking a lease makes the taker the owner unless the descriptor has one: SIGIO
// would end a host that does not handle it. So the descriptor is given an owner
// that can take no signal, a thread of ours that has ended. The thread asks for
// little room: a process short of address space has none for a thread's usual
// stack, and the system keeps an ended thread's stack for the next.
struct OwnerRequest {
  int fd;
  bool given = false;
};

void* becomeOwner(void* argument) {
  auto* request = static_cast<OwnerRequest*>(argument);
  const f_owner_ex owner{F_OWNER_TID, ::gettid()};
  request->given = ::fcntl(request->fd, F_SETOWN_EX, &owner) == 0;
  return nullptr;
}

constexpr std::size_t kOwnerStackBytes = 256 * 1024;

bool giveSilentOwner(int fd) {
  OwnerRequest request{fd};
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  const bool started = ::pthread_attr_setstacksize(&attributes, kOwnerStackBytes) == 0 &&
                       ::pthread_create(&thread, &attributes, becomeOwner, &request) == 0;
  ::pthread_attr_destroy(&attributes);
  if (!started) return false;
  ::pthread_join(thread, nullptr);
  return request.given;
}

// No living process or thread owns the descriptor (an ended one shows as 0).
bool ownerTakesNoSignal(int fd) {
  f_owner_ex owner{};
  return ::fcntl(fd, F_GETOWN_EX, &owner) == 0 && owner.pid == 0;
}

// The page as the page cache holds it, mapped for reading while a read lease on
// the page is held. Until the lease goes, another program's opening the page for
// writing or shortening it waits (the system ends that wait only after its lease
// break time, 45 s unless set otherwise), so the mapped pixels cannot vanish
// under the turn and fault. Where no lease is had (the page is open for writing
// somewhere, belongs to another user, or lies on a file system without leases),
// or the page no longer has its length, nothing is mapped.
class LeasedPage {
 public:
  LeasedPage(int source, const PageGeometry& page) : source_(source) {
    if (!giveSilentOwner(source) || ::fcntl(source, F_SETLEASE, F_RDLCK) != 0) return;
    leased_ = true;
    if (!ownerTakesNoSignal(source)) return;
    struct stat status {};
    if (::fstat(source, &status) != 0 || static_cast<std::uint64_t>(status.st_size) != page.fileLength) return;
    // The spare bytes past the lines must fall in the mapping's last memory page.
    static const auto pageBytes = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t mapped = (page.fileLength + pageBytes - 1) / pageBytes * pageBytes;
    if (page.pixelOffset + page.pixelBytes() + kSpareBytes > mapped) return;
    void* memory = ::mmap(nullptr, page.fileLength, PROT_READ, MAP_SHARED | MAP_POPULATE, source, 0);
    if (memory == MAP_FAILED) return;
    bytes_ = static_cast<const std::uint8_t*>(memory);
    length_ = page.fileLength;
    lines_ = bytes_ + page.pixelOffset;
  }
  LeasedPage(const LeasedPage&) = delete;
  LeasedPage& operator=(const LeasedPage&) = delete;
  ~LeasedPage() {
    if (bytes_ != nullptr) ::munmap(const_cast<std::uint8_t*>(bytes_), length_);
    if (leased_) ::fcntl(source_, F_SETLEASE, F_UNLCK);
  }
  // The page's first line, or nothing when the page is not mapped.
  const std::uint8_t* lines() const { return lines_; }

 private:
  int source_;
  bool leased_ = false;
  const std::uint8_t* bytes_ = nullptr;
  std::uint64_t length_ = 0;
  const std::uint8_t* lines_ = nullptr;
};

// The page's lines are turned where the page cache holds them while a lease keeps
// them there; otherwise they are read whole, with ordinary reads: another program
// shortening the page meanwhile makes a failed read (the framework's file
// exception), where a fault in a mapping of it would end the process. Either way
// the page is let go before the result takes its place. False with `noMemory`
// set when the memory cannot be had.
bool turnInMemory(int source, ResultStream& result, const PageGeometry& page, TurnPlan plan,
                  TransformProgress& progress, bool& noMemory) {
  noMemory = false;
  if (const LeasedPage leased(source, page); leased.lines() != nullptr) {
    return turnInOrder(leased.lines(), result, page, plan, progress);
  }
  const HeldLines area(page.pixelBytes() + kSpareBytes);
  noMemory = area.data() == nullptr;
  if (noMemory) return false;
  readAt(source, area.data(), page.pixelBytes(), page.pixelOffset);
  return turnInOrder(area.data(), result, page, plan, progress);
}

// Pages of 8 and 24 bits too large to be held whole, or in a process short of
// memory: the source is read once, in bands of whole lines of about
// kTurnMemoryBytes. A band holds a run of pixels of every result line; the runs
// are gathered a batch of result lines at a time into a buffer and written one
// by one, past the stream, through the page cache.
bool turnInBands(int source, ResultStream& stream, const PageGeometry& page, TurnPlan plan,
                 TransformProgress& progress) {
  stream.finish();
  const int result = stream.descriptor();
  const std::uint64_t pixelBytes = static_cast<std::uint64_t>(page.bits) / 8;
  const auto height = static_cast<std::uint64_t>(page.height);
  const auto width = static_cast<std::uint64_t>(page.width);
  const auto bandLines = static_cast<std::int32_t>(std::clamp<std::uint64_t>(kTurnMemoryBytes / page.stride, 1, height));
  const std::uint64_t outStride = resultStride(page);
  std::vector<std::uint8_t> lines(static_cast<std::size_t>(bandLines) * page.stride + kSpareBytes);
  std::vector<std::uint8_t> runs(std::max<std::uint64_t>(kBlockBytes, bandLines * pixelBytes));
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
      turnLines(lines.data(), page.stride, 0, band, plan, j, end, runs.data(), runBytes);
      for (std::int32_t k = j; k < end; ++k) {
        writeAt(result, runs.data() + static_cast<std::size_t>(k - j) * runBytes, runBytes,
                runOffset + static_cast<std::uint64_t>(k) * outStride);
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

bool buildQuarterTurn(int source, ResultStream& result, const PageGeometry& page, TurnPlan plan,
                      TransformProgress& progress) {
  const bool bandable = page.bits == 8 || page.bits == 24;
  if (!bandable || page.pixelBytes() <= kTurnWholeBytes) {
    bool noMemory = false;
    const bool done = turnInMemory(source, result, page, plan, progress, noMemory);
    if (!noMemory) return done;
    if (!bandable) throw std::bad_alloc();
  }
  return turnInBands(source, result, page, plan, progress);
}

}  // namespace pelvane
