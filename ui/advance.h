#pragma once

// The Advanced Settings dialog: six values in, the same six out after OK; the
// rules and the halftone preview live in AdvancedSettingsModel.

#include <QDialog>
#include <QImage>
#include <filesystem>

#include "sheets/advanced_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;

namespace pelvane::ui {

// A picture frame: the image stretched to the frame, or "No Picture!" at the top left.
class PatternFrame final : public QWidget {
  Q_OBJECT

 public:
  PatternFrame(QWidget* parent, int id);
  void setImage(QImage image);
  const QImage& image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};

class AdvancedSettingsDialog final : public QDialog {
  Q_OBJECT

 public:
  static constexpr QSize kFrameSize{120, 90};

  AdvancedSettingsDialog(const DriverTable& driver, const AdvancedValues& values,
                         const std::filesystem::path& samplePicture, QWidget* parent = nullptr);

  // The values OK handed back (the opener's own until then).
  const AdvancedValues& values() const { return values_; }

 public slots:
  void accept() override;

 private:
  void drawHalftone(int pattern);

  AdvancedSettingsModel model_;
  AdvancedValues values_;
  QSlider* threshold_;
  QComboBox* halftone_;
  QComboBox* paperMaterial_;
  QCheckBox* qualityScan_;
  QSlider* exposure_;
  QComboBox* paperSource_;
  PatternFrame* sample_;
  PatternFrame* halftoned_;
};

}  // namespace pelvane::ui
