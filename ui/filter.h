#pragma once

// The tone filter pages: "Filters" of the Quillet sheet (Filter, with the tone
// curves and Reset) and "Tools" of the Larkspire sheet (PBFilter); the rules live
// in TonePageModel.

#include <QWidget>
#include <array>

#include "engine/tone_page.h"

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

class TonePage : public QWidget {
  Q_OBJECT

 public:
  // The page became active / is left (and the sheet's Apply or Set User Default).
  void showSettings();
  void storeSettings();
  const TonePageModel& model() const { return model_; }

 protected:
  TonePage(ScanApp& app, PageStyle style, RedrawRequest redraw, QWidget* parent);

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
  static constexpr const char* kTitle = "Filters";
  Filter(ScanApp& app, RedrawRequest redraw, QWidget* parent = nullptr);
};

class PBFilter final : public TonePage {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Tools";
  PBFilter(ScanApp& app, RedrawRequest redraw, QWidget* parent = nullptr);
};

}  // namespace pelvane::ui
