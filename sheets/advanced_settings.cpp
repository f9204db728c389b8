/*
 * Builds what the Advanced Settings dialog shows from the driver table and the six values handed
 * in, and turns the dialog's choices back into those six values. The constructor fills everything
 * in a fixed order: halftone names, paper material names, the two capability flags, the attached
 * paper sources, then the sample picture. The selection getters map stored values to list indices,
 * and accept maps the indices back. The preview stretches the sample picture into a new RGB bitmap
 * and thresholds it with the driver's matrix for the chosen pattern, or with a flat 2 x 2
 * fallback.
 */
#include "sheets/advanced_settings.h"

#include <algorithm>
#include <cstddef>

#include "resources/strings.h"

namespace pelvane {

namespace {

// Paper sources in list order after "Normal": the source code, its text and whether
// the driver reports the accessory attached.
struct PaperSourceEntry {
  std::int16_t code;
  int text;
  // Called on driver_ through the pointer; a nonzero answer puts the source in the list.
  int (DriverTable::*attached)() const;
};

// String id of list entry 0, which readPaperSources pairs with source code 0.
constexpr int kNormalSource = 2329;
// A source whose attached() answers 0 is skipped, so list indices and codes differ: with only the
// slide and transA4 attached the codes are {0, 2, 4}.
constexpr std::array<PaperSourceEntry, 4> kAccessorySources{{
    {1, 2322, &DriverTable::adfAttached},
    {2, 2324, &DriverTable::slideAttached},
    {3, 2327, &DriverTable::transA5Attached},
    {4, 2323, &DriverTable::transA4Attached},
}};

// The single halftone entry when the driver lists no patterns; kRegularText is paper material
// entry 0.
constexpr int kNoneText = 2321;
constexpr int kRegularText = 2326;

// Room for the driver's name lists and threshold matrices: larger than any it writes.
constexpr std::size_t kNameListSize = 260;
// Zero-filled buffer handed to getPatternData; a pattern whose width times height exceeds it is
// refused.
constexpr std::size_t kMatrixSize = 256;

constexpr auto kAdvancedHelp = std::to_array<HelpEntry>({
    {1, 17003},     {2, 17002},     {1007, 78012},  {1012, 78012},  {1071, 78012},  {1072, 78012},
    {1016, 17054},  {1038, 17054},  {1062, 17054},  {1064, 17054},  {1065, 17054},  {1017, 78013},
    {1053, 78013},  {1067, 78013},  {1024, 19064},  {1073, 19064},  {1074, 19064},  {1079, 19064},
    {1080, 19064},  {1076, 78014},  {1077, 78014},  {1078, 78014},
});

}  // namespace

// Every level is 128, so a pixel turns white only when its compared byte is above 128.
ThresholdMatrix fallbackMatrix() { return {2, 2, std::vector<std::uint8_t>(4, 128)}; }

void applyThreshold(Bitmap& picture, const ThresholdMatrix& matrix) {
  for (int y = 0; y < picture.height(); ++y) {
    std::uint8_t* pixel = picture.scanLine(y);
    // The matrix row repeats down the picture: with height 2 and width 2, row y = 5 reads
    // levels[2] and levels[3]. Needs width and height of at least 1, which fallbackMatrix and
    // patternMatrix give.
    const std::uint8_t* levels = matrix.levels.data() + static_cast<std::size_t>(y % matrix.height) * matrix.width;
    for (int x = 0; x < picture.width(); ++x, pixel += 3) {
      // Only the third byte of each 3-byte pixel is compared, strictly: level 128 against 128
      // gives black. All three bytes get the result, so the output is black and white.
      const std::uint8_t value = levels[x % matrix.width] < pixel[2] ? 255 : 0;
      pixel[0] = pixel[1] = pixel[2] = value;
    }
  }
}

// readHalftoneNames runs first because it clamps values_.halftone, which halftoneSelection later
// reads.
AdvancedSettingsModel::AdvancedSettingsModel(const DriverTable& driver, const AdvancedValues& values,
                                             const std::filesystem::path& picture)
    : driver_(driver), values_(values) {
  readHalftoneNames();
  readPaperNames();
  // A driver without isCapableOf leaves both controls disabled.
  qualityScanEnabled_ = driver_.isCapableOf && driver_.isCapableOf(kCapabilityQualityScan) != 0;
  exposureEnabled_ = driver_.isCapableOf && driver_.isCapableOf(kCapabilityExposure) != 0;
  readPaperSources();
  openPicture(picture);
}

std::filesystem::path AdvancedSettingsModel::samplePicturePath(const ScanApp& app) {
  return std::filesystem::path(app.application.helpFilePath).parent_path() / kSamplePictureName;
}

void AdvancedSettingsModel::readHalftoneNames() {
  std::array<char, kNameListSize> names{};
  short count = 0;
  // Without getHalftonePattern, count stays 0 and the no-patterns path below is taken.
  if (driver_.getHalftonePattern) driver_.getHalftonePattern(names.data(), &count);
  // The halftone value is forced to 0 and patternsAvailable_ stays false, so halftoneSelection
  // gives 0 and patternMatrix uses the fallback.
  if (count < 1) {
    values_.halftone = 0;
    halftoneItems_ = {std::string(loadString(kNoneText))};
    return;
  }
  patternsAvailable_ = true;
  // Passes all but the last byte, which the zero initialisation keeps as a terminator.
  halftoneItems_ = splitNameList(names.data(), names.size() - 1, count);
  // With 3 patterns, a stored 0 becomes 1 and a stored 7 becomes 3.
  values_.halftone = std::clamp<std::int16_t>(values_.halftone, 1, count);
}

void AdvancedSettingsModel::readPaperNames() {
  std::array<char, kNameListSize> names{};
  const short count = driver_.paperNames(names.data());
  // The regular entry takes index 0, so the driver's names start at index 1; paperType stores the
  // index itself.
  paperMaterialItems_ = {std::string(loadString(kRegularText))};
  for (std::string& name : splitNameList(names.data(), names.size() - 1, count)) {
    paperMaterialItems_.push_back(std::move(name));
  }
}

// A paperType outside the list shows entry 0. With two driver names there are 3 items, so
// paperType 5 shows 0.
int AdvancedSettingsModel::paperMaterialSelection() const {
  return values_.paperType >= 0 && values_.paperType < static_cast<int>(paperMaterialItems_.size())
             ? values_.paperType
             : 0;
}

void AdvancedSettingsModel::readPaperSources() {
  paperSourceItems_ = {std::string(loadString(kNormalSource))};
  paperSourceCodes_ = {0};
  for (const PaperSourceEntry& source : kAccessorySources) {
    if ((driver_.*source.attached)() == 0) continue;
    paperSourceItems_.emplace_back(loadString(source.text));
    paperSourceCodes_.push_back(source.code);
  }
}

int AdvancedSettingsModel::paperSourceSelection() const {
  // The stored code is looked up among the attached sources. With codes {0, 2, 4}, paperSource 4
  // selects index 2 and paperSource 3 selects 0.
  const auto found = std::ranges::find(paperSourceCodes_, values_.paperSource);
  return found == paperSourceCodes_.end() ? 0 : static_cast<int>(found - paperSourceCodes_.begin());
}

void AdvancedSettingsModel::openPicture(const std::filesystem::path& picture) {
  // file_ lives as long as the model. picture_ is set only when Open answers 1 and the bitmap is
  // present and not null, so a missing file leaves pictureAvailable false.
  file_ = std::make_unique<TBitmapFile>();
  if (file_->Open(picture.c_str()) != 1) return;
  const Bitmap* bitmap = file_->CreateCBitmap(nullptr, 0);
  if (bitmap && !bitmap->isNull()) picture_ = bitmap;
}

ThresholdMatrix AdvancedSettingsModel::patternMatrix(int pattern) const {
  if (!patternsAvailable_ || !driver_.getPatternData) return fallbackMatrix();
  ThresholdMatrix matrix;
  matrix.levels.assign(kMatrixSize, 0);
  short width = 0;
  short height = 0;
  // The driver writes up to kMatrixSize levels and reports the matrix's size.
  const int answer = driver_.getPatternData(pattern, matrix.levels.data(), &width, &height);
  // A matrix the driver could not give, or one that does not fit, draws with the fallback.
  if (answer == 0 || width < 1 || height < 1 || static_cast<std::size_t>(width) * height > kMatrixSize) {
    return fallbackMatrix();
  }
  matrix.width = width;
  matrix.height = height;
  // Keeps only the levels in use: an 8 x 8 pattern keeps 64 of the 256 bytes.
  matrix.levels.resize(static_cast<std::size_t>(width) * height);
  return matrix;
}

Bitmap AdvancedSettingsModel::halftonePreview(int pattern, int width, int height) const {
  Bitmap result;
  // Without a sample picture, or if the RGB bitmap cannot be made, the empty bitmap is returned.
  if (!picture_ || !result.createRgb(width, height)) return result;
  DeviceContext dc(&result);
  // The whole source is scaled to the requested size before thresholding, so the matrix tiles over
  // output pixels, not source pixels.
  dc.stretchDIBits(0, 0, width, height, 0, 0, picture_->width(), picture_->height(), picture_->bits(),
                   picture_->info());
  applyThreshold(result, patternMatrix(pattern));
  return result;
}

AdvancedValues AdvancedSettingsModel::accept(const Choices& choices) const {
  AdvancedValues values = values_;
  values.qualityScan = choices.qualityScan ? 1 : 0;
  values.threshold = static_cast<std::int16_t>(choices.threshold);
  values.exposureTime = static_cast<std::int16_t>(choices.exposure);
  // Turns the 0-based list index into the stored 1-based pattern number; index 0 becomes 1.
  values.halftone = static_cast<std::int16_t>(choices.halftoneSelection + 1);
  values.paperType = static_cast<std::int16_t>(choices.paperMaterialSelection);
  const auto source = static_cast<std::size_t>(choices.paperSourceSelection);
  // An index past the attached sources stores code 0.
  values.paperSource = source < paperSourceCodes_.size() ? paperSourceCodes_[source] : 0;
  return values;
}

std::span<const HelpEntry> AdvancedSettingsModel::helpTable() { return kAdvancedHelp; }

}  // namespace pelvane
