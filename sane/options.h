#pragma once

// The options of a q480x device with the names and units SANE front ends know, and
// the scan-settings record and page format they make.

#include <sane/sane.h>

#include <array>
#include <string>
#include <vector>

#include "q480x/q480x.h"
#include "sane/page_stream.h"

namespace sane_q480x {

enum Option : int {
  kOptionCount = 0,
  kGroupStandard,
  kPreview,
  kMode,
  kResolution,
  kSource,
  kGroupGeometry,
  kTopLeftX,
  kTopLeftY,
  kBottomRightX,
  kBottomRightY,
  kGroupEnhancement,
  kBrightness,
  kContrast,
  kGamma,
  kThreshold,
  kHalftonePattern,
  kGroupSensors,
  kPageLoaded,
  kGroupAdvanced,
  kCalibrate,
  kNumberOfOptions
};

enum class Mode : int { Colour, Gray, Lineart, Halftone };

// What the driver offers that the options show.
struct DriverRanges {
  int minResolution = 50;
  int maxResolution = 1200;
  int resolutionStep = 50;
  int previewResolution = 50;
  std::vector<std::string> halftoneNames;  // patterns 1, 2, 3, ...
};

class Options {
 public:
  explicit Options(DriverRanges ranges);
  Options(const Options&) = delete;
  Options& operator=(const Options&) = delete;

  const SANE_Option_Descriptor* descriptor(int option) const;

  // Reads or sets an option that needs no scanner (every one but page-loaded and
  // calibrate); `info` as SANE defines it.
  SANE_Status get(int option, void* value) const;
  SANE_Status set(int option, void* value, SANE_Int* info);

  // The mode of the scan: gray in a preview, whatever mode is set.
  Mode mode() const { return preview_ ? Mode::Gray : mode_; }
  // The record the driver scans with.
  Q480X_ScanSettings settings() const;
  // The page before the driver has started it: the size the area makes.
  PageFormat estimatedPage() const;
  PixelLayout layout() const;
  int threshold() const { return threshold_; }

 private:
  void describe();
  void setActivity();
  SANE_Word nearestResolution(SANE_Word asked) const;
  bool fitted(int option, SANE_Word& value) const;

  DriverRanges ranges_;
  std::vector<const char*> halftoneList_;
  std::vector<SANE_Word> resolutionList_;  // SANE's word list: the count, then the resolutions
  std::array<SANE_Option_Descriptor, kNumberOfOptions> descriptors_{};

  SANE_Bool preview_ = SANE_FALSE;
  Mode mode_ = Mode::Colour;
  SANE_Word resolution_;
  SANE_Fixed area_[4];  // tl-x, tl-y, br-x, br-y in mm
  SANE_Word brightness_ = 0;
  SANE_Word contrast_ = 0;
  SANE_Fixed gamma_ = SANE_FIX(1.0);
  SANE_Word threshold_ = 128;
  int halftone_ = 0;  // index into the driver's names
};

// Hundredths of an inch from millimetres, rounded.
int hundredthsOfInch(SANE_Fixed millimetres);

}  // namespace sane_q480x
