/*
 * Runs a PDF export from the command line with no window. The path is: `parse` turns the arguments
 * into an `ExportRequest` or refuses them; the document folder is opened read-only; `pagesOf`
 * turns the page range into page files; `exportPdf` writes them. Each refusal is told on standard
 * error by `tell` before its status is returned, so the caller only passes the status on as the
 * exit code.
 */
#include "command_line_export.h"

#include <QFileInfo>
#include <cstdio>
#include <memory>
#include <optional>

#include "document.h"
#include "export.h"

namespace desk {

namespace {

constexpr const char* kExportOption = "--export";
// Status 1 is for a document that cannot be opened or a PDF that cannot be written; status 2 is
// for bad arguments, which includes a page range that names no page.
constexpr int kStatusFailed = 1;
constexpr int kStatusUsage = 2;
constexpr int kLowestQuality = 1;
constexpr int kHighestQuality = 100;

struct ExportRequest {
  QString document;
  QString output;
  QString pages;  // empty for all
  PdfOptions options;
};

// Each message is prefixed with the program's name and converted to the local 8-bit encoding for
// stderr.
void tell(const QString& text) { std::fprintf(stderr, "pelvane-desk: %s\n", text.toLocal8Bit().constData()); }

// The value after an option, or nothing (told) when it is missing.
std::optional<QString> valueAfter(const QStringList& arguments, qsizetype& i) {
  // An option given as the last argument has no value to take.
  if (i + 1 >= arguments.size()) {
    tell(QStringLiteral("%1 needs a value.").arg(arguments[i]));
    return std::nullopt;
  }
  // Moves `i` onto the value, so the caller's loop steps past it and never reads it as a plain
  // argument.
  return arguments[++i];
}

std::optional<ExportRequest> parse(const QStringList& arguments) {
  ExportRequest request;
  QStringList plain;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    // The `--export` marker is skipped wherever it stands, so it may come before, between or after
    // the other arguments.
    if (argument == QLatin1String(kExportOption)) continue;
    if (argument == QLatin1String("--lossless")) {
      request.options.lossless = true;
    } else if (argument == QLatin1String("--pages") || argument == QLatin1String("--ocr") ||
               argument == QLatin1String("--quality")) {
      const std::optional<QString> value = valueAfter(arguments, i);
      if (!value) return std::nullopt;
      if (argument == QLatin1String("--pages")) request.pages = *value;
      if (argument == QLatin1String("--ocr")) request.options.ocrLanguage = *value;
      if (argument == QLatin1String("--quality")) {
        bool number = false;
        // `toInt` clears `number` on text that is not an integer. With the range check, "0", "101"
        // and "abc" are all refused, and only 1 to 100 passes.
        request.options.jpegQuality = value->toInt(&number);
        if (!number || request.options.jpegQuality < kLowestQuality || request.options.jpegQuality > kHighestQuality) {
          tell(QStringLiteral("--quality takes a number from %1 to %2.").arg(kLowestQuality).arg(kHighestQuality));
          return std::nullopt;
        }
      }
    } else if (argument.startsWith(QLatin1Char('-'))) {
      tell(QStringLiteral("%1 is not an export option.").arg(argument));
      return std::nullopt;
    } else {
      plain.append(argument);
    }
  }
  // Exactly two plain arguments are needed: the first is the document folder and the second is the
  // output file. One or three of them is refused.
  if (plain.size() != 2) {
    tell(QStringLiteral("--export takes a document folder and a PDF file."));
    return std::nullopt;
  }
  request.document = plain[0];
  // The file is staged beside its destination, which needs the destination's folder.
  request.output = QFileInfo(plain[1]).absoluteFilePath();
  return request;
}

// The page files to export, or nothing (told) when the range names no page.
std::optional<std::vector<std::filesystem::path>> pagesOf(Document& document, const QString& range) {
  const int count = document.pageCount();
  std::vector<int> chosen;
  // An empty range means every page, in the document's order.
  if (range.isEmpty()) {
    for (int i = 0; i < count; ++i) chosen.push_back(i);
  } else {
    chosen = parsePageRange(range, count);
    // An empty result means the range chose nothing, whether it was out of range or unreadable.
    if (chosen.empty()) {
      tell(QStringLiteral("--pages %1 names no page of the document's %2 (write it as 1-3,5).").arg(range).arg(count));
      return std::nullopt;
    }
  }
  std::vector<std::filesystem::path> pages;
  for (int index : chosen) pages.push_back(document.pagePath(index));
  return pages;
}

}  // namespace

// The marker may stand anywhere in the list, matching how `parse` skips it.
bool asksForExport(const QStringList& arguments) { return arguments.contains(QLatin1String(kExportOption)); }

int exportFromCommandLine(const QStringList& arguments) {
  const std::optional<ExportRequest> request = parse(arguments);
  if (!request) return kStatusUsage;
  std::string openError;
  // It is opened read-only and with `create` false. A missing folder is therefore never made, and
  // no edit lock is taken, so an export can run while another desk edits the document.
  const std::unique_ptr<Document> document = Document::open(request->document.toStdString(), false, openError,
                                                            Document::Access::ReadOnly);
  if (!document) {
    tell(QString::fromStdString(openError));
    return kStatusFailed;
  }
  const std::optional<std::vector<std::filesystem::path>> pages = pagesOf(*document, request->pages);
  // A range that names no page counts as a usage error, not a failure.
  if (!pages) return kStatusUsage;
  ExportProgress progress;
  QString error;
  if (!exportPdf(*pages, request->output, request->options, progress, error)) {
    tell(error);
    return kStatusFailed;
  }
  return 0;
}

}  // namespace desk
