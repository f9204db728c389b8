// The exported free functions on BMP files, palettes and paths.

#include "bitmap/misc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "bitmap/strings.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/replacement_file.h"

namespace pelvane::bitmap {

// Depths that isStoredDepth refuses give 0 rather than a stride.
std::int64_t bytesPerLine64(int bits, std::int64_t width) {
  return isStoredDepth(bits) ? static_cast<std::int64_t>(strideFor(bits, width)) : 0;
}

void showBitmapMessage(std::string_view text) {
  platform::showMessage(text, kMessageCaption, platform::MessageIcon::Warning);
}

// True when the free space on the disk holding path is at least bytes.
bool hasFreeSpaceOn(const std::filesystem::path& path, std::uint64_t bytes) {
  return platform::freeDiskSpace(path) >= bytes;
}

namespace {

// Both '/' and '\' count as separators, so paths of either style split the same way.
std::size_t lastSeparator(std::string_view path) { return path.find_last_of("/\\"); }

}  // namespace

// "a/b/c.bmp" gives "a/b/"; a path with no separator gives an empty string.
std::string folderWithSeparator(std::string_view path) {
  const std::size_t at = lastSeparator(path);
  return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at + 1));
}

// "a\b.bmp" gives "b.bmp"; a path with no separator is returned whole.
std::string fileNameOf(std::string_view path) {
  const std::size_t at = lastSeparator(path);
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

// With the error_code overload, a path that does not exist makes the answer false instead of
// throwing.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error);
}

}  // namespace pelvane::bitmap

using namespace pelvane::bitmap;

namespace {

// Upper bound, in bytes, on the extra free space prepare asks for beyond the file itself.
constexpr std::uint32_t kFreeSpaceAllowanceLimit = 5'000'000;

// Palette entry i of an empty page file: black and white, a 16-step ramp whose
// last step is 255 rather than 240, or the 256 gray levels.
constexpr std::uint8_t nullBmpGray(int entries, int i) {
  // Sixteen entries run 0, 16, up to 224 for i = 14, then 255; any other count is a plain ramp
  // equal to i.
  if (entries == 2) return i == 0 ? 0 : 255;
  if (entries == 16) return static_cast<std::uint8_t>(i == 15 ? 255 : 16 * i);
  return static_cast<std::uint8_t>(i);
}

// The 54-byte headers, the palette and nothing else of an empty page file.
std::unique_ptr<std::uint8_t[]> nullBmpHeader(int bits, int dpi, int width, int height, std::uint32_t headerSize,
                                             std::uint32_t lineBytes, std::uint32_t fileSize) {
  // The zeroed block covers only headers and palette; the pixel area is never held in memory.
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[headerSize]());
  if (!block) return block;
  const int entries = paletteEntriesFor(bits);
  // 300 dpi gives 3,000,000 / 254 = 11,811 pixels per metre, after integer truncation.
  const std::int32_t pixelsPerMetre = dpi * 10000 / 254;
  BITMAPFILEHEADER file{};
  file.bfType = kBitmapSignature;
  file.bfSize = fileSize;
  file.bfOffBits = headerSize;
  BITMAPINFOHEADER info{};
  info.biSize = kInfoHeaderSize;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = static_cast<std::uint16_t>(bits);
  info.biSizeImage = lineBytes * static_cast<std::uint32_t>(height);
  info.biXPelsPerMeter = pixelsPerMetre;
  info.biYPelsPerMeter = pixelsPerMetre;
  info.biClrUsed = static_cast<std::uint32_t>(entries);
  info.biClrImportant = static_cast<std::uint32_t>(entries);
  std::memcpy(block.get(), &file, sizeof file);
  std::memcpy(block.get() + kFileHeaderSize, &info, sizeof info);
  // The colour table starts right after the two headers, which is where bfOffBits = headerSize
  // points the pixel data.
  auto* palette = reinterpret_cast<RGBQUAD*>(block.get() + kFileHeaderSize + kInfoHeaderSize);
  for (int i = 0; i < entries; ++i) {
    const std::uint8_t gray = nullBmpGray(entries, i);
    palette[i] = RGBQUAD{gray, gray, gray, 0};
  }
  return block;
}

// Writes zeros over [from, to): the reservation for file systems without fallocate.
int writeZeros(int fd, off_t from, off_t to) {
  // Writes in pieces of at most 64 KiB from one shared zero buffer.
  static constexpr std::array<std::uint8_t, 65536> kZeros{};
  while (from < to) {
    const auto piece = static_cast<std::size_t>(std::min<off_t>(to - from, kZeros.size()));
    const ssize_t put = ::pwrite(fd, kZeros.data(), piece, from);
    if (put < 0 && errno == EINTR) continue;
    // A write of 0 bytes is reported as ENOSPC so the loop cannot spin; otherwise the errno of the
    // failed write is returned.
    if (put <= 0) return put < 0 ? errno : ENOSPC;
    from += put;
  }
  return 0;
}

// Gives the file its full length with every block allocated, so that later
// writes into it cannot run out of space. 0 or the error.
int reserveFileSpace(int fd, off_t from, off_t size) {
  int result;
  do {
    // posix_fallocate returns its error number rather than setting errno; EINTR is retried.
    result = ::posix_fallocate(fd, 0, size);
  } while (result == EINTR);
  // Only the pixel area from `from` onward is zero-written by hand, since the header has already
  // been written.
  if (result == EOPNOTSUPP || result == ENOSYS) result = writeZeros(fd, from, size);
  return result;
}

constexpr LOGPALETTE fixedColourPalette() {
  LOGPALETTE log{};
  log.palVersion = kPaletteVersion;
  log.palNumEntries = 256;
  // Entries 0 to 35 are grays 3 + 7i, from 3 up to 248.
  for (int i = 0; i < 36; ++i) {
    const auto gray = static_cast<std::uint8_t>(3 + 7 * i);
    log.palPalEntry[i] = {gray, gray, gray, 0};
  }
  for (int blue = 0; blue < 6; ++blue) {
    for (int green = 0; green < 6; ++green) {
      for (int red = 0; red < 6; ++red) {
        // The grid fills entries 36 to 251: the highest, blue 5, green 5, red 5, lands at 36 + 180
        // + 30 + 5 = 251.
        log.palPalEntry[36 + 36 * blue + 6 * green + red] = {
            static_cast<std::uint8_t>(51 * red), static_cast<std::uint8_t>(51 * green),
            static_cast<std::uint8_t>(51 * blue), 0};
      }
    }
  }
  // The remaining four entries are all white, so the palette holds exactly 256.
  for (int i = 252; i < 256; ++i) log.palPalEntry[i] = {255, 255, 255, 0};
  return log;
}

constexpr LOGPALETTE grayPalette() {
  LOGPALETTE log{};
  log.palVersion = kPaletteVersion;
  log.palNumEntries = 256;
  for (int i = 0; i < 256; ++i) {
    const auto gray = static_cast<std::uint8_t>(i);
    log.palPalEntry[i] = {gray, gray, gray, 0};
  }
  return log;
}

constexpr LOGPALETTE kFixedColourPalette = fixedColourPalette();
constexpr LOGPALETTE kGrayPalette = grayPalette();

void attachPalette(Palette* palette, const LOGPALETTE& log) {
  // A null palette or one that refuses the entries, for instance because it already holds some,
  // only shows a message; nothing is returned.
  if (!palette || !palette->createPalette(log)) showBitmapMessage(kPaletteError);
}

constexpr std::size_t kCopyBufferSize = 400'000;
constexpr std::size_t kSmallCopyBufferSize = 100'000;

std::unique_ptr<std::uint8_t[]> copyBuffer(std::size_t& size) {
  // Falls back to the smaller size when the large allocation fails; size is set only when a buffer
  // is returned.
  for (const std::size_t wanted : {kCopyBufferSize, kSmallCopyBufferSize}) {
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[wanted]);
    if (buffer) {
      size = wanted;
      return buffer;
    }
  }
  return nullptr;
}

unsigned permissionBitsOf(platform::File& file) {
  struct stat info {};
  // Keeps the setuid, setgid and sticky bits along with the permissions; if fstat fails, 0666 is
  // used.
  return ::fstat(file.descriptor(), &info) == 0 ? info.st_mode & 07777 : 0666;
}

bool endsWithIgnoringCase(std::string_view name, std::string_view suffix) {
  // The tail is always the last four characters, or the whole of a shorter name, and
  // std::ranges::equal also needs equal lengths, so only a four-character suffix can match.
  const std::string_view tail = name.substr(name.size() < 4 ? 0 : name.size() - 4);
  return std::ranges::equal(tail, suffix, [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

namespace pelvane::bitmap {

short NullBmp::prepare(const std::filesystem::path& destination, int bits, int dpi, int width, int height) {
  // Returns 0 for an unusable size or too little space, -1 when the header cannot be allocated,
  // and 1 when writeInto may be called.
  if (width < 1 || height < 1) return 0;
  const std::int64_t wideLine = bytesPerLine64(bits, width);
  const auto lineBytes = static_cast<std::uint32_t>(wideLine);
  const auto headerSize = static_cast<std::uint32_t>(kFileHeaderSize + kInfoHeaderSize + 4 * paletteEntriesFor(bits));
  // Computed in 64 bits before any check; with 256 palette entries the header is 54 + 1,024 =
  // 1,078 bytes.
  const std::int64_t wideSize = wideLine * height + headerSize;
  // A line the 16-bit stride cannot express, or a file the 32-bit size field cannot.
  if (wideLine > kMaxBytesPerLine || wideSize > std::numeric_limits<std::uint32_t>::max()) return 0;
  const auto fileSize = static_cast<std::uint32_t>(wideSize);

  // Half the file size, capped: a 2,000,000-byte file needs 3,000,000 bytes free, while a
  // 30,000,000-byte file needs only 5,000,000 extra.
  const std::uint64_t allowance = std::min(fileSize / 2, kFreeSpaceAllowanceLimit);
  if (!hasFreeSpaceOn(destination, std::uint64_t{fileSize} + allowance)) return 0;
  header_ = nullBmpHeader(bits, dpi, width, height, headerSize, lineBytes, fileSize);
  if (!header_) return -1;
  if (!isStoredDepth(bits)) showBitmapMessage(kWriteNullBmpError);
  // These sizes are stored only on success, and writeInto uses them with header_.
  headerSize_ = headerSize;
  fileSize_ = fileSize;
  return 1;
}

bool NullBmp::writeInto(platform::File& out) const {
  out.write(header_.get(), headerSize_);
  // Full space is reserved after the header is written, so the returned bool reports only whether
  // the reservation succeeded.
  return reserveFileSpace(out.descriptor(), headerSize_, fileSize_) == 0;
}

int truncateBitmap(platform::File& bmp, int lines, unsigned char* scratch, int scratchSize) {
  // Reads at most kGeometryHeadBytes; a short file simply gives a shorter span for readBmpGeometry
  // to judge.
  bmp.seek(0, platform::File::Seek::Begin);
  std::array<std::uint8_t, kGeometryHeadBytes> head{};
  const std::size_t headBytes = bmp.read(head.data(), head.size());
  const BmpCheck check = readBmpGeometry(std::span(head.data(), headBytes), bmp.size());
  // Only a bottom-up file of a stored depth with a plain header, whose lines are
  // all there, can be cut without damage; and only to at most the lines it has.
  const BmpGeometry& page = check.geometry;
  if (!check || !scratch || scratchSize < 1 || page.infoSize != kPlainInfoHeaderSize || page.topDown ||
      !isStoredDepth(page.bits) || lines < 0 || lines > page.height) {
    return 0;
  }
  BITMAPFILEHEADER fileHeader{};
  BITMAPINFOHEADER info{};
  std::memcpy(&fileHeader, head.data(), sizeof fileHeader);
  std::memcpy(&info, head.data() + sizeof fileHeader, sizeof info);
  const std::uint64_t lineBytes = page.stride;
  const std::int32_t oldHeight = page.height;

  // Kept lines are the last `lines` stored lines, which in a bottom-up file are the top rows of
  // the picture; lines = 0 leaves only the headers and palette.
  const std::uint64_t keptBytes = lineBytes * static_cast<std::uint64_t>(lines);
  const std::uint64_t newSize = keptBytes + fileHeader.bfOffBits;
  // Only the height, image size and file size change; every other header field is written back
  // exactly as it was read.
  info.biHeight = lines;
  info.biSizeImage = static_cast<std::uint32_t>(keptBytes);
  fileHeader.bfSize = static_cast<std::uint32_t>(newSize);
  bmp.seek(0, platform::File::Seek::Begin);
  bmp.write(&fileHeader, sizeof fileHeader);
  bmp.write(&info, sizeof info);

  // The scanned lines are the tail of the pixel area; move them to its start,
  // front to back (the source lies above the destination).
  std::uint64_t from = fileHeader.bfOffBits + lineBytes * static_cast<std::uint64_t>(oldHeight - lines);
  std::uint64_t to = fileHeader.bfOffBits;
  // Copying in scratch-sized pieces from the low end is sound because the destination is never
  // ahead of the source; when lines equals the height, from equals to and each piece is rewritten
  // in place.
  for (std::uint64_t left = keptBytes; left > 0;) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, static_cast<std::uint64_t>(scratchSize)));
    bmp.seek(static_cast<std::int64_t>(from), platform::File::Seek::Begin);
    bmp.readExactly(scratch, piece);
    bmp.seek(static_cast<std::int64_t>(to), platform::File::Seek::Begin);
    bmp.write(scratch, piece);
    from += piece;
    to += piece;
    left -= piece;
  }
  // The file is shortened only after every kept line has been moved.
  bmp.setSize(newSize);
  return 1;
}

}  // namespace pelvane::bitmap

// Returns 1 on success, 0 for refused input or a failed create or reservation, and -1 when prepare
// cannot allocate or an exception that rethrowFileErrors returns from reaches the catch.
short WriteNullBMP(const char* file, short bits, short dpi, int width, int height) try {
  if (!file) return 0;
  const std::filesystem::path path(file);
  NullBmp page;
  // Nothing is created, and an older file is left, when the page cannot be made.
  if (const short prepared = page.prepare(path, bits, dpi, width, height); prepared != 1) return prepared;
  platform::File out;
  if (!out.open(path, platform::File::Mode::Create)) return 0;
  // A file whose space cannot be reserved is closed and removed, so no short file is left behind.
  if (!page.writeInto(out)) {
    out.close();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return 0;
  }
  return 1;
} catch (...) {
  pelvane::bitmap::rethrowFileErrors();
  return -1;
}

unsigned short GetBMPBytesPerLine(int bits, int width) {
  const std::int64_t bytes = bytesPerLine64(bits, width);
  // 0 also covers a depth bytesPerLine64 refuses, so callers cannot tell it apart from a line that
  // is too wide.
  return bytes > kMaxBytesPerLine ? 0 : static_cast<unsigned short>(bytes);
}

int ThuncateBitmapFile(const char* file, int lines, unsigned char* scratch, int scratchSize) try {
  if (!file) return 0;
  platform::File bmp;
  if (!bmp.open(file, platform::File::Mode::ReadWrite)) return 0;
  // truncateBitmap returns 0 without changing the file when the checks refuse it.
  return truncateBitmap(bmp, lines, scratch, scratchSize);
} catch (...) {
  pelvane::bitmap::rethrowFileErrors();
  return 0;
}

int HasFreeSpace(unsigned int bytes) {
  // Checks the disk that holds the library itself, found from the address of this very function.
  return hasFreeSpaceOn(platform::libraryDirectory(reinterpret_cast<const void*>(&HasFreeSpace)), bytes) ? 1 : 0;
}

void CreateMyPalette(Palette* palette) { attachPalette(palette, kFixedColourPalette); }

void CreateGrayPalette(Palette* palette) { attachPalette(palette, kGrayPalette); }

int DoCopyFile(const char* source, const char* destination, HostWindow parent) try {
  if (!source || !destination) return 0;
  const auto dialog = platform::ui().openProgressDialog(parent, true);
  dialog->setCaption(loadString(kCopyFile));
  dialog->setText(formatString(kFileBeingCopied, fileNameOf(source)));
  // The dialog's Cancel does not stop a copy: the reports' answers are not used.
  dialog->update(0);

  std::size_t bufferSize = 0;
  const auto buffer = copyBuffer(bufferSize);
  if (!buffer) return 0;
  platform::File in;
  // A copy onto the source itself would replace it by itself: refused as before.
  if (!in.open(source, platform::File::Mode::Read) || sameFile(source, destination)) return 0;
  platform::ReplacementFile copy(destination);
  // A new copy is as private as its source.
  if (!copy.open(permissionBitsOf(in))) return 0;
  platform::File& out = copy.file();

  platform::ByteCopier copier(in, out, buffer.get(), bufferSize);
  const auto total = static_cast<std::int64_t>(in.size());
  // Whole buffers are copied while more than one buffer remains; the last piece, at most
  // bufferSize bytes, is copied after the loop.
  const std::int64_t beforeLast = total - static_cast<std::int64_t>(bufferSize);
  std::int64_t copied = 0;
  for (std::int64_t piece = 0; copied < beforeLast; ++piece) {
    if (!copier.copy(bufferSize)) return 0;
    // Reports the share done before this piece: for 1,000,000 bytes and a 400,000-byte buffer,
    // beforeLast is 600,000 and the reports are 0 and 66.
    dialog->update(static_cast<int>(piece * static_cast<std::int64_t>(bufferSize) * 100 / beforeLast));
    copied += static_cast<std::int64_t>(bufferSize);
  }
  // Skipped when beforeLast is 0, so there is no division by zero; in the example above, 800,000 x
  // 100 / 600,000 = 133 is capped at 100.
  if (beforeLast != 0) {
    dialog->update(beforeLast < 0 ? 0 : static_cast<int>(std::min<std::int64_t>(100, copied * 100 / beforeLast)));
  }
  // total - copied lies between 0 and bufferSize, and a source no larger than one buffer is copied
  // in this single call.
  if (!copier.copy(static_cast<std::size_t>(total - copied))) return 0;
  // A source that holds more than its length said (a /proc file, one growing under
  // the copy) would give a copy of part of it.
  if (in.read(buffer.get(), 1) != 0 || !copy.commit()) return 0;
  dialog->update(100);
  return 1;
} catch (...) {
  pelvane::bitmap::rethrowFileErrors();
  return 0;
}

int ImageType(const char* file) {
  if (!file) return IMAGE_UNKNOWN;
  const std::string_view name(file);
  // Matched case-insensitively, so "scan.BMP" counts as IMAGE_BMP, while a ".jpeg" name falls
  // through to IMAGE_UNKNOWN.
  if (endsWithIgnoringCase(name, ".bmp")) return IMAGE_BMP;
  if (endsWithIgnoringCase(name, ".jpg")) return IMAGE_JPG;
  if (endsWithIgnoringCase(name, ".awd")) return IMAGE_AWD;
  return IMAGE_UNKNOWN;
}

void GetPathFromFullPath(const char* path, char* out) try {
  if (!path || !out) return;
  const std::string folder = folderWithSeparator(path);
  // Copies the terminator too, so out must have room for the folder plus one byte.
  std::memcpy(out, folder.c_str(), folder.size() + 1);
} catch (...) {
  pelvane::bitmap::rethrowFileErrors();
  out[0] = '\0';
}

void GetFileNameFromFullPath(const char* path, char* out) try {
  if (!path || !out) return;
  const std::string name = fileNameOf(path);
  // As with the folder, out must hold the whole name plus its terminator.
  std::memcpy(out, name.c_str(), name.size() + 1);
} catch (...) {
  pelvane::bitmap::rethrowFileErrors();
  out[0] = '\0';
}

void FlipBMPBlock(unsigned char* firstLine, int lines, int bytesPerLine) {
  if (!firstLine || lines < 2 || bytesPerLine < 1) return;
  const auto stride = static_cast<std::size_t>(bytesPerLine);
  // Swaps line i with line lines - 1 - i; for 5 lines that is 0 with 4 and 1 with 3, leaving the
  // middle line where it is.
  for (int i = 0; i < lines / 2; ++i) {
    unsigned char* top = firstLine + static_cast<std::size_t>(i) * stride;
    unsigned char* bottom = firstLine + static_cast<std::size_t>(lines - 1 - i) * stride;
    std::swap_ranges(top, top + stride, bottom);
  }
}
