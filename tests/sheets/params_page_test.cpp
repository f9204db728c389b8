/*
 * Checks ParamsModel, the settings page model that reads and writes app.settings through the stub
 * driver table set up by PageTest. The tests cover how the resolution list follows the driver's
 * maximum, how typed or chosen resolutions are limited or refused, and how ShowSettings and
 * StoreSettings carry the control values. They also cover the mode radios, scan-area items,
 * recommendation presets with reset, the advanced values and the help table. Redraws the page asks
 * for are logged through recordRedraws and compared as integer kinds.
 */
#include "sheets/params_page.h"

#include "page_fixture.h"

namespace pelvane {
namespace {

using Params = PageTest;

TEST_F(Params, ResolutionListFollowsTheDriversMaximum) {
  struct Case {
    short reported;
    int maxRes;
    std::vector<int> list;
  };
  // Reported 100 and 0 both give a maximum of 200 in these cases. 800 is not in the fixed list, so
  // it ends the list where 1200 would stand, and 32000 follows 12000 as the last entry.
  const Case cases[] = {
      {1200, 1200, {50, 100, 150, 200, 300, 400, 600, 1200}},
      {800, 800, {50, 100, 150, 200, 300, 400, 600, 800}},
      {100, 200, {50, 100, 150, 200}},
      {0, 200, {50, 100, 150, 200}},
      {32000, 32000, {50, 100, 150, 200, 300, 400, 600, 1200, 2400, 4800, 9600, 12000, 32000}},
  };
  for (const Case& c : cases) {
    stub().maxResolution = c.reported;
    ParamsModel page(app.settings, app.driver, {});
    EXPECT_EQ(page.maxResolution(), c.maxRes) << c.reported;
    EXPECT_EQ(page.resolutionList(), c.list) << c.reported;
  }
}

TEST_F(Params, TypedResolutionIsLimitedOrRefused) {
  stub().maxResolution = 1200;
  struct Case {
    const char* typed;
    std::optional<std::string> shown;  // nothing: refused with a beep
    std::int16_t resolution;
  };
  // With the driver's limit at 1200, 30 is raised to 50, and both 5000 and a number too long for
  // an int16 are lowered to 1200. Surrounding spaces are dropped. Zero, negatives, letters, a
  // trailing unit and empty text are refused and leave the resolution at 100.
  const Case cases[] = {
      {"30", "50", 50},     {"5000", "1200", 1200}, {"300", "300", 300}, {" 75 ", "75", 75},
      {"0", {}, 100},       {"-20", {}, 100},       {"abc", {}, 100},    {"12dpi", {}, 100},
      {"", {}, 100},        {"99999999999", "1200", 1200},
  };
  for (const Case& c : cases) {
    app.settings.resolution = 100;
    redraws.clear();
    ParamsModel page(app.settings, app.driver, recordRedraws());
    EXPECT_EQ(page.resolutionTyped(c.typed), c.shown) << c.typed;
    EXPECT_EQ(app.settings.resolution, c.resolution) << c.typed;
    // Only an accepted value asks for redraw kind 2; a refusal asks for no redraw at all.
    EXPECT_EQ(redraws, c.shown ? std::vector<int>{2} : std::vector<int>{}) << c.typed;
  }
}

TEST_F(Params, ResolutionItemTakesTheFixedListEntryUnderTheLimit) {
  stub().maxResolution = 800;
  ParamsModel page(app.settings, app.driver, recordRedraws());
  // Items count from 0 in the list 50, 100, 150, 200, 300, so item 4 picks 300.
  page.chooseResolutionItem(4);
  EXPECT_EQ(app.settings.resolution, 300);
  page.chooseResolutionItem(7);  // the extra item 800 stands where 1200 is in the fixed list
  EXPECT_EQ(app.settings.resolution, 800);
  // Index 12 is past the eight items a maximum of 800 gives, and -1 is before them; both are
  // ignored, leaving 800 and adding no redraw.
  page.chooseResolutionItem(12);
  page.chooseResolutionItem(-1);
  EXPECT_EQ(app.settings.resolution, 800);
  EXPECT_EQ(redraws, (std::vector<int>{2, 2}));
}

TEST_F(Params, ShowAndStoreCarryEveryControl) {
  app.settings.scanMode = kModeHalftone;
  app.settings.resolution = 150;
  app.settings.scanPage = 0;
  app.settings.compress = 1;
  ParamsModel page(app.settings, app.driver, recordRedraws());
  ParamsControls controls = page.ShowSettings();
  EXPECT_EQ(controls.checkedMode, params_id::kHalftone);
  EXPECT_EQ(controls.resolutionText, "150");
  EXPECT_FALSE(controls.multipleScan);
  EXPECT_TRUE(controls.compress);
  EXPECT_FALSE(controls.trimEdge || controls.deskew);
  // ShowSettings asks for redraw kind 5 once.
  EXPECT_EQ(redraws, std::vector<int>{5});

  // The fields are mode, resolution text, multiple scan, compress, trim edge and deskew. "9000" is
  // stored as 600, the stub's default maximum, and multiple scan true stores scanPage 1.
  controls = {params_id::kTrueColour, "9000", true, false, true, true};
  page.StoreSettings(controls);
  EXPECT_EQ(app.settings.scanMode, kModeTrueColour);
  EXPECT_EQ(app.settings.resolution, 600);
  EXPECT_EQ(app.settings.scanPage, 1);
  EXPECT_EQ(app.settings.compress, 0);
  EXPECT_EQ(app.settings.trimEdge, 1);
  EXPECT_EQ(app.settings.deskew, 1);

  // Mode 0 checks no radio and the text is not a number. The page shows an error and keeps both
  // mode and resolution, yet multiple scan false still stores scanPage 0.
  controls = {0, "not a number", false, false, false, false};
  page.StoreSettings(controls);
  EXPECT_TRUE(ui->showed("coding error #9606172730"));
  EXPECT_EQ(app.settings.scanMode, kModeTrueColour) << "no checked radio leaves the mode";
  EXPECT_EQ(app.settings.resolution, 600);
  EXPECT_EQ(app.settings.scanPage, 0);
}

TEST_F(Params, ModeRadiosAndScanAreaChangeTheSettingsAtOnce) {
  ParamsModel page(app.settings, app.driver, recordRedraws());
  // Radio ids map to modes out of order: 1133 gives mode 1 and 1131 gives mode 2. Each choice asks
  // for redraw kind 1.
  const std::pair<int, int> modes[] = {{1131, 2}, {1132, 3}, {1133, 1}, {1134, 4}};
  for (auto [radio, mode] : modes) {
    page.chooseMode(radio);
    EXPECT_EQ(app.settings.scanMode, mode) << radio;
  }
  // Item 0, User Defined, keeps the Letter area from SetUp and asks for no redraw. Item 6 sets
  // scanSize 6 with its own edges and asks for redraw kind 6.
  page.chooseScanArea(0);
  EXPECT_EQ(app.settings.scanSize, kLetterPreset) << "User Defined leaves the area";
  EXPECT_EQ(app.settings.right, 850);
  page.chooseScanArea(6);
  EXPECT_EQ(app.settings.scanSize, 6);
  EXPECT_EQ(app.settings.left, 230);
  EXPECT_EQ(app.settings.bottom, 220);
  EXPECT_EQ(page.scanAreaItem(), 6);
  EXPECT_EQ(redraws, (std::vector<int>{1, 1, 1, 1, 6}));

  const std::vector<std::string> items = ParamsModel::scanAreaItems();
  ASSERT_EQ(items.size(), 9u);
  EXPECT_EQ(items[0], "User Defined");
  EXPECT_EQ(items[1], "Letter 8.5 x 11.0 inch ");
  EXPECT_EQ(items[8], "Notepad(2) 4.0 x 5.0 inch");
}

TEST_F(Params, RecommendationsApplyTheirPresetAndResetForgetsIt) {
  struct Case {
    int index;
    int colour;
    std::int16_t mode, resolution, compress, scanSize, left, right;
  };
  // Each recommendation index i leaves chosenPreset at i + 1. Indexes 1 and 3 depend on the colour
  // answer: with colour they take mode 4, without it mode 1. Index 1 in its gray form also uses
  // 200 dpi instead of 100.
  const Case cases[] = {
      {0, 1, 2, 100, 0, 1, 0, 850},   {1, 1, 4, 100, 1, 7, 175, 675}, {1, 0, 1, 200, 1, 7, 175, 675},
      {2, 0, 2, 300, 0, 1, 0, 850},   {3, 1, 4, 300, 0, 6, 230, 620}, {3, 0, 1, 300, 0, 6, 230, 620},
  };
  for (const Case& c : cases) {
    stub().colour = c.colour;
    app.settings.deskew = 1;
    app.settings.trimEdge = 1;
    app.settings.tone[0].bright = 40;
    redraws.clear();
    ParamsModel page(app.settings, app.driver, recordRedraws());
    const ParamsControls controls = page.applyRecommendation(c.index);
    const ScanSettings& s = app.settings;
    EXPECT_EQ(page.chosenPreset, c.index + 1);
    EXPECT_EQ(std::tuple(s.scanMode, s.resolution, s.compress, s.scanSize, s.left, s.right),
              std::tuple(c.mode, c.resolution, c.compress, c.scanSize, c.left, c.right))
        << c.index << " colour " << c.colour;
    // Every preset in these cases clears deskew, while trimEdge and the tones keep the values set
    // above.
    EXPECT_EQ(s.deskew, 0);
    EXPECT_EQ(s.trimEdge, 1) << "a preset changes only its own fields";
    EXPECT_EQ(s.tone[0].bright, 40);
    EXPECT_EQ(controls.resolutionText, std::to_string(c.resolution));
    EXPECT_FALSE(controls.deskew);
    EXPECT_EQ(redraws, std::vector<int>{5});

    app.settings.threshold = 77;
    app.settings.exposureTime = 9;
    // Reset writes fixed values for mode, resolution, the image options, scan page, halftone,
    // threshold and exposure, and sets chosenPreset back to 0. It leaves the scan size and the
    // tones alone.
    page.resetParameters();
    EXPECT_EQ(page.chosenPreset, 0);
    EXPECT_EQ(std::tuple(s.scanMode, s.resolution, s.deskew, s.trimEdge, s.compress, s.scanPage, s.halftone,
                         s.threshold, s.exposureTime),
              std::tuple(2, 100, 0, 0, 0, 1, 1, 128, 0));
    EXPECT_EQ(s.scanSize, c.scanSize) << "Reset keeps the area";
    EXPECT_EQ(s.tone[0].bright, 40) << "Reset keeps the tones";
  }
}

TEST_F(Params, AdvancedValuesGoOutAndComeBack) {
  app.settings.qualityScan = 1;
  app.settings.threshold = 90;
  app.settings.halftone = 2;
  app.settings.paperType = 0;
  app.settings.paperSource = 3;
  app.settings.exposureTime = 40;
  ParamsModel page(app.settings, app.driver, {});
  // Fields in order: qualityScan, threshold, halftone, paperType, paperSource, exposureTime.
  EXPECT_EQ(page.advancedValues(), (AdvancedValues{1, 90, 2, 0, 3, 40}));
  page.takeAdvancedValues({0, 12, 3, 1, 1, 200});
  EXPECT_EQ(page.advancedValues(), (AdvancedValues{0, 12, 3, 1, 1, 200}));
}

TEST_F(Params, HelpTopicsOfTheControls) {
  // Each tuple is a control id, its help topic and whether it shows as a pop-up; 1068 is the only
  // case here without a pop-up.
  const std::tuple<int, std::uint32_t, bool> cases[] = {
      {1010, 19065, true}, {1099, 17052, true}, {1067, 17053, true},
      {1068, 78010, false}, {1134, 17051, true}, {1097, 17051, true},
  };
  for (auto [control, topic, popup] : cases) {
    const auto entry = findHelp(ParamsModel::helpTable(), control);
    ASSERT_TRUE(entry) << control;
    EXPECT_EQ(entry->topic, topic) << control;
    EXPECT_EQ(entry->popup, popup) << control;
  }
  // A control that is not in the table gives an empty result.
  EXPECT_FALSE(findHelp(ParamsModel::helpTable(), 1185));
}

}  // namespace
}  // namespace pelvane
