#pragma once

// The tone filter pages: "Filters" of the Quillet sheet (Filter, with the tone
// curves and Reset) and "Tools" of the Larkspire sheet (PBFilter); the rules live
// in TonePageModel.

#include <QWidget>
#include <array>

#include "sheets/tone_page.h"
#include "ui/sheet_page.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSlider;

namespace pelvane::ui {

// The tone-curve picture (frame 1032).
class ToneCurveFrame final : public QWidget {
  Q_OBJECT

 public:
  ToneCurveFrame(const TonePageModel& model, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const TonePageModel& model_;
};

class TonePage : public SheetPage {
  Q_OBJECT

 public:
  void showSettings() override;
  // The filter (and on the Quillet page the inversion) as the page is left.
  void storeSettings() override;
  std::optional<HelpEntry> helpTopic(int controlId) const override;

 protected:
  TonePage(const QString& title, const PageContext& context, PageStyle style);

 private:
  void showView(const ToneView& view);
  void moveSlider(std::size_t index, bool tracking);

  TonePageModel model_;
  std::array<QRadioButton*, 4> channels_{};
  std::array<QSlider*, 5> sliders_{};
  std::array<QLabel*, 5> texts_{};
  QCheckBox* inversion_;
  QComboBox* filter_;
  ToneCurveFrame* curve_ = nullptr;
};

class Filter final : public TonePage {
  Q_OBJECT

 public:
  explicit Filter(const PageContext& context);
};

class PBFilter final : public TonePage {
  Q_OBJECT

 public:
  explicit PBFilter(const PageContext& context);
};

}  // namespace pelvane::ui
