#pragma once

// Windows private-profile semantics on INI files. Sections and keys are found
// ignoring case; a write keeps everything else in the file (other sections,
// comments, order) and replaces the file by an atomic rename. A Profile keeps
// nothing: each call reads the file as it is then. Whoever reads many keys takes
// a ProfileSnapshot, one reading of the file that answers every key from it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

// The sections and keys of a profile as one reading of its file found them; later
// changes of the file are not seen. Looking up a key costs its section's length,
// not the file's.
class PLATFORM_API ProfileSnapshot {
 public:
  ProfileSnapshot() = default;
  explicit ProfileSnapshot(std::string text);

  // The value of the first matching key of the first matching section, trimmed.
  std::optional<std::string> readString(std::string_view section, std::string_view key) const;
  std::string readString(std::string_view section, std::string_view key, std::string_view fallback) const;
  // A leading signed decimal number of the value; the fallback when there is none.
  int readInt(std::string_view section, std::string_view key, int fallback) const;
  // The keys of a section in file order (empty when there is none).
  std::vector<std::string> keys(std::string_view section) const;

 private:
  // Where a key and its value lie in the text read.
  struct Entry {
    std::size_t keyAt;
    std::size_t keySize;
    std::size_t valueAt;
    std::size_t valueSize;
  };
  struct Section {
    std::size_t firstEntry;
    std::size_t endEntry;
  };
  const Section* findSection(std::string_view section) const;
  std::string_view keyOf(const Entry& entry) const { return std::string_view(text_).substr(entry.keyAt, entry.keySize); }
  std::string_view valueOf(const Entry& entry) const {
    return std::string_view(text_).substr(entry.valueAt, entry.valueSize);
  }

  std::string text_;
  std::vector<Entry> entries_;
  std::vector<Section> sections_;
  // Each section name in lower case to the first section of that name.
  std::unordered_map<std::string, std::size_t> sectionIndex_;
};

class PLATFORM_API Profile {
 public:
  explicit Profile(std::filesystem::path file);

  const std::filesystem::path& file() const { return file_; }

  // The file as it is now, read once; a missing or unreadable file reads as empty.
  ProfileSnapshot snapshot() const;

  // Each of these reads the file again, as snapshot() would.
  std::optional<std::string> readString(std::string_view section, std::string_view key) const;
  std::string readString(std::string_view section, std::string_view key, std::string_view fallback) const;
  int readInt(std::string_view section, std::string_view key, int fallback) const;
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
