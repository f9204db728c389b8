#pragma once

// `pelvane-desk --export DOCUMENT OUT.pdf [...]`: a document written as a PDF with
// no window, for scripts.

#include <QStringList>

namespace desk {

// Whether the arguments (without the program's name) ask for an export.
bool asksForExport(const QStringList& arguments);

// Runs the export; answers the program's exit status (0 written, 1 failed, 2 bad
// arguments) after telling why on standard error.
int exportFromCommandLine(const QStringList& arguments);

}  // namespace desk
