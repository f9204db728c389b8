#pragma once

// The Load (136) and Save As (576) dialogs of named settings: thin views on the
// models in sheets/named_settings.h, and the sheet's two commands that run them.

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "sheets/named_settings.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace pelvane::ui {

class LoadSettingsDialog final : public QDialog {
 public:
  static constexpr int kList = 1035;

  LoadSettingsDialog(QWidget* parent, const platform::Profile& profile);
  const std::string& chosenName() const { return model_.chosenName(); }

 private:
  void choose();

  LoadSettingsModel model_;
  QListWidget* list_;
};

class SaveSettingsAsDialog final : public QDialog {
 public:
  static constexpr int kNameBox = 1036;  // edit field above an always-open list
  static constexpr int kDelete = 1037;

  SaveSettingsAsDialog(QWidget* parent, platform::Profile profile);
  const std::string& chosenName() const { return model_.chosenName(); }

 private:
  void save();
  void remove();
  void showList();
  bool accepted(const std::optional<NamedSettingsWarning>& warning);

  SaveSettingsAsModel model_;
  QLineEdit* edit_;
  QListWidget* list_;
  QPushButton* delete_;
};

// The sheet's "Load..." command: true when a set was loaded (the sheet then
// refreshes its page and preview).
bool loadNamedSettingsCommand(QWidget* sheet);

// The sheet's "Save As..." command: on OK runs `apply` (the sheet's Apply, which
// saves into the named set) and then ends the redirection. True when saved.
bool saveSettingsAsCommand(QWidget* sheet, const std::function<void()>& apply);

}  // namespace pelvane::ui
