// The two settings sheets on the offscreen platform: their pages, children and
// layout, every command of their table, end codes and what reaches the profile.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "engine/scanner.h"
#include "sheets/sheet_engine.h"
#include "sheets/sheets.h"
#include "pelvane/pelvane.h"
#include "platform/recording_ui.h"
#include "ui/control_id.h"
#include "ui/preview_frame.h"
#include "ui/quillet_sheet.h"
#include "ui/filter.h"
#include "ui/hardware.h"
#include "ui/params.h"
#include "ui/help_controls.h"
#include "ui/larkspire_sheet.h"
#include "tests/support/temporary_dir.h"

namespace pelvane::ui {
namespace {

namespace fs = std::filesystem;

class SheetWidgets : public ::testing::Test {
 protected:
  // Same one-time application setup: reuse an existing instance, otherwise select offscreen before
  // constructing one.
  static void SetUpTestSuite() {
    if (QApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "sheets_widget_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }

  // The system directory and XDG_DATA_HOME both point into the scratch directory, so the profile
  // and the preview file land there. Loading setting set 0 and saving it writes a profile, which
  // gives profileText a baseline to compare against.
  void SetUp() override {
    scratch.emplace("pelvane-sheets");
    dir = scratch->path();
    setenv("PELVANE_SYSTEM_DIR", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ui = std::make_shared<platform::RecordingUi>();
    platform::setUi(ui);
    sheet::loadSettings(0);
    sheet::saveSettings();
  }

  void TearDown() override {
    platform::setUi(nullptr);
    unsetenv("XDG_DATA_HOME");
    scratch.reset();
  }

  // The file is read in binary, so comparisons are exact byte for byte.
  std::string profileText() const {
    std::ifstream in(sheet::currentProfile().file(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // ASSERT_NE only returns from this helper, so on a missing id the test goes on after recording
  // the failure.
  static void click(QWidget* sheet, int id) {
    auto* button = findControl<QAbstractButton>(sheet, id);
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
  }

  // Returns an empty list when the sheet has no tab widget.
  static QStringList tabTitles(QWidget* sheet) {
    QStringList titles;
    auto* tabs = sheet->findChild<QTabWidget*>();
    for (int i = 0; tabs && i < tabs->count(); ++i) titles << tabs->tabText(i);
    return titles;
  }

  std::optional<pelvane::test::TemporaryDir> scratch;
  std::filesystem::path dir;
  std::shared_ptr<platform::RecordingUi> ui;
};

// Every request uses the caption "Caption" and a null third field. The flag defaults to 0.
SheetRequest request(SheetStyle style, int flag = 0) { return {style, "Caption", nullptr, flag}; }

// A click on a radio's or check box's own mark, which is all of it that takes clicks.
void clickRadio(QAbstractButton* button) {
  ASSERT_NE(button, nullptr);
  // Clicks 6 pixels from the left edge, at half the button's height.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

TEST_F(SheetWidgets, DalvProShowsItsPagesPanelAndOwnButtons) {
  DalvPro sheet(request(SheetStyle::DalvPro));
  sheet.show();
  QApplication::processEvents();
  EXPECT_EQ(sheet.windowTitle(), "Caption");
  // DalvPro hides the standard Apply button and uses its own 1061–1063 and unit button 587
  // instead.
  EXPECT_EQ(tabTitles(&sheet), (QStringList{"Settings", "Filters", "Hardware"}));
  EXPECT_FALSE(findControl<QPushButton>(&sheet, SheetWindow::kStandardApply)->isVisible());
  for (auto [id, text] : {std::pair{1061, "Apply"}, {1062, "Save As..."}, {1063, "Load..."}, {587, "In"}})
    EXPECT_EQ(findControl<QPushButton>(&sheet, id)->text(), text);
  for (int id : {400, 401, 588, 590, 591, 592, 581, 582, 583, 584, 585})
    EXPECT_NE(sheet.findChild<QWidget*>(controlName(id)), nullptr) << id;

  // The panel as laid out from the standard buttons: preview, rulers, slider and
  // tool bar stand where the rules put them relative to each other.
  const QRect preview = findControl<QWidget>(&sheet, 590)->geometry();
  // The preview's height follows from its width. For example, a width of 400 gives ext = 462 and a
  // height of (462 * 14 - 868) / 9 = 622 with integer division.
  const int ext = preview.width() + 62;
  EXPECT_EQ(preview.height(), (ext * 14 - 868) / 9);
  // The ruler 400 is a 20-pixel strip directly above the preview, and 401 is a 20-pixel strip
  // directly to its left.
  EXPECT_EQ(findControl<QWidget>(&sheet, 400)->geometry(), QRect(preview.x(), preview.y() - 20, preview.width(), 20));
  EXPECT_EQ(findControl<QWidget>(&sheet, 401)->geometry(), QRect(preview.x() - 20, preview.y(), 20, preview.height()));
  EXPECT_EQ(findControl<QWidget>(&sheet, 591)->x(), preview.x() - 31 + ext);
  EXPECT_EQ(sheet.width(), preview.x() - 31 + ext + 66);
  // The right edge of control 2 stands 14 pixels in from the sheet's right edge.
  EXPECT_EQ(findControl<QWidget>(&sheet, 2)->geometry().right() + 1, sheet.width() - 14);

  auto* modes = findControl<HelpToolBar>(&sheet, 592);
  EXPECT_TRUE(modes->isPressed(585)) << "the sheet opens in select mode";
  EXPECT_FALSE(modes->isPressed(584));
  EXPECT_EQ(sheet.preview()->mode(), kSelectMode);
}

// Types a resolution into the Settings page of a Quillet sheet.
void typeResolution(const DalvPro& sheet, const char* text) {
  // Sets only the combo's edit text. The value reaches the settings when the page stores its
  // controls, through Apply, OK or leaving the page.
  findControl<QComboBox>(sheet.page(0), params_id::kResolution)->setEditText(QString::fromLatin1(text));
}

TEST_F(SheetWidgets, DalvProEndCodesAndTheProfile) {
  const std::string original = profileText();
  {
    // Each block uses a new sheet. The end codes are: -1 for Cancel without Apply, 0 for Cancel
    // after Apply, 500 for OK and 1000 for Start Scan (581).
    DalvPro sheet(request(SheetStyle::DalvPro));
    sheet.show();
    typeResolution(sheet, "180");
    click(&sheet, 2);
    EXPECT_EQ(sheet.endCode(), -1) << "Cancel without Apply";
    EXPECT_EQ(profileText(), original) << "nothing reached the profile";
  }
  {
    DalvPro sheet(request(SheetStyle::DalvPro));
    sheet.show();
    typeResolution(sheet, "180");
    click(&sheet, 1061);
    EXPECT_NE(profileText().find("resolution=180"), std::string::npos) << "Apply saves at once";
    click(&sheet, 2);
    EXPECT_EQ(sheet.endCode(), 0) << "Cancel after Apply";
  }
  {
    DalvPro sheet(request(SheetStyle::DalvPro));
    // run() does not return until the sheet ends. The zero-delay timer makes the typing and the OK
    // click happen inside run's event loop.
    QTimer::singleShot(0, &sheet, [&] {
      typeResolution(sheet, "150");
      click(&sheet, 1);
    });
    EXPECT_EQ(sheet.run(), 500);
    EXPECT_NE(profileText().find("resolution=150"), std::string::npos) << "OK applies";
  }
  {
    DalvPro sheet(request(SheetStyle::DalvPro));
    sheet.show();
    click(&sheet, 581);
    EXPECT_EQ(sheet.endCode(), 1000) << "Start Scan";
    EXPECT_FALSE(sheet.isVisible());
  }
}

TEST_F(SheetWidgets, PBProShowsItsPagesAndKeepsUserDefaultsApart) {
  // PBPro puts Restore Defaults and Set User Default where DalvPro has Apply and Save As, and it
  // has one tool bar, 591.
  PBPro sheet(request(SheetStyle::PBPro));
  sheet.show();
  QApplication::processEvents();
  EXPECT_EQ(tabTitles(&sheet), (QStringList{"Setup", "Advanced", "Tools", "Hardware"}));
  EXPECT_EQ(findControl<QPushButton>(&sheet, 1061)->text(), "Restore Defaults");
  EXPECT_EQ(findControl<QPushButton>(&sheet, 1092)->text(), "Set User Default");
  EXPECT_EQ(findControl<QWidget>(&sheet, 1062), nullptr);
  EXPECT_EQ(findControl<QWidget>(&sheet, 592), nullptr) << "one tool bar";
  EXPECT_TRUE(findControl<HelpToolBar>(&sheet, 591)->isPressed(585));

  // With no user default saved, Restore Defaults leaves 100 in place. After 1092 writes a [User
  // Default_SET] section, restoring brings back the 150 stored there.
  sheet::currentSettings().resolution = 100;
  click(&sheet, 1061);
  EXPECT_EQ(sheet::currentSettings().resolution, 100) << "no user default yet: the factory defaults";
  sheet::currentSettings().resolution = 150;
  click(&sheet, 1092);
  EXPECT_NE(profileText().find("[User Default_SET]"), std::string::npos);
  sheet::currentSettings().resolution = 400;
  click(&sheet, 1061);
  EXPECT_EQ(sheet::currentSettings().resolution, 150) << "Restore Defaults loads the user default";
  click(&sheet, 2);
  EXPECT_EQ(sheet.endCode(), -1) << "Set User Default is no Apply";
}

TEST_F(SheetWidgets, PBProOkSavesAndStartScanAsks) {
  // Each pair is (button, expected end code): OK gives 500 and Start Scan gives 1000. Both write
  // the changed resolution to the profile.
  for (auto [button, code] : {std::pair{1, 500}, {581, 1000}}) {
    PBPro sheet(request(SheetStyle::PBPro));
    sheet.show();
    sheet::currentSettings().resolution = static_cast<std::int16_t>(code == 500 ? 150 : 200);
    click(&sheet, button);
    EXPECT_EQ(sheet.endCode(), code);
    EXPECT_NE(profileText().find(code == 500 ? "resolution=150" : "resolution=200"), std::string::npos);
  }
}

TEST_F(SheetWidgets, ModeButtonsAndUnitButton) {
  for (SheetStyle style : {SheetStyle::DalvPro, SheetStyle::PBPro}) {
    std::unique_ptr<SheetWindow> sheet;
    if (style == SheetStyle::DalvPro)
      sheet = std::make_unique<DalvPro>(request(style));
    else
      sheet = std::make_unique<PBPro>(request(style));
    sheet->show();
    QApplication::processEvents();
    // The mode buttons live on 592 in DalvPro and on 591 in PBPro.
    auto* bar = findControl<HelpToolBar>(sheet.get(), style == SheetStyle::DalvPro ? 592 : 591);
    click(sheet.get(), 584);
    EXPECT_EQ(sheet->preview()->mode(), kZoomMode);
    EXPECT_TRUE(bar->isPressed(584));
    EXPECT_FALSE(bar->isPressed(585));
    // The pressed look lasts: a second click, a scan's disabling and a page change keep it.
    click(sheet.get(), 584);
    sheet->setEnabled(false);
    sheet->setEnabled(true);
    sheet->findChild<QTabWidget*>()->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_TRUE(bar->isPressed(584));
    EXPECT_FALSE(bar->isPressed(585));
    // Colour mode, set by command, leaves neither the zoom nor the select button pressed.
    sheet->command(586);
    EXPECT_EQ(sheet->preview()->mode(), kColourMode);
    EXPECT_FALSE(bar->isPressed(584));
    EXPECT_FALSE(bar->isPressed(585));

    EXPECT_EQ(findControl<QPushButton>(sheet.get(), 587)->toolTip(), "Swap Unit");
    // Every own button is wide enough for its text at the font in use.
    for (int id : {1061, 1062, 1063, 1092}) {
      // Ids that a style does not have come back null and are skipped.
      if (auto* button = findControl<QPushButton>(sheet.get(), id)) {
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
      }
    }
    // Button 587 toggles between "In" and "Cm", and the preview's unit follows it.
    click(sheet.get(), 587);
    EXPECT_EQ(findControl<QPushButton>(sheet.get(), 587)->text(), "Cm");
    EXPECT_FALSE(sheet->preview()->unitIsInch());
    click(sheet.get(), 587);
    EXPECT_EQ(findControl<QPushButton>(sheet.get(), 587)->text(), "In");
    EXPECT_TRUE(sheet->preview()->unitIsInch());
  }
}

TEST_F(SheetWidgets, HelpByControlAndToolBarButtonsByPosition) {
  DalvPro sheet(request(SheetStyle::DalvPro));
  sheet.show();
  QApplication::processEvents();
  // Sends a WhatsThis help event at the given local point and returns the last call recorded, or
  // an empty string if none was made.
  auto help = [&](QWidget* widget, QPoint local) {
    ui->calls.clear();
    QHelpEvent event(QEvent::WhatsThis, local, widget->mapToGlobal(local));
    QApplication::sendEvent(widget, &event);
    return ui->calls.empty() ? std::string() : ui->calls.back();
  };
  auto popup = [](int topic) { return "help " + theApp().application.helpFilePath + " popup " + std::to_string(topic); };
  EXPECT_EQ(help(findControl<QWidget>(&sheet, 1063), {2, 2}), popup(19067));
  EXPECT_EQ(help(findControl<QWidget>(&sheet, 590), {5, 5}), popup(17071));
  EXPECT_EQ(help(findControl<QWidget>(&sheet, 587), {2, 2}), popup(17050));
  auto* bar = findControl<HelpToolBar>(&sheet, 591);
  QWidget* previewButton = findControl<QWidget>(bar, 583);
  // The tool bar resolves help by the button under the point. The bottom-right corner has no
  // button, so no call is made.
  EXPECT_EQ(help(bar, previewButton->geometry().center()), popup(16094));
  EXPECT_EQ(help(bar, {bar->width() - 1, bar->height() - 1}), "") << "no button under the point";
}

// The preview with a picture in the user's data directory: 8.5 x 14 inches at 50 dpi.
class PreviewWidgets : public SheetWidgets {
 protected:
  // The BMP is 425 x 700 pixels at 50 dpi, which is 8.5 x 14 inches. The scan area is in
  // hundredths of an inch: 850 across and 1100 down, so 8.5 x 11.
  void SetUp() override {
    SheetWidgets::SetUp();
    std::filesystem::create_directories(sheet::previewFile().parent_path());
    ASSERT_EQ(WriteNullBMP(sheet::previewFile().c_str(), 8, 50, 425, 700), 1);
    ScanSettings& s = sheet::currentSettings();
    s.top = 0, s.left = 0, s.bottom = 1100, s.right = 850, s.scanSize = 1;
  }

  // The move is sent directly with the left button held, since QTest's mouse move carries no
  // buttons. Press, move and release together make one drag.
  static void drag(cpvframe* preview, QPoint from, QPoint to) {
    QWidget* surface = preview->viewport();
    QTest::mousePress(surface, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, surface->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &move);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, to);
  }
};

TEST_F(PreviewWidgets, DragsAreKeptOrRefusedAndTheSheetHears) {
  DalvPro sheet(request(SheetStyle::DalvPro));
  sheet.show();
  QApplication::processEvents();
  cpvframe* preview = sheet.preview();
  ASSERT_EQ(preview->mode(), kSelectMode);
  const QSize client = preview->clientSize();

  drag(preview, {10, 10}, {100, 150});
  // The expected area is worked out by dragArea from the same points and client size that the
  // preview uses.
  const ScanArea kept = dragArea(10, 10, 100, 150, client.width(), client.height());
  const ScanSettings& s = sheet::currentSettings();
  EXPECT_EQ((ScanArea{s.top, s.left, s.bottom, s.right}), kept);
  EXPECT_EQ(s.scanSize, 1) << "a kept drag leaves the preset number to the page";

  // A drag only 2 pixels wide is refused. The area is kept and scanSize becomes 0.
  drag(preview, {10, 10}, {12, 200});
  EXPECT_EQ((ScanArea{s.top, s.left, s.bottom, s.right}), kept) << "half an inch at least";
  EXPECT_EQ(s.scanSize, 0);

  // Choosing a paper size sets both the preset number and its area.
  preview->choosePaperSize(1196);
  EXPECT_EQ(s.scanSize, 6);
  EXPECT_EQ((ScanArea{s.top, s.left, s.bottom, s.right}), (ScanArea{0, 230, 220, 620}));
}

TEST_F(PreviewWidgets, ZoomInAndOutWithTheScrollBars) {
  DalvPro sheet(request(SheetStyle::DalvPro));
  sheet.show();
  QApplication::processEvents();
  cpvframe* preview = sheet.preview();
  ASSERT_TRUE(preview->imageLoaded());
  click(&sheet, 584);
  const QPoint centre = preview->viewport()->rect().center();
  // In zoom mode a left click zooms in one step and a right click zooms out one step. Four more
  // clicks stop at 4, so 4 is the highest zoom.
  QTest::mouseClick(preview->viewport(), Qt::LeftButton, {}, centre);
  EXPECT_EQ(preview->view().zoom, 2);
  EXPECT_EQ(preview->horizontalScrollBar()->maximum(), 16);
  for (int i = 0; i < 4; ++i) QTest::mouseClick(preview->viewport(), Qt::LeftButton, {}, centre);
  EXPECT_EQ(preview->view().zoom, 4);
  preview->verticalScrollBar()->setValue(10);
  // Scroll bar value 10 at 50 dpi and zoom 4 gives 10 * 50 / 4 = 125.
  EXPECT_EQ(preview->view().scrollY, 10 * 50 / 4);
  QTest::mouseClick(preview->viewport(), Qt::RightButton, {}, centre);
  EXPECT_EQ(preview->view().zoom, 3);

  // Returning to select mode resets the zoom to 1, the scroll position to 0 and the scroll range
  // to 0.
  click(&sheet, 585);
  EXPECT_EQ(preview->view().zoom, 1) << "select mode runs at zoom 1";
  EXPECT_EQ(preview->view().scrollY, 0);
  EXPECT_EQ(preview->horizontalScrollBar()->maximum(), 0);
}

TEST_F(PreviewWidgets, TextsFollowTheAreaTheUnitAndTheMode) {
  DalvPro sheet(request(SheetStyle::DalvPro));
  sheet::currentSettings().scanMode = kModeBlackWhite;
  sheet::currentSettings().resolution = 100;
  sheet.show();
  QApplication::processEvents();
  auto labelWith = [&](const QString& start) {
    for (QLabel* label : sheet.findChildren<QLabel*>())
      if (label->text().startsWith(start)) return label->text();
    return QString();
  };
  sheet.redraw(RedrawKind::ScanArea);
  EXPECT_EQ(labelWith("Width"), "Width:  8.5 in");
  EXPECT_EQ(labelWith("Image Size"), "Image Size: 116 KB");
  click(&sheet, 587);
  // 8.5 in * 2.54 = 21.59, shown with one decimal as 21.6 cm.
  EXPECT_EQ(labelWith("Width"), "Width: 21.6 cm");
  EXPECT_TRUE(labelWith("Free Disk Space").contains("MB"));

  ui->messages.clear();
  // These calls make the preview show messages with the texts checked here.
  sheet.preview()->Redraw(9);
  EXPECT_TRUE(ui->showed("cpvframe - Redraw 001"));
  sheet.preview()->SetMode(3);
  EXPECT_TRUE(ui->showed("cpvframe: #9606271803"));
}

// Dark pixels in the middle half of the rendered view, away from its shaded edges.
int darkPixelsInTheMiddle(const QImage& view) {
  int dark = 0;
  // Looks only at the middle half in each direction, from one quarter to three quarters, and
  // counts pixels with gray below 100.
  for (int y = view.height() / 4; y < view.height() * 3 / 4; ++y)
    for (int x = view.width() / 4; x < view.width() * 3 / 4; ++x) dark += qGray(view.pixel(x, y)) < 100;
  return dark;
}

// When neither the last preview nor the stand-in picture reads, the bed says that
// the picture is missing and how to get one, instead of showing a bare grid.
TEST_F(SheetWidgets, APreviewPictureThatCannotBeReadIsSaidSo) {
  DalvPro sheet(request(SheetStyle::DalvPro));
  sheet.show();
  QApplication::processEvents();
  cpvframe* preview = sheet.preview();
  ASSERT_TRUE(preview->imageLoaded()) << "the stand-in picture shows on a fresh sheet";

  // A 2 x 1 picture of 32 bits per pixel, a depth the reader refuses.
  const unsigned char deep[] = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0,
                                0, 1, 0, 32, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0};
  // A valid 8-bit picture is cut to fewer bytes than its header declares.
  const fs::path truncated = dir / "truncated.bmp";
  ASSERT_EQ(WriteNullBMP(truncated.c_str(), 8, 50, 425, 700), 1);
  fs::resize_file(truncated, 1078 + 425);
  const struct {
    const char* name;
    std::string bytes;
  } refused[] = {
      {"not a picture", "this is text, not a picture"},
      {"32 bits per pixel", std::string(reinterpret_cast<const char*>(deep), sizeof deep)},
      {"empty", ""},
  };
  auto showsTheMessage = [&](const fs::path& first) {
    // The second file does not exist in the scratch directory, so both candidates fail to read.
    preview->setPictureFiles({first, dir / "default.src"});  // the stand-in is missing too
    preview->Redraw(RedrawKind::NewPreview);
    QApplication::processEvents();
    EXPECT_FALSE(preview->imageLoaded());
    EXPECT_GT(darkPixelsInTheMiddle(preview->offscreen()), 100) << "the message is drawn on the bed";
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / "refused.bmp";
    // Each refused case overwrites the same file with its bytes.
    std::ofstream(file, std::ios::binary) << c.bytes;
    showsTheMessage(file);
  }
  {
    SCOPED_TRACE("shorter than its header says");
    showsTheMessage(truncated);
  }

  // A picture that reads takes the message's place; white, so the middle is light.
  const fs::path white = dir / "white.bmp";
  ASSERT_EQ(WriteNullBMP(white.c_str(), 24, 50, 425, 700), 1);
  {
    std::fstream pixels(white, std::ios::binary | std::ios::in | std::ios::out);
    // Skips the 54 bytes of BMP file and info headers, then fills every pixel byte with 0xFF,
    // which is white.
    pixels.seekp(54);
    pixels << std::string(static_cast<std::size_t>(fs::file_size(white) - 54), '\xff');
  }
  preview->setPictureFiles({white});
  preview->Redraw(RedrawKind::NewPreview);
  QApplication::processEvents();
  EXPECT_TRUE(preview->imageLoaded());
  EXPECT_EQ(darkPixelsInTheMiddle(preview->offscreen()), 0);
}

// A preview scan of the virtual scanner's sheet, through the model driver module.
TEST_F(SheetWidgets, PreviewScanShowsTheVirtualScannersPage) {
  // The runtime directory and a profile naming the driver module point the scanner's
  // initialisation at the scratch directory.
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  std::ofstream(dir / "Quillet.INI") << "[Drivers]\nDriver00=" << PELVANE_DRIVER_MODULE << "\n";
  ASSERT_EQ(SCAN_ScanInit("Quillet"), 1);
  {
    DalvPro sheet(request(SheetStyle::DalvPro));
    sheet.show();
    QApplication::processEvents();
    findControl<QSlider>(&sheet, kPreviewSlider)->setValue(3);  // one inch keeps it short
    // Copies the preview first, because offscreen() is redrawn by the preview scan.
    const QImage before = sheet.preview()->offscreen().copy();
    click(&sheet, kPreviewCommand);
    EXPECT_TRUE(ui->messages.empty()) << (ui->messages.empty() ? "" : ui->messages[0].text);
    EXPECT_TRUE(std::filesystem::exists(sheet::previewFile()));
    EXPECT_TRUE(sheet.preview()->imageLoaded());
    EXPECT_EQ(sheet.preview()->view().zoom, 1);
    QApplication::processEvents();
    const QImage& after = sheet.preview()->offscreen();
    ASSERT_FALSE(after.isNull());
    // Before, the stand-in page covered the bed; now the scanned inch is at the top
    // and the bed below it shows the bare grid again.
    const int inch = after.height() / 14;
    int black = 0;
    for (int y = 0; y < inch; ++y)
      for (int x = 0; x < after.width() - 2; ++x) black += after.pixel(x, y) == qRgb(0, 0, 0);
    EXPECT_GT(black, after.width()) << "the top inch of the bed shows the scanned page";
    int changed = 0;
    for (int y = 3 * inch; y < 9 * inch; ++y)
      for (int x = 0; x < after.width() - 2; ++x) changed += before.pixel(x, y) != after.pixel(x, y);
    // Compares inches 3 to 9 before and after, requiring more changed pixels than one inch-high
    // band holds.
    EXPECT_GT(changed, (after.width() - 2) * inch) << "below the scanned inch the stand-in page is gone";
  }
  // Called after the block, so the sheet is destroyed before the scanner shuts down.
  SCAN_ScanExit();
  unsetenv("XDG_RUNTIME_DIR");
}

// The Quillet sheet's pages as a user goes through them, with the model driver
// module and its virtual scanner: a change on every page, Cancel and OK.
TEST_F(SheetWidgets, QuilletSheetWalk) {
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  std::ofstream(dir / "Quillet.INI") << "[Drivers]\nDriver00=" << PELVANE_DRIVER_MODULE << "\n";
  ASSERT_EQ(SCAN_ScanInit("Quillet"), 1);
  sheet::saveSettings();
  // The baseline for the byte-for-byte check after Cancel.
  const std::string original = profileText();
  ScanSettings& settings = sheet::currentSettings();
  {
    DalvPro sheet(request(SheetStyle::DalvPro, 1));
    sheet.show();
    QApplication::processEvents();
    auto* tabs = sheet.findChild<QTabWidget*>();
    QWidget* page = sheet.page(0);
    clickRadio(findControl<QRadioButton>(page, params_id::kGray));
    EXPECT_EQ(settings.scanMode, kModeGray);
    typeResolution(sheet, "250");
    tabs->setCurrentIndex(1);  // leaving Settings stores its controls
    QApplication::processEvents();
    // Switching away from the Settings page is what moves 250 into the settings.
    EXPECT_EQ(settings.resolution, 250);

    page = sheet.page(1);
    EXPECT_FALSE(findControl<QRadioButton>(page, 1082)->isEnabled()) << "no colour channels in gray mode";
    findControl<QSlider>(page, 1023)->setValue(40);
    // The slider value goes straight into the settings, and label 1019 shows it as a percentage.
    EXPECT_EQ(settings.tone[kToneAll].bright, 40);
    EXPECT_EQ(findControl<QLabel>(page, 1019)->text(), "40%");
    // The check box takes its click on its mark, the same as a radio button.
    clickRadio(findControl<QCheckBox>(page, tone_id::kInversion));
    EXPECT_EQ(settings.inversion, 1);

    tabs->setCurrentIndex(2);  // activating Hardware checks the scanner
    QApplication::processEvents();
    page = sheet.page(2);
    EXPECT_EQ(findControl<QLabel>(page, hardware_id::kModel)->text(), "Q480XA");
    EXPECT_EQ(findControl<QLabel>(page, hardware_id::kStatus)->text(), "Scanner ready.");
    findControl<QLabel>(page, hardware_id::kModel)->clear();
    click(page, hardware_id::kCheck);
    EXPECT_EQ(findControl<QLabel>(page, hardware_id::kModel)->text(), "Q480XA") << "Check asks again";

    tabs->setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_TRUE(findControl<QRadioButton>(sheet.page(0), params_id::kGray)->isChecked());
    EXPECT_EQ(findControl<QComboBox>(sheet.page(0), params_id::kResolution)->currentText(), "250");
    click(&sheet, 2);
    EXPECT_EQ(sheet.endCode(), -1);
    EXPECT_EQ(profileText(), original) << "Cancel leaves the profile byte for byte";
  }
  {
    DalvPro sheet(request(SheetStyle::DalvPro, 1));
    sheet.show();
    QApplication::processEvents();
    auto* tabs = sheet.findChild<QTabWidget*>();
    // The timer has no context object and fires once the modal dialog's loop runs. It picks preset
    // 1151 in the active modal dialog and presses its OK.
    QTimer::singleShot(0, [] {
      auto* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      clickRadio(findControl<QRadioButton>(dialog, 1151));  // Pictures & Photographs
      click(dialog, 1);
    });
    // This click opens the modal dialog and only returns after the timer has closed it.
    click(sheet.page(0), params_id::kRecommendations);
    EXPECT_EQ(sheet.page(0)->chosenPreset(), 2);
    tabs->setCurrentIndex(1);
    QApplication::processEvents();
    findControl<QSlider>(sheet.page(1), 1024)->setValue(-30);  // contrast of All
    tabs->setCurrentIndex(2);
    QApplication::processEvents();
    // OK with a preset chosen ends with 502, not the 500 of a plain OK.
    click(&sheet, 1);
    EXPECT_EQ(sheet.endCode(), 502) << "OK with the Pictures preset still in force";
  }
  // The in-memory values are overwritten and then reloaded from set 0, so the checks below can
  // only pass if the values came from the profile.
  settings.tone[kToneAll].contrast = 0;
  settings.scanMode = kModeBlackWhite;
  sheet::loadSettings(0);
  EXPECT_EQ(settings.tone[kToneAll].contrast, -30) << "OK saved every page";
  // True colour, 100 dpi and the notepad area come from the preset, not from the Gray mode and 250
  // chosen in the cancelled walk.
  EXPECT_EQ(settings.scanMode, kModeTrueColour);
  EXPECT_EQ(settings.resolution, 100);
  EXPECT_EQ(matchScanSize(settings), kNotepad1Preset);
  SCAN_ScanExit();
  unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace pelvane::ui
