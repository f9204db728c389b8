/*
 * Builds the modal export dialog around an ExportOptions widget, adding two format buttons, a
 * destination field and a note line, and reads them back for the caller. Switching format shows or
 * hides the PDF choices and resets the destination to <base>.pdf or to the folder holding base_.
 * Every change of format, destination or pages rewrites the note. accept() refuses an empty
 * destination or an empty page list, and asks before replacing the file firstFile() names. The
 * caller reads format(), destination(), pages() and pdfOptions() after an accepted exec().
 */
#include "export_dialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "export.h"
#include "export_options.h"

namespace desk {

ExportDialog::ExportDialog(const QString& base, int pages, const std::vector<int>& selected, QWidget* parent)
    : QDialog(parent),
      base_(base),
      pdf_(new QRadioButton(tr("One &PDF file, each page at its scanned size"), this)),
      png_(new QRadioButton(tr("&Numbered PNG files"), this)),
      destination_(new QLineEdit(this)),
      note_(new QLabel(this)),
      options_(new ExportOptions(pages, selected, this)) {
  setWindowTitle(tr("Export Document"));
  // A group of their own: left to Qt's automatic exclusivity, the two would share it
  // with the page choices below, and a click on the chosen format would clear it.
  auto* formats = new QButtonGroup(this);
  formats->addButton(pdf_);
  formats->addButton(png_);
  // PDF is checked before the toggled connection below exists, so formatChanged does not run now;
  // the next line sets the matching default destination instead.
  pdf_->setChecked(true);
  destination_->setText(base_ + QStringLiteral(".pdf"));
  destination_->setMinimumWidth(360);
  note_->setWordWrap(true);

  auto* browse = new QPushButton(tr("&Browse…"), this);
  auto* where = new QHBoxLayout;
  where->addWidget(destination_, 1);
  where->addWidget(browse);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(tr("&Export"));

  auto* form = new QFormLayout;
  form->addRow(tr("Export as:"), pdf_);
  form->addRow(QString(), png_);
  auto* whereLabel = new QLabel(tr("&Save to:"), this);
  whereLabel->setBuddy(destination_);
  form->addRow(whereLabel, where);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(options_);
  layout->addWidget(note_);
  layout->addWidget(buttons);

  // Only pdf_ is watched: in the exclusive group every switch toggles pdf_ on or off, so
  // formatChanged runs once per change of format.
  connect(pdf_, &QRadioButton::toggled, this, &ExportDialog::formatChanged);
  connect(destination_, &QLineEdit::textChanged, this, &ExportDialog::updateNote);
  connect(options_, &ExportOptions::pagesChanged, this, &ExportDialog::updateNote);
  connect(browse, &QPushButton::clicked, this, &ExportDialog::browse);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // No signal has fired yet, so the note is filled once for the starting choice.
  updateNote();
}

ExportDialog::Format ExportDialog::format() const { return pdf_->isChecked() ? Format::Pdf : Format::Png; }

std::vector<int> ExportDialog::pages() const { return options_->pages(); }

PdfOptions ExportDialog::pdfOptions() const { return options_->pdfOptions(); }

QString ExportDialog::destination() const { return destination_->text().trimmed(); }

QString ExportDialog::firstFile() const {
  // For PNG the checked file is page 0's name inside the chosen folder, made from the last part of
  // base_ (for base /docs/Letter, pngName("Letter", 0) in that folder).
  return format() == Format::Pdf ? destination() : QDir(destination()).filePath(pngName(QFileInfo(base_).fileName(), 0));
}

void ExportDialog::accept() {
  // An empty destination keeps the dialog open without a message.
  if (destination().isEmpty()) return;
  if (pages().empty()) {
    // updateNote has already written the empty-range explanation into the note, so the same text
    // serves as the warning.
    QMessageBox::warning(this, windowTitle(), note_->text());
    return;
  }
  const QString file = firstFile();
  // Only this one file is asked about; for PNG it is the first of the numbered files.
  if (QFileInfo::exists(file) &&
      QMessageBox::question(this, windowTitle(), tr("%1 exists already. Replace it?").arg(file)) != QMessageBox::Yes) {
    // Any answer but Yes leaves the dialog open with focus on the destination, so another place
    // can be typed.
    destination_->setFocus();
    return;
  }
  QDialog::accept();
}

void ExportDialog::formatChanged() {
  options_->setPdfShown(format() == Format::Pdf);
  // A typed destination is replaced by the new format's default: <base>.pdf, or the folder that
  // holds base_.
  destination_->setText(format() == Format::Pdf ? base_ + QStringLiteral(".pdf") : QFileInfo(base_).path());
  updateNote();
}

void ExportDialog::browse() {
  // DontConfirmOverwrite keeps the file dialog from asking about replacing, since accept() asks
  // later.
  const QString chosen =
      format() == Format::Pdf
          ? QFileDialog::getSaveFileName(this, tr("Export as PDF"), destination(), tr("PDF files (*.pdf)"), nullptr,
                                         QFileDialog::DontConfirmOverwrite)
          : QFileDialog::getExistingDirectory(this, tr("Export PNG files into"), destination());
  // A cancelled file dialog returns an empty string, which leaves the destination as it was.
  if (!chosen.isEmpty()) destination_->setText(chosen);
}

// Tells what the export makes of the pages chosen: all, the selected ones or a range.
void ExportDialog::updateNote() {
  const QString stem = QFileInfo(base_).fileName();
  const int chosen = static_cast<int>(pages().size());
  // Zero pages here means the typed range names none; accept() shows this same text as its
  // warning.
  if (chosen == 0) {
    note_->setText(tr("The range names no page of the document (write it as 1-3,5)."));
  } else if (format() == Format::Pdf) {
    note_->setText(chosen == 1 ? tr("The page goes into one PDF file.")
                               : tr("The %1 pages go into one PDF file.").arg(chosen));
  } else {
    // The files are named by their place in the export, 0 to chosen-1: for 3 pages the note shows
    // pngName(stem, 0) … pngName(stem, 2).
    note_->setText(tr("Writes %1 … %2 into this folder.").arg(pngName(stem, 0), pngName(stem, chosen - 1)));
  }
}

}  // namespace desk
