#pragma once

// The Larkspire sheet's "Setup" page: black and white or colour, four presets, the
// sample photograph and the preset's description. Its rules are PBParamsModel's.

#include <QFrame>
#include <QImage>
#include <QWidget>

#include "engine/pb_params_model.h"

class QAbstractButton;
class QButtonGroup;
class QPlainTextEdit;

namespace pelvane::ui {

// Frame 1083: the sample photograph stretched inside it, one pixel in from its edge.
class SamplePictureFrame final : public QFrame {
  Q_OBJECT
 public:
  explicit SamplePictureFrame(QWidget* parent);
  void setPicture(const QImage& picture);
  const QImage& picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};

class PBParams final : public QWidget {
  Q_OBJECT
 public:
  PBParams(ScanApp& app, QWidget* parent = nullptr);

  static constexpr const char* kTitle = "Setup";

  // Shows the settings; runs whenever the page becomes active.
  void showSettings();

 signals:
  // The preview is to be redrawn (a Redraw kind).
  void redrawRequested(int kind);

 private:
  void clickMode(int id);
  void clickPreset(int id);
  void refresh();

  PBParamsModel model_;
  QButtonGroup* modes_;
  QButtonGroup* presets_;
  SamplePictureFrame* picture_;
  QPlainTextEdit* description_;
};

}  // namespace pelvane::ui
