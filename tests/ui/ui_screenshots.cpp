// Draws the scanning dialog (both forms, mid-scan with the growing page) and the
// operation progress dialog on the offscreen platform and saves them as PNG files,
// for reviewing the windows. Usage: ui_screenshots OUTPUT_DIR

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <cstdio>
#include <vector>

#include "engine/scanning_dialog.h"
#include "platform/ui.h"
#include "sim/sample_sheet.h"
#include "sim/sheet.h"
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

// Scans the first `blocks` blocks of the sheet into a scanning dialog of `form`.
bool scanningShot(const sim::Sheet& sheet, int pictureFlag, int blocks, const QDir& dir, const char* name) {
  pelvane::ScanningDialog dialog(4, nullptr, pictureFlag, sheet.width(), sheet.height());
  for (int b = 0; b < blocks; ++b) {
    const std::vector<std::uint8_t> block = colourBlock(sheet, b * kBlockLines, kBlockLines);
    dialog.Update((b + 1) * kBlockLines * 100 / sheet.height(), kBlockLines, block.data());
  }
  return save(scanningWindow(), dir, name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ui_screenshots OUTPUT_DIR\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  if (!dir.mkpath(QStringLiteral("."))) return 1;
  platform::setUi(pelvane::ui::makeQtUi());

  const sim::Sheet sheet = sim::sampleSheet();
  bool saved = scanningShot(sheet, 1, 7, dir, "scanning-full.png");
  saved = scanningShot(sheet, 2, 7, dir, "scanning-compact.png") && saved;

  pelvane::ui::OperationProgressDialog progress(nullptr, true);
  progress.setWindowTitle(QStringLiteral("Copy File"));
  progress.setMessage(QStringLiteral("File being copied -- page0001.bmp"));
  progress.update(42);
  saved = save(&progress, dir, "progress.png") && saved;
  return saved ? 0 : 1;
}
