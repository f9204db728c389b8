/*
 * Drives the settings pages and their dialogs as a user would, offscreen, through the model
 * driver's entry points with the process's virtual scanner behind them. Each test checks both the
 * widgets and the shared app settings they write. SetUp binds the driver and applies factory
 * defaults with a Letter scan size. TearDown clears the driver and settings and restores the help
 * file path, because theApp() is shared by every test. Pages report redraw requests to a
 * RecordingHost whose kinds the tests compare after each action, and modal dialogs are answered by
 * a callback queued before the click that opens them.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "driver/scan_session.h"
#include "support/model_driver_table.h"
#include "ui/advance.h"
#include "sheets/sheet_engine.h"
#include "ui/control_id.h"
#include "ui/filter.h"
#include "ui/hardware.h"
#include "ui/params.h"

namespace pelvane::ui {
namespace {

namespace fs = std::filesystem;

// The sheet side of a page: the redraws it asks for.
class RecordingHost final : public SheetHost {
 public:
  // Records each request as its integer value, in order, so a test can compare the whole sequence.
  void redraw(RedrawKind kind) override { kinds.push_back(static_cast<int>(kind)); }
  int activePageIndex() const override { return 0; }
  std::vector<int> kinds;
};

// Each test: ScanApp bound to the model driver's entry points, the virtual scanner
// of this process behind them, and the redraw requests the page sends.
class Pages : public q480x::driver::ScannerFixture {
 protected:
  static void SetUpTestSuite() {
    // The QApplication is created once per process and never deleted; a later suite finds it and
    // reuses it.
    if (QApplication::instance()) return;
    // Must be set before the QApplication exists, since the platform plugin is chosen at
    // construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because QApplication keeps referring to argc and argv for its whole lifetime.
    static int argc = 1;
    static char name[] = "ui_page_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }

  void SetUp() override {
    ScannerFixture::SetUp();
    // Saved because a test overwrites helpFilePath; TearDown puts it back.
    savedHelpFile = app().application.helpFilePath;
    bindModelDriver(app().driver);
    app().ApplyFactoryDefaults();
    app().SetScanSize(kLetterPreset);
  }

  void TearDown() override {
    // The app is process-wide, so the driver table and settings are reset to empty values rather
    // than left for the next test.
    app().driver = {};
    app().settings = {};
    app().application.helpFilePath = savedHelpFile;
    ScannerFixture::TearDown();
  }

  static ScanApp& app() { return theApp(); }
  // allowImageOptions 0 gives a page whose image option check boxes are disabled.
  PageContext context(int allowImageOptions = 1) { return {&host, allowImageOptions}; }

  // Shows `page` as the active window, so that clicks, keys and focus changes reach it.
  static void showActive(QWidget* page) {
    page->show();
    page->activateWindow();
    // Activation matters because typed text is committed on focus loss, which needs an active
    // window. An ASSERT failure here ends only this helper, not the calling test.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page));
  }

  // A click on a button's own mark (a radio or check box stretched by its layout
  // takes clicks only on its mark and text).
  static void click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    // x = 6 lands on the mark whatever width the layout gives the button.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
  }

  // Runs `answer` on the next modal dialog once it is shown.
  static void whenModal(std::function<void(QDialog*)> answer) {
    // A zero timer fires once an event loop runs, which is the modal dialog's own loop started by
    // the click the caller makes next. If no modal is active then, ASSERT_NE returns from this
    // lambda only.
    QTimer::singleShot(0, [answer = std::move(answer)] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      answer(dialog);
    });
  }

  template <typename Widget>
  static Widget* control(const QWidget* window, int id) {
    auto* found = findControl<Widget>(window, id);
    // A missing control is recorded as a non-fatal failure with its id, and the null pointer is
    // returned as is.
    EXPECT_NE(found, nullptr) << id;
    return found;
  }

  RecordingHost host;
  // Bound to host.kinds, which is declared above and so is constructed before this reference is
  // initialized.
  std::vector<int>& redraws = host.kinds;
  std::string savedHelpFile;
};

TEST_F(Pages, SettingsPageEditsTheSettingsAndAsksForRedraws) {
  Params page(context());
  showActive(&page);
  page.showSettings();
  EXPECT_EQ(redraws, std::vector<int>{5}) << "showing the settings redraws the preview";
  auto* resolution = control<QComboBox>(&page, params_id::kResolution);
  // Factory defaults with the driver's range give eight entries ending at 1200 with 100 selected.
  // Black and white, multiple scan and Scan Area index 1 are the other defaults checked.
  EXPECT_EQ(resolution->count(), 8) << "50 to 1200 from the driver";
  EXPECT_EQ(resolution->itemText(7), "1200");
  EXPECT_EQ(resolution->currentText(), "100");
  EXPECT_TRUE(control<QRadioButton>(&page, params_id::kBlackWhite)->isChecked());
  EXPECT_TRUE(control<QRadioButton>(&page, params_id::kMultipleScan)->isChecked());
  EXPECT_EQ(control<QComboBox>(&page, params_id::kScanArea)->currentIndex(), 1);

  redraws.clear();
  click(control<QRadioButton>(&page, params_id::kGray));
  EXPECT_EQ(app().settings.scanMode, kModeGray);
  click(control<QRadioButton>(&page, params_id::kTrueColour));
  EXPECT_EQ(app().settings.scanMode, kModeTrueColour);
  // Two mode changes give two requests of kind 1.
  EXPECT_EQ(redraws, (std::vector<int>{1, 1}));

  redraws.clear();
  // Typing only edits the line edit. Moving focus to the Compress box is what commits the value,
  // so each call ends with that focus change.
  const auto typeResolution = [&](const char* text) {
    resolution->setFocus();
    resolution->lineEdit()->selectAll();
    QTest::keyClicks(resolution->lineEdit(), text);
    control<QCheckBox>(&page, params_id::kCompress)->setFocus();
  };
  typeResolution("30");
  // Values outside the driver's range clamp to its ends: 30 becomes 50 and 5000 becomes 1200. Each
  // commit asks for one redraw of kind 2.
  EXPECT_EQ(resolution->currentText(), "50");
  EXPECT_EQ(app().settings.resolution, 50);
  typeResolution("5000");
  EXPECT_EQ(resolution->currentText(), "1200");
  EXPECT_EQ(app().settings.resolution, 1200);
  EXPECT_EQ(redraws, (std::vector<int>{2, 2}));
  typeResolution("abc");
  // Lets the page's handling of the refused text, which returns focus to the box, run before the
  // checks.
  QApplication::processEvents();
  EXPECT_EQ(app().settings.resolution, 1200) << "text that is no number is refused";
  EXPECT_TRUE(resolution->hasFocus()) << "and the focus goes back to the box";
  EXPECT_EQ(redraws, (std::vector<int>{2, 2}));
  // Puts a valid number back into the box before the next step.
  typeResolution("1200");

  redraws.clear();
  auto* area = control<QComboBox>(&page, params_id::kScanArea);
  area->setFocus();
  QTest::keyClick(area, Qt::Key_Down);  // from Letter to Legal
  // Legal is scan size 2, with bottom edge 1400, and the change asks for one redraw of kind 6.
  EXPECT_EQ(app().settings.scanSize, 2);
  EXPECT_EQ(app().settings.bottom, 1400);
  EXPECT_EQ(redraws, std::vector<int>{6});
  setScanSize(app().settings, kBusinessCardPreset);  // the preview's paper-size menu
  // scanAreaChanged is how the page learns of a size set outside it; the box then shows the
  // business card preset.
  page.scanAreaChanged();
  EXPECT_EQ(area->currentIndex(), kBusinessCardPreset) << "the box follows the preview";

  click(control<QCheckBox>(&page, params_id::kDeskew));
  click(control<QRadioButton>(&page, params_id::kSingleScan));
  // storeSettings copies the clicked check box and radio into the settings: deskew 1, and scanPage
  // 0 for single scan.
  page.storeSettings();
  EXPECT_EQ(app().settings.deskew, 1);
  EXPECT_EQ(app().settings.scanPage, 0);

  redraws.clear();
  // Reset returns to the factory defaults from SetUp and asks for one kind 5 redraw, the same as
  // showing the settings.
  click(control<QPushButton>(&page, params_id::kReset));
  EXPECT_EQ(app().settings.scanMode, kModeBlackWhite);
  EXPECT_EQ(app().settings.resolution, 100);
  EXPECT_EQ(resolution->currentText(), "100");
  EXPECT_FALSE(control<QCheckBox>(&page, params_id::kDeskew)->isChecked());
  EXPECT_EQ(redraws, std::vector<int>{5});
}

TEST_F(Pages, RecommendationsDialogShowsItsTextsAndAppliesTheChoice) {
  Params page(context());
  showActive(&page);
  page.showSettings();
  redraws.clear();
  // Runs inside the dialog opened by the click below. It checks the default texts, chooses radio
  // 1152, checks that both labels change, then clicks button 1 to close with that choice.
  whenModal([](QDialog* dialog) {
    EXPECT_EQ(dialog->windowTitle(), " Parameter Recommendations");
    auto* recommendation = findControl<QLabel>(dialog, recommendation_id::kRecommendation);
    EXPECT_EQ(recommendation->text(), "Recommended for: Faxing, E-mail, and File Cabinet Storage");
    EXPECT_TRUE(recommendation->font().bold());
    click(findControl<QRadioButton>(dialog, 1152));
    EXPECT_EQ(findControl<QLabel>(dialog, recommendation_id::kDescription)->text(),
              "For scanning small business or name cards for storage and organization.");
    EXPECT_EQ(recommendation->text(), "Recommended for: Small Name Cards and Logos");
    click(findControl<QPushButton>(dialog, 1));
  });
  click(control<QPushButton>(&page, params_id::kRecommendations));
  // The choice is applied as preset 4: true colour at 300 with the business card area, reflected
  // in the page's controls and one kind 5 redraw.
  EXPECT_EQ(page.chosenPreset(), 4);
  EXPECT_EQ(app().settings.scanMode, kModeTrueColour);
  EXPECT_EQ(app().settings.resolution, 300);
  EXPECT_EQ(app().settings.scanSize, kBusinessCardPreset);
  EXPECT_TRUE(control<QRadioButton>(&page, params_id::kTrueColour)->isChecked());
  EXPECT_EQ(control<QComboBox>(&page, params_id::kResolution)->currentText(), "300");
  EXPECT_EQ(control<QComboBox>(&page, params_id::kScanArea)->currentIndex(), kBusinessCardPreset)
      << "the Scan Area box shows the preset's area";
  EXPECT_EQ(redraws, std::vector<int>{5});

  app().settings.right = app().settings.left + 123;  // an area no paper size has, set elsewhere
  page.showSettings();
  EXPECT_EQ(control<QComboBox>(&page, params_id::kScanArea)->currentIndex(), 0) << "User Defined when shown again";

  // Rejecting the dialog leaves the chosen preset as it was.
  whenModal([](QDialog* dialog) { dialog->reject(); });
  click(control<QPushButton>(&page, params_id::kRecommendations));
  EXPECT_EQ(page.chosenPreset(), 4) << "Cancel applies nothing";
  click(control<QPushButton>(&page, params_id::kReset));
  EXPECT_EQ(page.chosenPreset(), 0) << "Reset forgets the preset";
}

TEST_F(Pages, FiltersPageMovesTheSlidersOfTheChannelAndRedrawsKind3) {
  // Red is chosen while gray mode is on, so showSettings has to replace it.
  app().settings.scanMode = kModeGray;
  app().settings.channel = kToneRed;
  Filter page(context());
  showActive(&page);
  page.showSettings();
  EXPECT_EQ(app().settings.channel, kToneAll) << "gray mode forces All";
  EXPECT_FALSE(control<QRadioButton>(&page, 1082)->isEnabled());
  EXPECT_TRUE(control<QRadioButton>(&page, 1081)->isChecked());
  EXPECT_EQ(control<QLabel>(&page, 1021)->text(), " 1.0");

  redraws.clear();
  // PageDown moves the brightness slider by its page step, here to -20, which label 1019 shows as
  // a percentage.
  auto* brightness = control<QSlider>(&page, 1023);
  brightness->setFocus();
  QTest::keyClick(brightness, Qt::Key_PageDown);
  EXPECT_EQ(app().settings.tone[kToneAll].bright, -20);
  EXPECT_EQ(control<QLabel>(&page, 1019)->text(), "-20%");
  EXPECT_EQ(redraws, std::vector<int>{3});

  redraws.clear();
  auto* gamma = control<QSlider>(&page, 1025);
  // While the slider is held down, each value updates the setting and label at once; the label
  // shows the value divided by ten, 30 as 3.0. The redraw waits for the release.
  gamma->setSliderDown(true);
  gamma->setValue(25);
  gamma->setValue(30);
  EXPECT_EQ(app().settings.tone[kToneAll].gamma, 30);
  EXPECT_EQ(control<QLabel>(&page, 1021)->text(), " 3.0") << "the text follows the drag";
  EXPECT_TRUE(redraws.empty()) << "no preview while dragging";
  gamma->setSliderDown(false);
  EXPECT_EQ(redraws, std::vector<int>{3});

  redraws.clear();
  click(control<QCheckBox>(&page, tone_id::kInversion));
  EXPECT_EQ(app().settings.inversion, 1);
  EXPECT_EQ(redraws, std::vector<int>{3});

  // Back in true colour, radio 1084 selects the blue channel, and the sliders then show blue's own
  // tone values.
  app().settings.scanMode = kModeTrueColour;
  page.showSettings();
  redraws.clear();
  click(control<QRadioButton>(&page, 1084));
  EXPECT_EQ(app().settings.channel, kToneBlue);
  EXPECT_EQ(control<QSlider>(&page, 1023)->value(), 0) << "blue's own brightness";
  EXPECT_EQ(redraws, std::vector<int>{3});
  // Slider 1028 writes the current channel's highlight, and label 1022 shows the raw value.
  control<QSlider>(&page, 1028)->setValue(128);
  EXPECT_EQ(app().settings.tone[kToneBlue].highlight, 128);
  EXPECT_EQ(control<QLabel>(&page, 1022)->text(), "128");

  // Reset restores brightness, blue's highlight of 255 and inversion, and checks radio 1081 again,
  // the radio checked when gray mode forced All.
  click(control<QPushButton>(&page, tone_id::kReset));
  EXPECT_EQ(app().settings.tone[kToneAll].bright, 0);
  EXPECT_EQ(app().settings.tone[kToneBlue].highlight, 255);
  EXPECT_EQ(app().settings.inversion, 0);
  EXPECT_TRUE(control<QRadioButton>(&page, 1081)->isChecked());
  EXPECT_EQ(control<QLabel>(&page, 1019)->text(), "0%");
}

TEST_F(Pages, FiltersPageDrawsTheCurveOfTheDriversTable) {
  Filter page(context());
  // A fixed size gives the curve frame a known area for the sampled points below.
  page.resize(520, 300);
  showActive(&page);
  page.showSettings();
  auto* frame = control<QWidget>(&page, tone_id::kCurve);
  const QImage neutral = frame->grab().toImage();
  const int w = frame->width(), h = frame->height();
  // One pixel is sampled where the neutral curve does not pass, three quarters across and down.
  // The other is at (2, h-3), just inside the bottom left corner where the curve starts.
  EXPECT_EQ(neutral.pixel(3 * w / 4, 3 * h / 4), qRgb(192, 192, 192)) << "light gray away from the curve";
  EXPECT_EQ(neutral.pixel(2, h - 3), qRgb(0, 0, 0)) << "the neutral curve starts at the bottom left";
  // Brightness 100 raises the curve so its start leaves the sampled corner pixel.
  app().settings.tone[kToneAll].bright = 100;
  page.showSettings();
  const QImage brighter = frame->grab().toImage();
  EXPECT_NE(brighter.pixel(2, h - 3), qRgb(0, 0, 0)) << "a brighter curve starts higher";
}

TEST_F(Pages, EachPageAnswersHelpFromItsOwnTable) {
  const Params settings(context());
  const Filter filters(context());
  const PBFilter tools(context());
  const Hardware hardware(context());
  const PBHardware pbHardware(context());
  // Each case names a page, a control and the expected help topic, with 0 for no entry. The same
  // control can map to different topics on different pages, such as Inversion with 19063 and
  // 17071.
  const struct {
    const SheetPage* page;
    int control;
    std::uint32_t topic;
  } cases[] = {
      {&settings, params_id::kResolution, 17052}, {&settings, params_id::kAdvanced, 78010},
      {&settings, recommendation_id::kDescription, 0}, {&filters, tone_id::kInversion, 19063},
      {&tools, tone_id::kInversion, 17071},        {&filters, tone_id::kCurve, 19056},
      {&tools, tone_id::kCurve, 0},                {&hardware, hardware_id::kCheck, 17065},
      {&pbHardware, hardware_id::kCheck, 17064},   {&pbHardware, hardware_id::kDma, 0},
  };
  for (const auto& c : cases) {
    const std::optional<HelpEntry> entry = c.page->helpTopic(c.control);
    // `entry ? entry->topic : 0` lets a missing entry match the 0 cases.
    EXPECT_EQ(entry ? entry->topic : 0, c.topic) << c.page->title().toStdString() << " " << c.control;
    EXPECT_EQ(entry && !entry->popup, c.topic == 78010) << "only Advanced... opens the help window";
  }
}

TEST_F(Pages, ImageOptionsAreDisabledButShowTheirValues) {
  app().settings.compress = 1;
  app().settings.trimEdge = 1;
  // With context(0) all three check boxes are disabled, yet compress and trimEdge still show the
  // values from the settings.
  Params page(context(0));
  page.showSettings();
  for (int id : {params_id::kCompress, params_id::kTrimEdge, params_id::kDeskew}) {
    EXPECT_FALSE(control<QCheckBox>(&page, id)->isEnabled()) << id;
  }
  EXPECT_TRUE(control<QCheckBox>(&page, params_id::kCompress)->isChecked());
  EXPECT_TRUE(control<QCheckBox>(&page, params_id::kTrimEdge)->isChecked());
  EXPECT_FALSE(control<QCheckBox>(&page, params_id::kDeskew)->isChecked());
}

TEST_F(Pages, AdvancedSettingsHandsBackItsValuesOnlyOnOk) {
  const fs::path dir = systemDir.path();
  app().application.helpFilePath = (dir / "Quillet.hlp").string();
  app().settings.halftone = 0;
  app().settings.threshold = 100;
  Params page(context());
  // The first dialog changes threshold and halftone and is then rejected, so the settings keep 100
  // and 0.
  whenModal([](QDialog* dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Advanced Settings");
    EXPECT_EQ(findControl<QComboBox>(dialog, advanced_id::kHalftone)->count(), 3);
    EXPECT_EQ(findControl<QComboBox>(dialog, advanced_id::kPaperSource)->count(), 1);
    EXPECT_FALSE(findControl<QCheckBox>(dialog, advanced_id::kQualityScan)->isEnabled());
    EXPECT_FALSE(findControl<QSlider>(dialog, advanced_id::kExposure)->isEnabled());
    EXPECT_TRUE(findControl<PatternFrame>(dialog, advanced_id::kHalftonedPicture)->image().isNull())
        << "no pattern.src: no picture";
    findControl<QSlider>(dialog, advanced_id::kThreshold)->setValue(200);
    EXPECT_EQ(findControl<QLabel>(dialog, advanced_id::kThresholdText)->text(), "200");
    findControl<QComboBox>(dialog, advanced_id::kHalftone)->setCurrentIndex(2);
    dialog->reject();
  });
  click(control<QPushButton>(&page, params_id::kAdvanced));
  EXPECT_EQ(app().settings.threshold, 100);
  EXPECT_EQ(app().settings.halftone, 0);

  // The second dialog is accepted with button 1. Halftone 0, shown as the first pattern, comes
  // back stored as 1.
  whenModal([](QDialog* dialog) {
    findControl<QSlider>(dialog, advanced_id::kThreshold)->setValue(200);
    click(findControl<QPushButton>(dialog, 1));
  });
  click(control<QPushButton>(&page, params_id::kAdvanced));
  EXPECT_EQ(app().settings.threshold, 200);
  EXPECT_EQ(app().settings.halftone, 1) << "halftone 0 is saved as the first pattern";
}

TEST_F(Pages, AdvancedSettingsDrawsThePatternChosen) {
  // A small gray ramp as the sample picture.
  const fs::path picture = systemDir.path() / "pattern.src";
  QImage ramp(64, 48, QImage::Format_RGB888);
  for (int y = 0; y < ramp.height(); ++y)
    for (int x = 0; x < ramp.width(); ++x) ramp.setPixel(x, y, qRgb(x * 4, x * 4, x * 4));
  ASSERT_TRUE(ramp.save(QString::fromStdString(picture.string()), "BMP"));
  // The dialog is built directly from the driver table, its values and the picture path, without a
  // page.
  AdvancedSettingsDialog dialog(app().driver, {0, 128, 1, 0, 0, 0}, picture);
  auto* halftoned = control<PatternFrame>(&dialog, advanced_id::kHalftonedPicture);
  EXPECT_FALSE(control<PatternFrame>(&dialog, advanced_id::kSamplePicture)->image().isNull());
  const QImage first = halftoned->image();
  ASSERT_EQ(first.size(), AdvancedSettingsDialog::kFrameSize);
  control<QComboBox>(&dialog, advanced_id::kHalftone)->setCurrentIndex(2);
  EXPECT_NE(halftoned->image(), first) << "the 4 x 4 pattern draws differently";
  EXPECT_EQ(halftoned->image().pixel(0, 0), qRgb(0, 0, 0)) << "the dark end stays black";
  EXPECT_EQ(halftoned->image().pixel(119, 0), qRgb(255, 255, 255)) << "the light end turns white";
}

TEST_F(Pages, ToolsPageKeepsItsOwnTextsAndStoresOnlyTheFilter) {
  // PBFilter has its own texts, no curve frame and no reset button. With this driver its filter
  // box holds only one entry.
  PBFilter page(context());
  page.showSettings();
  EXPECT_EQ(control<QLabel>(&page, tone_id::kChannelLabel)->text(), "Color:");
  EXPECT_EQ(control<QCheckBox>(&page, tone_id::kInversion)->text(), "Inversion");
  EXPECT_EQ(findControl<QWidget>(&page, tone_id::kCurve), nullptr);
  EXPECT_EQ(findControl<QWidget>(&page, tone_id::kReset), nullptr);
  EXPECT_EQ(control<QComboBox>(&page, tone_id::kFilter)->count(), 1);
  // A filter type the box does not list shows as None and is stored back as 0.
  app().settings.filterType = 3;
  page.showSettings();
  EXPECT_EQ(control<QComboBox>(&page, tone_id::kFilter)->currentText(), "None");
  page.storeSettings();
  EXPECT_EQ(app().settings.filterType, 0);
}

TEST_F(Pages, HardwarePagesShowTheCheckOfTheVirtualScanner) {
  Hardware quillet(context());
  quillet.showSettings();
  // showSettings runs the first check against the virtual scanner: model, port and status come
  // from it, DMA shows --- and IRQ is hidden.
  EXPECT_EQ(quillet.field(hardware_id::kModel)->text(), "Q480XA");
  EXPECT_EQ(quillet.field(hardware_id::kPort)->text(), "0x378");
  EXPECT_EQ(quillet.field(hardware_id::kDma)->text(), "---");
  EXPECT_EQ(quillet.field(hardware_id::kStatus)->text(), "Scanner ready.");
  EXPECT_TRUE(quillet.field(hardware_id::kFreeMemory)->text().endsWith(" MB"));
  EXPECT_TRUE(quillet.field(hardware_id::kIrq)->isHidden());

  PBHardware larkspire(context());
  EXPECT_EQ(findControl<QLabel>(&larkspire, hardware_id::kDma), nullptr);
  // The scanner is replaced by one reporting the port busy, so the Check button yields the
  // not-detected texts.
  useScanner(q480x::driver::sampleSheet(), sim::Fault::PortBusy);
  click(control<QPushButton>(&larkspire, hardware_id::kCheck));
  EXPECT_EQ(larkspire.field(hardware_id::kModel)->text(), "N/A");
  EXPECT_EQ(larkspire.field(hardware_id::kFirmware)->text(), "??.??");
  EXPECT_EQ(larkspire.field(hardware_id::kStatus)->text(), "Scanner not detected.");
  EXPECT_EQ(larkspire.field(hardware_id::kExplanation)->text(),
            "Make sure the scanner cable and power adapter are properly connected.");
}

}  // namespace
}  // namespace pelvane::ui
