#pragma once

// Asks how to export the document: one PDF file or numbered PNG files, and where.

#include <QDialog>
#include <vector>

#include "pdf_writer.h"

class QLineEdit;
class QRadioButton;
class QLabel;

namespace desk {

class ExportDialog : public QDialog {
  Q_OBJECT

 public:
  enum class Format { Pdf, Png };

  // `base` is the document's folder without ".dc"; the PDF defaults to <base>.pdf and
  // the PNG files to the folder beside the document.
  // `selected` are the pages selected in the strip (from 0).
  ExportDialog(const QString& base, int pages, const std::vector<int>& selected = {}, QWidget* parent = nullptr);

  Format format() const;
  QString destination() const;  // the PDF file, or the folder of the PNG files
  std::vector<int> pages() const;  // indexes from 0
  PdfOptions pdfOptions() const;
  // The file whose replacing the person is asked about.
  QString firstFile() const;

  // Asks before replacing a file; No keeps the dialog open for another choice.
  void accept() override;

 private:
  void formatChanged();
  void browse();
  void updateNote();

  QString base_;
  QRadioButton* pdf_;
  QRadioButton* png_;
  QLineEdit* destination_;
  QLabel* note_;
  class ExportOptions* options_;
};

}  // namespace desk
