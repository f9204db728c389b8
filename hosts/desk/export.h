#pragma once

// Writing a document's pages out: one PDF file whose pages have the size the
// pages were scanned at, or numbered PNG files. Every file is written beside its
// destination and takes its place only once it is complete and on the disk, so a
// failed or cancelled export leaves an earlier file as it was.

#include <QString>
#include <atomic>
#include <filesystem>
#include <functional>
#include <vector>

#include "pdf_writer.h"

class QIODevice;

namespace desk {

// Shared between an export running off the window's thread and the window that
// shows its progress.
class ExportProgress {
 public:
  void cancel() { cancelled_ = true; }
  bool cancelled() const { return cancelled_; }
  void pageDone() { ++pagesDone_; }
  int pagesDone() const { return pagesDone_; }

 private:
  std::atomic<bool> cancelled_ = false;
  std::atomic<int> pagesDone_ = 0;
};

// Writes `destination` through `write`, which fills a file beside it; that file
// takes the destination's place only when `write` succeeded and every byte reached
// the disk. False with `error` set (a failed write's reason before `write`'s own)
// otherwise, the destination untouched.
bool writeReplacing(const QString& destination, const std::function<bool(QIODevice& out, QString& error)>& write,
                    QString& error);

// Writes `file` as one PDF (pdf_writer.h); false with `error` set on any failure.
bool exportPdf(const std::vector<std::filesystem::path>& pages, const QString& file, const PdfOptions& options,
               ExportProgress& progress, QString& error);

// Writes <folder>/<stem>-001.png and on; all of them replace earlier files only when
// every one is written. False with `error` set on the first failure.
bool exportPngs(const std::vector<std::filesystem::path>& pages, const QString& folder, const QString& stem,
                ExportProgress& progress, QString& error);

// The name of the PNG file of page `index` (from 0).
QString pngName(const QString& stem, int index);

}  // namespace desk
