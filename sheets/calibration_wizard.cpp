/*
 * Holds the calibration wizard's page and button state without any window. next and back move a
 * step counter: the first next disables both buttons and switches to the calibrating page.
 * calibrated then lands on the succeeded or failed page and enables Back, and a second next asks
 * to close. pageView gives each page's texts, swapping in a different first text on the
 * preparation page for alternative modules and on the failed page for its reason. WizardPicture
 * reopens a picture file only when the page's picture name changes.
 */
#include "sheets/calibration_wizard.h"

#include <algorithm>
#include <array>

#include "engine/binding.h"
#include "engine/scanner.h"
#include "q480x/q480x.h"
#include "resources/strings.h"

namespace pelvane {

namespace {

constexpr std::string_view kUnknownPageError = "coding error #9606211102";
constexpr std::string_view kNextStepError = "coding error #9606211042";
constexpr std::string_view kBackStepError = "coding error #9606211047";

// Id 0 yields an empty text, as text422 uses for the calibrating page.
std::string textOf(int id) { return id ? std::string(loadString(id)) : std::string(); }

constexpr std::uint32_t kCalibrateTopic = 16092;
constexpr auto kWizardHelp = std::to_array<HelpEntry>(
    {{420, kCalibrateTopic}, {421, kCalibrateTopic}, {422, kCalibrateTopic}, {1075, kCalibrateTopic},
     {1076, kCalibrateTopic}, {2, kCalibrateTopic}});

// The failed page's first text for failures that are no fault of the sheet; any
// other failure keeps the text that asks about the paper.
struct FailedPageText {
  int failure;  // Q480X_CALIBRATION_
  int text;
};
constexpr FailedPageText kFailedPageTexts[] = {
    {Q480X_CALIBRATION_NOT_SAVED, kWizardFailedNotSaved},
    {Q480X_CALIBRATION_NO_SCANNER, kWizardFailedNoScanner},
    {Q480X_CALIBRATION_PORT_BUSY, kWizardFailedPortBusy},
};

// With no reason, or one not in the table, the failed page keeps kWizardFailed.
int failedPageText(std::optional<int> failure) {
  if (failure)
    for (const FailedPageText& entry : kFailedPageTexts)
      if (entry.failure == *failure) return entry.text;
  return kWizardFailed;
}

}  // namespace

std::span<const HelpEntry> CalibrationWizardModel::helpTable() { return kWizardHelp; }

// An exact, case-sensitive match against kAlternativeModules.
CalibrationWizardModel::CalibrationWizardModel(std::string_view driver00)
    : alternativeModule_(std::ranges::find(kAlternativeModules, driver00) != kAlternativeModules.end()),
      nextLabel_(kWizardNext),
      failedText_(kWizardFailed) {}

WizardPageView CalibrationWizardModel::pageView(int page) const {
  // An unknown page shows the coding error and yields empty texts and no picture name.
  const auto* found = std::ranges::find(kWizardPages, page, &WizardPage::number);
  if (found == kWizardPages.end()) {
    showCodingError(kUnknownPageError);
    return {};
  }
  int first = found->text421;
  if (page == kWizardPrepare && alternativeModule_) first = kWizardCheckCable;
  if (page == kWizardFailedPage) first = failedText_;
  return {textOf(first), textOf(found->text422), std::string(found->picture)};
}

CalibrationWizardModel::NextAction CalibrationWizardModel::next() {
  // The step is counted before it is tested, so a third next reaches step 3 and reports the coding
  // error.
  ++step_;
  if (step_ == 1) {
    nextEnabled_ = false;
    backEnabled_ = false;
    page_ = kWizardCalibrating;
    return NextAction::Calibrate;
  }
  if (step_ == 2) return NextAction::Close;
  showCodingError(kNextStepError);
  return NextAction::None;
}

// On failure Next stays disabled with its "&Next" label, so Back is the only way on; success
// relabels it "&Finish".
void CalibrationWizardModel::calibrated(const CalibrationOutcome& outcome) {
  if (outcome.succeeded) {
    nextLabel_ = kWizardFinish;
    nextEnabled_ = true;
    page_ = kWizardSucceededPage;
  } else {
    page_ = kWizardFailedPage;
    failedText_ = failedPageText(outcome.failure);
  }
  backEnabled_ = true;
}

void CalibrationWizardModel::back() {
  // Only step 1 goes back. The post-decrement lowers step_ on either branch.
  if (step_-- != 1) {
    showCodingError(kBackStepError);
    return;
  }
  backEnabled_ = false;
  nextLabel_ = kWizardNext;
  nextEnabled_ = true;
  page_ = kWizardPrepare;
}

bool WizardPicture::select(const std::filesystem::path& directory, std::string_view name) {
  // The first call always reads, since file_ starts empty.
  if (file_ && name == name_) return false;
  name_ = std::string(name);
  file_ = std::make_unique<TBitmapFile>();
  // The file counts as read only when Open answers nonzero and no error code is set. Otherwise
  // bitmap_ is null but name_ is kept, so the same name is not retried.
  const bool opened = file_->Open((directory / name_).c_str(), TBitmapFile::modeRead) != 0 &&
                      file_->GetErrorCode() == TBitmapFile::ERR_NONE;
  bitmap_ = opened ? file_->CreateCBitmap(nullptr, 0) : nullptr;
  return true;
}

std::string wizardDriverName(const platform::Profile& profile) {
  return profile.readString(kDriversSection, "Driver00", "");
}

}  // namespace pelvane
