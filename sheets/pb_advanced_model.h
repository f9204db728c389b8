#pragma once

// The rules of the Larkspire sheet's "Advanced" page (PBAdvanced): one icon list that
// shows the scanning modes, the paper sizes or the halftone patterns, three boxes with
// the current value of each, the resolution slider with its colour limit, and the
// three image options. Changes go to the settings at once (the sheet hands in
// ScanApp's), the image options when the page is left; the widget only shows what
// this model says.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sheets/page_support.h"
#include "engine/scanner.h"

namespace pelvane {

class PBAdvancedModel {
 public:
  // Control ids of the page's dialog template.
  static constexpr int kIconList = 1091;
  static constexpr int kModesButton = 1097;
  static constexpr int kModeBox = 1054;
  static constexpr int kPaperSizesButton = 1096;
  static constexpr int kPaperBox = 1087;
  static constexpr int kPatternsButton = 1098;
  static constexpr int kPatternBox = 1017;
  static constexpr int kResolutionSlider = 1018;
  static constexpr int kResolutionText = 1055;
  static constexpr int kCompress = 1086;
  static constexpr int kTrimEdge = 1085;
  static constexpr int kDeskew = 1084;

  // Item sets of the icon list (listKind).
  static constexpr int kListModes = 0;
  static constexpr int kListPaperSizes = 1;
  static constexpr int kListPatterns = 2;

  // Icon resources: the image list in order (gray, black and white, halftone and
  // colour pages, then their highlighted forms), and the three buttons' icons.
  static constexpr std::array<int, 8> kImageListIcons{141, 139, 140, 142, 148, 146, 149, 147};
  static constexpr int kPaperSizesIcon = 143;
  static constexpr int kPatternsIcon = 144;
  static constexpr int kModesIcon = 145;
  static constexpr int kIconSize = 32;

  static constexpr int kMinResolution = 50;
  static constexpr int kResolutionStep = 50;  // ticks, page and line size of the slider

  // Preview redraws the page asks for; 0 asks for none.
  static constexpr int kNoRedraw = 0;
  static constexpr int kRedrawMode = 1;
  static constexpr int kRedrawPageActive = 5;
  static constexpr int kRedrawArea = 6;

  struct IconItem {
    std::string text;
    int image;  // index into the image list
  };

  struct Point {
    int x;
    int y;
  };

  // The page's initialisation: the driver's halftone pattern names and resolution
  // limit, and whether the image options may be changed.
  PBAdvancedModel(ScanSettings& settings, const DriverTable& driver, int allowImageOptions);

  // The page became active: the list shows the modes again; answers the preview redraw.
  int showSettings();
  // The preview or the sheet changed the scan area.
  void showPaperSize();
  // A button asked for an item set; true when the list must be reloaded.
  bool showList(int kind);
  // The list reports item `item` selected; answers the preview redraw.
  int itemSelected(int item);
  // The slider was moved to `position`.
  void setResolution(int position);
  // Caps the resolution of large colour scans; see sliderMaximum().
  void limitResolution();
  // The page is left or the sheet stores it: the image options' check states.
  void storeSettings(bool deskew, bool compress, bool trimEdge);

  const ScanSettings& settings() const { return settings_; }
  int listKind() const { return listKind_; }
  // The items of an item set, and where item `index` of `count` goes in a list of the given size.
  std::vector<IconItem> items(int kind) const;
  static Point itemPosition(int index, int count, int listWidth, int listHeight);
  // The item of the current value in the shown set; -1 when it has none.
  int selectedItem() const;

  std::string modeText() const;
  std::string paperText() const;
  std::string patternText() const;
  std::string resolutionText() const;
  int sliderMaximum() const { return sliderMaximum_; }
  int maxResolution() const { return maxResolution_; }
  bool imageOptionsEnabled() const { return allowImageOptions_ != 0; }
  const std::vector<std::string>& patternNames() const { return patternNames_; }

  // The pop-up help topics of the page's controls.
  static std::span<const HelpEntry> helpTable();

 private:
  int itemOfValue(int value) const;

  ScanSettings& settings_;
  bool colourAvailable_;
  int allowImageOptions_;
  int listKind_ = kListModes;
  std::vector<std::string> patternNames_;
  int maxResolution_;
  int sliderMaximum_;
};

// The first word of a paper-size menu text ("Letter" of "Letter 8.5 x 11.0 inch ").
std::string_view paperSizeShortName(std::string_view menuText);

}  // namespace pelvane
