// The settings sheets' rules without windows and the preview scan.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "engine/results.h"
#include "sheets/sheet_engine.h"
#include "sheets/sheets.h"
#include "engine_fixture.h"
#include "pelvane/pelvane.h"
#include "platform/ui.h"

namespace pelvane {
namespace {

// Engine fixture that points XDG_DATA_HOME at a data directory under systemDir, so the preview
// picture lands where dataFiles can list it; the tests expect it at dataDir/pelvane/preview.bmp.
class SheetsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    dataDir = systemDir / "data";
    setenv("XDG_DATA_HOME", dataDir.c_str(), 1);
  }
  void TearDown() override {
    // Cleared before the base teardown, reversing SetUp's order, so the variable does not carry
    // into later tests in the same process.
    unsetenv("XDG_DATA_HOME");
    EngineTest::TearDown();
  }

  // Everything in the user's data directory for Pelvane, by name.
  std::vector<std::string> dataFiles() const {
    std::vector<std::string> names;
    std::error_code ignored;
    // The error_code overload yields an empty range instead of throwing when the pelvane directory
    // does not exist yet; entry order is unspecified, which is harmless as the tests expect at
    // most one name.
    for (const auto& entry : std::filesystem::directory_iterator(dataDir / "pelvane", ignored))
      names.push_back(entry.path().filename().string());
    return names;
  }

  std::filesystem::path dataDir;
};

// 588 falls back to the text other, 590 has a sheet topic but no tool-bar topic, and a button
// asked for on the style that lacks it gets 17050.
TEST(SheetRules, ToolTipsAndHelpTopicsByCommand) {
  EXPECT_EQ(toolTipText(581), "Start Scan");
  EXPECT_EQ(toolTipText(583), "Preview Image");
  EXPECT_EQ(toolTipText(586), "Get Color Value");
  EXPECT_EQ(toolTipText(587), "Swap Unit");
  EXPECT_EQ(toolTipText(588), "other");

  EXPECT_EQ(toolBarHelpTopic(583), 16094u);
  EXPECT_EQ(toolBarHelpTopic(585), 16090u);
  EXPECT_EQ(toolBarHelpTopic(590), std::nullopt);

  EXPECT_EQ(sheetHelpTopic(SheetStyle::DalvPro, 1061), 19068u);
  EXPECT_EQ(sheetHelpTopic(SheetStyle::PBPro, 1061), 17067u);
  EXPECT_EQ(sheetHelpTopic(SheetStyle::DalvPro, 1092), 17050u) << "Set User Default is not a Quillet button";
  EXPECT_EQ(sheetHelpTopic(SheetStyle::PBPro, 1062), 17050u) << "Save As is not a Larkspire button";
  EXPECT_EQ(sheetHelpTopic(SheetStyle::PBPro, 1092), 16091u);
  EXPECT_EQ(sheetHelpTopic(SheetStyle::DalvPro, 590), 17071u);
  EXPECT_EQ(sheetHelpTopic(SheetStyle::DalvPro, 587), 17050u);
}

// The panel widens the sheet by anchorX*19/30: 367*19/30 = 232, so DalvPro is 367 + 232 + 66 = 665
// wide and PBPro 599; 452 gives 286. The tolerance of 1 below absorbs integer rounding of the 9:14
// shape.
TEST(SheetRules, LayoutsKeepThePanelBesideTheStandardSheet) {
  for (const StandardButtons buttons : {StandardButtons{367, 380, 380, 23}, StandardButtons{452, 420, 420, 27}}) {
    const PreviewPanel panel = previewPanelFor(buttons);
    EXPECT_EQ(panel.extension, buttons.anchorX * 19 / 30);
    EXPECT_NEAR(panel.previewHeight, panel.previewWidth * 14 / 9, 1) << "the bed's 9:14 shape";

    const DalvProLayout d = layOutDalvPro(buttons);
    EXPECT_EQ(d.width, buttons.anchorX + panel.extension + 66);
    EXPECT_EQ(d.preview, (Rect{buttons.anchorX + 31, 33, panel.previewWidth, panel.previewHeight}));
    EXPECT_EQ(d.cancel.x + d.cancel.width, d.width - 14) << "Cancel ends 14 pixels before the right edge";
    EXPECT_LT(d.load.x + d.load.width, d.ok.x);
    EXPECT_EQ(d.scanToolBar.x, d.panelFrame.x + d.panelFrame.width + 6);
    EXPECT_EQ(d.infoFrame.y, d.panelFrame.y + d.panelFrame.height + 4);
    EXPECT_EQ(d.title.y + d.title.height, d.separator.y) << "the title sits on the separator";

    const PBProLayout p = layOutPBPro(buttons);
    EXPECT_EQ(p.width, buttons.anchorX + panel.extension);
    EXPECT_EQ(p.ok.y, buttons.okTop);
    EXPECT_EQ(p.logoHeight, p.panelFrame.y) << "the logo area ends where the panel starts";
    EXPECT_EQ(p.toolFrame.y + p.toolFrame.height, buttons.okTop - 12) << "tool bar frame ends above OK";
    EXPECT_GT(p.toolBar.x, p.toolFrame.x);
    EXPECT_LT(p.toolBar.x + p.toolBar.width, p.toolFrame.x + p.toolFrame.width) << "the bar stands in its frame";
  }
}

// The standard sheet's buttons once its page area grew by `shortfall`.
StandardButtons grownBy(StandardButtons buttons, int shortfall) {
  // Only anchorY and okTop move; anchorX, on which the sheet width depends, is kept.
  buttons.anchorY += shortfall;
  buttons.okTop += shortfall;
  return buttons;
}

// The PBPro shortfall must be just enough: grown by it, the panel starts at or below the 44-pixel
// logo area, and when it is positive one pixel less leaves the panel at 43, so no smaller value
// works. DalvPro is given a logo height of 0.
TEST(SheetRules, PageAreaGrowsUntilThePanelStaysInsideTheSheet) {
  constexpr int kLogoHeight = 44;
  // From the narrow placeholder pages to pages wider than any built.
  for (const int anchorX : {367, 452, 600, 760}) {
    const StandardButtons buttons{anchorX, 380, 380, 23};
    const int larkspire = pageAreaShortfall(SheetStyle::PBPro, buttons, kLogoHeight);
    const PBProLayout p = layOutPBPro(grownBy(buttons, larkspire));
    EXPECT_GE(p.panelFrame.y, kLogoHeight) << anchorX << ": the panel starts below the logo area";
    EXPECT_GE(p.unitButton.y, 0) << anchorX;
    EXPECT_EQ(p.logoHeight, p.panelFrame.y) << anchorX;
    EXPECT_LE(p.toolFrame.y + p.toolFrame.height, p.ok.y) << anchorX;
    EXPECT_LE(p.ok.y + p.ok.height, p.height) << anchorX;
    if (larkspire > 0) {
      EXPECT_EQ(layOutPBPro(grownBy(buttons, larkspire - 1)).panelFrame.y, kLogoHeight - 1)
          << anchorX << ": the page area grows no more than needed";
    }

    const int quillet = pageAreaShortfall(SheetStyle::DalvPro, buttons, 0);
    const DalvProLayout d = layOutDalvPro(grownBy(buttons, quillet));
    EXPECT_LT(d.infoFrame.y + d.infoFrame.height, d.ok.y) << anchorX << ": the information panel ends above OK";
    EXPECT_LT(d.modeToolBar.y + d.modeToolBar.height, d.ok.y) << anchorX;
    EXPECT_LE(d.cancel.y + d.cancel.height, d.height) << anchorX;
  }
  // With a 40-pixel logo the 367-wide placeholder needs no growth; 600-wide pages need some even
  // without a logo.
  EXPECT_EQ(pageAreaShortfall(SheetStyle::PBPro, {367, 380, 380, 23}, 40), 0) << "placeholder pages fit";
  EXPECT_GT(pageAreaShortfall(SheetStyle::PBPro, {600, 380, 380, 23}, 0), 0) << "wide pages need more than fits";
  EXPECT_EQ(pageAreaShortfall(SheetStyle::DalvPro, {367, 380, 380, 23}, 0), 0);
}

// The first three arguments act as the area's left, width and height, the last two as the logo's
// size: 150x44 centres at 400 + (260-150)/2 = 455 and (100-44)/2 = 28; in a 30-high area it is
// scaled to 26 high, and 150*26/44 truncates to 88; an area under half its width, or only half its
// height, gets none.
TEST(SheetRules, LogoIsCentredScaledOrLeftOut) {
  EXPECT_EQ(logoPlacement(400, 260, 100, 150, 44), (Rect{455, 28, 150, 44}));
  EXPECT_EQ(logoPlacement(400, 260, 30, 150, 44), (Rect{400 + (260 - 88) / 2, 4, 88, 26})) << "scaled to the height";
  EXPECT_EQ(logoPlacement(400, 70, 100, 150, 44), std::nullopt) << "area less than half the logo's width";
  EXPECT_EQ(logoPlacement(400, 260, 22, 150, 44), std::nullopt) << "area exactly half the logo's height";
}

// The number comes back only while the settings still match that recommendation, else 0; 0 stays
// 0, and 3 does not match black-and-white at 100.
TEST_F(SheetsTest, RecommendationCountsOnlyWhileItsSettingsHold) {
  ScanSettings s{};
  s.scanMode = kModeBlackWhite, s.resolution = 100, s.compress = 0, s.scanSize = 1, s.deskew = 0;
  EXPECT_EQ(recommendationInForce(1, s, true), 1);
  EXPECT_EQ(recommendationInForce(0, s, true), 0);
  EXPECT_EQ(recommendationInForce(3, s, true), 0);
  s.resolution = 150;
  EXPECT_EQ(recommendationInForce(1, s, true), 0) << "resolution changed afterwards";

  ScanSettings photo{};
  photo.scanMode = kModeTrueColour, photo.resolution = 100, photo.compress = 1, photo.scanSize = 7;
  EXPECT_EQ(recommendationInForce(2, photo, true), 2);
  // The third argument changes what the photo recommendation accepts: true-colour at 100 counts
  // only with it set, gray at 200 counts with it cleared.
  EXPECT_EQ(recommendationInForce(2, photo, false), 0);
  photo.scanMode = kModeGray, photo.resolution = 200;
  EXPECT_EQ(recommendationInForce(2, photo, false), 2) << "a gray scanner's photo settings";

  ScanSettings card{};
  card.scanMode = kModeGray, card.resolution = 300, card.scanSize = 6, card.deskew = 1;
  EXPECT_EQ(recommendationInForce(4, card, false), 0) << "deskew on";
  card.deskew = 0;
  EXPECT_EQ(recommendationInForce(4, card, false), 4);

  // Checked empty first so the coding error can only come from the unknown number 5, which also
  // yields 0.
  EXPECT_TRUE(ui->messages.empty());
  EXPECT_EQ(recommendationInForce(5, card, false), 0);
  EXPECT_TRUE(ui->showed("coding error # 9606211451"));

  // 1 maps to 501, or 1001 with the flag set, and 0 to 500.
  EXPECT_EQ(endCodeOf(1, false), 501);
  EXPECT_EQ(endCodeOf(1, true), 1001);
  EXPECT_EQ(endCodeOf(0, false), 500);
}

// The preview is gray over the full width 0 to 850 with neutral tones, at 150 for PBPro and 50 for
// DalvPro. The bottom follows the slider with a floor of 100: PBPro gives 50*slider (3 gives 150,
// 28 gives 1400), DalvPro 50*(slider-1) (4 gives 150, 28 gives 1350).
TEST_F(SheetsTest, PreviewRecordScansTheBedWidthAsLongAsTheSliderAsks) {
  ScanSettings current{};
  current.scanMode = kModeTrueColour, current.resolution = 300, current.paperSource = 2, current.paperType = 3;
  // Non-default values show which fields the preview resets (mode, resolution, inversion, tone)
  // and which it keeps (paper source and type, exposure time).
  current.exposureTime = 9, current.inversion = 1, current.tone[0].bright = 40;
  struct Case {
    SheetStyle style;
    int slider;
    int bottom;
  } cases[] = {
      {SheetStyle::DalvPro, 0, 100},    {SheetStyle::DalvPro, 3, 100},   {SheetStyle::DalvPro, 4, 150},
      {SheetStyle::DalvPro, 22, 1050},  {SheetStyle::DalvPro, 28, 1350}, {SheetStyle::PBPro, 0, 100},
      {SheetStyle::PBPro, 2, 100},      {SheetStyle::PBPro, 3, 150},     {SheetStyle::PBPro, 22, 1100},
      {SheetStyle::PBPro, 28, 1400},
  };
  for (const Case& c : cases) {
    const ScanSettings s = previewScanSettings(c.style, c.slider, current);
    EXPECT_EQ(s.bottom, c.bottom) << static_cast<int>(c.style) << " at " << c.slider;
    EXPECT_EQ(s.resolution, c.style == SheetStyle::PBPro ? 150 : 50);
    EXPECT_EQ(s.scanMode, kModeGray);
    EXPECT_EQ(s.top, 0);
    EXPECT_EQ(s.left, 0);
    EXPECT_EQ(s.right, 850);
    EXPECT_EQ(s.threshold, 128);
    EXPECT_EQ(s.inversion, 0);
    for (const ChannelTone& tone : s.tone) {
      EXPECT_EQ(tone.bright, 0);
      EXPECT_EQ(tone.gamma, 10);
      EXPECT_EQ(tone.highlight, 255);
    }
    EXPECT_EQ(s.paperSource, 2);
    EXPECT_EQ(s.paperType, 3);
    EXPECT_EQ(s.exposureTime, 9);
  }
  EXPECT_EQ(previewChunkedFlag(SheetStyle::DalvPro), 0);
  EXPECT_EQ(previewChunkedFlag(SheetStyle::PBPro), 2);
}

// An answer of 1 is success; 0, -1 and -2 map to not connected, port busy and scanner error, and
// any other answer such as 3 is a scanner error that also shows a coding error. Checking the
// message absent first ties it to 3.
TEST_F(SheetsTest, JobAnswersAndFreeSpaceTexts) {
  EXPECT_EQ(previewJobFailure(1), std::nullopt);
  EXPECT_EQ(previewJobFailure(0), SR_NOT_CONNECTED);
  EXPECT_EQ(previewJobFailure(-1), SR_PORT_BUSY);
  EXPECT_EQ(previewJobFailure(-2), SR_SCANNER_ERROR);
  EXPECT_FALSE(ui->showed("coding error 96111302"));
  EXPECT_EQ(previewJobFailure(3), SR_SCANNER_ERROR);
  EXPECT_TRUE(ui->showed("coding error 96111302"));

  // 999,999 and 0 show xxxxx in place of the count; larger values are bytes divided by 1,000,000
  // and truncated, so 2,999,999 gives 2 and 40,000,000,000 gives 40000.
  EXPECT_EQ(freeDiskSpaceText(999'999), "Free Disk Space: xxxxx MB");
  EXPECT_EQ(freeDiskSpaceText(0), "Free Disk Space: xxxxx MB");
  EXPECT_EQ(freeDiskSpaceText(2'999'999), "Free Disk Space: 2 MB");
  EXPECT_EQ(freeDiskSpaceText(40'000'000'000ULL), "Free Disk Space: 40000 MB");
}

// A scripted scan of a 425x525 page leaves only preview.bmp and opens and closes one job. Its size
// is the 8-bit BMP's 1078 bytes of headers and 256-entry palette plus 525 rows, each padded from
// 425 to the next multiple of four, 428.
TEST_F(SheetsTest, PreviewScanReplacesThePreviewFileAndLeavesNoTemporary) {
  ASSERT_EQ(initWith("fake_a.so"), 1);
  FakeDriverControl& driver = fake("fake_a.so");
  driver.pageWidth = 425;
  driver.pageHeight = 525;
  const short blocks[] = {524, 1};
  driver.script(blocks, 2);

  EXPECT_EQ(sheet::runPreviewScan(SheetStyle::DalvPro, nullptr, kSliderStart), SR_OK);
  EXPECT_EQ(dataFiles(), std::vector<std::string>{"preview.bmp"});
  EXPECT_EQ(sheet::previewFile(), dataDir / "pelvane" / "preview.bmp");
  EXPECT_EQ(std::filesystem::file_size(sheet::previewFile()), 1078u + 428u * 525u) << "8-bit, 425 wide, 525 lines";
  EXPECT_EQ(driver.count(FakeEntry::StartScan), 1);
  EXPECT_EQ(driver.count(FakeEntry::EndScan), 1);
  EXPECT_TRUE(ui->messages.empty());
  EXPECT_EQ(ui->waitCursorDepth, 0);
}

// A failure keeps an existing preview.bmp: StartScan answering 0 gives SR_NOT_CONNECTED with
// EndScan still called and one warning captioned Quillet even on the PBPro style; a scripted jam
// then gives SR_PAPER_JAM, runs the paper-jam handling once and adds a second message.
TEST_F(SheetsTest, FailedPreviewKeepsTheOldPictureAndSaysWhy) {
  ASSERT_EQ(initWith("fake_a.so"), 1);
  std::filesystem::create_directories(dataDir / "pelvane");
  // The temporary stream closes at the end of the statement, so the old content is on disk before
  // any scan.
  std::ofstream(sheet::previewFile()) << "old";
  FakeDriverControl& driver = fake("fake_a.so");

  driver.startScan = 0;
  EXPECT_EQ(sheet::runPreviewScan(SheetStyle::PBPro, nullptr, kSliderStart), SR_NOT_CONNECTED);
  EXPECT_EQ(driver.count(FakeEntry::EndScan), 1) << "the job is closed even when it did not open";
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_EQ(ui->messages[0].caption, "Quillet");
  EXPECT_EQ(ui->messages[0].icon, platform::MessageIcon::Warning);

  driver.startScan = 1;
  driver.pageWidth = 1275;
  driver.pageHeight = 1650;
  const short jam[] = {-6};
  driver.script(jam, 1);
  EXPECT_EQ(sheet::runPreviewScan(SheetStyle::PBPro, nullptr, kSliderStart), SR_PAPER_JAM);
  EXPECT_EQ(driver.count(FakeEntry::ProcessPaperJam), 1);
  EXPECT_EQ(ui->messages.size(), 2u);
  EXPECT_EQ(dataFiles(), std::vector<std::string>{"preview.bmp"}) << "no temporary is left behind";
  std::ifstream in(sheet::previewFile());
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "old");
}

}  // namespace
}  // namespace pelvane
