#pragma once

// The rules of the Advanced Settings dialog: six values passed in by the opener
// and handed back after OK, lists of only what the model driver declares, and the
// halftone preview of the sample picture "pattern.src".

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sheets/page_support.h"
#include "engine/scanner.h"
#include "pelvane/TBitmapFile.h"
#include "pelvane/gdi.h"

namespace pelvane {

struct AdvancedValues {
  std::int16_t qualityScan = 0;
  std::int16_t threshold = 0;
  std::int16_t halftone = 0;
  std::int16_t paperType = 0;
  std::int16_t paperSource = 0;
  std::int16_t exposureTime = 0;
  friend bool operator==(const AdvancedValues&, const AdvancedValues&) = default;
};

namespace advanced_id {
inline constexpr int kThreshold = 1007;
inline constexpr int kThresholdText = 1012;
inline constexpr int kThresholdLabel = 1071;
inline constexpr int kHalftone = 1016;
inline constexpr int kHalftoneLabel = 1038;
inline constexpr int kSamplePicture = 1065;
inline constexpr int kHalftonedPicture = 1064;
inline constexpr int kPaperMaterial = 1017;
inline constexpr int kPaperMaterialLabel = 1053;
inline constexpr int kQualityScan = 1024;
inline constexpr int kExposure = 1079;
inline constexpr int kExposureText = 1080;
inline constexpr int kExposureLabel = 1074;
inline constexpr int kPaperSource = 1078;
inline constexpr int kPaperSourceLabel = 1077;
}  // namespace advanced_id

inline constexpr std::string_view kAdvancedSettingsCaption = "Advanced Settings";
inline constexpr std::string_view kSamplePictureName = "pattern.src";
inline constexpr std::string_view kNoPictureText = "No Picture!";
inline constexpr int kAdvancedSliderMax = 255;
inline constexpr int kAdvancedSliderTick = 32;

// Capabilities the dialog asks of the driver.
inline constexpr int kCapabilityQualityScan = 1006;
inline constexpr int kCapabilityExposure = 1007;

// A threshold matrix: `width` x `height` levels, row by row.
struct ThresholdMatrix {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> levels;
};

// Without patterns from the driver the preview uses 2 x 2 levels of 128.
ThresholdMatrix fallbackMatrix();

// Halftones `picture` (24-bit) in place: a pixel becomes white when the matrix
// level at its row and column (modulo the matrix) is below its red component.
void applyThreshold(Bitmap& picture, const ThresholdMatrix& matrix);

class AdvancedSettingsModel {
 public:
  // Reads the driver's lists and the sample picture `picture` (usually
  // "pattern.src" beside the help file, see samplePicturePath).
  AdvancedSettingsModel(const DriverTable& driver, const AdvancedValues& values,
                        const std::filesystem::path& picture);

  static std::filesystem::path samplePicturePath(const ScanApp& app);

  const AdvancedValues& values() const { return values_; }

  bool patternsAvailable() const { return patternsAvailable_; }
  const std::vector<std::string>& halftoneItems() const { return halftoneItems_; }
  int halftoneSelection() const { return values_.halftone > 0 ? values_.halftone - 1 : 0; }

  const std::vector<std::string>& paperMaterialItems() const { return paperMaterialItems_; }
  int paperMaterialSelection() const;

  bool qualityScanChecked() const { return values_.qualityScan == 1; }
  bool qualityScanEnabled() const { return qualityScanEnabled_; }
  bool exposureEnabled() const { return exposureEnabled_; }
  // A slider's number as its text shows it.
  static std::string sliderText(int position) { return std::to_string(static_cast<std::uint16_t>(position)); }

  const std::vector<std::string>& paperSourceItems() const { return paperSourceItems_; }
  int paperSourceSelection() const;

  bool pictureAvailable() const { return picture_ != nullptr; }
  // The sample picture as the file holds it (null without one).
  const Bitmap* samplePicture() const { return picture_; }
  // The sample stretched to `width` x `height` and halftoned with pattern `pattern`
  // (1-based); an empty bitmap without a picture.
  Bitmap halftonePreview(int pattern, int width, int height) const;
  // The threshold matrix of pattern `pattern`, or the fallback.
  ThresholdMatrix patternMatrix(int pattern) const;

  // What the dialog's controls hold when OK is pressed.
  struct Choices {
    bool qualityScan = false;
    int threshold = 0;
    int exposure = 0;
    int halftoneSelection = 0;
    int paperMaterialSelection = 0;
    int paperSourceSelection = 0;
  };
  // The values OK hands back to the opener.
  AdvancedValues accept(const Choices& choices) const;

  static std::span<const HelpEntry> helpTable();

 private:
  void readHalftoneNames();
  void readPaperNames();
  void readPaperSources();
  void openPicture(const std::filesystem::path& picture);

  const DriverTable& driver_;
  AdvancedValues values_;
  bool patternsAvailable_ = false;
  bool qualityScanEnabled_ = false;
  bool exposureEnabled_ = false;
  std::vector<std::string> halftoneItems_;
  std::vector<std::string> paperMaterialItems_;
  std::vector<std::string> paperSourceItems_;
  std::vector<std::int16_t> paperSourceCodes_;  // beside paperSourceItems_
  std::unique_ptr<TBitmapFile> file_;
  const Bitmap* picture_ = nullptr;
};

}  // namespace pelvane
