#include "engine/scanning_dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/recording_ui.h"

namespace pelvane {
namespace {

// The room is 190 wide and 230 high, as the cases show: 2550 x 3300 fills the height, and 230 ×
// 2550 / 3300 = 177.7 wide is rounded down to 176.
constexpr platform::PictureRoom kRoom{190, 230};

TEST(FitPicture, KeepsTheAspectAndRoundsTheWidthDownToFour) {
  struct Case {
    int width, height, pictureWidth, pictureHeight;
  };
  // Small areas are enlarged too: 25 x 25 fills the width of 190, which is cut to 188, and keeps a
  // height of 190.
  for (const Case& c : {Case{2550, 3300, 176, 230}, Case{3300, 2550, 188, 146}, Case{752, 920, 188, 230},
                        Case{25, 25, 188, 190}}) {
    const PictureSize size = fitPicture(kRoom, c.width, c.height);
    EXPECT_EQ(size.width, c.pictureWidth) << c.width << "x" << c.height;
    EXPECT_EQ(size.height, c.pictureHeight) << c.width << "x" << c.height;
  }
}

// Five source items in three groups give counts 1, 2, 1, so the remainder goes to the middle
// rather than the end. The loop then checks, for larger and exact cases, that no group is empty or
// runs past the source.
TEST(BoxGroups, SpreadTheRemainderAndCoverTheSource) {
  const std::vector<BoxGroup> groups = boxGroups(5, 3);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].start, 0);
  EXPECT_EQ(groups[0].count, 1);
  EXPECT_EQ(groups[1].start, 1);
  EXPECT_EQ(groups[1].count, 2);
  EXPECT_EQ(groups[2].start, 3);
  EXPECT_EQ(groups[2].count, 1);

  for (auto [source, target] : {std::pair{2550, 176}, std::pair{3299, 229}, std::pair{20, 1}, std::pair{7, 7}}) {
    for (const BoxGroup& g : boxGroups(source, target)) {
      EXPECT_GE(g.count, 1);
      EXPECT_LE(g.start + g.count, source) << source << " into " << target;
    }
  }
}

// With fewer source items than groups, groups reuse source items, each one item long and never
// past the end.
TEST(BoxGroups, EnlargingGivesEveryGroupOneMember) {
  const std::vector<BoxGroup> groups = boxGroups(2, 4);
  ASSERT_EQ(groups.size(), 4u);
  for (const BoxGroup& g : groups) {
    EXPECT_EQ(g.count, 1);
    EXPECT_LT(g.start, 2);
  }
}

// Installs a fresh RecordingUi as the platform UI for each test and clears it afterwards, so every
// dialog call lands in `ui`.
class ScanningDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::setUi(ui); }
  void TearDown() override { platform::setUi(nullptr); }

  std::shared_ptr<platform::RecordingUi> ui = std::make_shared<platform::RecordingUi>();
};

// A gray block whose lines hold `value(line)` in every pixel; line 0 is the block's last scanned line.
template <typename Value>
std::vector<std::uint8_t> grayBlock(int width, int lines, Value value) {
  // Rows are padded to a multiple of four bytes: a width of 2550 gives a stride of 2552.
  const int stride = (width + 3) / 4 * 4;
  std::vector<std::uint8_t> block(static_cast<std::size_t>(stride) * lines);
  for (int y = 0; y < lines; ++y)
    std::fill_n(block.begin() + static_cast<std::ptrdiff_t>(y) * stride, stride, static_cast<std::uint8_t>(value(y)));
  return block;
}

std::uint8_t pictureByte(const ScanningDialog& dialog, int row, int column, int colour) {
  // Picture rows are stored top first at pictureBytesPerRow bytes each, with 3 bytes per pixel;
  // colour picks the byte within the pixel.
  return dialog.pictureRows()[static_cast<std::size_t>(row) * dialog.pictureBytesPerRow() + 3 * column + colour];
}

// 3300 lines into 230 rows is about 14.3 lines per row, so each 20-line block here completes one
// more row. The first Update argument is the percent, and the UI is told the picture size and the
// filled row count.
TEST_F(ScanningDialogTest, TwentyLineBlocksOfALetterPageFillOneRowEach) {
  ScanningDialog dialog(1, nullptr, 1, 2550, 3300);
  ASSERT_EQ(dialog.pictureSize().width, 176);
  ASSERT_EQ(dialog.pictureSize().height, 230);
  const auto block = grayBlock(2550, 20, [](int) { return 200; });
  EXPECT_TRUE(dialog.Update(0, 20, block.data()));
  EXPECT_EQ(dialog.rowsFilled(), 1);
  EXPECT_TRUE(dialog.Update(1, 20, block.data()));
  EXPECT_EQ(dialog.rowsFilled(), 2);
  EXPECT_EQ(pictureByte(dialog, 1, 100, 0), 200);
  EXPECT_EQ(ui->calls.back(), "scanning picture 176x230 2");
}

TEST_F(ScanningDialogTest, BlockRowsAreAveragedAndTurnedTopRowFirst) {
  // 752 x 920 fits 188 x 230 exactly: four lines and four pixels per picture pixel.
  ScanningDialog dialog(1, nullptr, 1, 752, 920);
  const auto first = grayBlock(752, 8, [](int line) { return 10 * (line + 1); });
  ASSERT_TRUE(dialog.Update(0, 8, first.data()));
  ASSERT_EQ(dialog.rowsFilled(), 2);
  // The first scanned lines are the block's last four (50, 60, 70, 80): the top row.
  EXPECT_EQ(pictureByte(dialog, 0, 0, 0), 65);
  EXPECT_EQ(pictureByte(dialog, 1, 0, 2), 25);
}

TEST_F(ScanningDialogTest, ColourAndBitonalPixelsAreAveragedPerColour) {
  {
    ScanningDialog dialog(4, nullptr, 1, 752, 920);
    // Colour lines take 3 bytes per pixel: 2256 bytes, already a multiple of four.
    const int stride = (3 * 752 + 3) / 4 * 4;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(stride) * 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 752; ++x) {
        std::uint8_t* pixel = &block[static_cast<std::size_t>(y) * stride + 3 * x];
        pixel[0] = 10;
        // The middle byte alternates 0 and 100 along the line, so four pixels average to 50. The
        // other two bytes are flat and come through unchanged.
        pixel[1] = static_cast<std::uint8_t>(x % 2 ? 100 : 0);
        pixel[2] = 250;
      }
    ASSERT_TRUE(dialog.Update(0, 4, block.data()));
    EXPECT_EQ(pictureByte(dialog, 0, 5, 0), 10);
    EXPECT_EQ(pictureByte(dialog, 0, 5, 1), 50);
    EXPECT_EQ(pictureByte(dialog, 0, 5, 2), 250);
  }
  {
    ScanningDialog dialog(2, nullptr, 1, 752, 920);
    // Bitonal lines hold one bit per pixel: 752 / 8 = 94 bytes, padded to 96.
    const int stride = (752 / 8 + 3) / 4 * 4;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(stride) * 4, 0xAA);  // every other pixel white
    ASSERT_TRUE(dialog.Update(0, 4, block.data()));
    // Four pixels, two of them white, average to 2 × 255 / 4 = 127 in all three picture bytes.
    for (int colour = 0; colour < 3; ++colour) EXPECT_EQ(pictureByte(dialog, 0, 0, colour), 127);
  }
}

TEST_F(ScanningDialogTest, AbortStaysSetAndShowsTheAbortText) {
  // The UI reports an abort after one update. The first Update still returns true, and every later
  // one returns false, even with a new percent. Only the first percent, 10, reaches the UI.
  // Picture flag 2 opens the compact form, which fills no picture rows.
  ui->abortAfterUpdates = 1;
  ScanningDialog dialog(1, nullptr, 2, 2550, 3300);
  const auto block = grayBlock(2550, 20, [](int) { return 0; });
  EXPECT_TRUE(dialog.Update(10, 20, block.data()));
  EXPECT_FALSE(dialog.Update(20, 20, block.data()));
  EXPECT_FALSE(dialog.Update(100, 5, block.data()));
  EXPECT_EQ(ui->calls.back(), "scanning text Abort Scanning !");
  EXPECT_EQ(ui->scanningPercents, std::vector<int>{10});
  EXPECT_EQ(dialog.rowsFilled(), 0) << "the compact form keeps no picture";
}

// Picture flags 0, 1 and 2 open the hidden, full and compact forms. The checks match the words
// without their first letter, so its case does not matter.
TEST_F(ScanningDialogTest, OpensTheFormOfThePictureFlag) {
  { ScanningDialog hidden(1, nullptr, 0, 100, 100); }
  { ScanningDialog full(1, nullptr, 1, 100, 100); }
  { ScanningDialog compact(1, nullptr, 2, 100, 100); }
  std::vector<std::string> opened;
  for (const std::string& call : ui->calls)
    if (call.rfind("scanning open", 0) == 0) opened.push_back(call);
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_NE(opened[0].find("idden"), std::string::npos) << opened[0];
  EXPECT_NE(opened[1].find("ull"), std::string::npos) << opened[1];
  EXPECT_NE(opened[2].find("ompact"), std::string::npos) << opened[2];
}

TEST_F(ScanningDialogTest, ThumbnailOfThePicture) {
  ScanningDialog dialog(1, nullptr, 1, 752, 920);
  RGBTRIPLE thumbnail[100 * 100];
  EXPECT_EQ(dialog.Thumbnail(thumbnail), 0) << "no picture row yet";

  const auto block = grayBlock(752, 920, [](int) { return 128; });
  ASSERT_TRUE(dialog.Update(100, 920, block.data()));
  ASSERT_EQ(dialog.rowsFilled(), 230);
  // Area 187 x 229: 88 rows high, 187 * 88 / 229 = 71 wide.
  EXPECT_EQ(dialog.Thumbnail(thumbnail), (88 << 16) | 71);
  const RGBTRIPLE middle = thumbnail[50 * 100 + 50];
  EXPECT_EQ(middle.rgbtBlue, 128);
  EXPECT_EQ(middle.rgbtGreen, 128);
  EXPECT_EQ(middle.rgbtRed, 128);
}

// A single filled row still yields a nonzero answer, and the thumbnail carries that row's grey of
// 90.
TEST_F(ScanningDialogTest, APictureOfOneRowStillGivesARealThumbnail) {
  ScanningDialog dialog(1, nullptr, 1, 752, 920);
  const auto block = grayBlock(752, 4, [](int) { return 90; });
  ASSERT_TRUE(dialog.Update(0, 4, block.data()));
  ASSERT_EQ(dialog.rowsFilled(), 1);
  RGBTRIPLE thumbnail[100 * 100];
  const std::int32_t answer = dialog.Thumbnail(thumbnail);
  EXPECT_EQ(answer, (1 << 16) | 88);
  EXPECT_EQ(thumbnail[5 * 100 + 50].rgbtGreen, 90);
}

}  // namespace
}  // namespace pelvane
