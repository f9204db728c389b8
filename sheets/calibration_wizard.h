#pragma once

// The calibration wizard's rules, without windows: its pages, the step counter and
// the state of its buttons. The dialog in ui/ shows what this model says and asks
// it what each button does.

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sheets/page_support.h"
#include "pelvane/TBitmapFile.h"
#include "platform/profile.h"

namespace pelvane {

class ScanApp;

// Page numbers as SetPage knows them.
inline constexpr int kWizardPrepare = 0;
inline constexpr int kWizardCalibrating = 5;
inline constexpr int kWizardSucceededPage = 2;
inline constexpr int kWizardFailedPage = 9;

struct WizardPage {
  int number;
  int text421;  // string id; for the preparation page the one for the usual modules
  int text422;  // string id, 0 for an empty text
  std::string_view picture;
};

inline constexpr std::array<WizardPage, 4> kWizardPages = {{
    {kWizardPrepare, 2290, 2291, "calib1.src"},
    {kWizardCalibrating, 2298, 0, "calib2.src"},
    {kWizardSucceededPage, 2294, 2295, "calib3.src"},
    {kWizardFailedPage, 2296, 2297, "calib2.src"},
}};

// Driver modules that need no white sheet: the first page asks to check cable and
// power instead. Compared with "Driver00" case-sensitively.
inline constexpr std::array<std::string_view, 2> kAlternativeModules = {"Linka6.DLL", "Ostr32.dll"};

// Texts and picture of a page; an unknown page number shows
// "coding error #9606211102" and empty texts (and no picture).
struct WizardPageView {
  std::string text421;
  std::string text422;
  std::string picture;
};

// What the driver's calibration answered: success, or a failure with its reason
// as IO_CalibrationResult tells it (nullopt when the driver does not say).
struct CalibrationOutcome {
  // Not explicit: a calibration that answers only yes or no is an outcome too.
  CalibrationOutcome(bool succeeded, std::optional<int> failure = std::nullopt)
      : succeeded(succeeded), failure(failure) {}
  bool succeeded;
  std::optional<int> failure;
};

class CalibrationWizardModel {
 public:
  // `driver00` is the value of "Driver00" in section "Drivers".
  explicit CalibrationWizardModel(std::string_view driver00);

  WizardPageView pageView(int page) const;

  int step() const { return step_; }
  int page() const { return page_; }
  bool nextEnabled() const { return nextEnabled_; }
  bool backEnabled() const { return backEnabled_; }
  int nextLabel() const { return nextLabel_; }  // string id: "&Next" or "&Finish"

  enum class NextAction { Calibrate, Close, None };
  // "&Next": counts the step; Calibrate means the dialog now shows the calibrating
  // page, calls the driver with the wait cursor and then reports calibrated().
  NextAction next();
  // A failure the sheet did not cause (disk, scanner, port) shows a failed page
  // that says so instead of asking about the paper.
  void calibrated(const CalibrationOutcome& outcome);
  // "&Back": from a result page to the preparation page.
  void back();

  // Every control answers with the topic of the sheets' Calibrate Scanner button.
  static std::span<const HelpEntry> helpTable();

 private:
  bool alternativeModule_ = false;
  int step_ = 0;
  int page_ = kWizardPrepare;
  bool nextEnabled_ = true;
  bool backEnabled_ = false;
  int nextLabel_;
  int failedText_;
};

// The picture a page shows, read with TBitmapFile from a file beside the library.
// A file is read only when the page's picture name differs from the one shown.
class WizardPicture {
 public:
  // True when it read a file (successfully or not) for a new name.
  bool select(const std::filesystem::path& directory, std::string_view name);
  // The picture's pixels; null when none could be read ("Picture missing").
  const Bitmap* bitmap() const { return bitmap_; }

 private:
  std::string name_;
  std::unique_ptr<TBitmapFile> file_;
  const Bitmap* bitmap_ = nullptr;
};

// "Driver00" of the profile in force, as the wizard compares it.
std::string wizardDriverName(const platform::Profile& profile);

}  // namespace pelvane
