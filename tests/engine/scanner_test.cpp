// Paper-size presets, the area rule and the string table.

#include "resources/strings.h"
#include "engine_fixture.h"

namespace {

using pelvane::kPaperSizePresets;

// For each preset, setting it by number stores that number and MatchScanSize finds it again.
// Moving top to 5 must then match nothing, because every preset has top 0. No message may be shown
// along the way.
TEST_F(EngineTest, EveryPresetMatchesItselfOnlyWithTopZero) {
  for (const auto& preset : kPaperSizePresets) {
    app().SetScanSize(preset.number);
    EXPECT_EQ(app().settings.scanSize, preset.number);
    EXPECT_EQ(app().MatchScanSize(), preset.number);
    app().settings.top = 5;
    EXPECT_EQ(app().MatchScanSize(), 0) << preset.menuText;
  }
  EXPECT_TRUE(ui->messages.empty());
}

TEST_F(EngineTest, PresetAreasAreCentredOnTheLetterWidth) {
  for (const auto& preset : kPaperSizePresets) {
    EXPECT_EQ(preset.left + preset.right, 850) << preset.menuText;
    EXPECT_EQ(preset.top, 0) << preset.menuText;
  }
}

// Preset 3 is set first so the area is a known preset. Each bad number is still stored in
// scanSize, but the area stays that of preset 3 and a message is shown.
TEST_F(EngineTest, BadPresetNumberKeepsTheAreaButStoresTheNumber) {
  app().SetScanSize(3);
  for (int bad : {9, 0, -1}) {
    app().SetScanSize(bad);
    EXPECT_EQ(app().settings.scanSize, bad);
    EXPECT_EQ(app().MatchScanSize(), 3);
    EXPECT_TRUE(ui->showed("pelvane::scanner 9607030837"));
  }
}

TEST_F(EngineTest, AreaOffAnyPresetMatchesNone) {
  app().SetScanSize(1);
  // One hundredth short of the right edge of 850 is enough to match no preset.
  app().settings.right = 849;
  EXPECT_EQ(app().MatchScanSize(), 0);
}

// Pixels are (right − left) × resolution / 100 in integer arithmetic: 850 × 300 / 100 = 2550 and
// 1100 × 300 / 100 = 3300.
TEST(ScanSettingsArea, PixelsTruncate) {
  pelvane::ScanSettings s{};
  s.resolution = 300;
  s.right = 850;
  s.bottom = 1100;
  EXPECT_EQ(pelvane::areaWidthPixels(s), 2550);
  EXPECT_EQ(pelvane::areaHeightLines(s), 3300);
  s.resolution = 75;
  s.left = 1;
  EXPECT_EQ(pelvane::areaWidthPixels(s), 636);  // 849 * 75 / 100 = 636.75
}

TEST(StringTable, FindsEntriesByNumber) {
  EXPECT_EQ(pelvane::loadString(2336), "Untitle");
  EXPECT_EQ(pelvane::loadString(1200), "A_bright");
  EXPECT_EQ(pelvane::loadString(1254), "Scan Page");
  EXPECT_EQ(pelvane::loadString(1220), "");
  EXPECT_EQ(pelvane::loadString(0), "");
}

}  // namespace
