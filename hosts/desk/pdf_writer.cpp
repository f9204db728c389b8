#include "pdf_writer.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/renderer.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QImageWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "leptonica_page.h"

namespace desk {

namespace fs = std::filesystem;

namespace {

// Where Debian's Tesseract packages put their language data, newest first; the
// TESSDATA_PREFIX variable comes before them, as it does for Tesseract itself.
constexpr const char* kTessdataFolders[] = {"/usr/share/tesseract-ocr/5/tessdata",
                                            "/usr/share/tesseract-ocr/4.00/tessdata", "/usr/share/tessdata"};
constexpr const char* kTrainedDataEnding = ".traineddata";
constexpr const char* kOrientationData = "osd";  // finds page orientation, reads no words

// A 1-bit page goes in as G4 unless Flate is less than half of it: dithered
// (halftone) pages are where G4 is many times larger.
constexpr std::int64_t kG4Tolerance = 2;

// The JPEG qualities tried for a page that must keep kTargetPsnr; the last is
// taken when none below it does.
constexpr std::array<int, 10> kJpegSteps = {50, 55, 60, 65, 70, 75, 80, 85, 90, 95};

struct BytesDeleter {
  void operator()(l_uint8* bytes) const { lept_free(bytes); }
};
using LeptonicaBytes = std::unique_ptr<l_uint8, BytesDeleter>;

// One-page PDFs made by Leptonica, joined into the document at the end.
class PagePdfs {
 public:
  PagePdfs() = default;
  PagePdfs(const PagePdfs&) = delete;
  PagePdfs& operator=(const PagePdfs&) = delete;
  ~PagePdfs() {
    for (L_BYTEA* page : pages_) l_byteaDestroy(&page);
  }

  void add(LeptonicaBytes pdf, size_t size) { pages_.push_back(l_byteaInitFromMem(pdf.get(), size)); }

  // The whole document, or null.
  LeptonicaBytes join(size_t& size) const {
    L_PTRA* list = ptraCreate(static_cast<l_int32>(pages_.size()));
    for (L_BYTEA* page : pages_) ptraAdd(list, page);
    l_uint8* joined = nullptr;
    const bool failed = ptraConcatenatePdfToData(list, nullptr, &joined, &size) != 0;
    ptraDestroy(&list, FALSE, FALSE);  // the pages stay ours
    return LeptonicaBytes(failed ? nullptr : joined);
  }

 private:
  std::vector<L_BYTEA*> pages_;
};

// One page encoded into a file as it goes into the PDF.
struct EncodedPage {
  QString file;
};

QString unreadable(const fs::path& page) {
  return QStringLiteral("The page %1 cannot be read.").arg(QString::fromStdString(page.filename().string()));
}

QString unencodable(const fs::path& page) {
  return QStringLiteral("The page %1 could not be encoded for the PDF.")
      .arg(QString::fromStdString(page.filename().string()));
}

QString cancelled() { return QStringLiteral("The export was cancelled."); }

std::int64_t sizeOf(const QString& file) { return QFileInfo(file).size(); }

// Through Qt's libjpeg writer rather than Leptonica's, for its optimised Huffman
// tables: the same picture in about 14 % fewer bytes.
QByteArray jpegOf(const QImage& image, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(quality);
  writer.setOptimizedWrite(true);
  return writer.write(image) ? bytes : QByteArray();
}

double psnrOf(const QByteArray& jpeg, Pix* original) {
  const PixPtr decoded(pixReadMem(reinterpret_cast<const l_uint8*>(jpeg.constData()), static_cast<size_t>(jpeg.size())));
  l_float32 psnr = 0;
  if (!decoded || pixGetPSNR(decoded.get(), original, 1, &psnr) != 0) return 0;
  return psnr;
}

// The page at the quality asked for, or at the lowest of the steps that keeps
// kTargetPsnr (PSNR grows with quality, so halving the steps finds it).
QByteArray jpegOfPage(const QImage& image, Pix* original, int quality) {
  if (quality > 0) return jpegOf(image, quality);
  QByteArray best = jpegOf(image, kJpegSteps.back());
  std::size_t low = 0, high = kJpegSteps.size() - 1;
  while (low < high) {
    const std::size_t middle = (low + high) / 2;
    QByteArray trial = jpegOf(image, kJpegSteps[middle]);
    if (psnrOf(trial, original) >= kTargetPsnr) {
      best = std::move(trial);
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return best;
}

bool writeJpeg(const QString& file, const PageImage& page, Pix* pix, int quality) {
  const bool gray = pixGetDepth(pix) == 8;
  QImage image = page.image.convertToFormat(gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
  const int dotsPerMetre = static_cast<int>(layoutDotsPerInch(page) / kInchesPerMetre + 0.5);
  image.setDotsPerMeterX(dotsPerMetre);
  image.setDotsPerMeterY(dotsPerMetre);
  const QByteArray jpeg = jpegOfPage(image, pix, quality);
  QFile out(file);
  return !jpeg.isEmpty() && out.open(QIODevice::WriteOnly) && out.write(jpeg) == jpeg.size() && out.flush();
}

bool writePng(const QString& file, Pix* pix) { return pixWrite(file.toLocal8Bit().constData(), pix, IFF_PNG) == 0; }

bool writeG4(const QString& file, Pix* pix) {
  return pixWrite(file.toLocal8Bit().constData(), pix, IFF_TIFF_G4) == 0;
}

std::optional<EncodedPage> encodeBlackAndWhite(Pix* pix, const QString& stem) {
  const EncodedPage g4{stem + QStringLiteral(".tif")};
  const EncodedPage flate{stem + QStringLiteral(".png")};
  if (!writeG4(g4.file, pix) || !writePng(flate.file, pix)) return std::nullopt;
  return sizeOf(flate.file) * kG4Tolerance < sizeOf(g4.file) ? flate : g4;
}

// Gray and colour: JPEG at the quality, or the lossless picture when asked for or
// when it comes out smaller (pages of flat colour and sharp edges).
std::optional<EncodedPage> encodeContinuousTone(const PageImage& page, Pix* pix, const QString& stem,
                                                const PdfOptions& options) {
  const EncodedPage flate{stem + QStringLiteral(".png")};
  if (!writePng(flate.file, pix)) return std::nullopt;
  if (options.lossless) return flate;
  const EncodedPage jpeg{stem + QStringLiteral(".jpg")};
  if (!writeJpeg(jpeg.file, page, pix, options.jpegQuality)) return std::nullopt;
  return sizeOf(jpeg.file) < sizeOf(flate.file) ? jpeg : flate;
}

std::optional<EncodedPage> encodePage(const PageImage& page, Pix* pix, const QString& stem,
                                      const PdfOptions& options) {
  if (pixGetDepth(pix) == 1) return encodeBlackAndWhite(pix, stem);
  if (pixGetColormap(pix)) {
    const EncodedPage flate{stem + QStringLiteral(".png")};
    return writePng(flate.file, pix) ? std::optional(flate) : std::nullopt;
  }
  return encodeContinuousTone(page, pix, stem, options);
}

QString tessdataFolder() {
  if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) return QString::fromLocal8Bit(prefix);
  for (const char* folder : kTessdataFolders)
    if (QFileInfo(QString::fromLatin1(folder)).isDir()) return QString::fromLatin1(folder);
  return {};
}

bool writeAll(QIODevice& out, const char* data, qint64 size, QString& error) {
  if (out.write(data, size) == size) return true;
  error = QStringLiteral("The PDF could not be written: %1.").arg(out.errorString());
  return false;
}

// The pages one after another, each read, encoded and handed to `addPage`.
template <typename AddPage>
bool encodePages(const std::vector<fs::path>& pages, const PdfOptions& options, const QTemporaryDir& scratch,
                 const PdfProgress& progress, QString& error, AddPage addPage) {
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (progress.cancelled()) {
      error = cancelled();
      return false;
    }
    const std::optional<PageImage> image = loadPage(pages[i]);
    if (!image) {
      error = unreadable(pages[i]);
      return false;
    }
    const PixPtr pix = pixOfPage(*image);
    errno = 0;
    const std::optional<EncodedPage> encoded =
        pix ? encodePage(*image, pix.get(), scratch.filePath(QString::number(i)), options) : std::nullopt;
    if (!encoded) {
      // The encoders write their files with the C library, which leaves why in errno.
      error = errno == 0 ? unencodable(pages[i])
                         : QStringLiteral("The page %1 could not be encoded in %2: %3.")
                               .arg(QString::fromStdString(pages[i].filename().string()), scratch.path(),
                                    QString::fromLocal8Bit(std::strerror(errno)));
      return false;
    }
    if (!addPage(pages[i], pix.get(), *encoded, layoutDotsPerInch(*image))) return false;
    QFile::remove(encoded->file);
    progress.pageDone();
  }
  return true;
}

bool writeImagePdf(const std::vector<fs::path>& pages, const PdfOptions& options, QIODevice& out,
                   const QTemporaryDir& scratch, const PdfProgress& progress, QString& error) {
  PagePdfs pagePdfs;
  const bool encoded = encodePages(
      pages, options, scratch, progress, error,
      [&](const fs::path& page, Pix*, const EncodedPage& encoded, int dotsPerInch) {
        // JPEG and G4 files go in as they are, PNG data with its predictors.
        L_COMP_DATA* picture = nullptr;
        l_uint8* data = nullptr;
        size_t size = 0;
        if (l_generateCIDataForPdf(encoded.file.toLocal8Bit().constData(), nullptr, 0, &picture) != 0 || !picture) {
          error = unencodable(page);
          return false;
        }
        picture->res = dotsPerInch;
        if (cidConvertToPdfData(picture, nullptr, &data, &size) != 0) {  // takes the picture
          error = unencodable(page);
          return false;
        }
        pagePdfs.add(LeptonicaBytes(data), size);
        return true;
      });
  if (!encoded) return false;
  size_t size = 0;
  const LeptonicaBytes joined = pagePdfs.join(size);
  if (!joined) {
    error = QStringLiteral("The pages could not be joined into one PDF.");
    return false;
  }
  return writeAll(out, reinterpret_cast<const char*>(joined.get()), static_cast<qint64>(size), error);
}

// Tesseract asks between words; a cancelled export stops the page it is reading.
bool ocrCancelled(void* progress, int) { return static_cast<const PdfProgress*>(progress)->cancelled(); }

bool writeSearchablePdf(const std::vector<fs::path>& pages, const PdfOptions& options, QIODevice& out,
                        const QTemporaryDir& scratch, const PdfProgress& progress, QString& error) {
  const QString language = options.ocrLanguage;
  if (!ocrLanguages().contains(language)) {
    error = QStringLiteral("The OCR language \"%1\" is not installed (Tesseract's %1%2 is missing).")
                .arg(language, QString::fromLatin1(kTrainedDataEnding));
    return false;
  }
  tesseract::TessBaseAPI reader;
  const QByteArray folder = tessdataFolder().toLocal8Bit();
  if (reader.Init(folder.constData(), language.toLatin1().constData(), tesseract::OEM_LSTM_ONLY) != 0) {
    error = QStringLiteral("Tesseract could not load the OCR language \"%1\".").arg(language);
    return false;
  }
  reader.SetVariable("debug_file", "/dev/null");
  const QByteArray base = scratch.filePath(QStringLiteral("document")).toLocal8Bit();
  tesseract::TessPDFRenderer renderer(base.constData(), reader.GetDatapath());
  if (!renderer.BeginDocument("")) {
    error = QStringLiteral("The searchable PDF could not be started.");
    return false;
  }
  const bool encoded = encodePages(
      pages, options, scratch, progress, error,
      [&](const fs::path& page, Pix* pix, const EncodedPage& encoded, int dotsPerInch) {
        const QByteArray file = encoded.file.toLocal8Bit();
        reader.SetImage(pix);
        reader.SetSourceResolution(dotsPerInch);
        reader.SetInputName(file.constData());
        reader.SetInputImage(pixClone(pix));
        tesseract::ETEXT_DESC monitor;
        monitor.cancel = &ocrCancelled;
        monitor.cancel_this = const_cast<PdfProgress*>(&progress);
        if (reader.Recognize(&monitor) != 0) {
          error = progress.cancelled()
                      ? cancelled()
                      : QStringLiteral("Tesseract could not read the page %1.")
                            .arg(QString::fromStdString(page.filename().string()));
          return false;
        }
        if (!renderer.AddImage(&reader)) {
          error = unencodable(page);
          return false;
        }
        return true;
      });
  if (!encoded) return false;
  if (!renderer.EndDocument()) {
    error = QStringLiteral("The searchable PDF could not be finished.");
    return false;
  }
  QFile written(QString::fromLocal8Bit(base) + QStringLiteral(".pdf"));
  if (!written.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("The searchable PDF could not be read back.");
    return false;
  }
  const QByteArray bytes = written.readAll();
  return writeAll(out, bytes.constData(), bytes.size(), error);
}

}  // namespace

QStringList ocrLanguages() {
  const QString folder = tessdataFolder();
  if (folder.isEmpty()) return {};
  QStringList languages;
  const QString ending = QString::fromLatin1(kTrainedDataEnding);
  for (const QString& file : QDir(folder).entryList({QStringLiteral("*") + ending}, QDir::Files, QDir::Name)) {
    const QString language = file.chopped(ending.size());
    if (language != QLatin1String(kOrientationData)) languages.append(language);
  }
  return languages;
}

std::vector<int> parsePageRange(const QString& text, int count) {
  static const QRegularExpression part(QStringLiteral(R"(^\s*(\d+)\s*(?:-\s*(\d+)\s*)?$)"));
  std::vector<int> chosen;
  for (const QString& piece : text.split(QLatin1Char(','))) {
    const QRegularExpressionMatch match = part.match(piece);
    if (!match.hasMatch()) return {};
    const int first = match.captured(1).toInt();
    const int last = match.captured(2).isEmpty() ? first : match.captured(2).toInt();
    if (first < 1 || last < first || last > count) return {};
    for (int page = first; page <= last; ++page) chosen.push_back(page - 1);
  }
  return chosen;
}

bool writePdf(const std::vector<fs::path>& pages, const PdfOptions& options, QIODevice& out,
              const PdfProgress& progress, QString& error) {
  if (pages.empty()) {
    error = QStringLiteral("The document has no pages.");
    return false;
  }
  const QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/pelvane-desk-pdf-XXXXXX"));
  if (!scratch.isValid()) {
    error = QStringLiteral("No room for the PDF's pages in %1.").arg(QDir::tempPath());
    return false;
  }
  setMsgSeverity(L_SEVERITY_NONE);
  return options.ocrLanguage.isEmpty() ? writeImagePdf(pages, options, out, scratch, progress, error)
                                       : writeSearchablePdf(pages, options, out, scratch, progress, error);
}

}  // namespace desk
