#include "host_profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cerrno>
#include <system_error>
#include <vector>

namespace pelvane_scan {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBlanks = " \t\r";

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// A line's section name, when it is a section header.
std::optional<std::string_view> sectionOf(std::string_view line) {
  line = trimmed(line);
  const auto close = line.rfind(']');
  if (!line.starts_with('[') || close == std::string_view::npos) return std::nullopt;
  return trimmed(line.substr(1, close - 1));
}

// A line's key and value, when it is an entry.
std::optional<std::pair<std::string_view, std::string_view>> entryOf(std::string_view line) {
  line = trimmed(line);
  if (line.empty() || line.front() == ';' || line.front() == '#' || line.front() == '[') return std::nullopt;
  const auto equals = line.find('=');
  if (equals == std::string_view::npos || trimmed(line.substr(0, equals)).empty()) return std::nullopt;
  return std::pair{trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1))};
}

std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  return lines;
}

// The lines of the first section of that name: from its header to the next header.
struct SectionLines {
  std::size_t header, end;
};

std::optional<SectionLines> findSection(const std::vector<std::string_view>& lines, std::string_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto name = sectionOf(lines[i]);
    if (!name || !sameIgnoringCase(*name, section)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && !sectionOf(lines[end])) ++end;
    return SectionLines{i, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> findKey(const std::vector<std::string_view>& lines, SectionLines range,
                                   std::string_view key) {
  for (std::size_t i = range.header + 1; i < range.end; ++i)
    if (const auto entry = entryOf(lines[i]); entry && sameIgnoringCase(entry->first, key)) return i;
  return std::nullopt;
}

}  // namespace

fs::path settingsDirectory() {
  // secure_getenv: a host running with raised privileges takes no path from its caller.
  if (const char* own = secure_getenv("PELVANE_SYSTEM_DIR"); own && *own) return own;
  if (const char* config = secure_getenv("XDG_CONFIG_HOME"); config && *config) return fs::path(config) / "pelvane";
  if (const char* home = secure_getenv("HOME"); home && *home) return fs::path(home) / ".config" / "pelvane";
  return {};
}

std::optional<std::string> profileEntry(std::string_view text, std::string_view section, std::string_view key) {
  const std::vector<std::string_view> lines = linesOf(text);
  const auto range = findSection(lines, section);
  if (!range) return std::nullopt;
  const auto at = findKey(lines, *range, key);
  if (!at) return std::nullopt;
  return std::string(entryOf(lines[*at])->second);
}

std::string withProfileEntry(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view value) {
  std::vector<std::string_view> lines = linesOf(text);
  const std::string lineEnd = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  // Appends rather than operator+ chains: GCC 12 at -O3 warns falsely (-Wrestrict) on those.
  std::string entry(key);
  entry.append("=").append(value);
  std::string header("[");
  header.append(section).append("]");
  if (const auto range = findSection(lines, section)) {
    if (const auto at = findKey(lines, *range, key)) {
      lines[*at] = entry;
    } else {
      // After the section's last line that is not blank, so a blank line before the
      // next section stays there.
      std::size_t end = range->end;
      while (end > range->header + 1 && trimmed(lines[end - 1]).empty()) --end;
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(end), entry);
    }
  } else {
    lines.push_back(header);
    lines.push_back(entry);
  }
  std::string result;
  for (std::string_view line : lines) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    result.append(line).append(lineEnd);
  }
  return result;
}

bool HostProfile::load() {
  // Opened without waiting, and read only when it is a file: a FIFO or a device
  // of that name is no profile.
  const int fd = ::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    text_.clear();
    return errno == ENOENT;
  }
  struct stat info {};
  bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  text_.clear();
  char buffer[4096];
  while (read) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      read = got == 0;
      break;
    }
    text_.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return read;
}

namespace {

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

}  // namespace

bool HostProfile::save() const {
  std::error_code error;
  fs::create_directories(file_.parent_path(), error);
  // A new file of a name no one can guess, created here and nowhere else: no link
  // planted in the folder is followed, no file of another is truncated.
  std::string written = (file_.parent_path() / ("." + file_.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(written.data(), O_CLOEXEC);
  if (fd < 0) return false;
  struct stat old {};
  if (::stat(file_.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
  else ::fchmod(fd, 0644);
  const bool whole = writeAll(fd, text_) && ::fsync(fd) == 0;
  if (::close(fd) == 0 && whole && ::rename(written.c_str(), file_.c_str()) == 0) return true;
  ::unlink(written.c_str());
  return false;
}

}  // namespace pelvane_scan
