// Deskew, Clean Edges and Crop: on Leptonica pictures of the sample sheet turned
// and framed as a careless feed leaves them, and on a document's page files, where
// each change is whole or absent and Undo brings the page back byte for byte; and
// the orders of two-pass duplex.

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "hosts/desk/document.h"
#include "hosts/desk/page_cleaning.h"
#include "hosts/desk/page_commands.h"
#include "hosts/desk/page_order.h"
#include "tests/support/temporary_dir.h"

namespace desk {
namespace {

namespace fs = std::filesystem;

// The scale and the resolution stamped in sheetAt150 go together: every edited page must still
// report kPageDotsPerInch, so changing one means changing the check in the edit test.
constexpr float kPageScale = 0.5f;  // 150 dpi: quick, and still lines of text
constexpr int kPageDotsPerInch = 150;
// Both the correction straighten reports and the skew still measurable afterwards must fall within
// this many degrees of their targets.
constexpr float kSkewTolerance = 0.2f;  // degrees
// It sets how far the sheet is pasted right and down, where a lid pixel is sampled, and the size
// of the inner rectangle compared before and after cleaning.
constexpr int kDarkBorder = 40;         // pixels of scanner lid beside an off-centre sheet

// The resolution is set explicitly so every page built from the sheet carries kPageDotsPerInch
// into the BMP that addPage writes.
PixPtr sheetAt150() {
  const PixPtr sheet(pixRead(PELVANE_SAMPLE_SHEET));
  PixPtr page(pixScale(sheet.get(), kPageScale, kPageScale));
  pixSetResolution(page.get(), kPageDotsPerInch, kPageDotsPerInch);
  return page;
}

PixPtr turned(Pix* page, float degrees) {
  // pixRotate takes radians, so for example a 3-degree turn becomes about 0.0524.
  const auto radians = static_cast<l_float32>(degrees * std::numbers::pi / 180.0);
  // One-bit and colour-mapped pictures are rotated by sampling, and the rest by area mapping.
  // White is brought in at the corners so a turned page gets no dark wedges that could be read as
  // lines.
  return PixPtr(pixRotate(page, radians, pixGetDepth(page) == 1 || pixGetColormap(page) ? L_ROTATE_SAMPLING
                                                                                          : L_ROTATE_AREA_MAP,
                          L_BRING_IN_WHITE, 0, 0));
}

// The page in each depth a scan or a copy can have.
PixPtr inDepth(Pix* colour, int kind) {
  // Kind 0 shares the colour picture through a clone, and kind 1 is 8-bit luminance. Kind 2
  // thresholds that gray at 128 to one bit, and any other kind is quantised to a colour map of up
  // to 240 colours.
  switch (kind) {
    case 0: return PixPtr(pixClone(colour));
    case 1: return PixPtr(pixConvertRGBToLuminance(colour));
    case 2: {
      const PixPtr gray(pixConvertRGBToLuminance(colour));
      return PixPtr(pixThresholdToBinary(gray.get(), 128));
    }
    default: return PixPtr(pixOctreeColorQuant(colour, 240, 0));
  }
}

float residualSkew(Pix* page) {
  // pixFindSkew works on binary pictures, so gray and colour pages are thresholded at 128 first.
  // Its confidence is not checked, so only the angle is compared.
  const PixPtr dark(pixGetDepth(page) == 1 ? pixClone(page) : pixConvertTo1(page, 128));
  l_float32 degrees = 0, confidence = 0;
  pixFindSkew(dark.get(), &degrees, &confidence);
  return degrees;
}

// Every depth is turned both ways. The result must undo the turn, measure straight on its own, and
// keep the size, depth and presence of a colour map of the skewed input.
TEST(Straighten, APageSkewedThreeDegreesEitherWayComesOutStraightInEveryDepth) {
  const PixPtr sheet = sheetAt150();
  for (int kind = 0; kind < 4; ++kind) {
    const PixPtr page = inDepth(sheet.get(), kind);
    for (const float skew : {3.0f, -3.0f}) {
      SCOPED_TRACE("depth kind " + std::to_string(kind) + ", skew " + std::to_string(skew));
      const PixPtr skewed = turned(page.get(), skew);
      QString error;
      std::optional<Straightened> straight = straighten(skewed.get(), error);
      ASSERT_TRUE(straight) << error.toStdString();
      ASSERT_TRUE(straight->picture);
      // The reported degrees are the correction, opposite in sign to the skew: a page turned by +3
      // must report about -3, within 0.2 either way.
      EXPECT_NEAR(straight->degrees, -skew, kSkewTolerance);
      EXPECT_NEAR(residualSkew(straight->picture.get()), 0.0f, kSkewTolerance);
      EXPECT_EQ(pixGetWidth(straight->picture.get()), pixGetWidth(skewed.get()));
      EXPECT_EQ(pixGetHeight(straight->picture.get()), pixGetHeight(skewed.get()));
      EXPECT_EQ(pixGetDepth(straight->picture.get()), pixGetDepth(skewed.get()));
      EXPECT_EQ(pixGetColormap(straight->picture.get()) != nullptr, pixGetColormap(skewed.get()) != nullptr);
    }
  }
}

// A uniform white page has no lines to measure, and a 20-degree turn is expected to lie beyond
// what straighten will find. Both must fail, with the same phrase in the error.
TEST(Straighten, PagesWithoutMeasurableLinesAreRefusedWithAReason) {
  const PixPtr blank(pixCreate(600, 800, 8));
  pixSetAllArbitrary(blank.get(), 255);
  const PixPtr sheet = sheetAt150();
  const PixPtr far = turned(sheet.get(), 20.0f);
  for (Pix* page : {blank.get(), far.get()}) {
    QString error;
    EXPECT_FALSE(straighten(page, error));
    EXPECT_TRUE(error.contains(QLatin1String("skew cannot be found"))) << error.toStdString();
  }
}

TEST(CleanEdges, TheLidBesideAnOffCentreSheetTurnsWhiteAndThePageStays) {
  const PixPtr sheet = sheetAt150();
  const l_int32 width = pixGetWidth(sheet.get()), height = pixGetHeight(sheet.get());
  // The sheet shifted right and down: black where the lid shows at the left and top.
  PixPtr scan(pixCreate(width, height, 32));
  // In 32-bit pixels red, green and blue take the top three bytes, so 0x10 in each is near black
  // and the low byte is unused.
  pixSetAllArbitrary(scan.get(), 0x10101000);
  // The sheet is pasted kDarkBorder pixels right and down, so the lid shows as a 40-pixel band
  // along the left and top. The sheet's right and bottom edges fall off the picture.
  pixRasterop(scan.get(), kDarkBorder, kDarkBorder, width, height, PIX_SRC, sheet.get(), 0, 0);
  const PixPtr cleaned = cleanEdges(scan.get());
  ASSERT_TRUE(cleaned);
  l_uint32 corner = 0, edge = 0;
  // (2,2) lies in the corner where both bands meet, and (20, height/2) is the middle of the left
  // band.
  pixGetPixel(cleaned.get(), 2, 2, &corner);
  pixGetPixel(cleaned.get(), kDarkBorder / 2, height / 2, &edge);
  // Shifting out the low byte compares only the three colour channels, so white reads 0xFFFFFF
  // whatever the fourth byte holds.
  EXPECT_EQ(corner >> 8, 0xFFFFFFu);
  EXPECT_EQ(edge >> 8, 0xFFFFFFu);
  // The sheet itself, well inside the rim, is untouched: its headline bar too.
  BOX* inside = boxCreate(2 * kDarkBorder, 2 * kDarkBorder, width - 3 * kDarkBorder, height - 3 * kDarkBorder);
  const PixPtr before(pixClipRectangle(scan.get(), inside, nullptr));
  const PixPtr after(pixClipRectangle(cleaned.get(), inside, nullptr));
  boxDestroy(&inside);
  l_int32 same = 0;
  pixEqual(before.get(), after.get(), &same);
  EXPECT_TRUE(same);

  // cleanEdges returns an empty pointer when it finds no dark rim, which is how it says there is
  // nothing to change.
  EXPECT_FALSE(cleanEdges(sheet.get())) << "a page without dark edges has nothing to clean";
}

// Each test gets a fresh scratch folder holding a new document and its system folder, so no test
// sees another's files.
class PageEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("pelvane-desk-page-edit");
    root_ = scratch_->path();
    fs::create_directories(root_);
    // The last argument 1 overwrites any value already set, so the variable always points into
    // this test's scratch folder.
    setenv("PELVANE_SYSTEM_DIR", (root_ / "system").c_str(), 1);
    // Leptonica messages are silenced so the deliberately failing edits below do not fill the test
    // log.
    setMsgSeverity(L_SEVERITY_NONE);
    std::string error;
    document_ = Document::open(root_ / "edits.dc", true, error);
    ASSERT_TRUE(document_) << error;
  }
  // The document is dropped before the scratch folder, so its files are removed only after it is
  // closed.
  void TearDown() override {
    document_.reset();
    scratch_.reset();
  }

  void addPage(Pix* picture) {
    // Every page goes in through the same BMP path beside the document, overwritten on each call.
    const fs::path file = root_ / "source.bmp";
    ASSERT_EQ(pixWrite(file.c_str(), picture, IFF_BMP), 0);
    bool cancelled = false;
    ASSERT_TRUE(document_->importPage(file, nullptr, cancelled));
  }

  // The page file is read as raw bytes, so comparisons are of exact file contents, not of the
  // decoded picture.
  std::string pageBytes(int index) {
    std::ifstream in(document_->pagePath(index), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // Only plain files are listed. Folders inside the document folder are skipped, so the checks
  // below ignore any kept there.
  std::vector<std::string> folderFiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(document_->folder()))
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    return names;
  }

  std::optional<pelvane::test::TemporaryDir> scratch_;
  fs::path root_;
  std::unique_ptr<Document> document_;
};

// The page starts turned by 3 degrees so deskew has work to do. Each case is undone before the
// next, so every edit starts from the original page and the undo history ends empty.
TEST_F(PageEditTest, EachEditReplacesThePageWholeAndUndoBringsItBackByteForByte) {
  const PixPtr sheet = sheetAt150();
  const PixPtr skewed = turned(sheet.get(), 3.0f);
  addPage(skewed.get());
  const std::string original = pageBytes(0);
  const Thumbnail thumbnail = *document_->thumbnail(0);

  struct Case {
    const char* name;
    std::function<EditResult()> edit;
    // A crop must yield exactly its rectangle, 400 by 300.
    int width, height;  // of the edited page; 0 for the page's own
  };
  const Case cases[] = {
      {"deskew", [&] { return editPage(*document_, 0, PageEdit::Deskew, nullptr); }, 0, 0},
      {"crop", [&] { return cropPage(*document_, 0, QRect(100, 50, 400, 300), nullptr); }, 400, 300},
      {"compress", [&] { return editPage(*document_, 0, PageEdit::Compress, nullptr); }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EditResult result = c.edit();
    ASSERT_TRUE(result.changed()) << result.message.toStdString();
    const std::optional<PageImage> page = loadPage(document_->pagePath(0));
    ASSERT_TRUE(page);
    // A zero in a case picks the skewed picture's size, so deskew and compress must keep the
    // page's dimensions.
    EXPECT_EQ(page->image.width(), c.width ? c.width : pixGetWidth(skewed.get()));
    EXPECT_EQ(page->image.height(), c.height ? c.height : pixGetHeight(skewed.get()));
    EXPECT_EQ(page->dotsPerInch, kPageDotsPerInch);
    EXPECT_NE(pageBytes(0), original);
    // After an edit the folder must hold only the one page file, under its usual name.
    EXPECT_EQ(folderFiles(), std::vector<std::string>{document_->pageName(0)}) << "no staged file is left";
    ASSERT_TRUE(document_->canUndoEdit());
    EXPECT_EQ(document_->undoEdit(), 0);
    EXPECT_EQ(pageBytes(0), original);
    const Thumbnail back = *document_->thumbnail(0);
    EXPECT_EQ(back.width, thumbnail.width);
    // The bytes compared are counted from the restored thumbnail. Only the widths are checked for
    // equality, not the heights.
    EXPECT_EQ(std::memcmp(back.image.data(), thumbnail.image.data(), back.image.size() * sizeof(RGBTRIPLE)), 0);
  }
  // Three edits, each undone, leave nothing more to undo.
  EXPECT_FALSE(document_->canUndoEdit());
}

// Every turn and mirror keeps the page before it: Undo brings that back byte for
// byte, thumbnail too, and Redo the turned page; a new change ends what Redo can do.
TEST_F(PageEditTest, TurnsAreUndoneAndRedoneByteForByte) {
  const PixPtr sheet = sheetAt150();
  addPage(sheet.get());
  const std::string original = pageBytes(0);
  const Thumbnail thumbnail = *document_->thumbnail(0);
  const auto sameThumbnail = [](const Thumbnail& a, const Thumbnail& b) {
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.image.data(), b.image.data(), a.image.size() * sizeof(RGBTRIPLE)) == 0;
  };
  const struct {
    const char* name;
    Turn turn;
  } cases[] = {{"left", Turn::Left},
               {"right", Turn::Right},
               {"half", Turn::Half},
               {"mirror left to right", Turn::MirrorLeftRight},
               {"flip top to bottom", Turn::MirrorTopBottom}};
  // Each turn is undone, redone and undone again, so every case ends on the original page and the
  // next turn starts from it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(document_->turnPage(0, c.turn, nullptr));
    const std::string turned = pageBytes(0);
    const Thumbnail turnedThumbnail = *document_->thumbnail(0);
    EXPECT_NE(turned, original);
    EXPECT_EQ(document_->undoEdit(), 0);
    EXPECT_EQ(pageBytes(0), original);
    EXPECT_TRUE(sameThumbnail(*document_->thumbnail(0), thumbnail));
    // After Undo a Redo must be available, and it must restore the exact turned bytes and
    // thumbnail.
    ASSERT_TRUE(document_->canRedoEdit());
    EXPECT_EQ(document_->redoEdit(), 0);
    EXPECT_EQ(pageBytes(0), turned);
    EXPECT_TRUE(sameThumbnail(*document_->thumbnail(0), turnedThumbnail));
    EXPECT_EQ(document_->undoEdit(), 0);
    EXPECT_EQ(pageBytes(0), original);
    EXPECT_EQ(folderFiles(), std::vector<std::string>{document_->pageName(0)}) << "versions stay out of the folder";
  }
  // Every turn has been undone, so Undo is empty while the last undone turn can still be redone.
  EXPECT_FALSE(document_->canUndoEdit());
  ASSERT_TRUE(document_->canRedoEdit());
  ASSERT_TRUE(document_->turnPage(0, Turn::Right, nullptr));
  EXPECT_FALSE(document_->canRedoEdit()) << "a new turn ends what Redo could do";
}

// The page is plain white 8-bit at 150 dpi. Deskew and crop must fail, while cleaning and
// compressing are reported as unneeded. Every case needs a message, an unchanged file and nothing
// to undo.
TEST_F(PageEditTest, RefusedEditsLeaveThePageAsItWasAndNothingToUndo) {
  const PixPtr blank(pixCreate(600, 800, 8));
  pixSetAllArbitrary(blank.get(), 255);
  pixSetResolution(blank.get(), kPageDotsPerInch, kPageDotsPerInch);
  addPage(blank.get());
  const std::string original = pageBytes(0);
  struct Case {
    const char* name;
    std::function<EditResult()> edit;
    EditResult::Outcome outcome;
  };
  const Case cases[] = {
      {"deskew a blank page", [&] { return editPage(*document_, 0, PageEdit::Deskew, nullptr); },
       EditResult::Outcome::Failed},
      {"clean a page without edges", [&] { return editPage(*document_, 0, PageEdit::CleanEdges, nullptr); },
       EditResult::Outcome::Unneeded},
      {"compress a gray page", [&] { return editPage(*document_, 0, PageEdit::Compress, nullptr); },
       EditResult::Outcome::Unneeded},
      {"crop outside the page", [&] { return cropPage(*document_, 0, QRect(700, 900, 50, 50), nullptr); },
       EditResult::Outcome::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EditResult result = c.edit();
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_FALSE(result.message.isEmpty());
    EXPECT_EQ(pageBytes(0), original);
    EXPECT_FALSE(document_->canUndoEdit());
  }
  // A page file that cannot be read is told by name.
  std::ofstream(document_->pagePath(0), std::ios::trunc) << "not a picture";
  const EditResult unreadable = editPage(*document_, 0, PageEdit::Deskew, nullptr);
  EXPECT_EQ(unreadable.outcome, EditResult::Outcome::Failed);
  EXPECT_TRUE(unreadable.message.contains(QString::fromStdString(document_->pageName(0))));
}

// Any path is read as raw bytes, and a file that cannot be opened reads as an empty string.
std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The pages of a scan or an import go out together and come back to the places
// they had (backs paired between their fronts, say), page files and thumbnail
// records byte for byte; a page that cannot go out or come back leaves all of
// them as they were.
TEST_F(PageEditTest, PagesTakenOutTogetherComeBackToTheirPlacesOrNoneMoves) {
  // Gray levels 0, 40, 80, 120 and 160 make each of the five page files distinct.
  for (int i = 0; i < 5; ++i) {
    const PixPtr page(pixCreate(40, 30, 8));
    pixSetAllArbitrary(page.get(), static_cast<l_uint32>(40 * i));
    addPage(page.get());
  }
  const PageOrder pages = orderOf(*document_, 0, 5);
  const fs::path thumbnails = root_ / "edits.tl";
  const std::string records = bytesOf(thumbnails);
  std::vector<std::string> files;
  for (int i = 0; i < 5; ++i) files.push_back(pageBytes(i));
  // asAdded holds only when the whole order, the thumbnail records and all five page files match
  // what they were after adding.
  const auto asAdded = [&] {
    if (orderOf(*document_, 0, document_->pageCount()) != pages || bytesOf(thumbnails) != records) return false;
    for (int i = 0; i < 5; ++i)
      if (pageBytes(i) != files[static_cast<std::size_t>(i)]) return false;
    return true;
  };
  // The pages are given fourth before second. takeOut returns 1, where pages[1] stood, and putBack
  // returns 3, where pages[3] lands once both are back.
  const PageOrder secondAndFourth = {pages[3], pages[1]};
  const PageOrder others = {pages[0], pages[2], pages[4]};

  EXPECT_EQ(document_->takeOut(secondAndFourth), 1) << "where the first of them stood";
  EXPECT_EQ(orderOf(*document_, 0, document_->pageCount()), others);
  EXPECT_FALSE(fs::exists(document_->folder() / pages[1]));
  EXPECT_FALSE(fs::exists(document_->folder() / pages[3]));
  EXPECT_EQ(document_->putBack(secondAndFourth), 3) << "where the last of them stands";
  EXPECT_TRUE(asAdded());

  // A list holding one unknown name fails as a whole, even though pages[1] exists.
  EXPECT_FALSE(document_->takeOut({pages[1], "no-such-page.bmp"}));
  EXPECT_TRUE(asAdded()) << "a name the document lacks moves nothing";

  // A folder in the way where page 2 would wait: page 4, taken out first, comes back.
  ASSERT_TRUE(document_->deletePage(0));
  fs::path aside;
  for (const auto& entry : fs::directory_iterator(document_->folder()))
    if (entry.is_directory()) aside = entry.path();
  ASSERT_TRUE(fs::exists(aside / pages[0])) << "the page taken out waits in a folder of the document";
  ASSERT_EQ(document_->undoDelete(pages[0]), 0);
  // A folder named like pages[1] in the waiting folder blocks the second move. takeOut must then
  // return pages[3], which went first, so everything stays as added.
  fs::create_directories(aside / pages[1] / "in the way");
  EXPECT_FALSE(document_->takeOut(secondAndFourth));
  EXPECT_TRUE(asAdded());
  fs::remove_all(aside / pages[1]);

  // A folder in the way where page 4 goes back: page 2, put back first, goes out again.
  ASSERT_TRUE(document_->takeOut(secondAndFourth));
  // A folder at pages[3]'s place in the document folder blocks putBack. pages[1], put back first,
  // must go out again, so the order stays as others.
  fs::create_directories(document_->folder() / pages[3] / "in the way");
  EXPECT_FALSE(document_->putBack(secondAndFourth));
  EXPECT_EQ(orderOf(*document_, 0, document_->pageCount()), others);
  EXPECT_FALSE(fs::exists(document_->folder() / pages[1]));
  fs::remove_all(document_->folder() / pages[3]);
  EXPECT_EQ(document_->putBack(secondAndFourth), 3);
  EXPECT_TRUE(asAdded());
}

// Backs arrive last first: with backs b3, b2, b1, each bi follows fi. With fewer backs the last
// fronts go unpaired, and backs beyond the fronts' count follow at the end, as x does.
TEST(PageOrder, BacksScannedAsATurnedStackGoBehindTheirFronts) {
  struct Case {
    PageOrder fronts, backs, expected;
  };
  const Case cases[] = {
      {{"f1", "f2", "f3"}, {"b3", "b2", "b1"}, {"f1", "b1", "f2", "b2", "f3", "b3"}},
      {{"f1"}, {"b1"}, {"f1", "b1"}},
      {{"f1", "f2", "f3"}, {"b2", "b1"}, {"f1", "b1", "f2", "b2", "f3"}},
      {{"f1", "f2"}, {"b2", "b1", "x"}, {"f1", "b1", "f2", "b2", "x"}},
      {{"f1", "f2"}, {}, {"f1", "f2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(withBacksInterleaved(c.fronts, c.backs), c.expected);
}

// Five copies of one sheet are added. The first two are taken as fronts and the next two as backs,
// and the fifth must stay last after arranging from index 0.
TEST_F(PageEditTest, ArrangeMovesThePagesIntoTheOrderNamed) {
  const PixPtr sheet = sheetAt150();
  for (int i = 0; i < 5; ++i) addPage(sheet.get());
  const PageOrder scanned = orderOf(*document_, 0, 5);
  const PageOrder interleaved = withBacksInterleaved({scanned[0], scanned[1]}, {scanned[2], scanned[3]});
  PageOrder wanted = interleaved;
  wanted.push_back(scanned[4]);
  ASSERT_TRUE(arrange(*document_, 0, wanted));
  EXPECT_EQ(orderOf(*document_, 0, 5), wanted);
  // A name the document lacks is refused.
  EXPECT_FALSE(arrange(*document_, 0, {"no-such-page.bmp"}));
  // Reopened, the order holds: it is the thumbnail file's.
  const fs::path folder = document_->folder();
  // The document is closed and opened again, so the order checked is the one read back from disk.
  document_.reset();
  std::string error;
  document_ = Document::open(folder, false, error);
  ASSERT_TRUE(document_) << error;
  EXPECT_EQ(orderOf(*document_, 0, 5), wanted);
}

}  // namespace
}  // namespace desk
