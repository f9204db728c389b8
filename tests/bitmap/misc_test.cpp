/*
 * Checks the miscellaneous exports against their files and UI calls. It covers WriteNullBMP's
 * headers, palettes, refusals and disk reservation; line padding; ThuncateBitmapFile; the fixed
 * and gray palettes; and DoCopyFile's progress, refusals, permissions and behaviour on failure. It
 * also covers file-type and path helpers, block flipping, DC thumbnails and calls made when memory
 * runs out. Cases that lower the file-size limit run in an EXPECT_EXIT child, so the limit never
 * reaches the test process. Most tests use BitmapTest, whose recording UI lets them assert on
 * messages and progress.
 */
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>
#include <numeric>
#include <random>

#include "bitmap/misc.h"
#include "bitmap_fixture.h"
#include "pelvane/TBitmapFile.h"
#include "pelvane/ThumbnailFile.h"
#include "platform/file.h"
#include "support/exhausted_ui.h"
#include "support/without_waiting.h"

namespace bitmap_test {
namespace {

using MiscTest = BitmapTest;

// stride is the expected line length, headerSize the pixel offset 14 + 40 + 4 × entries, and
// pixelsPerMetre the expected value of dpi.
struct NullBmpCase {
  short bits;
  short dpi;
  std::uint32_t stride;
  std::uint32_t headerSize;
  std::uint32_t entries;
  std::int32_t pixelsPerMetre;
};

TEST_F(MiscTest, WriteNullBmpWritesTheHeadersOfAFullSizeLetterPage) {
  // For example, 1 bit: 2550 bits round up to 80 words of 32 bits, so 320 bytes, with 54 + 2 × 4 =
  // 62 header bytes. 4 bits: 10,200 bits is 319 words, so 1276 bytes, with 54 + 64 = 118.
  for (const NullBmpCase c : {NullBmpCase{1, 300, 320, 62, 2, 11811}, NullBmpCase{4, 200, 1276, 118, 16, 7874},
                              NullBmpCase{8, 300, 2552, 1078, 256, 11811}, NullBmpCase{24, 100, 7652, 54, 0, 3937}}) {
    SCOPED_TRACE(c.bits);
    const std::string page = file("page" + std::to_string(c.bits) + ".bmp");
    ASSERT_EQ(WriteNullBMP(page.c_str(), c.bits, c.dpi, 2550, 3300), 1);
    // For 8 bits: 2552 × 3300 + 1078 = 8,422,678 bytes.
    const std::uint32_t size = c.stride * 3300 + c.headerSize;
    EXPECT_EQ(fs::file_size(page), size);
    const Bytes head = readBytes(page);
    EXPECT_EQ(field<std::uint16_t>(head, 0), 0x4D42);
    EXPECT_EQ(field<std::uint32_t>(head, 2), size);
    EXPECT_EQ(field<std::uint32_t>(head, 10), c.headerSize);
    EXPECT_EQ(field<std::uint32_t>(head, 14), 40u);
    EXPECT_EQ(field<std::int32_t>(head, 18), 2550);
    EXPECT_EQ(field<std::int32_t>(head, 22), 3300);
    EXPECT_EQ(field<std::uint16_t>(head, 28), c.bits);
    // The image-size field holds exactly the pixel bytes, with no header.
    EXPECT_EQ(field<std::uint32_t>(head, 34), c.stride * 3300);
    EXPECT_EQ(field<std::int32_t>(head, 38), c.pixelsPerMetre);
    EXPECT_EQ(field<std::int32_t>(head, 42), c.pixelsPerMetre);
    // Colours used and colours important both equal the palette length, and are 0 for 24 bits.
    EXPECT_EQ(field<std::uint32_t>(head, 46), c.entries);
    EXPECT_EQ(field<std::uint32_t>(head, 50), c.entries);
    // The pixel area is reserved on the disk, not left as a hole.
    struct stat info {};
    ASSERT_EQ(::stat(page.c_str(), &info), 0);
    // st_blocks counts 512-byte units. Blocks covering the whole size show that the pixels were
    // allocated, not left sparse.
    EXPECT_GE(static_cast<std::uint64_t>(info.st_blocks) * 512, size);
  }
  EXPECT_EQ(fs::file_size(path("page8.bmp")), 8'422'678u);
  EXPECT_TRUE(ui_->messages.empty());
}

TEST_F(MiscTest, WriteNullBmpPalettesAreGrayRampsEndingInWhite) {
  // Each call replaces p.bmp with an 8 × 2 page and returns the whole file; the palette starts at
  // byte 54.
  const auto paletteOf = [&](short bits) {
    const std::string page = file("p.bmp");
    EXPECT_EQ(WriteNullBMP(page.c_str(), bits, 300, 8, 2), 1);
    return readBytes(page);
  };
  const Bytes one = paletteOf(1);
  // Each entry is read as a little-endian word of blue, green, red, 0, so a gray g reads as g ×
  // 0x010101.
  EXPECT_EQ(field<std::uint32_t>(one, 54), 0x000000u);
  EXPECT_EQ(field<std::uint32_t>(one, 58), 0xFFFFFFu);
  const Bytes four = paletteOf(4);
  // Four-bit grays step by 16, so entry 14 is 224 (0xE0), while the last entry is 255 rather than
  // 15 × 16.
  EXPECT_EQ(field<std::uint32_t>(four, 54 + 4 * 14), 0xE0E0E0u);
  EXPECT_EQ(field<std::uint32_t>(four, 54 + 4 * 15), 0xFFFFFFu);  // 255, not 240
  const Bytes eight = paletteOf(8);
  for (std::uint32_t i : {0u, 1u, 127u, 255u}) EXPECT_EQ(field<std::uint32_t>(eight, 54 + 4 * i), i * 0x010101u);
}

TEST_F(MiscTest, WriteNullBmpOfAnUnsupportedDepthSaysSoAndWritesOnlyTheHeaders) {
  const std::string page = file("p.bmp");
  // An unsupported depth still answers 1, after a message, and writes only the 54 header bytes
  // with no palette.
  EXPECT_EQ(WriteNullBMP(page.c_str(), 16, 300, 100, 100), 1);
  EXPECT_TRUE(ui_->showed("misc::WriteNullBMP() error"));
  const Bytes bytes = readBytes(page);
  ASSERT_EQ(bytes.size(), 54u);
  EXPECT_EQ(field<std::uint32_t>(bytes, 46), 0u);
}

TEST_F(MiscTest, WriteNullBmpRefusesPagesItCannotDescribe) {
  const std::string page = file("p.bmp");
  // 21,846 × 3 = 65,538 bytes pads to 65,540, more than the 16-bit line length allows.
  EXPECT_EQ(WriteNullBMP(page.c_str(), 24, 300, 21846, 10), 0);  // a line of 65,540 bytes
  EXPECT_EQ(WriteNullBMP(page.c_str(), 8, 300, 0, 10), 0);
  EXPECT_EQ(WriteNullBMP(page.c_str(), 8, 300, 10, -10), 0);
  // 20,000 × 3 = 60,000 bytes a line, times 100,000 lines, is 6,000,000,000 bytes, past what a
  // 32-bit size field holds.
  EXPECT_EQ(WriteNullBMP(page.c_str(), 24, 300, 20000, 100000), 0);  // past the 32-bit file size
  // None of the refused calls may leave p.bmp behind.
  EXPECT_FALSE(fs::exists(page));
  EXPECT_EQ(WriteNullBMP(file("no/such/dir/p.bmp").c_str(), 8, 300, 10, 10), 0);
}

// Exits with 0 when a letter page cannot be written under a 1 MB file-size limit
// and no file is left behind.
[[noreturn]] void writeNullBmpUnderFileSizeLimit(const std::string& page) {
  // With SIGXFSZ ignored, writing past the limit fails with an error instead of killing the child.
  std::signal(SIGXFSZ, SIG_IGN);
  // Soft and hard limits of 1 MiB, well below the 8,422,678-byte page.
  const rlimit limit{1 << 20, 1 << 20};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  const short result = WriteNullBMP(page.c_str(), 8, 300, 2550, 3300);
  // The exit code carries the verdict back to EXPECT_EXIT in the parent.
  std::exit(result == 0 && !fs::exists(page) ? 0 : 1);
}

TEST_F(MiscTest, WriteNullBmpThatCannotReserveItsSpaceFailsAndLeavesNothing) {
  // A file-size limit below the page makes the reservation fail as a full disk would.
  const std::string page = file("big.bmp");
  // EXPECT_EXIT runs the function in a child process, so the lowered limit never applies to later
  // tests.
  EXPECT_EXIT(writeNullBmpUnderFileSizeLimit(page), ::testing::ExitedWithCode(0), "");
}

TEST(GetBMPBytesPerLine, PadsLinesToFourBytesWithinSixteenBits) {
  struct Case {
    int bits;
    int width;
    unsigned short bytes;
  };
  // For example, 1 bit × 33 pixels is 2 words, so 8 bytes. 24 × 21,844 = 65,532 fits; 24 × 21,845
  // pads to 65,536, past an unsigned short, so it gives 0. Unsupported depths and negative widths
  // also give 0.
  for (const Case c : {Case{1, 2550, 320}, Case{1, 3300, 416}, Case{1, 1, 4}, Case{1, 33, 8}, Case{4, 5, 4},
                       Case{4, 9, 8}, Case{4, 2550, 1276}, Case{8, 2550, 2552}, Case{8, 3, 4}, Case{24, 2550, 7652},
                       Case{24, 1, 4}, Case{24, 21844, 65532}, Case{8, 65532, 65532}, Case{24, 21845, 0},
                       Case{8, 65533, 0}, Case{16, 100, 0}, Case{32, 100, 0}, Case{2, 100, 0}, Case{8, -4, 0}}) {
    EXPECT_EQ(GetBMPBytesPerLine(c.bits, c.width), c.bytes) << c.bits << " bits, width " << c.width;
  }
}

// An 8-bit bottom-up page whose file line k holds the value k in every byte.
Bytes numberedPage(int width, int height) {
  // Width 10 at 8 bits gives 12-byte lines after a 1078-byte header.
  BmpSpec spec = bmpSpec(8, width, height);
  const std::size_t stride = strideOf(8, width);
  spec.pixels.resize(stride * static_cast<std::size_t>(height));
  for (int line = 0; line < height; ++line) {
    // The padding bytes get the line number too, so byte 11 of each line can be checked.
    std::fill_n(spec.pixels.begin() + static_cast<std::ptrdiff_t>(stride) * line, stride,
                static_cast<std::uint8_t>(line));
  }
  return makeBmp(spec);
}

TEST_F(MiscTest, ThuncateKeepsTheScannedTailAsTheTopOfThePage) {
  for (const int kept : {0, 1, 3, 7, 10}) {
    SCOPED_TRACE(kept);
    const std::string page = file("t.bmp");
    writeBytes(page, numberedPage(10, 10));
    // Five bytes is less than one 12-byte line, so the move must work in pieces smaller than a
    // line.
    std::vector<unsigned char> scratch(5);  // smaller than a line: pieces of any size work
    ASSERT_EQ(ThuncateBitmapFile(page.c_str(), kept, scratch.data(), static_cast<int>(scratch.size())), 1);
    const Bytes bytes = readBytes(page);
    ASSERT_EQ(bytes.size(), 1078u + 12u * kept);
    EXPECT_EQ(field<std::int32_t>(bytes, 22), kept);
    EXPECT_EQ(field<std::uint32_t>(bytes, 2), 1078u + 12u * kept);
    EXPECT_EQ(field<std::uint32_t>(bytes, 34), 12u * kept);
    for (int line = 0; line < kept; ++line) {
      EXPECT_EQ(bytes[1078 + 12 * line], 10 - kept + line) << "line " << line;
      EXPECT_EQ(bytes[1078 + 12 * line + 11], 10 - kept + line);
    }
  }
}

TEST_F(MiscTest, ThuncateRefusesWhatWouldDamageTheFile) {
  const std::string page = file("t.bmp");
  const Bytes original = numberedPage(10, 10);
  Bytes shortFile = original;
  // Dropping one 12-byte line leaves less pixel data than the header promises.
  shortFile.resize(original.size() - 12);
  unsigned char scratch[64];
  struct Case {
    const char* what;
    Bytes bytes;
    int lines;
    int scratchSize;
  };
  // Each case must answer 0 and leave the file byte-for-byte as written.
  for (const Case& c : {Case{"more lines than it has", original, 11, 64}, Case{"negative lines", original, -1, 64},
                        Case{"no scratch room", original, 5, 0}, Case{"shorter than its header says", shortFile, 5, 64},
                        Case{"headers cut short", Bytes(original.begin(), original.begin() + 40), 5, 64},
                        Case{"32 bits per pixel", makeBmp(bmpSpec(32, 10, 10)), 5, 64},
                        Case{"2 bits per pixel", makeBmp(bmpSpec(2, 10, 10)), 5, 64},
                        Case{"top-down", makeBmp(bmpSpec(8, 10, -10)), 5, 64}}) {
    SCOPED_TRACE(c.what);
    writeBytes(page, c.bytes);
    EXPECT_EQ(ThuncateBitmapFile(page.c_str(), c.lines, scratch, c.scratchSize), 0);
    EXPECT_EQ(readBytes(page), c.bytes);
  }
  EXPECT_EQ(ThuncateBitmapFile(file("missing.bmp").c_str(), 1, scratch, 64), 0);
}

TEST_F(MiscTest, FixedColourPaletteHoldsGraysCubeAndWhite) {
  Palette palette;
  CreateMyPalette(&palette);
  ASSERT_EQ(palette.entryCount(), 256);
  const auto expect = [&](int index, int red, int green, int blue) {
    const PALETTEENTRY& e = palette.entry(index);
    EXPECT_TRUE(e.peRed == red && e.peGreen == green && e.peBlue == blue && e.peFlags == 0) << "entry " << index;
  };
  // Entries 0–35 are grays. The cube starts at 36 with red varying fastest: 36 + 36 × 5 + 6 × 4 +
  // 3 = 243 holds blue level 5, green 4, red 3, which is (153, 204, 255). The last cube entry,
  // 251, is white, and 252–255 repeat it.
  expect(0, 3, 3, 3);
  expect(1, 10, 10, 10);
  expect(35, 248, 248, 248);
  expect(36, 0, 0, 0);
  expect(37, 51, 0, 0);  // red varies fastest
  expect(42, 0, 51, 0);
  expect(72, 0, 0, 51);  // blue slowest
  expect(36 + 36 * 5 + 6 * 4 + 3, 153, 204, 255);
  expect(251, 255, 255, 255);
  for (int i = 252; i < 256; ++i) expect(i, 255, 255, 255);

  Palette gray;
  CreateGrayPalette(&gray);
  ASSERT_EQ(gray.entryCount(), 256);
  for (int i : {0, 1, 128, 255}) EXPECT_EQ(gray.entry(i).peGreen, i);
  EXPECT_TRUE(ui_->messages.empty());

  // A palette object that already holds one cannot take another.
  CreateGrayPalette(&palette);
  EXPECT_TRUE(ui_->showed("error coding"));
  expect(37, 51, 0, 0);
}

TEST_F(MiscTest, DoCopyFileCopiesEveryByteAndReportsProgressByPiece) {
  struct Case {
    std::size_t size;
    std::vector<int> progress;
  };
  // Pieces are 400,000 bytes; progress is measured against size - 400,000.
  for (const Case& c : {Case{1'000'123, {0, 0, 66, 100, 100}}, Case{10, {0, 0, 100}}, Case{0, {0, 0, 100}},
                        Case{400'000, {0, 100}}, Case{800'000, {0, 0, 100, 100}}}) {
    SCOPED_TRACE(c.size);
    ui_->progressUpdates.clear();
    Bytes data(c.size);
    std::mt19937 random(static_cast<unsigned>(c.size));
    for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
    writeBytes(path("source.bin"), data);
    // The old destination is longer than any source, so a copy written over it in place would
    // leave its tail and fail the equality check.
    writeBytes(path("copy.bin"), Bytes(2'000'000, 7));  // replaced, not overwritten in place
    ASSERT_EQ(DoCopyFile(file("source.bin").c_str(), file("copy.bin").c_str(), nullptr), 1);
    EXPECT_EQ(readBytes(path("copy.bin")), data);
    EXPECT_EQ(ui_->progressUpdates, c.progress);
  }
  EXPECT_NE(std::find(ui_->calls.begin(), ui_->calls.end(), "progress caption Copy File"), ui_->calls.end());
  EXPECT_NE(std::find(ui_->calls.begin(), ui_->calls.end(), "progress text File being copied -- source.bin"),
            ui_->calls.end());
  // Progress must be closed as the last UI call.
  EXPECT_EQ(ui_->calls.back(), "progress close");
}

TEST_F(MiscTest, DoCopyFileKeepsGoingWhenCancelledAndFailsCleanly) {
  writeBytes(path("source.bin"), Bytes(1'500'000, 9));
  // The UI reports a cancel after its first update, yet the whole 1,500,000 bytes are still
  // copied.
  ui_->cancelAfterUpdates = 1;
  EXPECT_EQ(DoCopyFile(file("source.bin").c_str(), file("copy.bin").c_str(), nullptr), 1);
  EXPECT_EQ(fs::file_size(path("copy.bin")), 1'500'000u);

  EXPECT_EQ(DoCopyFile(file("missing.bin").c_str(), file("copy2.bin").c_str(), nullptr), 0);
  // A missing source leaves no destination file.
  EXPECT_FALSE(fs::exists(path("copy2.bin")));
  // Copying a file onto itself would empty it.
  EXPECT_EQ(DoCopyFile(file("source.bin").c_str(), file("source.bin").c_str(), nullptr), 0);
  EXPECT_EQ(fs::file_size(path("source.bin")), 1'500'000u);
}

// Only files are copied, whole: a FIFO source neither makes the copy wait nor
// copies anything, and a /proc file, longer than its length of 0 says, is refused;
// an older destination stays. A new copy keeps the source's permission bits.
TEST_F(MiscTest, DoCopyFileCopiesOnlyWholeFilesWithTheirPermissions) {
  writeBytes(path("copy.bin"), Bytes(10, 1));
  ASSERT_EQ(::mkfifo(file("fifo.bmp").c_str(), 0600), 0);
  // A FIFO with no writer could block an open or read; the call must answer 0 promptly.
  EXPECT_TRUE(trueWithoutWaiting([&] { return DoCopyFile(file("fifo.bmp").c_str(), file("copy.bin").c_str(), nullptr) == 0; }));
  // A /proc file reports a length of 0 but has content, so it is refused rather than copied short.
  EXPECT_EQ(DoCopyFile("/proc/self/status", file("copy.bin").c_str(), nullptr), 0);
  // Neither refusal may touch the older destination.
  EXPECT_EQ(readBytes(path("copy.bin")), Bytes(10, 1));

  writeBytes(path("private.bmp"), Bytes(100, 7));
  ASSERT_EQ(::chmod(file("private.bmp").c_str(), 0600), 0);
  ASSERT_EQ(DoCopyFile(file("private.bmp").c_str(), file("new.bmp").c_str(), nullptr), 1);
  struct stat status {};
  ASSERT_EQ(::stat(file("new.bmp").c_str(), &status), 0);
  // The mask keeps the setuid, setgid and sticky bits too, so they must match as well.
  EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// Exits with 0 when copying a 3 MB file over `destination` under a 1 MB file-size
// limit reports the file error and leaves the old destination whole, with no
// partial copy beside it.
[[noreturn]] void copyOverUnderFileSizeLimit(const fs::path& directory) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{1 << 20, 1 << 20};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  // Reads the old destination before the copy, to compare afterwards.
  const Bytes old = readBytes(directory / "copy.bin");
  bool reported = false;
  try {
    // Only a FileException counts as reporting the failure; the return value is not checked.
    DoCopyFile((directory / "source.bin").c_str(), (directory / "copy.bin").c_str(), nullptr);
  } catch (const platform::FileException&) {
    reported = true;
  }
  // Only source.bin and copy.bin may remain; a partial or temporary copy would make the count 3.
  const bool alone = std::distance(fs::directory_iterator(directory), {}) == 2;
  std::exit(reported && readBytes(directory / "copy.bin") == old && alone ? 0 : 1);
}

TEST_F(MiscTest, DoCopyFileThatFailsLeavesTheOldDestination) {
  const fs::path copies = path("copies");
  fs::create_directory(copies);
  // 3,000,000 bytes is more than the 1 MiB limit the child sets.
  writeBytes(copies / "source.bin", Bytes(3'000'000, 9));
  writeBytes(copies / "copy.bin", Bytes(1000, 7));
  EXPECT_EXIT(copyOverUnderFileSizeLimit(copies), ::testing::ExitedWithCode(0), "");
}

TEST(ImageType, ComparesTheLastFourCharactersIgnoringCase) {
  struct Case {
    const char* name;
    int type;
  };
  // Only the last four characters count, in any case. "page.jpeg" ends in "jpeg" and is unknown,
  // ".bmp" is exactly four characters, and "bmp" is too short.
  for (const Case c : {Case{"PAGE.BMP", IMAGE_BMP}, Case{"page.jpeg", IMAGE_UNKNOWN}, Case{"a/b.Jpg", IMAGE_JPG},
                       Case{"fax.awd", IMAGE_AWD}, Case{".bmp", IMAGE_BMP}, Case{"bmp", IMAGE_UNKNOWN},
                       Case{"", IMAGE_UNKNOWN}, Case{"x.bmpx", IMAGE_UNKNOWN}}) {
    EXPECT_EQ(ImageType(c.name), c.type) << c.name;
  }
}

TEST(FullPath, SplitsAtTheLastSeparatorOfEitherKind) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  };
  // Splits at the last / or \. The folder keeps that separator; a bare name gives an empty folder
  // and a trailing separator an empty name.
  for (const Case c : {Case{"C:\\scans\\p1.bmp", "C:\\scans\\", "p1.bmp"}, Case{"/home/u/doc/p.bmp", "/home/u/doc/", "p.bmp"},
                       Case{"a\\b/c.bmp", "a\\b/", "c.bmp"}, Case{"p.bmp", "", "p.bmp"}, Case{"dir/", "dir/", ""}}) {
    char folder[64];
    char name[64];
    GetPathFromFullPath(c.path, folder);
    GetFileNameFromFullPath(c.path, name);
    EXPECT_STREQ(folder, c.folder) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
  }
}

TEST(FlipBMPBlock, ReversesTheLineOrderAndLeavesAnOddMiddleInPlace) {
  for (const int lines : {1, 2, 5, 6}) {
    std::vector<unsigned char> block(static_cast<std::size_t>(lines) * 3);
    // Consecutive values make every line distinct, so a misplaced line shows.
    std::iota(block.begin(), block.end(), 0);
    const auto original = block;
    FlipBMPBlock(block.data(), lines, 3);
    for (int line = 0; line < lines; ++line) {
      EXPECT_TRUE(std::equal(block.begin() + 3 * line, block.begin() + 3 * line + 3,
                             original.begin() + 3 * (lines - 1 - line)))
          << lines << " lines, line " << line;
    }
    // Flipping twice must restore the block exactly.
    FlipBMPBlock(block.data(), lines, 3);
    EXPECT_EQ(block, original);
  }
}

// A 24-bit memory context whose pixel (x, y) is `colour(x, y)`.
struct Canvas {
  // Declared before dc, so dc is destroyed before the bitmap it has selected.
  Bitmap bitmap;
  DeviceContext dc;
  template <typename Colour>
  Canvas(int width, int height, Colour colour) {
    bitmap.createRgb(width, height);
    dc.selectBitmap(&bitmap);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) dc.setPixel(x, y, colour(x, y));
    }
  }
};

TEST_F(MiscTest, ThumbnailFromDcFitsTheAreaIntoEightyEightPixels) {
  struct Case {
    int width;
    int height;
    int pictureWidth;
    int pictureHeight;
    int margin;
  };
  // The picture fits inside 88 × 88 with its proportions kept and is never enlarged (50 × 30
  // stays), with a height of at least 1. The margin is 5 + (88 − width) / 2: 24 for width 50, 45
  // for width 8.
  for (const Case c : {Case{400, 200, 88, 44, 5}, Case{50, 30, 50, 30, 24}, Case{200, 200, 88, 88, 5},
                       Case{100, 1000, 8, 88, 45}, Case{3000, 10, 88, 1, 5}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // The canvas is 3 wider and 2 taller and the area starts at (3, 2), so a thumbnail that
    // ignored the origin would take in other pixels.
    Canvas canvas(c.width + 3, c.height + 2, [](int, int) { return rgbColor(10, 20, 30); });
    std::vector<RGBTRIPLE> image(10000);
    const int size = DoCreateThumbNailFromDC(&canvas.dc, 3, 2, 3 + c.width, 2 + c.height, image.data(), 0);
    EXPECT_EQ(size, c.pictureHeight << 16 | c.pictureWidth);
    const RGBTRIPLE* img = image.data();
    // Picture, frame (red 195, green 196, blue 195), shadow, background.
    EXPECT_TRUE(sameColour(at(img, 5, c.margin), 10, 20, 30));
    EXPECT_TRUE(sameColour(at(img, 4 + c.pictureHeight, c.margin + c.pictureWidth - 1), 10, 20, 30));
    EXPECT_TRUE(sameColour(at(img, 5, c.margin - 1), 255, 255, 255));
    EXPECT_TRUE(sameColour(at(img, 0, c.margin - 5), 195, 196, 195));
    EXPECT_TRUE(sameColour(at(img, c.pictureHeight + 9, c.margin + c.pictureWidth + 4), 195, 196, 195));
    EXPECT_TRUE(sameColour(at(img, c.pictureHeight + 10, c.margin - 4), 127, 127, 127));
    EXPECT_TRUE(sameColour(at(img, c.pictureHeight + 11, c.margin + c.pictureWidth + 6), 127, 127, 127));
    EXPECT_TRUE(sameColour(at(img, 1, c.margin + c.pictureWidth + 5), 127, 127, 127));
    EXPECT_TRUE(sameColour(at(img, 0, c.margin + c.pictureWidth + 5), 255, 255, 255));  // end point not drawn
    EXPECT_TRUE(sameColour(at(img, 1, c.margin + c.pictureWidth + 6), 255, 255, 255));
    // The bottom-left corner stays background white.
    EXPECT_TRUE(sameColour(at(img, 99, 0), 255, 255, 255));
  }
}

TEST_F(MiscTest, ThumbnailFromDcAveragesEachBox) {
  // Black and white columns halved in both directions: every box is two of each.
  Canvas stripes(176, 88, [](int x, int) { return x % 2 ? rgbColor(255, 255, 255) : rgbColor(0, 0, 0); });
  std::vector<RGBTRIPLE> image(10000);
  ASSERT_EQ(DoCreateThumbNailFromDC(&stripes.dc, 0, 0, 176, 88, image.data(), 0), 44 << 16 | 88);
  for (int r = 0; r < 44; ++r) {
    for (int c = 0; c < 88; ++c) ASSERT_TRUE(sameColour(at(image.data(), 5 + r, 5 + c), 127, 127, 127)) << r << "," << c;
  }
  // Left half red, right half blue: the picture keeps the split.
  Canvas halves(200, 100, [](int x, int) { return x < 100 ? rgbColor(255, 0, 0) : rgbColor(0, 0, 255); });
  ASSERT_EQ(DoCreateThumbNailFromDC(&halves.dc, 0, 0, 200, 100, image.data(), 0), 44 << 16 | 88);
  // 100 of 200 columns is 44 of the 88 picture columns, so column 43 is the last red one.
  EXPECT_TRUE(sameColour(at(image.data(), 20, 5 + 43), 255, 0, 0));
  EXPECT_TRUE(sameColour(at(image.data(), 20, 5 + 44), 0, 0, 255));
  // Left and right are both 10, so the area has no width and the answer is 0.
  EXPECT_EQ(DoCreateThumbNailFromDC(&halves.dc, 10, 10, 10, 50, image.data(), 0), 0);  // an empty area
}

// Running out of memory (here in every window and message a call asks for) never
// reaches the host: each exported function and member answers as failed.
TEST_F(MiscTest, ExportsThatRunOutOfMemoryAnswerAsFailedAndThrowNothing) {
  const std::string page = file("page.bmp");
  writeBytes(page, makeBmp(bmpSpec(8, 40, 30)));
  TBitmapFile bitmap;
  ASSERT_EQ(bitmap.Open(page.c_str()), 1);
  ThumbnailFile thumbnails;
  std::vector<RGBTRIPLE> image(kThumbnailPixels);
  // The exhausted UI goes in only after the page and thumbnail objects are ready, so only the
  // calls below meet it.
  platform::setUi(std::make_shared<test::ExhaustedUi>());

  const struct {
    const char* call;
    std::function<int()> run;
    int failed;
  } cases[] = {
      {"WriteNullBMP of a depth it refuses", [&] { return WriteNullBMP(file("new.bmp").c_str(), 16, 300, 10, 10); }, -1},
      {"DoCopyFile", [&] { return DoCopyFile(page.c_str(), file("copy.bmp").c_str(), nullptr); }, 0},
      {"TBitmapFile::GetThumbNail", [&] { return bitmap.GetThumbNail(nullptr, image.data(), 0, 0, nullptr); }, 0},
      {"TBitmapFile::CopyBmpFile",
       [&] { return bitmap.CopyBmpFile(nullptr, image.data(), 0, 0, file("copy.bmp").c_str(), nullptr); }, 0},
      {"ThumbnailFile::Open of a name it warns about", [&] { return thumbnails.Open(file("pages.bad").c_str()); }, 0},
      {"ThumbnailFile::CreateNewThumbnailFromDoc",
       [&] { return thumbnails.CreateNewThumbnailFromDoc(file("folder").c_str()); }, 0},
  };
  for (const auto& c : cases) {
    int answer = 1;
    EXPECT_NO_THROW(answer = c.run()) << c.call;
    EXPECT_EQ(answer, c.failed) << c.call;
  }
  // The thumbnail object records the out-of-memory failure in its error code.
  EXPECT_EQ(thumbnails.GetErrorCode(), ThumbnailFile::NO_MEMORY);
  // Neither DoCopyFile nor CopyBmpFile may leave a copy.bmp.
  EXPECT_FALSE(fs::exists(path("copy.bmp")));
}

}  // namespace
}  // namespace bitmap_test
