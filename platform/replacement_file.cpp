#include "platform/replacement_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string_view>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {

// Every temporary ends in this, after six random characters: nothing else here
// or in other programs is named so, and no one takes it for a page or profile.
constexpr std::string_view kTemporarySuffix = ".partial";
constexpr int kRandomCharacters = 6;
// Names of temporaries are cut short so they stay within the file system's limit.
constexpr std::size_t kNameRoom = 200;
constexpr mode_t kUsualUmask = 022;

fs::path replaceTarget(const fs::path& file) {
  std::error_code error;
  if (!fs::is_symlink(file, error)) return file;
  fs::path target = fs::weakly_canonical(file, error);
  return error ? file : target;
}

// The process's umask as the kernel reports it (reading it with umask() would
// change it for every other thread for a moment).
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return kUsualUmask;
}

fs::path directoryOf(const fs::path& file) {
  fs::path directory = file.parent_path();
  return directory.empty() ? fs::path(".") : directory;
}

bool isTemporaryName(std::string_view name) {
  const std::size_t minimum = 1 + 1 + kRandomCharacters + kTemporarySuffix.size();
  return name.size() > minimum && name.front() == '.' && name.ends_with(kTemporarySuffix) &&
         name[name.size() - kTemporarySuffix.size() - kRandomCharacters - 1] == '.';
}

}  // namespace

ReplacementFile::ReplacementFile(const fs::path& target) : target_(replaceTarget(target)) {}

ReplacementFile::~ReplacementFile() {
  if (!temporary_.empty() && !committed_) ::unlink(temporary_.c_str());
}

bool ReplacementFile::open(unsigned newMode) {
  removeStaleReplacements(directoryOf(target_));
  const std::string stem = target_.filename().string().substr(0, kNameRoom);
  for (;;) {
    std::string name = (directoryOf(target_) / ("." + stem + "." + std::string(kRandomCharacters, 'X') +
                                                std::string(kTemporarySuffix)))
                           .string();
    const int fd = ::mkostemps(name.data(), static_cast<int>(kTemporarySuffix.size()), O_CLOEXEC);
    if (fd < 0) return false;
    file_.adopt(fd, name);
    // A clean-up may have taken the new file for a stale one before it was locked;
    // then it is gone and another is made.
    struct stat status {};
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &status) != 0) {
      ::unlink(name.c_str());
      return false;
    }
    if (status.st_nlink == 0) continue;
    temporary_ = std::move(name);
    break;
  }
  struct stat old {};
  if (::stat(target_.c_str(), &old) != 0) {
    ::fchmod(file_.descriptor(), newMode & ~currentUmask());
    return true;
  }
  // The new version keeps the old one's owner and permissions as far as we may
  // set them; another user's file that we may write becomes ours.
  [[maybe_unused]] const bool owned = ::fchown(file_.descriptor(), old.st_uid, old.st_gid) == 0 ||
                                      ::fchown(file_.descriptor(), static_cast<uid_t>(-1), old.st_gid) == 0;
  ::fchmod(file_.descriptor(), old.st_mode & 07777);
  return true;
}

bool ReplacementFile::commit() {
  file_.sync();
  // Renamed while still locked, so a clean-up never takes it for a stale one.
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return false;
  committed_ = true;
  file_.close();
  syncDirectory(directoryOf(target_));
  return true;
}

int removeStaleReplacements(const fs::path& directory) {
  std::error_code error;
  int removed = 0;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!isTemporaryName(name)) continue;
    // Only our own temporaries: a link, a FIFO or a device of that name is left alone.
    const int fd = openRegularFile(it->path(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) continue;
    File candidate;
    candidate.adopt(fd, it->path());
    // A temporary still being written is locked by its writer.
    if (::flock(candidate.descriptor(), LOCK_EX | LOCK_NB) != 0) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

void syncDirectory(const fs::path& directory) {
  File entries;
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw FileException(errno, "open directory " + directory.string());
  entries.adopt(fd, directory);
  entries.sync();
  entries.close();
}

}  // namespace platform
