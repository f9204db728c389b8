#pragma once

// The desk's PDF put together with qpdf from one-page PDFs that Leptonica and
// Tesseract make: each page, the pictures drawn over it at their places, and a text
// layer laid over all of it. Every image goes in with the bytes it was encoded in.

#include <QByteArray>
#include <QRect>
#include <memory>

namespace desk {

class PdfPages {
 public:
  PdfPages();
  ~PdfPages();
  PdfPages(const PdfPages&) = delete;
  PdfPages& operator=(const PdfPages&) = delete;

  // Adds the page of a one-page PDF; false when qpdf cannot read it.
  bool addPage(const QByteArray& pdf);

  // Draws the one image of a one-page PDF over the last page added, at `place`: in
  // the pixels of the page's own image, which is `pageHeight` pixels high and laid
  // out at `dotsPerInch`. False when it cannot be read or there is no page.
  bool addPicture(const QByteArray& pdf, const QRect& place, int pageHeight, int dotsPerInch);

  // Lays each page of `pdf` (a text layer) over the page added in its place, both
  // scaled to the same size; false when it cannot be read or has another number of
  // pages.
  bool overlay(const QByteArray& pdf);

  // The whole document; empty when it cannot be written.
  QByteArray write();

 private:
  struct Document;
  std::unique_ptr<Document> document_;
};

}  // namespace desk
