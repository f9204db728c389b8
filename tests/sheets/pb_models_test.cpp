// The rules of the Larkspire sheet's Setup and Advanced pages, against a small
// scriptable driver table.

#include <cstring>

#include "sheets/pb_advanced_model.h"
#include "sheets/pb_params_model.h"
#include "resources/strings.h"
#include "engine_fixture.h"

namespace {

using pelvane::HelpEntry;
using pelvane::PBAdvancedModel;
using pelvane::PBParamsModel;
using pelvane::ScanApp;

// What the scripted driver answers.
struct ScriptedDriver {
  // Answer for kCapabilityTrueColour; scriptedCapability answers 0 for any other capability
  // number.
  int colour = 1;
  // The default of 1200 lies above the 950 cap that the colour-limit tests expect for large
  // papers.
  short maxResolution = 1200;
  short patternCount = 3;
  const char* patternNames = "8x8 Diagonal\0" "8x8 Speckle\0" "4x4 Diagonal";
  std::size_t patternNamesSize = 38;  // the three names, each with its terminator
};
// One script for the whole binary. SetUp assigns its defaults before each test, and a test edits
// it before building a page.
ScriptedDriver script;

int scriptedCapability(int number) { return number == pelvane::kCapabilityTrueColour ? script.colour : 0; }
int scriptedResolutionInfo(short* max, short* min, short* step) {
  *max = script.maxResolution;
  *min = 50;
  *step = 1;
  return 1;
}
// Copies exactly patternNamesSize bytes, so a case can hand over names without a final terminator,
// or a count that does not match the names. The entry returns null whatever it copies.
void* scriptedPatterns(char* names, short* count) {
  *count = script.patternCount;
  std::memcpy(names, script.patternNames, script.patternNamesSize);
  return nullptr;
}

class PBPageTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The script is reset before the three driver entries are pointed at it. Only these three
    // entries are replaced; the rest of scanApp.driver stays as ScanApp and EngineTest leave it.
    script = {};
    scanApp.driver.isCapableOf = scriptedCapability;
    scanApp.driver.resolutionInfo = scriptedResolutionInfo;
    scanApp.driver.getHalftonePattern = scriptedPatterns;
  }

  // Writes mode and resolution directly, then lets SetScanSize set scanSize and the area edges for
  // the paper size, as if the user had chosen them earlier.
  void set(int mode, int resolution, int paperSize) {
    scanApp.settings.scanMode = static_cast<std::int16_t>(mode);
    scanApp.settings.resolution = static_cast<std::int16_t>(resolution);
    scanApp.SetScanSize(paperSize);
  }

  ScanApp scanApp;
};

// ---------------------------------------------------------------------------
// Setup page

TEST_F(PBPageTest, SetupPresetFollowsModeResolutionAndPaperSize) {
  struct Case {
    int mode, resolution, paperSize, top;
    int preset;
  };
  // Each preset is one mode, resolution and paper size. Mode 1 is gray, 2 black and white, 3
  // halftone and 4 colour. Pictures and Business Cards each have a colour and a gray form;
  // Pictures is 100 dpi in colour but 200 in gray. A case that differs in any one of these, or
  // whose top edge has moved off the paper size, gives kNoPreset.
  const Case cases[] = {
      {2, 100, 1, 0, PBParamsModel::kDraftScan},
      {4, 100, 7, 0, PBParamsModel::kPictures},
      {1, 200, 7, 0, PBParamsModel::kPictures},
      {2, 300, 1, 0, PBParamsModel::kDocuments},
      {4, 300, 6, 0, PBParamsModel::kBusinessCards},
      {1, 300, 6, 0, PBParamsModel::kBusinessCards},
      {3, 100, 1, 0, PBParamsModel::kNoPreset},  // halftone is never a preset
      {1, 100, 7, 0, PBParamsModel::kNoPreset},
      {4, 200, 7, 0, PBParamsModel::kNoPreset},
      {2, 300, 6, 0, PBParamsModel::kNoPreset},
      {2, 100, 2, 0, PBParamsModel::kNoPreset},
      {2, 100, 1, 5, PBParamsModel::kNoPreset},  // an area off the paper size
  };
  for (const Case& c : cases) {
    set(c.mode, c.resolution, c.paperSize);
    scanApp.settings.top = static_cast<std::int16_t>(c.top);
    scanApp.settings.compress = 1;  // takes no part
    EXPECT_EQ(PBParamsModel::detectPreset(scanApp.settings), c.preset)
        << c.mode << " " << c.resolution << " " << c.paperSize << " " << c.top;
  }
}

TEST_F(PBPageTest, SetupShowsModeButtonDescriptionAndPicture) {
  struct Case {
    int mode, resolution, paperSize;
    bool colour;
    int description;
  };
  // Descriptions 2275, 2276, 2274 and 2277 go with draft, pictures, documents and cards. The two
  // settings that match no preset, halftone at 150 and colour at 600, both show 2328. The colour
  // check and the colour picture follow mode 4 only.
  const Case cases[] = {
      {2, 100, 1, false, 2275},
      {1, 200, 7, false, 2276},
      {2, 300, 1, false, 2274},
      {4, 300, 6, true, 2277},
      {3, 150, 1, false, 2328},
      {4, 600, 1, true, 2328},
  };
  for (const Case& c : cases) {
    set(c.mode, c.resolution, c.paperSize);
    PBParamsModel page(scanApp.settings, scanApp.driver);
    page.showSettings();
    EXPECT_EQ(page.colourChecked(), c.colour) << c.mode;
    EXPECT_EQ(page.description(), pelvane::loadString(c.description)) << c.mode << " " << c.resolution;
    EXPECT_EQ(page.picture(), c.colour ? PBParamsModel::kColourPicture : PBParamsModel::kGrayPicture);
  }
  // Makes sure the no-preset text loads at all, so the comparisons with it above cannot pass on
  // two empty strings.
  EXPECT_FALSE(pelvane::loadString(2328).empty());
}

TEST_F(PBPageTest, SetupWithoutColourTurnsColourToGray) {
  // When the driver lacks colour, showSettings turns a colour mode into gray (mode 1) in the
  // settings themselves and leaves the colour button unchecked.
  for (int colour : {1, 0}) {
    script.colour = colour;
    set(4, 100, 7);
    PBParamsModel page(scanApp.settings, scanApp.driver);
    page.showSettings();
    EXPECT_EQ(page.colourAvailable(), colour != 0);
    EXPECT_EQ(scanApp.settings.scanMode, colour ? 4 : 1);
    EXPECT_EQ(page.colourChecked(), colour != 0);
  }
}

TEST_F(PBPageTest, SetupClicksWriteTheSettings) {
  struct Case {
    const char* name;
    int mode, resolution, paperSize;  // settings when the page became active
    int click;
    int wantMode, wantResolution, wantCompress, wantPaperSize;
    bool wantColour;
    int wantPreset;
  };
  // The black/white button gives gray when the checked preset has a gray form and black and white
  // otherwise, keeping the resolution. The preset stays checked until the page is shown again. The
  // colour button keeps a preset only if it has a colour form. Cards and pictures keep colour when
  // the mode was colour and go gray from any other mode, and only pictures turn compress on. Draft
  // and documents always press black and white.
  const Case cases[] = {
      {"gray keeps the resolution", 4, 100, 7, PBParamsModel::kBlackWhite, 1, 100, 0, 7, false,
       PBParamsModel::kPictures},
      {"black and white for documents", 4, 300, 1, PBParamsModel::kBlackWhite, 2, 300, 0, 1, false,
       PBParamsModel::kNoPreset},
      {"gray for cards", 4, 300, 6, PBParamsModel::kBlackWhite, 1, 300, 0, 6, false,
       PBParamsModel::kBusinessCards},
      {"colour leaves draft, which has no colour form", 2, 100, 1, PBParamsModel::kColour, 4, 100, 0, 1, true,
       PBParamsModel::kNoPreset},
      {"colour keeps cards, which have one", 1, 300, 6, PBParamsModel::kColour, 4, 300, 0, 6, true,
       PBParamsModel::kBusinessCards},
      {"cards in colour", 4, 150, 2, PBParamsModel::kBusinessCards, 4, 300, 0, 6, true,
       PBParamsModel::kBusinessCards},
      {"cards in gray", 2, 150, 2, PBParamsModel::kBusinessCards, 1, 300, 0, 6, false,
       PBParamsModel::kBusinessCards},
      {"pictures in colour", 4, 150, 2, PBParamsModel::kPictures, 4, 100, 1, 7, true, PBParamsModel::kPictures},
      {"pictures in gray", 3, 150, 2, PBParamsModel::kPictures, 1, 200, 1, 7, false, PBParamsModel::kPictures},
      {"draft presses black and white", 4, 150, 2, PBParamsModel::kDraftScan, 2, 100, 0, 1, false,
       PBParamsModel::kDraftScan},
      {"documents press black and white", 4, 150, 2, PBParamsModel::kDocuments, 2, 300, 0, 1, false,
       PBParamsModel::kDocuments},
  };
  for (const Case& c : cases) {
    set(c.mode, c.resolution, c.paperSize);
    scanApp.settings.compress = 0;
    scanApp.settings.deskew = 1;
    scanApp.settings.trimEdge = 1;
    PBParamsModel page(scanApp.settings, scanApp.driver);
    page.showSettings();
    if (c.click == PBParamsModel::kBlackWhite) {
      page.chooseBlackWhite();
    } else if (c.click == PBParamsModel::kColour) {
      page.chooseColour();
    } else {
      page.choosePreset(c.click);
    }
    const pelvane::ScanSettings& s = scanApp.settings;
    EXPECT_EQ(s.scanMode, c.wantMode) << c.name;
    EXPECT_EQ(s.resolution, c.wantResolution) << c.name;
    EXPECT_EQ(s.compress, c.wantCompress) << c.name;
    EXPECT_EQ(s.scanSize, c.wantPaperSize) << c.name;
    // A second check through MatchScanSize, so the area edges must agree with the stored scanSize
    // and not just the number.
    EXPECT_EQ(scanApp.MatchScanSize(), c.wantPaperSize) << c.name;
    EXPECT_EQ(page.colourChecked(), c.wantColour) << c.name;
    EXPECT_EQ(page.checkedPreset(), c.wantPreset) << c.name;
    EXPECT_EQ(s.deskew, 1) << c.name;
    EXPECT_EQ(s.trimEdge, 1) << c.name;
  }
}

TEST_F(PBPageTest, SetupShowsUserDefinedAfterGrayPicturesAtColourResolution) {
  set(4, 100, 7);
  PBParamsModel page(scanApp.settings, scanApp.driver);
  page.showSettings();
  page.chooseBlackWhite();
  EXPECT_EQ(page.description(), pelvane::loadString(2276));  // unchanged until the page is shown again
  // Shown again, gray at 100 dpi on paper size 7 matches no preset, since gray Pictures needs 200;
  // raising the resolution to 200 brings Pictures back.
  page.showSettings();
  EXPECT_EQ(page.checkedPreset(), PBParamsModel::kNoPreset);
  EXPECT_EQ(page.description(), pelvane::loadString(2328));
  scanApp.settings.resolution = 200;
  page.showSettings();
  EXPECT_EQ(page.checkedPreset(), PBParamsModel::kPictures);
}

// Each control's pop-up topic in a page's help table; 0 for a control without one.
void expectTopics(std::span<const HelpEntry> table, std::span<const std::pair<int, std::uint32_t>> topics) {
  for (auto [control, topic] : topics) {
    const std::optional<HelpEntry> entry = pelvane::findHelp(table, control);
    EXPECT_EQ(entry ? entry->topic : 0u, topic) << control;
    // Every entry found in these tables must show a pop-up; a control without an entry passes this
    // check with topic 0.
    EXPECT_TRUE(!entry || entry->popup) << control << " shows a pop-up";
  }
}

TEST_F(PBPageTest, SetupHelpTopics) {
  // 1060 and 1083 have no entry in the Setup table.
  const std::pair<int, std::uint32_t> topics[] = {{1081, 17051}, {1082, 17052}, {1101, 17053}, {1102, 17055},
                                        {1103, 17054}, {1104, 17056}, {1060, 0},     {1083, 0}};
  expectTopics(PBParamsModel::helpTable(), topics);
}

// ---------------------------------------------------------------------------
// Advanced page

std::vector<std::string> texts(const std::vector<PBAdvancedModel::IconItem>& items) {
  std::vector<std::string> result;
  for (const auto& item : items) result.push_back(item.text);
  return result;
}

TEST_F(PBPageTest, AdvancedItemSets) {
  using Texts = std::vector<std::string>;
  // The third argument is the image-options permission, which AdvancedStoresTheImageOptions reads
  // back through imageOptionsEnabled.
  PBAdvancedModel page(scanApp.settings, scanApp.driver, 1);
  const auto modes = page.items(PBAdvancedModel::kListModes);
  EXPECT_EQ(texts(modes), (Texts{"Gray", "Black/White", "Halftone", "Color"}));
  // Mode items use images 0 to 3 in list order; paper sizes all use image 1 and patterns all use
  // image 2.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(modes[i].image, i);
  const auto papers = page.items(PBAdvancedModel::kListPaperSizes);
  EXPECT_EQ(texts(papers),
            (Texts{"Letter", "Legal", "A4", "A5", "B5", "Business-Card", "Notepad(1)", "Notepad(2)"}));
  for (const auto& item : papers) EXPECT_EQ(item.image, 1);
  const auto patterns = page.items(PBAdvancedModel::kListPatterns);
  EXPECT_EQ(texts(patterns), (Texts{"8x8 Diagonal", "8x8 Speckle", "4x4 Diagonal"}));
  for (const auto& item : patterns) EXPECT_EQ(item.image, 2);
  EXPECT_TRUE(ui->messages.empty());

  // List kind 3 lies past the three list kinds, so it gives no items and shows an error message.
  EXPECT_TRUE(page.items(3).empty());
  EXPECT_TRUE(ui->showed("erroce pbadv ReloadColorIcon()"));

  // Without colour from the driver, the mode list drops Color and keeps the other three in the
  // same order.
  script.colour = 0;
  const PBAdvancedModel plainPage(scanApp.settings, scanApp.driver, 1);
  EXPECT_EQ(texts(plainPage.items(PBAdvancedModel::kListModes)), (Texts{"Gray", "Black/White", "Halftone"}));
}

TEST_F(PBPageTest, AdvancedPatternNamesFromTheDriver) {
  struct Case {
    const char* name;
    short count;
    const char* names;
    std::size_t size;
    std::vector<std::string> want;
  };
  std::string full(1024, 'y');
  // A zero or negative count gives no names. A count below the names ignores the rest, and counted
  // names past the copied ones come back empty. A 1024-char name with no terminator fills the
  // buffer and is the only name, even with a count of 2.
  const Case cases[] = {
      {"none", 0, "", 1, {}},
      {"negative count", -2, "a\0b", 4, {}},
      {"one", 1, "Fine\0Extra", 11, {"Fine"}},
      {"count beyond the names", 3, "x", 2, {"x", "", ""}},
      {"a name filling the buffer, no room for more", 2, full.c_str(), 1024, {full}},
  };
  for (const Case& c : cases) {
    script.patternCount = c.count;
    script.patternNames = c.names;
    script.patternNamesSize = c.size;
    PBAdvancedModel page(scanApp.settings, scanApp.driver, 1);
    EXPECT_EQ(page.patternNames(), c.want) << c.name;
  }
  // With no halftone entry in the driver table, the page lists no pattern names.
  scanApp.driver.getHalftonePattern = nullptr;
  EXPECT_TRUE(PBAdvancedModel(scanApp.settings, scanApp.driver, 1).patternNames().empty());
}

// Two columns; the rows share the list's height, so the last of eight paper sizes
// is inside the list.
TEST_F(PBPageTest, AdvancedItemsSitInTwoColumns) {
  struct Case {
    int index, count, width, height, x, y;
  };
  // The cases fit x = 34 + column × width/2 and y = 4 + row × height/rows, where even indexes are
  // column 0 and rows is count/2 rounded up. Index 7 of 8 in 201 × 99 is column 1, row 3: x = 34 +
  // 100 = 134, y = 4 + 3 × 24 = 76.
  const Case cases[] = {{0, 4, 200, 160, 34, 4},   {1, 4, 200, 160, 134, 4},  {2, 4, 200, 160, 34, 84},
                        {3, 4, 200, 160, 134, 84}, {2, 3, 200, 160, 34, 84},  {6, 8, 200, 400, 34, 304},
                        {7, 8, 201, 99, 134, 76}};
  for (const Case& c : cases) {
    const auto at = PBAdvancedModel::itemPosition(c.index, c.count, c.width, c.height);
    EXPECT_EQ(at.x, c.x) << c.index;
    EXPECT_EQ(at.y, c.y) << c.index;
  }
}

TEST_F(PBPageTest, AdvancedSelectionChangesTheShownValue) {
  struct Case {
    const char* name;
    int kind, item;
    int redraw;
    int wantMode, wantPaperSize, wantHalftone;
  };
  // Kind 0 is modes, 1 paper sizes and 2 patterns. A selection equal to the current value returns
  // 0. A new mode asks for kRedrawMode and a new paper size for kRedrawArea. A new pattern sets
  // halftone to item + 1 and asks for no redraw. Paper items count from 0, so item 2 gives paper
  // size 3, A4.
  const Case cases[] = {
      {"same mode", 0, 1, 0, 2, 1, 1},
      {"gray", 0, 0, PBAdvancedModel::kRedrawMode, 1, 1, 1},
      {"colour", 0, 3, PBAdvancedModel::kRedrawMode, 4, 1, 1},
      {"same paper", 1, 0, 0, 2, 1, 1},
      {"A4", 1, 2, PBAdvancedModel::kRedrawArea, 2, 3, 1},
      {"Notepad(2)", 1, 7, PBAdvancedModel::kRedrawArea, 2, 8, 1},
      {"same pattern", 2, 0, 0, 2, 1, 1},
      {"last pattern", 2, 2, 0, 2, 1, 3},
  };
  for (const Case& c : cases) {
    set(2, 300, 1);
    scanApp.settings.halftone = 1;
    PBAdvancedModel page(scanApp.settings, scanApp.driver, 1);
    page.showSettings();
    page.showList(c.kind);
    EXPECT_EQ(page.itemSelected(c.item), c.redraw) << c.name;
    EXPECT_EQ(scanApp.settings.scanMode, c.wantMode) << c.name;
    EXPECT_EQ(scanApp.MatchScanSize(), c.wantPaperSize) << c.name;
    EXPECT_EQ(scanApp.settings.halftone, c.wantHalftone) << c.name;
    EXPECT_EQ(page.selectedItem(), c.item) << c.name;
  }
  // None of these selections shows any message.
  EXPECT_TRUE(ui->messages.empty());
}

TEST_F(PBPageTest, AdvancedListButtonsAndSelection) {
  set(3, 300, 1);
  scanApp.settings.halftone = 2;
  PBAdvancedModel page(scanApp.settings, scanApp.driver, 1);
  page.showList(PBAdvancedModel::kListPatterns);
  // showSettings reports kRedrawPageActive and switches back to the mode list, where halftone
  // (mode 3) is item 2.
  EXPECT_EQ(page.showSettings(), PBAdvancedModel::kRedrawPageActive);
  EXPECT_EQ(page.listKind(), PBAdvancedModel::kListModes);  // back to the modes on every activation
  EXPECT_EQ(page.selectedItem(), 2);
  // Asking for the list already shown returns false; asking for a different one returns true.
  EXPECT_FALSE(page.showList(PBAdvancedModel::kListModes));
  EXPECT_TRUE(page.showList(PBAdvancedModel::kListPaperSizes));
  EXPECT_EQ(page.selectedItem(), 0);
  scanApp.settings.right = 700;  // dragged in the preview
  // Once the area no longer matches a paper size, no item is selected and the box reads User
  // Defined.
  EXPECT_EQ(page.selectedItem(), -1);
  EXPECT_EQ(page.paperText(), "User Defined");
  EXPECT_TRUE(page.showList(PBAdvancedModel::kListPatterns));
  EXPECT_EQ(page.selectedItem(), 1);
  // Halftone 4 lies beyond the three scripted patterns, so nothing is selected and the pattern
  // text is empty.
  scanApp.settings.halftone = 4;
  EXPECT_EQ(page.selectedItem(), -1);
  EXPECT_EQ(page.patternText(), "");
}

TEST_F(PBPageTest, AdvancedBoxTexts) {
  set(4, 300, 1);
  scanApp.settings.halftone = 3;
  PBAdvancedModel page(scanApp.settings, scanApp.driver, 1);
  page.showSettings();
  EXPECT_EQ(page.modeText(), "Color");
  EXPECT_EQ(page.paperText(), "Letter 8.5 x 11.0 inch ");
  EXPECT_EQ(page.patternText(), "4x4 Diagonal");
  // The number is right-aligned in four places, so 300 gets two spaces after the colon and 1200
  // only one.
  EXPECT_EQ(page.resolutionText(), "Resolution:  300 dpi");
  scanApp.settings.resolution = 1200;
  EXPECT_EQ(page.resolutionText(), "Resolution: 1200 dpi");
  scanApp.settings.scanMode = 0;  // a record from a damaged profile names no mode
  EXPECT_EQ(page.modeText(), "");
}

TEST_F(PBPageTest, AdvancedLimitsLargeColourScans) {
  struct Case {
    const char* name;
    int mode, paperSize;
    short maxResolution;
    int resolution;
    int wantMaximum, wantResolution;
  };
  // Colour on Letter, Legal or A4 caps the slider at 950 and lowers a larger resolution to it. B5,
  // gray, or a driver limit below 950 keep the driver's limit. A driver limit of 150 is raised to
  // 200, while a resolution of 100 stays.
  const Case cases[] = {
      {"colour Letter", 4, 1, 1200, 1200, 950, 950},
      {"colour Letter below the cap", 4, 1, 1200, 600, 950, 600},
      {"colour A4", 4, 3, 1200, 1000, 950, 950},
      {"colour Legal", 4, 2, 1200, 950, 950, 950},
      {"colour B5", 4, 5, 1200, 1200, 1200, 1200},
      {"gray Letter", 1, 1, 1200, 1200, 1200, 1200},
      {"driver below the cap", 4, 1, 600, 600, 600, 600},
      {"small driver limit raised", 2, 1, 150, 100, 200, 100},
  };
  for (const Case& c : cases) {
    script.maxResolution = c.maxResolution;
    set(c.mode, c.resolution, c.paperSize);
    PBAdvancedModel page(scanApp.settings, scanApp.driver, 1);
    page.showSettings();
    EXPECT_EQ(page.sliderMaximum(), c.wantMaximum) << c.name;
    EXPECT_EQ(scanApp.settings.resolution, c.wantResolution) << c.name;
  }
}

TEST_F(PBPageTest, AdvancedLimitFollowsModeAndPaperChanges) {
  set(2, 1200, 1);
  PBAdvancedModel page(scanApp.settings, scanApp.driver, 1);
  page.showSettings();
  EXPECT_EQ(page.sliderMaximum(), 1200);
  EXPECT_EQ(page.itemSelected(3), PBAdvancedModel::kRedrawMode);  // colour
  EXPECT_EQ(page.sliderMaximum(), 950);
  // The cap lowers the current resolution and its text as soon as colour is chosen.
  EXPECT_EQ(scanApp.settings.resolution, 950);
  EXPECT_EQ(page.resolutionText(), "Resolution:  950 dpi");
  page.itemSelected(0);  // gray: the slider reaches the driver's limit, the resolution stays
  EXPECT_EQ(page.sliderMaximum(), 1200);
  EXPECT_EQ(scanApp.settings.resolution, 950);
  page.itemSelected(3);
  page.showList(PBAdvancedModel::kListPaperSizes);
  page.itemSelected(3);  // A5
  // A5 lifts the cap even in colour.
  EXPECT_EQ(page.sliderMaximum(), 1200);
  scanApp.SetScanSize(2);  // the preview chose Legal
  // showPaperSize reads the changed area again, bringing back the 950 cap for colour on Legal.
  page.showPaperSize();
  EXPECT_EQ(page.sliderMaximum(), 950);
  // A value under the cap is stored as given.
  page.setResolution(400);
  EXPECT_EQ(scanApp.settings.resolution, 400);
}

TEST_F(PBPageTest, AdvancedStoresTheImageOptions) {
  // The three options are stored the same way whether or not the permission flag allows them.
  for (int allow : {1, 0}) {
    PBAdvancedModel page(scanApp.settings, scanApp.driver, allow);
    EXPECT_EQ(page.imageOptionsEnabled(), allow != 0);
    // Argument order is deskew, compress, trimEdge, as the checks below read them back.
    page.storeSettings(true, false, true);
    EXPECT_EQ(scanApp.settings.deskew, 1);
    EXPECT_EQ(scanApp.settings.compress, 0);
    EXPECT_EQ(scanApp.settings.trimEdge, 1);
    page.storeSettings(false, true, false);
    EXPECT_EQ(scanApp.settings.deskew, 0);
    EXPECT_EQ(scanApp.settings.compress, 1);
    EXPECT_EQ(scanApp.settings.trimEdge, 0);
  }
}

TEST_F(PBPageTest, AdvancedHelpTopics) {
  // Some controls share a topic in pairs; 1085 and 1084 have no entry in the Advanced table.
  const std::pair<int, std::uint32_t> topics[] = {{1017, 17097}, {1098, 17097}, {1018, 17098}, {1055, 17098},
                                        {1054, 17095}, {1097, 17095}, {1086, 98363}, {1087, 17094},
                                        {1096, 17094}, {1091, 17091}, {1085, 0},     {1084, 0}};
  expectTopics(PBAdvancedModel::helpTable(), topics);
}

}  // namespace
