// The bitmap exports as a host calls them: through libpelvane.so and its public
// headers only, on files another tool wrote.

#include "bitmap_fixture.h"
#include "pelvane/TBitmapFile.h"
#include "pelvane/ThumbnailFile.h"
#include "pelvane/gdi.h"
#include "pelvane/pelvane.h"

namespace bitmap_test {
namespace {

// Calls the base SetUp first, so the directory and UI seam exist even when the test is then
// skipped for lack of convert.
class ExportsTest : public BitmapTest {
 protected:
  void SetUp() override {
    BitmapTest::SetUp();
    if (convertProgram().empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  }
};

TEST_F(ExportsTest, HostCutsCopiesAndThumbnailsAForeignPage) {
  const std::string page = file("scan.bmp");
  // Has convert write a 264 × 200 truecolour BMP3 page, so the library reads a file it did not
  // write.
  ASSERT_TRUE(runConvert("-size 264x200 plasma:fractal -seed 11 -type truecolor BMP3:'" + page + "'"));
  ASSERT_EQ(ImageType(page.c_str()), 1);
  char folder[512];
  char name[64];
  GetPathFromFullPath(page.c_str(), folder);
  GetFileNameFromFullPath(page.c_str(), name);
  // The folder keeps its trailing separator, so folder + name gives back the full path.
  EXPECT_EQ(std::string(folder) + name, page);

  // Cut to the top 132 lines: the same as ImageMagick's own crop.
  const std::string expected = file("expected.bmp");
  ASSERT_TRUE(runConvert("'" + page + "' -crop 264x132+0+0 +repage BMP3:'" + expected + "'"));
  std::vector<unsigned char> scratch(4096);
  // Keeps 132 lines. In a bottom-up file those are the top of the picture, which is what convert's
  // crop at +0+0 keeps.
  ASSERT_EQ(ThuncateBitmapFile(page.c_str(), 132, scratch.data(), static_cast<int>(scratch.size())), 1);
  // 264 × 3 = 792 bytes a line, already a multiple of four, so the file is 54 + 132 × 792 bytes.
  EXPECT_EQ(fs::file_size(page), 54u + 132u * GetBMPBytesPerLine(24, 264));
  // Pixels are compared through convert, since the two tools may write different headers.
  EXPECT_EQ(convertRgb(page), convertRgb(expected));

  ASSERT_EQ(DoCopyFile(page.c_str(), file("copy.bmp").c_str(), nullptr), 1);
  EXPECT_EQ(readBytes(path("copy.bmp")), readBytes(page));

  TBitmapFile* bmp = new TBitmapFile;
  ASSERT_EQ(bmp->Open(page.c_str()), 1);
  EXPECT_EQ(bmp->GetHeight(), 132);
  std::vector<RGBTRIPLE> image(10000);
  // The answer packs height << 16 | width. 264 × 132 reduced to 88 pixels wide is 44 high, in 3 ×
  // 3 boxes.
  EXPECT_EQ(bmp->GetThumbNail(nullptr, image.data(), 0, 0, nullptr), 44 << 16 | 88);
  delete bmp;

  // The same page drawn into a memory context gives the same kind of thumbnail.
  BITMAPINFO info{};
  // Describes the cut page: a 40-byte header, 264 × 132, one plane, 24 bits, no compression.
  info.bmiHeader = BITMAPINFOHEADER{40, 264, 132, 1, 24, 0, 0, 0, 0, 0, 0};
  const Bytes bytes = readBytes(page);
  Bitmap canvas;
  ASSERT_TRUE(canvas.createRgb(264, 132));
  DeviceContext dc(&canvas);
  // The pixels start after the 54 header bytes; stretchDIBits answers with the 132 lines it drew.
  ASSERT_EQ(dc.stretchDIBits(0, 0, 264, 132, 0, 0, 264, 132, bytes.data() + 54, info), 132);
  std::vector<RGBTRIPLE> fromDc(10000);
  EXPECT_EQ(DoCreateThumbNailFromDC(&dc, 0, 0, 264, 132, fromDc.data(), 0), 44 << 16 | 88);
  // Boxes of 3 x 3 pixels: the pictures agree; only the frame colours differ.
  for (int r = 5; r < 49; ++r) {
    // Compares rows 5 to 48 from column 5: the 44 × 88 picture inside the frame, at 3 bytes per
    // pixel.
    EXPECT_EQ(std::memcmp(&fromDc[r * 100 + 5], &image[r * 100 + 5], 88 * 3), 0) << "row " << r;
  }
}

TEST_F(ExportsTest, HostWritesAnEmptyPageAndKeepsItsThumbnails) {
  const std::string page = file("new.bmp");
  ASSERT_EQ(WriteNullBMP(page.c_str(), 8, 300, 2550, 3300), 1);
  // 2550 pixels pad to 2552 bytes; 2552 × 3300 + 1078 = 8,422,678.
  EXPECT_EQ(fs::file_size(page), 8'422'678u);
  std::vector<unsigned char> lines(3 * 8, 0);
  for (int i = 0; i < 8; ++i) lines[static_cast<std::size_t>(i)] = 1;
  // Three lines of eight bytes; the line of ones moves from first to last, starting at byte 16.
  FlipBMPBlock(lines.data(), 3, 8);
  EXPECT_EQ(lines[16], 1);
  Palette palette;
  CreateMyPalette(&palette);
  EXPECT_EQ(palette.entryCount(), 256);

  auto* thumbnails = new ThumbnailFile;
  ASSERT_EQ(thumbnails->CreateNewThumbnail(file("doctl").c_str()), 1);
  std::vector<RGBTRIPLE> image(10000, RGBTRIPLE{1, 2, 3});
  // Three records named a, b and c, each 88 wide and 44 high.
  for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) ASSERT_EQ(thumbnails->AppendRecord(name, 88, 44, image.data(), 0), 1);
  delete thumbnails;
  // Swaps records 2 and 0, so c.bmp comes first, then rotates record 0, which swaps its width and
  // height.
  DoThumbNailRecordSwap(file("doctl").c_str(), 2, 0);
  EXPECT_EQ(DoRotateThumbnail(file("doctl").c_str(), 0, image.data(), 0), 1);
  ThumbnailFile check;
  ASSERT_EQ(check.Open(file("doctl").c_str()), 1);
  // Looking up the upper-case name finds the record appended as c.bmp, now at index 0.
  EXPECT_EQ(check.SearchByName("C.BMP"), 0);
  EXPECT_EQ(check.GetImageWidth(0), 44);
  EXPECT_EQ(check.GetImageHeight(0), 88);
}

}  // namespace
}  // namespace bitmap_test
