#pragma once

// The desk's PDF: each page at its scanned size and resolution, encoded by
// Leptonica as what it is (black-and-white as CCITT G4, gray as 8-bit gray in JPEG
// 2000, JPEG or lossless, palette pages as indexed colour, colour as JPEG or
// lossless; a gray or colour page of type and pictures as its type lossless with the
// pictures lossy over it), and with an OCR language an invisible text layer from
// Tesseract at the words' places.

#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <vector>

class QIODevice;

namespace desk {

// Unless the user sets a JPEG quality, each colour or gray page, and each picture
// of a split page, gets the lowest that keeps it this close to its scan (PSNR, in
// dB): JPEG 84 for the sample sheet's landscape at 300 dpi, 95 at 150 dpi, where
// each pixel holds more detail (bench/pdf).
inline constexpr double kTargetPsnr = 38.0;

struct PdfOptions {
  int jpegQuality = 0;  // 1 to 100; 0 for the lowest that keeps kTargetPsnr
  bool lossless = false;                  // colour and gray pages kept exactly (Flate)
  QString ocrLanguage;                    // a Tesseract language such as "eng"; empty for none
};

// Asked between pages and while Tesseract reads one; `pageDone` hears of each page
// written.
struct PdfProgress {
  std::function<bool()> cancelled = [] { return false; };
  std::function<void()> pageDone = [] {};
};

// Writes the pages into `out`. False with `error` set when a page cannot be read or
// encoded, the OCR language is not installed, or the export was cancelled; `out`
// may then hold part of a file, which the caller throws away.
bool writePdf(const std::vector<std::filesystem::path>& pages, const PdfOptions& options, QIODevice& out,
              const PdfProgress& progress, QString& error);

// The languages Tesseract has data for here ("eng", ...), sorted.
QStringList ocrLanguages();

// Pages chosen as "1-3,5" (from 1) among `count`, as indexes from 0 in the order
// given; empty when the text names no page or one outside the document.
std::vector<int> parsePageRange(const QString& text, int count);

}  // namespace desk
