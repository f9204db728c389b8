#include "platform/ports.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "platform/ui.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

const fs::path kSystemLockFolder = "/run/lock/pelvane";
constexpr const char* kDeviceFolderVariable = "PELVANE_DEVICE_DIR";

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameIgnoringCase(std::string_view name, std::string_view known) {
  if (name.size() != known.size()) return false;
  for (std::size_t c = 0; c < name.size(); ++c)
    if (upperAscii(name[c]) != upperAscii(known[c])) return false;
  return true;
}

int openRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool permissionError(int error) { return error == EACCES || error == EPERM; }

struct Outcome {
  PortClaim claim;
  int fd = -1;
};

// Takes the lock on an open descriptor, or gives it back.
Outcome lockOrDeny(int fd) {
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return {PortClaim::Held, fd};
  ::close(fd);
  return {PortClaim::AccessDenied};
}

// The port's device, when one exists: nullopt when there is none to claim. The
// printer device first: holding it open keeps the printer driver off the port.
std::optional<Outcome> claimDevice(const ParallelPort& port) {
  for (const fs::path& path : {printerDevice(port), ppdevDevice(port)}) {
    const char* device = path.c_str();
    struct stat info {};
    if (::stat(device, &info) != 0) continue;
    // Non-blocking, so opening a printer device does not wait on the printer.
    const int fd = openRetrying(device, O_RDONLY | O_NONBLOCK);
    if (fd >= 0) return lockOrDeny(fd);
    if (permissionError(errno)) return Outcome{PortClaim::AccessDenied};
  }
  return std::nullopt;
}

// Where the lock files may lie, in order: the user's runtime folder, the system
// directory, then the system's lock folder. A port is never driven unlocked: when
// none takes a lock file the claim is refused.
std::vector<fs::path> lockDirectories() {
  std::vector<fs::path> directories;
  if (const char* runtime = secure_getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    directories.push_back(fs::path(runtime) / "pelvane");
  }
  directories.push_back(systemDirectory());
  directories.push_back(kSystemLockFolder);
  return directories;
}

int openLockFile(const fs::path& directory, std::string_view port) {
  std::error_code ignored;
  // The system's lock folder is shared by every user, like /run/lock itself.
  if (fs::create_directories(directory, ignored)) {
    fs::permissions(directory, directory == kSystemLockFolder ? fs::perms::all | fs::perms::sticky_bit : fs::perms::owner_all,
                    ignored);
  }
  // A link planted under the lock's name is not followed.
  return openRetrying((directory / (std::string(port) + ".lock")).c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW, 0644);
}

Outcome claimLockFile(const ParallelPort& port) {
  const std::vector<fs::path> directories = lockDirectories();
  for (const fs::path& directory : directories) {
    const int fd = openLockFile(directory, port.name);
    if (fd >= 0) return lockOrDeny(fd);
  }
  showMessage("The printer port " + std::string(port.name) + " cannot be locked: no lock file can be made in " +
                  directories.front().string() + ".",
              "Pelvane", MessageIcon::Warning);
  return {PortClaim::AccessDenied};
}

}  // namespace

// Port names are compared ignoring case, as the original system did.
const ParallelPort* parallelPortNamed(std::string_view name) {
  for (const ParallelPort& port : kParallelPorts)
    if (sameIgnoringCase(name, port.name)) return &port;
  return nullptr;
}

const ParallelPort* parallelPortAt(std::uint16_t base) {
  for (const ParallelPort& port : kParallelPorts)
    if (port.base == base) return &port;
  return nullptr;
}

fs::path deviceFolder() {
  const char* folder = secure_getenv(kDeviceFolderVariable);
  return folder && *folder ? fs::path(folder) : fs::path("/dev");
}

fs::path ppdevDevice(const ParallelPort& port) { return deviceFolder() / port.ppdev; }
fs::path printerDevice(const ParallelPort& port) { return deviceFolder() / port.printer; }

PrinterPortLock::~PrinterPortLock() { release(); }

PrinterPortLock::PrinterPortLock(PrinterPortLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

PrinterPortLock& PrinterPortLock::operator=(PrinterPortLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

PortClaim PrinterPortLock::claim(std::string_view portName) {
  release();
  const ParallelPort* port = parallelPortNamed(portName);
  if (!port) return PortClaim::Missing;
  std::optional<Outcome> onDevice = claimDevice(*port);
  const Outcome outcome = onDevice ? *onDevice : claimLockFile(*port);
  fd_ = outcome.fd;
  return outcome.claim;
}

void PrinterPortLock::release() {
  // Closing the only descriptor of the open file drops the flock.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace platform
