#pragma once

// The calibration wizard (dialog 171): a view on CalibrationWizardModel with the
// page's picture, two texts and the Back / Next / Cancel buttons.

#include <QDialog>
#include <QImage>
#include <filesystem>
#include <functional>
#include <string>

#include "sheets/calibration_wizard.h"

class QLabel;
class QPushButton;

namespace pelvane::ui {

class CalibrationWizardDialog final : public QDialog {
 public:
  static constexpr int kPicture = 420;
  static constexpr int kText1 = 421;
  static constexpr int kText2 = 422;
  static constexpr int kBack = 1075;
  static constexpr int kNext = 1076;
  static constexpr int kProgress = 1006;  // in the dialog, never used
  static constexpr int kCancel = 2;

  // `calibrate` runs the driver's calibration; the pictures are read from
  // `pictureDirectory`.
  CalibrationWizardDialog(QWidget* parent, std::string_view driver00, std::filesystem::path pictureDirectory,
                          std::function<CalibrationOutcome()> calibrate);

  // Files read for pictures so far (a page whose picture is shown already reads none).
  int picturesRead() const { return picturesRead_; }

 private:
  void setPage(int page);
  void showButtons();
  void next();
  void back();

  CalibrationWizardModel model_;
  WizardPicture picture_;
  std::filesystem::path pictureDirectory_;
  std::function<CalibrationOutcome()> calibrate_;
  int picturesRead_ = 0;
  class WizardPictureFrame* frame_;
  QLabel* text1_;
  QLabel* text2_;
  QPushButton* back_;
  QPushButton* next_;
};

// Runs the wizard modally over `parent` for the scanner in force; 1 when it ran.
int runCalibrationWizard(QWidget* parent);

}  // namespace pelvane::ui
