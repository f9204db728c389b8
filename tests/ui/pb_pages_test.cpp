// The Larkspire sheet's Setup and Advanced pages as a user drives them, offscreen,
// against a small scriptable driver table.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "sheets/sheet_engine.h"
#include "resources/strings.h"
#include "platform/recording_ui.h"
#include "ui/control_id.h"
#include "ui/pb_advanced.h"
#include "ui/pb_params.h"
#include "ui/larkspire_sheet.h"
#include "tests/support/temporary_dir.h"

namespace pelvane::ui {
namespace {

// Read by capability; SetUp sets it back to 1, and one test sets 0 for a scanner without colour.
int colourCapable = 1;
// Answers only the true-colour capability, with the value of colourCapable; every other number
// reads as 0.
int capability(int number) { return number == kCapabilityTrueColour ? colourCapable : 0; }
// Fills the resolution range 50 to 1200 in steps of 1 and returns 1.
int resolutionInfo(short* max, short* min, short* step) {
  *max = 1200;
  *min = 50;
  *step = 1;
  return 1;
}
// Copies two NUL-separated names plus the final NUL, 15 bytes, so the caller's buffer must hold at
// least that; returns the count 2.
short filterNames(char* names) {
  constexpr char kNames[] = "Sharpen\0" "Soften";
  std::memcpy(names, kNames, sizeof kNames);
  return 2;
}
// Same layout for three pattern names, 38 bytes with the final NUL. The count goes out through
// `count` and the returned pointer is null.
void* halftonePatterns(char* names, short* count) {
  constexpr char kNames[] = "8x8 Diagonal\0" "8x8 Speckle\0" "4x4 Diagonal";
  std::memcpy(names, kNames, sizeof kNames);
  *count = 3;
  return nullptr;
}

// The sheet side of a page: the redraws it asks for.
class RecordingHost final : public SheetHost {
 public:
  void redraw(RedrawKind kind) override { kinds.push_back(static_cast<int>(kind)); }
  int activePageIndex() const override { return 0; }
  std::vector<int> kinds;
};

// Has no virtual scanner. Each test gets a fresh scratch directory, a RecordingUi that collects
// messages, settings from sheet::loadSettings(0) and the four driver entries above.
class PBPages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (QApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "pb_pages_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  void SetUp() override {
    // Each test gets its own TemporaryDir; the system and data directories point into it, so
    // profile files land there.
    scratch.emplace("pelvane-pbpages");
    dir = scratch->path();
    setenv("PELVANE_SYSTEM_DIR", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    colourCapable = 1;
    recording = std::make_shared<platform::RecordingUi>();
    // RecordingUi collects messages the code would show; several tests expect none.
    platform::setUi(recording);
    sheet::loadSettings(0);
    app().driver.isCapableOf = capability;
    app().driver.resolutionInfo = resolutionInfo;
    app().driver.getHalftonePattern = halftonePatterns;
    app().driver.getFilterNames = filterNames;
    // Set after loadSettings so every test starts on the first of the three patterns.
    app().settings.halftone = 1;
  }
  void TearDown() override {
    // The shared app and UI are reset first; the scratch directory is released last.
    app().driver = {};
    app().settings = {};
    platform::setUi(nullptr);
    unsetenv("XDG_DATA_HOME");
    scratch.reset();
  }

  static ScanApp& app() { return theApp(); }
  PageContext context(int allowImageOptions = 1) { return {&host, allowImageOptions}; }

  void set(int mode, int resolution, int paperSize) {
    app().settings.scanMode = static_cast<std::int16_t>(mode);
    app().settings.resolution = static_cast<std::int16_t>(resolution);
    // SetScanSize runs last with a paper size number; the tests use 1 for Letter, 2 for Legal and
    // 3 for A4.
    app().SetScanSize(paperSize);
  }

  std::string profileText() const {
    // Reads the current profile file whole and in binary, so a before-and-after comparison sees
    // every byte.
    std::ifstream in(sheet::currentProfile().file(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  template <typename Widget>
  static Widget* control(const QWidget* page, int id) {
    auto* widget = findControl<Widget>(page, id);
    EXPECT_NE(widget, nullptr) << id;
    return widget;
  }

  std::optional<pelvane::test::TemporaryDir> scratch;
  std::filesystem::path dir;
  RecordingHost host;
  std::shared_ptr<platform::RecordingUi> recording;
};

// Clicks a radio on its label, where a user clicks it.
void clickRadio(QRadioButton* radio) { QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2)); }

QStringList itemTexts(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

// ---------------------------------------------------------------------------
// Setup page

TEST_F(PBPages, SetupShowsTheDetectedPresetAndFollowsClicks) {
  set(2, 100, 1);
  // Mode 2 at 100 dpi on Letter makes the page check the Draft preset 1101 and press the
  // Black/White button. The sample picture is 77 x 58 and gray.
  PBParams page(context());
  page.resize(520, 320);
  page.show();
  page.showSettings();
  auto* blackWhite = control<QPushButton>(&page, 1081);
  auto* colour = control<QPushButton>(&page, 1082);
  auto* description = control<QPlainTextEdit>(&page, 1060);
  auto* frame = control<SamplePictureFrame>(&page, 1083);
  ASSERT_TRUE(blackWhite && colour && description && frame);
  EXPECT_TRUE(control<QRadioButton>(&page, 1101)->isChecked());
  EXPECT_TRUE(blackWhite->isChecked());
  EXPECT_FALSE(colour->isChecked());
  EXPECT_TRUE(description->toPlainText().startsWith("For an image that you simply want to capture"));
  EXPECT_EQ(frame->picture().size(), QSize(77, 58));
  EXPECT_TRUE(frame->picture().allGray());
  EXPECT_EQ(host.kinds, std::vector<int>{5});

  // Pressing the colour button switches to mode 4, colours the sample and asks for another kind 5
  // redraw.
  QTest::mouseClick(colour, Qt::LeftButton);
  EXPECT_EQ(app().settings.scanMode, 4);
  EXPECT_TRUE(colour->isChecked());
  EXPECT_FALSE(blackWhite->isChecked());
  EXPECT_FALSE(frame->picture().allGray());
  EXPECT_EQ(host.kinds, (std::vector<int>{5, 5}));

  // Preset 1104 sets colour at 300 dpi on paper size 6 and shows description string 2277.
  clickRadio(control<QRadioButton>(&page, 1104));
  EXPECT_EQ(app().settings.scanMode, 4);
  EXPECT_EQ(app().settings.resolution, 300);
  EXPECT_EQ(app().MatchScanSize(), 6);
  EXPECT_EQ(description->toPlainText().toStdString(), loadString(2277));

  QTest::mouseClick(blackWhite, Qt::LeftButton);
  EXPECT_EQ(app().settings.scanMode, 1);  // a card keeps its shades
  EXPECT_TRUE(control<QRadioButton>(&page, 1104)->isChecked());

  // A resolution no preset uses leaves every preset radio unchecked and shows string 2328.
  app().settings.resolution = 150;  // changed on the Advanced page
  page.showSettings();
  const auto presets = page.findChildren<QRadioButton*>();
  EXPECT_TRUE(std::none_of(presets.begin(), presets.end(), [](auto* radio) { return radio->isChecked(); }));
  EXPECT_EQ(description->toPlainText().toStdString(), loadString(2328));
  EXPECT_TRUE(recording->messages.empty());
}

TEST_F(PBPages, SetupWithoutColourDisablesColour) {
  // Without the colour capability the page disables the colour button, turns mode 4 into 1 and
  // checks radio 1103.
  colourCapable = 0;
  set(4, 200, 7);
  PBParams page(context());
  page.showSettings();
  EXPECT_FALSE(control<QPushButton>(&page, 1082)->isEnabled());
  EXPECT_EQ(app().settings.scanMode, 1);
  EXPECT_TRUE(control<QRadioButton>(&page, 1103)->isChecked());
}

// ---------------------------------------------------------------------------
// Advanced page

TEST_F(PBPages, AdvancedListSwitchesItemSetsAndWritesTheChoice) {
  set(2, 300, 1);
  PBAdvanced page(context());
  page.resize(520, 320);
  page.show();
  page.showSettings();
  auto* list = control<QListWidget>(&page, 1091);
  auto* modeBox = control<QListWidget>(&page, 1054);
  auto* paperBox = control<QListWidget>(&page, 1087);
  auto* patternBox = control<QListWidget>(&page, 1017);
  ASSERT_TRUE(list && modeBox && paperBox && patternBox);
  // List 1091 starts with the four modes, with mode 2 at row 1, Black/White. The three one-row
  // boxes show the current mode, paper and pattern.
  EXPECT_EQ(itemTexts(list), (QStringList{"Gray", "Black/White", "Halftone", "Color"}));
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_EQ(modeBox->item(0)->text(), "Black/White");
  EXPECT_EQ(paperBox->item(0)->text(), "Letter 8.5 x 11.0 inch ");
  EXPECT_EQ(patternBox->item(0)->text(), "8x8 Diagonal");
  EXPECT_EQ(host.kinds, std::vector<int>{5});

  // Two columns, each icon centred in its half.
  const QRect first = list->visualItemRect(list->item(0));
  const QRect second = list->visualItemRect(list->item(1));
  const QRect third = list->visualItemRect(list->item(2));
  // half is half the viewport width, so an icon centred in column c sits at c*half + half/2,
  // within 2 pixels. The third item wraps to a second row.
  const int half = list->viewport()->width() / 2;
  EXPECT_NEAR(first.center().x(), half / 2, 2);
  EXPECT_NEAR(second.center().x(), half + half / 2, 2);
  EXPECT_EQ(first.top(), second.top());
  EXPECT_GT(third.top(), first.bottom());

  // Clicking row 3 picks Color, mode 4, with a kind 1 redraw.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(3)).center());
  EXPECT_EQ(app().settings.scanMode, 4);
  EXPECT_EQ(modeBox->item(0)->text(), "Color");
  EXPECT_EQ(host.kinds, (std::vector<int>{5, 1}));

  // Tool button 1096 refills the list with the eight paper sizes, selects the current one and
  // gives the list focus.
  QTest::mouseClick(control<QToolButton>(&page, 1096), Qt::LeftButton);
  EXPECT_EQ(itemTexts(list),
            (QStringList{"Letter", "Legal", "A4", "A5", "B5", "Business-Card", "Notepad(1)", "Notepad(2)"}));
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_EQ(page.focusWidget(), list);
  list->setCurrentRow(4);  // B5 with the keyboard
  // Row 4 is paper size 5: row plus one gives the size, and the change asks for a kind 6 redraw.
  EXPECT_EQ(app().MatchScanSize(), 5);
  EXPECT_EQ(paperBox->item(0)->text(), "B5 7.2 x 10.1 inch");
  EXPECT_EQ(host.kinds, (std::vector<int>{5, 1, 6}));

  // Button 1098 shows the patterns; row 2 becomes halftone 3, also row plus one.
  QTest::mouseClick(control<QToolButton>(&page, 1098), Qt::LeftButton);
  EXPECT_EQ(itemTexts(list), (QStringList{"8x8 Diagonal", "8x8 Speckle", "4x4 Diagonal"}));
  list->setCurrentRow(2);
  EXPECT_EQ(app().settings.halftone, 3);
  EXPECT_EQ(patternBox->item(0)->text(), "4x4 Diagonal");
  EXPECT_EQ(host.kinds.size(), 3u) << "a pattern leaves the preview as it is";

  page.showSettings();  // activation shows the modes again
  EXPECT_EQ(list->count(), 4);
  EXPECT_EQ(list->currentRow(), 3);
  EXPECT_TRUE(recording->messages.empty());
}

TEST_F(PBPages, AdvancedSliderFollowsTheColourLimit) {
  set(2, 1200, 1);
  PBAdvanced page(context());
  page.showSettings();
  auto* slider = control<QSlider>(&page, 1018);
  auto* text = control<QLineEdit>(&page, 1055);
  auto* list = control<QListWidget>(&page, 1091);
  ASSERT_TRUE(slider && text && list);
  // At 1200 dpi in gray the slider spans the driver's 50 to 1200 with ticks every 50.
  EXPECT_EQ(slider->minimum(), 50);
  EXPECT_EQ(slider->maximum(), 1200);
  EXPECT_EQ(slider->value(), 1200);
  EXPECT_EQ(slider->tickInterval(), 50);
  EXPECT_EQ(text->text(), "Resolution: 1200 dpi");

  // Colour on Letter lowers the maximum to 950 and pulls the resolution down to it; the text pads
  // the number to four characters.
  list->setCurrentRow(3);  // colour on Letter
  EXPECT_EQ(slider->maximum(), 950);
  EXPECT_EQ(app().settings.resolution, 950);
  EXPECT_EQ(text->text(), "Resolution:  950 dpi");
  // Going back to gray restores the 1200 maximum but keeps 950.
  list->setCurrentRow(0);  // gray
  EXPECT_EQ(slider->maximum(), 1200);
  EXPECT_EQ(app().settings.resolution, 950);

  slider->setFocus();
  // One Key_Down steps 50 dpi, from 950 to 900.
  QTest::keyClick(slider, Qt::Key_Down);
  EXPECT_EQ(app().settings.resolution, 900);
  EXPECT_EQ(text->text(), "Resolution:  900 dpi");
}

TEST_F(PBPages, AdvancedPaperSizeFollowsThePreview) {
  set(2, 300, 3);
  PBAdvanced page(context());
  page.showSettings();
  auto* list = control<QListWidget>(&page, 1091);
  auto* paperBox = control<QListWidget>(&page, 1087);
  ASSERT_TRUE(list && paperBox);
  QTest::mouseClick(control<QToolButton>(&page, 1096), Qt::LeftButton);
  // A4, paper size 3, is row 2.
  EXPECT_EQ(list->currentRow(), 2);
  app().settings.right = 700;  // a dragged area
  // A right edge no paper size has turns the paper box to User Defined and clears the selection
  // once scanAreaChanged is called.
  page.scanAreaChanged();
  EXPECT_EQ(paperBox->item(0)->text(), "User Defined");
  EXPECT_TRUE(list->selectedItems().isEmpty());
  app().SetScanSize(2);  // the preview's paper-size menu
  page.scanAreaChanged();
  EXPECT_EQ(paperBox->item(0)->text(), "Legal 8.5 x 14.0 inch");
  EXPECT_EQ(list->currentRow(), 1);
}

TEST_F(PBPages, AdvancedImageOptionsAreStoredWhenThePageIsLeft) {
  // Runs with image options allowed, then disallowed. Compress is enabled only when allowed, but
  // in both cases its checked state reaches the settings only at storeSettings.
  for (int allow : {1, 0}) {
    app().settings.deskew = 1;
    app().settings.compress = 0;
    app().settings.trimEdge = 1;
    PBAdvanced page(context(allow));
    page.showSettings();
    auto* deskew = control<QCheckBox>(&page, 1084);
    auto* compress = control<QCheckBox>(&page, 1086);
    auto* trimEdge = control<QCheckBox>(&page, 1085);
    ASSERT_TRUE(deskew && compress && trimEdge);
    EXPECT_TRUE(deskew->isChecked());
    EXPECT_FALSE(compress->isChecked());
    EXPECT_EQ(compress->isEnabled(), allow != 0);
    compress->setChecked(true);  // not stored until the page is left
    EXPECT_EQ(app().settings.compress, 0);
    page.storeSettings();
    EXPECT_EQ(app().settings.compress, 1);
    EXPECT_EQ(app().settings.deskew, 1);
    EXPECT_EQ(app().settings.trimEdge, 1);
  }
}

// ---------------------------------------------------------------------------
// The whole Larkspire sheet

// Brings the page titled `title` to the front with a click on its tab.
SheetPage* showPage(PBPro& sheet, const QString& title) {
  auto* tabs = sheet.findChild<QTabWidget*>();
  for (int i = 0; tabs && i < sheet.pageCount(); ++i) {
    if (sheet.page(i)->title() != title) continue;
    // Clicks the tab's centre on the tab bar as a user does, so the sheet's own page switching
    // runs. A missing title fails the test and returns null.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
    EXPECT_EQ(sheet.activePageIndex(), i) << title.toStdString();
    return sheet.page(i);
  }
  ADD_FAILURE() << "no page " << title.toStdString();
  return nullptr;
}

TEST_F(PBPages, LarkspireSheetWalk) {
  auto click = [](QWidget* parent, int id) {
    auto* button = findControl<QAbstractButton>(parent, id);
    // A failure returns only from this lambda, so a missing button skips the click and the test
    // goes on.
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
  };
  // What the host sees after the sheet: SCAN_ShowPropertyPage reloads the profile's settings.
  auto settingsAfterTheSheet = [] {
    // Reloads the settings into the shared app and returns a copy.
    sheet::loadSettings(0);
    return app().settings;
  };
  set(2, 100, 1);
  // Saving first gives the profile file known contents, mode 2 at 100 dpi on Letter, for
  // comparison after Cancel.
  sheet::saveSettings();
  const std::string original = profileText();
  {
    // This sheet ends with Cancel; the braces destroy it before the second sheet is built.
    PBPro sheet({SheetStyle::PBPro, "Larkspire", nullptr, 1});
    sheet.show();
    QApplication::processEvents();
    // Control ids are the page's own: the Tools page has a 1082 of its own.
    SheetPage* setup = sheet.page(0);
    EXPECT_EQ(setup->title(), "Setup");
    EXPECT_TRUE(control<QRadioButton>(setup, 1101)->isChecked()) << "Setup shows the Draft preset";
    // Button 1082 is Setup's colour button; preset 1103 then gives mode 4 at 100 dpi.
    click(setup, 1082);
    clickRadio(control<QRadioButton>(setup, 1103));
    EXPECT_EQ(app().settings.scanMode, 4);
    EXPECT_EQ(app().settings.resolution, 100);

    SheetPage* advanced = showPage(sheet, "Advanced");
    ASSERT_NE(advanced, nullptr);
    EXPECT_EQ(control<QListWidget>(advanced, 1054)->item(0)->text(), "Color");
    EXPECT_EQ(control<QListWidget>(advanced, 1087)->item(0)->text(), "Notepad(1) 5.0 x 4.0 inch ");
    // Checked here, but stored only when the page is left.
    control<QCheckBox>(advanced, 1084)->setChecked(true);

    SheetPage* tools = showPage(sheet, "Tools");
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(app().settings.deskew, 1) << "leaving Advanced stores its options";
    auto* filter = control<QComboBox>(tools, 1069);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->count(), 3) << "None and the driver's two filters";
    // Index 2 is the driver's second filter, stored when Tools is left.
    filter->setCurrentIndex(2);

    SheetPage* hardware = showPage(sheet, "Hardware");
    ASSERT_NE(hardware, nullptr);
    EXPECT_EQ(app().settings.filterType, 2) << "leaving Tools stores its filter";
    EXPECT_EQ(control<QLabel>(hardware, 1034)->text().toStdString(), loadString(2280))
        << "the hardware check ran on activation and found no scanner behind the table";

    showPage(sheet, "Setup");
    EXPECT_TRUE(control<QRadioButton>(setup, 1103)->isChecked()) << "Setup shows the Pictures preset again";
    // Button 2 cancels: end code -1, an unchanged profile, and a reload gives back the saved mode,
    // resolution, deskew and filter.
    click(&sheet, 2);
    EXPECT_EQ(sheet.endCode(), -1);
    EXPECT_EQ(profileText(), original) << "Cancel keeps the profile";
    const ScanSettings after = settingsAfterTheSheet();
    EXPECT_EQ(after.scanMode, 2);
    EXPECT_EQ(after.resolution, 100);
    EXPECT_EQ(after.deskew, 0);
    EXPECT_EQ(after.filterType, 0);
  }
  {
    PBPro sheet({SheetStyle::PBPro, "Larkspire", nullptr, 1});
    sheet.show();
    QApplication::processEvents();
    SheetPage* setup = sheet.page(0);
    clickRadio(control<QRadioButton>(setup, 1104));  // Business Cards in colour
    click(&sheet, 1061);  // Restore Defaults before any user default: the factory's Draft
    EXPECT_EQ(app().settings.scanMode, 2);
    EXPECT_EQ(app().settings.resolution, 100);
    EXPECT_TRUE(control<QRadioButton>(setup, 1101)->isChecked());

    clickRadio(control<QRadioButton>(setup, 1104));  // cards in gray: the Draft pressed "Black / White"
    EXPECT_EQ(app().settings.scanMode, 1);
    SheetPage* tools = showPage(sheet, "Tools");
    ASSERT_NE(tools, nullptr);
    control<QComboBox>(tools, 1069)->setCurrentIndex(1);
    click(&sheet, 1092);  // Set User Default stores the Tools page first
    // The profile now contains a [User Default_SET] section.
    EXPECT_NE(profileText().find("[User Default_SET]"), std::string::npos);
    showPage(sheet, "Setup");
    clickRadio(control<QRadioButton>(setup, 1101));  // Draft
    click(&sheet, 1061);                             // Restore Defaults brings the cards back
    // Restore Defaults now gives the user default: 300 dpi, paper size 6, filter 1 and preset
    // 1104.
    EXPECT_EQ(app().settings.resolution, 300);
    EXPECT_EQ(app().MatchScanSize(), 6);
    EXPECT_EQ(app().settings.filterType, 1);
    EXPECT_TRUE(control<QRadioButton>(setup, 1104)->isChecked());

    SheetPage* advanced = showPage(sheet, "Advanced");
    ASSERT_NE(advanced, nullptr);
    control<QCheckBox>(advanced, 1086)->setChecked(true);
    click(&sheet, 1);  // OK stores the Advanced page and saves
    EXPECT_EQ(sheet.endCode(), 500);
  }
  // Reloaded after the sheet, the profile holds the user default plus compress 1 from the Advanced
  // page.
  const ScanSettings after = settingsAfterTheSheet();
  EXPECT_EQ(after.scanMode, 1);
  EXPECT_EQ(after.resolution, 300);
  EXPECT_EQ(after.compress, 1);
  EXPECT_EQ(after.filterType, 1);
  EXPECT_EQ(app().MatchScanSize(), 6);
  EXPECT_TRUE(recording->messages.empty());
}

}  // namespace
}  // namespace pelvane::ui
