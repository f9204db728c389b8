#pragma once

// The export dialog's choices beyond format and place: which pages (all, those
// selected in the strip, or a range such as 1-3,5) and, for a PDF, how colour and gray pages
// are kept (at the quality that keeps them within 38 dB of the scan, at a JPEG
// quality of one's own, or lossless) and whether Tesseract adds a text layer.

#include <QWidget>
#include <vector>

#include "pdf_writer.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace desk {

class ExportOptions : public QWidget {
  Q_OBJECT

 public:
  // `selected` are the pages selected in the strip (from 0), in order.
  ExportOptions(int pages, std::vector<int> selected, QWidget* parent = nullptr);

  // The pages chosen, as indexes from 0; empty when the range names none.
  std::vector<int> pages() const;
  PdfOptions pdfOptions() const;
  void setPdfShown(bool shown);  // the PDF's own choices mean nothing for PNG files

 signals:
  void pagesChanged();  // another choice of pages, or another range typed

 private:
  int pageCount_;
  std::vector<int> selected_;
  QRadioButton* all_;
  QRadioButton* selectedPages_;
  QRadioButton* range_;
  QLineEdit* rangeText_;
  QGroupBox* pdf_;
  QSpinBox* quality_;
  QCheckBox* lossless_;
  QComboBox* ocr_;
};

}  // namespace desk
