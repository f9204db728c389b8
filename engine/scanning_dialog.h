#pragma once

// The scanning dialog's model: progress, the abort flag, and the growing picture
// of the page that becomes its thumbnail. Its window is a platform::ScanningView;
// input is only seen inside Update, which the scan pipeline calls after each block.

#include <cstdint>
#include <memory>
#include <vector>

#include "pelvane/pelvane.h"
#include "platform/ui.h"

namespace pelvane {

struct PictureSize {
  int width = 0;
  int height = 0;
};

// The image's aspect fitted into the room, the width rounded down to a multiple of 4.
PictureSize fitPicture(platform::PictureRoom room, int imageWidth, int imageHeight);

// One group of a box average along one axis: `count` source units from `start`.
struct BoxGroup {
  int start = 0;
  int count = 0;
};

// `source` units divided into `target` groups: each group has source / target
// members, one more whenever the running remainder passes `target`; group i starts
// at i * (source / target) + i * (source % target) / target. When there are fewer
// source units than groups, each group takes the one unit it starts on.
std::vector<BoxGroup> boxGroups(int source, int target);

// Box-averages a block of `lines` scan lines of `imageWidth` pixels in `scanMode`
// into `rows` 24-bit picture rows (in block order) described by `columns`.
void scaleBlockIntoRows(const std::uint8_t* block, int lines, int imageWidth, int scanMode,
                        const std::vector<BoxGroup>& columns, std::uint8_t* rows, int rowCount,
                        int pictureBytesPerRow);

class ScanningDialog {
 public:
  // Opens the dialog over `parent`: picture flag 0 shows nothing, 1 the full form
  // with the page picture, any other value the compact form. A `sheet` from 1 on
  // (the host's scan job counts its sheets) is named in the status text.
  ScanningDialog(int scanMode, HostWindow parent, int pictureFlag, int imageWidth, int imageHeight, int sheet = 0);
  ScanningDialog(const ScanningDialog&) = delete;
  ScanningDialog& operator=(const ScanningDialog&) = delete;
  ~ScanningDialog();

  // After each block: false once the user has asked to abort (it stays so).
  // `block` holds `lines` BMP lines, the block's last scanned line first.
  bool Update(int percent, int lines, const std::uint8_t* block);

  // The page picture's thumbnail into `image` (a ThumbnailImage): the answer of
  // DoCreateThumbNailFromDC, or 0 when no picture row exists.
  std::int32_t Thumbnail(RGBTRIPLE* image) const;

  PictureSize pictureSize() const { return picture_; }
  int rowsFilled() const { return rowsFilled_; }
  int pictureBytesPerRow() const { return bytesPerRow_; }
  const std::uint8_t* pictureRows() const { return pixels_.data(); }

 private:
  bool hasPicture() const { return pictureFlag_ == 1 && picture_.width > 0 && picture_.height > 0; }
  void addToPicture(int lines, const std::uint8_t* block);

  int scanMode_;
  int pictureFlag_;
  int imageWidth_;
  int imageHeight_;
  bool abort_ = false;
  int linesReceived_ = 0;
  PictureSize picture_;
  int bytesPerRow_ = 0;
  int rowsFilled_ = 0;
  std::vector<BoxGroup> columns_;
  std::vector<std::uint8_t> pixels_;  // picture rows, top row first, a spare and a scratch row after them
  std::unique_ptr<platform::ScanningView> view_;
};

}  // namespace pelvane
