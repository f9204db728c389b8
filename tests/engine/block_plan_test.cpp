/*
 * Checks the sizing and mapping helpers without any driver: how planBlocks picks bytes and lines
 * per block, which scan modes have a pixel depth, which result codes get a message and how long
 * those messages run, and how MapDriverError turns driver codes into results and reports the ones
 * it cannot map through the UI.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/pipeline.h"
#include "engine/results.h"
#include "platform/recording_ui.h"

namespace pelvane {
namespace {

// One planBlocks input and the plan it must give; a chunked value of 0 asks for the whole page,
// and 1 and 2 follow the same block rule.
struct PlanCase {
  const char* name;
  int height;
  int bytesPerLine;
  short chunked;
  std::uint32_t blockBytes;
  int linesPerBlock;
};

// Every branch of the block size rule, and the line count that must never divide the height.
constexpr PlanCase kPlans[] = {
    {"gray 2550x3300 chunked: a fifteenth, 220 lines cut to 219", 3300, 2552, 1, 561'440, 219},
    {"gray 2550x3300 whole page: 3300 lines cut to 3299", 3300, 2552, 0, 8'421'600, 3299},
    {"1-bit 300 lines: the 40,000-byte floor", 300, 108, 1, 40'000, 370},
    {"gray Letter at 100 dpi: a tenth, 110 lines cut to 109", 1100, 852, 1, 93'720, 109},
    {"colour Legal at 300 dpi: capped at 2,000,000", 4200, 7652, 1, 2'000'000, 261},
    {"compact form follows the same rule", 3300, 2552, 2, 561'440, 219},
};

TEST(BlockPlan, FollowsTheBlockSizeRule) {
  for (const PlanCase& c : kPlans) {
    // Worked example for the first case: 2552 bytes by 3300 lines is 8,421,600 bytes, a fifteenth
    // is 561,440 bytes or 220 lines, and since 3300 % 220 == 0 the plan drops to 219.
    const BlockPlan plan = planBlocks(c.height, c.bytesPerLine, c.chunked);
    EXPECT_EQ(plan.blockBytes, c.blockBytes) << c.name;
    EXPECT_EQ(plan.linesPerBlock, c.linesPerBlock) << c.name;
    // The line count must leave a remainder, so the last block of every page is shorter than the
    // others.
    EXPECT_NE(c.height % plan.linesPerBlock, 0) << c.name;
  }
}

TEST(BlockPlan, AOneLineWholePageHasNoUsableBlock) {
  // With a height of 1, one line would divide the height, and the only smaller count left is 0.
  EXPECT_EQ(planBlocks(1, 852, kWholePage).linesPerBlock, 0);
}

TEST(BitsPerPixel, OnlyModesOneToFourHaveADepth) {
  EXPECT_EQ(bitsPerPixelOfMode(1), 8);
  EXPECT_EQ(bitsPerPixelOfMode(2), 1);
  EXPECT_EQ(bitsPerPixelOfMode(3), 1);
  EXPECT_EQ(bitsPerPixelOfMode(4), 24);
  // Modes outside 1 to 4 answer 0, which callers treat as no depth.
  EXPECT_EQ(bitsPerPixelOfMode(0), 0);
  EXPECT_EQ(bitsPerPixelOfMode(9), 0);
}

TEST(ScanErrorText, CopiesTheMessagesOfErrorsOnly) {
  char text[160] = "untouched";
  EXPECT_EQ(GetScanErrorText(SR_OK, text), 0);
  EXPECT_STREQ(text, "untouched");
  // Non-error values answer 0 and leave the buffer exactly as it was.
  EXPECT_EQ(GetScanErrorText(0x00580058, text), 0);
  EXPECT_STREQ(text, "untouched");

  EXPECT_EQ(GetScanErrorText(-1, text), 1);
  EXPECT_STREQ(text, "coding error GetScanErrorCode()");
  EXPECT_EQ(GetScanErrorText(SR_NO_PAPER, text), 1);
  EXPECT_STREQ(text, "Scanning process is aborted due to no paper detected!");
  EXPECT_EQ(GetScanErrorText(SR_ABORTED, text), 1);
  EXPECT_STREQ(text, "Scanning process aborted!");
  EXPECT_EQ(GetScanErrorText(SR_DISK_ERROR, text), 1);
  EXPECT_STREQ(text, "Can not perform this task  due to out of disk space or disk I/O error!");
}

TEST(ScanErrorText, TheLongestMessageFitsA160ByteBuffer) {
  std::size_t longest = 0;
  // Every code below SR_OK is an error with a non-empty message.
  for (int code = 0; code < SR_OK; ++code) {
    char text[400] = {};
    ASSERT_EQ(GetScanErrorText(code, text), 1);
    EXPECT_GT(std::strlen(text), 0u) << code;
    longest = std::max(longest, std::strlen(text));
  }
  // 159 characters plus the terminator fill a 160-byte buffer exactly.
  EXPECT_EQ(longest, 159u);
}

TEST(MapDriverError, DriverCodesBecomeResults) {
  auto ui = std::make_shared<platform::RecordingUi>();
  platform::setUi(ui);
  // Zero maps to a scanner error and shows no message.
  EXPECT_EQ(MapDriverError(0), SR_SCANNER_ERROR);
  // Driver codes -1 to -9 become the result with the same number.
  for (int code = 1; code <= 9; ++code) EXPECT_EQ(MapDriverError(-code), code);
  EXPECT_TRUE(ui->messages.empty());
  // Codes outside that range also give a scanner error, and each one adds a UI message, so there
  // are two below.
  EXPECT_EQ(MapDriverError(-10), SR_SCANNER_ERROR);
  EXPECT_EQ(MapDriverError(3), SR_SCANNER_ERROR);
  EXPECT_EQ(ui->messages.size(), 2u);
  EXPECT_TRUE(ui->showed("coding error in scanner::SetErroecode() 32"));
  platform::setUi(nullptr);
}

}  // namespace
}  // namespace pelvane
