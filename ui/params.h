#pragma once

// The "Settings" page of the Quillet sheet (Params) and its Parameter
// Recommendations dialog (CRecDlg); the rules live in ParamsModel.

#include <QDialog>
#include <QWidget>
#include <array>

#include "engine/params_page.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

namespace pelvane::ui {

class Params final : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Settings";

  Params(ScanApp& app, int allowImageOptions, RedrawRequest redraw, QWidget* parent = nullptr);

  // The page became active / is left (and the sheet's Apply).
  void ShowSettings();
  void StoreSettings();
  // The preview changed the scan area (the sheet's command 430).
  void showScanArea();
  std::int16_t chosenPreset() const { return model_.chosenPreset; }
  const ParamsModel& model() const { return model_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showControls(const ParamsControls& controls);
  ParamsControls controls() const;
  void resolutionLeft();
  void openAdvanced();
  void openRecommendations();

  ScanApp& app_;
  ParamsModel model_;
  std::array<QRadioButton*, 4> modes_{};
  QComboBox* resolution_;
  QRadioButton* single_;
  QRadioButton* multiple_;
  QComboBox* scanArea_;
  QCheckBox* compress_;
  QCheckBox* trimEdge_;
  QCheckBox* deskew_;
};

// Parameter Recommendations: four radios with a description and a recommendation each.
class CRecDlg final : public QDialog {
  Q_OBJECT

 public:
  explicit CRecDlg(QWidget* parent = nullptr);
  // The checked radio, 0..3, after OK.
  int index() const { return index_; }

 public slots:
  void accept() override;

 private:
  void showTexts(int index);

  int index_ = 0;
  QButtonGroup* group_;
  QLabel* description_;
  QLabel* recommendation_;
};

}  // namespace pelvane::ui
