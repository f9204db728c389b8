// pelvane-desk: a desktop host of Pelvane. It scans stacks of sheets into document
// folders, shows their pages and turns, orders, copies and exports them, using only
// the library's exported interface.

#include <QApplication>
#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "command_line_export.h"
#include "desk_config.h"
#include "document.h"
#include "main_window.h"
#include "scanner.h"

namespace {

constexpr const char* kUsage =
    "Usage: pelvane-desk [FOLDER]\n"
    "       pelvane-desk --export FOLDER OUT.pdf [--pages 1-3,5] [--ocr LANG]\n"
    "                    [--quality N | --lossless]\n"
    "Scans stacks of sheets into a document folder through Pelvane, shows the pages,\n"
    "turns, mirrors, orders and copies them, and exports the document as PDF or PNG.\n"
    "\n"
    "  FOLDER        the document folder to open, created when missing; its name ends\n"
    "                in .dc (added when missing), and its thumbnail file sits beside it\n"
    "                with the name ending in .tl\n"
    "  -h, --help    this text\n"
    "\n"
    "--export writes the document's pages (all, or those --pages names) as one PDF\n"
    "without opening a window: black-and-white pages as CCITT G4, 256-colour pages as\n"
    "indexed colour, colour pages as JPEG and gray pages as 8-bit gray in JPEG 2000 or\n"
    "JPEG, each unless the lossless picture is smaller, a page of type and pictures\n"
    "as its type lossless with the pictures over it where that is smaller, or always\n"
    "lossless with --lossless; each page at its scanned size. The quality is the\n"
    "lowest that keeps a page (and each picture) within 38 dB PSNR of its scan, or\n"
    "JPEG N (1 to 100) with --quality.\n"
    "--ocr LANG (a Tesseract language such as eng) adds the words Tesseract reads as\n"
    "an invisible, searchable text layer.\n"
    "\n"
    "With no FOLDER the last document is opened again, unless File > Close closed\n"
    "it. The window's size, the last document and the keyboard shortcuts are kept in\n"
    "${XDG_CONFIG_HOME:-~/.config}/pelvane-desk/pelvane-desk.ini.\n"
    "Environment: PELVANE_SYSTEM_DIR (the scanner's profile and calibration),\n"
    "Q480X_SIM_SHEETS and the other Q480X_SIM_ settings of the virtual scanner.\n";

// Help is found anywhere on the line, even after other arguments, and wins over --export.
bool asksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) return true;
  return false;
}

// argv[0] is skipped; arguments are decoded in the local 8-bit encoding the system passes them in.
QStringList commandLine(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  // Under a file-size limit a write fails instead of killing the program.
  std::signal(SIGXFSZ, SIG_IGN);
  if (asksForHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Export runs under a QCoreApplication, so no window system is needed, and its exit code is
  // exportFromCommandLine's answer.
  if (const QStringList arguments = commandLine(argc, argv); desk::asksForExport(arguments)) {
    const QCoreApplication application(argc, argv);
    return desk::exportFromCommandLine(arguments);
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("pelvane-desk"));
  QApplication::setApplicationDisplayName(QString::fromLatin1(desk::kCaption));
  QApplication::setDesktopFileName(QStringLiteral("pelvane-desk"));
  const QStringList arguments = QApplication::arguments().mid(1);
  // The window takes at most one argument, a folder; anything starting with - here is an unknown
  // option, answered with the usage on stderr and code 2.
  if (arguments.size() > 1 || (!arguments.isEmpty() && arguments.first().startsWith(QLatin1Char('-')))) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  // The scanner session and config are made before the window, which holds references to both, so
  // they outlive it.
  desk::ScannerSession scanner;
  desk::DeskConfig config;
  desk::MainWindow window(scanner, config);
  // A folder named on the command line goes through Document::folderFor and is opened with create
  // set.
  if (!arguments.isEmpty()) {
    window.openDocument(QString::fromStdString(desk::Document::folderFor(arguments.first().toStdString()).string()),
                        true);
  } else if (const QString last = config.documentToReopen(); !last.isEmpty()) {
    // The reopened last document is not created again; openDocument warns when it cannot be
    // opened.
    window.openDocument(last, false);
  }
  window.show();
  return QApplication::exec();
}
