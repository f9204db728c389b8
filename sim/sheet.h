#pragma once

// The sheet of paper the virtual scanner pulls past its sensor: an RGB picture at
// 300 dpi, top row first. Outside the picture the sensor sees the white backing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim {

inline constexpr int kSheetDpi = 300;

struct Rgb {
  std::uint8_t red = 255;
  std::uint8_t green = 255;
  std::uint8_t blue = 255;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

class Sheet {
 public:
  Sheet() = default;
  // A sheet of one colour.
  Sheet(int width, int height, Rgb fill = {});

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }

  // The pixel at (x, y); the white backing outside the sheet.
  Rgb at(int x, int y) const;
  void set(int x, int y, Rgb colour);
  // Red, green, blue bytes of row y, top row first.
  std::uint8_t* row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_ * 3; }
  const std::uint8_t* row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_ * 3; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

// A US letter page (8.5 x 11 inches) of white paper.
Sheet whiteSheet();

// Largest sheet read from a file: 20 inches either way (a sheet feeder takes no more).
inline constexpr int kMaxSheetSide = 20 * kSheetDpi;

// Reads an uncompressed BMP of 1, 4, 8, 24 or 32 bits per pixel, either row order.
// Its pixels are taken as 300-dpi pixels. Nothing is read outside `bytes`.
std::optional<Sheet> decodeBmp(std::span<const std::uint8_t> bytes, std::string& error);
std::optional<Sheet> loadBmp(const std::filesystem::path& file, std::string& error);

// A 24-bit bottom-up BMP of the sheet marked 300 dpi.
std::vector<std::uint8_t> encodeBmp(const Sheet& sheet);

}  // namespace sim
