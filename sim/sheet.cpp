/*
 * Stores a sheet as packed red, green and blue bytes row by row and converts sheets to and from
 * BMP files. loadBmp reads a whole file up to a length cap. decodeBmp then validates it through
 * readLayout, which runs the shared geometry check and then this file's own checks, and copies the
 * pixels top row first. encodeBmp writes 24-bit rows bottom-up. Reads outside the sheet give a
 * default Rgb, and writes there are ignored.
 */
#include "sim/sheet.h"


#include "bitmap/bmp_geometry.h"
#include "bitmap/bmp_writer.h"
#include "platform/file.h"

namespace sim {

namespace {

constexpr int kLetterWidth = 2550;   // 8.5 inches
constexpr int kLetterHeight = 3300;  // 11 inches
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
// The longest sheet file read: headers, a full palette and the largest sheet at 32 bits.
constexpr std::uint64_t kLongestSheetFile =
    kFileHeaderSize + kInfoHeaderSize + 256 * 4 +
    pelvane::bitmap::strideFor(32, kMaxSheetSide) * static_cast<std::uint64_t>(kMaxSheetSide);

std::uint32_t u16At(std::span<const std::uint8_t> b, std::size_t at) {
  // Values are little-endian: bytes 0x34, 0x12 read as 0x1234.
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8;
}

std::uint32_t u32At(std::span<const std::uint8_t> b, std::size_t at) {
  return u16At(b, at) | u16At(b, at + 2) << 16;
}

// The palette index of pixel x in a row of 1, 4 or 8 bits per pixel.
std::uint32_t indexAt(const std::uint8_t* row, int x, std::uint32_t bits) {
  switch (bits) {
    case 1:
      // One-bit rows put pixel 0 in the top bit and four-bit rows put it in the high nibble, so x
      // 5 at four bits is the low nibble of byte 2.
      return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4:
      return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
    default:
      return row[x];
  }
}

struct BmpLayout {
  int width = 0;
  int height = 0;
  bool topDown = false;
  std::uint32_t bits = 0;
  std::size_t pixelOffset = 0;
  std::size_t stride = 0;
  std::vector<Rgb> palette;
};

// The reasons a sheet file is refused, as the virtual scanner reports them.
constexpr const char* refusalText(pelvane::bitmap::BmpFault fault) {
  switch (fault) {
    case pelvane::bitmap::BmpFault::Compressed:
      return "compressed BMP files are not supported";
    case pelvane::bitmap::BmpFault::Depth:
      return "unsupported BMP depth";
    case pelvane::bitmap::BmpFault::Size:
      return "BMP size out of range or pixel data truncated";
    case pelvane::bitmap::BmpFault::NotBmp:
    case pelvane::bitmap::BmpFault::None:
      break;
  }
  // NotBmp and None fall through to the general refusal.
  return "not a BMP file or unsupported BMP header";
}

std::optional<BmpLayout> readLayout(std::span<const std::uint8_t> b, std::string& error) {
  const pelvane::bitmap::BmpCheck check = pelvane::bitmap::readBmpGeometry(b, b.size());
  const pelvane::bitmap::BmpGeometry& g = check.geometry;
  if (!check) {
    error = refusalText(check.fault);
    return std::nullopt;
  }
  // Beyond the shared check, this requires the 'BM' signature and rejects the old header form.
  if (b[0] != 'B' || b[1] != 'M' || g.oldHeader()) {
    error = "unsupported BMP header";
    return std::nullopt;
  }
  if (u16At(b, 26) != 1) {
    error = "compressed BMP files are not supported";
    return std::nullopt;
  }
  if (g.width > kMaxSheetSide || g.height > kMaxSheetSide) {
    error = "BMP size out of range";
    return std::nullopt;
  }
  BmpLayout layout;
  layout.width = g.width;
  layout.height = g.height;
  layout.topDown = g.topDown;
  layout.bits = static_cast<std::uint32_t>(g.bits);
  layout.pixelOffset = g.pixelOffset;
  layout.stride = static_cast<std::size_t>(g.stride);
  const std::uint32_t infoSize = g.infoSize;
  if (layout.bits <= 8) {
    const std::uint32_t maxColours = 1u << layout.bits;
    // Offset 46 holds the number of palette colours; 0, or more than the depth allows, means the
    // full 2^bits.
    std::uint32_t colours = u32At(b, 46);
    if (colours == 0 || colours > maxColours) colours = maxColours;
    const std::size_t paletteAt = kFileHeaderSize + infoSize;
    // The palette follows the info header and must end before the pixel data. An 8-bit file with a
    // 40-byte info header and 256 colours needs a pixel offset of at least 54 + 1024 = 1078.
    if (paletteAt > layout.pixelOffset || (layout.pixelOffset - paletteAt) / 4 < colours) {
      error = "BMP palette truncated";
      return std::nullopt;
    }
    for (std::uint32_t i = 0; i < colours; ++i) {
      const std::size_t at = paletteAt + 4 * i;
      // Entries are stored as blue, green, red and a spare byte.
      layout.palette.push_back({b[at + 2], b[at + 1], b[at]});
    }
  }
  return layout;
}

}  // namespace

Sheet::Sheet(int width, int height, Rgb fill) : width_(width), height_(height) {
  // Three bytes per pixel; width is widened to size_t before multiplying, so the product is
  // computed in size_t rather than int.
  pixels_.resize(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < pixels_.size(); i += 3) {
    pixels_[i] = fill.red;
    pixels_[i + 1] = fill.green;
    pixels_[i + 2] = fill.blue;
  }
}

Rgb Sheet::at(int x, int y) const {
  // Outside the sheet, at gives a default Rgb and set does nothing, so callers may draw or sample
  // past the edges.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  const std::uint8_t* p = row(y) + 3 * x;
  return {p[0], p[1], p[2]};
}

void Sheet::set(int x, int y, Rgb colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  std::uint8_t* p = row(y) + 3 * x;
  p[0] = colour.red;
  p[1] = colour.green;
  p[2] = colour.blue;
}

Sheet whiteSheet() { return Sheet(kLetterWidth, kLetterHeight); }

std::optional<Sheet> decodeBmp(std::span<const std::uint8_t> bytes, std::string& error) {
  const std::optional<BmpLayout> layout = readLayout(bytes, error);
  if (!layout) return std::nullopt;
  Sheet sheet(layout->width, layout->height);
  for (int y = 0; y < layout->height; ++y) {
    // Bottom-up files store the last row first, so y 0 reads file row height - 1.
    const int fileRow = layout->topDown ? y : layout->height - 1 - y;
    const std::uint8_t* row = bytes.data() + layout->pixelOffset + static_cast<std::size_t>(fileRow) * layout->stride;
    for (int x = 0; x < layout->width; ++x) {
      if (layout->bits >= 24) {
        // 24- and 32-bit pixels take bits / 8 bytes each in blue, green, red order; a fourth byte
        // is skipped.
        const std::uint8_t* p = row + static_cast<std::size_t>(x) * (layout->bits / 8);
        sheet.set(x, y, {p[2], p[1], p[0]});
      } else {
        const std::uint32_t index = indexAt(row, x, layout->bits);
        // An index past the palette shows black, as display code does.
        sheet.set(x, y, index < layout->palette.size() ? layout->palette[index] : Rgb{0, 0, 0});
      }
    }
  }
  return sheet;
}

std::optional<Sheet> loadBmp(const std::filesystem::path& file, std::string& error) {
  platform::File in;
  if (!in.open(file, platform::File::Mode::Read)) {
    error = "cannot open " + file.string() + " as a file";
    return std::nullopt;
  }
  const std::uint64_t length = in.size();
  if (length > kLongestSheetFile) {
    error = file.string() + ": longer than any sheet";
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  try {
    // read may return fewer bytes than the length, so the buffer is cut to what was read and
    // decodeBmp sees only real bytes.
    bytes.resize(in.read(bytes.data(), bytes.size()));
  } catch (const platform::FileException& failure) {
    error = failure.what();
    return std::nullopt;
  }
  std::optional<Sheet> sheet = decodeBmp(bytes, error);
  // Decoding errors are prefixed with the file name.
  if (!sheet) error = file.string() + ": " + error;
  return sheet;
}

std::vector<std::uint8_t> encodeBmp(const Sheet& sheet) {
  const auto stride = static_cast<std::size_t>(pelvane::bitmap::strideFor(24, sheet.width()));
  std::vector<std::uint8_t> out = pelvane::bitmap::bmpHead({sheet.width(), sheet.height(), 24});
  const std::size_t headers = out.size();
  // Resizing with zeros fills each row's padding up to the stride.
  out.resize(headers + stride * static_cast<std::size_t>(sheet.height()), 0);
  for (int y = 0; y < sheet.height(); ++y) {
    // Rows are written bottom-up, sheet row 0 last in the file, with red and blue swapped into BMP
    // order.
    std::uint8_t* line = out.data() + headers + static_cast<std::size_t>(sheet.height() - 1 - y) * stride;
    const std::uint8_t* src = sheet.row(y);
    for (int x = 0; x < sheet.width(); ++x) {
      line[3 * x] = src[3 * x + 2];
      line[3 * x + 1] = src[3 * x + 1];
      line[3 * x + 2] = src[3 * x];
    }
  }
  return out;
}

}  // namespace sim
