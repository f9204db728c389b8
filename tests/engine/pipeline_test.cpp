// The scan pipeline against the scriptable fake driver: block sizes, placement of
// the blocks in the file, the end-of-page rules, every failure path and its result.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/pipeline.h"
#include "engine_fixture.h"

namespace pelvane {
namespace {

// A BMP with a 256-entry palette has a 14-byte file header, a 40-byte info header and 1024 palette
// bytes, 1078 in all.
constexpr int kGrayHeader = 1078;

class PipelineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Every pipeline test starts with fake_a bound; the pattern it delivers is what
    // expectBlocksPlaced checks against.
    ASSERT_EQ(initWith("fake_a.so"), 1);
    page = systemDir / "page.bmp";
    driver().pattern = {3, 7, 1};
    useLetterGray(300);
  }

  FakeDriverControl& driver() { return fake("fake_a.so"); }

  void useLetterGray(int dpi) {
    ScanSettings& s = app().settings;
    s.scanMode = kModeGray;
    s.resolution = static_cast<std::int16_t>(dpi);
    s.top = 0, s.left = 0, s.bottom = 1100, s.right = 850;
  }

  void resetDriver() {
    // Replacing the control block drops scripts, counts and the pattern, so the pattern is
    // restored straight away.
    driver() = FakeDriverControl{};
    driver().pattern = {3, 7, 1};
  }

  // Each entry is the line count one block call answers, or a negative driver code.
  void script(std::vector<short> blocks) { driver().script(blocks.data(), static_cast<int>(blocks.size())); }

  std::int32_t scan(short chunked = kBlocksWithPicture, RGBTRIPLE* thumbnail = nullptr) {
    return ScanPageToFile(nullptr, page.c_str(), thumbnail, app().settings, chunked);
  }

  // Temporaries of page scans left in the page's folder.
  int temporariesLeft() const {
    int left = 0;
    for (const auto& entry : std::filesystem::directory_iterator(page.parent_path())) {
      // A scan writes into a .partial file in the page's folder before the file takes the page's
      // name.
      if (entry.path().filename().string().ends_with(".partial")) ++left;
    }
    return left;
  }

  std::string fileText() const {
    const std::vector<std::uint8_t> bytes = fileBytes();
    return {bytes.begin(), bytes.end()};
  }

  std::vector<std::uint8_t> fileBytes() const {
    std::ifstream in(page, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Every byte of the pixel area against the blocks delivered: block k's buffer line
  // b lands at pixel line (height - written after k) + b, counted from the file start.
  void expectBlocksPlaced(const std::vector<int>& blocks, int height, int bytesPerLine, int keptLines) {
    const std::vector<std::uint8_t> bytes = fileBytes();
    // Only the kept lines are in the file, so its size is header + keptLines * bytesPerLine.
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kGrayHeader) + static_cast<std::size_t>(keptLines) * bytesPerLine);
    const int dropped = height - keptLines;  // bottom lines never scanned, cut away
    int before = 0;
    int mismatches = 0;
    for (int lines : blocks) {
      const int firstFileLine = height - (before + lines) - dropped;
      for (int b = 0; b < lines; ++b) {
        const std::uint8_t* line = &bytes[kGrayHeader + static_cast<std::size_t>(firstFileLine + b) * bytesPerLine];
        // The sample columns cover both edges of a 2550-pixel line and one column in the middle.
        for (int x : {0, 1, 999, 2549})
          if (line[x] != driver().pattern.byteAt(before + b, x)) ++mismatches;
      }
      before += lines;
    }
    EXPECT_EQ(mismatches, 0);
  }

  std::filesystem::path page;
};

TEST_F(PipelineTest, ChunkedLetterPageComesIn16BlocksPlacedBottomUp) {
  driver().pageWidth = 2550;
  driver().pageHeight = 3300;
  // Fifteen blocks of 219 make 3285 lines, and the 16th delivers the last 15.
  std::vector<short> blocks(15, 219);
  blocks.push_back(15);
  script(blocks);

  EXPECT_EQ(scan(), SR_OK);
  EXPECT_EQ(driver().count(FakeEntry::GetImageBlock), 16);
  // The last call asks only for the lines that remain.
  EXPECT_EQ(driver().lastLinesAsked, 15);
  EXPECT_EQ(driver().lastWidth, 2550);
  EXPECT_EQ(driver().lastHeight, 3300);
  expectBlocksPlaced(std::vector<int>(blocks.begin(), blocks.end()), 3300, 2552, 3300);
  ASSERT_EQ(ui->scanningPercents.size(), 16u);
  // The first update is 219 / 3300 = 6.6 %, truncated to 6.
  EXPECT_EQ(ui->scanningPercents.front(), 6);
  EXPECT_EQ(ui->scanningPercents.back(), 100);
  EXPECT_EQ(driver().count(FakeEntry::FeedPage), 1);
  EXPECT_EQ(driver().count(FakeEntry::EndScanPage), 1);
  EXPECT_EQ(ui->disabledWindows, 0) << "the host window is enabled again";
}

TEST_F(PipelineTest, WholePageComesInBlocksOf3299AndOne) {
  driver().pageWidth = 2550;
  driver().pageHeight = 3300;
  script({3299, 1});
  EXPECT_EQ(scan(kWholePage), SR_OK);
  EXPECT_EQ(driver().count(FakeEntry::GetImageBlock), 2);
  EXPECT_EQ(driver().lastLinesAsked, 1);
  expectBlocksPlaced({3299, 1}, 3300, 2552, 3300);
}

TEST_F(PipelineTest, TheSizeComesFromTheAreaWhenTheDriverReportsNone) {
  // At 100 dpi in 1-bit mode the page is 850 bits, 107 bytes, padded to 108, by 300 lines. The
  // 40,000-byte floor gives 370 lines, more than the page, so one block asks for all 300.
  app().settings.scanMode = kModeBlackWhite;
  app().settings.resolution = 100;
  app().settings.bottom = 300;  // 850 x 300 pixels, 108 bytes per line
  script({300});
  EXPECT_EQ(scan(), SR_OK);
  EXPECT_EQ(driver().count(FakeEntry::GetImageBlock), 1);
  EXPECT_EQ(driver().lastLinesAsked, 300);
  EXPECT_EQ(driver().lastWidth, 850);
  EXPECT_EQ(ui->scanningPercents, std::vector<int>{100});
  // The header plus a 2-entry palette is 62 bytes.
  EXPECT_EQ(std::filesystem::file_size(page), 62u + 108u * 300u);
}

TEST_F(PipelineTest, APageThatEndsAfter500LinesIsCutToThem) {
  driver().pageWidth = 2550;
  driver().pageHeight = 3300;
  // 219 + 219 + 62 = 500 lines. The short third block ends the page, and the file is cut to those
  // lines.
  script({219, 219, 62});
  EXPECT_EQ(scan(), SR_OK);
  EXPECT_EQ(driver().count(FakeEntry::GetImageBlock), 3);
  expectBlocksPlaced({219, 219, 62}, 3300, 2552, 500);
  EXPECT_EQ(ui->scanningPercents.back(), 100);
}

TEST_F(PipelineTest, ThePageEndedAnswerFinishesTheLoop) {
  driver().pageWidth = 2550;
  driver().pageHeight = 3300;
  // The page-ended code -5 finishes the loop, and the 219 lines already read are kept as a whole
  // page.
  script({219, -5});
  EXPECT_EQ(scan(), SR_OK);
  expectBlocksPlaced({219}, 3300, 2552, 219);
}

struct FailureCase {
  const char* name;
  std::vector<short> blocks;
  // The answer the fake gives to FeedPage; 0 makes the feed fail after a good page.
  int feedPage;
  std::int32_t result;
  // Whether the unknown-code message must have been shown.
  bool codingError;
};

// A failure never touches an older page of that name, nor leaves a file behind.
TEST_F(PipelineTest, EveryFailureEndsWithItsResultTheOlderPageKeptAndTheFeedAndEnd) {
  const FailureCase cases[] = {
      {"19 lines, then a short end", {19}, 1, SR_FEED_ERROR, false},
      {"page ended at once", {-5}, 1, SR_FEED_ERROR, false},
      {"feed fails after a good page", {219, 219, 100}, 0, SR_PAPER_JAM, false},
      {"answer 0", {219, 0}, 1, SR_SCANNER_ERROR, false},
      {"not connected", {219, -1}, 1, SR_NOT_CONNECTED, false},
      {"hardware", {219, -2}, 1, SR_HARDWARE_ERROR, false},
      {"feed", {-3}, 1, SR_FEED_ERROR, false},
      {"aborted by the driver", {219, 219, -4}, 1, SR_ABORTED, false},
      {"jam", {219, -6}, 1, SR_PAPER_JAM, false},
      {"disk", {-7}, 1, SR_DISK_ERROR, false},
      {"port busy", {-8}, 1, SR_PORT_BUSY, false},
      {"memory", {219, -9}, 1, SR_OUT_OF_MEMORY, false},
      {"unknown code", {219, -12}, 1, SR_SCANNER_ERROR, true},
  };
  for (const FailureCase& c : cases) {
    resetDriver();
    driver().pageWidth = 2550;
    driver().pageHeight = 3300;
    driver().feedPage = c.feedPage;
    ui->messages.clear();
    script(c.blocks);
    // An older page with the same name must survive every failure byte for byte.
    std::ofstream(page) << "an older page";

    EXPECT_EQ(scan(), c.result) << c.name;
    EXPECT_EQ(fileText(), "an older page") << c.name;
    EXPECT_EQ(temporariesLeft(), 0) << c.name;
    // Feed and end-of-page still run once each, whatever failed.
    EXPECT_EQ(driver().count(FakeEntry::FeedPage), 1) << c.name;
    EXPECT_EQ(driver().count(FakeEntry::EndScanPage), 1) << c.name;
    EXPECT_EQ(ui->showed("coding error in scanner::SetErroecode() 32"), c.codingError) << c.name;
    EXPECT_EQ(ui->disabledWindows, 0) << c.name;
  }
}

TEST_F(PipelineTest, FailuresBeforeTheFirstBlockSkipTheFeedButEndThePage) {
  struct Case {
    const char* name;
    int startAnswer;
    int paperOn;
    std::int32_t result;
  } const cases[] = {
      {"start answers 0", 0, 1, SR_NOT_CONNECTED},
      {"start answers -1", -1, 1, SR_NOT_CONNECTED},
      {"start answers -9", -9, 1, SR_OUT_OF_MEMORY},
      {"no paper", 1, 0, SR_NO_PAPER},
  };
  for (const Case& c : cases) {
    resetDriver();
    // A start answer of 0 or -1 becomes not connected and -9 out of memory. Paper is only checked
    // when the start answered 1.
    driver().startScanPageResult = c.startAnswer;
    driver().isPaperOn = c.paperOn;
    // The page is removed first, so any file found afterwards would have been made by this scan.
    std::filesystem::remove(page);
    EXPECT_EQ(scan(), c.result) << c.name;
    EXPECT_FALSE(std::filesystem::exists(page)) << c.name;
    EXPECT_EQ(temporariesLeft(), 0) << c.name;
    EXPECT_EQ(driver().count(FakeEntry::GetImageBlock), 0) << c.name;
    EXPECT_EQ(driver().count(FakeEntry::FeedPage), 0) << c.name;
    EXPECT_EQ(driver().count(FakeEntry::EndScanPage), 1) << c.name;
    EXPECT_EQ(driver().count(FakeEntry::IsPaperOn), c.startAnswer == 1 ? 1 : 0) << c.name;
  }
}

// The driver (maximum 600) would scan other resolutions at one of its own: those
// are refused before it is asked for a page, and the older page stays. The header
// of a page scanned names the resolution it was scanned at.
TEST_F(PipelineTest, OnlyResolutionsTheDriverScansAtAreScannedAndNamedInTheHeader) {
  const struct {
    int dpi;
    std::int32_t result;
  } cases[] = {{-5, SR_SCANNER_ERROR}, {0, SR_SCANNER_ERROR}, {49, SR_SCANNER_ERROR}, {601, SR_SCANNER_ERROR},
               {50, SR_OK},           {600, SR_OK}};
  for (const auto& c : cases) {
    resetDriver();
    driver().pageWidth = 40;
    driver().pageHeight = 30;
    // With no script the fake answers blocks of afterBlocks lines, so this 40x30 page comes in one
    // block.
    driver().afterBlocks = 30;
    useLetterGray(c.dpi);
    std::ofstream(page, std::ios::trunc) << "an older page";
    EXPECT_EQ(scan(), c.result) << c.dpi;
    if (c.result != SR_OK) {
      EXPECT_EQ(fileText(), "an older page") << c.dpi;
      EXPECT_EQ(driver().count(FakeEntry::StartScanPage), 0) << c.dpi;
      EXPECT_EQ(driver().count(FakeEntry::EndScanPage), 0) << c.dpi;
      continue;
    }
    const std::vector<std::uint8_t> bytes = fileBytes();
    ASSERT_GE(bytes.size(), 46u);
    const auto u32At = [&](std::size_t at) {
      return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    // BMP stores resolution in pixels per metre at offsets 38 and 42. For example, 300 dpi is
    // 3,000,000 / 254 = 11811.
    const auto pixelsPerMetre = static_cast<std::uint32_t>(c.dpi * 10000 / 254);
    EXPECT_EQ(u32At(38), pixelsPerMetre) << c.dpi;
    EXPECT_EQ(u32At(42), pixelsPerMetre) << c.dpi;
  }
}

TEST_F(PipelineTest, AbortDuringTheThirdBlockEndsOnceThatBlockIsWritten) {
  driver().pageWidth = 2550;
  driver().pageHeight = 3300;
  // Unscripted blocks of 219 lines give 16 blocks for a Letter page.
  driver().afterBlocks = 219;
  // The abort is requested at the third pump, so the third block is still fetched and written
  // before the scan stops.
  ui->abortAfterUpdates = 2;
  EXPECT_EQ(scan(), SR_ABORTED);
  EXPECT_EQ(driver().count(FakeEntry::GetImageBlock), 3);
  EXPECT_EQ(driver().count(FakeEntry::FeedPage), 1);
  EXPECT_EQ(driver().count(FakeEntry::EndScanPage), 1);
  EXPECT_FALSE(std::filesystem::exists(page));
  EXPECT_EQ(ui->calls.back(), "scanning close");
}

TEST_F(PipelineTest, AModeWithoutADepthEndsBeforeAnyFileIsMade) {
  // Mode 9 has no depth, so the scan fails before any file exists, yet the page is still ended.
  app().settings.scanMode = 9;
  EXPECT_EQ(scan(), SR_SCANNER_ERROR);
  EXPECT_TRUE(ui->showed("error scanbmpfile() 01"));
  EXPECT_FALSE(std::filesystem::exists(page));
  EXPECT_EQ(driver().count(FakeEntry::GetImageBlock), 0);
  EXPECT_EQ(driver().count(FakeEntry::EndScanPage), 1);
}

// A view that shrinks the page being written in `folder` under the pipeline after
// the first block, so the next block cannot be placed.
class ShrinkingUi : public platform::RecordingUi {
 public:
  explicit ShrinkingUi(std::filesystem::path folder) : file_(std::move(folder)) {}
  std::unique_ptr<platform::ScanningView> openScanningView(platform::WindowHandle, platform::ScanningForm) override {
    struct View : platform::ScanningView {
      std::filesystem::path file;
      // Pumped after each block, this truncates every temporary to zero bytes, so the next block's
      // write past the header fails.
      bool pumpAbortRequested() override {
        for (const auto& entry : std::filesystem::directory_iterator(file)) {
          if (entry.path().filename().string().ends_with(".partial")) std::filesystem::resize_file(entry.path(), 0);
        }
        return false;
      }
      void setStatusText(std::string_view) override {}
      void setPercent(int) override {}
      void showPicture(const std::uint8_t*, int, int, int, int) override {}
    };
    auto view = std::make_unique<View>();
    view->file = file_;
    return view;
  }

 private:
  std::filesystem::path file_;
};

TEST_F(PipelineTest, AFailedBlockWriteIsADiskErrorAndKeepsTheOlderPage) {
  platform::setUi(std::make_shared<ShrinkingUi>(page.parent_path()));
  driver().pageWidth = 2550;
  driver().pageHeight = 3300;
  driver().afterBlocks = 219;
  std::ofstream(page) << "an older page";
  EXPECT_EQ(scan(), SR_DISK_ERROR);
  // The first block succeeds, and the second one is the write that fails.
  EXPECT_EQ(driver().count(FakeEntry::GetImageBlock), 2);
  EXPECT_EQ(driver().count(FakeEntry::FeedPage), 1);
  EXPECT_EQ(fileText(), "an older page");
  EXPECT_EQ(temporariesLeft(), 0);
}

// Counts the scanning view's events (each pump after a block, and its closing,
// which comes after the page is in place) and kills the process at `killAt`.
class KillingUi : public platform::RecordingUi {
 public:
  explicit KillingUi(int killAt) : killAt_(killAt) {}
  int events = 0;

  std::unique_ptr<platform::ScanningView> openScanningView(platform::WindowHandle, platform::ScanningForm) override {
    struct View : platform::ScanningView {
      explicit View(KillingUi& owner) : owner(owner) {}
      // Closing the view counts as the last event, and it comes after the page has been renamed
      // into place.
      ~View() override { owner.event(); }
      KillingUi& owner;
      bool pumpAbortRequested() override {
        owner.event();
        return false;
      }
      void setStatusText(std::string_view) override {}
      void setPercent(int) override {}
      void showPicture(const std::uint8_t*, int, int, int, int) override {}
    };
    return std::make_unique<View>(*this);
  }

 private:
  void event() {
    // SIGKILL gives the scan no chance to clean up, just like a crash. A killAt of -1 never
    // matches, so nothing is killed.
    if (events++ == killAt_) ::kill(::getpid(), SIGKILL);
  }
  int killAt_;
};

// A scan killed at any moment leaves the older page or the whole new one, and the
// next scan in the folder clears what the killed one left.
TEST_F(PipelineTest, AKilledScanLeavesTheOlderPageOrTheNewOne) {
  driver().pageWidth = 2550;
  driver().pageHeight = 3300;
  driver().afterBlocks = 219;
  // A run that is never killed counts the events, so the loop below can kill at each one.
  const auto counter = std::make_shared<KillingUi>(-1);
  platform::setUi(counter);
  ASSERT_EQ(scan(), SR_OK);
  const std::vector<std::uint8_t> scanned = fileBytes();
  const int events = counter->events;
  ASSERT_EQ(events, 17) << "16 blocks and the closing";
  for (int killAt = 0; killAt < events; ++killAt) {
    std::ofstream(page, std::ios::trunc) << "an older page";
    resetDriver();
    driver().pageWidth = 2550;
    driver().pageHeight = 3300;
    driver().afterBlocks = 219;
    // The kill must hit only a child process. _exit keeps the child from running the test
    // framework's shutdown.
    const pid_t child = ::fork();
    if (child == 0) {
      platform::setUi(std::make_shared<KillingUi>(killAt));
      scan();
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed at event " << killAt;
    // Only a kill at the closing event, after the rename, leaves the new page.
    if (killAt == events - 1) {
      EXPECT_EQ(fileBytes(), scanned) << "killed after the page was in place";
    } else {
      EXPECT_EQ(fileText(), "an older page") << "killed at event " << killAt;
    }
  }
  EXPECT_EQ(temporariesLeft(), 0) << "the last kill came after the rename";
  std::ofstream(page, std::ios::trunc) << "an older page";
  const pid_t child = ::fork();
  if (child == 0) {
    // A kill at event 3 leaves a temporary behind. The next scan in the folder must remove it and
    // still write the same page.
    platform::setUi(std::make_shared<KillingUi>(3));
    scan();
    ::_exit(0);
  }
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(temporariesLeft(), 1);
  resetDriver();
  driver().pageWidth = 2550;
  driver().pageHeight = 3300;
  driver().afterBlocks = 219;
  // The fixture's own recording UI replaces the killing one for the clean scan.
  platform::setUi(ui);
  ASSERT_EQ(scan(), SR_OK);
  EXPECT_EQ(fileBytes(), scanned);
  EXPECT_EQ(temporariesLeft(), 0);
}

// A file-size limit (with its signal ignored, as the hosts do) is a disk error
// wherever it strikes; the older page stays.
TEST_F(PipelineTest, AFileSizeLimitIsADiskErrorThatKeepsTheOlderPage) {
  driver().pageWidth = 2550;
  driver().pageHeight = 3300;
  driver().afterBlocks = 219;
  // The limits strike before the header, inside the 1078-byte header, and midway through the 8.4
  // MB page.
  for (const rlim_t limit : {rlim_t{0}, rlim_t{1000}, rlim_t{4'000'000}}) {
    std::ofstream(page, std::ios::trunc) << "an older page";
    const pid_t child = ::fork();
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit size{limit, limit};
      ::setrlimit(RLIMIT_FSIZE, &size);
      ::_exit(scan());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << limit;
    EXPECT_EQ(WEXITSTATUS(status), SR_DISK_ERROR) << limit;
    EXPECT_EQ(fileText(), "an older page") << limit;
    EXPECT_EQ(temporariesLeft(), 0) << limit;
  }
}

TEST_F(PipelineTest, ScanOnePageToFileAnswersTheThumbnailSize) {
  driver().pageWidth = 2550;
  driver().pageHeight = 3300;
  driver().afterBlocks = 219;
  SCAN_StartScan(nullptr);
  RGBTRIPLE thumbnail[100 * 100];
  // The 176 x 230 picture gives an area of 175 x 229: 88 high, 175 * 88 / 229 = 67 wide.
  EXPECT_EQ(SCAN_ScanOnePageToFile(page.c_str(), thumbnail), (88 << 16) | 67);
  SCAN_EndScan();
  EXPECT_TRUE(std::filesystem::exists(page));
  // Inside a job, the scan opens the full form of the scanning view.
  EXPECT_NE(std::find(ui->calls.begin(), ui->calls.end(), "scanning open full"), ui->calls.end());
}

// The scanning dialog names the sheet of the host's job it scans, counting from
// the job's start; a scan outside a job (a preview) names none.
TEST_F(PipelineTest, TheScanningDialogCountsTheSheetsOfAScanJob) {
  driver().pageWidth = 2550;
  driver().pageHeight = 3300;
  driver().afterBlocks = 219;
  // Collects the sheet texts shown so far and clears the call log, so each job is checked on its
  // own.
  const auto sheetTexts = [&] {
    std::vector<std::string> texts;
    for (const std::string& call : ui->calls)
      if (call.rfind("scanning text", 0) == 0) texts.push_back(call);
    ui->calls.clear();
    return texts;
  };
  RGBTRIPLE thumbnail[100 * 100];
  for (int job = 0; job < 2; ++job) {
    SCAN_StartScan(nullptr);
    // Any real packed size is far above 10, so this only checks that the scan succeeded.
    for (int sheet = 0; sheet < (job == 0 ? 3 : 1); ++sheet) ASSERT_GT(SCAN_ScanOnePageToFile(page.c_str(), thumbnail), 10);
    SCAN_EndScan();
    EXPECT_EQ(sheetTexts(), job == 0 ? (std::vector<std::string>{"scanning text Sheet 1 ...",
                                                                 "scanning text Sheet 2 ...",
                                                                 "scanning text Sheet 3 ..."})
                                     : std::vector<std::string>{"scanning text Sheet 1 ..."})
        << "job " << job;
  }
  // A direct scan with no StartScan/EndScan around it is outside any job.
  ASSERT_GT(scan(kBlocksWithPicture, thumbnail), 10);
  EXPECT_TRUE(sheetTexts().empty()) << "a scan outside a job counts no sheet";
}

TEST_F(PipelineTest, APageOfTwentyLinesStillGetsAThumbnail) {
  driver().pageWidth = 2550;
  driver().pageHeight = 3300;
  script({20, -5});  // one picture row
  RGBTRIPLE thumbnail[100 * 100];
  // The thumbnail is 1 row high and 88 wide, so even a page cut to 20 lines gets a picture.
  EXPECT_EQ(scan(kBlocksWithPicture, thumbnail), (1 << 16) | 88);
  EXPECT_TRUE(std::filesystem::exists(page));
}

}  // namespace
}  // namespace pelvane
