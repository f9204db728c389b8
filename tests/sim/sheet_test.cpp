/*
 * Tests sheet loading and configuration: BMP round trips, palette and top-down files, rejection of
 * malformed files, refusal of device files, the built-in sample page, and reading Config from
 * environment variables. paletteBmp builds a small valid file, and RefusesBrokenFiles damages one
 * field of it per case.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>

#include "bitmap/bmp_writer.h"
#include "sim/config.h"
#include "support/without_waiting.h"
#include "sim/sample_sheet.h"
#include "sim/sheet.h"

namespace sim {
namespace {

TEST(SheetTest, BmpRoundTripKeepsEveryPixel) {
  // Three pixels are set to distinct values, and the others keep the Sheet's default.
  Sheet sheet(5, 3);
  sheet.set(0, 0, {1, 2, 3});
  sheet.set(4, 2, {250, 128, 7});
  sheet.set(2, 1, {0, 0, 0});
  std::string error;
  const std::optional<Sheet> back = decodeBmp(encodeBmp(sheet), error);
  ASSERT_TRUE(back) << error;
  ASSERT_EQ(back->width(), 5);
  ASSERT_EQ(back->height(), 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(back->at(x, y), sheet.at(x, y)) << x << "," << y;
  }
}

// An 8-bit palette BMP, top-down, 3 x 2, of two colours.
std::vector<std::uint8_t> paletteBmp() {
  // Each entry is 0x00RRGGBB. Stored little-endian, its bytes come out as blue, green, red.
  const std::uint32_t palette[] = {0x00102030, 0x00FFFFFF};  // blue 0x30, green 0x20, red 0x10; white
  std::vector<std::uint8_t> b = pelvane::bitmap::bmpHead({3, 2, 8, true}, palette);
  const std::size_t pixels = b.size();
  // Each 3-byte row of indices is padded to 4 bytes. Row 0 holds indices 0, 1, 7, and row 1 holds
  // 1, 0, 0.
  b.resize(pixels + 4 * 2, 0);
  b[pixels] = 0;
  b[pixels + 1] = 1;
  b[pixels + 2] = 7;  // past the palette
  b[pixels + 4] = 1;
  return b;
}

TEST(SheetTest, ReadsPaletteBmpTopDown) {
  std::string error;
  const std::optional<Sheet> sheet = decodeBmp(paletteBmp(), error);
  ASSERT_TRUE(sheet) << error;
  EXPECT_EQ(sheet->at(0, 0), (Rgb{0x10, 0x20, 0x30}));
  EXPECT_EQ(sheet->at(1, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(sheet->at(2, 0), (Rgb{0, 0, 0})) << "an index past the palette";
  EXPECT_EQ(sheet->at(0, 1), (Rgb{255, 255, 255}));
}

TEST(SheetTest, RefusesBrokenFiles) {
  struct Case {
    const char* what;
    std::size_t at;
    std::uint32_t value;
    std::size_t size;  // 0: keep
  };
  const std::size_t whole = paletteBmp().size();
  const Case cases[] = {
      {"not BMP", 0, 'X', 0},
      {"core header", 14, 12, 0},
      {"header past the end", 14, 4000, 0},
      {"compressed", 30, 1, 0},
      {"16 bits", 28, 16, 0},
      {"zero width", 18, 0, 0},
      {"too wide", 18, kMaxSheetSide + 1, 0},
      {"zero height", 22, 0, 0},
      {"too tall", 22, kMaxSheetSide + 1, 0},
      {"pixels past the end", 10, 1000, 0},
      {"truncated pixels", 0, 'B', whole - 1},
      {"palette past the pixels", 46, 200, 0},
      {"only a file header", 0, 'B', 20},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> b = paletteBmp();
    // Each value is written little-endian into the 4 bytes at the standard BMP header offset.
    // Offset 0 is special: only the first byte changes, so 'X' breaks the signature while 'B'
    // keeps it for the truncation cases.
    for (int i = 0; i < 4 && c.at + static_cast<std::size_t>(i) < b.size(); ++i) {
      if (c.at == 0) {
        b[0] = static_cast<std::uint8_t>(c.value);
        break;
      }
      b[c.at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c.value >> (8 * i));
    }
    // A nonzero size truncates the file after the edit.
    if (c.size) b.resize(c.size);
    std::string error;
    EXPECT_FALSE(decodeBmp(b, error)) << c.what;
    // Every refusal must come with an error message.
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// A sheet is a file of bounded length: a device is refused, never read without end.
TEST(SheetTest, OnlyFilesAreReadAsSheets) {
  // Each device must be refused with an error message, and the check runs through
  // trueWithoutWaiting.
  for (const char* device : {"/dev/zero", "/dev/null"}) {
    EXPECT_TRUE(trueWithoutWaiting([&] {
      std::string error;
      return !loadBmp(device, error) && !error.empty();
    })) << device;
  }
}

TEST(SheetTest, SamplePageIsTheSameEveryTimeAndFullOfDetail) {
  const Sheet first = sampleSheet();
  const Sheet second = sampleSheet();
  ASSERT_EQ(first.width(), 2550);
  ASSERT_EQ(first.height(), 3300);
  std::set<std::uint32_t> colours;
  long dark = 0;
  for (int y = 0; y < first.height(); ++y) {
    // Each row is compared byte by byte, three bytes per pixel, against a second build of the
    // page.
    ASSERT_TRUE(std::equal(first.row(y), first.row(y) + 3 * first.width(), second.row(y))) << "row " << y;
    // Every third column is sampled to count distinct colours and dark pixels, those whose
    // channels sum to less than 150.
    for (int x = 0; x < first.width(); x += 3) {
      const Rgb p = first.at(x, y);
      colours.insert(static_cast<std::uint32_t>(p.red << 16 | p.green << 8 | p.blue));
      dark += p.red + p.green + p.blue < 150;
    }
  }
  EXPECT_GT(colours.size(), 5000u) << "gradients and photograph";
  EXPECT_GT(dark, 50000) << "text and line work";
}

struct EnvironmentCase {
  const char* name;
  const char* value;
  bool (*check)(const Config&);
};

// Each case sets one variable, parses it, and unsets it so nothing carries into the next case.
// Unusable values fall back: "lots" gives 1 sheet, base 0xFFFF gives 0x378, a fault with a missing
// or negative row gives Fault::None, and firmware 0x13015 gives 0x3012. Decimal input is accepted,
// so 4096 gives 0x1000.
TEST(ConfigTest, ReadsTheEnvironment) {
  const EnvironmentCase cases[] = {
      {"Q480X_SIM_SHEET", "white", [](const Config& c) { return c.sheetFile == "white"; }},
      {"Q480X_SIM_SHEETS", "3", [](const Config& c) { return c.sheets == 3; }},
      {"Q480X_SIM_SHEETS", "lots", [](const Config& c) { return c.sheets == 1; }},
      {"Q480X_SIM_HARDWARE", "nibble", [](const Config& c) { return c.hardware == PortHardware::NibbleOnly; }},
      {"Q480X_SIM_HARDWARE", "spp", [](const Config& c) { return c.hardware == PortHardware::Bidirectional; }},
      {"Q480X_SIM_HARDWARE", "usb", [](const Config& c) { return c.hardware == PortHardware::Ecp; }},
      {"Q480X_SIM_FIRMWARE", "0x3015", [](const Config& c) { return c.firmware == 0x3015; }},
      {"Q480X_SIM_FIRMWARE", "4096", [](const Config& c) { return c.firmware == 0x1000; }},
      {"Q480X_SIM_FIRMWARE", "0x13015", [](const Config& c) { return c.firmware == 0x3012; }},
      {"Q480X_SIM_BASE", "0x278", [](const Config& c) { return c.base == 0x278; }},
      {"Q480X_SIM_BASE", "0xFFFF", [](const Config& c) { return c.base == 0x378; }},
      {"Q480X_SIM_FAULT", "jam:120", [](const Config& c) { return c.fault == Fault::Jam && c.faultRow == 120; }},
      {"Q480X_SIM_FAULT", "cable:0", [](const Config& c) { return c.fault == Fault::CablePulled && c.faultRow == 0; }},
      {"Q480X_SIM_FAULT", "busy", [](const Config& c) { return c.fault == Fault::PortBusy; }},
      {"Q480X_SIM_FAULT", "noscanner", [](const Config& c) { return c.fault == Fault::NoScanner; }},
      {"Q480X_SIM_FAULT", "nopaper", [](const Config& c) { return c.fault == Fault::NoPaper; }},
      {"Q480X_SIM_FAULT", "noready", [](const Config& c) { return c.fault == Fault::ReadyNeverComes; }},
      {"Q480X_SIM_FAULT", "jam:", [](const Config& c) { return c.fault == Fault::None; }},
      {"Q480X_SIM_FAULT", "jam:-4", [](const Config& c) { return c.fault == Fault::None; }},
  };
  for (const EnvironmentCase& c : cases) {
    ::setenv(c.name, c.value, 1);
    EXPECT_TRUE(c.check(configFromEnvironment())) << c.name << "=" << c.value;
    ::unsetenv(c.name);
  }
}

}  // namespace
}  // namespace sim
