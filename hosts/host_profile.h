#pragma once

// The host's own profile, an INI file that Pelvane reads when the host initialises it
// (the scan settings under the section of the current settings set). A host owns its
// profile and writes it itself; Pelvane keeps the profiles of its hosts in its
// settings directory.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelvane_scan {

// Pelvane's settings directory: $PELVANE_SYSTEM_DIR, else
// ${XDG_CONFIG_HOME:-$HOME/.config}/pelvane. Empty when neither names one.
std::filesystem::path settingsDirectory();

// The value of a key in a section of profile text (both found ignoring case), trimmed.
std::optional<std::string> profileEntry(std::string_view text, std::string_view section, std::string_view key);

// The profile text with the key set to the value: replaced where the key is, added to
// the end of its section, or in a new section at the end. Other lines stay as they are.
std::string withProfileEntry(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view value);

// Reads and replaces a profile file as one step for this host (written beside it,
// then renamed over it). False when the file could not be read or written.
class HostProfile {
 public:
  explicit HostProfile(std::filesystem::path file) : file_(std::move(file)) {}

  bool load();
  std::optional<std::string> read(std::string_view section, std::string_view key) const {
    return profileEntry(text_, section, key);
  }
  void write(std::string_view section, std::string_view key, std::string_view value) {
    text_ = withProfileEntry(text_, section, key, value);
  }
  bool save() const;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::string text_;
};

}  // namespace pelvane_scan
