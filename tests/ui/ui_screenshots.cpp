// Draws the scanning dialog (both forms, mid-scan with the growing page), the
// operation progress dialog, both settings sheets (at start, after a preview scan
// of the virtual scanner, zoomed, with a dragged area, in centimetres), the
// Larkspire sheet's Setup page in colour and in black and white and its Advanced
// page with each item set of its icon list, the calibration wizard's four pages, the named settings dialogs (with a warning), the
// settings pages and their dialogs on the offscreen platform and saves them as PNG
// files, for reviewing the windows.
// Usage: ui_screenshots OUTPUT_DIR (with PELVANE_SYSTEM_DIR and XDG_DATA_HOME set
// to scratch directories, as scripts/screenshots does)

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sheets/pb_advanced_model.h"
#include "sheets/pb_params_model.h"
#include "engine/scanning_dialog.h"
#include "sheets/sheet_engine.h"
#include "sheets/sheets.h"
#include "page_screenshots.h"
#include "pelvane/pelvane.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "q480x/q480x.h"
#include "sim/sample_sheet.h"
#include "sim/sheet.h"
#include "ui/calibration_wizard_dialog.h"
#include "ui/control_id.h"
#include "ui/preview_frame.h"
#include "ui/quillet_sheet.h"
#include "ui/named_settings_dialogs.h"
#include "ui/larkspire_sheet.h"
#include "ui/progress_dialog.h"
#include "ui/qt_ui.h"
#include "ui/scanning_window.h"

namespace {

constexpr int kBlockLines = 219;

// One block of the sample sheet in the scanner's order: 24-bit BMP lines, the
// block's last scanned line first.
std::vector<std::uint8_t> colourBlock(const sim::Sheet& sheet, int firstLine, int lines) {
  const int stride = (3 * sheet.width() + 3) / 4 * 4;
  std::vector<std::uint8_t> block(static_cast<std::size_t>(stride) * lines);
  for (int i = 0; i < lines; ++i) {
    const int y = firstLine + lines - 1 - i;
    std::uint8_t* out = &block[static_cast<std::size_t>(i) * stride];
    for (int x = 0; x < sheet.width(); ++x) {
      const sim::Rgb p = sheet.at(x, y);
      out[3 * x] = p.blue;
      out[3 * x + 1] = p.green;
      out[3 * x + 2] = p.red;
    }
  }
  return block;
}

pelvane::ui::ScanningWindow* scanningWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<pelvane::ui::ScanningWindow*>(widget); window && window->isVisible())
      return window;
  return nullptr;
}

bool save(QWidget* widget, const QDir& dir, const char* name) {
  const QString file = dir.filePath(QString::fromLatin1(name));
  if (!widget || !widget->grab().save(file)) {
    std::fprintf(stderr, "ui_screenshots: cannot save %s\n", qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  return true;
}

// Scans the first `blocks` blocks of the sheet into a scanning dialog of `form`, as
// sheet `sheet` of a host's job (0: outside one).
bool scanningShot(const sim::Sheet& sheet, int pictureFlag, int blocks, const QDir& dir, const char* name,
                  int sheetOfJob = 0) {
  pelvane::ScanningDialog dialog(4, nullptr, pictureFlag, sheet.width(), sheet.height(), sheetOfJob);
  for (int b = 0; b < blocks; ++b) {
    const std::vector<std::uint8_t> block = colourBlock(sheet, b * kBlockLines, kBlockLines);
    dialog.Update((b + 1) * kBlockLines * 100 / sheet.height(), kBlockLines, block.data());
  }
  return save(scanningWindow(), dir, name);
}

// Shows a settings sheet, lets it lay itself out and saves it.
bool sheetShot(pelvane::ui::SheetWindow& sheet, const QDir& dir, const std::string& name) {
  sheet.show();
  QApplication::processEvents();
  return save(&sheet, dir, name.c_str());
}

void click(QWidget* sheet, int id) {
  if (auto* button = pelvane::ui::findControl<QAbstractButton>(sheet, id)) QTest::mouseClick(button, Qt::LeftButton);
  QApplication::processEvents();
}

// Initialises Pelvane for `host` over the virtual scanner, without a preview yet, and
// builds the host's sheet; null when no scanner answers.
std::unique_ptr<pelvane::ui::SheetWindow> openSheet(const char* host, const char* profile) {
  const std::filesystem::path system = platform::systemDirectory();
  std::ofstream(system / profile) << "[Drivers]\nDriver00=" << PELVANE_DRIVER_MODULE << "\n";
  std::error_code ignored;
  std::filesystem::remove(pelvane::sheet::previewFile(), ignored);
  if (SCAN_ScanInit(host) != 1) {
    std::fprintf(stderr, "ui_screenshots: no scanner for %s\n", host);
    return nullptr;
  }
  const pelvane::SheetStyle style = pelvane::sheetStyleFor(host);
  const pelvane::SheetRequest request{style, std::string(pelvane::sheetCaption(style, 0)), nullptr, 0};
  if (style == pelvane::SheetStyle::PBPro) return std::make_unique<pelvane::ui::PBPro>(request);
  return std::make_unique<pelvane::ui::DalvPro>(request);
}

// Both sheets of `host` over the virtual scanner: at start, after a preview scan,
// zoomed, with a dragged area and in centimetres.
bool sheetShots(const char* host, const char* profile, const QDir& dir) {
  std::unique_ptr<pelvane::ui::SheetWindow> sheet = openSheet(host, profile);
  if (!sheet) return false;
  const pelvane::SheetStyle style = pelvane::sheetStyleFor(host);
  const std::string name = std::string("sheet-") + (style == pelvane::SheetStyle::PBPro ? "larkspire" : "quillet");
  bool saved = sheetShot(*sheet, dir, name + ".png");

  // No picture that reads: the bed says so.
  sheet->preview()->setPictureFiles({dir.filePath("no-such-picture.src").toStdString()});
  sheet->preview()->Redraw(pelvane::RedrawKind::NewPreview);
  saved = sheetShot(*sheet, dir, name + "-picture-missing.png") && saved;
  sheet->preview()->setPictureFiles({pelvane::sheet::previewFile(), pelvane::sheet::defaultPreviewPicture()});

  click(sheet.get(), pelvane::kPreviewCommand);
  saved = sheetShot(*sheet, dir, name + "-preview.png") && saved;

  click(sheet.get(), pelvane::kZoomModeCommand);
  QWidget* surface = sheet->preview()->viewport();
  QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(40, 60));
  QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(40, 60));
  sheet->preview()->verticalScrollBar()->setValue(10);
  saved = sheetShot(*sheet, dir, name + "-zoomed.png") && saved;

  click(sheet.get(), pelvane::kSelectModeCommand);
  const QPoint from(20, 30), to(surface->width() * 2 / 3, surface->height() / 2);
  QTest::mousePress(surface, Qt::LeftButton, {}, from);
  QMouseEvent move(QEvent::MouseMove, to, surface->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(surface, &move);
  QTest::mouseRelease(surface, Qt::LeftButton, {}, to);
  saved = sheetShot(*sheet, dir, name + "-dragged.png") && saved;

  click(sheet.get(), pelvane::kUnitButton);
  saved = sheetShot(*sheet, dir, name + "-cm.png") && saved;
  sheet.reset();
  SCAN_ScanExit();
  return saved;
}

// The Larkspire sheet's own pages: Setup with a preset in colour and in black and
// white, and Advanced with each item set of its icon list.
bool larkspirePageShots(const QDir& dir) {
  std::unique_ptr<pelvane::ui::SheetWindow> sheet = openSheet("Larkspire", "Larkspir.INI");
  if (!sheet) return false;
  sheet->show();
  QApplication::processEvents();
  const auto press = [](QWidget* page, int id) {
    if (auto* button = pelvane::ui::findControl<QAbstractButton>(page, id)) button->click();
    QApplication::processEvents();
  };
  QWidget* setup = sheet->page(0);
  press(setup, pelvane::PBParamsModel::kColour);
  press(setup, pelvane::PBParamsModel::kPictures);
  bool saved = sheetShot(*sheet, dir, "sheet-larkspire-setup-colour.png");
  press(setup, pelvane::PBParamsModel::kBlackWhite);
  saved = sheetShot(*sheet, dir, "sheet-larkspire-setup-blackwhite.png") && saved;
  press(setup, pelvane::PBParamsModel::kDocuments);
  saved = sheetShot(*sheet, dir, "sheet-larkspire-setup-documents.png") && saved;

  sheet->findChild<QTabWidget*>()->setCurrentIndex(1);
  QWidget* advanced = sheet->page(1);
  saved = sheetShot(*sheet, dir, "sheet-larkspire-advanced-modes.png") && saved;
  press(advanced, pelvane::PBAdvancedModel::kPaperSizesButton);
  saved = sheetShot(*sheet, dir, "sheet-larkspire-advanced-papers.png") && saved;
  press(advanced, pelvane::PBAdvancedModel::kPatternsButton);
  saved = sheetShot(*sheet, dir, "sheet-larkspire-advanced-patterns.png") && saved;
  sheet.reset();
  SCAN_ScanExit();
  return saved;
}

// The wizard's pages: preparation, calibrating (drawn while the driver works), and
// the result page for a calibration that succeeds, fails, or fails to be saved.
bool wizardShots(const QDir& dir) {
  using pelvane::CalibrationOutcome;
  using pelvane::ui::CalibrationWizardDialog;
  const std::filesystem::path pictures = PELVANE_DATA_DIR;
  const struct {
    CalibrationOutcome outcome;
    const char* name;
  } results[] = {
      {false, "wizard-failed.png"},
      {true, "wizard-succeeded.png"},
      {{false, Q480X_CALIBRATION_NOT_SAVED}, "wizard-failed-not-saved.png"},
  };
  bool saved = true;
  bool first = true;
  for (const auto& result : results) {
    CalibrationWizardDialog* shown = nullptr;
    CalibrationWizardDialog wizard(nullptr, "halmo.dll", pictures, [&] {
      if (first) saved = save(shown, dir, "wizard-calibrating.png") && saved;
      return result.outcome;
    });
    shown = &wizard;
    wizard.show();
    if (first) saved = save(&wizard, dir, "wizard-prepare.png") && saved;
    pelvane::ui::findControl<QPushButton>(&wizard, CalibrationWizardDialog::kNext)->click();
    saved = save(&wizard, dir, result.name) && saved;
    first = false;
  }
  return saved;
}

// Grabs the warning box the dialog opens when `press` runs, then closes it.
bool warningShot(QWidget* dialog, QPushButton* press, const QDir& dir, const char* name) {
  bool saved = false;
  QTimer::singleShot(0, [&] {
    QWidget* box = QApplication::activeModalWidget();
    saved = box && box != dialog && save(box, dir, name);
    if (box) box->close();
  });
  press->click();
  return saved;
}

bool namedSettingsShots(const QDir& dir) {
  const std::filesystem::path profileFile = std::filesystem::path(dir.absolutePath().toStdString()) / "Shots.INI";
  std::ofstream(profileFile) << "[Scan Settings]\nSetList=Letters,Photos,Receipts,Business cards,Quarterly tax papers,\n";
  const platform::Profile profile(profileFile);

  pelvane::ui::LoadSettingsDialog load(nullptr, profile);
  load.show();
  bool saved = save(&load, dir, "load.png");

  pelvane::ui::SaveSettingsAsDialog saveAs(nullptr, profile);
  saveAs.show();
  saveAs.findChild<QLineEdit*>()->setText(QStringLiteral("Tax/2026"));
  saved = save(&saveAs, dir, "save-as.png") && saved;
  saved = warningShot(&saveAs, pelvane::ui::findControl<QPushButton>(&saveAs, 1), dir, "save-as-warning.png") &&
          saved;
  std::filesystem::remove(profileFile);
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ui_screenshots OUTPUT_DIR\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Each sheet's preview feeds one sheet through the virtual scanner.
  setenv("Q480X_SIM_SHEETS", "4", 0);
  QApplication application(argc, argv);
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  if (!dir.mkpath(QStringLiteral("."))) return 1;
  platform::setUi(pelvane::ui::makeQtUi());

  const sim::Sheet sheet = sim::sampleSheet();
  bool saved = scanningShot(sheet, 1, 7, dir, "scanning-full.png");
  saved = scanningShot(sheet, 2, 7, dir, "scanning-compact.png") && saved;
  saved = scanningShot(sheet, 1, 7, dir, "scanning-sheet-12.png", 12) && saved;

  pelvane::ui::OperationProgressDialog progress(nullptr, true);
  progress.setWindowTitle(QStringLiteral("Copy File"));
  progress.setMessage(QStringLiteral("File being copied -- page0001.bmp"));
  progress.update(42);
  saved = save(&progress, dir, "progress.png") && saved;

  saved = sheetShots("Quillet", "Quillet.INI", dir) && saved;
  saved = sheetShots("Larkspire", "Larkspir.INI", dir) && saved;
  saved = larkspirePageShots(dir) && saved;
  saved = wizardShots(dir) && saved;
  saved = namedSettingsShots(dir) && saved;
  saved = pageScreenshots(dir) && saved;
  return saved ? 0 : 1;
}
