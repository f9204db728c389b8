/*
 * Checks the correction of page settings and IO_StartScanPage. correctSettings replaces each field
 * outside its range with that field's default and leaves valid fields, boundaries included,
 * unchanged. IO_StartScanPage corrects a copy, so the caller's record stays as it was. It stores
 * the copy in the driver state and reports the page size in pixels from the area, whose
 * coordinates are hundredths of an inch.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "driver/driver_state.h"
#include "driver/settings.h"
#include "q480x/q480x.h"

namespace q480x::driver {
namespace {

// A valid Letter page, 850 × 1100 hundredths of an inch, in gray at 300 dpi with neutral tone
// controls. Tests spoil one field of it at a time.
PageSettings letterGray300() {
  PageSettings s{};
  s.scanMode = kGray;
  s.resolution = 300;
  for (ChannelTone& tone : s.tone) tone = {0, 0, 10, 255, 0};
  s.halftone = 1;
  s.top = 0;
  s.left = 0;
  s.bottom = 1100;
  s.right = 850;
  return s;
}

// Takes the record by value, so a case's spoiled record and the corrected one stay separate.
PageSettings corrected(PageSettings s) {
  correctSettings(s);
  return s;
}

// Each case spoils one field, corrects it and checks that field. Highlight is not range-checked:
// 999 stays. An inverted or empty area resets the whole area to the full page, not just the two
// fields that clash. top 1381 is refused while 1380 is kept, and right 851 becomes 850.
TEST(SettingsCorrection, EachFieldOutsideItsRangeGetsItsDefault) {
  struct Case {
    const char* what;
    void (*spoil)(PageSettings&);
    void (*check)(const PageSettings&);
  } cases[] = {
      {"mode 7", [](PageSettings& s) { s.scanMode = 7; }, [](const PageSettings& s) { EXPECT_EQ(s.scanMode, 2); }},
      {"mode 0", [](PageSettings& s) { s.scanMode = 0; }, [](const PageSettings& s) { EXPECT_EQ(s.scanMode, 2); }},
      {"2400 dpi", [](PageSettings& s) { s.resolution = 2400; },
       [](const PageSettings& s) { EXPECT_EQ(s.resolution, 100); }},
      {"0 dpi", [](PageSettings& s) { s.resolution = 0; }, [](const PageSettings& s) { EXPECT_EQ(s.resolution, 100); }},
      {"-300 dpi", [](PageSettings& s) { s.resolution = -300; },
       [](const PageSettings& s) { EXPECT_EQ(s.resolution, 100); }},
      {"bright", [](PageSettings& s) { s.tone[2].bright = 101; },
       [](const PageSettings& s) { EXPECT_EQ(s.tone[2].bright, 0); }},
      {"contrast", [](PageSettings& s) { s.tone[3].contrast = -101; },
       [](const PageSettings& s) { EXPECT_EQ(s.tone[3].contrast, 0); }},
      {"gamma", [](PageSettings& s) { s.tone[0].gamma = 0; },
       [](const PageSettings& s) { EXPECT_EQ(s.tone[0].gamma, 10); }},
      {"highlight kept", [](PageSettings& s) { s.tone[1].highlight = 999; },
       [](const PageSettings& s) { EXPECT_EQ(s.tone[1].highlight, 999); }},
      {"halftone", [](PageSettings& s) { s.halftone = 4; }, [](const PageSettings& s) { EXPECT_EQ(s.halftone, 1); }},
      {"top", [](PageSettings& s) { s.top = 1381; }, [](const PageSettings& s) { EXPECT_EQ(s.top, 0); }},
      {"left", [](PageSettings& s) { s.left = -1; }, [](const PageSettings& s) { EXPECT_EQ(s.left, 0); }},
      {"bottom", [](PageSettings& s) { s.bottom = 2000; }, [](const PageSettings& s) { EXPECT_EQ(s.bottom, 1100); }},
      {"right", [](PageSettings& s) { s.right = 851; }, [](const PageSettings& s) { EXPECT_EQ(s.right, 850); }},
      {"inverted area", [](PageSettings& s) { s.left = 600, s.right = 100; },
       [](const PageSettings& s) {
         EXPECT_EQ(s.left, 0);
         EXPECT_EQ(s.right, 850);
         EXPECT_EQ(s.top, 0);
         EXPECT_EQ(s.bottom, 1100);
       }},
      {"empty area", [](PageSettings& s) { s.top = 500, s.bottom = 500; },
       [](const PageSettings& s) { EXPECT_EQ(s.bottom - s.top, 1100); }},
  };
  // SCOPED_TRACE labels any failure with the case's name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageSettings s = letterGray300();
    c.spoil(s);
    c.check(corrected(s));
  }
}

// Every field sits at an edge of its range: mode kHalftone, 1200 dpi, halftone 0, a
// one-hundredth-wide area at the right and bottom limits, and extreme tone values. memcmp requires
// correction to change no byte.
TEST(SettingsCorrection, ValidRecordStaysAsItIs) {
  PageSettings s = letterGray300();
  s.scanMode = kHalftone;
  s.resolution = 1200;
  s.halftone = 0;
  s.top = 1380;
  s.bottom = 1400;
  s.left = 849;
  s.right = 850;
  s.tone[1] = {-100, 100, 99, 1, 254};
  const PageSettings after = corrected(s);
  EXPECT_EQ(std::memcmp(&after, &s, sizeof s), 0);
}

// 850 × 300 / 100 = 2550 and 1100 × 300 / 100 = 3300. With the spoiled fields, the stored copy
// takes mode 2, 100 dpi and bottom 1100, giving 850 × 1100. firstBlock is set for the new page.
TEST(StartScanPage, CorrectsACopyAndReportsThePageSize) {
  PageSettings s = letterGray300();
  int width = 0, height = 0;
  EXPECT_EQ(IO_StartScanPage(&s, &width, &height), 1);
  EXPECT_EQ(width, 2550);
  EXPECT_EQ(height, 3300);

  s.scanMode = 7;
  s.resolution = 2400;
  s.bottom = 2000;
  const PageSettings callers = s;
  IO_StartScanPage(&s, &width, &height);
  EXPECT_EQ(std::memcmp(&callers, &s, sizeof s), 0);
  EXPECT_EQ(driverState().settings.scanMode, 2);
  EXPECT_EQ(driverState().settings.resolution, 100);
  EXPECT_EQ(driverState().settings.bottom, 1100);
  EXPECT_EQ(width, 850);
  EXPECT_EQ(height, 1100);
  EXPECT_TRUE(driverState().firstBlock);
}

// Width (850 − 3) × 75 / 100 = 635.25 gives 635, and height (1111 − 10) × 75 / 100 = 825.75 gives
// 825: the size is truncated, not rounded. bottom 1111 is within range, so it is kept.
TEST(StartScanPage, AreaSizeTruncates) {
  PageSettings s = letterGray300();
  s.resolution = 75;
  s.left = 3;
  s.right = 850;
  s.top = 10;
  s.bottom = 1111;
  int width = 0, height = 0;
  IO_StartScanPage(&s, &width, &height);
  EXPECT_EQ(width, 635);
  EXPECT_EQ(height, 825);
}

}  // namespace
}  // namespace q480x::driver
