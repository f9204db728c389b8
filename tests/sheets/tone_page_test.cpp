/*
 * Exercises TonePageModel on both page styles against app.settings and app.driver from the page
 * fixture. Each model gets a callback from recordRedraws whose calls land in redraws, and the
 * tests read that list to see when the preview is redrawn, always with 3 here. show and
 * chooseChannel return a ToneView of slider positions and texts for the channel in force,
 * sliderMoved writes one field of that channel's ChannelTone, and leave and reset store or clear
 * the page's settings. Curves are checked against tables built by the same IO_AdjustChannelValue
 * the fixture installs.
 */
#include "sheets/tone_page.h"

#include "page_fixture.h"

namespace pelvane {
namespace {

class TonePage : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    // Installing the real table function lets CurvesFollowTheDriversToneTables compare each curve
    // with a table computed directly.
    app.driver.adjustChannelValue = IO_AdjustChannelValue;
  }
};

TEST_F(TonePage, SliderTextsKeepTheirFormats) {
  // Each case is slider index, position and text: sliders 0 and 1 show a percentage, slider 2
  // shows a tenth of the position in four characters (99 as 9.9 with a leading space), and sliders
  // 3 and 4 a number right-aligned in three.
  const std::tuple<std::size_t, int, const char*> cases[] = {
      {0, -20, "-20%"}, {0, 100, "100%"}, {1, 0, "0%"},    {2, 10, " 1.0"}, {2, 99, " 9.9"},
      {2, 1, " 0.1"},   {3, 255, "255"},  {3, 7, "  7"},   {4, 0, "  0"},
  };
  for (auto [slider, position, text] : cases) {
    EXPECT_EQ(toneSliderText(kToneSliders[slider], position), text) << slider << " " << position;
  }
}

// show forces channel 0 outside true colour, as the gray case with channel 2 and the
// black-and-white case with channel 1 show, and keeps a filter type only while the list of None
// plus filterCount names reaches it: 3 with no filters becomes 0, while 2 and 1 with two filters
// survive.
TEST_F(TonePage, ShowingForcesAllOutsideColourAndKeepsTheFilterInRange) {
  struct Case {
    std::int16_t mode, channel, filterType;
    short filterCount;
    bool colourChannels;
    int channel_, filterSelection;
  };
  const Case cases[] = {
      {kModeGray, 2, 3, 0, false, 0, 0},
      {kModeTrueColour, 2, 3, 0, true, 2, 0},
      {kModeTrueColour, 3, 2, 2, true, 3, 2},
      {kModeBlackWhite, 1, 1, 2, false, 0, 1},
  };
  for (const Case& c : cases) {
    stub().filterNames = nameList({"Sharpen", "Smooth"});
    stub().filterCount = c.filterCount;
    app.settings.scanMode = c.mode;
    app.settings.channel = c.channel;
    app.settings.filterType = c.filterType;
    // The tone is written at the channel expected after show, so the positions prove which channel
    // the view reads.
    app.settings.tone[c.channel_] = {-20, 30, 10, 200, 5};
    // Cleared per case so each case sees only the single redraw its show causes.
    redraws.clear();
    TonePageModel page(app.settings, app.driver, PageStyle::Quillet, recordRedraws());
    EXPECT_EQ(page.filterItems().size(), 1u + c.filterCount);
    EXPECT_EQ(page.filterItems()[0], "None");
    const ToneView view = page.show();
    EXPECT_EQ(view.colourChannels, c.colourChannels) << c.mode;
    EXPECT_EQ(view.channel, c.channel_) << c.mode;
    EXPECT_EQ(app.settings.channel, c.channel_) << c.mode;
    EXPECT_EQ(view.filterSelection, c.filterSelection) << c.filterType;
    EXPECT_EQ(view.positions, (std::array<int, 5>{-20, 30, 10, 200, 5}));
    EXPECT_EQ(view.texts[0], "-20%");
    EXPECT_EQ(view.texts[2], " 1.0");
    EXPECT_EQ(redraws, std::vector<int>{3}) << "the channel handler redraws the preview";
  }
}

// Green starts at the neutral tone. The third sliderMoved argument marks a drag still in progress:
// those calls store the value and return its text without redrawing, and the final call with false
// redraws once. Slider 4 sets shadow, and kToneAll is untouched.
TEST_F(TonePage, SlidersEditTheChannelInForceAndRedrawWhenTheDragEnds) {
  app.settings.scanMode = kModeTrueColour;
  TonePageModel page(app.settings, app.driver, PageStyle::Larkspire, recordRedraws());
  ToneView view = page.chooseChannel(kToneGreen);
  EXPECT_EQ(view.positions, (std::array<int, 5>{0, 0, 10, 255, 0}));
  redraws.clear();
  EXPECT_EQ(page.sliderMoved(0, 40, true), "40%");
  EXPECT_EQ(page.sliderMoved(2, 25, true), " 2.5");
  EXPECT_TRUE(redraws.empty()) << "no preview while the thumb is dragged";
  EXPECT_EQ(page.sliderMoved(4, 12, false), " 12");
  EXPECT_EQ(redraws, std::vector<int>{3});
  const ChannelTone& green = app.settings.tone[kToneGreen];
  EXPECT_EQ(std::tuple(green.bright, green.contrast, green.gamma, green.highlight, green.shadow),
            std::tuple(40, 0, 25, 255, 12));
  EXPECT_EQ(app.settings.tone[kToneAll].bright, 0);

  // An out-of-range channel makes sliderMoved return an empty text with a coding error, and
  // chooseChannel(7) is refused with its own error, leaving channel at 9.
  app.settings.channel = 9;
  EXPECT_EQ(page.sliderMoved(1, 50, false), "");
  EXPECT_TRUE(ui->showed("coding error # 9606171648"));
  page.chooseChannel(7);
  EXPECT_TRUE(ui->showed("coding error #9606191517"));
  EXPECT_EQ(app.settings.channel, 9);
}

// The Quillet page writes inversion at once and redraws; on leave it stores both the filter and
// the check box state passed in, while the Larkspire page stores only the filter. reset clears
// filter, inversion, colorMatch and channel and sets every channel's tone to neutral.
TEST_F(TonePage, InversionFilterAndReset) {
  TonePageModel quillet(app.settings, app.driver, PageStyle::Quillet, recordRedraws());
  quillet.setInversion(true);
  EXPECT_EQ(app.settings.inversion, 1);
  EXPECT_EQ(redraws, std::vector<int>{3});
  quillet.leave(2, false);
  EXPECT_EQ(app.settings.filterType, 2);
  EXPECT_EQ(app.settings.inversion, 0) << "the Filters page stores its check box when left";

  // Built with an empty callback; this test does not look at redraws.
  TonePageModel tools(app.settings, app.driver, PageStyle::Larkspire, {});
  app.settings.inversion = 1;
  tools.leave(1, false);
  EXPECT_EQ(app.settings.filterType, 1);
  EXPECT_EQ(app.settings.inversion, 1) << "the Tools page stores only the list";

  app.settings.scanMode = kModeTrueColour;
  app.settings.channel = kToneBlue;
  app.settings.colorMatch = 1;
  for (ChannelTone& tone : app.settings.tone) tone = {10, 20, 30, 40, 50};
  const ToneView view = quillet.reset();
  EXPECT_EQ(std::tuple(app.settings.filterType, app.settings.inversion, app.settings.colorMatch,
                       app.settings.channel),
            std::tuple(0, 0, 0, 0));
  for (const ChannelTone& tone : app.settings.tone) {
    EXPECT_EQ(std::tuple(tone.bright, tone.contrast, tone.gamma, tone.highlight, tone.shadow),
              std::tuple(0, 0, 10, 255, 0));
  }
  EXPECT_EQ(view.texts, (std::array<std::string, 5>{"0%", "0%", " 1.0", "255", "  0"}));
}

// Points sit at x = 2 + level and y = 102 - 100*value/255, so level 128 of the neutral curve is at
// 102 - 50 = 52. Default settings give one black curve, true colour gives red, green and blue in
// that order, curve number-1 belonging to channel number.
TEST_F(TonePage, CurvesFollowTheDriversToneTables) {
  TonePageModel page(app.settings, app.driver, PageStyle::Quillet, {});
  // A frame of 260 x 105: 256 points, 100 pixels from level 0 to level 255.
  std::vector<ToneCurve> curves = page.curves(260, 105);
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(curves[0].pen, rgbColor(0, 0, 0));
  ASSERT_EQ(curves[0].points.size(), 256u);
  EXPECT_EQ(curves[0].points.front(), std::pair(2, 102)) << "neutral: from the bottom left";
  EXPECT_EQ(curves[0].points[128], std::pair(130, 102 - 100 * 128 / 255));
  EXPECT_EQ(curves[0].points.back(), std::pair(257, 2)) << "to the top right";

  app.settings.scanMode = kModeTrueColour;
  app.settings.channel = kToneRed;
  app.settings.tone[kToneRed] = {60, 0, 10, 255, 0};
  app.settings.tone[kToneBlue] = {0, 0, 10, 128, 0};
  curves = page.curves(260, 105);
  ASSERT_EQ(curves.size(), 3u);
  EXPECT_EQ(curves[0].pen, rgbColor(255, 0, 0));
  EXPECT_EQ(curves[1].pen, rgbColor(0, 255, 0));
  EXPECT_EQ(curves[2].pen, rgbColor(0, 0, 255));
  for (int number = kToneRed; number <= kToneBlue; ++number) {
    const ChannelTone& tone = app.settings.tone[number];
    std::array<std::uint8_t, 256> table{};
    IO_AdjustChannelValue(table.data(), tone.bright, tone.contrast, tone.gamma, tone.highlight, tone.shadow);
    const auto& points = curves[static_cast<std::size_t>(number - 1)].points;
    for (int i : {0, 40, 128, 255}) EXPECT_EQ(points[static_cast<std::size_t>(i)].second, 102 - 100 * table[i] / 255);
  }
  EXPECT_LT(curves[0].points[40].second, curves[1].points[40].second) << "brighter red lies above green";
  // With highlight 128 the blue table already reaches 255 at level 128, so the curve touches the
  // top there and at the end.
  EXPECT_EQ(curves[2].points.back().second, 2) << "the blue highlight at 128 reaches the top early";
  EXPECT_EQ(curves[2].points[128].second, 2);
}

// 1033 is in the Quillet table only; findHelp's result tests false when a control has no entry.
TEST_F(TonePage, HelpDiffersBetweenThePages) {
  const TonePageModel quillet(app.settings, app.driver, PageStyle::Quillet, {});
  const TonePageModel tools(app.settings, app.driver, PageStyle::Larkspire, {});
  EXPECT_EQ(findHelp(quillet.helpTable(), 1026)->topic, 19063u);
  EXPECT_EQ(findHelp(tools.helpTable(), 1026)->topic, 17071u);
  EXPECT_EQ(findHelp(quillet.helpTable(), 1102)->topic, 78011u);
  EXPECT_EQ(findHelp(tools.helpTable(), 1069)->topic, 17072u);
  EXPECT_EQ(findHelp(quillet.helpTable(), 1033)->topic, 17074u);
  EXPECT_FALSE(findHelp(tools.helpTable(), 1033));
  EXPECT_EQ(findHelp(tools.helpTable(), 1046)->topic, 17079u);
}

}  // namespace
}  // namespace pelvane
