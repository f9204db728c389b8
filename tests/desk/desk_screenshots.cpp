// Draws pelvane-desk for review: the main window with a scanned document, the page
// view at 100 % and the export dialog, on the offscreen platform, scanning three
// sheets from the virtual scanner into a scratch document.
// Usage: desk_screenshots OUTPUT_DIR

#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "hosts/desk/desk_config.h"
#include "hosts/desk/export_dialog.h"
#include "hosts/desk/main_window.h"
#include "hosts/desk/page_view.h"
#include "hosts/desk/scanner.h"

namespace {

namespace fs = std::filesystem;

// Grabs the widget into an image and writes it under `dir`. On success it prints the path on
// stdout; on failure it reports to stderr and returns false, so the caller can still take the
// remaining shots.
bool save(QWidget* widget, const QDir& dir, const char* name) {
  const QString file = dir.filePath(QString::fromLatin1(name));
  if (!widget->grab().save(file)) {
    std::fprintf(stderr, "desk_screenshots: cannot save %s\n", qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: desk_screenshots OUTPUT_DIR\n");
    return 2;
  }
  // The scratch directory is named after the process id so that concurrent runs do not share a
  // folder.
  const fs::path scratch = fs::temp_directory_path() / ("desk-screenshots-" + std::to_string(::getpid()));
  fs::create_directories(scratch / "system");
  // These variables are set before the QApplication and the scanner session are built.
  setenv("PELVANE_SYSTEM_DIR", (scratch / "system").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
  setenv("Q480X_SIM_SHEETS", "3", 1);
  setenv("PELVANE_UI", "qt", 1);
  QApplication application(argc, argv);
  const QDir out(QString::fromLocal8Bit(argv[1]));
  QDir().mkpath(out.path());
  bool saved = true;
  {
    desk::ScannerSession scanner;
    // Scan mode and resolution are set after the scanner session exists and before the window
    // scans.
    SCAN_SetScanMode(4);
    SCAN_SetResolution(100);
    desk::DeskConfig config;
    desk::MainWindow window(scanner, config);
    window.resize(1000, 760);
    window.show();
    window.openDocument(QString::fromStdString((scratch / "Letters.dc").string()), true);
    window.scan();
    // Turns the second page, then shows the first page again before the first shot.
    window.setCurrentPage(1);
    window.turn(desk::Turn::Right);
    window.setCurrentPage(0);
    // Lets pending layout and paint events run, so the grab shows the finished window.
    QApplication::processEvents();
    // `save` runs before `&& saved`, so every shot is attempted even after an earlier failure.
    saved = save(&window, out, "desk_main.png") && saved;
    window.view()->setZoom(1.0);
    QApplication::processEvents();
    saved = save(&window, out, "desk_zoomed.png") && saved;
    desk::ExportDialog dialog(QString::fromStdString((scratch / "Letters").string()), 3, {0, 2}, &window);
    dialog.show();
    QApplication::processEvents();
    saved = save(&dialog, out, "desk_export.png") && saved;
  }
  // The block above has ended, so the dialog, window and scanner session are destroyed before the
  // scratch directory is removed.
  fs::remove_all(scratch);
  // Exit status 0 means every image was saved, 1 means some save failed, and 2 means a usage
  // error.
  return saved ? 0 : 1;
}
