// The 256-colour copy of an opened 24-bit page: every pixel is put on the fixed
// conversion palette through an 8 x 8 ordered dither. The source is read through
// a read-only mapping of the whole file; output lines go out in batches of about
// 300,000 bytes, in the source's line order.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "bitmap/color256.h"
#include "bitmap/misc.h"
#include "pelvane/TBitmapFile.h"
#include "platform/file.h"

namespace {

using namespace pelvane::bitmap;

constexpr std::uint32_t kOutputPixelOffset = kFileHeaderSize + kInfoHeaderSize + 256 * 4;  // 1078

constexpr std::string_view kOpenError = "error on CreateFile";
constexpr std::string_view kMappingError = "error on CreateFileMapping";
constexpr std::string_view kViewError = "error on MapViewOfFile";

// Each channel value's cube level and what is left over above it, which the
// dither threshold of the pixel's position decides on.
struct ChannelSteps {
  std::array<std::uint8_t, 256> level;
  std::array<std::uint8_t, 256> remainder;
};

constexpr ChannelSteps kChannelSteps = [] {
  ChannelSteps steps{};
  for (int v = 0; v < 256; ++v) {
    steps.level[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v / kCubeStep);
    steps.remainder[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v % kCubeStep);
  }
  return steps;
}();

int ditheredLevel(std::uint8_t value, int threshold) {
  return kChannelSteps.level[value] + (threshold < kChannelSteps.remainder[value] ? 1 : 0);
}

// Source line `y` (three bytes blue, green, red per pixel) to palette entries.
void reduceLine(const std::uint8_t* in, std::int32_t width, std::int32_t y, std::uint8_t* out) {
  const auto& thresholds = kDitherMatrix[static_cast<std::size_t>(y % 8)];
  for (std::int32_t x = 0; x < width; ++x, in += 3) {
    const int threshold = thresholds[static_cast<std::size_t>(x % 8)];
    const int cube = kCubeLevels * kCubeLevels * ditheredLevel(in[0], threshold) +
                     kCubeLevels * ditheredLevel(in[1], threshold) + ditheredLevel(in[2], threshold);
    out[x] = kCubeEntries[static_cast<std::size_t>(cube)];
  }
}

std::vector<std::uint8_t> outputHeaders(const BITMAPINFOHEADER& source, std::uint32_t outStride) {
  const auto height = static_cast<std::uint32_t>(std::abs(source.biHeight));
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfSize = outStride * height + kOutputPixelOffset;
  file.bfOffBits = kOutputPixelOffset;
  BITMAPINFOHEADER info{};
  info.biSize = kInfoHeaderSize;
  info.biWidth = source.biWidth;
  // The lines keep their order, so the copy keeps the source's orientation.
  info.biHeight = source.biHeight;
  info.biPlanes = 1;
  info.biBitCount = 8;
  info.biXPelsPerMeter = source.biXPelsPerMeter;
  info.biYPelsPerMeter = source.biYPelsPerMeter;

  std::vector<std::uint8_t> headers(kOutputPixelOffset);
  std::memcpy(headers.data(), &file, sizeof file);
  std::memcpy(headers.data() + sizeof file, &info, sizeof info);
  std::uint8_t* palette = headers.data() + sizeof file + sizeof info;
  for (const std::uint32_t colour : kConversionPalette) {
    *palette++ = static_cast<std::uint8_t>(colour);
    *palette++ = static_cast<std::uint8_t>(colour >> 8);
    *palette++ = static_cast<std::uint8_t>(colour >> 16);
    *palette++ = 0;
  }
  return headers;
}

// A read-only view of a whole file, which must hold at least `needed` bytes.
class SourceView {
 public:
  SourceView(const std::string& path, std::uint64_t needed) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      failure_ = kOpenError;
      return;
    }
    struct stat status {};
    if (::fstat(fd_, &status) != 0 || static_cast<std::uint64_t>(status.st_size) < needed || needed == 0) {
      failure_ = kMappingError;
      return;
    }
    size_ = static_cast<std::size_t>(status.st_size);
    void* view = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (view == MAP_FAILED) {
      failure_ = kViewError;
      return;
    }
    bytes_ = static_cast<const std::uint8_t*>(view);
    ::madvise(view, size_, MADV_SEQUENTIAL);
  }
  SourceView(const SourceView&) = delete;
  SourceView& operator=(const SourceView&) = delete;
  ~SourceView() {
    if (bytes_ != nullptr) ::munmap(const_cast<std::uint8_t*>(bytes_), size_);
    if (fd_ >= 0) ::close(fd_);
  }

  // The message that tells which step failed; empty when the view is there.
  std::string_view failure() const { return failure_; }
  const std::uint8_t* bytes() const { return bytes_; }

  // The pages before `offset` are done with: they leave this process's memory.
  void release(std::size_t offset) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t end = offset / page * page;
    if (end > released_) ::madvise(const_cast<std::uint8_t*>(bytes_) + released_, end - released_, MADV_DONTNEED);
    released_ = std::max(released_, end);
  }

 private:
  int fd_ = -1;
  const std::uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
  std::size_t released_ = 0;
  std::string_view failure_;
};

// Removes a partly written destination unless it was finished.
class DestinationGuard {
 public:
  explicit DestinationGuard(const char* path) : path_(path) {}
  DestinationGuard(const DestinationGuard&) = delete;
  DestinationGuard& operator=(const DestinationGuard&) = delete;
  ~DestinationGuard() {
    if (!kept_) ::unlink(path_);
  }
  void keep() { kept_ = true; }

 private:
  const char* path_;
  bool kept_ = false;
};

}  // namespace

int TBitmapFile::Write(DeviceContext* dc, short, const char* destination, int unused) {
  return WriteToColor256(dc, destination, unused);
}

int TBitmapFile::WriteToColor256(DeviceContext*, const char* destination, int) {
  // Three bytes a pixel are read: other depths would read past their lines.
  if (!IsOpened() || destination == nullptr || m_pInfoHeader->biBitCount != 24) return 0;
  // Creating the destination would empty the source before it is read.
  if (sameFile(m_Path, destination)) return 0;
  const std::int32_t width = GetWidth();
  const std::int32_t height = GetHeight();
  const auto inStride = static_cast<std::size_t>(BytesPerLine());
  const std::size_t outStride = GetBMPBytesPerLine(8, width);
  const std::vector<std::uint8_t> headers = outputHeaders(*m_pInfoHeader, static_cast<std::uint32_t>(outStride));

  platform::File out;
  if (!out.open(destination, platform::File::Mode::Create)) return 0;
  DestinationGuard guard(destination);
  out.write(headers.data(), headers.size());

  const std::size_t pixelOffset = m_FileHeader.bfOffBits;
  SourceView source(m_Path, pixelOffset + inStride * static_cast<std::size_t>(height));
  if (!source.failure().empty()) {
    showBitmapMessage(source.failure());
    return 0;
  }
  const int batch = colour256BatchLines(outStride);
  std::vector<std::uint8_t> lines(static_cast<std::size_t>(batch) * outStride, 0);
  for (std::int32_t y = 0; y < height;) {
    const std::int32_t count = std::min(batch, height - y);
    for (std::int32_t k = 0; k < count; ++k, ++y) {
      reduceLine(source.bytes() + pixelOffset + static_cast<std::size_t>(y) * inStride, width, y,
                 &lines[static_cast<std::size_t>(k) * outStride]);
    }
    out.write(lines.data(), static_cast<std::size_t>(count) * outStride);
    source.release(pixelOffset + static_cast<std::size_t>(y) * inStride);
  }
  out.close();
  guard.keep();
  return 1;
}
