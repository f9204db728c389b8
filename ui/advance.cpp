/*
 * Builds the Advanced Settings dialog as a thin Qt view over AdvancedSettingsModel. The
 * constructor takes each control's starting value, item list and enabled state from the model,
 * lays the controls out in a seven-row grid with an OK/Cancel row below, and fills the sample and
 * halftone preview frames. A change of halftone in the combo box redraws the preview through
 * drawHalftone, which turns the 0-based combo index into the model's 1-based pattern number. On
 * OK, accept gathers the six control values, lets the model turn them into the values handed back,
 * and only then closes; after Cancel, values_ still holds the opener's values.
 */
#include "ui/advance.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

#include "ui/context_help.h"
#include "ui/page_widgets.h"

namespace pelvane::ui {

namespace id = advanced_id;

PatternFrame::PatternFrame(QWidget* parent, int id) : QWidget(parent) {
  setControlId(this, id);
  // The frame is exactly kFrameSize, the size drawHalftone asks the model to render, so the
  // halftone preview is drawn without scaling.
  setFixedSize(AdvancedSettingsDialog::kFrameSize);
}

void PatternFrame::setImage(QImage image) {
  image_ = std::move(image);
  // update schedules a repaint; without it the old picture stays on screen until something else
  // repaints the frame.
  update();
}

void PatternFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The background is filled first because drawText paints only the glyphs and would leave the
  // rest of the frame unpainted.
  painter.fillRect(rect(), palette().window());
  if (image_.isNull()) {
    painter.drawText(QRect(QPoint(0, 0), size()), Qt::AlignLeft | Qt::AlignTop, qText(kNoPictureText));
  } else {
    // The image is stretched to the whole frame whatever its aspect ratio.
    painter.drawImage(rect(), image_);
  }
  painter.setPen(palette().color(QPalette::Dark));
  // Shrinking by one pixel on the right and bottom keeps the one-pixel border inside the widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

namespace {

// Makes a 0..kAdvancedSliderMax slider and keeps the number label in step with it, always showing
// the model's text for the current position.
QSlider* valueSlider(QWidget* parent, int id, int value, QLabel* number) {
  auto* slider = makeSlider(parent, id, 0, kAdvancedSliderMax, kAdvancedSliderTick);
  slider->setValue(value);
  number->setText(qText(AdvancedSettingsModel::sliderText(value)));
  // The minimum width of "0000" keeps the layout from shifting as the number gains digits.
  number->setMinimumWidth(number->fontMetrics().horizontalAdvance(QStringLiteral("0000")));
  // The label is the connection's context, so the connection ends when the label is destroyed.
  QObject::connect(slider, &QSlider::valueChanged, number,
                   [number](int position) { number->setText(qText(AdvancedSettingsModel::sliderText(position))); });
  return slider;
}

// Items are added in order so that combo index i stands for model item i, and the selection is set
// only after filling, when the item exists.
void fill(QComboBox* box, const std::vector<std::string>& items, int selection) {
  for (const std::string& item : items) box->addItem(qText(item));
  box->setCurrentIndex(selection);
}

}  // namespace

AdvancedSettingsDialog::AdvancedSettingsDialog(const DriverTable& driver, const AdvancedValues& values,
                                               const std::filesystem::path& samplePicture, QWidget* parent)
    : QDialog(parent), model_(driver, values, samplePicture), values_(values) {
  setWindowTitle(qText(kAdvancedSettingsCaption));
  auto* layout = new QGridLayout(this);

  auto* thresholdLabel = makeLabel(this, id::kThresholdLabel, "Black/White Threshold :");
  auto* thresholdText = makeLabel(this, id::kThresholdText, "");
  threshold_ = valueSlider(this, id::kThreshold, model_.values().threshold, thresholdText);
  layout->addWidget(thresholdLabel, 0, 0);
  layout->addWidget(threshold_, 0, 1);
  layout->addWidget(thresholdText, 0, 2);

  auto* halftoneLabel = makeLabel(this, id::kHalftoneLabel, "Halftone Pattern :");
  halftone_ = makeComboBox(this, id::kHalftone);
  fill(halftone_, model_.halftoneItems(), model_.halftoneSelection());
  layout->addWidget(halftoneLabel, 1, 0);
  layout->addWidget(halftone_, 1, 1, 1, 2);

  sample_ = new PatternFrame(this, id::kSamplePicture);
  halftoned_ = new PatternFrame(this, id::kHalftonedPicture);
  auto* frames = new QHBoxLayout;
  frames->addWidget(sample_);
  frames->addWidget(halftoned_);
  frames->addStretch(1);
  layout->addLayout(frames, 2, 0, 1, 3);

  auto* paperLabel = makeLabel(this, id::kPaperMaterialLabel, "Paper Material :");
  paperMaterial_ = makeComboBox(this, id::kPaperMaterial);
  fill(paperMaterial_, model_.paperMaterialItems(), model_.paperMaterialSelection());
  layout->addWidget(paperLabel, 3, 0);
  layout->addWidget(paperMaterial_, 3, 1, 1, 2);

  qualityScan_ = makeCheckBox(this, id::kQualityScan, "Quality Scan");
  qualityScan_->setChecked(model_.qualityScanChecked());
  qualityScan_->setEnabled(model_.qualityScanEnabled());
  layout->addWidget(qualityScan_, 4, 0, 1, 3);

  auto* exposureLabel = makeLabel(this, id::kExposureLabel, "Exposure Time :");
  auto* exposureText = makeLabel(this, id::kExposureText, "");
  exposure_ = valueSlider(this, id::kExposure, model_.values().exposureTime, exposureText);
  // The exposure slider and its caption follow the model's enabled state, but the number text next
  // to them stays enabled.
  exposure_->setEnabled(model_.exposureEnabled());
  exposureLabel->setEnabled(model_.exposureEnabled());
  layout->addWidget(exposureLabel, 5, 0);
  layout->addWidget(exposure_, 5, 1);
  layout->addWidget(exposureText, 5, 2);

  auto* sourceLabel = makeLabel(this, id::kPaperSourceLabel, "Paper Source :");
  paperSource_ = makeComboBox(this, id::kPaperSource);
  fill(paperSource_, model_.paperSourceItems(), model_.paperSourceSelection());
  layout->addWidget(sourceLabel, 6, 0);
  layout->addWidget(paperSource_, 6, 1, 1, 2);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Giving OK and Cancel ids 1 and 2 lets findControl and the help table reach them by id.
  setControlId(buttons->button(QDialogButtonBox::Ok), 1);
  setControlId(buttons->button(QDialogButtonBox::Cancel), 2);
  connect(buttons, &QDialogButtonBox::accepted, this, &AdvancedSettingsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &AdvancedSettingsDialog::reject);
  layout->addWidget(buttons, 7, 0, 1, 3);

  // Without a model picture the sample frame keeps a null image and paints the no-picture text.
  if (const Bitmap* picture = model_.samplePicture()) sample_->setImage(toImage(*picture));
  // The initial preview is drawn by hand because fill set the selection before the signal below
  // was connected; a selection of 0 draws pattern 1.
  drawHalftone(model_.halftoneSelection() + 1);
  connect(halftone_, &QComboBox::currentIndexChanged, this, [this](int index) { drawHalftone(index + 1); });
  installContextHelp(this, AdvancedSettingsModel::helpTable());
}

void AdvancedSettingsDialog::drawHalftone(int pattern) {
  // Without a picture the halftoned frame keeps its null image and shows the no-picture text too.
  if (!model_.pictureAvailable()) return;
  halftoned_->setImage(toImage(model_.halftonePreview(pattern, kFrameSize.width(), kFrameSize.height())));
}

void AdvancedSettingsDialog::accept() {
  // The order of the six values must match the model's accept input: quality scan, threshold,
  // exposure, halftone, paper material, paper source.
  values_ = model_.accept({qualityScan_->isChecked(), threshold_->value(), exposure_->value(),
                           halftone_->currentIndex(), paperMaterial_->currentIndex(), paperSource_->currentIndex()});
  // values_ is stored before closing, so an opener reading values() after exec sees the accepted
  // values.
  QDialog::accept();
}

}  // namespace pelvane::ui
