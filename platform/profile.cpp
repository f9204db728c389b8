#include "platform/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/file.h"
#include "platform/profile_set.h"
#include "platform/replacement_file.h"

#include "platform/text.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWhiteSpace = " \t\r\f\v";
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr mode_t kNewProfileMode = 0644;

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kWhiteSpace);
  return text.substr(first, last - first + 1);
}

bool isComment(std::string_view content) { return content.front() == ';' || content.front() == '#'; }

// What one line holds, as views into its text.
struct LineMeaning {
  ProfileLine::Kind kind = ProfileLine::Kind::Other;
  std::string_view name;
  std::string_view value;
};

LineMeaning meaningOf(std::string_view text, bool firstLine) {
  LineMeaning line;
  std::string_view content = text;
  if (firstLine && content.starts_with(kUtf8ByteOrderMark)) content.remove_prefix(kUtf8ByteOrderMark.size());
  content = trimmed(content);
  if (content.empty() || isComment(content)) return line;
  if (content.front() == '[') {
    // A header without its closing bracket is a garbage line, as Windows treats it.
    const auto close = content.rfind(']');
    if (close != std::string_view::npos) {
      line.kind = ProfileLine::Kind::Section;
      line.name = trimmed(content.substr(1, close - 1));
    }
  } else if (const auto equals = content.find('='); equals != std::string_view::npos) {
    const std::string_view key = trimmed(content.substr(0, equals));
    if (!key.empty()) {
      line.kind = ProfileLine::Kind::Entry;
      line.name = key;
      line.value = trimmed(content.substr(equals + 1));
    }
  }
  return line;
}

// Calls `visit` with each line of the text (without its LF or CRLF) and whether it is the first.
template <typename Visit>
void forEachLine(std::string_view text, Visit visit) {
  bool first = true;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    visit(raw, first);
    first = false;
  }
}

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), lowerAscii);
  return lower;
}

}  // namespace

std::vector<ProfileLine> parseProfile(std::string_view text) {
  std::vector<ProfileLine> lines;
  forEachLine(text, [&](std::string_view raw, bool first) {
    const LineMeaning meaning = meaningOf(raw, first);
    lines.push_back({meaning.kind, std::string(raw), std::string(meaning.name), std::string(meaning.value)});
  });
  return lines;
}

namespace {

// The parsed file with the line end it uses; what a write edits.
struct Document {
  std::vector<ProfileLine> lines;
  std::string lineEnd = "\n";
};

using Lines = std::vector<ProfileLine>;

std::string lineEndOf(std::string_view text) {
  const auto end = text.find('\n');
  return end != std::string_view::npos && end > 0 && text[end - 1] == '\r' ? "\r\n" : "\n";
}

// The whole file; an empty text for a missing file, nullopt when it cannot be read.
std::optional<std::string> readWhole(const fs::path& file) {
  const int fd = openRegularFile(file, O_RDONLY);
  if (fd < 0) return errno == ENOENT ? std::optional<std::string>(std::string{}) : std::nullopt;
  // Read straight into the text, sized by the file as it is now; a file that
  // grows meanwhile is read to its end all the same.
  struct stat status {};
  const std::uint64_t expected = ::fstat(fd, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  std::string text(static_cast<std::size_t>(expected) + 1, '\0');
  std::size_t size = 0;
  for (;;) {
    if (size == text.size()) text.resize(text.size() * 2);
    const ssize_t got = ::read(fd, text.data() + size, text.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  ::close(fd);
  text.resize(size);
  return text;
}

Document load(const fs::path& file, bool& readable) {
  std::optional<std::string> text = readWhole(file);
  readable = text.has_value();
  if (!text) return {};
  return {parseProfile(*text), lineEndOf(*text)};
}

// The first section of that name: its header index and the end of its lines.
struct SectionRange {
  std::size_t header;
  std::size_t end;
};

std::optional<SectionRange> findSection(const Lines& lines, std::string_view section) {
  const std::string_view name = trimmed(section);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != ProfileLine::Kind::Section || !equalIgnoringCase(lines[i].name, name)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && lines[end].kind != ProfileLine::Kind::Section) ++end;
    return SectionRange{i, end};
  }
  return std::nullopt;
}

// The first entry of that key in the range (the first wins, as on Windows).
std::optional<std::size_t> findKey(const Lines& lines, SectionRange range, std::string_view key) {
  const std::string_view name = trimmed(key);
  for (std::size_t i = range.header + 1; i < range.end; ++i)
    if (lines[i].kind == ProfileLine::Kind::Entry && equalIgnoringCase(lines[i].name, name)) return i;
  return std::nullopt;
}

ProfileLine entryLine(std::string_view key, std::string_view value) {
  ProfileLine line;
  line.kind = ProfileLine::Kind::Entry;
  line.name = trimmed(key);
  line.value = trimmed(value);
  line.text = std::string(key) + "=" + std::string(value);
  return line;
}

ProfileLine sectionLine(std::string_view section) {
  ProfileLine line;
  line.kind = ProfileLine::Kind::Section;
  line.name = trimmed(section);
  // Appended: GCC 12 at -O3 warns a false overlap (-Wrestrict) in "[" + section + "]".
  line.text.reserve(section.size() + 2);
  line.text.append("[").append(section).append("]");
  return line;
}

std::string serialise(const Document& document) {
  std::string text;
  for (const ProfileLine& line : document.lines) {
    text += line.text;
    text += document.lineEnd;
  }
  return text;
}

// Holds the lock that makes a profile's read, change and replace one step for
// every process: the profile's directory is locked, since the profile itself is
// replaced by another file on every write. Without a readable directory the
// write goes ahead unlocked, as it would have anyway.
class ProfileLock {
 public:
  explicit ProfileLock(const fs::path& directory)
      : fd_(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~ProfileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  ProfileLock(const ProfileLock&) = delete;
  ProfileLock& operator=(const ProfileLock&) = delete;

 private:
  int fd_;
};

fs::path directoryOf(const fs::path& file) {
  fs::path directory = file.parent_path();
  return directory.empty() ? fs::path(".") : directory;
}

// Writes the new text beside the profile, flushes it to disk and renames it over
// the profile: the profile is always either old or new, whole.
bool replaceAtomically(const fs::path& file, std::string_view text) {
  ReplacementFile next(file);
  try {
    if (!next.open(kNewProfileMode)) return false;
    next.file().write(text.data(), text.size());
    return next.commit();
  } catch (const FileException&) {
    return false;
  }
}

// Reads the profile, lets `edit` change it and writes it back when it changed,
// all under the profile's lock. An unreadable profile is never overwritten.
bool rewrite(const fs::path& file, const std::function<bool(Document&)>& edit) {
  const fs::path directory = directoryOf(file);
  std::error_code ignored;
  fs::create_directories(directory, ignored);
  const ProfileLock lock(directory);
  bool readable = false;
  Document document = load(file, readable);
  if (!readable) return false;
  if (!edit(document)) return true;
  return replaceAtomically(file, serialise(document));
}

// Names and values that would break the line structure of the file.
bool fitsOnOneLine(std::string_view text) { return text.find_first_of("\r\n") == std::string_view::npos; }

bool validSection(std::string_view section) {
  return fitsOnOneLine(section) && section.find(']') == std::string_view::npos && !trimmed(section).empty();
}

bool validKey(std::string_view key) {
  return fitsOnOneLine(key) && key.find('=') == std::string_view::npos && !trimmed(key).empty() &&
         !isComment(trimmed(key)) && trimmed(key).front() != '[';
}

// A leading signed decimal number after optional white space, held to the range of int.
std::optional<int> leadingInteger(std::string_view text) {
  std::size_t at = text.find_first_not_of(kWhiteSpace);
  if (at == std::string_view::npos) return std::nullopt;
  bool negative = false;
  if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';
  if (at >= text.size() || text[at] < '0' || text[at] > '9') return std::nullopt;
  long long magnitude = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    magnitude = std::min<long long>(magnitude * 10 + (text[at] - '0'), static_cast<long long>(INT_MAX) + 1);
  const long long value = negative ? -magnitude : magnitude;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Sets one key: in place when the section has it (keeping the key's spelling),
// else after the section's last entry; a missing section is added at the end.
void setEntry(Lines& lines, std::string_view section, std::string_view key, std::string_view value) {
  const auto range = findSection(lines, section);
  if (!range) {
    lines.push_back(sectionLine(section));
    lines.push_back(entryLine(key, value));
    return;
  }
  if (const auto entry = findKey(lines, *range, key)) {
    lines[*entry] = entryLine(lines[*entry].name, value);
    return;
  }
  std::size_t after = range->header;
  for (std::size_t i = range->header + 1; i < range->end; ++i)
    if (lines[i].kind == ProfileLine::Kind::Entry) after = i;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after + 1), entryLine(key, value));
}

}  // namespace

ProfileSnapshot::ProfileSnapshot(std::string text) : text_(std::move(text)) {
  const std::string_view whole = text_;
  const auto at = [&](std::string_view part) {
    return part.empty() ? 0 : static_cast<std::size_t>(part.data() - whole.data());
  };
  entries_.reserve(static_cast<std::size_t>(std::count(whole.begin(), whole.end(), '\n')) + 1);
  forEachLine(whole, [&](std::string_view raw, bool first) {
    const LineMeaning line = meaningOf(raw, first);
    if (line.kind == ProfileLine::Kind::Section) {
      sectionIndex_.try_emplace(lowerCase(line.name), sections_.size());
      sections_.push_back({entries_.size(), entries_.size()});
    } else if (line.kind == ProfileLine::Kind::Entry && !sections_.empty()) {
      // Entries before the first section belong to none and are never read.
      entries_.push_back({at(line.name), line.name.size(), at(line.value), line.value.size()});
      sections_.back().endEntry = entries_.size();
    }
  });
}

const ProfileSnapshot::Section* ProfileSnapshot::findSection(std::string_view section) const {
  const auto found = sectionIndex_.find(lowerCase(trimmed(section)));
  return found == sectionIndex_.end() ? nullptr : &sections_[found->second];
}

std::optional<std::string> ProfileSnapshot::readString(std::string_view section, std::string_view key) const {
  const Section* range = findSection(section);
  if (!range) return std::nullopt;
  const std::string_view name = trimmed(key);
  // The first entry of that key wins, as on Windows.
  for (std::size_t i = range->firstEntry; i < range->endEntry; ++i)
    if (equalIgnoringCase(keyOf(entries_[i]), name)) return std::string(valueOf(entries_[i]));
  return std::nullopt;
}

std::string ProfileSnapshot::readString(std::string_view section, std::string_view key,
                                        std::string_view fallback) const {
  return readString(section, key).value_or(std::string(fallback));
}

int ProfileSnapshot::readInt(std::string_view section, std::string_view key, int fallback) const {
  const std::optional<std::string> value = readString(section, key);
  if (!value) return fallback;
  return leadingInteger(*value).value_or(fallback);
}

std::vector<std::string> ProfileSnapshot::keys(std::string_view section) const {
  std::vector<std::string> names;
  const Section* range = findSection(section);
  if (!range) return names;
  for (std::size_t i = range->firstEntry; i < range->endEntry; ++i) names.emplace_back(keyOf(entries_[i]));
  return names;
}

Profile::Profile(fs::path file) : file_(std::move(file)) {}

ProfileSnapshot Profile::snapshot() const {
  std::optional<std::string> text = readWhole(file_);
  return text ? ProfileSnapshot(std::move(*text)) : ProfileSnapshot();
}

std::optional<std::string> Profile::readString(std::string_view section, std::string_view key) const {
  return snapshot().readString(section, key);
}

std::string Profile::readString(std::string_view section, std::string_view key, std::string_view fallback) const {
  return snapshot().readString(section, key, fallback);
}

int Profile::readInt(std::string_view section, std::string_view key, int fallback) const {
  return snapshot().readInt(section, key, fallback);
}

std::vector<std::string> Profile::keys(std::string_view section) const { return snapshot().keys(section); }

bool Profile::writeString(std::string_view section, std::string_view key, std::string_view value) {
  const ProfileEntry entry{std::string(key), std::string(value)};
  return writeProfileSet(*this, section, std::span(&entry, 1));
}

bool writeProfileSet(const Profile& profile, std::string_view section, std::span<const ProfileEntry> entries) {
  if (!validSection(section)) return false;
  for (const auto& [key, value] : entries) {
    if (!validKey(key) || !fitsOnOneLine(value)) return false;
  }
  return rewrite(profile.file(), [&](Document& document) {
    for (const auto& [key, value] : entries) setEntry(document.lines, section, key, value);
    return true;
  });
}

bool Profile::writeInt(std::string_view section, std::string_view key, int value) {
  return writeString(section, key, std::to_string(value));
}

bool Profile::deleteKey(std::string_view section, std::string_view key) {
  return rewrite(file_, [&](Document& document) {
    Lines& lines = document.lines;
    const auto range = findSection(lines, section);
    if (!range) return false;
    const auto entry = findKey(lines, *range, key);
    if (!entry) return false;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*entry));
    return true;
  });
}

bool Profile::deleteSection(std::string_view section) {
  return rewrite(file_, [&](Document& document) {
    Lines& lines = document.lines;
    const auto range = findSection(lines, section);
    if (!range) return false;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(range->header),
                lines.begin() + static_cast<std::ptrdiff_t>(range->end));
    return true;
  });
}

}  // namespace platform
