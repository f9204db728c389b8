/*
 * Keeps the list of named setting sets, and the profile entries behind it, for the Load and Save
 * As dialogs. The list is parsed from SetList and written back with each name followed by a comma.
 * LoadSettingsModel sorts its copy ignoring case and keeps the chosen name. SaveSettingsAsModel
 * keeps its list sorted on every insert; save writes Current Setting and SetList, and remove
 * deletes the set's section, the pointer to it and its list entry. loadNamedSettings and
 * endSaveSettingsAs set and clear the Current Setting pointer around loading or applying.
 */
#include "sheets/named_settings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "engine/scanner.h"
#include "engine/settings.h"
#include "resources/strings.h"
#include "platform/text.h"

namespace pelvane {

namespace {

// The characters the edit field refuses, and those a profile section name cannot hold.
constexpr std::string_view kForbiddenCharacters = "\\/:*?\"<>|,;'~[]=";

// Trims spaces only: "  Office " gives "Office". An all-space text gives an empty view.
std::string_view trimmedSpaces(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> readSetList(const platform::Profile& profile) {
  return parseSetList(profile.readString(kScanSettingsSection, kSetListKey, ""));
}

NamedSettingsWarning warning(int id) { return {id, std::string(loadString(id))}; }

// Fills the loaded text with the name limit as an int argument, cut to 159 characters.
NamedSettingsWarning tooManyNamesWarning() {
  char text[160];
  std::snprintf(text, sizeof text, std::string(loadString(kTooManySettingNames)).c_str(),
                static_cast<int>(kSettingNameCount));
  return {kTooManySettingNames, text};
}

// A set's profile section is its name followed by kSetSectionSuffix.
std::string setSection(std::string_view name) { return std::string(name) + std::string(kSetSectionSuffix); }

// The dialogs' own help: the topic of the sheet's button that opens each.
constexpr std::uint32_t kLoadTopic = 19067;
constexpr std::uint32_t kSaveAsTopic = 19069;
constexpr auto kLoadHelp = std::to_array<HelpEntry>({{1, kLoadTopic}, {2, kLoadTopic}, {1035, kLoadTopic}});
constexpr auto kSaveAsHelp =
    std::to_array<HelpEntry>({{1, kSaveAsTopic}, {2, kSaveAsTopic}, {1036, kSaveAsTopic}, {1037, kSaveAsTopic}});

}  // namespace

std::span<const HelpEntry> LoadSettingsModel::helpTable() { return kLoadHelp; }
std::span<const HelpEntry> SaveSettingsAsModel::helpTable() { return kSaveAsHelp; }

// "A, B,,C," gives A, B and C. The trailing comma leaves nothing to parse, which ends the loop.
std::vector<std::string> parseSetList(std::string_view value) {
  std::vector<std::string> names;
  while (!value.empty()) {
    const auto comma = value.find(',');
    if (const auto piece = trimmedSpaces(value.substr(0, comma)); !piece.empty()) names.emplace_back(piece);
    value = comma == std::string_view::npos ? std::string_view{} : value.substr(comma + 1);
  }
  return names;
}

// Round-trips with parseSetList: A and B give "A,B,".
std::string formatSetList(const std::vector<std::string>& names) {
  std::string value;
  for (const std::string& name : names)
    if (!name.empty()) value += name + ',';
  return value;
}

// Besides the listed characters, bytes below 0x20 and 0x7F are refused too.
bool hasForbiddenCharacter(std::string_view name) {
  return std::ranges::any_of(name, [](char c) {
    return kForbiddenCharacters.find(c) != std::string_view::npos || static_cast<unsigned char>(c) < 0x20 ||
           c == 0x7f;
  });
}

LoadSettingsModel::LoadSettingsModel(const platform::Profile& profile) : names_(readSetList(profile)) {
  // Stable, so names equal ignoring case keep their profile order.
  std::ranges::stable_sort(names_, platform::lessIgnoringCase);
}

std::optional<std::size_t> LoadSettingsModel::initialSelection() const {
  return names_.empty() ? std::nullopt : std::optional<std::size_t>(0);
}

void LoadSettingsModel::choose(std::optional<std::size_t> selected) {
  // No selection, or an index past the list, chooses an empty name. A kept name is cut to 259
  // characters.
  chosenName_ = selected && *selected < names_.size() ? names_[*selected].substr(0, kChosenNameLimit - 1) : "";
}

SaveSettingsAsModel::SaveSettingsAsModel(platform::Profile profile) : profile_(std::move(profile)) {
  // Each name is inserted in sorted position, so the list is sorted whatever order SetList held.
  for (std::string& name : readSetList(profile_)) insertSorted(std::move(name));
}

// Linear search ignoring case that returns the first match.
std::optional<std::size_t> SaveSettingsAsModel::find(std::string_view name) const {
  const auto found = std::ranges::find_if(names_, [&](const std::string& entry) {
    return platform::equalIgnoringCase(entry, name);
  });
  return found == names_.end() ? std::nullopt : std::optional<std::size_t>(found - names_.begin());
}

void SaveSettingsAsModel::insertSorted(std::string name) {
  // upper_bound places a new name after any that equal it ignoring case.
  const auto at = std::ranges::upper_bound(names_, name, platform::lessIgnoringCase);
  names_.insert(at, std::move(name));
}

std::optional<NamedSettingsWarning> SaveSettingsAsModel::save(std::string_view editText) {
  // Cut to 20 characters before trimming: two spaces and 20 letters keep 18 letters.
  const std::string_view name = trimmedSpaces(editText.substr(0, kSettingNameLimit));
  if (name.empty()) return warning(kSpecifySettingName);
  if (hasForbiddenCharacter(name)) return warning(kInvalidSettingName);
  // A name already listed in any case is not added again: the list keeps its stored spelling,
  // while Current Setting gets the typed one.
  const bool isNew = !find(name);
  // A refused name is never listed, so no later "SetList" names a set that was never saved.
  if (isNew && names_.size() >= kSettingNameCount) return tooManyNamesWarning();
  if (isNew) insertSorted(std::string(name));
  // A name that cannot be pointed at would let the sheet's Apply overwrite the working set instead.
  if (!profile_.writeString(kScanSettingsSection, kCurrentSettingKey, name) ||
      !profile_.writeString(kScanSettingsSection, kSetListKey, formatSetList(names_))) {
    // Takes the just-inserted name out again so the list matches the profile; being new, it is the
    // only match find can return.
    if (isNew) names_.erase(names_.begin() + static_cast<std::ptrdiff_t>(*find(name)));
    return warning(kDiskErrorText);
  }
  chosenName_ = std::string(name);
  return std::nullopt;
}

std::optional<NamedSettingsWarning> SaveSettingsAsModel::remove(std::string_view editText) {
  // The text is neither trimmed nor cut here, so " Office" does not match "Office".
  const std::optional<std::size_t> at = find(editText);
  if (!at) return warning(kNoSuchSettingName);
  const std::string name = names_[*at];
  names_.erase(names_.begin() + static_cast<std::ptrdiff_t>(*at));
  // The section goes first. The pointer is removed only if it names this set, and SetList is
  // deleted once the list is empty. The results of these writes are not checked, so a found name
  // always returns nothing.
  profile_.deleteSection(setSection(name));
  const auto current = profile_.readString(kScanSettingsSection, kCurrentSettingKey);
  if (current && platform::equalIgnoringCase(*current, name)) profile_.deleteKey(kScanSettingsSection, kCurrentSettingKey);
  if (names_.empty())
    profile_.deleteKey(kScanSettingsSection, kSetListKey);
  else
    profile_.writeString(kScanSettingsSection, kSetListKey, formatSetList(names_));
  return std::nullopt;
}

bool loadNamedSettings(ScanApp& app, std::string_view name) {
  platform::Profile profile = app.profile();
  // Loads only when the pointer was written; the pointer is removed after loading so it does not
  // stay in the profile.
  if (!profile.writeString(kScanSettingsSection, kCurrentSettingKey, name)) return false;
  app.LoadSettings(kLoadFromProfile);
  profile.deleteKey(kScanSettingsSection, kCurrentSettingKey);
  return true;
}

void endSaveSettingsAs(ScanApp& app) { app.profile().deleteKey(kScanSettingsSection, kCurrentSettingKey); }

}  // namespace pelvane
