// The thin SCAN_ calls: answers passed through, fallbacks for missing entries, and
// the values computed from the settings.

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "engine_fixture.h"
#include "pelvane/pelvane.h"
#include "support/exhausted_ui.h"
#include "q480x/q480x.h"

namespace {

class HostApiTest : public EngineTest {};

TEST_F(HostApiTest, StartScanStoresTheWindowAndPassesTheAnswerThrough) {
  // Each test starts from an init that answers 1.
  ASSERT_EQ(initWith("fake_a.so"), 1);
  int window = 0;
  // Failing answers also store the window, and each EndScan clears it again.
  for (int answer : {1, 0, -1, -2}) {
    fake("fake_a.so").startScan = answer;
    EXPECT_EQ(SCAN_StartScan(&window), answer);
    EXPECT_EQ(app().hostWindow, &window);
    SCAN_EndScan();
    EXPECT_EQ(app().hostWindow, nullptr);
  }
  // One EndScan reaches the driver for each of the four starts.
  EXPECT_EQ(fake("fake_a.so").count(FakeEntry::EndScan), 4);
}

// No page name, an empty one or a folder's is refused before the scanner is asked
// for a page; the folder stays.
TEST_F(HostApiTest, APageNameThatNamesNoFileIsRefused) {
  ASSERT_EQ(initWith("fake_a.so"), 1);
  const std::filesystem::path folder = systemDir / "folder.bmp";
  std::filesystem::create_directory(folder);
  // Null, empty and directory names all answer 7, and no page is started for any of them.
  for (const char* name : {static_cast<const char*>(nullptr), "", folder.c_str()}) {
    EXPECT_EQ(SCAN_ScanOnePageToFile(name, nullptr), 7) << (name ? name : "null");
  }
  EXPECT_EQ(fake("fake_a.so").count(FakeEntry::StartScanPage), 0);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// Nothing crosses the library boundary: a call whose work throws answers as failed.
TEST_F(HostApiTest, CallsThatRunOutOfMemoryAnswerAsFailedAndThrowNothing) {
  ASSERT_EQ(initWith("fake_a.so"), 1);
  // The driver is set up so every call below could succeed (a small 40x30 page in 30-line blocks),
  // which means any failure comes from the UI that throws.
  fake("fake_a.so").calibrate = 0;
  fake("fake_a.so").calibrationResult = Q480X_CALIBRATION_NOT_SAVED;
  fake("fake_a.so").pageWidth = 40;
  fake("fake_a.so").pageHeight = 30;
  fake("fake_a.so").afterBlocks = 30;
  // The throwing UI is installed after init, so only the calls in the table below meet it.
  platform::setUi(std::make_shared<test::ExhaustedUi>());
  const std::string page = (systemDir / "page.bmp").string();
  char text[64] = "unchanged";

  const struct {
    const char* call;
    std::function<int()> run;
    // failed is the answer each call must give once its work has thrown.
    int failed;
  } cases[] = {
      {"ScanOnePageToFile", [&] { return SCAN_ScanOnePageToFile(page.c_str(), nullptr); }, 9},
      {"GetModel", [&] { return SCAN_GetModel(text, sizeof text); }, 0},
      {"GetVersion", [&] { SCAN_GetVersion(text); return text[0] == '\0' ? 0 : 1; }, 0},
      {"LoadSettingValues of an unknown kind", [] { return SCAN_LoadSettingValues(5); }, 0},
      {"CalibrateScanner", [] { return SCAN_CalibrateScanner(); }, 0},
      {"DoCalibration", [] { return SCAN_DoCalibration(nullptr); }, 0},
      {"ProcessPaperJam", [] { SCAN_ProcessPaperJam(); return 0; }, 0},
  };
  for (const auto& c : cases) {
    int answer = -1;
    EXPECT_NO_THROW(answer = c.run()) << c.call;
    EXPECT_EQ(answer, c.failed) << c.call;
  }
  // The page scan that failed leaves no file behind.
  EXPECT_FALSE(std::filesystem::exists(page));

  SCAN_ScanExit();
  // The profile now names a module that cannot be found, so init has nothing to bind and its
  // message box also throws.
  writeProfile("[Drivers]\nDriver00=none.so\n");
  int answer = -1;
  EXPECT_NO_THROW(answer = SCAN_ScanInit("Quillet")) << "no driver, and no message box to say so";
  EXPECT_EQ(answer, 0);
}

TEST_F(HostApiTest, ModelNameIsCutToTheHostsBuffer) {
  ASSERT_EQ(initWith("fake_a.so"), 1);
  char text[8] = "xxxxxxx";
  // A size of 5 holds four characters and the terminator.
  EXPECT_EQ(SCAN_GetModel(text, 5), 1);
  EXPECT_STREQ(text, "FAKE");
  // Depth 0 means every wait cursor that was turned on was turned off again.
  EXPECT_EQ(ui->waitCursorDepth, 0);

  // When the hardware check fails, the answer is 0 and the host's buffer is left untouched.
  fake("fake_a.so").hardwareCheck = 0;
  std::strcpy(text, "kept");
  EXPECT_EQ(SCAN_GetModel(text, 5), 0);
  EXPECT_STREQ(text, "kept");
}

TEST_F(HostApiTest, VersionIsMajorPointMinor) {
  ASSERT_EQ(initWith("fake_a.so"), 1);
  char version[24];
  SCAN_GetVersion(version);
  EXPECT_STREQ(version, "01.05");
}

TEST_F(HostApiTest, ResolutionInfoRaisesTheMaximumAndFixesMinimumAndStep) {
  ASSERT_EQ(initWith("fake_a.so"), 1);
  // The driver reports 150, 75 and 25; the engine answers a maximum raised to 200, with minimum
  // and step both fixed at 50.
  fake("fake_a.so").maxResolution = 150;
  fake("fake_a.so").minResolution = 75;
  fake("fake_a.so").stepResolution = 25;
  short max = 0, min = 0, step = 0;
  EXPECT_EQ(SCAN_ResolutionInfo(&max, &min, &step), 1);
  EXPECT_EQ(max, 200);
  EXPECT_EQ(min, 50);
  EXPECT_EQ(step, 50);
}

TEST_F(HostApiTest, ImageInfoFallsBackToTheArea) {
  ASSERT_EQ(initWith("fake_a.so"), 1);
  app().settings.scanMode = 1;
  app().settings.resolution = 300;
  // At 300 dpi, right 850 and bottom 1100 give 2550 x 3300 pixels (value times 3). 2550 gray bytes
  // round up to 2552, a multiple of 4.
  app().settings.top = 0, app().settings.left = 0, app().settings.bottom = 1100, app().settings.right = 850;
  std::int32_t width = 0, height = 0, bytesPerLine = 0;
  EXPECT_EQ(SCAN_GetImageInfo(&width, &height, &bytesPerLine), 1);
  EXPECT_EQ(width, 2550);
  EXPECT_EQ(height, 3300);
  EXPECT_EQ(bytesPerLine, 2552);
  // The size is found by starting a page and ending it once.
  EXPECT_EQ(fake("fake_a.so").count(FakeEntry::StartScanPage), 1);
  EXPECT_EQ(fake("fake_a.so").count(FakeEntry::EndScanPage), 1);

  // When the driver does report a size, it wins over the area. In mode 4 each pixel takes 3 bytes,
  // and 1000 * 3 is already a multiple of 4.
  fake("fake_a.so").pageWidth = 1000;
  fake("fake_a.so").pageHeight = 20;
  app().settings.scanMode = 4;
  EXPECT_EQ(SCAN_GetImageInfo(&width, &height, &bytesPerLine), 1);
  EXPECT_EQ(width, 1000);
  EXPECT_EQ(height, 20);
  EXPECT_EQ(bytesPerLine, 3000);
}

TEST_F(HostApiTest, SettersKeepTheLow16BitsWithoutChecking) {
  ASSERT_EQ(initWith("fake_a.so"), 1);
  // 0x10001 keeps its low 16 bits, which are 1. -1 and the depthless mode 9 are stored as given.
  SCAN_SetCompressFlag(0x10001);
  EXPECT_EQ(SCAN_GetCompressFlag(), 1);
  SCAN_SetTrimEdgeFlag(-1);
  EXPECT_EQ(SCAN_GetTrimEdgeFlag(), -1);
  SCAN_SetScanPageFlag(0);
  EXPECT_EQ(SCAN_GetScanPageFlag(), 0);
  SCAN_SetScanMode(9);
  EXPECT_EQ(SCAN_GetScanMode(), 9);
  SCAN_SetResolution(7);
  EXPECT_EQ(SCAN_GetResolution(), 7);
}

TEST_F(HostApiTest, MissingOptionalEntriesAnswerWithTheirFallbacks) {
  ASSERT_EQ(initWith("fake_minimal.so"), 1);
  // fake_minimal lacks the optional entries: capability 1001 answers 1, 7 answers 0, and 1000
  // follows the fake's trueColor.
  EXPECT_EQ(SCAN_IsCapableOf(1001), 1);
  EXPECT_EQ(SCAN_IsCapableOf(7), 0);
  fake("fake_minimal.so").trueColor = 0;
  EXPECT_EQ(SCAN_IsCapableOf(1000), 0);
  EXPECT_EQ(SCAN_IsSlideAttached(), 0);
  EXPECT_EQ(SCAN_IsADFAttached(), 0);
  char names[8] = "kept";
  // Missing name lists answer 0 and do not write to the buffer.
  EXPECT_EQ(SCAN_GetPaperNames(names), 0);
  EXPECT_EQ(SCAN_GetFilterNames(names), 0);
  EXPECT_STREQ(names, "kept");
}

TEST_F(HostApiTest, ProcessPaperJamShowsTheWaitCursor) {
  ASSERT_EQ(initWith("fake_a.so"), 1);
  SCAN_ProcessPaperJam();
  SCAN_ResetHardware();
  EXPECT_EQ(fake("fake_a.so").count(FakeEntry::ProcessPaperJam), 1);
  EXPECT_EQ(fake("fake_a.so").count(FakeEntry::ResetHardware), 1);
  // The wait cursor was turned on at some point, and depth 0 shows it was turned off again.
  EXPECT_NE(std::find(ui->calls.begin(), ui->calls.end(), "wait cursor on"), ui->calls.end());
  EXPECT_EQ(ui->waitCursorDepth, 0);
}

// A module without any IO_ entry is still loaded (unprobed) when nothing better is
// found; the calls then answer as for an absent scanner instead of calling nothing.
TEST_F(HostApiTest, AModuleWithoutEntriesAnswersAsNoScanner) {
  ASSERT_EQ(initWith("fake_inert.so"), 1);
  // Every entry is missing here, so the calls answer with their fixed no-scanner values and the
  // model buffer stays as it was.
  EXPECT_EQ(SCAN_StartScan(nullptr), 0);
  EXPECT_EQ(SCAN_IsPaperOn(), 0);
  const std::string page = (systemDir / "page.bmp").string();
  EXPECT_EQ(SCAN_ScanOnePageToFile(page.c_str(), nullptr), 1);
  char model[8] = "kept";
  EXPECT_EQ(SCAN_GetModel(model, 8), 0);
  EXPECT_STREQ(model, "kept");
  SCAN_EndScan();
}

}  // namespace
