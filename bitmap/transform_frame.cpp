// The frame shared by the five page transforms: checking the page, the progress
// dialog, the result file beside the page and its atomic replacement of the page.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bitmap/misc.h"
#include "bitmap/strings.h"
#include "bitmap/transform.h"
#include "pelvane/pelvane.h"
#include "platform/file.h"
#include "platform/ui.h"

namespace pelvane {

namespace {

using bitmap::showBitmapMessage;

constexpr std::string_view kDialogCaption = "Image Rotate & Flip";

std::uint16_t readU16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t readU32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void writeU16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void writeU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
}

[[noreturn]] void throwFileError(int error, const std::string& what) { throw platform::FileException(error, what); }

// ---------------------------------------------------------------------------
// The result file: created beside the page under a unique name, with the page's
// permissions; it replaces the page by one rename once it is complete and on
// disk, and is removed in every other case.

class ResultFile {
  static constexpr std::size_t kNameRoom = 200;

 public:
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;
  ~ResultFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(path_.c_str());
  }

  // Nothing when the directory does not take a new file.
  static std::unique_ptr<ResultFile> create(const std::filesystem::path& page, const struct stat& pageStatus) {
    // Hidden, named after the page (cut short so the name stays within the file
    // system's limit), and never ending in ".bmp", so no one takes it for a page.
    const std::string stem = page.filename().string().substr(0, kNameRoom);
    std::string name = (page.parent_path() / ("." + stem + ".XXXXXX")).string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::unique_ptr<ResultFile> file(new ResultFile(fd, std::move(name)));
    // The new page keeps the old one's owner and permissions as far as we may set
    // them; another user's page that we may write becomes ours.
    [[maybe_unused]] const bool owned = ::fchown(fd, pageStatus.st_uid, pageStatus.st_gid) == 0 ||
                                        ::fchown(fd, static_cast<uid_t>(-1), pageStatus.st_gid) == 0;
    ::fchmod(fd, pageStatus.st_mode & 07777);
    return file;
  }

  int fd() const { return fd_; }

  // Claims the result's whole room on the disk up front, so the building cannot
  // run out of space half way. False when there is not enough room.
  bool reserve(std::uint64_t size) {
    const int error = ::posix_fallocate(fd_, 0, static_cast<off_t>(size));
    if (error == 0) return true;
    if (error != EOPNOTSUPP && error != EINVAL) return false;
    return ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
  }

  void setLength(std::uint64_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) throwFileError(errno, path_);
  }

  // The result reaches the disk before it takes the page's name; false when the
  // rename itself fails.
  bool replace(const std::filesystem::path& page) {
    if (::fsync(fd_) != 0) throwFileError(errno, path_);
    if (::rename(path_.c_str(), page.c_str()) != 0) return false;
    committed_ = true;
    syncDirectory(page.parent_path());
    return true;
  }

 private:
  ResultFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  static void syncDirectory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
  }

  int fd_;
  std::string path_;
  bool committed_ = false;
};

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// ---------------------------------------------------------------------------

enum class Transform { Left90, Right90, Half, VerticalMirror, HorizontalMirror };

bool isQuarterTurn(Transform transform) { return transform == Transform::Left90 || transform == Transform::Right90; }

// Tells why a page of a depth whose pixels cannot be moved is refused, as each
// transform has always told it.
void showDepthRefusal(Transform transform) {
  switch (transform) {
    case Transform::Left90:
      showBitmapMessage("color num err 01");
      showBitmapMessage("color num error");
      break;
    case Transform::Right90:
      showBitmapMessage("color num err 02");
      showBitmapMessage("color num error");
      break;
    case Transform::Half:
    case Transform::HorizontalMirror:
      showBitmapMessage("coding error #9605031249");
      break;
    case Transform::VerticalMirror:
      break;
  }
}

// The length of the result; zero when a quarter turn would not fit the headers' 32-bit sizes.
std::uint64_t resultLength(const PageGeometry& page, Transform transform) {
  if (!isQuarterTurn(transform)) return page.fileLength;
  const std::uint64_t length =
      page.pixelOffset + paddedLineBytes(page.bits, static_cast<std::uint64_t>(page.height)) *
                             static_cast<std::uint64_t>(page.width);
  return length > UINT32_MAX ? 0 : length;
}

// The page's headers as the result carries them: a quarter turn exchanges width
// and height (and the two resolutions) and the result lies bottom-up.
std::vector<std::uint8_t> resultHeaders(int page, const PageGeometry& geometry, Transform transform,
                                        std::uint64_t length) {
  std::vector<std::uint8_t> head(geometry.pixelOffset);
  readAt(page, head.data(), head.size(), 0);
  if (!isQuarterTurn(transform)) return head;
  const auto pixelArea = static_cast<std::uint32_t>(length - geometry.pixelOffset);
  writeU32(head, 2, static_cast<std::uint32_t>(length));
  if (geometry.coreHeader) {
    writeU16(head, 18, static_cast<std::uint32_t>(geometry.height));
    writeU16(head, 20, static_cast<std::uint32_t>(geometry.width));
    return head;
  }
  writeU32(head, 18, static_cast<std::uint32_t>(geometry.height));
  writeU32(head, 22, static_cast<std::uint32_t>(geometry.width));
  writeU32(head, 34, pixelArea);
  const std::uint32_t horizontal = readU32(head, 38);
  writeU32(head, 38, readU32(head, 42));
  writeU32(head, 42, horizontal);
  return head;
}

bool buildPixels(int page, int result, const PageGeometry& geometry, Transform transform,
                 TransformProgress& progress) {
  switch (transform) {
    case Transform::Left90:
      return buildQuarterTurn(page, result, geometry, quarterTurnPlan(true, geometry.topDown), progress);
    case Transform::Right90:
      return buildQuarterTurn(page, result, geometry, quarterTurnPlan(false, geometry.topDown), progress);
    case Transform::Half:
      return buildLineReversal(page, result, geometry, true, progress);
    case Transform::VerticalMirror:
      return buildLineReversal(page, result, geometry, false, progress);
    case Transform::HorizontalMirror:
      return buildHorizontalMirror(page, result, geometry, progress);
  }
  return false;
}

// Bytes after the last line (some writers leave some) stay with a page whose size is kept.
void copyTrailingBytes(int page, int result, const PageGeometry& geometry) {
  std::uint64_t at = geometry.pixelOffset + geometry.pixelBytes();
  std::vector<std::uint8_t> buffer(std::min<std::uint64_t>(kBlockBytes, geometry.fileLength - at));
  while (at < geometry.fileLength) {
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), geometry.fileLength - at));
    readAt(page, buffer.data(), size, at);
    writeAt(result, buffer.data(), size, at);
    at += size;
  }
}

int transformPage(const char* file, HostWindow parent, Transform transform) {
  if (file == nullptr) return 0;
  std::error_code error;
  // The result replaces the file a link points to, not the link.
  const std::filesystem::path path = std::filesystem::canonical(file, error);
  if (error) return 0;
  const Descriptor page(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  struct stat status {};
  if (page.get() < 0 || ::fstat(page.get(), &status) != 0 || !S_ISREG(status.st_mode)) return 0;

  std::array<std::uint8_t, kPageHeadBytes> head{};
  const auto length = static_cast<std::uint64_t>(status.st_size);
  const auto headSize = static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), length));
  readAt(page.get(), head.data(), headSize, 0);
  const std::optional<PageGeometry> geometry = parsePageGeometry(std::span(head.data(), headSize), length);
  if (!geometry) return 0;
  if (!bitmap::isSupportedDepth(geometry->bits)) {
    showDepthRefusal(transform);
    return 0;
  }
  const std::uint64_t newLength = resultLength(*geometry, transform);
  if (newLength == 0) return 0;

  TransformProgress progress(parent);
  if (!progress.report(0)) return 0;
  const std::unique_ptr<ResultFile> result = ResultFile::create(path, status);
  if (!result || !result->reserve(newLength)) return 0;
  const std::vector<std::uint8_t> headers = resultHeaders(page.get(), *geometry, transform, newLength);
  writeAt(result->fd(), headers.data(), headers.size(), 0);
  if (!buildPixels(page.get(), result->fd(), *geometry, transform, progress)) return 0;
  if (!isQuarterTurn(transform)) copyTrailingBytes(page.get(), result->fd(), *geometry);
  result->setLength(newLength);
  if (!progress.report(100)) return 0;
  if (!result->replace(path)) {
    showBitmapMessage("error in move file");
    return 0;
  }
  return 1;
}

}  // namespace

std::optional<PageGeometry> parsePageGeometry(std::span<const std::uint8_t> head, std::uint64_t fileLength) {
  if (head.size() < 14 + 12) return std::nullopt;
  const std::uint16_t signature = readU16(head, 0);
  if (signature != 0x4D42 && signature != 0x4843) return std::nullopt;
  PageGeometry page;
  page.fileLength = fileLength;
  page.pixelOffset = readU32(head, 10);
  const std::uint32_t infoSize = readU32(head, 14);
  std::int64_t width = 0;
  std::int64_t height = 0;
  if (infoSize == 12) {
    page.coreHeader = true;
    width = readU16(head, 18);
    height = readU16(head, 20);
    page.bits = readU16(head, 24);
  } else if (infoSize == 40 && head.size() >= 14 + 40) {
    width = static_cast<std::int32_t>(readU32(head, 18));
    height = static_cast<std::int32_t>(readU32(head, 22));
    page.bits = readU16(head, 28);
    if (readU32(head, 30) != 0) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (page.bits == 0 || (page.bits > 8 && page.bits != 24)) return std::nullopt;
  page.topDown = height < 0;
  height = height < 0 ? -height : height;
  if (width <= 0 || height == 0 || height > INT32_MAX) return std::nullopt;
  page.width = static_cast<std::int32_t>(width);
  page.height = static_cast<std::int32_t>(height);
  page.stride = paddedLineBytes(page.bits, static_cast<std::uint64_t>(width));
  if (page.pixelOffset < 14 + infoSize || page.pixelOffset > fileLength) return std::nullopt;
  if (page.pixelBytes() > fileLength - page.pixelOffset) return std::nullopt;
  return page;
}

TransformProgress::TransformProgress(HostWindow parent) : dialog_(platform::ui().openProgressDialog(parent, true)) {
  dialog_->setCaption(kDialogCaption);
  dialog_->setText(bitmap::loadString(bitmap::kProcessing));
}

bool TransformProgress::report(int percent) {
  if (cancelled_) return false;
  if (percent <= shown_) return true;
  shown_ = percent;
  cancelled_ = !dialog_->update(percent);
  return !cancelled_;
}

void readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  while (size > 0) {
    const ssize_t done = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) throwFileError(errno, "read");
    if (done == 0) throwFileError(EIO, "read past the end of the file");
    bytes += done;
    size -= static_cast<std::size_t>(done);
    offset += static_cast<std::uint64_t>(done);
  }
}

void writeAt(int fd, const void* buffer, std::size_t size, std::uint64_t offset) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  while (size > 0) {
    const ssize_t done = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) throwFileError(done < 0 ? errno : EIO, "write");
    bytes += done;
    size -= static_cast<std::size_t>(done);
    offset += static_cast<std::uint64_t>(done);
  }
}

void readScattered(int fd, iovec* pieces, std::size_t count, std::uint64_t offset) {
  while (count > 0) {
    const auto group = static_cast<int>(std::min<std::size_t>(count, IOV_MAX));
    ssize_t done = ::preadv(fd, pieces, group, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) throwFileError(errno, "read");
    if (done == 0) throwFileError(EIO, "read past the end of the file");
    offset += static_cast<std::uint64_t>(done);
    for (auto left = static_cast<std::size_t>(done); left > 0;) {
      if (left >= pieces->iov_len) {
        left -= pieces->iov_len;
        ++pieces;
        --count;
      } else {
        pieces->iov_base = static_cast<std::uint8_t*>(pieces->iov_base) + left;
        pieces->iov_len -= left;
        left = 0;
      }
    }
  }
}

}  // namespace pelvane

int DoRotateBmpFileL90(const char* file, HostWindow parent) {
  return pelvane::transformPage(file, parent, pelvane::Transform::Left90);
}

int DoRotateBmpFileR90(const char* file, HostWindow parent) {
  return pelvane::transformPage(file, parent, pelvane::Transform::Right90);
}

int DoRotateBmpFile180(const char* file, HostWindow parent) {
  return pelvane::transformPage(file, parent, pelvane::Transform::Half);
}

int DoVMirror(const char* file, HostWindow parent) {
  return pelvane::transformPage(file, parent, pelvane::Transform::VerticalMirror);
}

int DoHMirror(const char* file, HostWindow parent) {
  return pelvane::transformPage(file, parent, pelvane::Transform::HorizontalMirror);
}
