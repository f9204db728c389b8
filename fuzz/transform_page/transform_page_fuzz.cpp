// A page file from outside: the header reader either refuses it or gives a
// geometry within the limits of every page reader, whose every line lies in the
// file; each transform then either refuses the page and leaves it as it was, or
// leaves in its place a whole page holding the moved pixels. A page of 32 bits is
// read but never moved: every transform refuses it.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bitmap/transform.h"
#include "fuzz/bmp_open/quiet_ui.h"
#include "pelvane/pelvane.h"
#include "platform/file.h"

namespace {

using pelvane::PageGeometry;

// Bounds that keep a run in the milliseconds: pages of more bytes or results of
// more pixel bytes than these are left to the tests.
constexpr std::size_t kMostInputBytes = 64 * 1024;
constexpr std::uint64_t kMostPixelBytes = 4'000'000;

enum class Kind { Left90, Right90, Half, VerticalMirror, HorizontalMirror };

struct Transform {
  int (*run)(const char*, HostWindow);
  Kind kind;
};

constexpr Transform kTransforms[] = {
    {DoRotateBmpFileL90, Kind::Left90},       {DoRotateBmpFileR90, Kind::Right90},
    {DoRotateBmpFile180, Kind::Half},         {DoVMirror, Kind::VerticalMirror},
    {DoHMirror, Kind::HorizontalMirror},
};

bool isQuarterTurn(Kind kind) { return kind == Kind::Left90 || kind == Kind::Right90; }

void require(bool holds) {
  if (!holds) std::abort();
}

// The reader sees only the head, in a buffer of its exact size, so a read past
// it is caught.
std::optional<PageGeometry> readGeometry(std::span<const std::uint8_t> file) {
  const std::vector<std::uint8_t> head(file.begin(), file.begin() + std::min(file.size(), pelvane::kPageHeadBytes));
  return pelvane::parsePageGeometry(head, file.size());
}

// The depths the transforms move; 32 bits is also read, and only refused.
bool isMovedDepth(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24; }

// What the reader promises of every page it accepts.
void checkGeometry(const PageGeometry& page, std::uint64_t fileLength) {
  require(page.width > 0 && page.height > 0);
  require(isMovedDepth(page.bits) || page.bits == 32);
  require(page.infoSize == 12 || page.infoSize == 40);
  require(page.pixelOffset >= 14 + page.infoSize && page.pixelOffset <= pelvane::bitmap::kLargestPageHeader);
  require(page.pixelOffset <= fileLength && fileLength <= pelvane::bitmap::kLongestPageFile);
  require(page.stride == pelvane::paddedLineBytes(page.bits, static_cast<std::uint64_t>(page.width)));
  require(page.stride <= pelvane::bitmap::kLongestLine);
  require(page.pixelBytes() <= fileLength - page.pixelOffset);
  require(page.fileLength == fileLength);
}

// The pixel at (x, y) as shown, y = 0 the top line.
std::uint32_t pixelAt(std::span<const std::uint8_t> file, const PageGeometry& page, std::int32_t x, std::int32_t y) {
  const std::int32_t line = page.topDown ? y : page.height - 1 - y;
  const std::uint8_t* bytes = file.data() + page.pixelOffset + static_cast<std::uint64_t>(line) * page.stride;
  switch (page.bits) {
    case 1:
      return bytes[x / 8] >> (7 - x % 8) & 1;
    case 4:
      return bytes[x / 2] >> (x % 2 == 0 ? 4 : 0) & 0x0F;
    case 8:
      return bytes[x];
    default:
      return static_cast<std::uint32_t>(bytes[3 * x]) | bytes[3 * x + 1] << 8 | bytes[3 * x + 2] << 16;
  }
}

// Where the result's pixel (x, y) comes from on the page.
std::pair<std::int32_t, std::int32_t> sourceOf(Kind kind, const PageGeometry& page, std::int32_t x, std::int32_t y) {
  switch (kind) {
    case Kind::Left90:
      return {page.width - 1 - y, x};
    case Kind::Right90:
      return {y, page.height - 1 - x};
    case Kind::Half:
      return {page.width - 1 - x, page.height - 1 - y};
    case Kind::VerticalMirror:
      return {x, page.height - 1 - y};
    case Kind::HorizontalMirror:
      return {page.width - 1 - x, y};
  }
  return {x, y};
}

std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A transform that reports success has left a page of the right shape, every
// pixel taken from where the transform says; a mirror or half turn keeps the
// headers and the bytes after the last line.
void checkResult(std::span<const std::uint8_t> original, const PageGeometry& page, Kind kind,
                 std::span<const std::uint8_t> result) {
  const std::optional<PageGeometry> turned = readGeometry(result);
  require(turned.has_value());
  require(turned->bits == page.bits && turned->pixelOffset == page.pixelOffset);
  if (isQuarterTurn(kind)) {
    require(turned->width == page.height && turned->height == page.width && !turned->topDown);
    require(result.size() == page.pixelOffset + turned->pixelBytes());
  } else {
    require(turned->width == page.width && turned->height == page.height && turned->topDown == page.topDown);
    require(result.size() == original.size());
    require(std::equal(original.begin(), original.begin() + page.pixelOffset, result.begin()));
    const std::uint64_t end = page.pixelOffset + page.pixelBytes();
    require(std::equal(original.begin() + static_cast<std::ptrdiff_t>(end), original.end(),
                       result.begin() + static_cast<std::ptrdiff_t>(end)));
  }
  for (std::int32_t y = 0; y < turned->height; ++y) {
    for (std::int32_t x = 0; x < turned->width; ++x) {
      const auto [sx, sy] = sourceOf(kind, page, x, y);
      require(pixelAt(result, *turned, x, y) == pixelAt(original, page, sx, sy));
    }
  }
}

std::uint64_t largestPixelBytes(const PageGeometry& page) {
  const std::uint64_t turned =
      pelvane::paddedLineBytes(page.bits, static_cast<std::uint64_t>(page.height)) * static_cast<std::uint64_t>(page.width);
  return std::max(turned, page.pixelBytes());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMostInputBytes) return 0;
  const std::span<const std::uint8_t> original(data, size);
  const std::optional<PageGeometry> page = readGeometry(original);
  if (!page) return 0;
  checkGeometry(*page, size);
  if (largestPixelBytes(*page) > kMostPixelBytes) return 0;

  const std::string path = (fuzz_bitmap::scratchDirectory() / "page.bmp").string();
  for (const Transform& transform : kTransforms) {
    writeFile(path, original);
    int answer = 0;
    try {
      answer = transform.run(path.c_str(), nullptr);
    } catch (const platform::FileException&) {
    }
    const std::vector<std::uint8_t> result = readFile(path);
    if (answer == 1) {
      require(isMovedDepth(page->bits));
      checkResult(original, *page, transform.kind, result);
    } else {
      require(std::equal(original.begin(), original.end(), result.begin(), result.end()));
    }
  }
  return 0;
}
