/*
 * Wires the Settings page's controls to ParamsModel. Clicks and list choices go straight to the
 * model, and the model answers with a ParamsControls value that showControls writes into the
 * widgets. storeSettings goes the other way: controls() reads the widgets and hands them to the
 * model. The resolution box is editable, so an event filter watches it lose focus; the model then
 * shows the typed value back in its own form or refuses it with a beep. CRecDlg returns a chosen
 * index, which the model turns into new control values.
 */
#include "ui/params.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "sheets/sheet_engine.h"
#include "resources/strings.h"
#include "ui/advance.h"
#include "ui/page_widgets.h"

namespace pelvane::ui {

namespace id = params_id;

Params::Params(const PageContext& context)
    : SheetPage(QStringLiteral("Settings"), context),
      model_(sheet::currentSettings(), sheet::driver(), redrawRequest()) {
  // Set before any control below is built from the model's answers.
  model_.allowImageOptions = allowImageOptions();
  auto* modeBox = makeGroupBox(this, id::kModeGroup, "Scanning Mode");
  auto* modeLayout = new QVBoxLayout(modeBox);
  auto* modeGroup = new QButtonGroup(this);
  // Each radio joins the group under its own control id, so idClicked passes that id, not the
  // radio's position in kModeRadios.
  for (std::size_t i = 0; i < kModeRadios.size(); ++i) {
    modes_[i] = makeRadio(modeBox, kModeRadios[i].id, kModeRadios[i].text);
    modeGroup->addButton(modes_[i], kModeRadios[i].id);
    modeLayout->addWidget(modes_[i]);
  }
  // Only the fourth mode radio depends on the model; the other three stay enabled.
  modes_[3]->setEnabled(model_.colourCapable());
  connect(modeGroup, &QButtonGroup::idClicked, this, [this](int radio) { model_.chooseMode(radio); });

  auto* resolutionLabel = makeLabel(this, id::kResolutionLabel, "Resolution :");
  resolution_ = makeComboBox(this, id::kResolution);
  resolution_->setEditable(true);
  // NoInsert keeps typed values out of the list, so the list only ever holds the model's
  // resolutions.
  resolution_->setInsertPolicy(QComboBox::NoInsert);
  resolution_->setCompleter(nullptr);  // a typed "30" must stay 30, not complete to 300
  for (int value : model_.resolutionList()) resolution_->addItem(QString::number(value));
  resolution_->installEventFilter(this);  // the box, which hands the focus to its edit field
  // activated fires only for a choice from the list and passes the list index, not the value.
  connect(resolution_, &QComboBox::activated, this, [this](int index) { model_.chooseResolutionItem(index); });
  auto* unit = makeLabel(this, id::kResolutionUnit, "dpi");

  single_ = makeRadio(this, id::kSingleScan, "Single Scan");
  multiple_ = makeRadio(this, id::kMultipleScan, "Multiple Scan");

  auto* areaBox = makeGroupBox(this, id::kScanAreaGroup, "Scan Area");
  auto* areaLabel = makeLabel(areaBox, id::kScanAreaLabel, "Paper Size :");
  scanArea_ = makeComboBox(areaBox, id::kScanArea);
  for (const std::string& item : ParamsModel::scanAreaItems()) scanArea_->addItem(qText(item));
  // Starts on the area the model reports, so the box agrees with the settings before showSettings
  // runs.
  scanArea_->setCurrentIndex(model_.scanAreaItem());
  connect(scanArea_, &QComboBox::activated, this, [this](int item) { model_.chooseScanArea(item); });
  auto* areaLayout = new QHBoxLayout(areaBox);
  areaLayout->addWidget(areaLabel);
  areaLayout->addWidget(scanArea_, 1);

  compress_ = makeCheckBox(this, id::kCompress, "Compress Image");
  trimEdge_ = makeCheckBox(this, id::kTrimEdge, "Remove Dark Edges");
  deskew_ = makeCheckBox(this, id::kDeskew, "Straighten Page");
  // All three image options share one enabled state.
  for (QCheckBox* option : {compress_, trimEdge_, deskew_}) option->setEnabled(model_.imageOptionsEnabled());

  auto* advanced = makeButton(this, id::kAdvanced, "Advanced...");
  auto* recommendations = makeButton(this, id::kRecommendations, "&Parameter Recommendations...");
  auto* reset = makeButton(this, id::kReset, "&Reset Parameters");
  connect(advanced, &QPushButton::clicked, this, &Params::openAdvanced);
  connect(recommendations, &QPushButton::clicked, this, &Params::openRecommendations);
  // The model restores the defaults and returns the matching control values, which are shown at
  // once.
  connect(reset, &QPushButton::clicked, this, [this] { showControls(model_.resetParameters()); });

  // The mode box spans rows 0 to 3 on the left. Scan Area spans both columns in row 4, and rows 5
  // to 7 pair a check box with a button. The stretch in row 8 keeps the rows packed at the top.
  auto* layout = new QGridLayout(this);
  layout->addWidget(modeBox, 0, 0, 4, 1);
  auto* resolutionRow = new QHBoxLayout;
  resolutionRow->addWidget(resolutionLabel);
  resolutionRow->addWidget(resolution_, 1);
  resolutionRow->addWidget(unit);
  layout->addLayout(resolutionRow, 0, 1);
  layout->addWidget(single_, 1, 1);
  layout->addWidget(multiple_, 2, 1);
  layout->addWidget(areaBox, 4, 0, 1, 2);
  layout->addWidget(compress_, 5, 0);
  layout->addWidget(trimEdge_, 6, 0);
  layout->addWidget(deskew_, 7, 0);
  layout->addWidget(advanced, 5, 1);
  layout->addWidget(recommendations, 6, 1);
  layout->addWidget(reset, 7, 1);
  layout->setRowStretch(8, 1);
}

void Params::showControls(const ParamsControls& controls) {
  // Only the radio whose id equals checkedMode is checked; an id that matches none leaves all four
  // unchecked.
  for (std::size_t i = 0; i < modes_.size(); ++i) modes_[i]->setChecked(kModeRadios[i].id == controls.checkedMode);
  showResolution(controls.resolutionText);
  deskew_->setChecked(controls.deskew);
  compress_->setChecked(controls.compress);
  trimEdge_->setChecked(controls.trimEdge);
  multiple_->setChecked(controls.multipleScan);
  // Single and Multiple are always set as opposites from the one flag.
  single_->setChecked(!controls.multipleScan);
}

// The Scan Area box shows the area in force whenever the page shows the settings.
void Params::showSettings() {
  showControls(model_.ShowSettings());
  scanAreaChanged();
}

ParamsControls Params::controls() const {
  ParamsControls controls;
  // With no mode radio checked, checkedMode keeps the value ParamsControls starts with.
  for (std::size_t i = 0; i < modes_.size(); ++i) {
    if (modes_[i]->isChecked()) controls.checkedMode = kModeRadios[i].id;
  }
  // This is the box's raw text, typed or chosen, for the model to read.
  controls.resolutionText = resolution_->currentText().toStdString();
  controls.multipleScan = multiple_->isChecked();
  controls.compress = compress_->isChecked();
  controls.trimEdge = trimEdge_->isChecked();
  controls.deskew = deskew_->isChecked();
  return controls;
}

// Reads the widgets rather than the model, so typed resolution text reaches the model here as
// well.
void Params::storeSettings() { model_.StoreSettings(controls()); }

void Params::scanAreaChanged() { scanArea_->setCurrentIndex(model_.scanAreaItem()); }

std::optional<HelpEntry> Params::helpTopic(int controlId) const { return findHelp(ParamsModel::helpTable(), controlId); }

bool Params::eventFilter(QObject* watched, QEvent* event) {
  // Opening the box's own list is no leaving.
  if (watched == resolution_ && event->type() == QEvent::FocusOut &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
    resolutionLeft();
  }
  // The event is never consumed; the box still gets its focus-out.
  return QWidget::eventFilter(watched, event);
}

// The list's own item when it has the value: the box then sees no typed text
// to look up in its list when its edit field is finished.
void Params::showResolution(const std::string& text) {
  // findText matches whole text only. For example, "300" already in the list selects that item,
  // while "250" is only written into the edit field.
  const int item = resolution_->findText(qText(text));
  if (item >= 0) {
    resolution_->setCurrentIndex(item);
  } else {
    resolution_->setEditText(qText(text));
  }
}

void Params::resolutionLeft() {
  // The model returns the text to show, or nothing when it refuses the typed value.
  const std::optional<std::string> shown = model_.resolutionTyped(resolution_->currentText().toStdString());
  if (!shown) {
    QApplication::beep();
    // Focus is put back on the next pass of the event loop, after the focus change that caused
    // this call has finished. With resolution_ as the timer's context, the call is dropped if the
    // box is gone by then.
    QTimer::singleShot(0, resolution_, [box = resolution_] { box->setFocus(); });
    return;
  }
  showResolution(*shown);
}

void Params::openAdvanced() {
  // The dialog starts from the model's advanced values; Cancel leaves the model unchanged.
  AdvancedSettingsDialog dialog(sheet::driver(), model_.advancedValues(), sheet::halftoneSamplePicture(), this);
  if (dialog.exec() == QDialog::Accepted) model_.takeAdvancedValues(dialog.values());
}

void Params::openRecommendations() {
  CRecDlg dialog(this);
  if (dialog.exec() != QDialog::Accepted) return;
  // The model applies the recommendation and returns the control values to show.
  const ParamsControls controls = model_.applyRecommendation(dialog.index());
  // Unlike showControls, this sets mode, resolution, deskew and compress only. Remove Dark Edges
  // and the Single/Multiple radios keep what they showed.
  for (std::size_t i = 0; i < modes_.size(); ++i) modes_[i]->setChecked(kModeRadios[i].id == controls.checkedMode);
  showResolution(controls.resolutionText);
  deskew_->setChecked(controls.deskew);
  compress_->setChecked(controls.compress);
  // The Scan Area box is re-read from the model after the recommendation.
  scanAreaChanged();
}

// ---------------------------------------------------------------------------

CRecDlg::CRecDlg(QWidget* parent) : QDialog(parent), group_(new QButtonGroup(this)) {
  setWindowTitle(qText(kRecommendationsCaption));
  auto* layout = new QVBoxLayout(this);
  for (std::size_t i = 0; i < kRecommendations.size(); ++i) {
    auto* radio = makeRadio(this, kRecommendations[i].radioId, kRecommendations[i].text);
    // Group ids are positions in kRecommendations, so checkedId and showTexts index the same
    // table.
    group_->addButton(radio, static_cast<int>(i));
    layout->addWidget(radio);
  }
  description_ = makeLabel(this, recommendation_id::kDescription, "");
  description_->setWordWrap(true);
  // Reserves four lines of height, so a short description does not shrink the dialog.
  description_->setMinimumHeight(description_->fontMetrics().lineSpacing() * 4);
  description_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  recommendation_ = makeLabel(this, recommendation_id::kRecommendation, "");
  recommendation_->setWordWrap(true);
  QFont bold = recommendation_->font();
  bold.setBold(true);
  recommendation_->setFont(bold);
  layout->addWidget(description_);
  layout->addWidget(recommendation_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  setControlId(buttons->button(QDialogButtonBox::Ok), 1);
  setControlId(buttons->button(QDialogButtonBox::Cancel), 2);
  connect(buttons, &QDialogButtonBox::accepted, this, &CRecDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CRecDlg::reject);
  layout->addWidget(buttons);
  connect(group_, &QButtonGroup::idClicked, this, &CRecDlg::showTexts);
  // One radio is checked from the start, and the group is exclusive, so accept always finds a
  // checked id.
  group_->button(0)->setChecked(true);
  showTexts(0);
  setFixedWidth(360);
}

void CRecDlg::showTexts(int index) {
  // at() checks the index against the table's size.
  const Recommendation& entry = kRecommendations.at(static_cast<std::size_t>(index));
  description_->setText(qText(loadString(entry.description)));
  recommendation_->setText(qText(loadString(entry.recommendation)));
}

void CRecDlg::accept() {
  // Stored before closing, so index() is ready once exec returns Accepted; after Cancel it keeps
  // its last value, 0 at first.
  index_ = group_->checkedId();
  QDialog::accept();
}

}  // namespace pelvane::ui
