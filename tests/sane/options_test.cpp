// The backend's options: their names and kinds, what a change reloads, which are
// active in which mode, and the scan-settings record they make.

#include "sane/options.h"

#include <gtest/gtest.h>
#include <sane/saneopts.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace sane_q480x {
namespace {

// The ranges most tests build on: resolutions from 50 to 1200 dpi in steps of 50, a preview
// resolution of 50, and three halftone patterns whose place in the list gives the number the
// record carries (the third, "4x4 Diagonal", becomes 3 further down).
DriverRanges driverRanges() { return {50, 1200, 50, 50, {"8x8 Diagonal", "8x8 Speckle", "4x4 Diagonal"}}; }

// Sets a word option, checks the status and returns the info flags. Info starts at -1, so a set
// that never writes the flags shows up as -1 rather than as a plausible 0.
SANE_Int setWord(Options& options, int option, SANE_Word value, SANE_Status expected = SANE_STATUS_GOOD) {
  SANE_Int info = -1;
  EXPECT_EQ(options.set(option, &value, &info), expected) << options.descriptor(option)->name;
  return info;
}

// set takes a writable buffer and writes fitted values back into it, as the range test shows for
// words, so the literal is copied first.
SANE_Int setString(Options& options, int option, const char* value, SANE_Status expected = SANE_STATUS_GOOD) {
  std::string copy = value;
  SANE_Int info = -1;
  EXPECT_EQ(options.set(option, copy.data(), &info), expected) << value;
  return info;
}

// Active means the descriptor's capabilities lack SANE_CAP_INACTIVE; the mode tests read this
// after each change.
bool active(const Options& options, int option) { return SANE_OPTION_IS_ACTIVE(options.descriptor(option)->cap); }

// Option 0 reports how many options there are, and the index equal to that count has no
// descriptor. The loop starts at 1 to skip the count itself, and skips groups, whose names are not
// checked.
TEST(Options, DescribeThemselvesAsFrontEndsExpect) {
  const Options options(driverRanges());
  SANE_Word count = 0;
  ASSERT_EQ(options.get(kOptionCount, &count), SANE_STATUS_GOOD);
  EXPECT_EQ(count, kNumberOfOptions);
  EXPECT_EQ(options.descriptor(count), nullptr);
  // Exactly soft-detect: front ends can read the count but never set it.
  EXPECT_EQ(options.descriptor(kOptionCount)->cap, SANE_CAP_SOFT_DETECT);
  // SANE's option names: lowercase letters, digits and hyphens, starting with a letter.
  const std::regex wellFormed("[a-z][a-z0-9-]*");
  for (int i = 1; i < count; ++i) {
    const SANE_Option_Descriptor* d = options.descriptor(i);
    if (d->type == SANE_TYPE_GROUP) continue;
    EXPECT_TRUE(std::regex_match(d->name, wellFormed)) << d->name;
    if (d->constraint_type != SANE_CONSTRAINT_STRING_LIST) continue;
    // An option's size counts the terminating NUL, so every listed string must be strictly shorter
    // than it.
    for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s)
      EXPECT_LT(std::strlen(*s), static_cast<std::size_t>(d->size)) << d->name;
  }
  const struct {
    int option;
    const char* name;
    SANE_Value_Type type;
    SANE_Unit unit;
  } expected[] = {
      {kMode, SANE_NAME_SCAN_MODE, SANE_TYPE_STRING, SANE_UNIT_NONE},
      {kResolution, SANE_NAME_SCAN_RESOLUTION, SANE_TYPE_INT, SANE_UNIT_DPI},
      {kSource, SANE_NAME_SCAN_SOURCE, SANE_TYPE_STRING, SANE_UNIT_NONE},
      {kTopLeftX, SANE_NAME_SCAN_TL_X, SANE_TYPE_FIXED, SANE_UNIT_MM},
      {kBottomRightY, SANE_NAME_SCAN_BR_Y, SANE_TYPE_FIXED, SANE_UNIT_MM},
      {kGamma, SANE_NAME_ANALOG_GAMMA, SANE_TYPE_FIXED, SANE_UNIT_NONE},
      {kPageLoaded, SANE_NAME_PAGE_LOADED, SANE_TYPE_BOOL, SANE_UNIT_NONE},
      {kCalibrate, "calibrate", SANE_TYPE_BUTTON, SANE_UNIT_NONE},
  };
  for (const auto& e : expected) {
    const SANE_Option_Descriptor* d = options.descriptor(e.option);
    EXPECT_STREQ(d->name, e.name);
    EXPECT_EQ(d->type, e.type) << e.name;
    EXPECT_EQ(d->unit, e.unit) << e.name;
  }
  // page-loaded is reported by the scanner, so its capabilities must not include soft-select.
  EXPECT_FALSE(SANE_OPTION_IS_SETTABLE(options.descriptor(kPageLoaded)->cap)) << "page-loaded is read-only";
  // The bed is 215.9 mm wide, which is 8.5 inches.
  const SANE_Range* bed = options.descriptor(kBottomRightX)->constraint.range;
  EXPECT_NEAR(SANE_UNFIX(bed->max), 215.9, 0.001);
}

// Lineart uses tone and threshold, Halftone only its pattern, and Gray and Color only tone. Each
// real change of mode asks for both options and parameters to be reloaded.
TEST(Options, ModeChangesReloadAndToggleTheModesOwnOptions) {
  Options options(driverRanges());
  const struct {
    const char* mode;
    bool tone, threshold, pattern;
  } modes[] = {
      {"Lineart", true, true, false},
      {"Halftone", false, false, true},
      {"Gray", true, false, false},
      {"Color", true, false, false},
  };
  for (const auto& m : modes) {
    EXPECT_EQ(setString(options, kMode, m.mode), SANE_INFO_RELOAD_OPTIONS | SANE_INFO_RELOAD_PARAMS) << m.mode;
    EXPECT_EQ(active(options, kBrightness), m.tone) << m.mode;
    EXPECT_EQ(active(options, kGamma), m.tone) << m.mode;
    EXPECT_EQ(active(options, kThreshold), m.threshold) << m.mode;
    EXPECT_EQ(active(options, kHalftonePattern), m.pattern) << m.mode;
  }
  // Setting the mode already in force returns no flags at all.
  EXPECT_EQ(setString(options, kMode, "Color"), 0) << "the same mode again changes nothing";
  // Only the listed spelling "Color" is accepted.
  setString(options, kMode, "Colour", SANE_STATUS_INVAL);
  // Setting an inactive option is refused, here the threshold while the mode is Color.
  setWord(options, kThreshold, 10, SANE_STATUS_INVAL);  // inactive in Color
  // A resolution change alters the page size but no option's state, so only the parameters reload.
  EXPECT_EQ(setWord(options, kResolution, 150), SANE_INFO_RELOAD_PARAMS);
  EXPECT_EQ(setWord(options, kBrightness, 20), 0);
}

// A word list holds its length in element 0 and the values after it: 100 to 600 by 100 gives six.
// The default stays 300 with these ranges too.
TEST(Options, ResolutionIsAListOfTheDriversResolutions) {
  const Options options(DriverRanges{100, 600, 100, 100, {}});
  const SANE_Option_Descriptor* d = options.descriptor(kResolution);
  ASSERT_EQ(d->constraint_type, SANE_CONSTRAINT_WORD_LIST);
  const std::vector<SANE_Word> listed(d->constraint.word_list + 1, d->constraint.word_list + 1 + d->constraint.word_list[0]);
  EXPECT_EQ(listed, (std::vector<SANE_Word>{100, 200, 300, 400, 500, 600}));
  SANE_Word resolution = 0;
  options.get(kResolution, &resolution);
  EXPECT_EQ(resolution, 300);
}

// Every area, however small or reversed, at every resolution gives at least one pixel
// each way, so no page is empty.
TEST(Options, EveryAreaGivesAtLeastOnePixelEachWay) {
  // The same value goes into both corners of an axis, so every area has no width or height. x is
  // kept within the bed's 215.9 mm and the top within 350.52 mm, while the bottom takes y as
  // given. Together with 24 resolutions this gives 1176 cases.
  const double edges[] = {0.0, 0.1, 107.95, 215.8, 215.9, 350.0, 355.6};
  for (SANE_Word dpi = 50; dpi <= 1200; dpi += 50)
    for (const double x : edges)
      for (const double y : edges) {
        Options options(driverRanges());
        setWord(options, kResolution, dpi);
        setWord(options, kTopLeftX, SANE_FIX(std::min(x, 215.9)));
        setWord(options, kBottomRightX, SANE_FIX(std::min(x, 215.9)));
        setWord(options, kTopLeftY, SANE_FIX(std::min(y, 350.52)));
        setWord(options, kBottomRightY, SANE_FIX(y));
        const Q480X_ScanSettings s = options.settings();
        const PageFormat page = options.estimatedPage();
        EXPECT_GE(page.width, 1) << dpi << " dpi at " << x << " mm";
        EXPECT_GE(page.height, 1) << dpi << " dpi at " << y << " mm";
        // The record is in hundredths of an inch: 850 is the bed's 8.5 inches and 1400 is 14
        // inches.
        EXPECT_TRUE(s.left >= 0 && s.right <= 850 && s.top >= 0 && s.bottom <= 1400) << dpi << " " << x << " " << y;
      }
}

// A preview is a fast gray scan at the driver's preview resolution, and leaves every
// other option as it was.
TEST(Options, PreviewScansGrayAtThePreviewResolution) {
  // Preview resolution here is 75. The width of 637 comes from 8.5 in × 75 = 637.5, which drops
  // its fraction.
  Options options(DriverRanges{50, 1200, 50, 75, {"8x8 Diagonal"}});
  setString(options, kMode, "Halftone");
  setWord(options, kResolution, 600);
  EXPECT_TRUE(setWord(options, kPreview, SANE_TRUE) & SANE_INFO_RELOAD_PARAMS);
  EXPECT_EQ(options.settings().scanMode, Q480X_MODE_GRAY);
  EXPECT_EQ(options.settings().resolution, 75);
  EXPECT_EQ(options.estimatedPage().layout, PixelLayout::Gray);
  EXPECT_EQ(options.estimatedPage().width, 637);
  // A boolean accepts only SANE_TRUE and SANE_FALSE; 2 is refused.
  setWord(options, kPreview, 2, SANE_STATUS_INVAL);
  // Leaving preview restores the Halftone mode and 600 dpi set before it.
  setWord(options, kPreview, SANE_FALSE);
  EXPECT_EQ(options.settings().scanMode, Q480X_MODE_HALFTONE);
  EXPECT_EQ(options.settings().resolution, 600);
}

// Out-of-range values are fitted in place and the set still succeeds, with SANE_INFO_INEXACT
// raised. 1234 becomes the maximum of 1200, and 170 lands on the listed 150.
TEST(Options, ValuesOutsideTheirRangeAreFittedAndSaidSo) {
  Options options(driverRanges());
  SANE_Word resolution = 1234;
  SANE_Int info = 0;
  ASSERT_EQ(options.set(kResolution, &resolution, &info), SANE_STATUS_GOOD);
  EXPECT_EQ(resolution, 1200);
  EXPECT_TRUE(info & SANE_INFO_INEXACT);
  resolution = 170;
  options.set(kResolution, &resolution, &info);
  EXPECT_EQ(resolution, 150);
  EXPECT_TRUE(info & SANE_INFO_INEXACT);
  // The extremes cannot overflow the fitting: any value at or below 0 becomes the 50 dpi minimum,
  // and INT32_MAX becomes 1200.
  for (const SANE_Word past : {0, -300, INT32_MIN, INT32_MAX}) {
    resolution = past;
    ASSERT_EQ(options.set(kResolution, &resolution, &info), SANE_STATUS_GOOD) << past;
    EXPECT_EQ(resolution, past > 0 ? 1200 : 50) << past;
  }
  // 400 mm is fitted to 355.6 mm, the 14-inch limit of the bottom edge.
  SANE_Word length = SANE_FIX(400.0);
  options.set(kBottomRightY, &length, &info);
  EXPECT_NEAR(SANE_UNFIX(length), 355.6, 0.001);
  EXPECT_TRUE(info & SANE_INFO_INEXACT);
}

// The record is in hundredths of an inch. Letter is 850 × 1100, which at 300 dpi gives 2550 × 3300
// pixels. Gamma is held in tenths, so 10 means 1.0.
TEST(Options, MakeTheRecordTheDriverScansWith) {
  Options options(driverRanges());
  // Defaults: colour Letter at 300 dpi with neutral tone.
  Q480X_ScanSettings s = options.settings();
  EXPECT_EQ(s.scanMode, Q480X_MODE_TRUE_COLOUR);
  EXPECT_EQ(s.resolution, 300);
  EXPECT_EQ(s.left, 0);
  EXPECT_EQ(s.top, 0);
  EXPECT_EQ(s.right, 850);
  EXPECT_EQ(s.bottom, 1100);
  EXPECT_EQ(s.tone[0].gamma, 10);
  EXPECT_EQ(options.estimatedPage().width, 2550);
  EXPECT_EQ(options.estimatedPage().height, 3300);

  // Corners given the wrong way round, in millimetres.
  setWord(options, kTopLeftX, SANE_FIX(50.8));
  // The corners are swapped, and the record sorts them. 50.8 mm and 25.4 mm are 2 in and 1 in,
  // giving left 100 and right 200. 76.2 mm and 127 mm give 300 and 500. At 100 dpi that is 100 ×
  // 200 pixels.
  setWord(options, kBottomRightX, SANE_FIX(25.4));
  setWord(options, kTopLeftY, SANE_FIX(76.2));
  setWord(options, kBottomRightY, SANE_FIX(127.0));
  setWord(options, kResolution, 100);
  setWord(options, kBrightness, -30);
  setWord(options, kContrast, 40);
  setWord(options, kGamma, SANE_FIX(2.2));
  s = options.settings();
  EXPECT_EQ(s.left, 100);
  EXPECT_EQ(s.right, 200);
  EXPECT_EQ(s.top, 300);
  EXPECT_EQ(s.bottom, 500);
  // Every channel gets the same tone. Gamma 2.2 becomes 22, highlight stays at 255 and shadow at
  // 0.
  for (const Q480X_ChannelTone& tone : s.tone) {
    EXPECT_EQ(tone.bright, -30);
    EXPECT_EQ(tone.contrast, 40);
    EXPECT_EQ(tone.gamma, 22);
    EXPECT_EQ(tone.highlight, 255);
    EXPECT_EQ(tone.shadow, 0);
  }
  EXPECT_EQ(options.estimatedPage().width, 100);
  EXPECT_EQ(options.estimatedPage().height, 200);

  setString(options, kMode, "Lineart");
  EXPECT_EQ(options.settings().scanMode, Q480X_MODE_GRAY) << "lineart is thresholded from gray";
  EXPECT_EQ(options.estimatedPage().layout, PixelLayout::Threshold);
  setString(options, kMode, "Halftone");
  setString(options, kHalftonePattern, "4x4 Diagonal");
  EXPECT_EQ(options.settings().scanMode, Q480X_MODE_HALFTONE);
  // The third pattern in driverRanges' list is numbered 3.
  EXPECT_EQ(options.settings().halftone, 3);

  // An area of no width still scans one hundredth of an inch.
  setWord(options, kTopLeftX, SANE_FIX(215.9));
  setWord(options, kBottomRightX, SANE_FIX(215.9));
  EXPECT_EQ(options.settings().left, 849);
  EXPECT_EQ(options.settings().right, 850);
}

}  // namespace
}  // namespace sane_q480x
