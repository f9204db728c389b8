#pragma once

// Named settings: up to twelve named sets besides the working one. The names live
// in "SetList" of section "Scan Settings", the sets in sections of their own. The
// Load and Save As dialogs are views on the two models here; the profile is their
// only store.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sheets/page_support.h"
#include "platform/profile.h"

namespace pelvane {

class ScanApp;

inline constexpr std::size_t kSettingNameLimit = 20;   // characters the edit field takes
inline constexpr std::size_t kSettingNameCount = 12;   // names that may be kept
inline constexpr std::size_t kChosenNameLimit = 260;   // characters a dialog keeps of the chosen name

// "SetList" split at every comma, each piece trimmed, empty pieces skipped.
std::vector<std::string> parseSetList(std::string_view value);
// Each non-empty name followed by a comma.
std::string formatSetList(const std::vector<std::string>& names);
// True when the name holds a character a name may not: the thirteen the edit field
// refuses, and those that would break the profile section it names ([, ], =, control characters).
bool hasForbiddenCharacter(std::string_view name);

// A warning a dialog shows (with the warning icon and the dialog's caption).
struct NamedSettingsWarning {
  int stringId = 0;
  std::string text;
};

// The Load dialog: the names in list order and the one chosen on OK.
class LoadSettingsModel {
 public:
  explicit LoadSettingsModel(const platform::Profile& profile);

  const std::vector<std::string>& names() const { return names_; }
  // The entry selected at opening: the first, or none for an empty list.
  std::optional<std::size_t> initialSelection() const;
  // OK or a double-click: keeps the selected entry's name (empty without one).
  void choose(std::optional<std::size_t> selected);
  const std::string& chosenName() const { return chosenName_; }
  // Every control answers with the topic of the sheet's "Load..." button.
  static std::span<const HelpEntry> helpTable();

 private:
  std::vector<std::string> names_;
  std::string chosenName_;
};

// The Save As dialog.
class SaveSettingsAsModel {
 public:
  explicit SaveSettingsAsModel(platform::Profile profile);

  // The list's entries, kept sorted as the sorted list shows them (ignoring case).
  const std::vector<std::string>& names() const { return names_; }
  bool deleteEnabled() const { return !names_.empty(); }

  // "&Save" or a double-click with the edit field's text: nothing when the name
  // was accepted ("Current Setting" and "SetList" written; the dialog closes with
  // OK), else the warning to show while the dialog stays open.
  std::optional<NamedSettingsWarning> save(std::string_view editText);
  // "&Delete" with the edit field's text, untrimmed: the set goes at once.
  std::optional<NamedSettingsWarning> remove(std::string_view editText);

  const std::string& chosenName() const { return chosenName_; }
  // Every control answers with the topic of the sheet's "Save As..." button.
  static std::span<const HelpEntry> helpTable();

 private:
  std::optional<std::size_t> find(std::string_view name) const;
  void insertSorted(std::string name);

  platform::Profile profile_;
  std::vector<std::string> names_;
  std::string chosenName_;
};

// The sheet's "Load..." command after the dialog's OK: points "Current Setting" at
// the set, loads it as kind 0, and removes the pointer again. False (nothing
// loaded) when the pointer could not be written.
bool loadNamedSettings(ScanApp& app, std::string_view name);

// After "Save As..." the sheet applies (which saves into the set "Current Setting"
// names) and then calls this to remove the pointer.
void endSaveSettingsAs(ScanApp& app);

}  // namespace pelvane
