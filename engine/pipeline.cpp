#include "engine/pipeline.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>

#include "bitmap/misc.h"
#include "engine/scanning_dialog.h"
#include "engine/settings.h"
#include "platform/file.h"
#include "platform/replacement_file.h"
#include "platform/ui.h"

namespace pelvane {

namespace {

constexpr std::string_view kUnknownScanMode = "error scanbmpfile() 01";

// Keeps the host window disabled while the page is scanned.
class DisabledWindow {
 public:
  explicit DisabledWindow(HostWindow window) : window_(window) { platform::ui().enableWindow(window_, false); }
  ~DisabledWindow() { platform::ui().enableWindow(window_, true); }
  DisabledWindow(const DisabledWindow&) = delete;
  DisabledWindow& operator=(const DisabledWindow&) = delete;

 private:
  HostWindow window_;
};

// The working values of one page after the driver has started it.
class PageRun {
 public:
  PageRun(const DriverTable& driver, HostWindow window, const char* fileName, RGBTRIPLE* thumbnail,
          const ScanSettings& settings, short chunked)
      : driver_(driver), window_(window), fileName_(fileName), thumbnail_(thumbnail), settings_(settings),
        chunked_(chunked) {}

  std::int32_t run(int width, int height);

 private:
  std::int32_t createFile(int bits);
  void readBlocks(ScanningDialog& dialog);
  bool writeBlock(int lines);
  void finishPage(ScanningDialog& dialog);
  void putPageInPlace();

  const DriverTable& driver_;
  HostWindow window_;
  const char* fileName_;
  RGBTRIPLE* thumbnail_;
  const ScanSettings& settings_;
  short chunked_;

  int width_ = 0;
  int height_ = 0;
  int bytesPerLine_ = 0;
  BlockPlan plan_;
  int linesWritten_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;
  // The page is written beside its name and takes its place only when whole;
  // until then an older file of that name stays as it was.
  std::unique_ptr<platform::ReplacementFile> page_;
  std::int32_t result_ = SR_OK;
};

std::int32_t PageRun::run(int width, int height) {
  width_ = width;
  height_ = height;
  if (width_ <= 0 || height_ <= 0) return SR_SCANNER_ERROR;
  if (driver_.isPaperOn() == 0) return SR_NO_PAPER;
  const int bits = bitsPerPixelOfMode(settings_.scanMode);
  if (bits == 0) {
    // No depth to write the page with: nothing is created.
    showCodingError(kUnknownScanMode);
    return SR_SCANNER_ERROR;
  }
  if (const std::int32_t created = createFile(bits); created != SR_OK) return created;

  bytesPerLine_ = GetBMPBytesPerLine(bits, width_);
  plan_ = planBlocks(height_, bytesPerLine_, chunked_);
  if (plan_.linesPerBlock < 1) return SR_SCANNER_ERROR;
  buffer_.reset(new (std::nothrow) std::uint8_t[plan_.blockBytes]());
  if (!buffer_) return SR_OUT_OF_MEMORY;

  {
    // The host window is enabled again before the dialog goes.
    std::optional<ScanningDialog> dialog;
    DisabledWindow disabled(window_);
    dialog.emplace(settings_.scanMode, window_, chunked_, width_, height_, theApp().sheetOfJob);
    readBlocks(*dialog);
    finishPage(*dialog);
  }
  return result_;
}

std::int32_t PageRun::createFile(int bits) {
  bitmap::NullBmp empty;
  const short prepared = empty.prepare(fileName_, bits, settings_.resolution, width_, height_);
  if (prepared < 0) return SR_OUT_OF_MEMORY;
  if (prepared == 0) return SR_DISK_ERROR;
  page_ = std::make_unique<platform::ReplacementFile>(fileName_);
  try {
    return page_->open() && empty.writeInto(page_->file()) ? SR_OK : SR_DISK_ERROR;
  } catch (const platform::FileException&) {
    return SR_DISK_ERROR;
  }
}

void PageRun::readBlocks(ScanningDialog& dialog) {
  while (linesWritten_ < height_) {
    const int asked = std::min(plan_.linesPerBlock, height_ - linesWritten_);
    const short answer = driver_.getImageBlock(buffer_.get(), asked, &settings_, width_, height_);
    if (answer == Q480X_BLOCK_PAGE_ENDED) {
      dialog.Update(100, 0, buffer_.get());
      return;
    }
    if (answer <= 0) {
      result_ = MapDriverError(answer);
      return;
    }
    // The buffer holds no more than the lines asked for.
    const int lines = std::min<int>(answer, asked);
    if (!writeBlock(lines)) return;
    if (lines < asked) {
      dialog.Update(100, lines, buffer_.get());
      return;
    }
    const int percent = static_cast<int>(static_cast<std::int64_t>(linesWritten_) * 100 / height_);
    if (!dialog.Update(percent, lines, buffer_.get())) {
      result_ = SR_ABORTED;
      return;
    }
  }
}

// Each block ends where the previous one began, counting from the end of the file.
bool PageRun::writeBlock(int lines) {
  linesWritten_ += lines;
  try {
    platform::File& file = page_->file();
    file.seek(-static_cast<std::int64_t>(linesWritten_) * bytesPerLine_, platform::File::Seek::End);
    file.write(buffer_.get(), static_cast<std::size_t>(lines) * bytesPerLine_);
  } catch (const platform::FileException&) {
    result_ = SR_DISK_ERROR;
    return false;
  }
  return true;
}

void PageRun::finishPage(ScanningDialog& dialog) {
  if (result_ == SR_OK && linesWritten_ < kMinimumPageLines) result_ = SR_FEED_ERROR;
  if (driver_.feedPage() == 0 && result_ == SR_OK) result_ = SR_PAPER_JAM;
  if (result_ == SR_OK && linesWritten_ < height_) {
    try {
      bitmap::truncateBitmap(page_->file(), linesWritten_, buffer_.get(), static_cast<int>(plan_.blockBytes));
    } catch (const platform::FileException&) {
      result_ = SR_DISK_ERROR;
    }
  }
  if (result_ == SR_OK && thumbnail_) result_ = dialog.Thumbnail(thumbnail_);
  buffer_.reset();
  if (scanSucceeded(result_)) putPageInPlace();
}

// The whole page, on the disk, replaces the file of its name.
void PageRun::putPageInPlace() {
  try {
    if (!page_->commit()) result_ = SR_DISK_ERROR;
  } catch (const platform::FileException&) {
    result_ = SR_DISK_ERROR;
  }
}

std::int32_t startResult(int answer) {
  if (answer == 0 || answer == -1) return SR_NOT_CONNECTED;
  if (answer == -SR_OUT_OF_MEMORY) return SR_OUT_OF_MEMORY;
  return SR_OK;
}

}  // namespace

int bitsPerPixelOfMode(int scanMode) {
  switch (scanMode) {
    case kModeGray: return 8;
    case kModeBlackWhite:
    case kModeHalftone: return 1;
    case kModeTrueColour: return 24;
    default: return 0;
  }
}

std::int32_t ScanPageToFile(HostWindow window, const char* fileName, RGBTRIPLE* thumbnail,
                            const ScanSettings& settings, short chunked) {
  const DriverTable& driver = theApp().driver;
  // A resolution the driver would replace by another is refused before the driver
  // or the disk is touched, so a page's header never names a resolution it was not
  // scanned at.
  if (!resolutionInRange(settings.resolution, maximumResolution(driver))) return SR_SCANNER_ERROR;
  int width = 0, height = 0;
  std::int32_t result = startResult(driver.startScanPage(&settings, &width, &height));
  if (result == SR_OK) {
    if (width == 0 || height == 0) {
      width = areaWidthPixels(settings);
      height = areaHeightLines(settings);
    }
    result = PageRun(driver, window, fileName, thumbnail, settings, chunked).run(width, height);
  }
  driver.endScanPage();
  return result;
}

}  // namespace pelvane
