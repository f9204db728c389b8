/*
 * Builds the Setup page: two checkable buttons for black and white or colour, four preset radios,
 * a sample picture and a description. The buttons and radios sit in two QButtonGroups keyed by the
 * model's ids. A click goes to PBParamsModel, then refresh rewrites every control from the model,
 * sets the description and picture, and asks the host to redraw the preview. The checked states
 * are always taken from the model, so a click shows only what the model made of it.
 */
#include "ui/pb_params.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "sheets/sheet_engine.h"
#include "ui/control_id.h"
#include "ui/page_pictures.h"

namespace pelvane::ui {

namespace {

struct PresetRadio {
  int id;
  const char* text;
};

// In Qt button text "&&" shows as one ampersand.
constexpr PresetRadio kPresetRadios[] = {
    {PBParamsModel::kDraftScan, "Draft Scan"},
    {PBParamsModel::kDocuments, "Documents && Letters"},
    {PBParamsModel::kPictures, "Pictures"},
    {PBParamsModel::kBusinessCards, "Business Cards"},
};

QPushButton* modeButton(const char* text, int id, QWidget* parent) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  button->setCheckable(true);
  // Without this, the buttons would also act as an exclusive set of their own, beside the group.
  button->setAutoExclusive(false);  // the button group keeps them exclusive
  setControlId(button, id);
  return button;
}

// Checks exactly the button `id` of `group`, or none for an id it lacks.
void checkOnly(QButtonGroup* group, int id) {
  // An exclusive group will not let its checked button be unchecked, so exclusivity is lifted
  // while the states are written. An id no button has then leaves every button unchecked.
  group->setExclusive(false);
  for (QAbstractButton* button : group->buttons()) button->setChecked(group->id(button) == id);
  group->setExclusive(true);
}

}  // namespace

SamplePictureFrame::SamplePictureFrame(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Box | QFrame::Sunken);
  setControlId(this, PBParamsModel::kPictureFrame);
}

// Stores the picture and schedules a repaint.
void SamplePictureFrame::setPicture(const QImage& picture) {
  picture_ = picture;
  update();
}

void SamplePictureFrame::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The picture is scaled to fill the frame one pixel in from each side; smooth transformation
  // softens the scaling.
  painter.drawImage(rect().adjusted(1, 1, -1, -1), picture_);
}

PBParams::PBParams(const PageContext& context)
    : SheetPage(QStringLiteral("Setup"), context),
      model_(sheet::currentSettings(), sheet::driver()),
      modes_(new QButtonGroup(this)),
      presets_(new QButtonGroup(this)),
      picture_(new SamplePictureFrame(this)),
      description_(new QPlainTextEdit(this)) {
  auto* modeBox = new QGroupBox(this);
  auto* modeLayout = new QGridLayout(modeBox);
  modeLayout->addWidget(new QLabel(QStringLiteral("Scanning Mode:"), modeBox), 0, 0, 1, 2);
  QPushButton* blackWhite = modeButton("Black / White", PBParamsModel::kBlackWhite, modeBox);
  QPushButton* colour = modeButton("Color", PBParamsModel::kColour, modeBox);
  // The colour button is enabled only when the model says colour is available.
  colour->setEnabled(model_.colourAvailable());
  modes_->addButton(blackWhite, PBParamsModel::kBlackWhite);
  modes_->addButton(colour, PBParamsModel::kColour);
  modeLayout->addWidget(blackWhite, 1, 0);
  modeLayout->addWidget(colour, 1, 1);
  picture_->setFixedSize(156, 118);  // the photograph at twice its size, inside the frame's edge
  modeLayout->addWidget(picture_, 2, 0, 1, 2, Qt::AlignHCenter | Qt::AlignTop);
  modeLayout->setRowStretch(2, 1);

  auto* presetBox = new QGroupBox(this);
  auto* presetLayout = new QVBoxLayout(presetBox);
  for (const PresetRadio& preset : kPresetRadios) {
    auto* radio = new QRadioButton(QString::fromLatin1(preset.text), presetBox);
    // The group, not the radios, keeps the presets exclusive, as with the mode buttons.
    radio->setAutoExclusive(false);
    setControlId(radio, preset.id);
    presets_->addButton(radio, preset.id);
    presetLayout->addWidget(radio);
  }
  description_->setReadOnly(true);
  setControlId(description_, PBParamsModel::kDescription);
  presetLayout->addWidget(description_, 1);

  auto* layout = new QGridLayout(this);
  layout->addWidget(modeBox, 0, 0);
  layout->addWidget(presetBox, 0, 1);
  layout->setColumnStretch(1, 1);

  // Both groups pass the model's id of the clicked button.
  connect(modes_, &QButtonGroup::idClicked, this, &PBParams::clickMode);
  connect(presets_, &QButtonGroup::idClicked, this, &PBParams::clickPreset);
}

std::optional<HelpEntry> PBParams::helpTopic(int controlId) const {
  return findHelp(PBParamsModel::helpTable(), controlId);
}

void PBParams::showSettings() {
  model_.showSettings();
  refresh();
}

void PBParams::clickMode(int id) {
  // Any id other than kColour counts as black and white.
  if (id == PBParamsModel::kColour) {
    model_.chooseColour();
  } else {
    model_.chooseBlackWhite();
  }
  refresh();
}

void PBParams::clickPreset(int id) {
  model_.choosePreset(id);
  refresh();
}

// Shows what the model holds and asks the preview to follow.
void PBParams::refresh() {
  checkOnly(modes_, model_.colourChecked() ? PBParamsModel::kColour : PBParamsModel::kBlackWhite);
  checkOnly(presets_, model_.checkedPreset());
  // The model's text is a string view, decoded as Latin-1 from its data and size.
  description_->setPlainText(QString::fromLatin1(model_.description().data(),
                                                 static_cast<qsizetype>(model_.description().size())));
  picture_->setPicture(pagePicture(model_.picture()));
  // Each refresh, including the one from showSettings, asks the preview to redraw.
  host().redraw(static_cast<RedrawKind>(PBParamsModel::kPreviewRedraw));
}

}  // namespace pelvane::ui
