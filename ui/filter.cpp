/*
 * Builds the two tone pages on one TonePage base: channel radio buttons, five labelled sliders
 * with number texts, an inversion check box and a filter combo, plus a tone-curve picture and a
 * Reset button in the Quillet style. User actions go to TonePageModel, and the page redraws from
 * the ToneView the model returns through showView; a slider move gets its number text straight
 * back from the model. showSettings fills the page from the model, and storeSettings hands the
 * filter and inversion back when the page is left. The curve frame keeps a reference to the page's
 * model and asks it for polylines at every paint.
 */
#include "ui/filter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

#include "sheets/sheet_engine.h"
#include "ui/page_widgets.h"

namespace pelvane::ui {

namespace id = tone_id;

namespace {

// A COLORREF is split into its channels with redOf, greenOf and blueOf.
QColor colourOf(COLORREF colour) { return QColor(redOf(colour), greenOf(colour), blueOf(colour)); }

}  // namespace

ToneCurveFrame::ToneCurveFrame(const TonePageModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setControlId(this, id::kCurve);
  setMinimumSize(128, 96);
}

void ToneCurveFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  // The curve background is inset 2 pixels so the border drawn above stays visible.
  painter.fillRect(rect().adjusted(2, 2, -2, -2), colourOf(TonePageModel::kCurveBackground));
  // The curves are computed for the frame's current size at every paint, so a resize rescales them
  // with nothing cached.
  for (const ToneCurve& curve : model_.curves(width(), height())) {
    painter.setPen(colourOf(curve.pen));
    QPolygon line;
    for (auto [x, y] : curve.points) line << QPoint(x, y);
    painter.drawPolyline(line);
  }
}

TonePage::TonePage(const QString& title, const PageContext& context, PageStyle style)
    : SheetPage(title, context), model_(sheet::currentSettings(), sheet::driver(), style, redrawRequest()) {
  const bool quillet = style == PageStyle::Quillet;
  auto* layout = new QGridLayout(this);

  auto* channelRow = new QHBoxLayout;
  channelRow->addWidget(makeLabel(this, id::kChannelLabel, quillet ? "Channel:" : "Color:"));
  auto* channelGroup = new QButtonGroup(this);
  for (std::size_t i = 0; i < channels_.size(); ++i) {
    // The radio ids run on from kChannelAll, and the group id i is the channel index that
    // chooseChannel receives and showView indexes by.
    channels_[i] = makeRadio(this, id::kChannelAll + static_cast<int>(i), kChannelTexts[i]);
    channelGroup->addButton(channels_[i], static_cast<int>(i));
    channelRow->addWidget(channels_[i]);
  }
  channelRow->addStretch(1);
  // idClicked fires only on user clicks, so showView's setChecked does not call back into the
  // model.
  connect(channelGroup, &QButtonGroup::idClicked, this, [this](int channel) { showView(model_.chooseChannel(channel)); });
  layout->addLayout(channelRow, 0, 0, 1, 3);

  for (std::size_t i = 0; i < kToneSliders.size(); ++i) {
    const ToneSlider& spec = kToneSliders[i];
    sliders_[i] = makeSlider(this, spec.slider, spec.minimum, spec.maximum, spec.tick);
    texts_[i] = makeLabel(this, spec.text, "");
    texts_[i]->setMinimumWidth(texts_[i]->fontMetrics().horizontalAdvance(QStringLiteral("-100%")));
    // Row 0 holds the channels, so the sliders fill rows 1 to 5, above the inversion at row 6 and
    // the filter at row 7.
    const int row = static_cast<int>(i) + 1;
    layout->addWidget(makeLabel(this, spec.label, spec.labelText), row, 0);
    layout->addWidget(sliders_[i], row, 1);
    layout->addWidget(texts_[i], row, 2);
    // While the thumb is dragged each move is sent with tracking true; keyboard and page steps
    // send false, and the release below sends one last move with false.
    connect(sliders_[i], &QSlider::valueChanged, this,
            [this, i] { moveSlider(i, sliders_[i]->isSliderDown()); });
    connect(sliders_[i], &QSlider::sliderReleased, this, [this, i] { moveSlider(i, false); });
  }

  inversion_ = makeCheckBox(this, id::kInversion, quillet ? "Image Inversion" : "Inversion");
  // clicked, unlike toggled, is not emitted by showView's setChecked, so the model is not told its
  // own value back.
  connect(inversion_, &QCheckBox::clicked, this, [this](bool checked) { model_.setInversion(checked); });
  layout->addWidget(inversion_, 6, 0, 1, 3);

  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(makeLabel(this, id::kFilterLabel, "Filter :"));
  filter_ = makeComboBox(this, id::kFilter);
  for (const std::string& item : model_.filterItems()) filter_->addItem(qText(item));
  filterRow->addWidget(filter_, 1);
  layout->addLayout(filterRow, 7, 0, 1, 3);

  if (quillet) {
    curve_ = new ToneCurveFrame(model_, this);
    auto* reset = makeButton(this, id::kReset, "&Reset Parameters");
    connect(reset, &QPushButton::clicked, this, [this] { showView(model_.reset()); });
    // The curve spans rows 0 to 5 of column 3, beside the channel row and the sliders.
    layout->addWidget(curve_, 0, 3, 6, 1);
    layout->addWidget(reset, 7, 3);
    layout->setColumnStretch(3, 1);
  }
  layout->setColumnStretch(1, 2);
  layout->setRowStretch(8, 1);
}

void TonePage::showView(const ToneView& view) {
  for (std::size_t i = 1; i < channels_.size(); ++i) channels_[i]->setEnabled(view.colourChannels);
  // A channel outside kToneAll..kToneBlue leaves the radio buttons as they are.
  if (view.channel >= kToneAll && view.channel <= kToneBlue) channels_[static_cast<std::size_t>(view.channel)]->setChecked(true);
  inversion_->setChecked(view.inversion);
  filter_->setCurrentIndex(view.filterSelection);
  for (std::size_t i = 0; i < sliders_.size(); ++i) {
    // Blocking signals stops setValue from running moveSlider and feeding the model its own
    // positions; the texts come from the view instead.
    const QSignalBlocker quiet(sliders_[i]);
    sliders_[i]->setValue(view.positions[i]);
    texts_[i]->setText(qText(view.texts[i]));
  }
  // curve_ is null on the Larkspire page, which has no curve picture.
  if (curve_) curve_->update();
}

void TonePage::showSettings() { showView(model_.show()); }

// Only the filter and inversion are read here; slider and channel changes reached the model as
// they happened.
void TonePage::storeSettings() { model_.leave(filter_->currentIndex(), inversion_->isChecked()); }

std::optional<HelpEntry> TonePage::helpTopic(int controlId) const { return findHelp(model_.helpTable(), controlId); }

void TonePage::moveSlider(std::size_t index, bool tracking) {
  texts_[index]->setText(qText(model_.sliderMoved(index, sliders_[index]->value(), tracking)));
  if (curve_) curve_->update();
}

// Filter is the Quillet page titled "Filters", with the curve and Reset; PBFilter below is the
// Larkspire "Tools" page without them.
Filter::Filter(const PageContext& context) : TonePage(QStringLiteral("Filters"), context, PageStyle::Quillet) {}

PBFilter::PBFilter(const PageContext& context) : TonePage(QStringLiteral("Tools"), context, PageStyle::Larkspire) {}

}  // namespace pelvane::ui
