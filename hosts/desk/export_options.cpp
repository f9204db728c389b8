/*
 * Builds the page and PDF choices that ExportDialog embeds, and answers them as a list of page
 * indexes and a PdfOptions value. The three page buttons share Qt's automatic exclusivity; each
 * toggle and each edit of the range text emits pagesChanged, which the dialog uses to rewrite its
 * note. The PDF group holds the JPEG quality, whose lowest value means automatic, the lossless box
 * that disables it, and an OCR list with None first and then the languages from ocrLanguages().
 * setPdfShown hides the group for PNG export.
 */
#include "export_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace desk {

namespace {

constexpr int kAutomaticQuality = 0;  // the spin box's lowest value stands for "find it"
constexpr int kHighestQuality = 100;

// English names of the languages Tesseract's Debian packages bring, by code; others
// show their code.
QString languageName(const QString& code) {
  // Codes other than eng are cut to two letters for QLocale: fra gives fr, so the entry reads
  // French (fra).
  const QLocale locale(code.left(3) == QLatin1String("eng") ? QStringLiteral("en") : code.left(2));
  // A code QLocale does not know gives the C locale and an empty name, and the code is then shown
  // alone.
  const QString name = locale.language() == QLocale::C ? QString() : QLocale::languageToString(locale.language());
  return name.isEmpty() ? code : QStringLiteral("%1 (%2)").arg(name, code);
}

}  // namespace

ExportOptions::ExportOptions(int pages, std::vector<int> selected, QWidget* parent)
    : QWidget(parent),
      pageCount_(pages),
      selected_(std::move(selected)),
      all_(new QRadioButton(tr("&All %1 pages").arg(pages), this)),
      selectedPages_(new QRadioButton(this)),
      range_(new QRadioButton(tr("&Range:"), this)),
      rangeText_(new QLineEdit(this)),
      pdf_(new QGroupBox(tr("PDF"), this)),
      quality_(new QSpinBox(this)),
      lossless_(new QCheckBox(tr("&Lossless: colour and gray pages kept exactly (larger)"), this)),
      ocr_(new QComboBox(this)) {
  all_->setChecked(true);
  // One selected page is named counting from 1, so selection {4} reads page 5; front() is read
  // only in that case.
  selectedPages_->setText(selected_.size() == 1 ? tr("The s&elected page (%1)").arg(selected_.front() + 1)
                                                : tr("The %1 s&elected pages").arg(selected_.size()));
  // With nothing selected the button cannot be chosen, so the selection is offered only when there
  // is one.
  selectedPages_->setEnabled(!selected_.empty());
  rangeText_->setPlaceholderText(tr("for example 1-3,5"));
  // The range field starts disabled because All is checked; the connection below then follows
  // range_'s checked state.
  rangeText_->setEnabled(false);
  connect(range_, &QRadioButton::toggled, rangeText_, &QLineEdit::setEnabled);
  // toggled fires for the button turning off as well as the one turning on, so one switch emits
  // pagesChanged twice.
  for (QRadioButton* choice : {all_, selectedPages_, range_})
    connect(choice, &QRadioButton::toggled, this, &ExportOptions::pagesChanged);
  connect(rangeText_, &QLineEdit::textChanged, this, &ExportOptions::pagesChanged);

  // 0 is the bottom of the range, so it shows the special text, and it reaches PdfOptions as
  // jpegQuality 0.
  quality_->setRange(kAutomaticQuality, kHighestQuality);
  quality_->setSpecialValueText(tr("Automatic (within 38 dB of the scan)"));
  quality_->setToolTip(tr("JPEG quality of colour and gray pages, 1 to 100"));
  // Lossless disables the quality box, but pdfOptions() still reports its value alongside
  // lossless.
  connect(lossless_, &QCheckBox::toggled, quality_, [this](bool exact) { quality_->setEnabled(!exact); });

  // None carries no data, so currentData() on it gives an empty ocrLanguage.
  ocr_->addItem(tr("None"));
  const QStringList languages = ocrLanguages();
  for (const QString& language : languages) ocr_->addItem(languageName(language), language);
  // With no language data the box stays disabled on None, and the tooltip says what to install.
  ocr_->setEnabled(!languages.isEmpty());
  if (languages.isEmpty()) ocr_->setToolTip(tr("Install Tesseract's language data (tesseract-ocr-eng, ...) to read text"));

  auto* rangeRow = new QHBoxLayout;
  rangeRow->addWidget(range_);
  rangeRow->addWidget(rangeText_, 1);
  auto* which = new QVBoxLayout;
  which->addWidget(all_);
  which->addWidget(selectedPages_);
  which->addLayout(rangeRow);

  auto* pdfForm = new QFormLayout(pdf_);
  auto* qualityLabel = new QLabel(tr("JPEG &quality:"), pdf_);
  qualityLabel->setBuddy(quality_);
  pdfForm->addRow(qualityLabel, quality_);
  pdfForm->addRow(QString(), lossless_);
  auto* ocrLabel = new QLabel(tr("&Text layer (OCR):"), pdf_);
  ocrLabel->setBuddy(ocr_);
  pdfForm->addRow(ocrLabel, ocr_);

  auto* form = new QFormLayout;
  form->setContentsMargins(0, 0, 0, 0);
  form->addRow(tr("Pages:"), which);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(form);
  layout->addWidget(pdf_);
}

std::vector<int> ExportOptions::pages() const {
  if (selectedPages_->isChecked()) return selected_;
  // The range is parsed anew on each call, with the page count as its bound.
  if (range_->isChecked()) return parsePageRange(rangeText_->text(), pageCount_);
  std::vector<int> every;
  // All: every index from 0 to pageCount_-1, for 3 pages {0, 1, 2}.
  for (int i = 0; i < pageCount_; ++i) every.push_back(i);
  return every;
}

PdfOptions ExportOptions::pdfOptions() const {
  PdfOptions options;
  // 0 stands for the automatic quality.
  options.jpegQuality = quality_->value();
  options.lossless = lossless_->isChecked();
  options.ocrLanguage = ocr_->currentData().toString();
  return options;
}

void ExportOptions::setPdfShown(bool shown) { pdf_->setVisible(shown); }

}  // namespace desk
