#pragma once

// The rules of the Quillet sheet's "Settings" page and of its Parameter
// Recommendations dialog: the resolution list and limits from the driver, the
// scan-area items, storing and showing the controls, the presets and Reset.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sheets/advanced_settings.h"
#include "sheets/page_support.h"
#include "engine/scanner.h"

namespace pelvane {

// Control ids of the page.
namespace params_id {
inline constexpr int kBlackWhite = 1131;
inline constexpr int kHalftone = 1132;
inline constexpr int kGray = 1133;
inline constexpr int kTrueColour = 1134;
inline constexpr int kResolution = 1017;
inline constexpr int kSingleScan = 1010;
inline constexpr int kMultipleScan = 1011;
inline constexpr int kScanArea = 1020;
inline constexpr int kCompress = 1023;
inline constexpr int kTrimEdge = 1022;
inline constexpr int kDeskew = 1021;
inline constexpr int kAdvanced = 1068;
inline constexpr int kRecommendations = 1064;
inline constexpr int kReset = 1013;
inline constexpr int kModeGroup = 1097;
inline constexpr int kResolutionLabel = 1042;
inline constexpr int kScanAreaLabel = 1053;
inline constexpr int kResolutionUnit = 1099;
inline constexpr int kScanAreaGroup = 1067;
}  // namespace params_id

inline constexpr int kMinimumResolution = 50;

// The mode radios in group order with the scan mode each one stands for.
struct ModeRadio {
  int id;
  std::string_view text;
  std::int16_t scanMode;
};
inline constexpr std::array<ModeRadio, 4> kModeRadios{{
    {params_id::kBlackWhite, "Black && White", kModeBlackWhite},
    {params_id::kHalftone, "Halftone", kModeHalftone},
    {params_id::kGray, "Gray", kModeGray},
    {params_id::kTrueColour, "True color", kModeTrueColour},
}};

// What the page's controls hold.
struct ParamsControls {
  int checkedMode = 0;  // id of the checked mode radio, 0 when none is
  std::string resolutionText;
  bool multipleScan = false;
  bool compress = false;
  bool trimEdge = false;
  bool deskew = false;
};

class ParamsModel {
 public:
  // Works on `settings` (the sheet hands in ScanApp's) with the bound `driver`.
  ParamsModel(ScanSettings& settings, const DriverTable& driver, RedrawRequest redraw);

  // Copied from the sheet before it is shown; 0 disables the three image options.
  int allowImageOptions = 0;
  // 1..4 after a preset was applied, 0 again after Reset Parameters.
  std::int16_t chosenPreset = 0;

  bool colourCapable() const;
  // The driver's maximum resolution, at least 200.
  int maxResolution() const;
  // The resolution box's items, as numbers.
  std::vector<int> resolutionList() const;
  // "User Defined" and the eight paper sizes.
  static std::vector<std::string> scanAreaItems();
  // The Scan Area item of the current area (0: "User Defined").
  int scanAreaItem() const;
  bool imageOptionsEnabled() const { return allowImageOptions != 0; }

  // The controls filled from the settings; the preview redraws (kind 5).
  ParamsControls ShowSettings();
  // Copies the controls into the settings.
  void StoreSettings(const ParamsControls& controls);

  // A mode radio was clicked.
  void chooseMode(int radioId);
  // An item of the resolution box was selected.
  void chooseResolutionItem(int index);
  // The resolution box lost the focus with `text` typed: the text it then shows,
  // or nothing when the text is refused (a beep, the focus stays in the box).
  std::optional<std::string> resolutionTyped(std::string_view text);
  // An item of the Scan Area box was selected.
  void chooseScanArea(int item);
  // Reset Parameters: the basic settings to their defaults; the controls to show.
  ParamsControls resetParameters();
  // Applies recommended preset `index` 0..3 (the Parameter Recommendations
  // choice); the controls to refresh (mode, resolution, Straighten Page and
  // Compress Image; the Scan Area box stays as it is).
  ParamsControls applyRecommendation(int index);

  // The six values the Advanced Settings dialog edits, and taking them back after OK.
  AdvancedValues advancedValues() const;
  void takeAdvancedValues(const AdvancedValues& values);

  static std::span<const HelpEntry> helpTable();

 private:
  // v > 0 limited to 50..maxRes; nothing for anything else.
  std::optional<std::int16_t> limitedResolution(long value) const;
  void redraw(RedrawKind kind) const;

  ScanSettings& settings_;
  const DriverTable& driver_;
  RedrawRequest redraw_;
};

// ---------------------------------------------------------------------------
// Parameter Recommendations (CRecDlg): four radios, each with a description and
// a recommendation line.

struct Recommendation {
  int radioId;
  std::string_view text;
  int description;     // string number
  int recommendation;  // string number
};

namespace recommendation_id {
inline constexpr int kFirstRadio = 1147;
inline constexpr int kDescription = 1185;
inline constexpr int kRecommendation = 440;
}  // namespace recommendation_id

inline constexpr std::string_view kRecommendationsCaption = " Parameter Recommendations";

inline constexpr std::array<Recommendation, 4> kRecommendations{{
    {1147, "Draft Scan", 2275, 2273},
    {1151, "Pictures && Photographs", 2276, 2272},
    {1148, "Articles && Letters", 2274, 2270},
    {1152, "Business Cards", 2277, 2271},
}};

}  // namespace pelvane
