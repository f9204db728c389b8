// Writes the desk's icon as pelvane-desk-<side>.png files into a folder, at build
// time, for the desktop menu. Usage: desk_icon_files OUTPUT_DIR SIDE...

#include <QDir>
#include <cstdio>
#include <cstdlib>

#include "icon.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: desk_icon_files OUTPUT_DIR SIDE...\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  for (int i = 2; i < argc; ++i) {
    const int side = std::atoi(argv[i]);
    const QString file = folder.filePath(QStringLiteral("pelvane-desk-%1.png").arg(side));
    if (side <= 0 || !desk::drawDeskIcon(side).save(file, "PNG")) {
      std::fprintf(stderr, "desk_icon_files: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
