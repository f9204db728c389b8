/*
 * Exercises TBitmapFile against BMP files built byte by byte with the fixture's helpers, written
 * by WriteNullBMP, or produced by ImageMagick. Each test writes a file, opens it with Open, which
 * reads and checks only the headers, and then queries the getters or calls GetThumbNail or
 * CopyBmpFile. Both of those return the thumbnail size packed as height << 16 | width, and fill a
 * 100 x 100 framed record that the Thumbnail helper unpacks. CopyBmpFile also writes the copy and
 * loads the pixels. Progress, captions and messages are checked through the fixture's recorder
 * ui_. The ImageMagick tests skip themselves when convert is absent.
 */
#include "pelvane/TBitmapFile.h"

#include <cerrno>

#include "bitmap_fixture.h"
#include "pelvane/ThumbnailFile.h"

namespace bitmap_test {
namespace {

using TBitmapFileTest = BitmapTest;

// A thumbnail record of 10000 triples, 100 rows of 100, plus the packed size; picture() maps a
// pixel of the picture to its place inside the frame, 5 rows down and margin() columns in.
struct Thumbnail {
  std::vector<RGBTRIPLE> image = std::vector<RGBTRIPLE>(10000);
  std::int32_t size = 0;
  // The size keeps the width in the low 16 bits and the height above them: 60 << 16 | 80 gives
  // width 80, height 60.
  int width() const { return size & 0xFFFF; }
  int height() const { return size >> 16; }
  // Centres the picture in the frame: width 80 gives (98 - 80) / 2 = 9, width 68 gives 15, and
  // widths of 88 or more clamp to 5.
  int margin() const { return std::max(5, (98 - width()) / 2); }
  const RGBTRIPLE& picture(int row, int column) const { return at(image.data(), 5 + row, margin() + column); }
};

// Opens the page on a fresh object; if Open fails, size stays 0, so callers check t.size before
// they trust the pixels.
Thumbnail thumbnailOf(const std::string& page) {
  TBitmapFile bmp;
  Thumbnail t;
  if (bmp.Open(page.c_str())) t.size = bmp.GetThumbNail(nullptr, t.image.data(), 0, 0, nullptr);
  return t;
}

// For each depth, a 123 x 45 page from WriteNullBMP must open cleanly and report its dimensions,
// colour count, resolution and file length; only the 8-bit case is expected to count as gray
// scale.
TEST_F(TBitmapFileTest, OpensPagesWrittenByWriteNullBmp) {
  struct Case {
    short bits;
    short dpi;
    short rel;
    std::int32_t colours;
    int gray;
  };
  for (const Case c : {Case{1, 300, 299, 2, 0}, Case{4, 200, 199, 16, 0}, Case{8, 300, 299, 256, 1},
                       Case{24, 100, 99, 16'777'216, 0}}) {
    SCOPED_TRACE(c.bits);
    const std::string page = file("p.bmp");
    // WriteNullBMP takes the path, bit depth, dpi, width and height and returns 1 on success; the
    // loop writes the same path each time.
    ASSERT_EQ(WriteNullBMP(page.c_str(), c.bits, c.dpi, 123, 45), 1);
    TBitmapFile bmp;
    ASSERT_EQ(bmp.Open(page.c_str()), 1);
    EXPECT_EQ(bmp.GetErrorCode(), TBitmapFile::ERR_NONE);
    EXPECT_EQ(bmp.GetWidth(), 123);
    EXPECT_EQ(bmp.GetHeight(), 45);
    // 1 means the rows are stored bottom-up, as the orientation test further down shows with a
    // bottom-up file.
    EXPECT_EQ(bmp.IsUpSideDown(), 1);
    EXPECT_EQ(bmp.GetColorNum(), c.colours);
    EXPECT_EQ(bmp.GetXrel(), c.rel);
    EXPECT_EQ(bmp.GetYrel(), c.rel);
    EXPECT_EQ(bmp.GetFileLength(), static_cast<std::int32_t>(fs::file_size(page)));
    EXPECT_EQ(bmp.IsGrayScale(), c.gray);
    // Open reads headers only; the pixel buffer stays null until CopyBmpFile loads it.
    EXPECT_EQ(bmp.GetBmpbit(), nullptr);
  }
}

// Each case changes one thing in a valid 8-bit 10 x 4 file and expects Open to fail with the named
// error code, except the accepted "CH" signature. After that, an object that was never opened and
// one whose open failed must refuse every operation without showing a message.
TEST_F(TBitmapFileTest, RefusesFilesWhoseHeadersLie) {
  const BmpSpec plain = bmpSpec(8, 10, 4);
  // Copies the plain spec before applying the change, so every case differs from the valid file in
  // exactly one field.
  const auto with = [&](auto change) {
    BmpSpec spec = plain;
    change(spec);
    return makeBmp(spec);
  };
  // Overwrites a 32-bit field of the built file: offset 10 is the pixel offset, 18 the width and
  // 22 the height.
  const auto patched = [&](std::size_t offset, std::uint32_t value) {
    Bytes bytes = makeBmp(plain);
    setField(bytes, offset, value);
    return bytes;
  };
  // Dropping the last byte leaves the file one byte shorter than its lines need.
  Bytes cutShort = makeBmp(plain);
  cutShort.pop_back();
  struct Case {
    const char* what;
    Bytes bytes;
    TBitmapFile::ERRORCODE code;
  };
  // 1078 = 14 + 40 + 256 * 4 is the file header, info header and a full palette of four-byte
  // entries, so 1079 is just past the largest pixel offset accepted; width 70000 at 8 bits per
  // pixel gives lines longer than 65,535 bytes.
  const Case cases[] = {
      {"signature CH", with([](BmpSpec& s) { s.signature = 0x4843; }), TBitmapFile::ERR_NONE},
      {"signature PK", with([](BmpSpec& s) { s.signature = 0x4B50; }), TBitmapFile::ERR_FORMAT},
      {"108-byte header", with([](BmpSpec& s) { s.infoSize = 108; }), TBitmapFile::ERR_FORMAT},
      {"16 bits", with([](BmpSpec& s) { s.bits = 16; }), TBitmapFile::ERR_DEPTH},
      {"32 bits", with([](BmpSpec& s) { s.bits = 32; }), TBitmapFile::ERR_DEPTH},
      {"0 bits", with([](BmpSpec& s) { s.bits = 0; }), TBitmapFile::ERR_DEPTH},
      {"2 bits", with([](BmpSpec& s) { s.bits = 2; }), TBitmapFile::ERR_DEPTH},
      {"7 bits", with([](BmpSpec& s) { s.bits = 7; }), TBitmapFile::ERR_DEPTH},
      {"compressed", with([](BmpSpec& s) { s.compression = 1; }), TBitmapFile::ERR_COMPRESSED},
      {"ten bytes", Bytes{'B', 'M', 10, 0, 0, 0, 0, 0, 0, 0}, TBitmapFile::ERR_FORMAT},
      {"pixel offset past 1078", patched(10, 1079), TBitmapFile::ERR_FORMAT},
      {"pixel offset inside the header", patched(10, 40), TBitmapFile::ERR_FORMAT},
      {"pixel offset past the end", patched(10, 0xFFFFFFF0), TBitmapFile::ERR_FORMAT},
      {"shorter than its lines", cutShort, TBitmapFile::ERR_FORMAT},
      {"width 0", patched(18, 0), TBitmapFile::ERR_FORMAT},
      {"negative width", patched(18, 0xFFFFFFF6), TBitmapFile::ERR_FORMAT},
      {"height 0", patched(22, 0), TBitmapFile::ERR_FORMAT},
      {"lines past 65,535 bytes", patched(18, 70000), TBitmapFile::ERR_FORMAT},
      {"more lines than the file", patched(22, 0x7FFFFFFF), TBitmapFile::ERR_FORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes(path("x.bmp"), c.bytes);
    TBitmapFile bmp;
    // Open returns 1 exactly when the case expects ERR_NONE.
    EXPECT_EQ(bmp.Open(file("x.bmp").c_str()), c.code == TBitmapFile::ERR_NONE ? 1 : 0);
    EXPECT_EQ(bmp.GetErrorCode(), c.code);
  }
  // A fresh object reports ERR_OPEN before any Open.
  TBitmapFile bmp;
  EXPECT_EQ(bmp.GetErrorCode(), TBitmapFile::ERR_OPEN);
  std::error_code error;
  // The optional error_code receives the system error of the failed open; a missing file gives
  // ENOENT.
  EXPECT_EQ(bmp.Open(file("missing.bmp").c_str(), TBitmapFile::modeRead, &error), 0);
  EXPECT_EQ(bmp.GetErrorCode(), TBitmapFile::ERR_OPEN);
  EXPECT_EQ(error.value(), ENOENT);
  std::vector<RGBTRIPLE> image(10000);
  // After a failed open, the thumbnail, copy, palette and bitmap calls all return 0 or null, and
  // none of them shows a message.
  EXPECT_EQ(bmp.GetThumbNail(nullptr, image.data(), 0, 0, nullptr), 0);
  EXPECT_EQ(bmp.CopyBmpFile(nullptr, image.data(), 0, 0, file("copy.bmp").c_str(), nullptr), 0);
  EXPECT_EQ(bmp.CreateLogPalette(), nullptr);
  EXPECT_EQ(bmp.CreateCBitmap(nullptr, 0), nullptr);
  EXPECT_EQ(bmp.GetXrel(), 0);
  EXPECT_TRUE(ui_->messages.empty());
}

// An 8-bit file with the old 12-byte core header and 3-byte palette entries.
Bytes coreHeaderFile(int width, int height) {
  // Lines are padded to four bytes: 21 pixels at 8 bits take 24 bytes.
  const std::size_t stride = strideOf(8, width);
  // 14-byte file header, 12-byte core header, 256 palette entries of 3 bytes, then 6 lines of 24
  // bytes.
  Bytes bytes(14 + 12 + 3 * 256 + stride * static_cast<std::size_t>(height));
  setField<std::uint16_t>(bytes, 0, 0x4D42);
  setField<std::uint32_t>(bytes, 2, static_cast<std::uint32_t>(bytes.size()));
  // The pixels start right after the three-byte palette, at 794.
  setField<std::uint32_t>(bytes, 10, 14 + 12 + 3 * 256);
  // A header size of 12 marks the core header, whose width and height are 16-bit fields rather
  // than the 32-bit ones of the 40-byte header.
  setField<std::uint32_t>(bytes, 14, 12);
  setField<std::uint16_t>(bytes, 18, static_cast<std::uint16_t>(width));
  setField<std::uint16_t>(bytes, 20, static_cast<std::uint16_t>(height));
  setField<std::uint16_t>(bytes, 22, 1);
  setField<std::uint16_t>(bytes, 24, 8);
  for (int i = 0; i < 256; ++i) {  // blue, green, red
    bytes[26 + 3 * i] = static_cast<std::uint8_t>(i);
    bytes[26 + 3 * i + 1] = static_cast<std::uint8_t>(255 - i);
    bytes[26 + 3 * i + 2] = static_cast<std::uint8_t>(i / 3);
  }
  // Arbitrary, uneven pixel bytes (i * 7 truncated to a byte), so the copy can be compared byte
  // for byte.
  for (std::size_t i = 14 + 12 + 3 * 256; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  return bytes;
}

// Open must turn the core header into a 40-byte one and the 3-byte palette into four-byte entries
// with reserved 0; CopyBmpFile must then write a plain file: a 1078-byte header followed by the
// original pixel lines unchanged.
TEST_F(TBitmapFileTest, CoreHeaderFileOpensConvertedAndCopiesAsAPlainFile) {
  const Bytes core = coreHeaderFile(21, 6);
  writeBytes(path("core.bmp"), core);
  TBitmapFile bmp;
  ASSERT_EQ(bmp.Open(file("core.bmp").c_str()), 1);
  const BITMAPINFOHEADER* info = bmp.GetBITMAPINFOHEADER();
  EXPECT_EQ(info->biSize, 40u);
  EXPECT_EQ(info->biWidth, 21);
  EXPECT_EQ(info->biHeight, 6);
  EXPECT_EQ(info->biBitCount, 8);
  EXPECT_EQ(info->biPlanes, 1);
  for (int i : {0, 1, 100, 255}) {
    const RGBQUAD& q = bmp.GetRGBQUAD()[i];
    EXPECT_TRUE(q.rgbBlue == i && q.rgbGreen == 255 - i && q.rgbRed == i / 3 && q.rgbReserved == 0) << i;
  }
  EXPECT_EQ(bmp.IsGrayScale(), 0);

  std::vector<RGBTRIPLE> image(10000);
  // The packed size of the 21 x 6 picture, which fits the frame unscaled.
  ASSERT_EQ(bmp.CopyBmpFile(nullptr, image.data(), 0, 0, file("copy.bmp").c_str(), nullptr), 6 << 16 | 21);
  const Bytes copy = readBytes(path("copy.bmp"));
  // 24-byte lines, 6 of them.
  const std::size_t pixels = 24 * 6;
  ASSERT_EQ(copy.size(), 1078 + pixels);
  EXPECT_EQ(field<std::uint32_t>(copy, 2), 1078 + pixels);
  EXPECT_EQ(field<std::uint32_t>(copy, 10), 1078u);
  EXPECT_EQ(field<std::uint32_t>(copy, 14), 40u);
  EXPECT_EQ(field<std::int32_t>(copy, 18), 21);
  // Palette entry 100 sits at 54 + 4 * 100, after the 14-byte and 40-byte headers.
  EXPECT_EQ(field<std::uint32_t>(copy, 54 + 4 * 100), 0x21'9B'64u);  // red 33, green 155, blue 100
  // The pixel bytes of the copy are the last 144 bytes of the core file, untouched.
  EXPECT_TRUE(std::equal(copy.begin() + 1078, copy.end(), core.end() - static_cast<std::ptrdiff_t>(pixels)));
  TBitmapFile again;
  EXPECT_EQ(again.Open(file("copy.bmp").c_str()), 1);
}

// A 24-bit picture whose pixel at (x, y from the top) is colour(x, y), stored
// bottom-up or top-down.
template <typename Colour>
Bytes picture24(int width, int height, bool topDown, Colour colour) {
  // A negative height marks a top-down file.
  BmpSpec spec = bmpSpec(24, width, topDown ? -height : height);
  const std::size_t stride = strideOf(24, width);
  spec.pixels.resize(stride * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    // A bottom-up file stores the top row last: row y = 0 goes to line height - 1.
    const int line = topDown ? y : height - 1 - y;
    for (int x = 0; x < width; ++x) {
      const RGBTRIPLE c = colour(x, y);
      // Copies the three bytes of the triple as they are, in the file's own byte order.
      std::memcpy(&spec.pixels[stride * static_cast<std::size_t>(line) + 3 * static_cast<std::size_t>(x)], &c, 3);
    }
  }
  return makeBmp(spec);
}

// An 80 x 60 picture is smaller than the frame area, so it must appear pixel for pixel, whichever
// way up the file stores it.
TEST_F(TBitmapFileTest, SmallPictureIsCopiedIntoTheThumbnailAsItIsShown) {
  const auto colour = [](int x, int y) {
    return RGBTRIPLE{static_cast<std::uint8_t>(x * 3), static_cast<std::uint8_t>(y * 4), static_cast<std::uint8_t>(x + y)};
  };
  for (const bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    writeBytes(path("p.bmp"), picture24(80, 60, topDown, colour));
    TBitmapFile bmp;
    ASSERT_EQ(bmp.Open(file("p.bmp").c_str()), 1);
    EXPECT_EQ(bmp.GetHeight(), 60);
    EXPECT_EQ(bmp.IsUpSideDown(), topDown ? 0 : 1);
    const Thumbnail t = thumbnailOf(file("p.bmp"));
    ASSERT_EQ(t.size, 60 << 16 | 80);
    // (98 - 80) / 2 = 9.
    EXPECT_EQ(t.margin(), 9);
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 80; ++x) {
        const RGBTRIPLE want = colour(x, y);
        ASSERT_EQ(std::memcmp(&t.picture(y, x), &want, 3), 0) << x << "," << y;
      }
    }
    // Row 0, column 4 lies on the frame drawn around a file's thumbnail.
    EXPECT_TRUE(sameColour(at(t.image.data(), 0, 4), 196, 196, 196));  // the frame of a file thumbnail
  }
}

// A 2550 x 3300 1-bit page (letter size at 300 dpi) shrinks to 68 x 88. All-white pages give gray
// 255 and all-black pages gray 3, the two ends of the 3 + 7k levels.
TEST_F(TBitmapFileTest, LetterPageThumbnailIsSixtyEightByEightyEight) {
  struct Case {
    std::uint8_t fill;
    int gray;
  };
  for (const Case c : {Case{0xFF, 255}, Case{0x00, 3}}) {
    BmpSpec spec = bmpSpec(1, 2550, 3300);
    spec.palette = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    // 2550 bits need 319 bytes, padded to 320 per line.
    spec.pixels.assign(320 * 3300, c.fill);
    writeBytes(path("page.bmp"), makeBmp(spec));
    // Cleared each time round, because the progress list is checked inside the loop for each page.
    ui_->progressUpdates.clear();
    const Thumbnail t = thumbnailOf(file("page.bmp"));
    ASSERT_EQ(t.size, 88 << 16 | 68);
    // (98 - 68) / 2 = 15.
    EXPECT_EQ(t.margin(), 15);
    for (int r = 0; r < 88; ++r) {
      for (int col = 0; col < 68; ++col) ASSERT_TRUE(sameColour(t.picture(r, col), c.gray, c.gray, c.gray));
    }
    // Three pieces of 409,600 bytes or less, reported after each.
    EXPECT_EQ(ui_->progressUpdates, (std::vector<int>{0, 2, 5, 5, 32, 68, 95, 100}));
  }
  // These calls are checked once, after both pages; a wait-cursor depth of 0 means every wait
  // cursor shown was also removed.
  EXPECT_NE(std::find(ui_->calls.begin(), ui_->calls.end(), "progress caption Create Thumbnail"), ui_->calls.end());
  EXPECT_NE(std::find(ui_->calls.begin(), ui_->calls.end(), "progress text Creating thumbnail for page"), ui_->calls.end());
  EXPECT_EQ(ui_->waitCursorDepth, 0);
}

// A 176 x 88 page shrinks by exactly 2 in each direction to 88 x 44, so every box is 2 x 2 pixels.
TEST_F(TBitmapFileTest, ThumbnailBoxesAverageBitsAndGrayLevels) {
  // 1 bit: alternate columns white, so every 2 x 2 box is half white: 127 becomes 129 (3 + 7k).
  BmpSpec bw = bmpSpec(1, 176, 88);
  // 176 bits take 22 bytes, padded to 24 per line; 0xAA alternates set and clear bits along each
  // line.
  bw.pixels.assign(24 * 88, 0xAA);
  writeBytes(path("bw.bmp"), makeBmp(bw));
  const Thumbnail half = thumbnailOf(file("bw.bmp"));
  ASSERT_EQ(half.size, 44 << 16 | 88);
  EXPECT_TRUE(sameColour(half.picture(10, 10), 129, 129, 129)) << describe(half.picture(10, 10));
  // 8-bit gray: the gray of the pixel's palette entry, truncated to 3 + 7k; on the
  // usual ramp that is the byte itself.
  BmpSpec gray = bmpSpec(8, 4, 4);
  // Every pixel is index 100; with the default gray ramp, 100 becomes 3 + 7 * 14 = 101.
  gray.pixels.assign(16, 100);
  writeBytes(path("ramp.bmp"), makeBmp(gray));
  EXPECT_TRUE(sameColour(thumbnailOf(file("ramp.bmp")).picture(0, 0), 101, 101, 101));
  // With every entry gray 60, index 100 now gives 60, truncated to 3 + 7 * 8 = 59.
  gray.palette.assign(256, RGBQUAD{60, 60, 60, 0});
  writeBytes(path("gray.bmp"), makeBmp(gray));
  EXPECT_TRUE(sameColour(thumbnailOf(file("gray.bmp")).picture(0, 0), 59, 59, 59));
}

// CopyBmpFile must copy the file byte for byte, keep the loaded pixels (everything after the
// 54-byte header, since a 24-bit file here has no palette) and return the thumbnail size;
// cancelling or copying onto itself must leave no damage.
TEST_F(TBitmapFileTest, CopyBmpFileCopiesLoadsAndDeliversTheThumbnail) {
  const Bytes page = picture24(300, 200, false, [](int x, int y) {
    return RGBTRIPLE{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 77};
  });
  writeBytes(path("page.bmp"), page);
  TBitmapFile bmp;
  ASSERT_EQ(bmp.Open(file("page.bmp").c_str()), 1);
  std::vector<RGBTRIPLE> image(10000);
  ASSERT_EQ(bmp.CopyBmpFile(nullptr, image.data(), 0, 0, file("copy.bmp").c_str(), nullptr), 58 << 16 | 88);
  EXPECT_EQ(readBytes(path("copy.bmp")), page);
  ASSERT_NE(bmp.GetBmpbit(), nullptr);
  EXPECT_TRUE(std::equal(page.begin() + 54, page.end(), bmp.GetBmpbit()));
  // A copy reports fewer progress steps than the thumbnail-only path of a large page.
  EXPECT_EQ(ui_->progressUpdates, (std::vector<int>{0, 2, 5, 5, 95, 100}));
  EXPECT_NE(std::find(ui_->calls.begin(), ui_->calls.end(), "progress text File being copied -- page.bmp"),
            ui_->calls.end());

  // Cancelled before the pixels are copied: no destination is left.
  ui_->cancelAfterUpdates = 2;
  // Cancelling returns -1 and removes the partly written destination.
  EXPECT_EQ(bmp.CopyBmpFile(nullptr, image.data(), 0, 0, file("cancelled.bmp").c_str(), nullptr), -1);
  EXPECT_FALSE(fs::exists(path("cancelled.bmp")));
  // A copy onto the file itself would empty it.
  ui_->cancelAfterUpdates = -1;
  // Returns 0 and leaves the source as it was.
  EXPECT_EQ(bmp.CopyBmpFile(nullptr, image.data(), 0, 0, file("page.bmp").c_str(), nullptr), 0);
  EXPECT_EQ(readBytes(path("page.bmp")), page);
}

// The document folder letterdc pairs with the thumbnail file lettertl next to it. A record named
// PAGE2.BMP matches page2.bmp regardless of case, and its stored size and image are returned
// instead of a computed thumbnail.
TEST_F(TBitmapFileTest, CopyBmpFileTakesTheThumbnailFromTheDocumentsThumbnailFile) {
  fs::create_directories(path("letterdc"));
  const std::string page = (path("letterdc") / "page2.bmp").string();
  writeBytes(page, picture24(40, 30, false, [](int, int) { return RGBTRIPLE{1, 2, 3}; }));
  ThumbnailFile thumbnails;
  ASSERT_EQ(thumbnails.CreateNewThumbnailFromDoc(file("letterdc").c_str()), 1);
  std::vector<RGBTRIPLE> stored(10000, RGBTRIPLE{7, 8, 9});
  ASSERT_EQ(thumbnails.AppendRecord("page1.bmp", 1, 1, stored.data(), 0), 1);
  ASSERT_EQ(thumbnails.AppendRecord("PAGE2.BMP", 12, 34, stored.data(), 0), 1);

  TBitmapFile bmp;
  ASSERT_EQ(bmp.Open(page.c_str()), 1);
  std::vector<RGBTRIPLE> image(10000);
  EXPECT_EQ(bmp.CopyBmpFile(nullptr, image.data(), 0, 0, file("out.bmp").c_str(), nullptr), 34 << 16 | 12);
  // The stored image comes back as it was written into the record.
  EXPECT_TRUE(sameColour(image[5000], 9, 8, 7));
  // Without a record the thumbnail is computed.
  ASSERT_EQ(thumbnails.RenameRecord(1, "other.bmp"), 1);
  // With no record named like the page, the 40 x 30 thumbnail is computed from the pixels.
  EXPECT_EQ(bmp.CopyBmpFile(nullptr, image.data(), 0, 0, file("out.bmp").c_str(), nullptr), 30 << 16 | 40);
  // Row 5, column 29 is the picture's first pixel: margin (98 - 40) / 2 = 29.
  EXPECT_TRUE(sameColour(at(image.data(), 5, 29), 3, 2, 1));
}

// A 4-bit, 7 x 3, top-down file: 7 nibbles fill 4 bytes per line, 12 bytes in all. Palette entry i
// has red 200 + i, blue i and reserved 5, so every pixel's colour reveals its index.
TEST_F(TBitmapFileTest, CreateCBitmapAndPaletteHandOutTheFilesContent) {
  BmpSpec spec = bmpSpec(4, 7, -3);
  for (int i = 0; i < 16; ++i) spec.palette.push_back(RGBQUAD{static_cast<std::uint8_t>(i), 0, static_cast<std::uint8_t>(200 + i), 5});
  spec.pixels = {0x12, 0x34, 0x56, 0x70, 0x89, 0xAB, 0xCD, 0xE0, 0xF0, 0x00, 0x00, 0x00};
  writeBytes(path("p4.bmp"), makeBmp(spec));
  // Created with new and deleted at the end, so the bitmap and palette it hands out are used while
  // it is alive.
  auto* bmp = new TBitmapFile;  // the class's own allocation, as a host uses it
  ASSERT_EQ(bmp->Open(file("p4.bmp").c_str()), 1);
  Bitmap* bitmap = bmp->CreateCBitmap(nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  ASSERT_FALSE(bitmap->isNull());
  EXPECT_TRUE(std::equal(spec.pixels.begin(), spec.pixels.end(), bitmap->bits()));
  // Pixel 1 of row 0 is the low nibble of 0x12, index 2: red 202, blue 2.
  EXPECT_EQ(bitmap->pixel(1, 0), rgbColor(202, 0, 2));  // top row first: the file is top-down
  const LOGPALETTE* palette = bmp->CreateLogPalette();
  ASSERT_NE(palette, nullptr);
  // A palette of version 0x300 with one entry per colour; peFlags carries each entry's reserved
  // byte, 5 here.
  EXPECT_EQ(palette->palVersion, 0x300);
  EXPECT_EQ(palette->palNumEntries, 16);
  EXPECT_TRUE(palette->palPalEntry[3].peRed == 203 && palette->palPalEntry[3].peBlue == 3 &&
              palette->palPalEntry[3].peFlags == 5);
  const Thumbnail t = thumbnailOf(file("p4.bmp"));
  // Column 2 of row 0 is the high nibble of 0x34, index 3.
  EXPECT_TRUE(sameColour(t.picture(0, 2), 203, 0, 3));  // Shrink16 reads the palette
  delete bmp;
}

// Files written by ImageMagick: each is read as ImageMagick itself reads it.
class ForeignFilesTest : public BitmapTest {
 protected:
  // Skips the whole suite when ImageMagick's convert cannot be found.
  void SetUp() override {
    BitmapTest::SetUp();
    if (convertProgram().empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  }
  // `arguments` end with the output format and its colon, such as "BMP3:".
  std::string make(const std::string& name, const std::string& arguments) {
    const std::string out = file(name);
    // The output path is single-quoted for the command line that runConvert runs.
    EXPECT_TRUE(runConvert(arguments + "'" + out + "'")) << arguments;
    return out;
  }
};

// Every depth and both header kinds are made at 37 x 23, which fits the frame unscaled, so each
// thumbnail pixel must equal the RGB that ImageMagick decodes. The 1-bit and gray cases are
// compared after rounding to the 3 + 7k levels.
TEST_F(ForeignFilesTest, ThumbnailsOfEveryDepthMatchWhatImageMagickReads) {
  struct Case {
    const char* name;
    const char* arguments;
    int bits;
    bool grayLevels;  // the 1-bit and gray paths give one of the grays 3 + 7k
  };
  const Case cases[] = {
      {"bw.bmp", "-size 37x23 pattern:checkerboard -monochrome BMP3:", 1, true},
      {"g4.bmp", "-size 37x23 gradient:white-black -colors 16 -type palette BMP3:", 4, false},
      {"c4.bmp", "-size 37x23 gradient:yellow-navy -colors 16 -type palette BMP3:", 4, false},
      {"g8.bmp", "-size 37x23 gradient:white-black -colors 200 -type palette -compress none BMP3:", 8, true},
      {"c8.bmp", "-size 37x23 gradient:red-blue -colors 200 -type palette -compress none BMP3:", 8, false},
      {"t24.bmp", "-size 37x23 plasma:fractal -seed 3 -type truecolor BMP3:", 24, false},
      {"core8.bmp", "-size 37x23 gradient:red-blue -colors 200 -type palette BMP2:", 8, false},
      {"core24.bmp", "-size 37x23 gradient:green-white -type truecolor BMP2:", 24, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string page = make(c.name, c.arguments);
    TBitmapFile bmp;
    ASSERT_EQ(bmp.Open(page.c_str()), 1) << bmp.GetErrorCode();
    ASSERT_EQ(bmp.GetBITMAPINFOHEADER()->biBitCount, c.bits);
    const Bytes rgb = convertRgb(page);
    ASSERT_EQ(rgb.size(), 37u * 23 * 3);
    const Thumbnail t = thumbnailOf(page);
    ASSERT_EQ(t.size, 23 << 16 | 37);
    for (int y = 0; y < 23; ++y) {
      for (int x = 0; x < 37; ++x) {
        const std::uint8_t* want = &rgb[3 * static_cast<std::size_t>(y * 37 + x)];
        // For example, 100 / 7 * 7 + 3 = 101 and 255 stays 255.
        const int red = c.grayLevels ? want[0] / 7 * 7 + 3 : want[0];
        const int green = c.grayLevels ? want[1] / 7 * 7 + 3 : want[1];
        const int blue = c.grayLevels ? want[2] / 7 * 7 + 3 : want[2];
        ASSERT_TRUE(sameColour(t.picture(y, x), red, green, blue)) << x << "," << y << " " << describe(t.picture(y, x));
      }
    }
  }
}

// Copies of both a core-header (BMP2) file and a 40-byte-header (BMP3) file must get the 1078
// pixel offset and decode to the same RGB as the source.
TEST_F(ForeignFilesTest, CopiesOfForeignFilesReadTheSameInImageMagick) {
  for (const char* format : {"BMP2", "BMP3"}) {
    SCOPED_TRACE(format);
    const std::string page = make("f.bmp", std::string("-size 50x31 plasma:fractal -seed 5 -colors 100 -type palette ") +
                                                 "-compress none " + format + ":");
    TBitmapFile bmp;
    ASSERT_EQ(bmp.Open(page.c_str()), 1);
    std::vector<RGBTRIPLE> image(10000);
    ASSERT_EQ(bmp.CopyBmpFile(nullptr, image.data(), 0, 0, file("copy.bmp").c_str(), nullptr), 31 << 16 | 50);
    EXPECT_EQ(field<std::uint32_t>(readBytes(path("copy.bmp")), 10), 1078u);
    EXPECT_EQ(convertRgb(path("copy.bmp")), convertRgb(page));
  }
}

// Reverses the line order and negates the height, so the same picture is stored top-down. Because
// 176 x 132 divides into 2 x 2 boxes exactly, both files must give identical 30000-byte
// thumbnails.
TEST_F(ForeignFilesTest, TopDownCopyOfAForeignFileGivesTheSameThumbnail) {
  const std::string page = make("b.bmp", "-size 176x132 plasma:fractal -seed 9 -type truecolor BMP3:");
  Bytes bytes = readBytes(page);
  const std::size_t offset = field<std::uint32_t>(bytes, 10);
  const std::size_t stride = strideOf(24, 176);
  Bytes flipped = bytes;
  for (std::size_t line = 0; line < 132; ++line) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset + line * stride), stride,
                flipped.begin() + static_cast<std::ptrdiff_t>(offset + (131 - line) * stride));
  }
  setField<std::int32_t>(flipped, 22, -132);
  writeBytes(path("t.bmp"), flipped);
  const Thumbnail bottomUp = thumbnailOf(page);
  const Thumbnail topDown = thumbnailOf(file("t.bmp"));
  ASSERT_EQ(bottomUp.size, 66 << 16 | 88);  // boxes of 2 x 2, the same from either end
  EXPECT_EQ(std::memcmp(bottomUp.image.data(), topDown.image.data(), 30000), 0);
}

// ImageMagick's default BMP output has a larger header and is refused as a format error; RLE
// output is refused as compressed.
TEST_F(ForeignFilesTest, FormatsNotReadAreRefused) {
  struct Case {
    const char* name;
    const char* arguments;
    TBitmapFile::ERRORCODE code;
  };
  for (const Case& c : {Case{"v5.bmp", "-size 20x20 xc:red -type truecolor BMP:", TBitmapFile::ERR_FORMAT},
                        Case{"rle.bmp", "-size 20x20 gradient: -colors 50 -type palette -compress RLE BMP3:",
                             TBitmapFile::ERR_COMPRESSED}}) {
    const std::string page = make(c.name, std::string(c.arguments));
    TBitmapFile bmp;
    EXPECT_EQ(bmp.Open(page.c_str()), 0) << c.name;
    EXPECT_EQ(bmp.GetErrorCode(), c.code) << c.name;
  }
}

}  // namespace
}  // namespace bitmap_test
