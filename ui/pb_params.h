#pragma once

// The Larkspire sheet's "Setup" page: black and white or colour, four presets, the
// sample photograph and the preset's description. Its rules are PBParamsModel's.

#include <QFrame>
#include <QImage>

#include "sheets/pb_params_model.h"
#include "ui/sheet_page.h"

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

class PBParams final : public SheetPage {
  Q_OBJECT
 public:
  explicit PBParams(const PageContext& context);

  void showSettings() override;
  std::optional<HelpEntry> helpTopic(int controlId) const override;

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
