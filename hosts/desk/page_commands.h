#pragma once

// The page commands that change a page's picture (Deskew, Clean Edges, Crop, and
// the 256-colour form of Compress Image), and the image options of the scanner's
// settings that the desk applies to each page it scans. Every change replaces the
// page whole through Document::replacePage and can be undone with undoEdit.

#include <QRect>
#include <QString>
#include <QStringList>

#include "document.h"

namespace desk {

enum class PageEdit { Deskew, CleanEdges, Compress };

struct EditResult {
  enum class Outcome { Changed, Unneeded, Failed };
  Outcome outcome = Outcome::Failed;
  QString message;  // what changed, why nothing had to, or why it failed
  bool changed() const { return outcome == Outcome::Changed; }
};

EditResult editPage(Document& document, int index, PageEdit edit, HostWindow parent);
EditResult cropPage(Document& document, int index, const QRect& area, HostWindow parent);

// "Straighten Page", "Remove Dark Edges" and "Compress Image" as the settings sheet
// left them.
struct ImageOptions {
  bool straighten = false;
  bool cleanEdges = false;
  bool compress = false;
};
ImageOptions imageOptionsOfSettings();

// Applies the options to a page just scanned; answers what could not be done (the
// page stays as scanned then) and counts the changes made in `edits`.
QStringList applyImageOptions(Document& document, int index, const ImageOptions& options, HostWindow parent,
                              int& edits);

}  // namespace desk
