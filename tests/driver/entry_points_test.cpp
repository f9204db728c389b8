/*
 * Checks the fixed answers of the IO_ entry points that need no scanner, and how IO_GetImageBlock
 * answers when no job is running. The capability and resolution tests call the entry points
 * directly. The BlockBeforeJob fixture resets the driver state and installs a recording UI, so a
 * test can count the messages a call shows.
 */
#include <gtest/gtest.h>

#include <memory>

#include "driver/driver_state.h"
#include "platform/recording_ui.h"
#include "q480x/q480x.h"

namespace q480x::driver {
namespace {

// The expected answers treat codes that differ by a multiple of 65536 alike: 65536 + 1000, -64536
// (1000 − 65536) and 1000 + 16 × 65536 all answer like 1000.
TEST(Capabilities, TrueColourAnd1001Only) {
  struct Case {
    int code, answer;
  } cases[] = {{1000, 1}, {1001, 1}, {1006, 0}, {1007, 0}, {0, 0}, {999, 0}, {1002, 0},
               {65536 + 1000, 1}, {-64536, 1}, {1000 + (1 << 20), 1}};
  for (const Case& c : cases) EXPECT_EQ(IO_IsCapableOf(c.code), c.answer) << c.code;
}

TEST(Capabilities, NoListsNoAccessoriesFixedResolutions) {
  // The buffer starts as "untouched", so the later string check proves that neither name-list call
  // writes into it.
  char names[64] = "untouched";
  EXPECT_EQ(IO_GetPaperNames(names), 0);
  EXPECT_EQ(IO_GetFilterNames(names), 0);
  EXPECT_STREQ(names, "untouched");
  EXPECT_EQ(IO_IsADFAttached(), 0);
  EXPECT_EQ(IO_IsSlideAttached(), 0);
  EXPECT_EQ(IO_IsTransA4Attached(), 0);
  EXPECT_EQ(IO_IsTransA5Attached(), 0);
  short max = 0, min = 0, step = 0;
  EXPECT_EQ(IO_ResolutionInfo(&max, &min, &step), 1);
  EXPECT_EQ(max, 1200);
  EXPECT_EQ(min, 50);
  EXPECT_EQ(step, 50);
  EXPECT_EQ(IO_GetPreviewResolution(), 50);
}

class BlockBeforeJob : public ::testing::Test {
 protected:
  // The state is reset first, so a scanStatus left by an earlier test cannot change the answer.
  void SetUp() override {
    resetDriverState();
    platform::setUi(ui);
  }
  void TearDown() override { platform::setUi(nullptr); }
  std::shared_ptr<platform::RecordingUi> ui = std::make_shared<platform::RecordingUi>();
};

// Two calls give two messages, so the error is shown on every call, not just the first.
TEST_F(BlockBeforeJob, ShowsTheCodingErrorOncePerCallAndAnswersMinusTwo) {
  unsigned char buffer[64] = {};
  EXPECT_EQ(IO_GetImageBlock(buffer, 4, nullptr, 10, 10), -2);
  EXPECT_EQ(IO_GetImageBlock(buffer, 4, nullptr, 10, 10), -2);
  ASSERT_EQ(ui->messages.size(), 2u);
  EXPECT_EQ(ui->messages[0].text, "coding error in halmo::IO_GetImageBlock()");
  EXPECT_EQ(ui->messages[0].caption, "Q480X");
}

TEST_F(BlockBeforeJob, FailedJobStatesAnswerTheirCodesSilently) {
  unsigned char buffer[64] = {};
  struct Case {
    int status;
    short answer;
  } cases[] = {{ST_NO_SCANNER, -1}, {ST_NO_INTERFACE, -2}, {ST_PORT_BUSY, -8}};
  for (const Case& c : cases) {
    // Setting scanStatus by hand stands in for a failed IO_StartScan; each status has its own code
    // and shows no message.
    driverState().scanStatus = c.status;
    EXPECT_EQ(IO_GetImageBlock(buffer, 4, nullptr, 10, 10), c.answer);
  }
  EXPECT_TRUE(ui->messages.empty());
}

}  // namespace
}  // namespace q480x::driver
