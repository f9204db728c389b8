// pelvane-desk's window on the offscreen platform, scanning from the virtual
// scanner through libpelvane.so as the program does. The virtual scanner reads its
// configuration once per process and its feeder empties as it scans, so every test
// runs in a process of its own (as ctest runs them).

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <numbers>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "bitmap/bmp_writer.h"
#include "hosts/desk/desk_config.h"
#include "hosts/desk/document.h"
#include "hosts/desk/export.h"
#include "hosts/desk/leptonica_page.h"
#include "hosts/desk/main_window.h"
#include "hosts/desk/page_image.h"
#include "hosts/desk/page_strip.h"
#include "hosts/desk/page_view.h"
#include "hosts/desk/scanner.h"
#include "pelvane/TBitmapFile.h"
#include "pelvane/ThumbnailFile.h"

namespace desk {
namespace {

namespace fs = std::filesystem;

// Compared whole against the text of the message box, so any change to the desk's wording, its
// spacing included, has to be made here as well.
constexpr const char* kDiskText = "Can not perform this task  due to out of disk space or disk I/O error!";
// Scan-mode number passed to SCAN_SetScanMode; the scan tests expect it to give 8-bit pages, where
// kColourMode gives 24-bit ones.
constexpr short kGrayMode = 1;
constexpr short kColourMode = 4;
constexpr short kImageOptionResolution = 150;  // enough for the skew of lines of text
// Gray level above which a pixel counts as bare paper; the page-view test raises it by 40, to 240,
// for its own check.
constexpr int kPaperLevel = 200;
// At 50 dpi a Letter sheet of 8.5 inches is 425 pixels wide, and the export test expects 425 × 72
// / 50 = 612 points for it.
constexpr short kTestResolution = 50;  // small pages keep the scans quick
// The scan's thumbnail is drawn from the dialog's picture of the page, so it is
// near, not equal to, the one TBitmapFile draws from the file: about 9 levels
// apart on the sample sheet, where a blank thumbnail is about 70 away.
constexpr double kThumbnailTolerance = 20.0;
// US Letter at 72 points to the inch (8.5 × 11 inches); an exported page may exceed it by at most
// one point.
constexpr double kLetterWidthPoints = 612, kLetterHeightPoints = 792;

// Gives the one QApplication of the process and makes it on the first call; later calls reuse it,
// so their setenv has no further effect.
QApplication& application() {
  // The platform has to be named before QApplication is made; once the application exists,
  // changing it no longer matters.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Static, because Qt keeps referring to argc and argv for as long as the application lives.
  static int argc = 1;
  static char name[] = "desk_tests";
  static char* argv[] = {name, nullptr};
  // Kept to the end of the process: Qt's own objects outlive the test's statics.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// A 24-bit BMP whose pixel (x, y), counted from the top left, has the colour
// `pixel(x, y)` as 0xRRGGBB; written bottom-up, as scanned pages are.
void writeBmp(const fs::path& file, int width, int height, int dotsPerInch,
              const std::function<std::uint32_t(int, int)>& pixel) {
  // Each BMP row is padded to a multiple of 4 bytes: 40 pixels give 120 bytes as they are, while
  // 30 pixels give 90 bytes, rounded up to 92.
  const int stride = (3 * width + 3) / 4 * 4;
  // BMP stores resolution per metre: 100 dpi / 0.0254 = 3937.007…, rounded to 3937.
  const auto perMetre = static_cast<std::uint32_t>(std::lround(dotsPerInch / 0.0254));
  std::vector<std::uint8_t> bytes = pelvane::bitmap::bmpHead({width, height, 24, false, perMetre, perMetre});
  // The header's length is where the pixel rows begin.
  const std::size_t headers = bytes.size();
  // resize fills with zeros, so the padding bytes at the end of each row stay zero.
  bytes.resize(headers + static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint32_t c = pixel(x, y);
      // Row y from the top is stored at row height-1-y, so the top row comes last in the file.
      std::uint8_t* p = &bytes[headers + static_cast<std::size_t>(height - 1 - y) * stride + 3 * x];
      // BMP keeps each pixel as blue, green, red, so the low byte of 0xRRGGBB goes first.
      p[0] = c & 0xFF, p[1] = (c >> 8) & 0xFF, p[2] = (c >> 16) & 0xFF;
    }
  // The temporary stream is flushed and closed at the end of this statement, so the file is whole
  // before the caller goes on to read or import it.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// A page with a red corner at the top left, so every turn shows where it went.
std::uint32_t markedPage(int x, int y) { return x < 6 && y < 4 ? 0xFF0000 : 0x20A0F0 ^ (x * 5 + y * 3); }

// Answers the message boxes and presses the scanning dialog's Abort when asked,
// from a timer, the way a person at the window would.
class Person : public QObject {
 public:
  // Polls every 10 ms. A timer fires only while an event loop runs, so the person acts inside the
  // local loops that message boxes and the scanning dialog keep while a command is running.
  Person() {
    connect(&timer_, &QTimer::timeout, this, [this] { look(); });
    timer_.start(10);
  }
  // Text of each message box handled, in the order they appeared; tests check how many there were
  // and what they said.
  std::vector<std::string> messages;
  // The button clicked when the box has it. A box without it is closed with done(Ok), which a
  // Yes/No question does not take as Yes, so the default person declines questions.
  QMessageBox::StandardButton answer = QMessageBox::Ok;  // Yes to answer questions yes
  bool pressAbort = false;
  bool abortPressed = false;

 private:
  // Handles at most one box or one Abort per tick, then returns, so the next tick sees the windows
  // as that action left them.
  void look() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      // Boxes already answered can stay among the top-level widgets while hidden; skipping them
      // keeps one box from being counted twice.
      if (!widget->isVisible()) continue;
      if (auto* box = qobject_cast<QMessageBox*>(widget)) {
        messages.push_back(box->text().toStdString());
        // Clicks the chosen answer when the box offers it; otherwise the box is closed with Ok as
        // its result.
        if (QAbstractButton* button = box->button(answer))
          button->click();
        else
          box->done(QMessageBox::Ok);
        return;
      }
      // Abort is pressed once at most; after that only message boxes are handled.
      if (!pressAbort || abortPressed) continue;
      for (QPushButton* button : widget->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Abort") && button->isVisible()) {
          button->click();
          abortPressed = true;
          return;
        }
    }
  }
  // Belongs to the person, so the polling stops when the Person goes out of scope; tests use
  // nested scopes to have a fresh person for each step.
  QTimer timer_;
};

// Each test gets a scratch tree of its own, with the library's system folder and Qt's settings
// redirected into it; openDesk then builds the scanner session, configuration and window in the
// order the program does.
class DeskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps the scratch trees of tests running side by side apart.
    root_ = fs::temp_directory_path() / ("desk-test-" + std::to_string(::getpid()));
    // Clears whatever an earlier process with the same id may have left behind.
    fs::remove_all(root_);
    fs::create_directories(root_ / "system");
    // Set before any ScannerSession or DeskConfig is made, so the library and the settings file
    // read from and write into the scratch tree and not into the user's own folders.
    setenv("PELVANE_SYSTEM_DIR", (root_ / "system").c_str(), 1);
    // QSettings in INI format under the user scope is kept below XDG_CONFIG_HOME; the settings
    // test expects root_/config/pelvane-desk/pelvane-desk.ini.
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("PELVANE_UI", "qt", 1);
    application();
  }
  // The window holds references to the scanner session and the configuration, so it goes first;
  // the folder is removed only after everything that may still write to it is gone.
  void TearDown() override {
    window_.reset();
    scanner_.reset();
    fs::remove_all(root_);
  }

  // The desk as the program starts it, with a new document open.
  MainWindow& openDesk(const char* sheets = "1") {
    // Set before the session is made, so that the virtual scanner reads this number of sheets for
    // its feeder.
    setenv("Q480X_SIM_SHEETS", sheets, 1);
    scanner_ = std::make_unique<ScannerSession>();
    // Small gray pages by default; tests that want colour or another resolution call the setters
    // again after openDesk.
    SCAN_SetScanMode(kGrayMode);
    SCAN_SetResolution(kTestResolution);
    config_ = std::make_unique<DeskConfig>();
    window_ = std::make_unique<MainWindow>(*scanner_, *config_);
    window_->show();
    // True here, where the folder is new; the tests that reopen an existing document pass false.
    EXPECT_TRUE(window_->openDocument(QString::fromStdString(folder().string()), true));
    return *window_;
  }

  // The document is the folder letters.dc; its thumbnail records live beside it in letters.tl, not
  // inside it.
  fs::path folder() const { return root_ / "letters.dc"; }
  fs::path thumbnails() const { return root_ / "letters.tl"; }

  // A fatal ASSERT in this helper returns only from the helper, so the test itself goes on running
  // after a missing or disabled command, with the failure recorded.
  void trigger(const char* command) {
    QAction* action = window_->command(QString::fromLatin1(command));
    ASSERT_NE(action, nullptr) << command;
    ASSERT_TRUE(action->isEnabled()) << command;
    action->trigger();
  }

  // Imports generated 40 x 20 pages, each with its own colours.
  void importPages(int count) {
    QStringList files;
    for (int i = 0; i < count; ++i) {
      const fs::path file = root_ / ("source-" + std::to_string(i) + ".bmp");
      // XOR with i × 0x404040 gives every page its own colours; the red corner stays red, since
      // markedPage draws it without the XOR of the rest.
      writeBmp(file, 40, 20, 100, [i](int x, int y) { return markedPage(x, y) ^ (i * 0x404040); });
      files.append(QString::fromStdString(file.string()));
    }
    // Counted before the import, so the check also holds when the document already has pages.
    const int before = window_->document()->pageCount();
    window_->importFiles(files);
    // Import must add exactly one page per file, none of the sources being refused.
    ASSERT_EQ(window_->document()->pageCount(), before + count);
  }

  // Imports pages of noise, which no encoder makes small.
  void importNoisyPages(int count, int width, int height) {
    QStringList files;
    for (int i = 0; i < count; ++i) {
      const fs::path file = root_ / ("noise-" + std::to_string(i) + ".bmp");
      writeBmp(file, width, height, 100, [i](int x, int y) {
        // Mixes x, y and the page number into bits with no visible pattern; the mask keeps the 24
        // bits of 0xRRGGBB.
        const auto u = [](int v) { return static_cast<std::uint32_t>(v); };
        std::uint32_t h = u(x) * 73856093u ^ u(y) * 19349663u ^ u(i) * 83492791u;
        h ^= h >> 13, h *= 0x5bd1e995, h ^= h >> 15;
        return h & 0xFFFFFF;
      });
      files.append(QString::fromStdString(file.string()));
    }
    // The page count is not checked here; the export test that calls this checks the files that
    // come out instead.
    window_->importFiles(files);
  }

  // The page file names in the document's order, as the tests compare orders of pages.
  std::vector<std::string> pageNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < window_->document()->pageCount(); ++i) names.push_back(window_->document()->pageName(i));
    return names;
  }

  // Every entry of the document folder, not only page files, so anything left behind makes a
  // comparison fail.
  std::set<std::string> filesInFolder() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder())) names.insert(entry.path().filename().string());
    return names;
  }

  // Scratch tree of this process, the session, the configuration and the window, made by SetUp and
  // openDesk and released in TearDown.
  fs::path root_;
  std::unique_ptr<ScannerSession> scanner_;
  std::unique_ptr<DeskConfig> config_;
  std::unique_ptr<MainWindow> window_;
};

// The picture TBitmapFile draws for a page file, as a thumbnail record holds it.
Thumbnail drawnThumbnail(const fs::path& file) {
  std::unique_ptr<TBitmapFile> bitmap(new TBitmapFile);
  EXPECT_TRUE(bitmap->Open(file.c_str()));
  Thumbnail thumbnail;
  // The result packs the size: low 16 bits the width, high 16 bits the height; 0x00140028 gives a
  // width of 40 and a height of 20.
  const std::int32_t size = bitmap->GetThumbNail(nullptr, thumbnail.image.data(), 0, 0, nullptr);
  thumbnail.width = size & 0xFFFF;
  thumbnail.height = size >> 16;
  return thumbnail;
}

// Same size and the same pixels inside the frame.
bool samePicture(const Thumbnail& a, const Thumbnail& b) {
  if (a.width != b.width || a.height != b.height) return false;
  // The picture starts 5 rows down and is centred in 98 columns, but never nearer the edge than 5:
  // a width of 40 starts at (98 - 40) / 2 = 29, while 88 and 90 both start at 5.
  const int left = std::max(5, (98 - a.width) / 2);
  // Only the picture's own rows and columns are compared, so differences in the frame or the
  // background around it do not count.
  for (int y = 5; y < 5 + a.height; ++y)
    if (std::memcmp(&a.image[y * kThumbnailSide + left], &b.image[y * kThumbnailSide + left],
                    static_cast<std::size_t>(a.width) * sizeof(RGBTRIPLE)) != 0)
      return false;
  return true;
}

// The mean difference of the levels of two thumbnails' pictures, each pixel of `a`
// against the pixel at the same place, in proportion, of `b`.
double pictureDifference(const Thumbnail& a, const Thumbnail& b) {
  // Each picture has its own left edge, worked out as in samePicture from its own width.
  const int leftA = std::max(5, (98 - a.width) / 2), leftB = std::max(5, (98 - b.width) / 2);
  double sum = 0;
  // Walks a's pixels and takes from b the pixel at the same proportion: with widths 40 and 41, x =
  // 39 reads 39 × 41 / 40 = 39 in b.
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const RGBTRIPLE& p = a.image[(5 + y) * kThumbnailSide + leftA + x];
      const RGBTRIPLE& q = b.image[(5 + y * b.height / a.height) * kThumbnailSide + leftB + x * b.width / a.width];
      sum += std::abs(p.rgbtRed - q.rgbtRed) + std::abs(p.rgbtGreen - q.rgbtGreen) + std::abs(p.rgbtBlue - q.rgbtBlue);
    }
  // Dividing by three channels and all of a's pixels gives a mean level difference between 0 and
  // 255; the scan test accepts under 20.
  return sum / (3.0 * a.width * a.height);
}

// A page size in points, read from a media box.
struct PdfPage {
  double width, height;
};

// The media boxes of a PDF's pages, in points.
std::vector<PdfPage> pdfPages(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  // Finds only media boxes that start at 0 0, and takes the width and height as the last two
  // numbers.
  const std::regex mediaBox(R"(/MediaBox\s*\[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])");
  std::vector<PdfPage> pages;
  // The boxes are taken in the order they appear in the file, and the test reads that as the order
  // of the pages.
  for (auto it = std::sregex_iterator(text.begin(), text.end(), mediaBox); it != std::sregex_iterator(); ++it)
    pages.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
  return pages;
}

// Three sheets fed, then each page checked for resolution, depth and a thumbnail close to the one
// drawn from its file, and then exported to PDF and to numbered PNGs.
TEST_F(DeskTest, ThreeSheetsInTheFeederBecomeThreePagesWithThumbnailsAndExportWhole) {
  MainWindow& window = openDesk("3");
  Person person;
  trigger("scan");
  // Text streamed into a gtest expectation is evaluated only when the expectation fails, so
  // front() is reached only when there is a message.
  EXPECT_TRUE(person.messages.empty()) << person.messages.front();
  ASSERT_EQ(window.document()->pageCount(), 3);
  EXPECT_EQ(window.strip()->count(), 3);
  EXPECT_EQ(window.currentPage(), 2) << "the last page scanned is shown";
  for (int i = 0; i < 3; ++i) {
    const std::optional<PageImage> page = loadPage(window.document()->pagePath(i));
    ASSERT_TRUE(page) << i;
    EXPECT_EQ(page->dotsPerInch, kTestResolution);
    EXPECT_EQ(page->depth, 8);
    const std::optional<Thumbnail> stored = window.document()->thumbnail(i);
    ASSERT_TRUE(stored);
    const Thumbnail drawn = drawnThumbnail(window.document()->pagePath(i));
    // Widths and heights may differ by one pixel, as the stored thumbnail comes from another
    // picture of the page.
    EXPECT_NEAR(stored->width, drawn.width, 1) << i;
    EXPECT_NEAR(stored->height, drawn.height, 1) << i;
    EXPECT_LT(pictureDifference(*stored, drawn), kThumbnailTolerance) << "page " << i << " has its own thumbnail";
  }

  const fs::path pdf = root_ / "letters.pdf";
  ASSERT_TRUE(window.exportTo(ExportDialog::Format::Pdf, QString::fromStdString(pdf.string())));
  const std::vector<PdfPage> pages = pdfPages(pdf);
  ASSERT_EQ(pages.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const PageImage page = *loadPage(window.document()->pagePath(i));
    // Points are pixels × 72 / dpi: 425 pixels at 50 dpi gives 612 points, the width of Letter.
    EXPECT_NEAR(pages[i].width, page.image.width() * 72.0 / kTestResolution, 1.0) << i;
    EXPECT_NEAR(pages[i].height, page.image.height() * 72.0 / kTestResolution, 1.0) << i;
    EXPECT_LE(pages[i].width, kLetterWidthPoints + 1);
    EXPECT_LE(pages[i].height, kLetterHeightPoints + 1);
  }

  const fs::path pngs = root_ / "pngs";
  ASSERT_TRUE(window.exportTo(ExportDialog::Format::Png, QString::fromStdString(pngs.string())));
  for (int i = 0; i < 3; ++i) {
    // The PNG file of each page is named by pngName from the base name and the page's index.
    const QImage png(QString::fromStdString((pngs / pngName(QStringLiteral("letters"), i).toStdString()).string()));
    const PageImage page = *loadPage(window.document()->pagePath(i));
    EXPECT_EQ(png.size(), page.image.size()) << i;
    // Compares one pixel, at the centre, as a check that the PNG holds the page's own picture and
    // not only its size.
    EXPECT_EQ(png.pixel(png.width() / 2, png.height() / 2), page.image.pixel(png.width() / 2, png.height() / 2));
  }
}

// A sheet fed 3 degrees askew with the scanner's dark lid showing along its left
// edge, as the virtual scanner's sheet.
fs::path carelessSheet(const fs::path& folder) {
  // The sample sheet is read from disk and owned by PixPtr.
  const PixPtr sheet(pixRead(PELVANE_SAMPLE_SHEET));
  const auto radians = static_cast<l_float32>(3.0 * std::numbers::pi / 180.0);
  // Area mapping with white brought in, so the corners the turn uncovers are paper and not black.
  const PixPtr skewed(pixRotate(sheet.get(), radians, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
  // Clears a band 60 pixels wide along the left edge over the whole height, in place of the
  // scanner's lid.
  pixRasterop(skewed.get(), 0, 0, 60, pixGetHeight(skewed.get()), PIX_CLR, nullptr, 0, 0);  // black
  const fs::path file = folder / "careless.bmp";
  // Written as BMP, a file the virtual scanner is given to use as its sheet.
  pixWrite(file.c_str(), skewed.get(), IFF_BMP);
  return file;
}

TEST_F(DeskTest, TheSettingsImageOptionsStraightenCleanAndCompressEachScannedPage) {
  // Set before openDesk so that the session, when it is made, takes this file as its sheet.
  setenv("Q480X_SIM_SHEET", carelessSheet(root_).c_str(), 1);
  // Straighten Page has no setter; the settings sheet keeps it in the profile.
  std::ofstream(root_ / "system" / "Quillet.INI") << "[Untitle_SET]\nDeskew=1\n";
  MainWindow& window = openDesk("1");
  // These override the gray mode and test resolution that openDesk has just set.
  SCAN_SetScanMode(kColourMode);
  SCAN_SetResolution(kImageOptionResolution);
  SCAN_SetTrimEdgeFlag(1);
  SCAN_SetCompressFlag(1);
  // Stops the test here if the profile was not read, as the skew check would otherwise fail for
  // another reason.
  ASSERT_NE(SCAN_GetDeskewFlag(), 0);
  Person person;
  trigger("scan");
  EXPECT_TRUE(person.messages.empty()) << person.messages.front();
  ASSERT_EQ(window.document()->pageCount(), 1);

  const PageImage page = *loadPage(window.document()->pagePath(0));
  // Compressing a colour page brings it down to 8 bits; three undos later the page is 24-bit
  // again.
  EXPECT_EQ(page.depth, 8) << "Compress Image keeps a colour page in 256 colours";
  // White as 256 colours give it, where the lid was black.
  EXPECT_GT(qGray(page.image.pixel(2, page.image.height() / 2)), kPaperLevel) << "the lid's dark edge is white";
  const PixPtr picture = pixOfPage(page);
  // Thresholded at 128 to black and white, the form pixFindSkew measures.
  const PixPtr dark(pixConvertTo1(picture.get(), 128));
  l_float32 skew = 0, confidence = 0;
  // The skew comes back in degrees; the sheet went in 3 degrees askew and has to come out within
  // 0.2 of level.
  pixFindSkew(dark.get(), &skew, &confidence);
  EXPECT_NEAR(skew, 0.0, 0.2) << "Straighten Page turned it level";

  // Undo takes the three changes back one by one, to the page as scanned, and
  // then the scan itself.
  for (int i = 0; i < 3; ++i) trigger("undo");
  // Three undos leave the page as scanned, which in colour mode is 24 bits.
  EXPECT_EQ(loadPage(window.document()->pagePath(0))->depth, 24);
  // The fourth undo removes the scanned page itself.
  trigger("undo");
  EXPECT_EQ(window.document()->pageCount(), 0);
  EXPECT_EQ(window.statusBar()->currentMessage(),
            QStringLiteral("The page of the scan was taken out; Redo (Ctrl+Shift+Z) brings it back."));
  // Nothing before the scan is left to undo, as openDesk made the document new.
  EXPECT_FALSE(window.command(QStringLiteral("undo"))->isEnabled());
  trigger("redo");
  EXPECT_EQ(window.document()->pageCount(), 1);
  // Once Redo brings the page back, the message about Redo no longer applies and is cleared.
  EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty()) << "the page is back: no word of Redo is left";
}

TEST(PageView, ThinStrokesOfABlackAndWhitePageStayVisibleWhenFittedSmall) {
  application();
  // One-pixel lines, every fourth column and row, as fine print at 300 dpi.
  QImage page(1600, 2000, QImage::Format_Mono);
  // Index 0 is black and index 1 white, so setPixel with 0 draws a line.
  page.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) page.setPixel(x, y, x % 4 == 0 || y % 4 == 0 ? 0 : 1);
  PageView view;
  view.resize(420, 520);
  view.show();
  view.setImage(page);
  view.fitToWindow();
  ASSERT_LT(view.zoom(), 0.3);
  const QImage shown = view.widget()->grab().toImage();
  int paper = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (qGray(shown.pixel(x, y)) > kPaperLevel + 40) ++paper;
  EXPECT_EQ(paper, 0) << "every pixel shown averages lines under it; none shows bare paper";
}

TEST_F(DeskTest, ReverseOrderTurnsTheStackRoundAndUndoPutsItBack) {
  MainWindow& window = openDesk();
  importPages(4);
  const std::vector<std::string> fed = pageNames();
  // With no selection the whole stack turns round.
  trigger("reverseOrder");
  EXPECT_EQ(pageNames(), std::vector<std::string>(fed.rbegin(), fed.rend()));
  trigger("undo");
  EXPECT_EQ(pageNames(), fed);
  // With pages selected, only they change places among themselves.
  window.strip()->fill(window.document(), 1, {1, 3});
  trigger("reverseOrder");
  EXPECT_EQ(pageNames(), (std::vector<std::string>{fed[0], fed[3], fed[2], fed[1]}));
}

TEST_F(DeskTest, PngJpegAndEveryPageOfATiffImportAsPages) {
  MainWindow& window = openDesk();
  Person person;
  const PixPtr sheet(pixRead(PELVANE_SAMPLE_SHEET));
  const PixPtr small(pixScale(sheet.get(), 0.1f, 0.1f));
  // A resolution of 30 dpi is stored in the PNG, and the import has to keep it for the page.
  pixSetResolution(small.get(), 30, 30);
  // A gray copy as the TIFF's first page, so the two TIFF pages come out with different depths.
  const PixPtr gray(pixConvertRGBToLuminance(small.get()));
  const fs::path png = root_ / "photo.png", jpeg = root_ / "photo.jpg", tiff = root_ / "two pages.tif",
                 text = root_ / "notes.png";
  ASSERT_EQ(pixWrite(png.c_str(), small.get(), IFF_PNG), 0);
  ASSERT_EQ(pixWrite(jpeg.c_str(), small.get(), IFF_JFIF_JPEG), 0);
  ASSERT_EQ(pixWriteTiff(tiff.c_str(), gray.get(), IFF_TIFF_ZIP, "w"), 0);
  // "a" appends a second page to the TIFF written just before.
  ASSERT_EQ(pixWriteTiff(tiff.c_str(), small.get(), IFF_TIFF_ZIP, "a"), 0);
  // A file named like a picture that holds text: the import has to refuse it with one message and
  // still take the other files.
  std::ofstream(text) << "not a picture";
  window.importFiles({QString::fromStdString(png.string()), QString::fromStdString(jpeg.string()),
                      QString::fromStdString(tiff.string()), QString::fromStdString(text.string())});
  ASSERT_EQ(window.document()->pageCount(), 4);
  // PNG and JPEG of the colour picture give 24 bits, the TIFF's gray page 8 and its colour page
  // 24.
  const int depths[] = {24, 24, 8, 24};
  for (int i = 0; i < 4; ++i) {
    const std::optional<PageImage> page = loadPage(window.document()->pagePath(i));
    ASSERT_TRUE(page) << i;
    EXPECT_EQ(page->image.width(), pixGetWidth(small.get())) << i;
    EXPECT_EQ(page->image.height(), pixGetHeight(small.get())) << i;
    EXPECT_EQ(page->depth, depths[i]) << i;
  }
  EXPECT_EQ(loadPage(window.document()->pagePath(0))->dotsPerInch, 30) << "the PNG's resolution is kept";
  ASSERT_EQ(person.messages.size(), 1u);
  EXPECT_NE(person.messages[0].find("notes.png is not a picture"), std::string::npos) << person.messages[0];
  // Only the four page files are in the folder, with no intermediate file left beside them.
  EXPECT_EQ(filesInFolder().size(), 4u) << "no converted file is left beside the pages";
}

// The whole file as bytes, for comparisons byte for byte.
std::string contentsOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The pictures of one import go out with one Undo, their files kept aside until
// the document closes, and Redo brings them back as they were: page files and
// thumbnail records byte for byte, in their places.
TEST_F(DeskTest, OneUndoTakesAnImportOutAndRedoBringsItBackByteForByte) {
  MainWindow& window = openDesk();
  importPages(1);
  // The records as they were with only the first page, to compare after the import is undone.
  const std::string recordsBefore = contentsOf(thumbnails());
  const PixPtr sheet(pixRead(PELVANE_SAMPLE_SHEET));
  // A small picture keeps the three page files and their records quick to write.
  const PixPtr small(pixScale(sheet.get(), 0.05f, 0.05f));
  const fs::path png = root_ / "photo.png", tiff = root_ / "two pages.tif";
  ASSERT_EQ(pixWrite(png.c_str(), small.get(), IFF_PNG), 0);
  ASSERT_EQ(pixWriteTiff(tiff.c_str(), small.get(), IFF_TIFF_ZIP, "w"), 0);
  ASSERT_EQ(pixWriteTiff(tiff.c_str(), small.get(), IFF_TIFF_ZIP, "a"), 0);
  window.importFiles({QString::fromStdString(png.string()), QString::fromStdString(tiff.string())});
  ASSERT_EQ(window.document()->pageCount(), 4);
  const std::vector<std::string> pages = pageNames();
  std::map<std::string, std::string> imported;
  // From index 1: only the pages of the second import, which Undo is to remove.
  for (std::size_t i = 1; i < pages.size(); ++i) imported[pages[i]] = contentsOf(folder() / pages[i]);
  const std::string records = contentsOf(thumbnails());

  trigger("undo");
  EXPECT_EQ(pageNames(), std::vector<std::string>{pages[0]}) << "the three pages of the import went together";
  EXPECT_EQ(window.statusBar()->currentMessage(),
            QStringLiteral("The 3 pages of the import were taken out; Redo (Ctrl+Shift+Z) brings them back."));
  EXPECT_EQ(contentsOf(thumbnails()), recordsBefore) << "and so did their records";
  // The imported files leave the folder while undone, and Redo has to bring back the same bytes.
  for (const auto& [name, bytes] : imported) EXPECT_FALSE(fs::exists(folder() / name)) << name;

  trigger("redo");
  EXPECT_EQ(pageNames(), pages);
  EXPECT_EQ(contentsOf(thumbnails()), records) << "each record came back byte for byte, in its place";
  for (const auto& [name, bytes] : imported) EXPECT_EQ(contentsOf(folder() / name), bytes) << name;
  // The page shown after Redo is the last of the import, index 3.
  EXPECT_EQ(window.currentPage(), 3) << "the last page imported is shown";

  // Undone and left so, they are gone for good once the document closes.
  trigger("undo");
  window.closeDocument();
  // Closing drops the undone pages for good, so only the first page's file is left.
  EXPECT_EQ(filesInFolder(), std::set<std::string>{pages[0]});
  ASSERT_TRUE(window.openDocument(QString::fromStdString(folder().string()), false));
  EXPECT_EQ(pageNames(), std::vector<std::string>{pages[0]});
}

// The status bar's words for a page's picture, from page files of each kind.
TEST_F(DeskTest, APageIsToldByTheKindOfPictureItHolds) {
  const PixPtr sheet(pixRead(PELVANE_SAMPLE_SHEET));
  const PixPtr colour(pixScale(sheet.get(), 0.05f, 0.05f));
  const PixPtr gray(pixConvertRGBToLuminance(colour.get()));
  struct Case {
    const char* name;
    PixPtr picture;
    const char* words;
  };
  // Each case writes a page of one kind and checks the words that end describePage for it.
  const Case cases[] = {
      {"colour", PixPtr(pixClone(colour.get())), "24-bit colour"},
      {"gray", PixPtr(pixClone(gray.get())), "8-bit gray"},
      {"256 colours", PixPtr(pixOctreeColorQuant(colour.get(), 240, 0)), "8-bit, 256 colours"},
      {"black and white", PixPtr(pixThresholdToBinary(gray.get(), 128)), "black and white"},
  };
  for (const Case& c : cases) {
    const fs::path file = root_ / (std::string(c.name) + ".bmp");
    ASSERT_EQ(pixWrite(file.c_str(), c.picture.get(), IFF_BMP), 0) << c.name;
    const std::optional<PageImage> page = loadPage(file);
    ASSERT_TRUE(page) << c.name;
    // Only the end is compared, so whatever comes before the kind, such as the size, can change
    // freely.
    EXPECT_TRUE(describePage(*page).endsWith(QLatin1String(c.words))) << describePage(*page).toStdString();
  }
}

// Scan Backs pairs the stack scanned last while its pages end the document: not
// once Undo has taken them out or other pages came after them.
TEST_F(DeskTest, ScanBacksIsOfferedWhileTheLastStackEndsTheDocument) {
  // One sheet, so the stack scanned last is one page.
  MainWindow& window = openDesk("1");
  QAction* scanBacks = window.command(QStringLiteral("scanBacks"));
  EXPECT_FALSE(scanBacks->isEnabled()) << "no stack scanned yet";
  Person person;
  trigger("scan");
  ASSERT_EQ(window.document()->pageCount(), 1);
  EXPECT_TRUE(scanBacks->isEnabled());
  trigger("undo");
  EXPECT_FALSE(scanBacks->isEnabled()) << "the fronts were taken out";
  trigger("redo");
  EXPECT_TRUE(scanBacks->isEnabled()) << "the fronts are back";
  // An import after the scan puts a page after the fronts, so Scan Backs goes off; undoing it
  // brings it back.
  importPages(1);
  EXPECT_FALSE(scanBacks->isEnabled()) << "a page came after the fronts";
  trigger("undo");
  EXPECT_TRUE(scanBacks->isEnabled());
}

// Three sheets, so the abort comes while the stack is still being scanned.
TEST_F(DeskTest, AnAbortedScanLeavesNoPage) {
  MainWindow& window = openDesk("3");
  Person person;
  person.pressAbort = true;
  trigger("scan");
  // Pressed while the scanning dialog is up, as the person presses Abort only once it is visible.
  EXPECT_TRUE(person.abortPressed);
  ASSERT_EQ(person.messages.size(), 1u);
  EXPECT_EQ(person.messages[0], "Scanning process aborted!");
  EXPECT_EQ(window.document()->pageCount(), 0);
  EXPECT_EQ(window.strip()->count(), 0);
  // Pages scanned before the abort leave no file either.
  EXPECT_TRUE(filesInFolder().empty());
}

// After a failed write the page count, the folder's files and the thumbnail file's length all have
// to be as they were before the scan.
TEST_F(DeskTest, AFullDiskShowsTheDiskMessageAndKeepsTheDocumentWhole) {
  MainWindow& window = openDesk("1");
  importPages(1);
  const std::set<std::string> before = filesInFolder();
  const auto thumbnailLength = fs::file_size(thumbnails());
  // A gray Letter page at 50 dpi takes about 234,000 bytes: more than may be written.
  signal(SIGXFSZ, SIG_IGN);
  // Soft and hard limits alike, and never raised again, so every write after this in the process
  // is held to 100,000 bytes.
  const rlimit limit{100'000, 100'000};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  Person person;
  trigger("scan");
  ASSERT_EQ(person.messages.size(), 1u);
  EXPECT_EQ(person.messages[0], kDiskText);
  EXPECT_EQ(window.document()->pageCount(), 1);
  EXPECT_EQ(filesInFolder(), before);
  EXPECT_EQ(fs::file_size(thumbnails()), thumbnailLength);
}

// The page itself fits, its record does not: the page has to be removed again so that every page
// file has a record.
TEST_F(DeskTest, APageWhoseRecordCannotBeWrittenIsTakenOutAndTheDocumentStaysOpenable) {
  MainWindow& window = openDesk("1");
  importPages(7);
  const std::set<std::string> before = filesInFolder();
  const auto thumbnailLength = fs::file_size(thumbnails());
  // Room for the scanned page (a gray Letter page at 50 dpi, 236,478 bytes), not
  // for the thumbnail file with an eighth record (242,080 bytes).
  signal(SIGXFSZ, SIG_IGN);
  // 237,000 lies between 236,478 and 242,080, so only the write of the thumbnail file goes past
  // the limit.
  const rlimit limit{237'000, 237'000};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  Person person;
  trigger("scan");
  ASSERT_EQ(person.messages.size(), 1u);
  // Either wording is accepted, as the failure can be reported with the desk's disk message or
  // with the system's "File too large".
  EXPECT_TRUE(person.messages[0] == kDiskText || person.messages[0].find("File too large") != std::string::npos)
      << person.messages[0];
  EXPECT_EQ(window.document()->pageCount(), 7);
  EXPECT_EQ(filesInFolder(), before) << "the page without a record is gone";
  EXPECT_EQ(fs::file_size(thumbnails()), thumbnailLength);
  window.closeDocument();
  // Reopening proves that what the failed scan left still opens as a document of seven pages.
  EXPECT_TRUE(window.openDocument(QString::fromStdString(folder().string()), false));
  EXPECT_EQ(window.document()->pageCount(), 7);
}

// Every file under `folder`, with its contents.
std::map<std::string, std::string> filesUnder(const fs::path& folder) {
  // Only regular files directly under the folder, each with its bytes; subfolders are not entered.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path().filename().string()] = contentsOf(entry.path());
  return files;
}

TEST_F(DeskTest, AnExportThatCannotFinishSaysWhyAndLeavesTheEarlierFilesAlone) {
  // Enough pages that the earlier PDF outgrows the encoder's scratch file of a page.
  constexpr int kEarlierPages = 6;
  MainWindow& window = openDesk();
  // Six pages of noise 300 × 200, so the PDF written from them is large.
  importNoisyPages(kEarlierPages, 300, 200);
  // The PDF goes into the same folder as the PNGs, so filesUnder(pngs) covers both.
  const fs::path pdf = root_ / "out" / "letters.pdf";
  const fs::path pngs = root_ / "out";
  fs::create_directories(pngs);
  ASSERT_TRUE(window.exportTo(ExportDialog::Format::Pdf, QString::fromStdString(pdf.string())));
  ASSERT_TRUE(window.exportTo(ExportDialog::Format::Png, QString::fromStdString(pngs.string())));
  // Two more pages make eight, so a full export writes more than the earlier files hold.
  importNoisyPages(2, 300, 200);
  window.setCurrentPage(0);
  trigger("rotateRight");  // so the new first PNG differs from the earlier one
  const std::map<std::string, std::string> earlier = filesUnder(pngs);
  // Six PNGs and the PDF.
  ASSERT_EQ(earlier.size(), kEarlierPages + 1u);
  signal(SIGXFSZ, SIG_IGN);
  // The current limits, kept to restore the soft one after each case.
  rlimit unlimited{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);

  // Room for the earlier PDF and a little more (and so for the encoder's scratch
  // file of a page), not for two pages more; no room for a page's PNG.
  const auto roomForEarlierPdf = static_cast<rlim_t>(fs::file_size(pdf) + 2000);
  constexpr rlim_t kNoRoomForAPage = 1000;
  struct Case {
    ExportDialog::Format format;
    fs::path destination;
    rlim_t room;  // 0: cancelled instead
    const char* reason;
  };
  const Case cases[] = {
      {ExportDialog::Format::Pdf, pdf, roomForEarlierPdf, "File too large"},
      {ExportDialog::Format::Png, pngs, kNoRoomForAPage, "File too large"},
      {ExportDialog::Format::Pdf, pdf, 0, "cancelled"},
      {ExportDialog::Format::Png, pngs, 0, "cancelled"},
  };
  for (const Case& c : cases) {
    // Snapshot of the page paths, as the direct export calls take files and not the window.
    const QString destination = QString::fromStdString(c.destination.string());
    std::vector<fs::path> pages;
    for (int i = 0; i < window.document()->pageCount(); ++i) pages.push_back(window.document()->pagePath(i));
    bool written = false;
    std::string message;
    if (c.room == 0) {
      ExportProgress progress;
      // Cancelled before the export starts, so the export has to stop at its first check and
      // report it.
      progress.cancel();
      QString error;
      // Called directly, without the window, as the window has no way to cancel an export from a
      // test.
      written = c.format == ExportDialog::Format::Pdf ? exportPdf(pages, destination, PdfOptions{}, progress, error)
                                                       : exportPngs(pages, destination, "letters", progress, error);
      message = error.toStdString();
    } else {
      // Only the soft limit is lowered; the hard one stays, so the process can raise the soft
      // limit again afterwards.
      const rlimit small{c.room, unlimited.rlim_max};
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
      Person person;
      written = window.exportTo(c.format, destination);
      // Raised again before the checks, so the files the checks themselves write are not held
      // back.
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &unlimited), 0);
      ASSERT_EQ(person.messages.size(), 1u) << c.reason;
      message = person.messages[0];
    }
    EXPECT_FALSE(written) << c.reason;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    // A failed or cancelled export must leave the earlier PDF and PNGs unchanged and no
    // half-written file beside them.
    EXPECT_EQ(filesUnder(pngs), earlier) << "the earlier files are as they were, and nothing is left beside them";
  }
}

TEST_F(DeskTest, NoToReplaceKeepsTheExportDialogOpenForAnotherChoice) {
  application();
  // An existing letters.pdf, so pressing OK leads to the question whether to replace it.
  std::ofstream(root_ / "letters.pdf") << "an earlier export";
  ExportDialog dialog(QString::fromStdString((root_ / "letters").string()), 2);
  dialog.show();
  {
    Person person;
    person.answer = QMessageBox::No;
    // No, for this question, leaves the dialog open with its choices.
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    ASSERT_EQ(person.messages.size(), 1u);
    EXPECT_NE(person.messages[0].find("Replace it?"), std::string::npos) << person.messages[0];
  }
  EXPECT_TRUE(dialog.isVisible()) << "the dialog stays for another choice";
  Person person;
  person.answer = QMessageBox::Yes;
  dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // Yes only accepts the dialog; the file is written by the export that follows, so it is
  // unchanged here.
  EXPECT_EQ(contentsOf(root_ / "letters.pdf"), "an earlier export") << "asking replaces nothing";
}

TEST_F(DeskTest, TheExportNoteCountsThePagesChosen) {
  application();
  // Five pages, the second and fourth selected in the strip.
  ExportDialog dialog(QString::fromStdString((root_ / "letters").string()), 5, {1, 3});
  dialog.show();
  // Finds a radio button by the start of its label, with the mnemonic '&' removed.
  const auto choice = [&](const QString& starting) {
    for (QRadioButton* button : dialog.findChildren<QRadioButton*>())
      if (button->text().remove(QLatin1Char('&')).startsWith(starting)) return button;
    ADD_FAILURE() << "no choice " << starting.toStdString();
    return static_cast<QRadioButton*>(nullptr);
  };
  QLineEdit* range = nullptr;
  // The range field is the one whose placeholder shows the "1-3" form.
  for (QLineEdit* field : dialog.findChildren<QLineEdit*>())
    if (field->placeholderText().contains(QLatin1String("1-3"))) range = field;
  ASSERT_TRUE(range);
  QLabel* note = nullptr;
  // The note is the label that wraps words; if there are several, the last one found is taken.
  for (QLabel* label : dialog.findChildren<QLabel*>())
    if (label->wordWrap()) note = label;
  ASSERT_TRUE(note);

  struct Case {
    const char* pages;  // a choice, or a range typed
    const char* format;
    const char* told;
  };
  // The cases run in turn on the same dialog, each choosing a format first and then the pages:
  // "2-4" counts 3 pages, "5" one, and "7", beyond page 5, none.
  const Case cases[] = {
      {"All", "One", "The 5 pages go into one PDF file."},
      {"The 2 selected", "One", "The 2 pages go into one PDF file."},
      {"2-4", "One", "The 3 pages go into one PDF file."},
      {"5", "One", "The page goes into one PDF file."},
      {"7", "One", "names no page"},
      {"2-4", "Numbered", "Writes letters-001.png … letters-003.png into this folder."},
      {"All", "Numbered", "Writes letters-001.png … letters-005.png into this folder."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages + std::string(" as ") + c.format);
    choice(QString::fromUtf8(c.format))->click();
    const QString pages = QString::fromUtf8(c.pages);
    // A case that starts with a digit is typed as a range; any other names a radio button.
    if (pages.front().isDigit()) {
      choice(QStringLiteral("Range"))->click();
      // The earlier range is replaced, not added to.
      range->selectAll();
      range->insert(pages);
    } else {
      choice(pages)->click();
    }
    EXPECT_TRUE(note->text().contains(QString::fromUtf8(c.told))) << note->text().toStdString();
  }
}

// Where the red corner of markedPage lands after each turn, on a 40 x 20 page.
struct TurnCase {
  // A command, the page size it leaves and a pixel inside the red corner after it.
  const char* command;
  int width, height;
  int cornerX, cornerY;
};

TEST_F(DeskTest, TurningAPageChangesItsFileAndItsThumbnailAlike) {
  MainWindow& window = openDesk();
  importPages(1);
  // Each turn acts on what the one before left. The red 6 × 4 corner goes to the top right, back
  // to the top left, to the bottom left (1, 37), half round to the top right, mirrored to the top
  // left, and then to the bottom left.
  constexpr TurnCase kCases[] = {
      {"rotateRight", 20, 40, 18, 2}, {"rotateLeft", 40, 20, 2, 1},      {"rotateLeft", 20, 40, 1, 37},
      {"rotateHalf", 20, 40, 18, 2},  {"mirrorLeftRight", 20, 40, 1, 2}, {"mirrorTopBottom", 20, 40, 1, 37},
  };
  for (const TurnCase& c : kCases) {
    trigger(c.command);
    const fs::path file = window.document()->pagePath(0);
    const std::optional<PageImage> page = loadPage(file);
    ASSERT_TRUE(page) << c.command;
    EXPECT_EQ(page->image.size(), QSize(c.width, c.height)) << c.command;
    // The red corner is drawn without the import's XOR, so it stays pure red.
    EXPECT_EQ(page->image.pixel(c.cornerX, c.cornerY), qRgb(255, 0, 0)) << c.command;
    // Pages of at most 88 pixels keep every pixel in the thumbnail, so the turned
    // record matches the turned file's own thumbnail exactly.
    EXPECT_TRUE(samePicture(*window.document()->thumbnail(0), drawnThumbnail(file))) << c.command;
  }
}

TEST_F(DeskTest, ANewOrderOfPagesSurvivesReopeningTheDocument) {
  MainWindow& window = openDesk();
  importPages(3);
  // The imported order, to build the expected one from.
  const std::vector<std::string> first = pageNames();
  // The first thumbnail dropped onto the third (the drag itself runs on a real X
  // server in the X11 test).
  emit window.strip()->moveRequested({0}, 2);
  // Then the new last page one place earlier, from the keyboard.
  trigger("moveEarlier");
  // To end so, the drop has to leave first[0] last and current, and moving it one place earlier
  // puts it second.
  const std::vector<std::string> expected = {first[1], first[0], first[2]};
  EXPECT_EQ(pageNames(), expected);
  // The page moved stays the current one, now second.
  EXPECT_EQ(window.currentPage(), 1);

  window.closeDocument();
  ASSERT_TRUE(window.openDocument(QString::fromStdString(folder().string()), false));
  // The order has to be stored, not only shown.
  EXPECT_EQ(pageNames(), expected);
  // A strip item's tooltip is the page's file name.
  EXPECT_EQ(window.strip()->item(1)->toolTip().toStdString(), first[0]);
}

TEST_F(DeskTest, ADeletedPageComesBackUntilTheDocumentCloses) {
  MainWindow& window = openDesk();
  importPages(3);
  const std::vector<std::string> first = pageNames();
  window.setCurrentPage(1);
  trigger("delete");
  EXPECT_EQ(pageNames(), (std::vector<std::string>{first[0], first[2]}));
  // The deleted file leaves the folder at once, but Undo can still put it back.
  EXPECT_FALSE(fs::exists(folder() / first[1]));
  trigger("undo");
  EXPECT_EQ(pageNames(), first);
  EXPECT_TRUE(fs::exists(folder() / first[1]));
  // Undo of the delete leaves the import itself still undoable.
  EXPECT_TRUE(window.command(QStringLiteral("undo"))->isEnabled()) << "the import is the step before";

  window.setCurrentPage(0);
  trigger("delete");
  window.closeDocument();
  // At close the deleted first page's file is removed for good.
  EXPECT_EQ(filesInFolder(), (std::set<std::string>{first[1], first[2]})) << "deleted for good once closed";
  ASSERT_TRUE(window.openDocument(QString::fromStdString(folder().string()), false));
  EXPECT_EQ(pageNames(), (std::vector<std::string>{first[1], first[2]}));
  // The undo history does not outlive the document's closing.
  EXPECT_FALSE(window.command(QStringLiteral("undo"))->isEnabled());
}

// A page whose file went missing behind the desk's back is told as such in the
// view, not as an empty window's "No pages yet".
TEST_F(DeskTest, APageWhoseFileIsGoneIsToldInTheView) {
  MainWindow& window = openDesk();
  importPages(2);
  auto* view = window.findChild<PageView*>();
  ASSERT_NE(view, nullptr);
  const std::vector<std::string> names = pageNames();
  // The file is removed outside the desk, which has not been told.
  ASSERT_TRUE(fs::remove(folder() / names[1]));
  window.setCurrentPage(1);
  // The view's empty title says the page cannot be shown, not that the document has no pages.
  EXPECT_EQ(view->emptyTitle(), QStringLiteral("The page cannot be shown"));
}

TEST_F(DeskTest, CopiesOfAPageComeRightAfterIt) {
  MainWindow& window = openDesk();
  importPages(2);
  const std::vector<std::string> first = pageNames();
  window.setCurrentPage(0);
  // The copy goes right after the current page and becomes the current one, index 1.
  trigger("copy");
  ASSERT_EQ(window.document()->pageCount(), 3);
  EXPECT_EQ(window.currentPage(), 1);
  std::ifstream a(window.document()->pagePath(0), std::ios::binary), b(window.document()->pagePath(1), std::ios::binary);
  // A plain copy is the same file byte for byte.
  EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b), {}));

  window.setCurrentPage(0);
  // The 256-colour copy of the first page goes in at index 1 and pushes the rest later.
  trigger("copy256");
  ASSERT_EQ(window.document()->pageCount(), 4);
  const std::optional<PageImage> copy = loadPage(window.document()->pagePath(1));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->depth, 8);
  EXPECT_EQ(copy->image.size(), QSize(40, 20));
  EXPECT_EQ(copy->image.pixel(0, 0), qRgb(255, 0, 0)) << "red is in the fixed palette";
  // The second import, first[1], moves to the end after two copies went in front of it.
  EXPECT_EQ(pageNames().back(), first[1]);
  // The current page is now the 8-bit copy.
  EXPECT_FALSE(window.command(QStringLiteral("copy256"))->isEnabled()) << "an 8-bit page has no 256-colour copy";
}

TEST_F(DeskTest, TheWindowRemembersItsSizeTheDocumentAndTheShortcuts) {
  MainWindow& window = openDesk();
  window.resize(900, 640);
  // The window and configuration are closed and destroyed, so that both write their settings.
  window.close();
  window_.reset();
  config_.reset();
  {
    // Opens the same INI file the desk writes, from its location under the scratch
    // XDG_CONFIG_HOME.
    QSettings edited(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("pelvane-desk"),
                     QStringLiteral("pelvane-desk"));
    EXPECT_TRUE(fs::exists(fs::path(edited.fileName().toStdString()))) << edited.fileName().toStdString();
    EXPECT_EQ(fs::path(edited.fileName().toStdString()), root_ / "config" / "pelvane-desk" / "pelvane-desk.ini")
        << "the file --help and the README name";
    EXPECT_EQ(edited.value(QStringLiteral("shortcuts/scan")).toString(), QStringLiteral("Ctrl+Return"));
    // A shortcut edited by hand in the file, which the next window has to pick up.
    edited.setValue(QStringLiteral("shortcuts/rotateRight"), QStringLiteral("Ctrl+T"));
  }
  // A new configuration reads back the folder last opened.
  config_ = std::make_unique<DeskConfig>();
  EXPECT_EQ(fs::path(config_->lastFolder().toStdString()), fs::absolute(folder()));
  // The new window reuses the scanner session, which stayed alive.
  window_ = std::make_unique<MainWindow>(*scanner_, *config_);
  EXPECT_EQ(window_->size(), QSize(900, 640));
  EXPECT_EQ(window_->command(QStringLiteral("rotateRight"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
}

// The Scan button says how it will scan, as the scanner's settings stand, and it
// says so again once the settings sheet has closed.
TEST_F(DeskTest, TheScanButtonSaysTheModeAndResolutionItWillUse) {
  MainWindow& window = openDesk();
  auto* button = window.findChild<QToolButton*>(QStringLiteral("scanButton"));
  ASSERT_NE(button, nullptr);
  // Two spaces between "Scan" and the mode, gray at the test's 50 dpi.
  EXPECT_EQ(button->text(), QStringLiteral("Scan  Gray, %1 dpi").arg(kTestResolution));
  // Only the toolbar button shows the mode and resolution; the menu item keeps its own label.
  EXPECT_EQ(window.command(QStringLiteral("scan"))->text(), QStringLiteral("&Scan")) << "the menu keeps its word";

  SCAN_SetScanMode(4);
  SCAN_SetResolution(200);
  // Saved as the settings sheet's OK would save them, so the button reads them back once the sheet
  // closes.
  SCAN_SaveSettingValues();  // what the sheet's OK would keep
  // Runs once the sheet's modal loop is running and closes whatever modal widget is active, so
  // that trigger returns.
  QTimer::singleShot(0, [] {
    if (QWidget* sheet = QApplication::activeModalWidget()) sheet->close();
  });
  trigger("settings");
  EXPECT_EQ(button->text(), QStringLiteral("Scan  Colour, 200 dpi"));

  // Shown as "Black & White": a single "&" would underline the W instead.
  SCAN_SetScanMode(2);
  SCAN_SaveSettingValues();
  QTimer::singleShot(0, [] {
    if (QWidget* sheet = QApplication::activeModalWidget()) sheet->close();
  });
  trigger("settings");
  // In a button's text "&&" shows as one "&"; the tooltip does not treat '&' that way and holds a
  // single one.
  EXPECT_EQ(button->text(), QStringLiteral("Scan  Black && White, 200 dpi"));
  EXPECT_TRUE(button->toolTip().contains(QLatin1String("in Black & White, 200 dpi"))) << button->toolTip().toStdString();
}

TEST_F(DeskTest, DocumentFoldersAreNamedSoTheirThumbnailFileCanBeFound) {
  // ".dc" is added when missing, an existing ".DC" is kept in any case, and a trailing slash is
  // dropped.
  EXPECT_EQ(Document::folderFor("/tmp/letters"), fs::path("/tmp/letters.dc"));
  EXPECT_EQ(Document::folderFor("/tmp/letters.DC/"), fs::path("/tmp/letters.DC"));
  MainWindow& window = openDesk();
  Person person;
  // Refused with one message, while the document already open stays open.
  EXPECT_FALSE(window.openDocument(QString::fromStdString((root_ / "plain").string()), true));
  ASSERT_EQ(person.messages.size(), 1u);
  EXPECT_EQ(window.document()->folder(), folder()) << "the open document stays";
  // A thumbnail file that is not whole records is refused, not repaired.
  fs::create_directory(root_ / "broken.dc");
  std::ofstream(root_ / "broken.tl") << "not a record";
  EXPECT_FALSE(window.openDocument(QString::fromStdString((root_ / "broken.dc").string()), false));
  // "not a record" is 12 bytes, and it is still 12 after the refusal, so the file was not
  // repaired.
  EXPECT_EQ(fs::file_size(root_ / "broken.tl"), 12u);
}

TEST_F(DeskTest, ARecordWhoseNameLeadsOutOfTheFolderIsRefusedAndNothingOutsideIsTouched) {
  MainWindow& window = openDesk();
  importPages(1);
  const Thumbnail picture = *window.document()->thumbnail(0);
  window.closeDocument();
  // A file outside the document, which no record may lead to.
  const fs::path victim = root_ / "victim.bmp";
  writeBmp(victim, 40, 20, 100, markedPage);
  const std::string before = contentsOf(victim);
  // A link inside the folder that points outside it.
  fs::create_symlink(victim, folder() / "link.bmp");
  const auto thumbnailsBefore = fs::file_size(thumbnails());
  // A parent-relative path, an absolute one, the parent itself, a subfolder and the link.
  const std::string names[] = {"../victim.bmp", victim.string(), "..", "sub/page.bmp", "link.bmp"};
  for (const std::string& name : names) {
    // Each name is tried alone: the record added for it is removed at the end of the loop.
    ASSERT_EQ(fs::file_size(thumbnails()), thumbnailsBefore);
    {
      std::unique_ptr<ThumbnailFile> records(new ThumbnailFile);
      ASSERT_TRUE(records->Open(thumbnails().c_str()));
      ASSERT_TRUE(records->AppendRecord(name.c_str(), static_cast<std::uint16_t>(picture.width),
                                        static_cast<std::uint16_t>(picture.height), picture.image.data(), 1));
    }
    Person person;
    EXPECT_FALSE(window.openDocument(QString::fromStdString(folder().string()), false)) << name;
    ASSERT_EQ(person.messages.size(), 1u) << name;
    // The refusal quotes the name of the record.
    EXPECT_NE(person.messages[0].find("\"" + name + "\""), std::string::npos) << person.messages[0];
    EXPECT_EQ(contentsOf(victim), before);
    std::unique_ptr<ThumbnailFile> records(new ThumbnailFile);
    ASSERT_TRUE(records->Open(thumbnails().c_str()));
    // Takes the bad record out again, so the next name is tried against the file as it was.
    ASSERT_TRUE(records->DeleteLastRecord());
  }
}

TEST_F(DeskTest, ASecondDeskOnTheDocumentOpensItReadOnlyAndTheFirstKeepsItsUndo) {
  MainWindow& first = openDesk();
  importPages(2);
  const std::vector<std::string> pages = pageNames();
  // Deletes a page in the first desk, which the second desk then sees as one page left.
  trigger("delete");
  MainWindow second(*scanner_, *config_);
  {
    Person person;
    person.answer = QMessageBox::Yes;
    // The question about the other desk is answered Yes, to open it read-only.
    ASSERT_TRUE(second.openDocument(QString::fromStdString(folder().string()), false));
    ASSERT_EQ(person.messages.size(), 1u);
    EXPECT_NE(person.messages[0].find("open in another desk"), std::string::npos) << person.messages[0];
  }
  EXPECT_TRUE(second.document()->readOnly());
  EXPECT_EQ(second.document()->pageCount(), 1);
  // Every command that would change the document is off; export only reads.
  for (const char* command : {"delete", "rotateRight", "copy", "scan", "import"})
    EXPECT_FALSE(second.command(QString::fromLatin1(command))->isEnabled()) << command;
  EXPECT_TRUE(second.command(QStringLiteral("export"))->isEnabled());
  second.closeDocument();
  // The second desk closing its read-only view leaves the first desk's undo history alone.
  ASSERT_TRUE(first.command(QStringLiteral("undo"))->isEnabled());
  trigger("undo");
  EXPECT_EQ(pageNames(), pages) << "the page deleted in the first desk comes back";
  {
    // The Ok answer is not Yes, so the second desk does not open the document and stays with none.
    Person person;  // answers No: not opened at all
    EXPECT_FALSE(second.openDocument(QString::fromStdString(folder().string()), false));
    EXPECT_EQ(second.document(), nullptr);
  }
  // window_ is the first desk; once it closes, the document is free.
  window_->closeDocument();
  Person person;
  ASSERT_TRUE(second.openDocument(QString::fromStdString(folder().string()), false)) << "free once closed";
  EXPECT_FALSE(second.document()->readOnly());
  EXPECT_TRUE(person.messages.empty());
}

TEST_F(DeskTest, ADamagedOrMissingThumbnailFileIsMadeAgainFromThePagesAndOrphansAreTakenIn) {
  MainWindow& window = openDesk();
  importPages(3);
  window.setCurrentPage(2);
  // Moves the last page one place earlier, so the order differs from the order of the names.
  trigger("moveEarlier");
  const std::vector<std::string> order = pageNames();
  window.closeDocument();
  const auto whole = fs::file_size(thumbnails());
  // Appended text leaves the file with a partial record at its end.
  std::ofstream(thumbnails(), std::ios::app) << "half a record";

  {
    Person person;  // answers No
    EXPECT_FALSE(window.openDocument(QString::fromStdString(folder().string()), false));
    // Two messages: the question, answered No, then why the document did not open.
    ASSERT_EQ(person.messages.size(), 2u) << "asked, then told";
    EXPECT_NE(person.messages[0].find("Make it again"), std::string::npos) << person.messages[0];
  }
  {
    Person person;
    person.answer = QMessageBox::Yes;
    ASSERT_TRUE(window.openDocument(QString::fromStdString(folder().string()), false));
    EXPECT_EQ(pageNames(), order) << "the whole records keep their order";
    // Back to whole records, with the damaged copy kept beside it as letters.tl.damaged.
    EXPECT_EQ(fs::file_size(thumbnails()), whole);
    EXPECT_TRUE(fs::exists(root_ / "letters.tl.damaged"));
  }
  window.closeDocument();

  // A page file whose record was never written joins the document at its end.
  writeBmp(folder() / "page-0009.bmp", 30, 30, 100, markedPage);
  ASSERT_TRUE(window.openDocument(QString::fromStdString(folder().string()), false));
  std::vector<std::string> adopted = order;
  adopted.push_back("page-0009.bmp");
  EXPECT_EQ(pageNames(), adopted);
  EXPECT_TRUE(samePicture(*window.document()->thumbnail(3), drawnThumbnail(folder() / "page-0009.bmp")));
  window.closeDocument();

  // With no thumbnail file at all, the pages are rebuilt in the order of their names, and the
  // moved order is lost.
  fs::remove(thumbnails());
  Person person;
  person.answer = QMessageBox::Yes;
  ASSERT_TRUE(window.openDocument(QString::fromStdString(folder().string()), false));
  std::vector<std::string> byName = adopted;
  std::sort(byName.begin(), byName.end());
  EXPECT_EQ(pageNames(), byName);
}

// The folder and the one beside it that holds the thumbnail file, made read-only
// for this process (root, who writes anyway, becomes nobody) until it ends.
class ReadOnlyFolders {
 public:
  // The folders lose owner write permission first, because once the effective user is nobody they
  // can no longer be changed.
  explicit ReadOnlyFolders(std::vector<fs::path> folders) : folders_(std::move(folders)) {
    for (const fs::path& folder : folders_) fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
    if (::geteuid() == 0) {
      // Root ignores permissions, so it takes the effective user nobody for the time the folders
      // are read-only.
      EXPECT_EQ(::seteuid(kNobody), 0);
    }
  }
  ~ReadOnlyFolders() {
    // Asks the real user id, as the effective one is now nobody; a real root may take back its
    // effective id.
    if (::getuid() == 0) {
      // Root again before the permissions are restored, since nobody may not change folders it
      // does not own.
      EXPECT_EQ(::seteuid(0), 0);
    }
    // Write permission is given back, so TearDown can remove the scratch tree.
    for (const fs::path& folder : folders_) fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
  }
  ReadOnlyFolders(const ReadOnlyFolders&) = delete;
  ReadOnlyFolders& operator=(const ReadOnlyFolders&) = delete;

 private:
  static constexpr uid_t kNobody = 65534;
  std::vector<fs::path> folders_;
};

TEST_F(DeskTest, EveryPageCommandOnAReadOnlyDocumentSaysWhyAndTheOrderShownIsTheOrderStored) {
  MainWindow& window = openDesk();
  importPages(3);
  const std::vector<std::string> order = pageNames();
  const std::string page = contentsOf(window.document()->pagePath(1));
  // The document folder and root_, which holds letters.tl, so that neither page files nor records
  // can be written.
  ReadOnlyFolders readOnly({folder(), root_});
  // Undo would take out the imported pages.
  for (const char* command :
       {"rotateLeft", "mirrorLeftRight", "moveEarlier", "moveLater", "copy", "copy256", "delete", "undo"}) {
    // Each command acts on the middle page, so a move in either direction is possible.
    window.setCurrentPage(1);
    Person person;
    trigger(command);
    ASSERT_EQ(person.messages.size(), 1u) << command;
    EXPECT_NE(person.messages[0].find("cannot be written (Permission denied)"), std::string::npos)
        << command << ": " << person.messages[0];
    EXPECT_EQ(pageNames(), order) << command;
    ASSERT_EQ(window.strip()->count(), 3) << command;
    // The strip's tooltips, in order, must show the same stored order as the document.
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(window.strip()->item(i)->toolTip().toStdString(), order[static_cast<std::size_t>(i)]) << command;
    // A failed turn must leave the page file's bytes as they were.
    EXPECT_EQ(contentsOf(window.document()->pagePath(1)), page) << command;
  }
  Person person;
  // A drag of the first two pages onto the third fails with the same kind of message and leaves
  // the order unchanged.
  emit window.strip()->moveRequested({0, 1}, 2);
  ASSERT_EQ(person.messages.size(), 1u);
  EXPECT_NE(person.messages[0].find("cannot be written"), std::string::npos) << person.messages[0];
  EXPECT_EQ(pageNames(), order);
}

TEST_F(DeskTest, AJamKeepsThePagesBeforeItAndSaysWhatToDoInTheDesk) {
  // A jam is injected in the virtual scanner's run; set before openDesk so the session picks it
  // up.
  setenv("Q480X_SIM_FAULT", "jam:200", 1);
  MainWindow& window = openDesk("2");
  Person person;
  trigger("scan");
  ASSERT_EQ(person.messages.size(), 1u);
  // The message tells the user to press Scan again, not to use a Setting menu, which the desk does
  // not have.
  EXPECT_NE(person.messages[0].find("press Scan"), std::string::npos) << person.messages[0];
  EXPECT_EQ(person.messages[0].find("Setting menu"), std::string::npos) << "the desk has no such menu";
  // Whatever was scanned before the jam is kept, with a file for each page the document lists.
  EXPECT_EQ(window.document()->pageCount(), static_cast<int>(filesInFolder().size()));
}

}  // namespace
}  // namespace desk
