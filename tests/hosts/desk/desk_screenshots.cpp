// Draws pelvane-desk for review: the window with no document and with an empty
// one, the main window with a scanned document, its File, Edit and Page menus (with
// the recent documents), the page view at 100 % and the export dialog, on the
// offscreen platform, scanning three sheets from the virtual scanner into a
// scratch document.
// Usage: desk_screenshots OUTPUT_DIR

#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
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

bool save(QWidget* widget, const QDir& dir, const char* name) {
  const QString file = dir.filePath(QString::fromLatin1(name));
  if (!widget->grab().save(file)) {
    std::fprintf(stderr, "desk_screenshots: cannot save %s\n", qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  return true;
}

// Opens the menu bar's menu of that title, with its submenu `sub` when named, and
// saves each.
bool menuShot(QMainWindow& window, const QString& title, const QDir& dir, const char* name,
              const QString& sub = {}, const char* subName = nullptr) {
  QMenu* menu = nullptr;
  for (QAction* item : window.menuBar()->actions())
    if (item->text() == title) menu = item->menu();
  if (!menu) return false;
  menu->popup(window.mapToGlobal(QPoint(10, 30)));
  QApplication::processEvents();
  bool saved = save(menu, dir, name);
  if (!sub.isEmpty()) {
    for (QAction* item : menu->actions())
      if (item->text() == sub && item->menu()) {
        item->menu()->popup(menu->mapToGlobal(QPoint(menu->width(), 40)));
        QApplication::processEvents();
        saved = save(item->menu(), dir, subName) && saved;
        item->menu()->hide();
      }
  }
  menu->hide();
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: desk_screenshots OUTPUT_DIR\n");
    return 2;
  }
  const fs::path scratch = fs::temp_directory_path() / ("desk-screenshots-" + std::to_string(::getpid()));
  fs::create_directories(scratch / "system");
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
    SCAN_SetScanMode(4);
    SCAN_SetResolution(100);
    desk::DeskConfig config;
    desk::MainWindow window(scanner, config);
    window.resize(1000, 760);
    window.show();
    QApplication::processEvents();
    saved = save(&window, out, "desk_no_document.png") && saved;
    for (const char* earlier : {"Receipts.dc", "Tax 2026.dc"})
      window.openDocument(QString::fromStdString((scratch / earlier).string()), true);
    window.openDocument(QString::fromStdString((scratch / "Letters.dc").string()), true);
    QApplication::processEvents();
    saved = save(&window, out, "desk_no_pages.png") && saved;
    window.scan();
    window.setCurrentPage(1);
    window.turn(desk::Turn::Right);
    window.setCurrentPage(0);
    QApplication::processEvents();
    saved = save(&window, out, "desk_main.png") && saved;
    saved = menuShot(window, "&File", out, "desk_menu_file.png", "Open &Recent", "desk_menu_recent.png") && saved;
    saved = menuShot(window, "&Edit", out, "desk_menu_edit.png") && saved;
    saved = menuShot(window, "&Page", out, "desk_menu_page.png") && saved;
    window.view()->setZoom(1.0);
    QApplication::processEvents();
    saved = save(&window, out, "desk_zoomed.png") && saved;
    desk::ExportDialog dialog(QString::fromStdString((scratch / "Letters").string()), 3, {0, 2}, &window);
    dialog.show();
    QApplication::processEvents();
    saved = save(&dialog, out, "desk_export.png") && saved;
  }
  fs::remove_all(scratch);
  return saved ? 0 : 1;
}
