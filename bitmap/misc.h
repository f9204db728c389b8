#pragma once

// The bitmap-file utilities: the exported free functions (declared in
// pelvane/pelvane.h) and the helpers the bitmap classes and transforms share.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "bitmap/bmp_geometry.h"
#include "pelvane/gdi.h"
#include "pelvane/pelvane.h"
#include "platform/file.h"
#include "platform/ui.h"

// The kind of an image file by its name.
enum IMAGETYPE : int {
  IMAGE_UNKNOWN = 0,
  IMAGE_BMP = 1,
  IMAGE_JPG = 2,
  IMAGE_AWD = 3,
};

namespace pelvane::bitmap {

inline constexpr int kFileHeaderSize = sizeof(BITMAPFILEHEADER);
inline constexpr int kInfoHeaderSize = sizeof(BITMAPINFOHEADER);
inline constexpr int kCoreHeaderSize = sizeof(BITMAPCOREHEADER);
inline constexpr int kMaxBytesPerLine = static_cast<int>(kLongestLine);
inline constexpr std::uint16_t kCoreSignature = 0x4843;  // "CH", also accepted by TBitmapFile
// Pixels are read into memory in pieces of at most this many bytes.
inline constexpr std::size_t kPixelPieceSize = 409'600;

// Palette entries a file of `bits` per pixel carries: 2, 16, 256, or 0 for 24 bits.
constexpr int paletteEntriesFor(int bits) {
  switch (bits) {
    case 1:
      return 2;
    case 4:
      return 16;
    case 8:
      return 256;
    default:
      return 0;
  }
}

// Bytes of a padded line without the 16-bit limit; 0 for an unsupported depth or
// a negative width.
std::int64_t bytesPerLine64(int bits, std::int64_t width);

// Called in a handler of every exception of an exported function: rethrows the
// framework's file exception, which reaches the host as the interface promises,
// and drops anything else (running out of memory above all), after which the
// function answers as failed.
inline void rethrowFileErrors() {
  try {
    throw;
  } catch (const platform::FileException&) {
    throw;
  } catch (...) {
  }
}

// Runs the work of an exported function so that only the framework's file
// exception reaches the host; anything else gives `refused`.
template <typename Result, typename Work>
Result onlyFileErrorsEscape(Result refused, Work&& work) {
  try {
    return work();
  } catch (...) {
    rethrowFileErrors();
    return refused;
  }
}

// An empty page file as WriteNullBMP makes it: its headers and palette, and its
// full length reserved on the disk, so the blocks written into it later cannot
// run out of space. Splits WriteNullBMP so a page can be made in a file opened
// elsewhere (the scan's replacement file).
class NullBmp {
 public:
  // 1 ready; 0 a size the headers cannot express, or less room on the file system
  // of `destination` than the page and its allowance; -1 no memory for the headers.
  short prepare(const std::filesystem::path& destination, int bits, int dpi, int width, int height);
  // Writes the headers at the start of `out` and reserves the full length; false
  // when there is no room for it.
  bool writeInto(platform::File& out) const;

 private:
  std::unique_ptr<std::uint8_t[]> header_;
  std::uint32_t headerSize_ = 0;
  std::uint32_t fileSize_ = 0;
};

// ThuncateBitmapFile on an open file.
int truncateBitmap(platform::File& bmp, int lines, unsigned char* scratch, int scratchSize);

// The message box of these functions: text, OK button, the application's caption.
void showBitmapMessage(std::string_view text);

// True when the file system that holds `path` has at least `bytes` free for this user.
bool hasFreeSpaceOn(const std::filesystem::path& path, std::uint64_t bytes);

// Path pieces: '/' and '\' both separate.
std::string folderWithSeparator(std::string_view path);  // "" when there is no separator
std::string fileNameOf(std::string_view path);

// True when both paths name the same existing file.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// The framed 100 x 100 thumbnail: picture size, margins, frame and shadow.
inline constexpr int kThumbnailMaxSide = 88;
inline constexpr int kThumbnailTop = 5;
inline constexpr COLORREF kWhite = rgbColor(255, 255, 255);
inline constexpr COLORREF kShadowGray = rgbColor(127, 127, 127);
inline constexpr COLORREF kFileFrameGray = rgbColor(196, 196, 196);
inline constexpr COLORREF kScreenFrameColour = rgbColor(195, 196, 195);

struct PictureSize {
  int width;
  int height;
};

// Both sides kept when neither passes 88; otherwise the longer side becomes 88
// and the shorter is scaled to match (at least 1).
PictureSize fitThumbnail(int width, int height);
// Left margin of a picture `width` wide: centred in 98 columns, at least 5.
constexpr int thumbnailLeft(int width) { return (98 - width) / 2 < 5 ? 5 : (98 - width) / 2; }

// Fills `image` (a ThumbnailImage) with white, the frame in `frameColour` and the
// gray shadow around a picture of `size`, drawn on a memory context; false when
// the canvas cannot be made.
bool drawThumbnailFrame(PictureSize size, COLORREF frameColour, RGBTRIPLE* image);

// Running box sizes of the thumbnail's box averaging: `span` source units over
// `parts` output units; the sizes are span / parts, one larger whenever the
// accumulated remainder passes `parts`. The accumulator is never reset.
class BoxStepper {
 public:
  BoxStepper(int span, int parts) : base_(span / parts), remainder_(span % parts), parts_(parts) {}
  int next() {
    accumulator_ += remainder_;
    if (accumulator_ > parts_) {
      accumulator_ -= parts_;
      return base_ + 1;
    }
    return base_;
  }

 private:
  int base_;
  int remainder_;
  int parts_;
  int accumulator_ = 0;
};

// Where box `index` of `parts` over `span` source units starts.
constexpr int boxStart(int index, int span, int parts) {
  return static_cast<int>(static_cast<std::int64_t>(index) * span / parts);
}

}  // namespace pelvane::bitmap
