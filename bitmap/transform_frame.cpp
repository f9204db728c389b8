// The frame shared by the five page transforms: checking the page, the progress
// dialog, the result file beside the page and its atomic replacement of the page.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bitmap/misc.h"
#include "bitmap/strings.h"
#include "bitmap/transform.h"
#include "pelvane/pelvane.h"
#include "platform/file.h"
#include "platform/replacement_file.h"
#include "platform/ui.h"

namespace pelvane {

namespace {

using bitmap::showBitmapMessage;

// The caption of the progress dialog that every transform opens.
constexpr std::string_view kDialogCaption = "Image Rotate & Flip";

// Reads the little-endian 32-bit header field at byte `at`; the bytes 36 00 00 00 give 54.
std::uint32_t readU32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Stores only the low 16 bits of `value`, little-endian, as the 16-bit width and height fields of
// the old header need.
void writeU16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void writeU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
}

// Every read or write failure of a transform goes out as platform::FileException carrying the
// errno value.
[[noreturn]] void throwFileError(int error, const std::string& what) { throw platform::FileException(error, what); }

// Claims the result's whole room on the disk up front, so the building cannot run
// out of space half way. False when there is not enough room.
bool reserveRoom(int fd, std::uint64_t size) {
  // posix_fallocate returns its error number rather than setting errno.
  const int error = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
  if (error == 0) return true;
  // Only a file system that cannot reserve space falls back to ftruncate, which sets the length
  // without claiming blocks; any other error, such as ENOSPC, refuses the transform.
  if (error != EOPNOTSUPP && error != EINVAL) return false;
  return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

// Owns one descriptor and closes it when destroyed; a moved-from Descriptor holds -1, so the
// descriptor is closed once. Callers test get() < 0 for a failed open.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Two descriptors name the same file only when device and inode both match; a failed fstat counts
// as different.
bool sameFile(int a, int b) {
  struct stat first {};
  struct stat second {};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// The page open for reading only, once an open for writing has shown that it may
// be replaced: a descriptor of ours open for writing would keep the quarter
// turns from a lease on the page.
Descriptor openPage(const std::filesystem::path& path) {
  const Descriptor writable(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (writable.get() < 0) return Descriptor(-1);
  Descriptor page(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // The path may name another file by the second open; the device and inode check refuses the page
  // then. The writable descriptor is closed when this function returns.
  if (page.get() < 0 || !sameFile(writable.get(), page.get())) return Descriptor(-1);
  return page;
}

// ---------------------------------------------------------------------------

enum class Transform { Left90, Right90, Half, VerticalMirror, HorizontalMirror };

bool isQuarterTurn(Transform transform) { return transform == Transform::Left90 || transform == Transform::Right90; }

// Tells why a page of a depth whose pixels cannot be moved is refused, as each
// transform has always told it.
void showDepthRefusal(Transform transform) {
  // A vertical mirror refuses such a page without a message.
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

// The length of the result; zero when a quarter turn would make lines no reader
// accepts or a file the headers' 32-bit sizes cannot describe.
std::uint64_t resultLength(const PageGeometry& page, Transform transform) {
  // The half turn and the mirrors keep the page's length, trailing bytes included.
  if (!isQuarterTurn(transform)) return page.fileLength;
  if (!bitmap::linesFit(page.bits, page.height, page.width)) return 0;
  // A quarter turn makes `width` lines of `height` pixels each. A 24-bit page 100 wide and 50 high
  // with pixels at 54 gives lines of (50 * 24 + 31) / 32 * 4 = 152 bytes, so 54 + 152 * 100 =
  // 15254.
  const std::uint64_t length =
      page.pixelOffset + paddedLineBytes(page.bits, static_cast<std::uint64_t>(page.height)) *
                             static_cast<std::uint64_t>(page.width);
  return length > UINT32_MAX ? 0 : length;
}

// The page's headers as the result carries them: a quarter turn exchanges width
// and height (and the two resolutions) and the result lies bottom-up.
std::vector<std::uint8_t> resultHeaders(int page, const PageGeometry& geometry, Transform transform,
                                        std::uint64_t length) {
  // Everything before the pixels: the file header, the information header and any palette, copied
  // as they are.
  std::vector<std::uint8_t> head(geometry.pixelOffset);
  readAt(page, head.data(), head.size(), 0);
  if (!isQuarterTurn(transform)) return head;
  // Fits in 32 bits, since resultLength returns zero for any length above UINT32_MAX.
  const auto pixelArea = static_cast<std::uint32_t>(length - geometry.pixelOffset);
  // Offset 2 is the file size in the BMP file header.
  writeU32(head, 2, static_cast<std::uint32_t>(length));
  if (geometry.oldHeader()) {
    // The old core header holds width and height as 16-bit fields at 18 and 20.
    writeU16(head, 18, static_cast<std::uint32_t>(geometry.height));
    writeU16(head, 20, static_cast<std::uint32_t>(geometry.width));
    return head;
  }
  // The newer information headers hold the 32-bit width at 18, height at 22, image size at 34 and
  // the two resolutions at 38 and 42.
  writeU32(head, 18, static_cast<std::uint32_t>(geometry.height));
  writeU32(head, 22, static_cast<std::uint32_t>(geometry.width));
  writeU32(head, 34, pixelArea);
  const std::uint32_t horizontal = readU32(head, 38);
  writeU32(head, 38, readU32(head, 42));
  writeU32(head, 42, horizontal);
  return head;
}

bool buildPixels(int page, ResultStream& result, const PageGeometry& geometry, Transform transform,
                 TransformProgress& progress) {
  // quarterTurnPlan(true, false) for a bottom-up page gives {reverseColumns false, reverseLines
  // true}: result line j is source column j read from the last file line up.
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
  // No enumerator reaches here; false makes transformPage stop as on a cancel.
  return false;
}

// Bytes after the last line (some writers leave some) stay with a page whose size is kept.
void copyTrailingBytes(int page, ResultStream& result, const PageGeometry& geometry) {
  // Trailing bytes start after the last pixel line and are copied in chunks of kBlockBytes, which
  // ResultStream::room accepts, since kBlockBytes is at most the chunk.
  for (std::uint64_t at = geometry.pixelOffset + geometry.pixelBytes(); at < geometry.fileLength;) {
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, geometry.fileLength - at));
    readAt(page, result.room(size), size, at);
    result.advance(size);
    at += size;
  }
}

int transformPage(const char* file, HostWindow parent, Transform transform) {
  // A null name, an unresolvable path, a page that cannot be opened for writing or a file that is
  // not regular all give 0 without a message.
  if (file == nullptr) return 0;
  std::error_code error;
  // The result replaces the file a link points to, not the link.
  const std::filesystem::path path = std::filesystem::canonical(file, error);
  if (error) return 0;
  const Descriptor page = openPage(path);
  struct stat status {};
  if (page.get() < 0 || ::fstat(page.get(), &status) != 0 || !S_ISREG(status.st_mode)) return 0;

  std::array<std::uint8_t, kPageHeadBytes> head{};
  const auto length = static_cast<std::uint64_t>(status.st_size);
  // A file shorter than the longest head is read only to its end, since readAt raises on a file
  // that ends before the bytes asked.
  const auto headSize = static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), length));
  readAt(page.get(), head.data(), headSize, 0);
  const bitmap::BmpCheck check = bitmap::readPageGeometry(std::span(head.data(), headSize), length);
  // A depth fault, or a page that parses at a depth the transforms do not store, is refused with
  // the transform's message; other faults are refused silently by the parse below.
  if (check.fault == bitmap::BmpFault::Depth || (check && !bitmap::isStoredDepth(check.geometry.bits))) {
    showDepthRefusal(transform);
    return 0;
  }
  const std::optional<PageGeometry> geometry = parsePageGeometry(std::span(head.data(), headSize), length);
  if (!geometry) return 0;
  const std::uint64_t newLength = resultLength(*geometry, transform);
  if (newLength == 0) return 0;

  // The dialog appears before any result file exists, so a cancel at 0 leaves nothing to remove.
  TransformProgress progress(parent);
  if (!progress.report(0)) return 0;
  platform::ReplacementFile result(path);
  // The room is claimed before any byte is written, so a full disk stops the transform here rather
  // than during the building.
  if (!result.open() || !reserveRoom(result.file().descriptor(), newLength)) return 0;
  ResultStream stream(result.file().descriptor());
  const std::vector<std::uint8_t> headers = resultHeaders(page.get(), *geometry, transform, newLength);
  // The headers go first, so the builders start at pixelOffset of the result.
  stream.write(headers.data(), headers.size());
  if (!buildPixels(page.get(), stream, *geometry, transform, progress)) return 0;
  if (!isQuarterTurn(transform)) copyTrailingBytes(page.get(), stream, *geometry);
  // finish waits for every write and returns the descriptor to ordinary use, which setSize then
  // needs.
  stream.finish();
  // Cuts the file back to exactly newLength, so bytes a whole block of a direct write carried past
  // the end do not stay.
  result.file().setSize(newLength);
  // The last chance to cancel, before the result replaces the page.
  if (!progress.report(100)) return 0;
  if (!result.commit()) {
    showBitmapMessage("error in move file");
    return 0;
  }
  return 1;
}

}  // namespace

std::optional<PageGeometry> parsePageGeometry(std::span<const std::uint8_t> head, std::uint64_t fileLength) {
  const bitmap::BmpCheck check = bitmap::readPageGeometry(head, fileLength);
  if (!check) return std::nullopt;
  return check.geometry;
}

// The dialog is opened with a Cancel button; its caption and text are set once here.
TransformProgress::TransformProgress(HostWindow parent) : dialog_(platform::ui().openProgressDialog(parent, true)) {
  dialog_->setCaption(kDialogCaption);
  dialog_->setText(bitmap::loadString(bitmap::kProcessing));
}

// A cancel sticks: later calls return false without touching the dialog. A percent no greater than
// the one shown returns true without an update, so 5 of 200 lines (2%) repeated costs no redraw.
bool TransformProgress::report(int percent) {
  if (cancelled_) return false;
  if (percent <= shown_) return true;
  shown_ = percent;
  cancelled_ = !dialog_->update(percent);
  return !cancelled_;
}

// pread is retried on EINTR and continued after a short read; a read of 0 bytes means the file
// ended early and raises EIO.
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

// A pwrite that writes 0 bytes is reported as EIO, so the loop cannot spin forever.
int writeWhole(int fd, const void* buffer, std::size_t size, std::uint64_t offset) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  while (size > 0) {
    const ssize_t done = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return done < 0 ? errno : EIO;
    bytes += done;
    size -= static_cast<std::size_t>(done);
    offset += static_cast<std::uint64_t>(done);
  }
  return 0;
}

void writeAt(int fd, const void* buffer, std::size_t size, std::uint64_t offset) {
  if (const int error = writeWhole(fd, buffer, size, offset); error != 0) throwFileError(error, "write");
}

void readPiecesAt(int fd, const struct iovec* pieces, std::size_t count, std::uint64_t offset) {
  // The system's limit, or the least every system allows when it names none.
  static const std::size_t mostPieces = [] {
    const long most = ::sysconf(_SC_IOV_MAX);
    return most > 0 ? static_cast<std::size_t>(most) : std::size_t{16};
  }();
  // The pieces are copied so they can be advanced past a short read without changing the caller's.
  std::vector<struct iovec> left(pieces, pieces + count);
  for (std::size_t first = 0; first < left.size();) {
    // At most mostPieces pieces are read per call; the rest follow in later rounds from the
    // advanced offset.
    const ssize_t done = ::preadv(fd, &left[first], static_cast<int>(std::min(mostPieces, left.size() - first)),
                                  static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) throwFileError(errno, "read");
    if (done == 0) throwFileError(EIO, "read past the end of the file");
    offset += static_cast<std::uint64_t>(done);
    // Spreads the bytes read over the pieces in order; a piece read in part keeps its advanced
    // base and shortened length for the next round.
    for (auto bytes = static_cast<std::size_t>(done); bytes > 0;) {
      const std::size_t taken = std::min(bytes, left[first].iov_len);
      left[first].iov_base = static_cast<std::uint8_t*>(left[first].iov_base) + taken;
      left[first].iov_len -= taken;
      bytes -= taken;
      if (left[first].iov_len == 0) ++first;
    }
    while (first < left.size() && left[first].iov_len == 0) ++first;
  }
}

void EarlyWriteback::finishedUpTo(std::uint64_t end) {
  static const auto pageBytes = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  // Rounds down to whole memory pages: with 4096-byte pages, an end of 10000 asks for writing up
  // to 8192. started_ only grows, so each range is asked for once.
  const std::uint64_t wholePages = end / pageBytes * pageBytes;
  if (wholePages <= started_) return;
  // Only a hint: a file system without it writes everything at the flush.
  ::sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(wholePages - started_), SYNC_FILE_RANGE_WRITE);
  started_ = wholePages;
}

}  // namespace pelvane

// Each entry point runs transformPage with one transform and returns 1 once the result has
// replaced the page, otherwise 0.
int DoRotateBmpFileL90(const char* file, HostWindow parent) {
  return pelvane::bitmap::onlyFileErrorsEscape(0, [&] { return pelvane::transformPage(file, parent, pelvane::Transform::Left90); });
}

int DoRotateBmpFileR90(const char* file, HostWindow parent) {
  return pelvane::bitmap::onlyFileErrorsEscape(0, [&] { return pelvane::transformPage(file, parent, pelvane::Transform::Right90); });
}

int DoRotateBmpFile180(const char* file, HostWindow parent) {
  return pelvane::bitmap::onlyFileErrorsEscape(0, [&] { return pelvane::transformPage(file, parent, pelvane::Transform::Half); });
}

int DoVMirror(const char* file, HostWindow parent) {
  return pelvane::bitmap::onlyFileErrorsEscape(0, [&] { return pelvane::transformPage(file, parent, pelvane::Transform::VerticalMirror); });
}

int DoHMirror(const char* file, HostWindow parent) {
  return pelvane::bitmap::onlyFileErrorsEscape(0, [&] { return pelvane::transformPage(file, parent, pelvane::Transform::HorizontalMirror); });
}
