#pragma once

// Shared pieces of the bitmap tests: a fresh directory per test with the UI seam
// recording, a small BMP writer for hand-made headers, and ImageMagick for files
// written by another tool.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pelvane/gdi.h"
#include "platform/recording_ui.h"
#include "tests/support/temporary_dir.h"

namespace bitmap_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

inline Bytes readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const fs::path& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

template <typename T>
T field(const Bytes& bytes, std::size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

template <typename T>
void setField(Bytes& bytes, std::size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

inline std::size_t strideOf(int bits, int width) { return static_cast<std::size_t>((width * bits + 31) / 32 * 4); }

// A BMP file with a 40-byte header; `lines` are the pixel lines in file order
// (empty: zero pixels). The palette gets 2^bits entries for up to 8 bits.
struct BmpSpec {
  int bits = 24;
  std::int32_t width = 1;
  std::int32_t height = 1;  // negative: top-down
  std::vector<RGBQUAD> palette;
  Bytes pixels;
  std::uint32_t infoSize = 40;
  std::uint32_t compression = 0;
  std::uint16_t signature = 0x4D42;
  std::int32_t pixelsPerMetre = 11811;
};

inline BmpSpec bmpSpec(int bits, std::int32_t width, std::int32_t height) {
  BmpSpec spec;
  spec.bits = bits;
  spec.width = width;
  spec.height = height;
  return spec;
}

inline Bytes makeBmp(const BmpSpec& spec) {
  const std::size_t entries = spec.bits <= 8 ? std::size_t{1} << spec.bits : 0;
  const std::size_t offset = 14 + spec.infoSize + 4 * entries;
  const std::size_t pixelBytes = strideOf(spec.bits, spec.width) * static_cast<std::size_t>(std::abs(spec.height));
  Bytes bytes(offset + pixelBytes);
  setField<std::uint16_t>(bytes, 0, spec.signature);
  setField<std::uint32_t>(bytes, 2, static_cast<std::uint32_t>(bytes.size()));
  setField<std::uint32_t>(bytes, 10, static_cast<std::uint32_t>(offset));
  setField<std::uint32_t>(bytes, 14, spec.infoSize);
  setField<std::int32_t>(bytes, 18, spec.width);
  setField<std::int32_t>(bytes, 22, spec.height);
  setField<std::uint16_t>(bytes, 26, 1);
  setField<std::uint16_t>(bytes, 28, static_cast<std::uint16_t>(spec.bits));
  setField<std::uint32_t>(bytes, 30, spec.compression);
  setField<std::int32_t>(bytes, 38, spec.pixelsPerMetre);
  setField<std::int32_t>(bytes, 42, spec.pixelsPerMetre);
  for (std::size_t i = 0; i < entries; ++i) {
    const RGBQUAD quad = i < spec.palette.size() ? spec.palette[i]
                                                 : RGBQUAD{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                                                           static_cast<std::uint8_t>(i), 0};
    std::memcpy(bytes.data() + 14 + spec.infoSize + 4 * i, &quad, 4);
  }
  std::copy(spec.pixels.begin(), spec.pixels.begin() + static_cast<std::ptrdiff_t>(std::min(pixelBytes, spec.pixels.size())),
            bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  return bytes;
}

// A picture row of a ThumbnailImage.
inline const RGBTRIPLE& at(const RGBTRIPLE* image, int row, int column) { return image[row * 100 + column]; }

inline bool sameColour(const RGBTRIPLE& a, int red, int green, int blue) {
  return a.rgbtRed == red && a.rgbtGreen == green && a.rgbtBlue == blue;
}

inline std::string describe(const RGBTRIPLE& p) {
  return "(" + std::to_string(p.rgbtRed) + "," + std::to_string(p.rgbtGreen) + "," + std::to_string(p.rgbtBlue) + ")";
}

// Each test works in a fresh directory, with every system path pointed into it
// and the UI seam recording.
class BitmapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.emplace("pelvane-bitmap");
    for (const char* name : {"PELVANE_SYSTEM_DIR", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"}) {
      fs::create_directories(*dir_ / name);
      ::setenv(name, (*dir_ / name).c_str(), 1);
    }
    ui_ = std::make_shared<platform::RecordingUi>();
    platform::setUi(ui_);
  }

  void TearDown() override {
    platform::setUi(nullptr);
    dir_.reset();
  }

  fs::path path(const std::string& name) const { return *dir_ / name; }
  std::string file(const std::string& name) const { return path(name).string(); }

  std::optional<pelvane::test::TemporaryDir> dir_;
  std::shared_ptr<platform::RecordingUi> ui_;
};

// ImageMagick's convert, or empty when it is not installed.
inline std::string convertProgram() { return PELVANE_CONVERT; }

// Runs convert with `arguments` (test-made, quoted by the caller); true on success.
inline bool runConvert(const std::string& arguments) {
  const std::string command = "'" + convertProgram() + "' " + arguments + " 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// The pixels of an image file as ImageMagick reads them: RGB triples, top row first.
inline Bytes convertRgb(const fs::path& image) {
  const fs::path raw = image.string() + ".rgb";
  if (!runConvert("'" + image.string() + "' -depth 8 'rgb:" + raw.string() + "'")) return {};
  return readBytes(raw);
}

}  // namespace bitmap_test
