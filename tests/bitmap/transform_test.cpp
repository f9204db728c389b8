// The five page transforms on real files: every depth, odd sizes, top-down pages,
// the strip method, headers, cancelling, refusals, and ImageMagick as a witness.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "bitmap/transform.h"
#include "pelvane/TBitmapFile.h"
#include "pelvane/pelvane.h"
#include "platform/file.h"
#include "platform/recording_ui.h"
#include "page_files.h"

namespace {

using pagetest::Bytes;
using pagetest::decodeColours;
using pagetest::PageSpec;
using pagetest::Picture;

using TransformFunction = int (*)(const char*, HostWindow);

struct TransformCase {
  const char* name;
  TransformFunction run;
  Picture (*expected)(const Picture&);
  const char* imageMagickArgs;
};

const TransformCase kTransforms[] = {
    {"L90", DoRotateBmpFileL90, pagetest::rotatedLeft, "-rotate -90"},
    {"R90", DoRotateBmpFileR90, pagetest::rotatedRight, "-rotate 90"},
    {"180", DoRotateBmpFile180, pagetest::rotatedHalf, "-rotate 180"},
    {"VMirror", DoVMirror, pagetest::mirroredVertically, "-flip"},
    {"HMirror", DoHMirror, pagetest::mirroredHorizontally, "-flop"},
};

class TransformTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::setUi(ui); }
  void TearDown() override { platform::setUi(nullptr); }

  std::string writePage(const Bytes& bytes, const std::string& name = "page.bmp") {
    const auto path = dir / name;
    pagetest::writeFile(path, bytes);
    return path.string();
  }

  // The page must have become `expected` (colours, so the palette is checked too),
  // with nothing else left in the directory.
  void expectPage(const std::string& path, const Picture& expected) {
    const Bytes after = pagetest::readFile(path);
    EXPECT_GT(pagetest::field32(after, 22), 0) << "the result lies bottom-up";
    EXPECT_EQ(decodeColours(after), expected);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"page.bmp"});
  }

  std::shared_ptr<platform::RecordingUi> ui = std::make_shared<platform::RecordingUi>();
  pagetest::ScratchDirectory dir;
};

// A progress dialog whose reports past 0 raise what `raise` throws.
class RaisingUi : public platform::RecordingUi {
 public:
  explicit RaisingUi(std::function<void()> raise) : raise_(std::move(raise)) {}
  std::unique_ptr<platform::ProgressDialog> openProgressDialog(platform::WindowHandle, bool) override {
    class Dialog : public platform::ProgressDialog {
     public:
      explicit Dialog(std::function<void()> raise) : raise_(std::move(raise)) {}
      void setCaption(std::string_view) override {}
      void setText(std::string_view) override {}
      bool update(int percent) override {
        if (percent > 0) raise_();
        return true;
      }

     private:
      std::function<void()> raise_;
    };
    return std::make_unique<Dialog>(raise_);
  }

 private:
  std::function<void()> raise_;
};

// ---------------------------------------------------------------------------
// Every transform, every depth, odd sizes; round trips.

class TransformDepthTest : public TransformTest, public ::testing::WithParamInterface<int> {};

constexpr int kWidths[] = {1, 7, 9, 10, 2550};
constexpr int kHeights[] = {1, 199, 200, 201};

TEST_P(TransformDepthTest, EveryTransformMovesEveryPixelWhere_ItBelongs) {
  const int bits = GetParam();
  for (const int width : kWidths) {
    for (const int height : kHeights) {
      for (const bool topDown : {false, true}) {
        if (topDown && height != 201) continue;
        const Bytes original = pagetest::makePage({width, height, bits, topDown}, width * 7919u + height);
        const Picture before = decodeColours(original);
        for (const TransformCase& t : kTransforms) {
          SCOPED_TRACE(std::string(t.name) + " " + std::to_string(width) + "x" + std::to_string(height) +
                       (topDown ? " top-down" : ""));
          const std::string page = writePage(original);
          ASSERT_EQ(t.run(page.c_str(), nullptr), 1);
          const bool quarter = t.run == DoRotateBmpFileL90 || t.run == DoRotateBmpFileR90;
          if (quarter || !topDown) {
            expectPage(page, t.expected(before));
          } else {
            EXPECT_EQ(decodeColours(pagetest::readFile(page)), t.expected(before));
          }
        }
      }
    }
  }
}

TEST_P(TransformDepthTest, PairsOfTransformsRestoreThePage) {
  const int bits = GetParam();
  const std::pair<TransformFunction, TransformFunction> pairs[] = {
      {DoRotateBmpFileL90, DoRotateBmpFileR90},
      {DoRotateBmpFile180, DoRotateBmpFile180},
      {DoVMirror, DoVMirror},
      {DoHMirror, DoHMirror},
  };
  for (const int width : kWidths) {
    for (const int height : kHeights) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
      const Bytes original = pagetest::makePage({width, height, bits}, width * 31u + height);
      for (const auto& [first, second] : pairs) {
        const std::string page = writePage(original);
        ASSERT_EQ(first(page.c_str(), nullptr), 1);
        ASSERT_EQ(second(page.c_str(), nullptr), 1);
        const Bytes after = pagetest::readFile(page);
        EXPECT_EQ(decodeColours(after), decodeColours(original));
        if (first == DoVMirror) {
          EXPECT_EQ(after, original) << "byte for byte";
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, TransformDepthTest, ::testing::Values(1, 4, 8, 24),
                         [](const auto& info) { return std::to_string(info.param) + "bit"; });

// Pages of several megabytes are turned in many batches of result lines, each
// made of blocks of pixels with a partial block at the edges; the batches and
// blocks must join up whatever the width, the direction and the orientation.
TEST_F(TransformTest, LargePagesAreTurnedInStripsWithTheSamePixels) {
  const PageSpec specs[] = {{1367, 1001, 24}, {1367, 1001, 24, true}, {2551, 1601, 8}, {2551, 1601, 8, true}};
  for (const PageSpec& spec : specs) {
    const Bytes original = pagetest::makePage(spec, 5);
    ASSERT_GT(original.size(), pelvane::kTurnMemoryBytes);
    for (const TransformCase& t : {kTransforms[0], kTransforms[1]}) {
      SCOPED_TRACE(std::string(t.name) + " " + std::to_string(spec.bits) + (spec.topDown ? " top-down" : ""));
      const std::string page = writePage(original);
      ASSERT_EQ(t.run(page.c_str(), nullptr), 1);
      expectPage(page, t.expected(decodeColours(original)));
    }
  }
}

// On a file system that takes direct writes (a disk, where the other tests use
// memory) the results go past the page cache, in blocks that do not follow the
// lines: every transform and the 256-colour copy make there the very bytes they
// make in memory.
TEST_F(TransformTest, ResultsWrittenDirectlyAreTheSameBytes) {
  const pagetest::ScratchDirectory disk(std::filesystem::temp_directory_path());
  const auto there = disk / "page.bmp";
  pagetest::writeFile(there, Bytes(1, 0));
  const int probe = ::open(there.c_str(), O_RDONLY | O_CLOEXEC);
  const std::size_t alignment = pelvane::directWriteAlignment(probe);
  ::close(probe);
  if (alignment == 0) GTEST_SKIP() << "the temporary directory takes no direct writes";
  // Results of several chunks of the writer's, and of less than one block.
  const PageSpec specs[] = {{2000, 1500, 24}, {613, 411, 24, true}, {2551, 1601, 8}, {2550, 330, 1}, {37, 23, 4}};
  for (const PageSpec& spec : specs) {
    const Bytes original = pagetest::makePage(spec, 41);
    for (const TransformCase& t : kTransforms) {
      SCOPED_TRACE(std::string(t.name) + " " + std::to_string(spec.width) + "x" + std::to_string(spec.height) + " " +
                   std::to_string(spec.bits));
      const std::string here = writePage(original);
      pagetest::writeFile(there, original);
      ASSERT_EQ(t.run(here.c_str(), nullptr), 1);
      ASSERT_EQ(t.run(there.c_str(), nullptr), 1);
      EXPECT_EQ(pagetest::readFile(there), pagetest::readFile(here));
      EXPECT_EQ(decodeColours(pagetest::readFile(there)), t.expected(decodeColours(original)));
    }
    if (spec.bits == 24) {
      const std::string page = writePage(original);
      TBitmapFile bitmap;
      ASSERT_EQ(bitmap.Open(page.c_str()), 1);
      ASSERT_EQ(bitmap.Write(nullptr, 0, (dir / "copy.bmp").c_str(), 0), 1);
      ASSERT_EQ(bitmap.Write(nullptr, 0, (disk / "copy.bmp").c_str(), 0), 1);
      EXPECT_EQ(pagetest::readFile(disk / "copy.bmp"), pagetest::readFile(dir / "copy.bmp")) << "256-colour copy";
      std::filesystem::remove(dir / "copy.bmp");
    }
  }
}

TEST_F(TransformTest, QuarterTurnRewritesTheHeaders) {
  const Bytes original = pagetest::makePage({2550, 3300, 1}, 3);
  const std::string page = writePage(original);
  ASSERT_EQ(DoRotateBmpFileL90(page.c_str(), nullptr), 1);
  const Bytes turned = pagetest::readFile(page);
  EXPECT_EQ(pagetest::field32(turned, 18), 3300);
  EXPECT_EQ(pagetest::field32(turned, 22), 2550);
  EXPECT_EQ(pagetest::field32(turned, 34), 416 * 2550);
  EXPECT_EQ(pagetest::field32(turned, 2), 62 + 416 * 2550);
  EXPECT_EQ(turned.size(), 62u + 416u * 2550u);
  EXPECT_EQ(pagetest::field32(turned, 38), 7874) << "resolutions follow the axes";
  EXPECT_EQ(pagetest::field32(turned, 42), 11811);
  EXPECT_TRUE(std::equal(original.begin() + 46, original.begin() + 62, turned.begin() + 46)) << "palette kept";

  ASSERT_EQ(DoRotateBmpFileR90(page.c_str(), nullptr), 1);
  EXPECT_EQ(pagetest::readFile(page), original);
}

TEST_F(TransformTest, CoreHeaderPagesKeepTheirShortHeader) {
  const Bytes original = pagetest::makeCorePage(13, 5, 8, 11);
  const std::string page = writePage(original);
  ASSERT_EQ(DoRotateBmpFileR90(page.c_str(), nullptr), 1);
  const Bytes turned = pagetest::readFile(page);
  EXPECT_EQ(turned[18] | turned[19] << 8, 5);
  EXPECT_EQ(turned[20] | turned[21] << 8, 13);
  EXPECT_EQ(decodeColours(turned), pagetest::rotatedRight(decodeColours(original)));
}

// Reversing a line moves sub-byte pixels back to the start of the line.
// 1-bit lines long enough to be reversed sixteen bytes at a time, with every
// count of pixels in the last byte: the pixels land mirrored, and the bits after
// the last pixel are 0.
TEST_F(TransformTest, LongOneBitLinesAreReversedBitForBit) {
  for (const int width : {136, 137, 138, 139, 140, 141, 142, 143, 144, 2048}) {
    const Bytes original = pagetest::makePage({width, 3, 1}, static_cast<std::uint32_t>(width));
    for (const TransformCase& t : {kTransforms[2], kTransforms[4]}) {
      SCOPED_TRACE(std::string(t.name) + ", " + std::to_string(width) + " pixels");
      const std::string page = writePage(original);
      ASSERT_EQ(t.run(page.c_str(), nullptr), 1);
      const Bytes after = pagetest::readFile(page);
      EXPECT_EQ(decodeColours(after), t.expected(decodeColours(original)));
      const auto offset = static_cast<std::size_t>(pagetest::field32(after, 10));
      const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
      const auto lastBits = static_cast<std::uint8_t>(0xFF >> (width % 8 == 0 ? 8 : width % 8));
      for (std::size_t line = 0; line < 3; ++line) {
        EXPECT_EQ(after[offset + line * stride + static_cast<std::size_t>(width - 1) / 8] & lastBits, 0) << "line " << line;
      }
    }
  }
}

TEST_F(TransformTest, HorizontalMirrorOfSubBytePixels) {
  struct Case {
    int bits;
    int width;
    Bytes line;
    Bytes mirrored;
  };
  const Case cases[] = {
      {1, 10, {0b10000000, 0b00000000, 0, 0}, {0b00000000, 0b01000000, 0, 0}},
      {1, 10, {0b10000000, 0b00111111, 0, 0}, {0b00000000, 0b01000000, 0, 0}},  // padding bits dropped
      {1, 8, {0b11000001, 0, 0, 0}, {0b10000011, 0, 0, 0}},
      {4, 3, {0xAB, 0xC0, 0, 0}, {0xCB, 0xA0, 0, 0}},
      {8, 3, {1, 2, 3, 0}, {3, 2, 1, 0}},
      {24, 2, {1, 2, 3, 4, 5, 6, 0, 0}, {4, 5, 6, 1, 2, 3, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.width) + " pixels");
    Bytes file = pagetest::makePage({c.width, 1, c.bits}, 1);
    const std::size_t offset = static_cast<std::size_t>(pagetest::field32(file, 10));
    ASSERT_EQ(file.size() - offset, c.line.size());
    std::copy(c.line.begin(), c.line.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
    const std::string page = writePage(file);
    ASSERT_EQ(DoHMirror(page.c_str(), nullptr), 1);
    const Bytes after = pagetest::readFile(page);
    EXPECT_EQ(Bytes(after.begin() + static_cast<std::ptrdiff_t>(offset), after.end()), c.mirrored);
  }
}

TEST_F(TransformTest, CancelLeavesThePageAsItWas) {
  const Bytes original = pagetest::makePage({1367, 1001, 24}, 8);
  for (const int cancelAt : {0, 1, 3}) {
    for (const TransformCase& t : kTransforms) {
      SCOPED_TRACE(std::string(t.name) + " cancelled at report " + std::to_string(cancelAt));
      ui->cancelAfterUpdates = cancelAt;
      const std::string page = writePage(original);
      EXPECT_EQ(t.run(page.c_str(), nullptr), 0);
      EXPECT_EQ(pagetest::readFile(page), original);
      EXPECT_EQ(dir.entries(), std::vector<std::string>{"page.bmp"}) << "no result file left behind";
    }
  }
}

TEST_F(TransformTest, ShowsTheOperationProgressDialog) {
  const std::string page = writePage(pagetest::makePage({300, 400, 8}, 2));
  ASSERT_EQ(DoRotateBmpFile180(page.c_str(), nullptr), 1);
  ASSERT_GE(ui->calls.size(), 5u);
  EXPECT_EQ(ui->calls[0], "progress open cancellable");
  EXPECT_EQ(ui->calls[1], "progress caption Image Rotate & Flip");
  EXPECT_EQ(ui->calls[2], "progress text Processing...");
  EXPECT_EQ(ui->progressUpdates.front(), 0);
  EXPECT_EQ(ui->progressUpdates.back(), 100);
  EXPECT_TRUE(std::is_sorted(ui->progressUpdates.begin(), ui->progressUpdates.end()));
  EXPECT_EQ(ui->calls.back(), "progress close");
}

TEST_F(TransformTest, PagesOfOtherDepthsAreRefusedBeforeAnythingIsWritten) {
  Bytes twoBit = pagetest::makePage({16, 4, 4}, 4);
  twoBit[28] = 2;
  const std::pair<TransformFunction, std::vector<std::string>> cases[] = {
      {DoRotateBmpFileL90, {"color num err 01", "color num error"}},
      {DoRotateBmpFileR90, {"color num err 02", "color num error"}},
      {DoRotateBmpFile180, {"coding error #9605031249"}},
      {DoHMirror, {"coding error #9605031249"}},
      {DoVMirror, {}},
  };
  for (const auto& [run, messages] : cases) {
    ui->messages.clear();
    const std::string page = writePage(twoBit);
    EXPECT_EQ(run(page.c_str(), nullptr), 0);
    EXPECT_EQ(pagetest::readFile(page), twoBit);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"page.bmp"});
    ASSERT_EQ(ui->messages.size(), messages.size());
    for (std::size_t k = 0; k < messages.size(); ++k) EXPECT_EQ(ui->messages[k].text, messages[k]);
  }
}

TEST_F(TransformTest, FilesThatAreNoWholePageAreLeftAlone) {
  Bytes truncated = pagetest::makePage({100, 100, 24}, 6);
  truncated.resize(truncated.size() - 1);
  Bytes compressed = pagetest::makePage({100, 100, 8}, 6);
  compressed[30] = 1;
  Bytes longHeader = pagetest::makePage({100, 100, 8}, 6);
  longHeader[14] = 108;
  const Bytes notBitmap(5000, 0x42);
  for (const Bytes& file : {truncated, compressed, longHeader, notBitmap}) {
    for (const TransformCase& t : kTransforms) {
      const std::string page = writePage(file);
      EXPECT_EQ(t.run(page.c_str(), nullptr), 0) << t.name;
      EXPECT_EQ(pagetest::readFile(page), file);
    }
  }
  EXPECT_EQ(DoHMirror((dir / "missing.bmp").c_str(), nullptr), 0);
  EXPECT_EQ(DoHMirror(nullptr, nullptr), 0);
}

// The transforms refuse what TBitmapFile refuses: a pixel offset past both
// headers and a full palette, here with a gap before the pixels that other
// readers would take.
TEST_F(TransformTest, PagesTBitmapFileRefusesAreLeftAlone) {
  Bytes gap = pagetest::makePage({30, 20, 24}, 6);
  gap.insert(gap.begin() + 54, 2000 - 54, 0);
  pagetest::setField32(gap, 10, 2000);
  pagetest::setField32(gap, 2, static_cast<std::uint32_t>(gap.size()));
  const std::string page = writePage(gap);
  TBitmapFile reader;
  ASSERT_EQ(reader.Open(page.c_str()), 0);
  for (const TransformCase& t : kTransforms) {
    EXPECT_EQ(t.run(page.c_str(), nullptr), 0) << t.name;
    EXPECT_EQ(pagetest::readFile(page), gap) << t.name;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"page.bmp"});
  }
}

// A 1 x 1 page whose pixels lie 0xFFFFFF00 bytes in (a sparse file) is refused
// before anything the size of that offset is taken, even with memory short.
TEST_F(TransformTest, AHugePixelOffsetIsRefusedWithMemoryShort) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
  Bytes head = pagetest::makePage({1, 1, 24}, 2);
  constexpr std::uint32_t kOffset = 0xFFFFFF00;
  constexpr int kEscaped = 100;
  pagetest::setField32(head, 10, kOffset);
  const std::string page = writePage(head);
  ASSERT_EQ(::truncate(page.c_str(), static_cast<off_t>(kOffset) + 4), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit memory{1ull << 30, 1ull << 30};
    ::setrlimit(RLIMIT_AS, &memory);
    int accepted = 0;
    try {
      for (const TransformCase& t : kTransforms) accepted += t.run(page.c_str(), nullptr);
    } catch (...) {
      ::_exit(kEscaped);
    }
    ::_exit(accepted);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the transform died";
  EXPECT_NE(WEXITSTATUS(status), kEscaped) << "an exception reached the caller";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "transforms that took the page";
  EXPECT_EQ(pagetest::readFileHead(page, head.size()), head);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"page.bmp"});
}

// Only the file exception reaches the caller: running out of memory, or any other
// failure inside, is a transform that did nothing.
TEST_F(TransformTest, OnlyFileErrorsReachTheCaller) {
  platform::setUi(std::make_shared<RaisingUi>([] { throw std::bad_alloc(); }));
  const Bytes original = pagetest::makePage({300, 200, 8}, 8);
  for (const TransformCase& t : kTransforms) {
    const std::string page = writePage(original);
    EXPECT_EQ(t.run(page.c_str(), nullptr), 0) << t.name;
    EXPECT_EQ(pagetest::readFile(page), original) << t.name;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"page.bmp"});
  }
}

// Sizes the header fields allow but no reader of pages accepts: a 1-bit line of
// 2^31 - 1 pixels (a sparse file), and a quarter turn whose result lines would be
// longer than any page may have. Refused, the page untouched.
TEST_F(TransformTest, LinesLongerThanPagesMayHaveAreRefused) {
  struct Case {
    const char* what;
    Bytes head;
    std::int32_t width;
    std::int32_t height;
    std::uint64_t length;
    std::vector<TransformFunction> refused;
  };
  const Case cases[] = {
      {"1-bit line of 2^31 - 1 pixels", pagetest::makePage({8, 1, 1}, 2), 0x7FFFFFFF, 1, 62 + (1ull << 28),
       {DoRotateBmpFileL90, DoRotateBmpFileR90, DoRotateBmpFile180, DoVMirror, DoHMirror}},
      {"100 x 22,000 at 24 bits turned", pagetest::makePage({100, 1, 24}, 2), 100, 22000, 54 + 300ull * 22000,
       {DoRotateBmpFileL90, DoRotateBmpFileR90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes head = c.head;
    pagetest::setField32(head, 18, static_cast<std::uint32_t>(c.width));
    pagetest::setField32(head, 22, static_cast<std::uint32_t>(c.height));
    const std::string page = writePage(head);
    ASSERT_EQ(::truncate(page.c_str(), static_cast<off_t>(c.length)), 0);
    for (const TransformFunction run : c.refused) {
      EXPECT_EQ(run(page.c_str(), nullptr), 0);
      EXPECT_EQ(std::filesystem::file_size(page), c.length);
      EXPECT_EQ(dir.entries(), std::vector<std::string>{"page.bmp"});
    }
    EXPECT_EQ(pagetest::readFileHead(page, head.size()), head);
  }
}

TEST_F(TransformTest, TheNewPageKeepsPermissionsAndLinks) {
  const Bytes original = pagetest::makePage({40, 30, 24}, 9);
  const std::string page = writePage(original);
  ASSERT_EQ(::chmod(page.c_str(), 0604), 0);
  const auto link = dir / "link.bmp";
  std::filesystem::create_symlink(page, link);

  ASSERT_EQ(DoRotateBmpFileL90(link.c_str(), nullptr), 1);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(decodeColours(pagetest::readFile(page)), pagetest::rotatedLeft(decodeColours(original)));
  struct stat status {};
  ASSERT_EQ(::stat(page.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0604u);
}

TEST_F(TransformTest, PagesThatMayNotBeWrittenAreLeftAlone) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  const Bytes original = pagetest::makePage({40, 30, 24}, 9);
  const std::string page = writePage(original);
  ASSERT_EQ(::chmod(page.c_str(), 0444), 0);
  EXPECT_EQ(DoHMirror(page.c_str(), nullptr), 0);
  EXPECT_EQ(pagetest::readFile(page), original);
}

// What another program is told when it asks, without waiting, to open `path`
// for writing: 0 when it may, else the error.
int openForWritingElsewhere(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    ::_exit(fd >= 0 ? 0 : errno);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// While a quarter turn works from the page as the page cache holds it, no other
// program may open the page for writing (or shorten it): it waits, or asking not
// to wait is refused, and this process is sent no signal for it. A page open for
// writing elsewhere is read with ordinary reads instead and turned all the same.
TEST_F(TransformTest, NoOtherProgramWritesThePageWhileATurnReadsIt) {
  const Bytes original = pagetest::makePage({1367, 1001, 24}, 12);
  struct Case {
    bool openForWritingHere;
    int otherProgramTold;
  };
  for (const Case c : {Case{false, EWOULDBLOCK}, Case{true, 0}}) {
    SCOPED_TRACE(c.openForWritingHere ? "page open for writing" : "page only read");
    const std::string page = writePage(original);
    constexpr int kNotAsked = -2;
    int told = kNotAsked;
    platform::setUi(std::make_shared<RaisingUi>([&] {
      if (told == kNotAsked) told = openForWritingElsewhere(page);
    }));
    const int writer = c.openForWritingHere ? ::open(page.c_str(), O_WRONLY | O_CLOEXEC) : -1;
    EXPECT_EQ(DoRotateBmpFileL90(page.c_str(), nullptr), 1);
    if (writer >= 0) ::close(writer);
    EXPECT_EQ(told, c.otherProgramTold);
    EXPECT_EQ(decodeColours(pagetest::readFile(page)), pagetest::rotatedLeft(decodeColours(original)));
  }
}

// A failed write while building reaches the caller; the page stays whole.
TEST_F(TransformTest, AFileErrorWhileBuildingLeavesThePage) {
  platform::setUi(std::make_shared<RaisingUi>([] { throw platform::FileException(ENOSPC, "write"); }));
  const Bytes original = pagetest::makePage({1367, 1001, 24}, 8);
  for (const TransformCase& t : kTransforms) {
    const std::string page = writePage(original);
    EXPECT_THROW(t.run(page.c_str(), nullptr), platform::FileException) << t.name;
    EXPECT_EQ(pagetest::readFile(page), original);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"page.bmp"});
  }
}

// ImageMagick's answer on the same page must be ours, pixel for pixel.
TEST_F(TransformTest, ImageMagickAgrees) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
  const PageSpec specs[] = {{37, 23, 24}, {1367, 1001, 24}, {613, 411, 24, true}, {37, 23, 8}, {613, 411, 8}};
  for (const PageSpec& spec : specs) {
    const Bytes original = pagetest::makePage(spec, 77);
    const std::string source = writePage(original, "source.bmp");
    for (const TransformCase& t : kTransforms) {
      SCOPED_TRACE(std::string(t.name) + " " + std::to_string(spec.width) + "x" + std::to_string(spec.height) + " " +
                   std::to_string(spec.bits));
      const std::string page = writePage(original);
      ASSERT_EQ(t.run(page.c_str(), nullptr), 1);
      const auto witness = dir / "witness.ppm";
      const std::string command =
          "convert '" + source + "' " + t.imageMagickArgs + " 'ppm:" + witness.string() + "'";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      EXPECT_EQ(decodeColours(pagetest::readFile(page)), pagetest::readPpm(witness));
    }
  }
}

}  // namespace
