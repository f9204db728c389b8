#pragma once

// The rules of the Larkspire sheet's "Setup" page (PBParams): black and white or
// colour, four presets recognised from the current settings, and the description
// and sample picture that go with them. Every choice writes the settings at once
// (the sheet hands in ScanApp's); the widget only shows what this model says.

#include <span>
#include <string_view>

#include "sheets/page_support.h"
#include "engine/scanner.h"

namespace pelvane {

class PBParamsModel {
 public:
  // Control ids of the page's dialog template.
  static constexpr int kBlackWhite = 1081;
  static constexpr int kColour = 1082;
  static constexpr int kPictureFrame = 1083;
  static constexpr int kDraftScan = 1101;
  static constexpr int kDocuments = 1102;
  static constexpr int kPictures = 1103;
  static constexpr int kBusinessCards = 1104;
  static constexpr int kDescription = 1060;
  static constexpr int kNoPreset = 0;

  // Sample picture resources: the photograph in colour and in grays.
  static constexpr int kColourPicture = 152;
  static constexpr int kGrayPicture = 154;

  // What the page asks of the preview after every change.
  static constexpr int kPreviewRedraw = 5;

  // The page's initialisation: a scanner without colour turns colour settings to gray.
  PBParamsModel(ScanSettings& settings, const DriverTable& driver);

  // The preset radio the settings match, or kNoPreset.
  static int detectPreset(const ScanSettings& settings);

  // Recomputes what the page shows from the settings (the page became active).
  void showSettings();

  // The command handlers of the mode buttons and the preset radios.
  void chooseBlackWhite();
  void chooseColour();
  void choosePreset(int radio);

  bool colourAvailable() const { return colourAvailable_; }
  bool colourChecked() const { return !blackWhiteChecked_; }
  int checkedPreset() const { return checkedPreset_; }
  std::string_view description() const;
  int picture() const { return colourChecked() ? kColourPicture : kGrayPicture; }

  // The pop-up help topics of the page's controls.
  static std::span<const HelpEntry> helpTable();

 private:
  ScanSettings& settings_;
  bool colourAvailable_;
  bool blackWhiteChecked_ = true;
  int checkedPreset_ = kNoPreset;
};

}  // namespace pelvane
