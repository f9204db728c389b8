/*
 * Renders the settings sheets and dialogs offscreen into PNG files under a given directory and
 * reports whether every file was saved. pageScreenshots first creates a scratch directory, points
 * the system and runtime directory variables at it and resets the process's virtual scanner. It
 * then configures the shared app with the model driver. Each sheet's chosen pages are shot in
 * colour and in gray mode, followed by the recommendations dialog and several Advanced Settings
 * dialogs. The scratch directory is removed at the end.
 */
#include "page_screenshots.h"

#include <stdlib.h>

#include <QApplication>
#include <QDialog>
#include <QTabWidget>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "engine/scanner.h"
#include "sheets/sheets.h"
#include "sim/sample_sheet.h"
#include "sim/virtual_scanner.h"
#include "support/model_driver_table.h"
#include "ui/advance.h"
#include "ui/quillet_sheet.h"
#include "ui/params.h"
#include "ui/larkspire_sheet.h"

namespace {

namespace fs = std::filesystem;

// Shows the widget first so it is laid out before grab() renders it. The path is printed to stdout
// even when saving fails, and a failure is also reported on stderr.
bool saveShot(QWidget* widget, const QDir& dir, const std::string& name) {
  widget->show();
  const QString file = dir.filePath(QString::fromStdString(name));
  const bool saved = widget->grab().save(file);
  std::printf("%s\n", qPrintable(file));
  if (!saved) std::fprintf(stderr, "ui_screenshots: cannot save %s\n", qPrintable(file));
  return saved;
}

// The pages `pages` of `sheet` on top in turn, each saved as PREFIX-<page title>SUFFIX.
bool sheetPageShots(pelvane::ui::SheetWindow& sheet, std::initializer_list<int> pages, const QDir& dir,
                    const std::string& prefix, const std::string& suffix) {
  sheet.show();
  auto* tabs = sheet.findChild<QTabWidget*>();
  bool saved = true;
  for (int i : pages) {
    tabs->setCurrentIndex(i);
    // Switching the tab only queues layout and paint work; processEvents lets it run before the
    // page is grabbed.
    QApplication::processEvents();
    const std::string title = sheet.page(i)->title().toLower().toStdString();
    // The shot is taken before `&& saved` is evaluated, so one failed save never skips the
    // remaining pages. Example: a page titled Tools, prefix page-larkspire and suffix -gray.png
    // give page-larkspire-tools-gray.png.
    saved = saveShot(&sheet, dir, prefix + "-" + title + suffix) && saved;
  }
  return saved;
}

pelvane::SheetRequest request(pelvane::SheetStyle style) {
  // Builds the request for one sheet of `style`, captioned with sheetCaption(style, 1); the
  // remaining fields are passed as nullptr and 1.
  return {style, std::string(pelvane::sheetCaption(style, 1)), nullptr, 1};
}

// A sample picture for the halftone preview: a gray ramp with a dark disc and a light bar.
fs::path writeSamplePicture(const fs::path& dir) {
  QImage picture(160, 120, QImage::Format_RGB888);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x * 255 / 159, x * 255 / 159, x * 255 / 159));
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(40, 40, 40));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QPoint(110, 60), 34, 34);
  painter.setBrush(QColor(230, 230, 230));
  painter.drawRect(10, 80, 60, 22);
  painter.end();
  // Written as BMP data under the name pattern.src; the path is returned whether or not the save
  // succeeded.
  const fs::path file = dir / "pattern.src";
  picture.save(QString::fromStdString(file.string()), "BMP");
  return file;
}

}  // namespace

bool pageScreenshots(const QDir& dir) {
  std::string scratch = (fs::temp_directory_path() / "pelvane-shots-XXXXXX").string();
  // mkdtemp replaces XXXXXX in place in the string's buffer, so on success scratch names the
  // created directory; on failure nothing else runs.
  if (!::mkdtemp(scratch.data())) return false;
  ::setenv("PELVANE_SYSTEM_DIR", scratch.c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", scratch.c_str(), 1);
  sim::Config scanner;
  scanner.firmware = 0x3015;
  scanner.sheet = std::make_shared<const sim::Sheet>(sim::whiteSheet());
  sim::resetProcessScanner(scanner);

  pelvane::ScanApp& app = pelvane::theApp();
  bindModelDriver(app.driver);
  app.ApplyFactoryDefaults();
  app.SetScanSize(pelvane::kLetterPreset);
  // Set after ApplyFactoryDefaults so these red and blue tone values are not overwritten before
  // the filter pages are shot.
  app.settings.tone[pelvane::kToneRed] = {30, 10, 10, 255, 0};
  app.settings.tone[pelvane::kToneBlue] = {0, 0, 16, 220, 20};
  bool saved = true;
  for (const auto& [mode, name] : {std::pair{pelvane::kModeTrueColour, "colour"}, std::pair{pelvane::kModeGray, "gray"}}) {
    app.settings.scanMode = static_cast<std::int16_t>(mode);
    // Colour mode shows the red channel; gray mode selects All.
    app.settings.channel = mode == pelvane::kModeTrueColour ? pelvane::kToneRed : pelvane::kToneAll;
    const std::string suffix = std::string("-") + name + ".png";
    // Each sheet is built inside the loop so it reads the mode just set, and it is destroyed at
    // the end of the iteration.
    pelvane::ui::DalvPro quillet(request(pelvane::SheetStyle::DalvPro));
    saved = sheetPageShots(quillet, {0, 1, 2}, dir, "page-quillet", suffix) && saved;
    pelvane::ui::PBPro larkspire(request(pelvane::SheetStyle::PBPro));
    saved = sheetPageShots(larkspire, {2, 3}, dir, "page-larkspire", suffix) && saved;  // Tools and Hardware
  }

  pelvane::ui::CRecDlg recommendations;
  saved = saveShot(&recommendations, dir, "recommendations.png") && saved;

  const fs::path picture = writeSamplePicture(scratch);
  for (std::int16_t pattern = 1; pattern <= 3; ++pattern) {
    pelvane::ui::AdvancedSettingsDialog dialog(app.driver, {0, 128, pattern, 0, 0, 0}, picture);
    saved = saveShot(&dialog, dir, "advanced-pattern" + std::to_string(pattern) + ".png") && saved;
  }
  // A copy of the driver table without the halftone-pattern entry, so only this dialog sees it
  // missing and app.driver keeps it.
  pelvane::DriverTable noPatterns = app.driver;
  noPatterns.getHalftonePattern = nullptr;
  pelvane::ui::AdvancedSettingsDialog fallback(noPatterns, {0, 128, 1, 0, 0, 0}, picture);
  saved = saveShot(&fallback, dir, "advanced-no-patterns.png") && saved;
  // A picture path inside scratch that was never written.
  pelvane::ui::AdvancedSettingsDialog missing(app.driver, {0, 128, 1, 0, 0, 0}, fs::path(scratch) / "none.src");
  saved = saveShot(&missing, dir, "advanced-no-picture.png") && saved;

  fs::remove_all(scratch);
  return saved;
}
