#pragma once

// Windows private-profile semantics on INI files. Sections and keys are found
// ignoring case; a write keeps everything else in the file (other sections,
// comments, order) and replaces the file by an atomic rename. Profiles are small:
// each call reads the whole file and keeps nothing.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"

namespace platform {

// One line of a profile as parsed; the text of a line is kept as it was read.
struct ProfileLine {
  enum class Kind { Section, Entry, Other };
  Kind kind = Kind::Other;
  std::string text;   // the whole line without its line end
  std::string name;   // section name or key, trimmed
  std::string value;  // entry value, trimmed
};

// Parses profile text (LF or CRLF line ends, a missing last line end, garbage lines).
PLATFORM_API std::vector<ProfileLine> parseProfile(std::string_view text);

class PLATFORM_API Profile {
 public:
  explicit Profile(std::filesystem::path file);

  const std::filesystem::path& file() const { return file_; }

  // The value of the first matching key of the first matching section, trimmed.
  std::optional<std::string> readString(std::string_view section, std::string_view key) const;
  std::string readString(std::string_view section, std::string_view key, std::string_view fallback) const;
  // A leading signed decimal number of the value; the fallback when there is none.
  int readInt(std::string_view section, std::string_view key, int fallback) const;
  // The keys of a section in file order (empty when there is none).
  std::vector<std::string> keys(std::string_view section) const;

  // Writes a value; false when the file could not be replaced (it is then unchanged).
  bool writeString(std::string_view section, std::string_view key, std::string_view value);
  bool writeInt(std::string_view section, std::string_view key, int value);
  bool deleteKey(std::string_view section, std::string_view key);
  bool deleteSection(std::string_view section);

 private:
  std::filesystem::path file_;
};

}  // namespace platform
