// The 256-colour copy of a 24-bit page: the palette, the undithered pure
// colours, the dither positions, the header, and the refusals.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "bitmap/color256.h"
#include "pelvane/TBitmapFile.h"
#include "platform/file.h"
#include "platform/recording_ui.h"
#include "page_files.h"

namespace {

using pagetest::Bytes;
using pagetest::Picture;

// The conversion palette as published, red green blue, eight entries a row.
constexpr const char* kPublishedPalette =
    "000000 800000 008000 808000 000080 800080 008080 C0C0C0 C0DCC0 A6CAF0 040404 080808 0C0C0C 111111 161616 "
    "1C1C1C 222222 292929 555555 4D4D4D 424242 393939 818181 810000 008100 818100 000081 810081 008181 330000 "
    "660000 990000 CC0000 003300 333300 663300 993300 CC3300 FF3300 006600 336600 666600 996600 CC6600 FF6600 "
    "009900 339900 669900 999900 CC9900 FF9900 00CC00 33CC00 66CC00 99CC00 CCCC00 FFCC00 66FF00 99FF00 CCFF00 "
    "000033 330033 660033 990033 CC0033 FF0033 003333 333333 663333 993333 CC3333 FF3333 006633 336633 666633 "
    "996633 CC6633 FF6633 009933 339933 669933 999933 CC9933 FF9933 00CC33 33CC33 66CC33 99CC33 CCCC33 FFCC33 "
    "33FF33 66FF33 99FF33 CCFF33 FFFF33 000066 330066 660066 990066 CC0066 FF0066 003366 333366 663366 993366 "
    "CC3366 FF3366 006666 336666 666666 996666 CC6666 009966 339966 669966 999966 CC9966 FF9966 00CC66 33CC66 "
    "99CC66 CCCC66 FFCC66 00FF66 33FF66 99FF66 CCFF66 FF00CC CC00FF 009999 993399 990099 CC0099 000099 333399 "
    "660099 CC3399 FF0099 006699 336699 663399 996699 CC6699 FF3399 339999 669999 999999 CC9999 FF9999 00CC99 "
    "33CC99 66CC66 99CC99 CCCC99 FFCC99 00FF99 33FF99 66CC99 99FF99 CCFF99 FFFF99 0000CC 330099 6600CC 9900CC "
    "CC00CC 003399 3333CC 6633CC 9933CC CC33CC FF33CC 0066CC 3366CC 666699 9966CC CC66CC FF6699 0099CC 3399CC "
    "6699CC 9999CC CC99CC FF99CC 00CCCC 33CCCC 66CCCC 99CCCC CCCCCC FFCCCC 00FFCC 33FFCC 66FF99 99FFCC CCFFCC "
    "FFFFCC 3300CC 6600FF 9900FF 0033CC 3333FF 6633FF 9933FF CC33FF FF33FF 0066FF 3366FF 6666CC 9966FF CC66FF "
    "FF66CC 0099FF 3399FF 6699FF 9999FF CC99FF FF99FF 00CCFF 33CCFF 66CCFF 99CCFF CCCCFF FFCCFF 33FFFF 66FFCC "
    "99FFFF CCFFFF FF6666 66FF66 FFFF66 6666FF FF66FF 66FFFF C1C1C1 5F5F5F 777777 868686 969696 CBCBCB B2B2B2 "
    "D7D7D7 DDDDDD E3E3E3 EAEAEA F1F1F1 F8F8F8 FFFBF0 A0A0A4 808080 FF0000 00FF00 FFFF00 0000FF FF00FF 00FFFF "
    "FFFFFF";

// The dither thresholds as published, by [y mod 8][x mod 8].
constexpr int kPublishedDither[8][8] = {
    {0, 38, 9, 47, 2, 40, 11, 50},  {25, 12, 35, 22, 27, 15, 37, 24}, {6, 44, 3, 41, 8, 47, 5, 43},
    {31, 19, 28, 15, 34, 21, 31, 18}, {1, 39, 11, 49, 0, 39, 10, 48},  {27, 14, 36, 23, 26, 13, 35, 23},
    {7, 46, 4, 43, 7, 45, 3, 42},   {33, 20, 30, 17, 32, 19, 29, 16},
};

// Each test gets its own scratch directory and a RecordingUi. writePage always writes the same
// page.bmp and reduce always writes the same copy.bmp, so a second writePage replaces the first
// page.
class Colour256Test : public ::testing::Test {
 protected:
  // Installs the recording seam before any conversion runs, so refusals and mapping errors land in
  // ui->messages. TearDown removes it so no later test reports into this fixture's object.
  void SetUp() override { platform::setUi(ui); }
  void TearDown() override { platform::setUi(nullptr); }

  // A 24-bit page whose pixel at (row from the top, column) is `colour`(row, column), 0xRRGGBB.
  std::string writePage(int width, int height, const std::function<std::uint32_t(int, int)>& colour,
                        bool topDown = false) {
    // Starts from a 24-bit page from pagetest::makePage and overwrites every pixel. A 24-bit page
    // has no palette, so its pixels start right after the 14 + 40 header bytes, at offset 54.
    Bytes file = pagetest::makePage({width, height, 24, topDown}, 1);
    const std::size_t offset = 54;
    // Three bytes per pixel, rounded up to a multiple of four. Width 3 gives 9, which becomes 12;
    // width 1200 gives 3600, which stays 3600.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    for (int row = 0; row < height; ++row) {
      const int stored = topDown ? row : height - 1 - row;
      for (int x = 0; x < width; ++x) {
        const std::uint32_t c = colour(row, x);
        std::uint8_t* pixel = &file[offset + stride * static_cast<std::size_t>(stored) + 3 * static_cast<std::size_t>(x)];
        // File pixels are blue, green, red, so the low byte of 0xRRGGBB (blue) goes first.
        pixel[0] = static_cast<std::uint8_t>(c);
        pixel[1] = static_cast<std::uint8_t>(c >> 8);
        pixel[2] = static_cast<std::uint8_t>(c >> 16);
      }
    }
    // The name is fixed, so each call replaces page.bmp. Later tests rewrite the page after
    // spoiling it by calling writePage again.
    const auto path = dir / "page.bmp";
    pagetest::writeFile(path, file);
    return path.string();
  }

  // Writes the 256-colour copy of `page` and gives its bytes.
  Bytes reduce(const std::string& page) {
    // Write gets no window and no progress, only the destination name. EXPECT rather than ASSERT
    // lets the caller still get whatever copy.bmp then holds.
    TBitmapFile bitmap;
    EXPECT_EQ(bitmap.Open(page.c_str()), 1);
    EXPECT_EQ(bitmap.Write(nullptr, 0, copy.c_str(), 0), 1);
    return pagetest::readFile(copy);
  }

  std::shared_ptr<platform::RecordingUi> ui = std::make_shared<platform::RecordingUi>();
  pagetest::ScratchDirectory dir;
  // One destination for every reduce. The shrinking test fills it with an older copy first, so it
  // can tell a failed write from a finished one.
  std::string copy = (dir / "copy.bmp").string();
};

// The palette follows the 54 header bytes. Each RGBQUAD is blue, green, red, reserved, and is
// compared with the published token read as hexadecimal.
TEST_F(Colour256Test, TheCopyCarriesThePublishedPalette) {
  const Bytes out = reduce(writePage(3, 2, [](int, int) { return 0u; }));
  std::istringstream published(kPublishedPalette);
  for (std::size_t entry = 0; entry < 256; ++entry) {
    std::string rgb;
    published >> rgb;
    const auto colour = static_cast<std::uint32_t>(std::stoul(rgb, nullptr, 16));
    const std::uint8_t* quad = &out[54 + 4 * entry];
    // Reassembles 0xRRGGBB from the quad: byte 2 is red, byte 1 green, byte 0 blue.
    EXPECT_EQ(quad[2] << 16 | quad[1] << 8 | quad[0], colour) << "entry " << entry;
    EXPECT_EQ(quad[3], 0);
  }
}

// A 2550-pixel 8-bit line pads to 2552 bytes. The pixel offset is 14 + 40 + 256 × 4 = 1078, so the
// file is 2552 × 1000 + 1078 bytes.
TEST_F(Colour256Test, TheHeaderDescribesAnEightBitCopy) {
  const std::string page = writePage(2550, 1000, [](int row, int x) { return static_cast<std::uint32_t>(row * x); });
  const Bytes out = reduce(page);
  EXPECT_EQ(out[0], 'B');
  EXPECT_EQ(out[1], 'M');
  EXPECT_EQ(pagetest::field32(out, 2), 2552 * 1000 + 1078);
  EXPECT_EQ(out.size(), 2552u * 1000u + 1078u);
  EXPECT_EQ(pagetest::field32(out, 10), 1078);
  EXPECT_EQ(pagetest::field32(out, 14), 40);
  EXPECT_EQ(pagetest::field32(out, 18), 2550);
  EXPECT_EQ(pagetest::field32(out, 22), 1000);
  // Planes and bit count are 16-bit little-endian fields, assembled from two bytes.
  EXPECT_EQ(out[26] | out[27] << 8, 1);
  EXPECT_EQ(out[28] | out[29] << 8, 8);
  // Compression, image size (offset 34) and both colour counts (46, 50) are all expected to be 0
  // in the copy.
  EXPECT_EQ(pagetest::field32(out, 30), 0);
  EXPECT_EQ(pagetest::field32(out, 34), 0);
  // 11811 and 7874 pixels per metre are 300 and 200 dots per inch, the pairs the WriteNullBMP
  // cases in misc_test.cpp use; the copy is expected to carry different horizontal and vertical
  // values.
  EXPECT_EQ(pagetest::field32(out, 38), 11811);
  EXPECT_EQ(pagetest::field32(out, 42), 7874);
  EXPECT_EQ(pagetest::field32(out, 46), 0);
  EXPECT_EQ(pagetest::field32(out, 50), 0);
  // The message's arithmetic: 8 × 117 = 936 lines, leaving 64 of the page's 1000.
  EXPECT_EQ(pelvane::bitmap::colour256BatchLines(2552), 117) << "8 batches of 117 lines and one of 64";
}

// Channel values 0, 255 and the multiples of 51 lie on the cube and are never dithered.
TEST_F(Colour256Test, CubeColoursKeepTheirEntryAtEveryPosition) {
  // Each colour with its expected palette entry. The green and blue pairs with one channel at 0x33
  // share the entry of pure green or pure blue; these are the substitutions the dither-rule test
  // also makes.
  const std::pair<std::uint32_t, int> cases[] = {
      {0xFF0000, 249}, {0x000000, 0},   {0xFFFFFF, 255}, {0x33FF00, 250}, {0x00FF33, 250},
      {0x3300FF, 252}, {0x0033FF, 252}, {0x336699, 139}, {0x00FF00, 250}, {0x0000FF, 252},
  };
  for (const auto& [colour, entry] : cases) {
    // A 16 × 16 page meets every cell of the 8 × 8 threshold matrix four times, so any dithering
    // would show up as a second index.
    const Bytes out = reduce(writePage(16, 16, [c = colour](int, int) { return c; }));
    const Picture indexes = pagetest::decode(out);
    // ASSERT ends the whole test at the first wrong index, naming the colour in hexadecimal.
    for (const std::uint32_t index : indexes.pixels) ASSERT_EQ(index, static_cast<std::uint32_t>(entry)) << std::hex << colour;
  }
}

// Each pair is a red value and how many of the 64 pixels of an 8 × 8 page rise to the next
// multiple of 51. An 8 × 8 page meets each threshold exactly once, so the count is the number of
// thresholds below red % 51.
TEST_F(Colour256Test, ARemainderRisesALevelWhereTheThresholdIsBelowIt) {
  // 51 + 25 = 76 has the same remainder, 25, as red 25, so it expects the same count, one level
  // higher.
  const std::pair<std::uint32_t, int> cases[] = {{25, 32}, {1, 2}, {50, 63}, {51 + 25, 32}};
  for (const auto& [red, raised] : cases) {
    const Bytes out = reduce(writePage(8, 8, [r = red](int, int) { return r << 16; }));
    const Picture colours = pagetest::decodeColours(out);
    // The next multiple of 51 above red, in the red byte. Red 25 gives 51 << 16; red 76 gives 76 /
    // 51 + 1 = 2 levels, so 102 << 16.
    const std::uint32_t upper = (red / 51 + 1) * 51 << 16;
    EXPECT_EQ(std::count(colours.pixels.begin(), colours.pixels.end(), upper), raised) << "red " << red;
  }
}

// Every pixel of a random page, top-down and bottom-up: its entry is the cube
// colour of its dithered levels, or that colour's substitute.
TEST_F(Colour256Test, EveryPixelFollowsTheDitherRule) {
  for (const bool topDown : {false, true}) {
    // The seed is reset for each orientation, so both pages hold the same pseudo-random colours.
    std::uint32_t seed = 12345;
    const auto random = [&seed](int, int) {
      seed = seed * 1103515245 + 12345;
      // Takes 24 bits of the linear congruential state, skipping its lowest 8.
      return seed >> 8 & 0xFFFFFF;
    };
    const std::string page = writePage(157, 93, random, topDown);
    // The source is decoded from its own file, so the expected values start from exactly the
    // stored pixels.
    const Picture source = pagetest::decodeColours(pagetest::readFile(page));
    const Bytes out = reduce(page);
    // A top-down source must give a negative height in the copy.
    EXPECT_EQ(pagetest::field32(out, 22), topDown ? -93 : 93) << "the copy keeps the line order and orientation";
    const Picture copied = pagetest::decodeColours(out);
    for (int row = 0; row < source.height; ++row) {
      const int y = topDown ? row : source.height - 1 - row;  // file order
      for (int x = 0; x < source.width; ++x) {
        const int threshold = kPublishedDither[y % 8][x % 8];
        std::uint32_t expected = 0;
        for (const int shift : {16, 8, 0}) {
          const int v = static_cast<int>(source.at(row, x) >> shift & 0xFF);
          // Example: channel 130 with threshold 20. 130 / 51 = 2 remainder 28; 20 < 28, so the
          // level is 3 and the channel becomes 153.
          const int level = v / 51 + (threshold < v % 51 ? 1 : 0);
          expected |= static_cast<std::uint32_t>(level * 51) << shift;
        }
        // The cube colours that are replaced, not looked up.
        if (expected == 0x33FF00 || expected == 0x00FF33) expected = 0x00FF00;
        if (expected == 0x3300FF || expected == 0x0033FF) expected = 0x0000FF;
        ASSERT_EQ(copied.at(row, x), expected) << "row " << row << " column " << x;
      }
    }
  }
}

// Four refusals that all answer 0 without a message: a never-opened file, an 8-bit source, the
// copy named as its own source, and a destination in a directory that does not exist.
TEST_F(Colour256Test, RefusesWhatItCannotConvert) {
  TBitmapFile closed;
  EXPECT_EQ(closed.Write(nullptr, 0, copy.c_str(), 0), 0);

  const auto eightBit = dir / "eight.bmp";
  pagetest::writeFile(eightBit, pagetest::makePage({40, 40, 8}, 2));
  TBitmapFile palette;
  ASSERT_EQ(palette.Open(eightBit.c_str()), 1);
  EXPECT_EQ(palette.Write(nullptr, 0, copy.c_str(), 0), 0);
  // Refusing an 8-bit source must not leave an empty copy behind.
  EXPECT_FALSE(std::filesystem::exists(copy));

  const std::string page = writePage(40, 40, [](int, int) { return 0x123456u; });
  const Bytes original = pagetest::readFile(page);
  TBitmapFile bitmap;
  ASSERT_EQ(bitmap.Open(page.c_str()), 1);
  EXPECT_EQ(bitmap.Write(nullptr, 0, page.c_str(), 0), 0) << "the copy may not replace its source";
  // The source must still hold its original bytes after the refused self-copy.
  EXPECT_EQ(pagetest::readFile(page), original);
  EXPECT_EQ(bitmap.Write(nullptr, 0, (dir / "missing" / "copy.bmp").c_str(), 0), 0);
  EXPECT_TRUE(ui->messages.empty());
}

// A source that cannot be mapped any more stops the copy with 0 and leaves no copy.
TEST_F(Colour256Test, AFailedMappingRemovesThePartialCopy) {
  // Each case spoils the page after Open has succeeded and names the one message Write must show.
  // Removing the file and cutting it to 1000 bytes fail at different steps.
  const std::string page = writePage(40, 40, [](int, int) { return 0x123456u; });
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { std::filesystem::remove(page); }, "error on CreateFile"},
      {[&] { std::filesystem::resize_file(page, 1000); }, "error on CreateFileMapping"},
  };
  for (const auto& [spoil, message] : cases) {
    // Puts page.bmp back, because the previous case removed or shortened it.
    writePage(40, 40, [](int, int) { return 0x123456u; });
    TBitmapFile bitmap;
    ASSERT_EQ(bitmap.Open(page.c_str()), 1);
    spoil();
    // Clears earlier messages so the size check counts only this Write's message.
    ui->messages.clear();
    EXPECT_EQ(bitmap.Write(nullptr, 0, copy.c_str(), 0), 0);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, message);
    EXPECT_FALSE(std::filesystem::exists(copy));
  }
}

// Another program shortening the page while it is copied: each copy either
// completes or fails (a message or a file exception), and a failed one leaves the
// older copy as it was; the host is never killed by the shrinking source.
TEST_F(Colour256Test, ASourceShrinkingDuringTheCopyLeavesTheOldCopyWhole) {
  // fullSize is remembered so the shrinker can restore the page after each cut.
  const std::string page = writePage(1200, 800, [](int row, int x) { return static_cast<std::uint32_t>(row * x); });
  const auto fullSize = std::filesystem::file_size(page);
  const Bytes older = reduce(writePage(16, 16, [](int, int) { return 0xFF0000u; }));
  pagetest::writeFile(copy, older);
  writePage(1200, 800, [](int row, int x) { return static_cast<std::uint32_t>(row * x); });
  TBitmapFile bitmap;
  ASSERT_EQ(bitmap.Open(page.c_str()), 1);

  std::atomic<bool> done{false};
  // Repeatedly cuts the page to 1000 bytes and restores it, with 300 µs pauses, until every
  // attempt is done. A copy may meet the source at either length.
  std::thread shrinker([&] {
    while (!done.load()) {
      std::filesystem::resize_file(page, 1000);
      std::filesystem::resize_file(page, fullSize);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  int completed = 0;
  for (int attempt = 0; attempt < 30; ++attempt) {
    int answer = 0;
    // A FileException counts as a failure: answer stays 0 and the copy must equal the older one.
    try {
      answer = bitmap.Write(nullptr, 0, copy.c_str(), 0);
    } catch (const platform::FileException&) {
    }
    const Bytes now = pagetest::readFile(copy);
    if (answer == 1) {
      ++completed;
      // 1200 is already a multiple of four, so a finished copy is 1078 header bytes plus 1200 ×
      // 800 pixel bytes.
      EXPECT_EQ(now.size(), 1078u + 1200u * 800u);
      // Puts the older copy back so the next failed attempt compares against it again.
      pagetest::writeFile(copy, older);
    } else {
      ASSERT_EQ(now, older) << "attempt " << attempt;
    }
  }
  done = true;
  shrinker.join();
  // Only printed: how many attempts finish depends on timing, so no count is asserted.
  std::printf("%d of 30 copies completed\n", completed);
}

}  // namespace
