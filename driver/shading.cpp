/*
 * Builds default calibration records, picks white references by resolution, and loads and saves
 * the record as its raw bytes. Loading starts from the defaults and takes the file's bytes only
 * when they are read in full. Saving goes through platform::ReplacementFile.
 */
#include "driver/shading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/file.h"
#include "platform/paths.h"
#include "platform/replacement_file.h"

namespace q480x::driver {

namespace {

// Indexed by the Colour values.
constexpr std::uint8_t kDefaultWhite[3] = {190, 165, 165};  // red, green, blue
constexpr unsigned kShadingFileMode = 0644;

// A descriptor closed when it goes out of scope.
class Descriptor {
 public:
  // A negative fd is never closed. Copying is deleted so that no descriptor is closed twice.
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Repeats short reads and retries on EINTR. End of file or any other error returns false.
bool readWhole(int fd, void* buffer, std::size_t size) {
  auto* at = static_cast<std::uint8_t*>(buffer);
  while (size > 0) {
    const ssize_t got = ::read(fd, at, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// Opens the file for reading and writing, creating it empty when missing; a file
// that may only be read is still read.
int openOrCreate(const std::filesystem::path& path) {
  // When read-write fails, a read-only open is tried. Returns -1 when both fail.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  return fd >= 0 ? fd : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

}  // namespace

ShadingRecord defaultShading() {
  ShadingRecord record{};
  for (std::uint16_t& time : record.exposure) time = kDefaultExposure;
  for (int colour = 0; colour < 3; ++colour) {
    std::memset(record.white300[colour], kDefaultWhite[colour], kSensorPixels300);
    std::memset(record.white150[colour], kDefaultWhite[colour], kSensorPixels150);
  }
  return record;
}

WhiteReference whiteReference(const ShadingRecord& s, bool highResolution) {
  // The arrays are picked by Colour name because the record stores them red first, while
  // WhiteReference takes blue first.
  if (highResolution) return {s.white300[kBlue], s.white300[kGreen], s.white300[kRed], kSensorPixels300};
  return {s.white150[kBlue], s.white150[kGreen], s.white150[kRed], kSensorPixels150};
}

std::filesystem::path shadingFilePath() { return platform::systemDirectory() / Q480X_SHADING_FILE_NAME; }

ShadingRecord loadShadingFile() {
  ShadingRecord record = defaultShading();
  const Descriptor fd(openOrCreate(shadingFilePath()));
  struct stat info {};
  // A newly created file is empty, so it also yields the defaults.
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || info.st_size != static_cast<off_t>(sizeof record))
    return record;
  ShadingRecord fromFile;
  // A separate record keeps the defaults whole when the read stops short.
  if (readWhole(fd.get(), &fromFile, sizeof fromFile)) record = fromFile;
  return record;
}

bool writeShadingFile(const ShadingRecord& shading) {
  platform::ReplacementFile next(shadingFilePath());
  try {
    if (!next.open(kShadingFileMode)) return false;
    next.file().write(&shading, sizeof shading);
    return next.commit();
  } catch (const platform::FileException&) {
    // A FileException from any step becomes false.
    return false;
  }
}

}  // namespace q480x::driver
