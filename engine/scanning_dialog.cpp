/*
 * Builds the live picture of a page while it is scanned and turns it into a thumbnail. The
 * constructor fits a 24-bit picture into the room the view offers, divides the image width into
 * column groups once, and opens the view. Each Update polls for an abort request, sets the percent
 * and, for the full form, has addToPicture box-average the new block into the rows it has earned,
 * flip them top-first and show the filled rows. Thumbnail paints those rows into a bitmap for
 * DoCreateThumbNailFromDC.
 */
#include "engine/scanning_dialog.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "resources/strings.h"
#include "pelvane/gdi.h"

namespace pelvane {

namespace {

constexpr int kPictureBits = 24;
constexpr int kPicturePixelsPerMetre = 100;
constexpr int kExtraPictureRows = 2;  // a spare row and a scratch row

platform::ScanningForm formOf(int pictureFlag) {
  switch (pictureFlag) {
    case 0: return platform::ScanningForm::Hidden;
    case 1: return platform::ScanningForm::Full;
    default: return platform::ScanningForm::Compact;
  }
}

// Sums are 64-bit, so a group's total of count × 255 per channel stays exact until the division.
struct ColourSum {
  std::uint64_t blue = 0, green = 0, red = 0;

  void addGray(unsigned value) {
    blue += value;
    green += value;
    red += value;
  }
};

// Adds the pixels [first, first + count) of one scan line to `sum`.
void addLinePixels(const std::uint8_t* line, int scanMode, int first, int count, ColourSum& sum) {
  // Mode 4 reads three bytes per pixel in blue, green, red order, mode 1 one byte, and any other
  // mode one bit, the highest first: pixel 10 is bit 5 of byte 1, a set bit counting as 255.
  for (int x = first; x < first + count; ++x) {
    switch (scanMode) {
      case 4: {
        const std::uint8_t* pixel = line + 3 * x;
        sum.blue += pixel[0];
        sum.green += pixel[1];
        sum.red += pixel[2];
        break;
      }
      case 1:
        sum.addGray(line[x]);
        break;
      default:
        sum.addGray((line[x / 8] >> (7 - x % 8)) & 1 ? 255u : 0u);
        break;
    }
  }
}

// Any mode but 4 and 1 counts as 1 bit, as in the default branch of addLinePixels.
int bitsOf(int scanMode) { return scanMode == 4 ? 24 : scanMode == 1 ? 8 : 1; }

// "Sheet 3 ...": the status text naming the sheet of the host's job.
std::string sheetText(int sheet) {
  // The loaded text is the format for the sheet number; output past 63 characters is cut.
  char text[64];
  std::snprintf(text, sizeof text, std::string(loadString(kScanningSheetText)).c_str(), sheet);
  return text;
}

void reverseRows(std::uint8_t* first, int rows, int bytesPerRow, std::uint8_t* scratch) {
  // Rows are swapped in pairs from both ends through scratch; with an odd count the middle row
  // stays.
  for (int top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
    std::uint8_t* a = first + static_cast<std::ptrdiff_t>(top) * bytesPerRow;
    std::uint8_t* b = first + static_cast<std::ptrdiff_t>(bottom) * bytesPerRow;
    std::copy_n(a, bytesPerRow, scratch);
    std::copy_n(b, bytesPerRow, a);
    std::copy_n(scratch, bytesPerRow, b);
  }
}

}  // namespace

PictureSize fitPicture(platform::PictureRoom room, int imageWidth, int imageHeight) {
  if (imageWidth <= 0 || imageHeight <= 0) return {};
  const std::int64_t roomWidth = room.width, roomHeight = room.height;
  PictureSize size;
  // Aspects are compared by cross-multiplying in 64 bits: room 200×100 and image 850×1100 give
  // 220000 against 85000, so the height fills and the width is 100 × 850 / 1100 = 77, rounded down
  // to 76.
  if (roomWidth * imageHeight < roomHeight * imageWidth) {
    size.width = room.width;
    size.height = static_cast<int>(roomWidth * imageHeight / imageWidth);
  } else {
    size.height = room.height;
    size.width = static_cast<int>(roomHeight * imageWidth / imageHeight);
  }
  size.width -= size.width % 4;
  return size;
}

std::vector<BoxGroup> boxGroups(int source, int target) {
  std::vector<BoxGroup> groups;
  if (source <= 0 || target <= 0) return groups;
  groups.reserve(static_cast<std::size_t>(target));
  const int quotient = source / target, remainder = source % target;
  int total = 0;
  // For source 3 and target 5 the groups start at 0, 0, 1, 1, 2, each one unit long.
  for (int i = 0; i < target; ++i) {
    total += remainder;
    int count = quotient;
    if (total > target) {
      ++count;
      total -= target;
    }
    const int start = static_cast<int>(static_cast<std::int64_t>(i) * quotient +
                                       static_cast<std::int64_t>(i) * remainder / target);
    // Enlarging: a group without members takes the unit it starts on.
    groups.push_back({std::min(start, source - 1), std::max(count, 1)});
  }
  return groups;
}

// Each picture row averages a group of the block's lines, found by boxGroups over lines and
// rowCount, with each column group of pixels; the truncated means are written blue, green, red.
void scaleBlockIntoRows(const std::uint8_t* block, int lines, int imageWidth, int scanMode,
                        const std::vector<BoxGroup>& columns, std::uint8_t* rows, int rowCount,
                        int pictureBytesPerRow) {
  const int lineBytes = GetBMPBytesPerLine(bitsOf(scanMode), imageWidth);
  const std::vector<BoxGroup> rowGroups = boxGroups(lines, rowCount);
  for (int r = 0; r < rowCount; ++r) {
    const BoxGroup rowGroup = rowGroups[static_cast<std::size_t>(r)];
    std::uint8_t* out = rows + static_cast<std::ptrdiff_t>(r) * pictureBytesPerRow;
    for (const BoxGroup& column : columns) {
      ColourSum sum;
      for (int y = rowGroup.start; y < rowGroup.start + rowGroup.count; ++y)
        addLinePixels(block + static_cast<std::ptrdiff_t>(y) * lineBytes, scanMode, column.start, column.count, sum);
      const std::uint64_t members = static_cast<std::uint64_t>(rowGroup.count) * column.count;
      *out++ = static_cast<std::uint8_t>(sum.blue / members);
      *out++ = static_cast<std::uint8_t>(sum.green / members);
      *out++ = static_cast<std::uint8_t>(sum.red / members);
    }
  }
}

ScanningDialog::ScanningDialog(int scanMode, HostWindow parent, int pictureFlag, int imageWidth, int imageHeight,
                               int sheet)
    : scanMode_(scanMode), pictureFlag_(pictureFlag), imageWidth_(imageWidth), imageHeight_(imageHeight) {
  platform::Ui& ui = platform::ui();
  // Only the full form keeps a picture; otherwise picture_ stays 0×0 and hasPicture is false.
  if (pictureFlag_ == 1) {
    picture_ = fitPicture(ui.scanningPictureRoom(), imageWidth_, imageHeight_);
    bytesPerRow_ = GetBMPBytesPerLine(kPictureBits, picture_.width);
    pixels_.assign(static_cast<std::size_t>(picture_.height + kExtraPictureRows) * bytesPerRow_, 0);
    columns_ = boxGroups(imageWidth_, picture_.width);
  }
  view_ = ui.openScanningView(parent, formOf(pictureFlag_));
  if (sheet > 0) view_->setStatusText(sheetText(sheet));
}

ScanningDialog::~ScanningDialog() = default;

bool ScanningDialog::Update(int percent, int lines, const std::uint8_t* block) {
  // The view is pumped before the flag is read, so a request made during the last block is
  // answered by this call; afterwards each call only shows the abort text.
  if (view_->pumpAbortRequested()) abort_ = true;
  if (abort_) {
    view_->setStatusText(loadString(kAbortScanningText));
    return false;
  }
  view_->setPercent(percent);
  // The page-ended call passes 0 lines and only moves the percent.
  if (pictureFlag_ == 1 && lines > 0) addToPicture(lines, block);
  return true;
}

void ScanningDialog::addToPicture(int lines, const std::uint8_t* block) {
  linesReceived_ += lines;
  if (!hasPicture()) return;
  // Rows due follow the lines received: with 1100 image lines and 100 picture rows, 330 lines make
  // 30 due, and with 18 filled this block is averaged into 12. A block that earns no row still
  // counts toward later ones, though its pixels are not averaged in.
  const std::int64_t due = static_cast<std::int64_t>(linesReceived_) * picture_.height / imageHeight_;
  const int newRows = static_cast<int>(std::min<std::int64_t>(due, picture_.height)) - rowsFilled_;
  if (newRows <= 0) return;
  std::uint8_t* first = pixels_.data() + static_cast<std::ptrdiff_t>(rowsFilled_) * bytesPerRow_;
  scaleBlockIntoRows(block, lines, imageWidth_, scanMode_, columns_, first, newRows, bytesPerRow_);
  // The block arrives last scanned line first; the picture is kept top row first.
  std::uint8_t* scratch = pixels_.data() + static_cast<std::ptrdiff_t>(picture_.height + 1) * bytesPerRow_;
  reverseRows(first, newRows, bytesPerRow_, scratch);
  rowsFilled_ += newRows;
  view_->showPicture(pixels_.data(), picture_.width, picture_.height, bytesPerRow_, rowsFilled_);
}

std::int32_t ScanningDialog::Thumbnail(RGBTRIPLE* image) const {
  if (rowsFilled_ == 0) return 0;
  Bitmap bitmap;
  if (!bitmap.createRgb(picture_.width, picture_.height)) return 0;
  DeviceContext context(&bitmap);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = picture_.width;
  // A negative height makes the bitmap top-down, the order pixels_ keeps.
  info.bmiHeader.biHeight = -picture_.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = kPictureBits;
  info.bmiHeader.biXPelsPerMeter = kPicturePixelsPerMetre;
  info.bmiHeader.biYPelsPerMeter = kPicturePixelsPerMetre;
  context.stretchDIBits(0, 0, picture_.width, picture_.height, 0, 0, picture_.width, picture_.height,
                        pixels_.data(), info);
  // A picture of one row would give the thumbnail an empty area; it gets that row.
  const int bottom = std::max(rowsFilled_ - 1, 1);
  // Only filled rows enter the thumbnail: 30 filled rows give a rectangle down to row 29.
  return DoCreateThumbNailFromDC(&context, 0, 0, picture_.width - 1, bottom, image, scanMode_);
}

}  // namespace pelvane
