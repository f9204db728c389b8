/*
 * Implements the Load and Save As dialogs over LoadSettingsModel and SaveSettingsAsModel, which
 * keep the names and the choice, plus the two sheet commands that run them modally. Names pass
 * between std::string and QString in the local 8-bit encoding in both directions. The Load dialog
 * reports a row to its model on OK or a double click. The Save As dialog passes the edited name to
 * the model on save or delete, shows any returned warning in a message box and stays open after
 * it.
 */
#include "ui/named_settings_dialogs.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "engine/scanner.h"
#include "platform/ui.h"
#include "ui/context_help.h"
#include "ui/control_id.h"

namespace pelvane::ui {

namespace {

// These are the control ids of the OK or Save button and the Cancel button, set through
// setControlId like the other ids.
constexpr int kOk = 1;
constexpr int kCancel = 2;

QString fromText(const std::string& text) { return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())); }

QPushButton* addButton(QWidget* dialog, QBoxLayout* layout, const char* text, int id) {
  auto* button = new QPushButton(QString::fromLatin1(text), dialog);
  setControlId(button, id);
  // Without this, a focused button would become the default for Enter; this way only the button
  // given setDefault reacts.
  button->setAutoDefault(false);
  layout->addWidget(button);
  return button;
}

// Room for a name of the longest length in wide letters, with the list's frame and scroll bar.
int nameWidth(const QWidget* widget) {
  // The string holds kSettingNameLimit copies of W, so a name of full length fits the list without
  // sideways scrolling.
  return widget->fontMetrics().horizontalAdvance(QString(static_cast<qsizetype>(kSettingNameLimit), QLatin1Char('W')));
}

QListWidget* namesList(QWidget* parent, const std::vector<std::string>& names) {
  auto* list = new QListWidget(parent);
  for (const std::string& name : names) list->addItem(fromText(name));
  list->setMinimumWidth(nameWidth(list) + 2 * list->frameWidth() +
                        list->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  return list;
}

}  // namespace

LoadSettingsDialog::LoadSettingsDialog(QWidget* parent, const platform::Profile& profile)
    : QDialog(parent), model_(profile), list_(namesList(this, model_.names())) {
  setWindowTitle(QStringLiteral("Load"));
  setControlId(list_, kList);
  // initialSelection may be empty, which leaves the list with no current row.
  if (const auto first = model_.initialSelection()) list_->setCurrentRow(static_cast<int>(*first));

  auto* buttons = new QVBoxLayout;
  QPushButton* ok = addButton(this, buttons, "&OK", kOk);
  ok->setDefault(true);
  // With no names there is nothing to load: OK would only reset the sheet.
  ok->setEnabled(!model_.names().empty());
  QPushButton* cancel = addButton(this, buttons, "&Cancel", kCancel);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(list_);
  layout->addLayout(buttons);
  resize(260, 180);

  connect(ok, &QPushButton::clicked, this, &LoadSettingsDialog::choose);
  connect(list_, &QListWidget::itemDoubleClicked, this, &LoadSettingsDialog::choose);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  installContextHelp(this, LoadSettingsModel::helpTable());
}

void LoadSettingsDialog::choose() {
  const int row = list_->currentRow();
  // A currentRow of -1, meaning nothing is selected, reaches the model as nullopt.
  model_.choose(row >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(row)) : std::nullopt);
  accept();
}

SaveSettingsAsDialog::SaveSettingsAsDialog(QWidget* parent, platform::Profile profile)
    : QDialog(parent), model_(std::move(profile)) {
  setWindowTitle(QStringLiteral("Save As"));
  auto* nameBox = new QWidget(this);
  setControlId(nameBox, kNameBox);
  edit_ = new QLineEdit(nameBox);
  // The edit accepts no more letters than the list's width was sized for.
  edit_->setMaxLength(static_cast<int>(kSettingNameLimit));
  list_ = namesList(nameBox, {});
  auto* boxLayout = new QVBoxLayout(nameBox);
  boxLayout->setContentsMargins(0, 0, 0, 0);
  boxLayout->setSpacing(2);
  boxLayout->addWidget(edit_);
  boxLayout->addWidget(list_);

  auto* buttons = new QVBoxLayout;
  QPushButton* saveButton = addButton(this, buttons, "&Save", kOk);
  saveButton->setDefault(true);
  QPushButton* cancel = addButton(this, buttons, "&Cancel", kCancel);
  delete_ = addButton(this, buttons, "&Delete", kDelete);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(nameBox);
  layout->addLayout(buttons);
  resize(280, 200);

  showList();
  // The first row is selected before the list is tied to the edit, so its text is copied into the
  // edit by hand just below.
  if (list_->count() > 0) list_->setCurrentRow(0);
  connect(list_, &QListWidget::currentTextChanged, edit_, &QLineEdit::setText);
  if (list_->currentItem()) edit_->setText(list_->currentItem()->text());
  connect(saveButton, &QPushButton::clicked, this, &SaveSettingsAsDialog::save);
  connect(edit_, &QLineEdit::returnPressed, this, &SaveSettingsAsDialog::save);
  connect(list_, &QListWidget::itemDoubleClicked, this, &SaveSettingsAsDialog::save);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(delete_, &QPushButton::clicked, this, &SaveSettingsAsDialog::remove);
  installContextHelp(this, SaveSettingsAsModel::helpTable());
  edit_->setFocus();
}

void SaveSettingsAsDialog::showList() {
  // Blocking signals stops clear and the refill from sending currentTextChanged, which would
  // overwrite the name in the edit after a delete.
  const QSignalBlocker quiet(list_);
  list_->clear();
  for (const std::string& name : model_.names()) list_->addItem(fromText(name));
  delete_->setEnabled(model_.deleteEnabled());
}

bool SaveSettingsAsDialog::accepted(const std::optional<NamedSettingsWarning>& warning) {
  if (!warning) return true;
  // The warning appears under the dialog's own title, and returning false keeps the dialog open
  // for another name.
  platform::ui().messageBox(this, warning->text, windowTitle().toStdString(), platform::MessageButtons::Ok,
                            platform::MessageIcon::Warning);
  return false;
}

void SaveSettingsAsDialog::save() {
  if (accepted(model_.save(edit_->text().toLocal8Bit().toStdString()))) accept();
}

void SaveSettingsAsDialog::remove() {
  // The list is rebuilt whether or not the model warned, and the Delete button's enabled state
  // follows the model.
  accepted(model_.remove(edit_->text().toLocal8Bit().toStdString()));
  showList();
}

bool loadNamedSettingsCommand(QWidget* sheet) {
  LoadSettingsDialog dialog(sheet, theApp().profile());
  if (dialog.exec() != QDialog::Accepted) return false;
  // Returns false on Cancel; otherwise returns whatever loadNamedSettings reports for the chosen
  // name.
  return loadNamedSettings(theApp(), dialog.chosenName());
}

bool saveSettingsAsCommand(QWidget* sheet, const std::function<void()>& apply) {
  SaveSettingsAsDialog dialog(sheet, theApp().profile());
  if (dialog.exec() != QDialog::Accepted) return false;
  // apply must run before endSaveSettingsAs so that its save lands in the named set.
  apply();
  endSaveSettingsAs(theApp());
  return true;
}

}  // namespace pelvane::ui
