#pragma once

// The "Settings" page of the Quillet sheet (Params) and its Parameter
// Recommendations dialog (CRecDlg); the rules live in ParamsModel.

#include <QDialog>
#include <array>

#include "sheets/params_page.h"
#include "ui/sheet_page.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

namespace pelvane::ui {

class Params final : public SheetPage {
  Q_OBJECT

 public:
  explicit Params(const PageContext& context);

  void showSettings() override;
  void storeSettings() override;
  // The Scan Area box follows the preview's area.
  void scanAreaChanged() override;
  int chosenPreset() const override { return model_.chosenPreset; }
  std::optional<HelpEntry> helpTopic(int controlId) const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showControls(const ParamsControls& controls);
  ParamsControls controls() const;
  void showResolution(const std::string& text);
  void resolutionLeft();
  void openAdvanced();
  void openRecommendations();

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
