// TBitmapFile: the framed thumbnail of a page (the shrink family), GetThumbNail
// and CopyBmpFile with their progress dialogs.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "bitmap/misc.h"
#include "bitmap/strings.h"
#include "pelvane/TBitmapFile.h"
#include "pelvane/ThumbnailFile.h"
#include "platform/file.h"
#include "platform/replacement_file.h"

using namespace pelvane::bitmap;

namespace {

// The loaded pixels as the shrink family sees them.
struct ShrinkSource {
  const std::uint8_t* bits;
  int stride;
  int width;
  int height;  // positive
  bool topDown;
};

// Box-averages `source` into the picture area of `image`. For each box,
// `accumulate(line, x0, count, sums)` adds `count` pixels of one line starting at
// column x0 into `Channels` sums, and `output(sums, pixels)` makes the colour.
// Line 0 of the source is the bottom of the page unless the file is top-down.
template <int Channels, typename Accumulate, typename Output>
void boxAverage(const ShrinkSource& source, PictureSize picture, int left, int top, RGBTRIPLE* image,
                Accumulate accumulate, Output output) {
  BoxStepper rowSteps(source.height, picture.height);
  BoxStepper columnSteps(source.width, picture.width);
  const auto columns = static_cast<std::size_t>(picture.width);
  std::vector<int> columnStart(columns);
  std::vector<int> columnCount(columns);
  std::vector<std::uint64_t> sums(columns * Channels);
  for (int r = 0; r < picture.height; ++r) {
    const int rows = rowSteps.next();
    const int firstLine = boxStart(r, source.height, picture.height);
    for (std::size_t c = 0; c < columns; ++c) {
      columnCount[c] = columnSteps.next();
      columnStart[c] = boxStart(static_cast<int>(c), source.width, picture.width);
    }
    std::ranges::fill(sums, 0);
    for (int y = firstLine; y < firstLine + rows; ++y) {
      const std::uint8_t* line = source.bits + static_cast<std::ptrdiff_t>(y) * source.stride;
      for (std::size_t c = 0; c < columns; ++c) accumulate(line, columnStart[c], columnCount[c], &sums[c * Channels]);
    }
    const int imageRow = source.topDown ? top + r : top + picture.height - 1 - r;
    RGBTRIPLE* out = image + imageRow * kThumbnailSide + left;
    for (std::size_t c = 0; c < columns; ++c) {
      out[c] = output(&sums[c * Channels], static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columnCount[c]));
    }
  }
}

// Counts the 1 bits of pixels x0 to x0 + count - 1 of a 1-bit line, a byte at a time.
int countSetPixels(const std::uint8_t* line, int x0, int count) {
  const int first = x0 / 8;
  const int last = (x0 + count - 1) / 8;
  const auto head = static_cast<std::uint8_t>(0xFF >> (x0 % 8));
  const auto tail = static_cast<std::uint8_t>(0xFF << (7 - (x0 + count - 1) % 8));
  if (first == last) return std::popcount(static_cast<std::uint8_t>(line[first] & head & tail));
  int set = std::popcount(static_cast<std::uint8_t>(line[first] & head)) +
            std::popcount(static_cast<std::uint8_t>(line[last] & tail));
  for (int byte = first + 1; byte < last; ++byte) set += std::popcount(line[byte]);
  return set;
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

void addQuad(const RGBQUAD& quad, std::uint64_t* sums) {
  sums[0] += quad.rgbBlue;
  sums[1] += quad.rgbGreen;
  sums[2] += quad.rgbRed;
}

int percentOfPieces(std::size_t done, std::size_t total) {
  return static_cast<int>(std::min<std::size_t>(95, done * 10 / total * 9 + 5));
}

}  // namespace

void TBitmapFile::ShrinkBW(int width, int height, int left, int top, RGBTRIPLE* image) {
  const ShrinkSource source{m_pBits, BytesPerLine(), GetWidth(), GetHeight(), !IsUpSideDown()};
  boxAverage<1>(
      source, {width, height}, left, top, image,
      [](const std::uint8_t* line, int x0, int count, std::uint64_t* sums) {
        sums[0] += static_cast<std::uint64_t>(countSetPixels(line, x0, count));
      },
      [](const std::uint64_t* sums, std::uint64_t pixels) { return paletteGray(sums[0] * 255 / pixels); });
}

void TBitmapFile::Shrink16(int width, int height, int left, int top, RGBTRIPLE* image) {
  const ShrinkSource source{m_pBits, BytesPerLine(), GetWidth(), GetHeight(), !IsUpSideDown()};
  const RGBQUAD* palette = m_pRGBQuad;
  boxAverage<3>(
      source, {width, height}, left, top, image,
      [palette](const std::uint8_t* line, int x0, int count, std::uint64_t* sums) {
        for (int x = x0; x < x0 + count; ++x) {
          const std::uint8_t byte = line[x / 2];
          addQuad(palette[x % 2 == 0 ? byte >> 4 : byte & 0x0F], sums);
        }
      },
      averageColour);
}

void TBitmapFile::Shrink256Color(int width, int height, int left, int top, RGBTRIPLE* image) {
  const ShrinkSource source{m_pBits, BytesPerLine(), GetWidth(), GetHeight(), !IsUpSideDown()};
  const RGBQUAD* palette = m_pRGBQuad;
  boxAverage<3>(
      source, {width, height}, left, top, image,
      [palette](const std::uint8_t* line, int x0, int count, std::uint64_t* sums) {
        for (int x = x0; x < x0 + count; ++x) addQuad(palette[line[x]], sums);
      },
      averageColour);
}

void TBitmapFile::Shrink256gray(int width, int height, int left, int top, RGBTRIPLE* image) {
  const ShrinkSource source{m_pBits, BytesPerLine(), GetWidth(), GetHeight(), !IsUpSideDown()};
  // The gray of each entry: on the usual ramp the byte itself, but files of other
  // tools order their gray palettes as they please.
  std::array<std::uint8_t, 256> level{};
  for (std::size_t i = 0; i < level.size(); ++i) level[i] = m_pRGBQuad[i].rgbRed;
  boxAverage<1>(
      source, {width, height}, left, top, image,
      [&level](const std::uint8_t* line, int x0, int count, std::uint64_t* sums) {
        std::uint64_t sum = 0;
        for (int x = x0; x < x0 + count; ++x) sum += level[line[x]];
        sums[0] += sum;
      },
      [](const std::uint64_t* sums, std::uint64_t pixels) { return paletteGray(sums[0] / pixels); });
}

void TBitmapFile::ShrinkTrueColor(int width, int height, int left, int top, RGBTRIPLE* image) {
  const ShrinkSource source{m_pBits, BytesPerLine(), GetWidth(), GetHeight(), !IsUpSideDown()};
  boxAverage<3>(
      source, {width, height}, left, top, image,
      [](const std::uint8_t* line, int x0, int count, std::uint64_t* sums) {
        std::uint64_t blue = 0;
        std::uint64_t green = 0;
        std::uint64_t red = 0;
        for (const std::uint8_t* p = line + 3 * x0; p < line + 3 * (x0 + count); p += 3) {
          blue += p[0];
          green += p[1];
          red += p[2];
        }
        sums[0] += blue;
        sums[1] += green;
        sums[2] += red;
      },
      averageColour);
}

std::int32_t TBitmapFile::CreateThumbNail(DeviceContext* /*dc*/, RGBTRIPLE* image) {
  if (!IsOpened() || !m_pBits || !image) return 0;
  const PictureSize picture = fitThumbnail(GetWidth(), GetHeight());
  if (!drawThumbnailFrame(picture, kFileFrameGray, image)) return 0;
  const int left = thumbnailLeft(picture.width);
  switch (GetColorNum()) {
    case 2:
      ShrinkBW(picture.width, picture.height, left, kThumbnailTop, image);
      break;
    case 16:
      Shrink16(picture.width, picture.height, left, kThumbnailTop, image);
      break;
    case 256:
      if (IsGrayScale()) {
        Shrink256gray(picture.width, picture.height, left, kThumbnailTop, image);
      } else {
        Shrink256Color(picture.width, picture.height, left, kThumbnailTop, image);
      }
      break;
    default:
      ShrinkTrueColor(picture.width, picture.height, left, kThumbnailTop, image);
  }
  return picture.height << 16 | picture.width;
}

std::int32_t TBitmapFile::GetThumbNail(DeviceContext* dc, RGBTRIPLE* image, int /*unused1*/, int /*unused2*/,
                                       HostWindow parent) {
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
  DropBitmapSection();
  if (!CreateBitmapSection()) return 0;
  dialog->update(5);
  LoadPixels(file, [&dialog](std::size_t done, std::size_t total) { dialog->update(percentOfPieces(done, total)); });
  dialog->update(95);
  file.close();
  const std::int32_t size = CreateThumbNail(dc, image);
  dialog->update(100);
  return size;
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
                                      const char* destination, HostWindow parent) {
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
}
