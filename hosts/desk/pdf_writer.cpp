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
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "leptonica_page.h"
#include "pdf_pages.h"
#include "picture_regions.h"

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

// zlib's strongest level for palette and black-and-white pages: a fifth smaller
// on 256-colour pages than its default level, for a fraction of a second; on
// colour pages it takes six times as long for 4 %, so they keep the default.
constexpr l_int32 kFlateLevel = 9;

// The JPEG qualities searched for a page that must keep kTargetPsnr; the highest
// is taken when none below it does.
constexpr int kLowestJpegQuality = 30;
constexpr int kHighestJpegQuality = 95;

// Leptonica's JPEG 2000 quality is the PSNR OpenJPEG aims at; what a page keeps
// lands within a few decibels of it, so the search spans that much either side.
constexpr int kJp2kQualitySpan = 4;
constexpr l_int32 kJp2kLevels = 5;  // Leptonica's own choice of wavelet levels

constexpr double kPeak = 255;  // the largest sample of 8-bit gray and colour

struct BytesDeleter {
  void operator()(l_uint8* bytes) const { lept_free(bytes); }
};
using LeptonicaBytes = std::unique_ptr<l_uint8, BytesDeleter>;

// A picture drawn over a page at its place, in the page's pixels.
struct PlacedPicture {
  QString file;
  QRect place;
};

// One page encoded into files as it goes into the PDF: the page, and the pictures
// drawn over it where it is split.
struct EncodedPage {
  QString file;
  std::vector<PlacedPicture> pictures = {};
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

// How a JPEG is written: the entropy coding changes its size, never its pixels.
enum class JpegCoding {
  Quick,    // baseline with the standard tables: for trials of a quality
  Compact,  // optimised Huffman tables and progressive scans: about a fifth smaller
};

// Through Qt's libjpeg writer rather than Leptonica's, which has no compact coding.
QByteArray jpegOf(const QImage& image, int quality, JpegCoding coding) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(quality);
  writer.setOptimizedWrite(coding == JpegCoding::Compact);
  writer.setProgressiveScanWrite(coding == JpegCoding::Compact);
  return writer.write(image) ? bytes : QByteArray();
}

QByteArray jp2kOf(Pix* pix, int quality) {
  l_uint8* data = nullptr;
  size_t size = 0;
  const bool failed = pixWriteMemJp2k(&data, &size, pix, quality, kJp2kLevels, 0, 0) != 0;
  const LeptonicaBytes owned(data);  // the memory stream is Leptonica's to give back even when it fails
  if (failed) return {};
  return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

std::int64_t square(int difference) { return static_cast<std::int64_t>(difference) * difference; }

// The squared differences of one row's samples (8-bit gray or 32-bit colour).
std::int64_t rowSquares(const l_uint32* a, const l_uint32* b, l_int32 width, l_int32 depth) {
  std::int64_t squares = 0;
  for (l_int32 x = 0; x < width; ++x) {
    if (depth == 8) {
      squares += square(static_cast<int>(GET_DATA_BYTE(a, x)) - static_cast<int>(GET_DATA_BYTE(b, x)));
      continue;
    }
    l_int32 red1, green1, blue1, red2, green2, blue2;
    extractRGBValues(a[x], &red1, &green1, &blue1);
    extractRGBValues(b[x], &red2, &green2, &blue2);
    squares += square(red1 - red2) + square(green1 - green2) + square(blue1 - blue2);
  }
  return squares;
}

// A picture's differences from the original it was encoded from: the squares of
// its samples' differences, summed in 64 bits (Leptonica's pixGetPSNR adds up in
// single precision and on a letter page at 300 dpi reads about 0.2 dB high, enough
// to pass a page below the target), over so many samples.
struct Differences {
  std::int64_t squares = 0;
  double samples = 0;
};

// Three samples to a colour pixel, one to a gray one.
double samplesOf(Pix* pix) {
  return static_cast<double>(pixGetWidth(pix)) * pixGetHeight(pix) * (pixGetDepth(pix) == 32 ? 3 : 1);
}

std::optional<Differences> differencesOf(Pix* decoded, Pix* original) {
  const l_int32 width = pixGetWidth(original), height = pixGetHeight(original), depth = pixGetDepth(original);
  if (pixGetWidth(decoded) != width || pixGetHeight(decoded) != height || pixGetDepth(decoded) != depth)
    return std::nullopt;
  Differences differences{0, samplesOf(original)};
  for (l_int32 y = 0; y < height; ++y)
    differences.squares +=
        rowSquares(pixGetData(decoded) + static_cast<std::int64_t>(y) * pixGetWpl(decoded),
                   pixGetData(original) + static_cast<std::int64_t>(y) * pixGetWpl(original), width, depth);
  return differences;
}

std::optional<Differences> differencesOf(const QByteArray& encoded, Pix* original) {
  const PixPtr decoded(
      pixReadMem(reinterpret_cast<const l_uint8*>(encoded.constData()), static_cast<size_t>(encoded.size())));
  return decoded ? differencesOf(decoded.get(), original) : std::nullopt;
}

// The PSNR of `samples` samples whose differences square to `squares`.
double psnrOf(std::int64_t squares, double samples) {
  if (squares == 0) return std::numeric_limits<double>::infinity();
  return 10 * std::log10(kPeak * kPeak * samples / static_cast<double>(squares));
}

double psnrOf(const QByteArray& encoded, Pix* original) {
  const std::optional<Differences> differences = differencesOf(encoded, original);
  return differences ? psnrOf(differences->squares, differences->samples) : 0;
}

struct Trial {
  int quality = 0;
  QByteArray picture;  // empty when the encoder failed
};

// The lowest quality from `lowest` to `highest` that keeps kTargetPsnr (PSNR grows
// with quality, so halving the span finds it), or `highest` when none below it
// does, with the picture at it.
template <typename Encode>
Trial lowestKeepingTarget(int lowest, int highest, Pix* original, Encode encode) {
  Trial kept;  // at `highest` once a trial there has kept the target
  while (lowest < highest) {
    const int middle = lowest + (highest - lowest) / 2;
    Trial trial{middle, encode(middle)};
    if (trial.picture.isEmpty()) return trial;
    if (psnrOf(trial.picture, original) >= kTargetPsnr) {
      kept = std::move(trial);
      highest = middle;
    } else {
      lowest = middle + 1;
    }
  }
  return kept.picture.isEmpty() ? Trial{highest, encode(highest)} : kept;
}

QImage imageForJpeg(const PageImage& page, Pix* pix) {
  QImage image = page.image.convertToFormat(pixGetDepth(pix) == 8 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
  const int dotsPerMetre = static_cast<int>(layoutDotsPerInch(page) / kInchesPerMetre + 0.5);
  image.setDotsPerMeterX(dotsPerMetre);
  image.setDotsPerMeterY(dotsPerMetre);
  return image;
}

// The picture at the quality asked for, or at the lowest that keeps kTargetPsnr,
// found with quick trials and written compact once. `pix` is the same picture, to
// measure the trials against.
QByteArray jpegOfPicture(const QImage& image, Pix* pix, int quality) {
  if (quality == 0) {
    const Trial found = lowestKeepingTarget(kLowestJpegQuality, kHighestJpegQuality, pix, [&](int trial) {
      return jpegOf(image, trial, JpegCoding::Quick);
    });
    if (found.picture.isEmpty()) return {};
    quality = found.quality;
  }
  return jpegOf(image, quality, JpegCoding::Compact);
}

QByteArray jp2kOfPicture(Pix* pix) {
  const int target = static_cast<int>(kTargetPsnr);
  return lowestKeepingTarget(target - kJp2kQualitySpan, target + kJp2kQualitySpan, pix,
                             [&](int trial) { return jp2kOf(pix, trial); })
      .picture;
}

struct LossyPicture {
  QByteArray bytes;  // empty when the encoder failed
  QString ending;    // of its file
};

// JPEG at the quality asked for or the lowest that keeps kTargetPsnr; by default a
// gray picture may also go in as JPEG 2000, which keeps the same PSNR in a third
// fewer bytes than JPEG there. Colour pictures do not try it: Leptonica's JPEG 2000
// keeps the colour at full resolution where JPEG halves it, and comes out larger
// (bench/pdf).
LossyPicture lossyOf(const QImage& image, Pix* pix, const PdfOptions& options) {
  LossyPicture jpeg{jpegOfPicture(image, pix, options.jpegQuality), QStringLiteral(".jpg")};
  if (jpeg.bytes.isEmpty() || pixGetDepth(pix) != 8 || options.jpegQuality > 0) return jpeg;
  // OpenJPEG takes no picture narrower than its wavelet levels; JPEG stays then.
  LossyPicture jp2k{jp2kOfPicture(pix), QStringLiteral(".jp2")};
  return !jp2k.bytes.isEmpty() && jp2k.bytes.size() < jpeg.bytes.size() ? jp2k : jpeg;
}

bool writeBytes(const QString& file, const QByteArray& bytes) {
  QFile out(file);
  return !bytes.isEmpty() && out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.flush();
}

bool writePng(const QString& file, Pix* pix) { return pixWrite(file.toLocal8Bit().constData(), pix, IFF_PNG) == 0; }

bool writeStrongPng(const QString& file, Pix* pix) {
  pixSetZlibCompression(pix, kFlateLevel);
  const bool written = writePng(file, pix);
  pixSetSpecial(pix, 0);  // the level rides in a field other writers read too
  return written;
}

bool writeG4(const QString& file, Pix* pix) {
  return pixWrite(file.toLocal8Bit().constData(), pix, IFF_TIFF_G4) == 0;
}

std::int64_t sizeOf(const EncodedPage& page) {
  std::int64_t size = sizeOf(page.file);
  for (const PlacedPicture& picture : page.pictures) size += sizeOf(picture.file);
  return size;
}

const EncodedPage& smaller(const EncodedPage& a, const EncodedPage& b) { return sizeOf(b) < sizeOf(a) ? b : a; }

std::optional<std::int64_t> pngBytes(Pix* pix) {
  l_uint8* data = nullptr;
  size_t size = 0;
  const bool failed = pixWriteMemPng(&data, &size, pix, 0) != 0;
  const LeptonicaBytes owned(data);
  if (failed) return std::nullopt;
  return static_cast<std::int64_t>(size);
}

PixPtr clipped(Pix* pix, const QRect& area) {
  const BoxPtr box = boxOf(area);
  return PixPtr(box ? pixClipRectangle(pix, box.get(), nullptr) : nullptr);
}

// A picture's area of the page, under the picture, in the picture's mean colour:
// flat, so it costs the lossless page next to nothing, and where a viewer smooths
// the picture's edge into the page below it the page has the picture's colour.
bool paintOver(Pix* page, Pix* picture, const QRect& area) {
  l_uint32 value = 0;
  if (pixGetDepth(picture) == 8) {
    l_float32 gray = 0;
    if (pixGetAverageMasked(picture, nullptr, 0, 0, 1, L_MEAN_ABSVAL, &gray) != 0) return false;
    value = static_cast<l_uint32>(gray + 0.5f);
  } else {
    l_float32 red = 0, green = 0, blue = 0;
    if (pixGetAverageMaskedRGB(picture, nullptr, 0, 0, 1, L_MEAN_ABSVAL, &red, &green, &blue) != 0) return false;
    composeRGBPixel(static_cast<l_int32>(red + 0.5f), static_cast<l_int32>(green + 0.5f),
                    static_cast<l_int32>(blue + 0.5f), &value);
  }
  const BoxPtr box = boxOf(area);
  return box && pixSetInRectArbitrary(page, box.get(), value) == 0;
}

// The page split: its type, rules and fills kept exactly, and each picture region
// that is smaller lossy drawn over it. Each picture keeps kTargetPsnr by itself
// where a quality up to the highest searched does, and the page as a whole keeps it
// in any case. None when the page has no such picture.
std::optional<EncodedPage> encodeSplit(const QImage& image, Pix* pix, const QString& stem, const PdfOptions& options) {
  const std::vector<QRect> regions = pictureRegions(pix);
  // A page that is one picture all over (a scan with sensor noise) is the page as
  // one lossy picture, which is tried anyway.
  const QRect wholePage(0, 0, pixGetWidth(pix), pixGetHeight(pix));
  if (regions.empty() || (regions.size() == 1 && regions.front() == wholePage)) return std::nullopt;
  const PixPtr background(pixCopy(nullptr, pix));
  if (!background) return std::nullopt;
  EncodedPage split{stem + QStringLiteral("-page.png")};
  std::int64_t squares = 0;
  for (std::size_t i = 0; i < regions.size(); ++i) {
    const PixPtr part = clipped(pix, regions[i]);
    const std::optional<std::int64_t> lossless = part ? pngBytes(part.get()) : std::nullopt;
    if (!lossless) return std::nullopt;
    const LossyPicture lossy = lossyOf(image.copy(regions[i]), part.get(), options);
    if (lossy.bytes.isEmpty() || lossy.bytes.size() >= *lossless) continue;
    const std::optional<Differences> differences = differencesOf(lossy.bytes, part.get());
    PlacedPicture picture{stem + QLatin1Char('-') + QString::number(i) + lossy.ending, regions[i]};
    if (!differences || !writeBytes(picture.file, lossy.bytes) ||
        !paintOver(background.get(), part.get(), regions[i]))
      return std::nullopt;
    squares += differences->squares;
    split.pictures.push_back(picture);
  }
  const bool keepsTarget = options.jpegQuality > 0 || psnrOf(squares, samplesOf(pix)) >= kTargetPsnr;
  if (split.pictures.empty() || !keepsTarget || !writePng(split.file, background.get())) return std::nullopt;
  return split;
}

std::optional<EncodedPage> encodeBlackAndWhite(Pix* pix, const QString& stem) {
  const EncodedPage g4{stem + QStringLiteral(".tif")};
  const EncodedPage flate{stem + QStringLiteral(".png")};
  if (!writeG4(g4.file, pix) || !writeStrongPng(flate.file, pix)) return std::nullopt;
  return sizeOf(flate.file) * kG4Tolerance < sizeOf(g4.file) ? flate : g4;
}

// Whether the page as one lossy picture at the quality searched for may come out
// under `bytes`: at the lowest quality searched it must, a lower quality never
// taking more bytes. Saves the search where the page is smaller split.
bool lossyMayBeSmaller(const QImage& image, Pix* pix, std::int64_t bytes) {
  if (jpegOf(image, kLowestJpegQuality, JpegCoding::Compact).size() < bytes) return true;
  if (pixGetDepth(pix) != 8) return false;
  const QByteArray jp2k = jp2kOf(pix, static_cast<int>(kTargetPsnr) - kJp2kQualitySpan);
  return !jp2k.isEmpty() && jp2k.size() < bytes;
}

// Gray and colour: the smallest of the lossless picture (pages of flat colour and
// sharp edges), the page split into both where its parts differ, and the lossy one.
std::optional<EncodedPage> encodeContinuousTone(const PageImage& page, Pix* pix, const QString& stem,
                                                const PdfOptions& options) {
  const EncodedPage flate{stem + QStringLiteral(".png")};
  if (!writePng(flate.file, pix)) return std::nullopt;
  if (options.lossless) return flate;
  const QImage image = imageForJpeg(page, pix);
  const std::optional<EncodedPage> split = encodeSplit(image, pix, stem, options);
  const EncodedPage best = split ? smaller(flate, *split) : flate;
  if (options.jpegQuality == 0 && !lossyMayBeSmaller(image, pix, sizeOf(best))) return best;
  const LossyPicture whole = lossyOf(image, pix, options);
  const EncodedPage lossy{stem + whole.ending};
  if (!writeBytes(lossy.file, whole.bytes)) return std::nullopt;
  return smaller(best, lossy);
}

std::optional<EncodedPage> encodePage(const PageImage& page, Pix* pix, const QString& stem,
                                      const PdfOptions& options) {
  if (pixGetDepth(pix) == 1) return encodeBlackAndWhite(pix, stem);
  if (pixGetColormap(pix)) {
    const EncodedPage flate{stem + QStringLiteral(".png")};
    return writeStrongPng(flate.file, pix) ? std::optional(flate) : std::nullopt;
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

// The page's files in the scratch folder: the encoding taken and those tried.
void removeEncodings(const QTemporaryDir& scratch, std::size_t page) {
  QDir folder(scratch.path());
  const QString stem = QString::number(page);
  for (const QString& file : folder.entryList({stem + QStringLiteral(".*"), stem + QStringLiteral("-*")}, QDir::Files))
    folder.remove(file);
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
    removeEncodings(scratch, i);
    progress.pageDone();
  }
  return true;
}

// A one-page PDF of an encoded picture, made by Leptonica: JPEG, JPEG 2000 and G4
// files go in as they are, PNG data with its predictors. Empty when it fails.
QByteArray onePagePdf(const QString& file, int dotsPerInch) {
  L_COMP_DATA* picture = nullptr;
  if (l_generateCIDataForPdf(file.toLocal8Bit().constData(), nullptr, 0, &picture) != 0 || !picture) return {};
  picture->res = dotsPerInch;
  l_uint8* data = nullptr;
  size_t size = 0;
  const bool failed = cidConvertToPdfData(picture, nullptr, &data, &size) != 0;  // takes the picture
  const LeptonicaBytes owned(data);
  if (failed) return {};
  return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

bool addEncodedPage(PdfPages& document, const EncodedPage& encoded, int height, int dotsPerInch) {
  if (!document.addPage(onePagePdf(encoded.file, dotsPerInch))) return false;
  for (const PlacedPicture& picture : encoded.pictures)
    if (!document.addPicture(onePagePdf(picture.file, dotsPerInch), picture.place, height, dotsPerInch)) return false;
  return true;
}

// Tesseract asks between words; a cancelled export stops the page it is reading.
bool ocrCancelled(void* progress, int) { return static_cast<const PdfProgress*>(progress)->cancelled(); }

// The words Tesseract reads on each page, as a PDF of invisible text alone, page for
// page, laid over the pictures at the end.
class TextLayer {
 public:
  bool start(const QString& language, const QString& base, QString& error) {
    if (!ocrLanguages().contains(language)) {
      error = QStringLiteral("The OCR language \"%1\" is not installed (Tesseract's %1%2 is missing).")
                  .arg(language, QString::fromLatin1(kTrainedDataEnding));
      return false;
    }
    const QByteArray folder = tessdataFolder().toLocal8Bit();
    if (reader_.Init(folder.constData(), language.toLatin1().constData(), tesseract::OEM_LSTM_ONLY) != 0) {
      error = QStringLiteral("Tesseract could not load the OCR language \"%1\".").arg(language);
      return false;
    }
    reader_.SetVariable("debug_file", "/dev/null");
    // A scanned page has columns, pictures and captions: Tesseract's own command
    // finds them with automatic layout analysis, where the library would read the
    // page as one block of text.
    reader_.SetPageSegMode(tesseract::PSM_AUTO);
    base_ = base.toLocal8Bit();
    renderer_ = std::make_unique<tesseract::TessPDFRenderer>(base_.constData(), reader_.GetDatapath(), true);
    if (!renderer_->BeginDocument("")) {
      error = QStringLiteral("The searchable PDF could not be started.");
      return false;
    }
    return true;
  }

  // The renderer sizes the page from the picture and its resolution.
  bool read(const fs::path& page, Pix* pix, int dotsPerInch, const PdfProgress& progress, QString& error) {
    reader_.SetImage(pix);
    reader_.SetSourceResolution(dotsPerInch);
    reader_.SetInputImage(pixClone(pix));
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &ocrCancelled;
    monitor.cancel_this = const_cast<PdfProgress*>(&progress);
    if (reader_.Recognize(&monitor) != 0) {
      error = progress.cancelled() ? cancelled()
                                   : QStringLiteral("Tesseract could not read the page %1.")
                                         .arg(QString::fromStdString(page.filename().string()));
      return false;
    }
    if (!renderer_->AddImage(&reader_)) {
      error = unencodable(page);
      return false;
    }
    return true;
  }

  // The text layer's PDF; empty with `error` set when it cannot be finished.
  QByteArray finish(QString& error) {
    QFile written(QString::fromLocal8Bit(base_) + QStringLiteral(".pdf"));
    if (!renderer_->EndDocument() || !written.open(QIODevice::ReadOnly)) {
      error = QStringLiteral("The searchable PDF could not be finished.");
      return {};
    }
    return written.readAll();
  }

 private:
  tesseract::TessBaseAPI reader_;
  std::unique_ptr<tesseract::TessPDFRenderer> renderer_;  // after the reader, so it goes first
  QByteArray base_;
};

bool writeDocument(const std::vector<fs::path>& pages, const PdfOptions& options, QIODevice& out,
                   const QTemporaryDir& scratch, const PdfProgress& progress, QString& error) {
  std::optional<TextLayer> text;
  if (!options.ocrLanguage.isEmpty() &&
      !text.emplace().start(options.ocrLanguage, scratch.filePath(QStringLiteral("text")), error))
    return false;
  PdfPages document;
  const bool encoded = encodePages(
      pages, options, scratch, progress, error,
      [&](const fs::path& page, Pix* pix, const EncodedPage& encoded, int dotsPerInch) {
        if (!addEncodedPage(document, encoded, pixGetHeight(pix), dotsPerInch)) {
          error = unencodable(page);
          return false;
        }
        return !text || text->read(page, pix, dotsPerInch, progress, error);
      });
  if (!encoded) return false;
  if (text) {
    const QByteArray words = text->finish(error);
    if (words.isEmpty()) return false;
    if (!document.overlay(words)) {
      error = QStringLiteral("The text layer could not be laid over the pages.");
      return false;
    }
  }
  const QByteArray pdf = document.write();
  if (pdf.isEmpty()) {
    error = QStringLiteral("The pages could not be joined into one PDF.");
    return false;
  }
  return writeAll(out, pdf.constData(), pdf.size(), error);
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
  return writeDocument(pages, options, out, scratch, progress, error);
}

}  // namespace desk
