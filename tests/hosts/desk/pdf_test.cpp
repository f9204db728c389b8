// The desk's PDF as other programs read it: poppler's pdfimages, pdftotext and
// pdfinfo look at what pelvane-desk --export and writePdf wrote, page by page, and
// MuPDF's mutool trace tells where each image is drawn.

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hosts/desk/document.h"
#include "hosts/desk/page_image.h"
#include "hosts/desk/pdf_writer.h"
#include "tests/support/temporary_dir.h"

namespace desk {
namespace {

namespace fs = std::filesystem;

// The sample sheet is 300 dpi; the tests' pages are a quarter of it each way.
constexpr int kSheetDotsPerInch = 300;
constexpr float kPageScale = 0.25f;
constexpr int kPageDotsPerInch = 75;
// The top of the sheet: its headline and first paragraphs, for Tesseract.
constexpr int kTextBandHeight = 1100;
constexpr double kColourPsnr = 38.0;
constexpr float kSensorNoise = 2.0f;  // standard deviation, in levels

struct CommandResult {
  int status = -1;
  std::string output;
};

// Runs a command through the shell, with its standard output and error read back.
CommandResult run(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer{};
  while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe))
    result.output.append(buffer.data(), got);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// One line of `pdfimages -list`.
struct ListedImage {
  int page = 0;
  std::string type, colour, encoding;
  int width = 0, height = 0, components = 0, bitsPerComponent = 0, xPpi = 0, yPpi = 0;
};

std::vector<ListedImage> listImages(const fs::path& pdf) {
  const CommandResult listed = run("pdfimages -list " + quoted(pdf));
  EXPECT_EQ(listed.status, 0) << listed.output;
  std::vector<ListedImage> images;
  std::istringstream lines(listed.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    ListedImage image;
    int number = 0;
    std::string interpolate, object, generation;
    if (!(fields >> image.page >> number >> image.type >> image.width >> image.height >> image.colour >>
          image.components >> image.bitsPerComponent >> image.encoding >> interpolate >> object >> generation >>
          image.xPpi >> image.yPpi))
      continue;
    images.push_back(image);
  }
  return images;
}

// The first image of each page, the page itself; pictures drawn over it follow it.
std::vector<ListedImage> pageImagesOf(const std::vector<ListedImage>& images) {
  std::vector<ListedImage> pages;
  for (const ListedImage& image : images)
    if (pages.empty() || pages.back().page != image.page) pages.push_back(image);
  return pages;
}

// The encodings of a page's images, in the order drawn: "image+jpeg".
std::string encodingsOfPage(const std::vector<ListedImage>& images, int page) {
  std::string encodings;
  for (const ListedImage& image : images)
    if (image.page == page) encodings += (encodings.empty() ? "" : "+") + image.encoding;
  return encodings;
}

struct PixDeleter {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using Picture = std::unique_ptr<Pix, PixDeleter>;

class PdfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("pelvane-desk-pdf");
    root_ = scratch_->path();
    fs::create_directories(root_);
    setenv("PELVANE_SYSTEM_DIR", (root_ / "system").c_str(), 1);
    setenv("OMP_THREAD_LIMIT", "1", 1);  // Tesseract's threads would only crowd the machine
    setMsgSeverity(L_SEVERITY_NONE);
    std::string error;
    document_ = Document::open(root_ / "mixed.dc", true, error);
    ASSERT_TRUE(document_) << error;
  }
  void TearDown() override {
    document_.reset();
    scratch_.reset();
  }

  Picture sheet() const { return Picture(pixRead(PELVANE_SAMPLE_SHEET)); }

  // The picture as a BMP page of the document, taken in as the desk's Import does.
  void addPage(Pix* picture, const std::string& name) {
    const fs::path file = root_ / (name + ".bmp");
    ASSERT_EQ(pixWrite(file.c_str(), picture, IFF_BMP), 0) << name;
    bool cancelled = false;
    ASSERT_TRUE(document_->importPage(file, nullptr, cancelled)) << name;
  }

  // Colour, gray, black-and-white and 256-colour pages of the sample sheet, the
  // colour one with a scanner's sensor noise, which a drawn sheet lacks and which
  // makes a lossless page larger than JPEG.
  void addMixedPages() {
    const Picture drawn(pixScale(sheet().get(), kPageScale, kPageScale));
    const Picture small(pixAddGaussianNoise(drawn.get(), kSensorNoise));
    pixSetResolution(small.get(), kPageDotsPerInch, kPageDotsPerInch);
    addPage(small.get(), "colour");
    const Picture gray(pixConvertRGBToLuminance(drawn.get()));
    pixSetResolution(gray.get(), kPageDotsPerInch, kPageDotsPerInch);
    addPage(gray.get(), "gray");
    const Picture blackAndWhite(pixThresholdToBinary(gray.get(), 128));
    addPage(blackAndWhite.get(), "bw");
    ASSERT_TRUE(document_->copyPageIn256Colours(0, nullptr));  // becomes page 2
  }

  std::vector<fs::path> pages() const {
    std::vector<fs::path> files;
    for (int i = 0; i < document_->pageCount(); ++i) files.push_back(document_->pagePath(i));
    return files;
  }

  fs::path exportPdf(const PdfOptions& options, const std::string& name) {
    const fs::path pdf = root_ / name;
    QFile file(QString::fromStdString(pdf.string()));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    QString error;
    EXPECT_TRUE(writePdf(pages(), options, file, PdfProgress{}, error)) << error.toStdString();
    return pdf;
  }

  // The page's pictures pulled out of the PDF by pdfimages, as PNG files.
  std::vector<Picture> extractedPictures(const fs::path& pdf) {
    const fs::path stem = root_ / (pdf.stem().string() + "-image");
    const CommandResult extracted = run("pdfimages -png " + quoted(pdf) + " " + quoted(stem));
    EXPECT_EQ(extracted.status, 0) << extracted.output;
    std::vector<Picture> pictures;
    for (std::size_t i = 0;; ++i) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "-%03zu.png", i);
      const fs::path file = stem.string() + suffix;
      if (!fs::exists(file)) break;
      pictures.emplace_back(pixRead(file.c_str()));
    }
    return pictures;
  }

  std::optional<pelvane::test::TemporaryDir> scratch_;
  fs::path root_;
  std::unique_ptr<Document> document_;
};

// Both pictures as 32-bit colour, so palettes and depths do not count.
Picture asColour(Pix* picture) { return Picture(pixConvertTo32(picture)); }

// Computed here in double precision over every sample: Leptonica's pixGetPSNR sums
// in single precision and reads high on pages this large.
double psnr(Pix* a, Pix* b) {
  const Picture first = asColour(a), second = asColour(b);
  const l_int32 width = pixGetWidth(first.get()), height = pixGetHeight(first.get());
  double squares = 0;
  for (l_int32 y = 0; y < height; ++y)
    for (l_int32 x = 0; x < width; ++x) {
      l_int32 red1, green1, blue1, red2, green2, blue2;
      pixGetRGBPixel(first.get(), x, y, &red1, &green1, &blue1);
      pixGetRGBPixel(second.get(), x, y, &red2, &green2, &blue2);
      squares += (red1 - red2) * (red1 - red2) + (green1 - green2) * (green1 - green2) +
                 (blue1 - blue2) * (blue1 - blue2);
    }
  return 10 * std::log10(255.0 * 255.0 * 3.0 * width * height / squares);
}

bool samePixels(Pix* a, Pix* b) {
  const Picture first = asColour(a), second = asColour(b);
  l_int32 same = 0;
  pixEqual(first.get(), second.get(), &same);
  return same != 0;
}

// The page as the desk reads it, as a Leptonica picture.
Picture pageAsPicture(const fs::path& page) {
  const std::optional<PageImage> image = loadPage(page);
  EXPECT_TRUE(image);
  const QImage rgb = image->image.convertToFormat(QImage::Format_RGB32);
  Picture picture(pixCreate(rgb.width(), rgb.height(), 32));
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) {
      const QRgb c = rgb.pixel(x, y);
      pixSetRGBPixel(picture.get(), x, y, qRed(c), qGreen(c), qBlue(c));
    }
  return picture;
}

TEST_F(PdfTest, EachKindOfPageGoesInAsWhatItIsAtItsScannedSize) {
  addMixedPages();
  const std::vector<ListedImage> images = listImages(exportPdf(PdfOptions{}, "mixed.pdf"));
  const std::vector<ListedImage> pageImages = pageImagesOf(images);
  ASSERT_EQ(pageImages.size(), 4u);
  struct Expected {
    const char* colour;
    const char* encodings;  // the page's own image first, then the pictures over it
    int bits;
  };
  // Page order: colour (noisy all over: one JPEG), its 256-colour copy, gray (the
  // drawn sheet: type kept exactly, the landscape in JPEG 2000 over it), black and
  // white.
  const Expected expected[] = {
      {"rgb", "jpeg", 8}, {"index", "image", 8}, {"gray", "image+jpx", 8}, {"-", "ccitt", 1}};
  const std::vector<fs::path> files = pages();
  for (std::size_t i = 0; i < pageImages.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    const PageImage page = *loadPage(files[i]);
    EXPECT_EQ(pageImages[i].page, static_cast<int>(i + 1));
    EXPECT_EQ(encodingsOfPage(images, pageImages[i].page), expected[i].encodings);
    EXPECT_EQ(pageImages[i].width, page.image.width());
    EXPECT_EQ(pageImages[i].height, page.image.height());
  }
  for (const ListedImage& image : images) {
    SCOPED_TRACE("image on page " + std::to_string(image.page));
    const Expected& kind = expected[image.page - 1];
    EXPECT_EQ(image.colour, kind.colour);
    EXPECT_EQ(image.bitsPerComponent, kind.bits);
    EXPECT_EQ(image.xPpi, kPageDotsPerInch);
    EXPECT_EQ(image.yPpi, kPageDotsPerInch);
  }
}

TEST_F(PdfTest, LosslessPagesComeBackPixelForPixelAndTheDefaultIsSmaller) {
  addMixedPages();
  const std::vector<fs::path> files = pages();
  PdfOptions lossless;
  lossless.lossless = true;
  const std::vector<Picture> exact = extractedPictures(exportPdf(lossless, "lossless.pdf"));
  ASSERT_EQ(exact.size(), files.size());
  const std::vector<ListedImage> listed = listImages(root_ / "lossless.pdf");
  ASSERT_EQ(listed.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    // pdfimages writes a stencil (the G4 page) as its mask: 1, white, where ink goes.
    const Picture picture(listed[i].type == "stencil" ? pixInvert(nullptr, exact[i].get()) : pixClone(exact[i].get()));
    EXPECT_TRUE(samePixels(picture.get(), pageAsPicture(files[i]).get())) << "page " << i + 1;
  }
  EXPECT_LT(fs::file_size(exportPdf(PdfOptions{}, "compact.pdf")), fs::file_size(root_ / "lossless.pdf"));
}

// Where the PDF draws each image on a page, in the page's pixels from its top left,
// as MuPDF's trace of the page tells it (its transforms are in points from the top
// left).
std::vector<QRect> placesOnPage(const fs::path& pdf, int page, int dotsPerInch) {
  const CommandResult traced = run("mutool trace " + quoted(pdf) + " " + std::to_string(page));
  EXPECT_EQ(traced.status, 0) << traced.output;
  static const std::regex image(
      R"re(<fill_image [^>]*transform="(\S+) \S+ \S+ (\S+) (\S+) (\S+)" width="(\d+)" height="(\d+)")re");
  std::vector<QRect> places;
  const auto inPixels = [&](const std::string& points) {
    return static_cast<int>(std::lround(std::stod(points) * dotsPerInch / 72));
  };
  for (std::sregex_iterator match(traced.output.begin(), traced.output.end(), image), end; match != end; ++match)
    places.emplace_back(inPixels((*match)[3]), inPixels((*match)[4]), std::stoi((*match)[5]), std::stoi((*match)[6]));
  return places;
}

// The bytes of the page as one JPEG at the lowest quality that keeps `target`.
std::size_t singleJpegBytes(Pix* page, double target) {
  const auto encode = [&](int quality) {
    l_uint8* data = nullptr;
    size_t size = 0;
    pixWriteMemJpeg(&data, &size, page, quality, 0);
    const Picture decoded(pixReadMem(data, size));
    const double kept = psnr(decoded.get(), page);
    lept_free(data);
    return std::pair(size, kept);
  };
  int lowest = 30, highest = 95;
  while (lowest < highest) {
    const int middle = (lowest + highest) / 2;
    if (encode(middle).second >= target)
      highest = middle;
    else
      lowest = middle + 1;
  }
  return encode(highest).first;
}

void paintBlack(Pix* picture, const QRect& area) {
  BOX* box = boxCreate(area.x(), area.y(), area.width(), area.height());
  pixClearInRect(picture, box);
  boxDestroy(&box);
}

TEST_F(PdfTest, APageOfTypeAndAPictureKeepsTheTypeExactWithThePictureOverItAsJpeg) {
  // The sheet's type and its landscape at 150 dpi, the landscape with a scanner's
  // sensor noise.
  constexpr int kDotsPerInch = 150;
  const Picture half(pixScale(sheet().get(), 0.5f, 0.5f));
  BOX* top = boxCreate(0, 0, pixGetWidth(half.get()), 1100);
  const Picture page(pixClipRectangle(half.get(), top, nullptr));
  boxDestroy(&top);
  const QRect landscape(100, 560, 700, 420);  // inside the landscape's frame
  BOX* inside = boxCreate(landscape.x(), landscape.y(), landscape.width(), landscape.height());
  const Picture clean(pixClipRectangle(page.get(), inside, nullptr));
  const Picture noisy(pixAddGaussianNoise(clean.get(), kSensorNoise * 2));
  pixRasterop(page.get(), landscape.x(), landscape.y(), landscape.width(), landscape.height(), PIX_SRC, noisy.get(), 0,
              0);
  boxDestroy(&inside);
  pixSetResolution(page.get(), kDotsPerInch, kDotsPerInch);
  addPage(page.get(), "type-and-picture");

  const fs::path pdf = exportPdf(PdfOptions{}, "split.pdf");
  const std::vector<ListedImage> listed = listImages(pdf);
  ASSERT_GE(listed.size(), 2u) << "the page went in as one picture";
  // The page itself first, lossless, then the pictures over it.
  EXPECT_EQ(listed[0].width, pixGetWidth(page.get()));
  EXPECT_EQ(listed[0].height, pixGetHeight(page.get()));
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i].page, 1);
    EXPECT_EQ(listed[i].colour, "rgb");
    EXPECT_EQ(listed[i].xPpi, kDotsPerInch);
    EXPECT_EQ(listed[i].encoding, i == 0 ? "image" : "jpeg");
  }

  // The pictures drawn over the page where the PDF places them.
  const std::vector<Picture> pictures = extractedPictures(pdf);
  const std::vector<QRect> places = placesOnPage(pdf, 1, kDotsPerInch);
  ASSERT_EQ(pictures.size(), listed.size());
  ASSERT_EQ(places.size(), listed.size());
  EXPECT_EQ(places[0], QRect(0, 0, pixGetWidth(page.get()), pixGetHeight(page.get())));
  const Picture drawn = asColour(pictures[0].get());
  for (std::size_t i = 1; i < pictures.size(); ++i)
    pixRasterop(drawn.get(), places[i].x(), places[i].y(), places[i].width(), places[i].height(), PIX_SRC,
                asColour(pictures[i].get()).get(), 0, 0);
  const double kept = psnr(drawn.get(), page.get());
  EXPECT_GE(kept, kColourPsnr);
  EXPECT_TRUE(std::isfinite(kept)) << "nothing went in lossy";
  EXPECT_TRUE(std::any_of(places.begin() + 1, places.end(), [&](const QRect& place) { return place.contains(landscape); }))
      << "the noisy landscape is not one of the pictures";

  // Outside the pictures the page is exact: its type went in lossless.
  const Picture expected = asColour(page.get());
  for (std::size_t i = 1; i < places.size(); ++i) {
    paintBlack(drawn.get(), places[i]);
    paintBlack(expected.get(), places[i]);
  }
  EXPECT_TRUE(samePixels(drawn.get(), expected.get()));

  EXPECT_LT(fs::file_size(pdf), singleJpegBytes(page.get(), kColourPsnr));
}

TEST_F(PdfTest, TheDefaultQualityKeepsColourAndGrayScansAbove38Decibels) {
  // The upper half of the sheet with a scanner's sensor noise, in colour and gray.
  const Picture drawn = sheet();
  BOX* half = boxCreate(0, 0, pixGetWidth(drawn.get()), pixGetHeight(drawn.get()) / 2);
  const Picture clean(pixClipRectangle(drawn.get(), half, nullptr));
  boxDestroy(&half);
  const Picture colour(pixAddGaussianNoise(clean.get(), kSensorNoise));
  const Picture gray(pixConvertRGBToLuminance(colour.get()));
  struct Case {
    const char* name;
    Pix* page;
    const char* encoding;
  };
  const Case cases[] = {{"colour", colour.get(), "jpeg"}, {"gray", gray.get(), "jpx"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pixSetResolution(c.page, kSheetDotsPerInch, kSheetDotsPerInch);
    addPage(c.page, c.name);
  }
  const fs::path pdf = exportPdf(PdfOptions{}, "sheet.pdf");
  const std::vector<ListedImage> listed = listImages(pdf);
  const std::vector<Picture> pictures = extractedPictures(pdf);
  ASSERT_EQ(listed.size(), std::size(cases));
  ASSERT_EQ(pictures.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(listed[i].encoding, cases[i].encoding);
    const double kept = psnr(pictures[i].get(), cases[i].page);
    EXPECT_GE(kept, kColourPsnr);
    EXPECT_LT(kept, kColourPsnr + 3) << "the lowest quality that keeps the target was not the one taken";
  }
}

TEST_F(PdfTest, GrayPagesTooSmallForJpeg2000GoInAsWhatElseKeepsThem) {
  // OpenJPEG's five wavelet levels need 32 pixels each way.
  const std::pair<int, int> sizes[] = {{1, 1}, {12, 9}, {31, 200}, {32, 32}};
  for (const auto& [width, height] : sizes) {
    const Picture gray(pixCreate(width, height, 8));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixSetPixel(gray.get(), x, y, static_cast<l_uint32>((x * 37 + y * 11) % 256));
    pixSetResolution(gray.get(), kPageDotsPerInch, kPageDotsPerInch);
    addPage(gray.get(), "gray" + std::to_string(width) + "x" + std::to_string(height));
  }
  const std::vector<ListedImage> images = listImages(exportPdf(PdfOptions{}, "small.pdf"));
  ASSERT_EQ(images.size(), std::size(sizes));
  for (std::size_t i = 0; i < images.size(); ++i) {
    EXPECT_EQ(images[i].colour, "gray") << "page " << i + 1;
    EXPECT_EQ(images[i].width, sizes[i].first) << "page " << i + 1;
    EXPECT_EQ(images[i].height, sizes[i].second) << "page " << i + 1;
  }
}

// The first place `pdftotext -bbox` finds the word on the first page, in points from
// the top left; empty when it finds none.
QRectF boxOfWord(const fs::path& pdf, const std::string& word) {
  const CommandResult boxes = run("pdftotext -bbox " + quoted(pdf) + " -");
  EXPECT_EQ(boxes.status, 0) << boxes.output;
  const std::regex box("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">" + word +
                       "</word>");
  std::smatch found;
  if (!std::regex_search(boxes.output, found, box)) return {};
  return QRectF(QPointF(std::stod(found[1]), std::stod(found[2])), QPointF(std::stod(found[3]), std::stod(found[4])));
}

// Whether any pixel of the area is darker than mid-gray.
bool holdsInk(Pix* page, const QRect& area) {
  BOX* box = boxCreate(area.x(), area.y(), area.width(), area.height());
  const Picture part(pixClipRectangle(page, box, nullptr));
  boxDestroy(&box);
  const Picture gray(pixConvertTo8(part.get(), FALSE));
  const Picture ink(pixThresholdToBinary(gray.get(), 128));
  l_int32 empty = 1;
  pixZero(ink.get(), &empty);
  return !empty;
}

TEST_F(PdfTest, OcrAddsTheSheetsWordsAndLeavesThePictureAsItWas) {
  const Picture full = sheet();
  BOX* band = boxCreate(0, 0, pixGetWidth(full.get()), kTextBandHeight);
  const Picture text(pixClipRectangle(full.get(), band, nullptr));
  boxDestroy(&band);
  pixSetResolution(text.get(), kSheetDotsPerInch, kSheetDotsPerInch);
  addPage(text.get(), "text");

  const fs::path plain = exportPdf(PdfOptions{}, "plain.pdf");
  PdfOptions reading;
  reading.ocrLanguage = QStringLiteral("eng");
  const fs::path searchable = exportPdf(reading, "searchable.pdf");

  const CommandResult words = run("pdftotext " + quoted(searchable) + " -");
  ASSERT_EQ(words.status, 0) << words.output;
  for (const char* word : {"SAMPLE", "SHEET", "PAGE", "PAPER", "REPORT", "LETTER"})
    EXPECT_NE(words.output.find(word), std::string::npos) << word << " is not in:\n" << words.output;
  EXPECT_EQ(run("pdftotext " + quoted(plain) + " -").output.find("SHEET"), std::string::npos);

  // Each word lies on its print: ink in its box and paper just before it, where a
  // layer shifted by a letter or a line would find ink. (The box's right edge is
  // Tesseract's estimate of the letters' width, its left edge where the word starts.)
  constexpr double kPixelsPerPoint = kSheetDotsPerInch / 72.0;
  for (const char* word : {"DETAIL", "PAPER", "REPORT", "LETTER"}) {
    SCOPED_TRACE(word);
    const QRectF points = boxOfWord(searchable, word);
    ASSERT_FALSE(points.isEmpty());
    const QRect box(QPointF(points.topLeft() * kPixelsPerPoint).toPoint(),
                    QPointF(points.bottomRight() * kPixelsPerPoint).toPoint());
    EXPECT_TRUE(holdsInk(text.get(), box));
    EXPECT_FALSE(holdsInk(text.get(), QRect(box.left() - 12, box.top(), 9, box.height())));
  }

  // The band's type and the top of its landscape: the same images either way.
  const std::vector<ListedImage> before = listImages(plain), after = listImages(searchable);
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(after.size(), before.size());
  const std::vector<Picture> original = extractedPictures(plain), read = extractedPictures(searchable);
  ASSERT_EQ(original.size(), before.size());
  ASSERT_EQ(read.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE("image " + std::to_string(i));
    EXPECT_EQ(after[i].encoding, before[i].encoding);
    EXPECT_EQ(after[i].width, before[i].width);
    EXPECT_EQ(after[i].xPpi, kSheetDotsPerInch);
    EXPECT_TRUE(samePixels(original[i].get(), read[i].get()));
  }
}

// What a strict reader checks before it draws anything: each object closed before
// the next begins, and the cross-reference table pointing at every object.
void expectWellFormed(const std::string& pdf) {
  std::size_t objects = 0;
  for (std::size_t at = pdf.find(" 0 obj\n"); at != std::string::npos; at = pdf.find(" 0 obj\n", at + 1)) {
    ++objects;
    const std::size_t next = pdf.find(" 0 obj\n", at + 1);
    const std::size_t end = pdf.find("endobj", at);
    EXPECT_TRUE(end != std::string::npos && end < next) << "object at byte " << at << " is not closed";
  }
  const std::size_t startMark = pdf.rfind("startxref\n");
  ASSERT_NE(startMark, std::string::npos);
  const std::size_t table = std::stoul(pdf.substr(startMark + 10));
  ASSERT_EQ(pdf.compare(table, 5, "xref\n"), 0) << "startxref names byte " << table;
  std::istringstream entries(pdf.substr(table + 5));
  std::size_t first = 0, count = 0;
  entries >> first >> count;
  EXPECT_EQ(count, objects + 1) << "the table lists every object and the free entry 0";
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t offset = 0;
    std::string generation, kind;
    entries >> offset >> generation >> kind;
    if (kind != "n") continue;
    const std::string header = std::to_string(first + i) + " 0 obj";
    EXPECT_EQ(pdf.compare(offset, header.size(), header), 0) << "entry " << first + i << " names byte " << offset;
  }
}

TEST_F(PdfTest, ThePlainAndTheSearchableFileAreWellFormed) {
  addMixedPages();
  PdfOptions reading;
  reading.ocrLanguage = QStringLiteral("eng");
  const std::pair<const char*, PdfOptions> exports[] = {{"plain.pdf", PdfOptions{}}, {"searchable.pdf", reading}};
  for (const auto& [name, options] : exports) {
    SCOPED_TRACE(name);
    std::ifstream file(exportPdf(options, name), std::ios::binary);
    expectWellFormed(std::string(std::istreambuf_iterator<char>(file), {}));
  }
}

TEST_F(PdfTest, FailuresAreToldAndNothingIsWritten) {
  addMixedPages();
  struct Case {
    const char* name;
    PdfOptions options;
    std::function<bool()> cancelled;
    const char* told;
  };
  PdfOptions unknownLanguage;
  unknownLanguage.ocrLanguage = QStringLiteral("xx-none");
  const Case cases[] = {
      {"missing language", unknownLanguage, [] { return false; }, "\"xx-none\" is not installed"},
      {"cancelled", PdfOptions{}, [] { return true; }, "cancelled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QString error;
    EXPECT_FALSE(writePdf(pages(), c.options, out, PdfProgress{c.cancelled, [] {}}, error));
    EXPECT_TRUE(error.contains(QLatin1String(c.told))) << error.toStdString();
  }

  // A page file that is not a bitmap any more.
  std::ofstream(document_->pagePath(1), std::ios::trunc) << "not a picture";
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  QString error;
  EXPECT_FALSE(writePdf(pages(), PdfOptions{}, out, PdfProgress{}, error));
  EXPECT_TRUE(error.contains(QString::fromStdString(document_->pageName(1)))) << error.toStdString();
}

TEST_F(PdfTest, TheCommandLineExportsTheChosenPagesWithoutAWindow) {
  addMixedPages();
  const std::string desk = std::string("env -u DISPLAY QT_QPA_PLATFORM= ") + PELVANE_DESK_PROGRAM;
  const fs::path out = root_ / "chosen.pdf";
  const CommandResult written = run(desk + " --export " + quoted(root_ / "mixed.dc") + " " + quoted(out) + " --pages 2-3 --quality 60");
  ASSERT_EQ(written.status, 0) << written.output;
  const std::vector<ListedImage> images = pageImagesOf(listImages(out));
  ASSERT_EQ(images.size(), 2u);
  // A file named from the current folder.
  const CommandResult relative = run("cd " + quoted(root_) + " && " + desk + " --export mixed.dc relative.pdf --pages 1");
  ASSERT_EQ(relative.status, 0) << relative.output;
  EXPECT_EQ(pageImagesOf(listImages(root_ / "relative.pdf")).size(), 1u);
  EXPECT_EQ(images[0].colour, "index");
  EXPECT_EQ(images[1].colour, "gray");

  // Refusals leave an earlier file as it was.
  const std::uintmax_t before = fs::file_size(out);
  struct Case {
    const char* arguments;
    int status;
    const char* told;
  };
  const Case cases[] = {
      {"--pages 4-9", 2, "names no page"},
      {"--pages 3-1", 2, "names no page"},
      {"--quality 0", 2, "--quality takes a number"},
      {"--ocr xx-none", 1, "is not installed"},
      {"--colour", 2, "not an export option"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CommandResult refused = run(desk + " --export " + quoted(root_ / "mixed.dc") + " " + quoted(out) + " " + c.arguments);
    EXPECT_EQ(refused.status, c.status);
    EXPECT_NE(refused.output.find(c.told), std::string::npos) << refused.output;
    EXPECT_EQ(fs::file_size(out), before);
  }
}

TEST(PageRange, NamesPagesFromOneInTheOrderGiven) {
  struct Case {
    const char* text;
    std::vector<int> pages;
  };
  const Case cases[] = {
      {"1-3", {0, 1, 2}}, {"2", {1}},   {" 4 , 1-2 ", {3, 0, 1}}, {"5", {}},
      {"0-2", {}},        {"3-2", {}},  {"1-", {}},               {"a", {}},
      {"", {}},           {"1,,2", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parsePageRange(QString::fromLatin1(c.text), 4), c.pages) << c.text;
}

}  // namespace
}  // namespace desk
