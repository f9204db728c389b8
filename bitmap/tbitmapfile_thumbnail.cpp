// TBitmapFile: the framed thumbnail of a page (the shrink family), GetThumbNail
// and CopyBmpFile with their progress dialogs.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "bitmap/misc.h"
#include "bitmap/strings.h"
#include "pelvane/TBitmapFile.h"
#include "pelvane/ThumbnailFile.h"
#include "platform/file.h"
#include "platform/replacement_file.h"

using namespace pelvane::bitmap;

namespace {

// The page as the shrink family sees it.
struct PageShape {
  std::size_t stride;
  int width;
  int height;  // positive
  bool topDown;
};

// Lines of pixels already in memory.
class LoadedLines {
 public:
  LoadedLines(const std::uint8_t* bits, std::size_t stride) : bits_(bits), stride_(stride) {}
  const std::uint8_t* lines(int first, int /*count*/) { return bits_ + static_cast<std::size_t>(first) * stride_; }

 private:
  const std::uint8_t* bits_;
  std::size_t stride_;
};

// Lines read from the file as the box rows reach them, in pieces of
// kPixelPieceSize bytes (as loading reads them, reporting each piece the same
// way), keeping only the lines a box row still needs: the page is never whole
// in memory.
class StreamedLines {
 public:
  using Progress = std::function<void(std::size_t, std::size_t)>;
  StreamedLines(platform::File& file, std::size_t stride, std::size_t total, Progress progress)
      : file_(file), stride_(stride), total_(total), progress_(std::move(progress)) {}

  // Lines [first, first + count), `stride` bytes apart. `first` never goes back
  // before the first line of an earlier call.
  const std::uint8_t* lines(int first, int count) {
    const std::size_t from = static_cast<std::size_t>(first) * stride_;
    const std::size_t to = from + static_cast<std::size_t>(count) * stride_;
    if (to > start_ + held_) readUpTo(from, to);
    return buffer_.data() + (from - start_);
  }

 private:
  void readUpTo(std::size_t from, std::size_t to) {
    if (const std::size_t drop = std::min(from, start_ + held_) - start_; drop > 0) {
      std::memmove(buffer_.data(), buffer_.data() + drop, held_ - drop);
      start_ += drop;
      held_ -= drop;
    }
    while (start_ + held_ < to) {
      const std::size_t piece = std::min(total_ - read_, kPixelPieceSize);
      if (piece == 0) throw platform::FileException(EIO, "read past the page's pixels");
      if (buffer_.size() < held_ + piece) buffer_.resize(held_ + piece);
      file_.readExactly(buffer_.data() + held_, piece);
      progress_(read_, total_);
      read_ += piece;
      held_ += piece;
    }
  }

  platform::File& file_;
  std::size_t stride_;
  std::size_t total_;  // bytes of pixels the file holds, in pieces
  Progress progress_;
  std::vector<std::uint8_t> buffer_;
  std::size_t start_ = 0;  // pixel byte of buffer_[0]
  std::size_t held_ = 0;   // bytes in the buffer
  std::size_t read_ = 0;   // bytes read from the file
};

// Box-averages the page into the picture area of `image`. For each box row,
// `addRow(lines, rows, columnStart, columnCount, sums)` adds the `rows` lines
// from `lines` of every box into `Channels` sums per box, and
// `output(sums, pixels)` makes each box's colour. Line 0 of the source is the
// bottom of the page unless the file is top-down.
template <int Channels, typename Lines, typename AddRow, typename Output>
void boxAverage(Lines& source, const PageShape& page, PictureSize picture, int left, int top, RGBTRIPLE* image,
                AddRow addRow, Output output) {
  BoxStepper rowSteps(page.height, picture.height);
  BoxStepper columnSteps(page.width, picture.width);
  const auto columns = static_cast<std::size_t>(picture.width);
  std::vector<int> columnStart(columns);
  std::vector<int> columnCount(columns);
  std::vector<std::uint64_t> sums(columns * Channels);
  for (int r = 0; r < picture.height; ++r) {
    const int rows = rowSteps.next();
    const int firstLine = boxStart(r, page.height, picture.height);
    for (std::size_t c = 0; c < columns; ++c) {
      columnCount[c] = columnSteps.next();
      columnStart[c] = boxStart(static_cast<int>(c), page.width, picture.width);
    }
    std::ranges::fill(sums, 0);
    addRow(source.lines(firstLine, rows), rows, columnStart, columnCount, sums);
    const int imageRow = page.topDown ? top + r : top + picture.height - 1 - r;
    RGBTRIPLE* out = image + imageRow * kThumbnailSide + left;
    for (std::size_t c = 0; c < columns; ++c) {
      out[c] = output(&sums[c * Channels], static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columnCount[c]));
    }
  }
}

// A box row added line by line: `accumulate(line, x0, count, sums)` adds `count`
// pixels of one line starting at column x0 into a box's sums.
template <int Channels, typename Accumulate>
auto lineByLine(std::size_t stride, Accumulate accumulate) {
  return [stride, accumulate](const std::uint8_t* lines, int rows, const std::vector<int>& columnStart,
                              const std::vector<int>& columnCount, std::vector<std::uint64_t>& sums) {
    for (int y = 0; y < rows; ++y) {
      const std::uint8_t* line = lines + static_cast<std::size_t>(y) * stride;
      for (std::size_t c = 0; c < columnStart.size(); ++c) accumulate(line, columnStart[c], columnCount[c], &sums[c * Channels]);
    }
  };
}

// Lines whose bytes can be added into 16-bit sums without overflow.
constexpr int kLinesPerSixteenBitSum = 65535 / 255;

// Adds the first `count` bytes of `line` to `sums`, sixteen at a time where the
// processor has vector registers.
void addLine(const std::uint8_t* line, std::size_t count, std::uint16_t* sums) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= count; i += 16) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
    auto* out = reinterpret_cast<__m128i*>(sums + i);
    _mm_storeu_si128(out, _mm_add_epi16(_mm_loadu_si128(out), _mm_unpacklo_epi8(in, zero)));
    _mm_storeu_si128(out + 1, _mm_add_epi16(_mm_loadu_si128(out + 1), _mm_unpackhi_epi8(in, zero)));
  }
#endif
  for (; i < count; ++i) sums[i] = static_cast<std::uint16_t>(sums[i] + line[i]);
}

// A box row of pixels whose channels are their bytes (24 bits, or 8-bit gray on
// the usual ramp): the row's lines are first added up byte by byte (in groups
// small enough for 16-bit sums), then each box adds up its columns of those.
template <int Channels>
auto bytesSummed(std::size_t stride, int width) {
  const auto bytes = static_cast<std::size_t>(width) * Channels;
  return [stride, bytes, columnSums = std::vector<std::uint16_t>(bytes)](
             const std::uint8_t* lines, int rows, const std::vector<int>& columnStart,
             const std::vector<int>& columnCount, std::vector<std::uint64_t>& sums) mutable {
    for (int first = 0; first < rows; first += kLinesPerSixteenBitSum) {
      std::ranges::fill(columnSums, 0);
      for (int y = first; y < std::min(rows, first + kLinesPerSixteenBitSum); ++y) {
        addLine(lines + static_cast<std::size_t>(y) * stride, bytes, columnSums.data());
      }
      for (std::size_t c = 0; c < columnStart.size(); ++c) {
        const std::uint16_t* column = &columnSums[static_cast<std::size_t>(columnStart[c]) * Channels];
        for (int x = 0; x < columnCount[c]; ++x, column += Channels) {
          for (int channel = 0; channel < Channels; ++channel) sums[c * Channels + channel] += column[channel];
        }
      }
    }
  };
}

// Lines of 1-bit pixels counted up in 8-bit counters before these are emptied.
constexpr int kLinesPerByteCount = 255;

#if defined(__SSE2__)
// Lines counted up in 4-bit counters before these are added to the 8-bit ones.
constexpr int kLinesPerNibbleCount = 15;
static_assert(kLinesPerByteCount % kLinesPerNibbleCount == 0);

// Bits `Bit` and `Bit` + 4 of every byte of `in`, as 0 or 1 in the byte's two
// halves, added to the half-byte counters `set`.
template <int Bit>
void addBitPair(__m128i in, __m128i& set) {
  set = _mm_add_epi8(set, _mm_and_si128(_mm_srli_epi16(in, Bit), _mm_set1_epi8(0x11)));
}

// Counts the set pixels of the 128 columns held by bytes [at, at + 16) of the
// `rows` lines, one counter for each bit position of each byte; bytes whose
// `keep` lane is 0 count nothing. Each half of a byte counts one bit position
// over up to 15 lines, so a line costs four additions for its 128 pixels.
void countSetColumnsOf16(const std::uint8_t* lines, std::size_t stride, int rows, std::size_t at, __m128i keep,
                         std::uint32_t* counts) {
  const __m128i lowHalves = _mm_set1_epi8(0x0F);
  for (int first = 0; first < rows; first += kLinesPerByteCount) {
    __m128i set[8] = {};
    const int end = std::min(rows, first + kLinesPerByteCount);
    for (int group = first; group < end; group += kLinesPerNibbleCount) {
      __m128i pairs[4] = {};
      for (int y = group; y < std::min(end, group + kLinesPerNibbleCount); ++y) {
        const __m128i in = _mm_and_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines + static_cast<std::size_t>(y) * stride + at)), keep);
        addBitPair<0>(in, pairs[0]);
        addBitPair<1>(in, pairs[1]);
        addBitPair<2>(in, pairs[2]);
        addBitPair<3>(in, pairs[3]);
      }
      for (int bit = 0; bit < 4; ++bit) {
        set[bit] = _mm_add_epi8(set[bit], _mm_and_si128(pairs[bit], lowHalves));
        set[bit + 4] = _mm_add_epi8(set[bit + 4], _mm_and_si128(_mm_srli_epi16(pairs[bit], 4), lowHalves));
      }
    }
    for (int bit = 0; bit < 8; ++bit) {
      alignas(16) std::uint8_t lanes[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes), set[bit]);
      for (std::size_t lane = 0; lane < 16; ++lane) counts[(at + lane) * 8 + static_cast<std::size_t>(7 - bit)] += lanes[lane];
    }
  }
}
#endif

// Adds to `counts[x]`, for every pixel column x of the `rows` lines from `lines`
// whose first `bytes` bytes hold pixels, how many of its pixels are set. Where
// the processor has vector registers, sixteen bytes of a line go at a time; the
// last sixteen overlap those before them, which are masked off.
void countSetColumns(const std::uint8_t* lines, std::size_t stride, int rows, std::size_t bytes,
                     std::uint32_t* counts) {
#if defined(__SSE2__)
  if (bytes >= 16) {
    const __m128i all = _mm_set1_epi8(-1);
    std::size_t at = 0;
    for (; at + 16 <= bytes; at += 16) countSetColumnsOf16(lines, stride, rows, at, all, counts);
    if (at < bytes) {
      alignas(16) std::uint8_t keep[16] = {};
      std::fill(std::begin(keep) + static_cast<std::ptrdiff_t>(at - (bytes - 16)), std::end(keep), 0xFF);
      countSetColumnsOf16(lines, stride, rows, bytes - 16, _mm_load_si128(reinterpret_cast<const __m128i*>(keep)),
                          counts);
    }
    return;
  }
#endif
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* line = lines + static_cast<std::size_t>(y) * stride;
    for (std::size_t k = 0; k < bytes; ++k) {
      for (int bit = 0; bit < 8; ++bit) counts[k * 8 + static_cast<std::size_t>(7 - bit)] += (line[k] >> bit) & 1u;
    }
  }
}

// A box row of 1-bit pixels: the set pixels of each column are counted over the
// row's lines, then each box adds up its columns.
auto bitsCounted(std::size_t stride, int width) {
  const std::size_t bytes = (static_cast<std::size_t>(width) + 7) / 8;
  return [stride, bytes, columnCounts = std::vector<std::uint32_t>(bytes * 8)](
             const std::uint8_t* lines, int rows, const std::vector<int>& columnStart,
             const std::vector<int>& columnCount, std::vector<std::uint64_t>& sums) mutable {
    std::ranges::fill(columnCounts, 0);
    countSetColumns(lines, stride, rows, bytes, columnCounts.data());
    for (std::size_t c = 0; c < columnStart.size(); ++c) {
      const std::uint32_t* column = &columnCounts[static_cast<std::size_t>(columnStart[c])];
      std::uint64_t set = 0;
      for (int x = 0; x < columnCount[c]; ++x) set += column[x];
      sums[c] += set;
    }
  };
}

// One of the 37 grays 3, 10, ..., 255 of the fixed colour palette.
RGBTRIPLE paletteGray(std::uint64_t level) {
  const auto gray = static_cast<std::uint8_t>(level / 7 * 7 + 3);
  return RGBTRIPLE{gray, gray, gray};
}

RGBTRIPLE averageColour(const std::uint64_t* sums, std::uint64_t pixels) {
  return RGBTRIPLE{static_cast<std::uint8_t>(sums[0] / pixels), static_cast<std::uint8_t>(sums[1] / pixels),
                   static_cast<std::uint8_t>(sums[2] / pixels)};
}

RGBTRIPLE averageGray(const std::uint64_t* sums, std::uint64_t pixels) { return paletteGray(sums[0] / pixels); }

void addQuad(const RGBQUAD& quad, std::uint64_t* sums) {
  sums[0] += quad.rgbBlue;
  sums[1] += quad.rgbGreen;
  sums[2] += quad.rgbRed;
}

// The members of the shrink family, by how they read a pixel.
enum class Shrink { BlackWhite, Sixteen, Colour256, Gray256, TrueColour };

Shrink shrinkFor(std::int32_t colours, bool gray) {
  switch (colours) {
    case 2:
      return Shrink::BlackWhite;
    case 16:
      return Shrink::Sixteen;
    case 256:
      return gray ? Shrink::Gray256 : Shrink::Colour256;
    default:
      return Shrink::TrueColour;
  }
}

template <typename Lines>
void shrinkPage(Shrink kind, Lines& source, const PageShape& page, const RGBQUAD* palette, PictureSize picture,
                int left, int top, RGBTRIPLE* image) {
  switch (kind) {
    case Shrink::BlackWhite:
      return boxAverage<1>(
          source, page, picture, left, top, image, bitsCounted(page.stride, page.width),
          [](const std::uint64_t* sums, std::uint64_t pixels) { return paletteGray(sums[0] * 255 / pixels); });
    case Shrink::Sixteen:
      return boxAverage<3>(source, page, picture, left, top, image,
                           lineByLine<3>(page.stride,
                                         [palette](const std::uint8_t* line, int x0, int count, std::uint64_t* sums) {
                                           for (int x = x0; x < x0 + count; ++x) {
                                             const std::uint8_t byte = line[x / 2];
                                             addQuad(palette[x % 2 == 0 ? byte >> 4 : byte & 0x0F], sums);
                                           }
                                         }),
                           averageColour);
    case Shrink::Colour256:
      return boxAverage<3>(source, page, picture, left, top, image,
                           lineByLine<3>(page.stride,
                                         [palette](const std::uint8_t* line, int x0, int count, std::uint64_t* sums) {
                                           for (int x = x0; x < x0 + count; ++x) addQuad(palette[line[x]], sums);
                                         }),
                           averageColour);
    case Shrink::Gray256: {
      // The gray of each entry: on the usual ramp the byte itself, but files of
      // other tools order their gray palettes as they please.
      std::array<std::uint8_t, 256> level{};
      bool ramp = true;
      for (std::size_t i = 0; i < level.size(); ++i) {
        level[i] = palette[i].rgbRed;
        ramp = ramp && level[i] == i;
      }
      if (ramp) return boxAverage<1>(source, page, picture, left, top, image, bytesSummed<1>(page.stride, page.width), averageGray);
      return boxAverage<1>(source, page, picture, left, top, image,
                           lineByLine<1>(page.stride,
                                         [level](const std::uint8_t* line, int x0, int count, std::uint64_t* sums) {
                                           std::uint64_t sum = 0;
                                           for (int x = x0; x < x0 + count; ++x) sum += level[line[x]];
                                           sums[0] += sum;
                                         }),
                           averageGray);
    }
    case Shrink::TrueColour:
      return boxAverage<3>(source, page, picture, left, top, image, bytesSummed<3>(page.stride, page.width),
                           averageColour);
  }
}

int percentOfPieces(std::size_t done, std::size_t total) {
  return static_cast<int>(std::min<std::size_t>(95, done * 10 / total * 9 + 5));
}

}  // namespace

namespace {

PageShape shapeOf(const TBitmapFile& bitmap, int bytesPerLine) {
  return {static_cast<std::size_t>(bytesPerLine), bitmap.GetWidth(), bitmap.GetHeight(), bitmap.IsUpSideDown() == 0};
}

// The framed thumbnail of a page whose lines come from `source`; its size as
// height << 16 | width, or 0 when the frame cannot be drawn.
template <typename Lines>
std::int32_t framedThumbnail(Shrink kind, Lines& source, const PageShape& page, const RGBQUAD* palette,
                             RGBTRIPLE* image) {
  const PictureSize picture = fitThumbnail(page.width, page.height);
  if (!drawThumbnailFrame(picture, kFileFrameGray, image)) return 0;
  shrinkPage(kind, source, page, palette, picture, thumbnailLeft(picture.width), kThumbnailTop, image);
  return picture.height << 16 | picture.width;
}

void shrinkLoaded(Shrink kind, const std::uint8_t* bits, const PageShape& page, const RGBQUAD* palette,
                  PictureSize picture, int left, int top, RGBTRIPLE* image) {
  LoadedLines lines(bits, page.stride);
  shrinkPage(kind, lines, page, palette, picture, left, top, image);
}

}  // namespace

void TBitmapFile::ShrinkBW(int width, int height, int left, int top, RGBTRIPLE* image) {
  shrinkLoaded(Shrink::BlackWhite, m_pBits, shapeOf(*this, BytesPerLine()), m_pRGBQuad, {width, height}, left, top, image);
}

void TBitmapFile::Shrink16(int width, int height, int left, int top, RGBTRIPLE* image) {
  shrinkLoaded(Shrink::Sixteen, m_pBits, shapeOf(*this, BytesPerLine()), m_pRGBQuad, {width, height}, left, top, image);
}

void TBitmapFile::Shrink256Color(int width, int height, int left, int top, RGBTRIPLE* image) {
  shrinkLoaded(Shrink::Colour256, m_pBits, shapeOf(*this, BytesPerLine()), m_pRGBQuad, {width, height}, left, top,
               image);
}

void TBitmapFile::Shrink256gray(int width, int height, int left, int top, RGBTRIPLE* image) {
  shrinkLoaded(Shrink::Gray256, m_pBits, shapeOf(*this, BytesPerLine()), m_pRGBQuad, {width, height}, left, top, image);
}

void TBitmapFile::ShrinkTrueColor(int width, int height, int left, int top, RGBTRIPLE* image) {
  shrinkLoaded(Shrink::TrueColour, m_pBits, shapeOf(*this, BytesPerLine()), m_pRGBQuad, {width, height}, left, top,
               image);
}

std::int32_t TBitmapFile::CreateThumbNail(DeviceContext* /*dc*/, RGBTRIPLE* image) {
  if (!IsOpened() || !m_pBits || !image) return 0;
  const PageShape page = shapeOf(*this, BytesPerLine());
  LoadedLines lines(m_pBits, page.stride);
  return framedThumbnail(shrinkFor(GetColorNum(), IsGrayScale() == 1), lines, page, m_pRGBQuad, image);
}

// The pixels are read for the thumbnail alone, a box row at a time, and not kept.
std::int32_t TBitmapFile::GetThumbNail(DeviceContext* /*dc*/, RGBTRIPLE* image, int /*unused1*/, int /*unused2*/,
                                       HostWindow parent) try {
  if (!IsOpened() || !image) return 0;
  const platform::WaitCursor wait;
  const auto dialog = platform::ui().openProgressDialog(parent, false);
  dialog->setCaption(loadString(kCreateThumbnail));
  std::string text = formatString(kCreatingThumbnailFor, fileNameOf(m_Path));
  text.resize(text.size() - std::min<std::size_t>(4, text.size()));  // the name's extension
  dialog->setText(text);
  dialog->update(0);

  platform::File file;
  if (!file.open(m_Path, platform::File::Mode::Read)) return 0;
  dialog->update(2);
  file.seek(m_FileHeader.bfOffBits, platform::File::Seek::Begin);
  dialog->update(5);
  const PageShape page = shapeOf(*this, BytesPerLine());
  StreamedLines lines(file, page.stride, PixelBytesToLoad(),
                      [&dialog](std::size_t done, std::size_t total) { dialog->update(percentOfPieces(done, total)); });
  const std::int32_t size = framedThumbnail(shrinkFor(GetColorNum(), IsGrayScale() == 1), lines, page, m_pRGBQuad, image);
  dialog->update(95);
  dialog->update(100);
  return size;
} catch (...) {
  rethrowFileErrors();
  return 0;
}

namespace {

// The thumbnail of `page` from its document's thumbnail file; 0 when the file or
// the page's record is not there.
std::int32_t storedThumbnail(const std::string& page, RGBTRIPLE* image) {
  std::string folder = folderWithSeparator(page);
  if (!folder.empty()) folder.pop_back();
  ThumbnailFile thumbnails;
  if (!thumbnails.OpenFromDoc(folder.c_str())) return 0;
  const std::int32_t index = thumbnails.SearchByName(fileNameOf(page).c_str());
  if (index < 0 || !thumbnails.CopyImageData(index, image)) return 0;
  return thumbnails.GetImageHeight(index) << 16 | thumbnails.GetImageWidth(index);
}

}  // namespace

std::vector<std::uint8_t> TBitmapFile::DestinationHeader(const std::vector<std::uint8_t>& sourceHeader) const {
  if (!m_CoreHeader) return sourceHeader;
  // A converted core-header file is written with the plain headers.
  const int bits = m_pInfoHeader->biBitCount;
  const std::uint32_t paletteBytes = bits <= 8 ? 4u << bits : 0;
  const std::uint32_t newOffset = kFileHeaderSize + kInfoHeaderSize + paletteBytes;
  BITMAPFILEHEADER file = m_FileHeader;
  file.bfSize = m_FileHeader.bfSize - m_FileHeader.bfOffBits + newOffset;
  file.bfOffBits = newOffset;
  std::vector<std::uint8_t> header(newOffset);
  std::memcpy(header.data(), &file, sizeof file);
  std::memcpy(header.data() + kFileHeaderSize, m_pBitmapInfo, kInfoHeaderSize + paletteBytes);
  return header;
}

std::int32_t TBitmapFile::CopyBmpFile(DeviceContext* dc, RGBTRIPLE* image, int /*unused1*/, int /*unused2*/,
                                      const char* destination, HostWindow parent) try {
  if (!IsOpened() || !image || !destination) return 0;
  const auto dialog = platform::ui().openProgressDialog(parent, true);
  dialog->setCaption(loadString(kCopyFile));
  dialog->setText(formatString(kFileBeingCopied, fileNameOf(m_Path)));
  bool cancelled = !dialog->update(0);

  platform::File in;
  std::vector<std::uint8_t> sourceHeader(m_FileHeader.bfOffBits);
  // A copy onto the source itself would replace it by itself: refused as before.
  if (!in.open(m_Path, platform::File::Mode::Read) ||
      in.read(sourceHeader.data(), sourceHeader.size()) != sourceHeader.size() || sameFile(m_Path, destination)) {
    return 0;
  }
  platform::ReplacementFile copy(destination);
  if (!copy.open()) return 0;
  platform::File& out = copy.file();
  const std::vector<std::uint8_t> header = DestinationHeader(sourceHeader);
  out.write(header.data(), header.size());
  cancelled = !dialog->update(2) || cancelled;

  DropBitmapSection();
  if (!CreateBitmapSection()) return 0;
  in.seek(m_FileHeader.bfOffBits, platform::File::Seek::Begin);
  cancelled = !dialog->update(5) || cancelled;

  const std::size_t total = m_Bitmap->byteCount();
  for (std::size_t done = 0; done < total;) {
    if (cancelled) {
      // The copy made so far goes with `copy`; an existing destination stays.
      DropBitmapSection();
      return -1;
    }
    const std::size_t piece = std::min(total - done, kPixelPieceSize);
    in.readExactly(m_pBits + done, piece);
    out.write(m_pBits + done, piece);
    cancelled = !dialog->update(percentOfPieces(done, total));
    done += piece;
  }
  dialog->update(95);
  in.close();
  if (!copy.commit()) return 0;

  std::int32_t size = storedThumbnail(m_Path, image);
  if (size == 0) size = CreateThumbNail(dc, image);
  dialog->update(100);
  return size;
} catch (...) {
  rethrowFileErrors();
  return 0;
}
