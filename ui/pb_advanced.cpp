/*
 * Builds the Advanced page around one icon list that shows, in turn, the scanning modes, the paper
 * sizes or the halftone patterns. A tool button beside each value box picks which set the list
 * shows, and each box holds that set's current value. Choices in the list go to PBAdvancedModel,
 * and the redraw kind it returns is passed to the host so the preview follows. selecting_ is
 * raised while the page fills or selects the list itself, so those row changes are not taken as
 * the user's. The slider and its read-only text follow the model's resolution.
 */
#include "ui/pb_advanced.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "sheets/sheet_engine.h"
#include "platform/ui.h"
#include "ui/control_id.h"
#include "ui/page_pictures.h"

namespace pelvane::ui {

namespace {

// Shown when a picture for one or more entries of kImageListIcons cannot be loaded.
constexpr std::string_view kShortImageList = "error count:";

// A one-line list box that only shows a value.
QListWidget* valueBox(int id, QWidget* parent) {
  auto* box = new QListWidget(parent);
  box->setSelectionMode(QAbstractItemView::NoSelection);
  box->setFocusPolicy(Qt::NoFocus);
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box->addItem(QString());
  // Sized to exactly one row plus both frame edges and two pixels, so the single item shows with
  // no scroll bars.
  box->setFixedHeight(box->sizeHintForRow(0) + 2 * box->frameWidth() + 2);
  setControlId(box, id);
  return box;
}

// Writes into the one item that valueBox created, so the box must come from valueBox.
void showValue(QListWidget* box, const std::string& text) { box->item(0)->setText(QString::fromStdString(text)); }

QToolButton* iconButton(int id, int icon, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setIcon(pageIcon(icon));
  // Tool-button icons use the same size as the list's icons.
  button->setIconSize(QSize(PBAdvancedModel::kIconSize, PBAdvancedModel::kIconSize));
  setControlId(button, id);
  return button;
}

QCheckBox* optionBox(const char* text, int id, QWidget* parent) {
  auto* box = new QCheckBox(QString::fromLatin1(text), parent);
  setControlId(box, id);
  return box;
}

}  // namespace

PBAdvanced::PBAdvanced(const PageContext& context)
    : SheetPage(QStringLiteral("Advanced"), context),
      model_(sheet::currentSettings(), sheet::driver(), allowImageOptions()),
      list_(new IconList(this)),
      modeBox_(valueBox(PBAdvancedModel::kModeBox, this)),
      paperBox_(valueBox(PBAdvancedModel::kPaperBox, this)),
      patternBox_(valueBox(PBAdvancedModel::kPatternBox, this)),
      slider_(new QSlider(Qt::Vertical, this)),
      resolutionText_(new QLineEdit(this)),
      compress_(optionBox("Compress Image", PBAdvancedModel::kCompress, this)),
      trimEdge_(optionBox("Remove Dark Edges", PBAdvancedModel::kTrimEdge, this)),
      deskew_(optionBox("Straighten Page", PBAdvancedModel::kDeskew, this)) {
  int images = 0;
  // Counts the icons whose picture loads. The page is built either way; a shortfall only brings up
  // the message.
  for (int icon : PBAdvancedModel::kImageListIcons) images += !pagePicture(icon).isNull();
  if (images < static_cast<int>(PBAdvancedModel::kImageListIcons.size())) {
    platform::showMessage(kShortImageList, kMessageCaption);
  }

  list_->setViewMode(QListView::IconMode);
  // Free movement lets placeItems set each item's position.
  list_->setMovement(QListView::Free);  // keeps the places the page gives the items
  list_->setDragDropMode(QAbstractItemView::NoDragDrop);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setWordWrap(false);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the two columns always fit
  list_->setIconSize(QSize(PBAdvancedModel::kIconSize, PBAdvancedModel::kIconSize));
  list_->setMinimumSize(220, 220);
  setControlId(list_, PBAdvancedModel::kIconList);

  auto* values = new QGridLayout;
  // Each row ties a tool button and its icon to the list kind it opens and the box that shows that
  // kind's value.
  const struct {
    int button, icon, kind;
    QListWidget* box;
  } rows[] = {
      {PBAdvancedModel::kModesButton, PBAdvancedModel::kModesIcon, PBAdvancedModel::kListModes, modeBox_},
      {PBAdvancedModel::kPaperSizesButton, PBAdvancedModel::kPaperSizesIcon, PBAdvancedModel::kListPaperSizes,
       paperBox_},
      {PBAdvancedModel::kPatternsButton, PBAdvancedModel::kPatternsIcon, PBAdvancedModel::kListPatterns,
       patternBox_},
  };
  for (int row = 0; row < 3; ++row) {
    QToolButton* button = iconButton(rows[row].button, rows[row].icon, this);
    const int kind = rows[row].kind;
    // kind is captured by value, so each button keeps its own row's kind after the loop.
    connect(button, &QToolButton::clicked, this, [this, kind] { showList(kind); });
    values->addWidget(button, row, 0);
    values->addWidget(rows[row].box, row, 1);
  }
  values->setColumnStretch(1, 1);

  // Every step is one kResolutionStep, so arrow keys, page clicks and ticks all move by the same
  // amount.
  slider_->setRange(PBAdvancedModel::kMinResolution, model_.maxResolution());
  slider_->setTickPosition(QSlider::TicksBothSides);
  slider_->setTickInterval(PBAdvancedModel::kResolutionStep);
  slider_->setPageStep(PBAdvancedModel::kResolutionStep);
  slider_->setSingleStep(PBAdvancedModel::kResolutionStep);
  setControlId(slider_, PBAdvancedModel::kResolutionSlider);
  resolutionText_->setReadOnly(true);
  setControlId(resolutionText_, PBAdvancedModel::kResolutionText);

  auto* options = new QVBoxLayout;
  for (QCheckBox* box : {compress_, trimEdge_, deskew_}) {
    box->setEnabled(model_.imageOptionsEnabled());
    options->addWidget(box);
  }

  auto* right = new QGridLayout;
  right->addLayout(values, 0, 0, 1, 2);
  right->addWidget(slider_, 1, 0, 2, 1, Qt::AlignHCenter);
  right->addWidget(resolutionText_, 1, 1, Qt::AlignTop);
  right->addLayout(options, 2, 1, Qt::AlignBottom);
  right->setRowStretch(1, 1);

  auto* layout = new QGridLayout(this);
  layout->addWidget(list_, 0, 0);
  layout->addLayout(right, 0, 1);
  layout->setColumnStretch(0, 1);

  // Clearing the list reports row -1, and rows set while selecting_ is raised are the page's own;
  // neither reaches the model.
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && !selecting_) itemSelected(row);
  });
  // Only slider moves made by the user get here, because showResolution blocks the signal while it
  // writes.
  connect(slider_, &QSlider::valueChanged, this, [this](int position) {
    model_.setResolution(position);
    resolutionText_->setText(QString::fromStdString(model_.resolutionText()));
  });
}

std::optional<HelpEntry> PBAdvanced::helpTopic(int controlId) const {
  return findHelp(PBAdvancedModel::helpTable(), controlId);
}

void PBAdvanced::redraw(int kind) {
  // kNoRedraw asks for nothing; any other kind is passed to the host as a RedrawKind.
  if (kind != PBAdvancedModel::kNoRedraw) host().redraw(static_cast<RedrawKind>(kind));
}

void PBAdvanced::showSettings() {
  // The redraw kind the model returns is applied last, after every control shows the new settings.
  const int redraw = model_.showSettings();
  reloadIcons();
  showValue(modeBox_, model_.modeText());
  showPaperSize();
  showValue(patternBox_, model_.patternText());
  showResolution();
  const ScanSettings& settings = model_.settings();
  // Any nonzero setting shows as checked.
  deskew_->setChecked(settings.deskew != 0);
  compress_->setChecked(settings.compress != 0);
  trimEdge_->setChecked(settings.trimEdge != 0);
  this->redraw(redraw);
}

void PBAdvanced::storeSettings() {
  // Only the three option boxes are stored here; list and slider choices reached the model when
  // they were made.
  model_.storeSettings(deskew_->isChecked(), compress_->isChecked(), trimEdge_->isChecked());
}

void PBAdvanced::showPaperSize() {
  model_.showPaperSize();
  showValue(paperBox_, model_.paperText());
  // The list's selection moves only when the list is showing paper sizes.
  if (model_.listKind() == PBAdvancedModel::kListPaperSizes) selectCurrentItem();
  showResolution();
}

void PBAdvanced::showList(int kind) {
  // The icons are rebuilt only when the model reports that the shown set changed; the list gets
  // focus either way.
  if (model_.showList(kind)) {
    reloadIcons();
  }
  list_->setFocus();
}

// Fills the list with the items of the shown set, placed in two columns, and selects
// the item of the current value.
void PBAdvanced::reloadIcons() {
  // The rollback restores the old value on every exit. The nested selectCurrentItem raises and
  // restores its own copy, leaving the flag raised until this call ends.
  const QScopedValueRollback<bool> selecting(selecting_, true);
  list_->clear();
  for (const PBAdvancedModel::IconItem& item : model_.items(model_.listKind())) {
    // item.image indexes kImageListIcons, so it must fall within that array.
    const int icon = PBAdvancedModel::kImageListIcons[static_cast<std::size_t>(item.image)];
    list_->addItem(new QListWidgetItem(pageIcon(icon), QString::fromStdString(item.text)));
  }
  // Items are placed before one is selected.
  placeItems();
  selectCurrentItem();
}

void PBAdvanced::selectCurrentItem() {
  const QScopedValueRollback<bool> selecting(selecting_, true);
  const int item = model_.selectedItem();
  // A negative item from the model clears both the selection and the current row.
  if (item < 0) {
    list_->clearSelection();
    list_->setCurrentRow(-1);
    return;
  }
  // ClearAndSelect leaves this item as the only one selected.
  list_->setCurrentRow(item, QItemSelectionModel::ClearAndSelect);
}

void PBAdvanced::itemSelected(int item) {
  const int redraw = model_.itemSelected(item);
  switch (model_.listKind()) {
    case PBAdvancedModel::kListModes: showValue(modeBox_, model_.modeText()); break;
    case PBAdvancedModel::kListPaperSizes: showValue(paperBox_, model_.paperText()); break;
    // The default branch covers the patterns and any other kind.
    default: showValue(patternBox_, model_.patternText()); break;
  }
  showResolution();
  this->redraw(redraw);
}

// The slider's range and position and the resolution text follow the settings.
void PBAdvanced::showResolution() {
  // The maximum is raised before the value is set; otherwise the value would be clamped. With a
  // maximum of 300 and a resolution of 600, setValue alone would leave 300. The blocker keeps the
  // valueChanged handler from writing back to the model.
  const QSignalBlocker blocker(slider_);
  slider_->setMaximum(model_.sliderMaximum());
  slider_->setValue(model_.settings().resolution);
  resolutionText_->setText(QString::fromStdString(model_.resolutionText()));
}

// Icons sit in two columns, each centred in its half of the list.
void PBAdvanced::placeItems() {
  const QSize room = list_->viewport()->size();
  for (int i = 0; i < list_->count(); ++i) {
    // The model gives the icon's top-left corner for item i from the item count and the viewport
    // size.
    const PBAdvancedModel::Point at = PBAdvancedModel::itemPosition(i, list_->count(), room.width(), room.height());
    const int itemWidth = list_->visualItemRect(list_->item(i)).width();
    const int iconCentre = at.x + PBAdvancedModel::kIconSize / 2;
    // An item can be wider than its icon because of its text, so it is shifted left to centre the
    // icon. With an icon size of 32 at x 40, the centre is 56; an item 60 wide then starts at 26.
    list_->setPositionForIndex(QPoint(iconCentre - itemWidth / 2, at.y), list_->model()->index(i, 0));
  }
}

void PBAdvanced::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The positions depend on the viewport size, so they are worked out again after each resize.
  placeItems();
}

}  // namespace pelvane::ui
