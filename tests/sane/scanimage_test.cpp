// Debian's scanimage against the built backend and the virtual scanner: listing,
// options, the read-size conformance test, pages against the sheet, batches, the
// calibration button and every scanner fault, each followed by a scan that works.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "front_end.h"
#include "tests/support/port_holder.h"
#include "sim/sample_sheet.h"
#include "tests/support/squared_error.h"

namespace sane_test {
namespace {

namespace fs = std::filesystem;

// Pixel for pixel, a colour page at 300 dpi holds this floor through Pelvane too.
constexpr double kPixelFloor = 38.0;

// Gray Letter at 50 dpi is 425 × 550 pixels, the quick page used to check that a scan still works
// after each test.
const std::vector<std::string> kSmallGrayPage = {"-d", "q480x:sim", "--mode", "Gray", "--resolution", "50"};

// Pixels in rows top to bottom, three bytes each in the order red, green, blue.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

// A binary PPM as ImageMagick writes it.
Image readPpm(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int max = 0;
  Image image;
  in >> magic >> image.width >> image.height >> max;
  // Skips the single whitespace byte after the maximum value, where the binary pixels begin.
  in.get();
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
  // A wrong magic, a maximum other than 255 or a short read gives an Image of width 0, which fails
  // the size assertions of the caller.
  if (magic != "P6" || max != 255 || !in) return {};
  return image;
}

// One front end is shared by the whole suite and calibrated once, because every scan needs the
// calibration stored in its system directory.
class Scanimage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // FrontEnd appends this process's id to the root, and opening it points this process at the
    // same system directory.
    frontEnd = openSharedFrontEnd(fs::path(testing::TempDir()) / "q480x-scanimage");
    ASSERT_TRUE(frontEnd->calibrate());
  }
  // Removes the shared root, including every file the tests wrote there.
  static void TearDownTestSuite() { closeSharedFrontEnd(frontEnd); }
  // Output files live under the shared root, so closing the suite removes them too.
  fs::path file(const std::string& name) const { return frontEnd->root() / name; }

  static FrontEnd* frontEnd;
};
FrontEnd* Scanimage::frontEnd = nullptr;

TEST_F(Scanimage, ListsTheVirtualScannerAndItsOptions) {
  const fs::path list = file("list.txt");
  // The front end sends scanimage's standard output into the given file; its standard error ends
  // up in Outcome::out.
  ASSERT_EQ(frontEnd->scanimage({"-L"}, {}, list).exitCode, 0);
  std::ifstream in(list);
  const std::string listed(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(listed.find("device `q480x:sim' is a Pelvane Q480XA sheetfed scanner"), std::string::npos) << listed;

  const fs::path options = file("options.txt");
  ASSERT_EQ(frontEnd->scanimage({"-d", "q480x:sim", "-A"}, {}, options).exitCode, 0);
  std::ifstream described(options);
  const std::string text(std::istreambuf_iterator<char>(described), {});
  // Defaults in brackets: -x defaults to the full 215.9 mm and -y to Letter's 279.4 mm, while -y
  // allows up to Legal's 355.6 mm.
  for (const char* expected :
       {"--mode Color|Gray|Lineart|Halftone [Color]", "--resolution 50|100|150|200|250|300|350|400|450|500|550|600|650|700|750|800|850|900|950|1000|1050|1100|"
        "1150|1200dpi [300]",
        "--source ADF [ADF]", "--preview[=(yes|no)] [no]", "-x 0..215.9mm [215.9]", "-y 0..355.6mm [279.4]", "--brightness -100..100",
        "--threshold 0..255 (in steps of 1) [inactive]",
        "--halftone-pattern 8x8 Diagonal|8x8 Speckle|4x4 Diagonal [inactive]", "--page-loaded[=(yes|no)] [yes]",
        "--calibrate [advanced]"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

TEST_F(Scanimage, ReadSizeConformanceTestPassesInEveryMode) {
  std::vector<const char*> modes = {"Color", "Gray", "Lineart", "Halftone"};
#if PELVANE_SANITIZED
  // Scans are slow under the sanitizers: one mode of three bytes and one of bits.
  modes = {"Color", "Halftone"};
#endif
  for (const char* mode : modes) {
    // -T runs scanimage's read-size test, here with a feeder of 100 sheets. Its verdict is read
    // from standard error.
    const Outcome run = frontEnd->scanimage({"-d", "q480x:sim", "--mode", mode, "--resolution", "50", "-T"},
                                        {{"Q480X_SIM_SHEETS", "100"}});
    EXPECT_EQ(run.exitCode, 0) << mode << "\n" << run.out;
    EXPECT_EQ(run.out.find("FAIL"), std::string::npos) << mode << "\n" << run.out;
    EXPECT_NE(run.out.find("PASS"), std::string::npos) << mode << "\n" << run.out;
  }
}

TEST_F(Scanimage, ColourPageAt300DpiMatchesTheSheet) {
#if PELVANE_SANITIZED
  GTEST_SKIP() << "a whole 300-dpi page takes minutes under the sanitizers";
#endif
  const fs::path png = file("page.png"), ppm = file("page.ppm");
  // The PNG is converted to binary PPM with ImageMagick's convert so that readPpm can compare it
  // against the sample sheet pixel by pixel.
  const Outcome run = frontEnd->scanimage({"-d", "q480x:sim", "--mode", "Color", "--resolution", "300", "--format=png"},
                                      {}, png);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  ASSERT_EQ(std::system(("convert '" + png.string() + "' '" + ppm.string() + "'").c_str()), 0);
  const Image page = readPpm(ppm);
  ASSERT_EQ(page.width, 2550);
  ASSERT_EQ(page.height, 3300);
  const sim::Sheet sheet = sim::sampleSheet();
  SquaredError error;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      const std::uint8_t* got = &page.rgb[(static_cast<std::size_t>(y) * page.width + x) * 3];
      const sim::Rgb want = sheet.at(x, y);
      error.add(got[0], want.red);
      error.add(got[1], want.green);
      error.add(got[2], want.blue);
    }
  std::printf("scanimage colour page at 300 dpi: PSNR %.2f dB\n", error.psnr());
  // The squared error covers every channel of every pixel, and the PSNR is printed so drift shows
  // even when the test passes.
  EXPECT_GT(error.psnr(), kPixelFloor);
}

// Width and height of an image file as ImageMagick reads it, or "" when it cannot.
std::string imageSize(const fs::path& image) {
  // Standard error joins the pipe, and a failing identify gives "". At most 255 bytes are read.
  FILE* identify = popen(("identify -format '%w %h' '" + image.string() + "' 2>&1").c_str(), "r");
  if (!identify) return {};
  char text[256] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, identify);
  return pclose(identify) == 0 ? std::string(text, n) : std::string();
}

// The sheet is Letter (11 in); an area of Legal length makes a page as long as the
// sheet, written whole in every format; the smallest area gives a pixel, not an empty
// page.
TEST_F(Scanimage, PageEndsWithTheSheetInEveryFormat) {
  // scanimage's -x and -y are width and height, -l and -t the left and top. A 355.6 mm area at 100
  // dpi stops at the sheet's 1100 lines. A top of 254 mm (10 in) with 4 in of height ends 1 in
  // past the top, giving 100 lines. The last case is a zero area that still gives 1 × 1.
  const struct {
    const char* format;
    const char* dpi;
    std::vector<std::string> area;
    const char* size;
  } cases[] = {
      {"pnm", "100", {"-y", "355.6"}, "850 1100"},
      {"png", "100", {"-y", "355.6"}, "850 1100"},
      {"tiff", "100", {"-y", "355.6"}, "850 1100"},
      {"png", "100", {"-t", "254", "-y", "101.6"}, "850 100"},
      {"png", "50", {"-l", "215.9", "-t", "0", "-x", "0", "-y", "0"}, "1 1"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"-d", "q480x:sim", "--mode", "Gray", "--resolution", c.dpi,
                                          std::string("--format=") + c.format};
    arguments.insert(arguments.end(), c.area.begin(), c.area.end());
    const fs::path page = file(std::string("sheet-long.") + c.format);
    const Outcome run = frontEnd->scanimage(arguments, {}, page);
    EXPECT_EQ(run.exitCode, 0) << c.format << " " << c.size << "\n" << run.out;
    EXPECT_EQ(imageSize(page), c.size) << c.format;
  }
}

// An area whose top lies below the sheet's end has no lines: the sheet is too short,
// which is no jam, and the next scan works.
TEST_F(Scanimage, AreaBelowTheSheetsEndIsASheetTooShort) {
  // The top of 300 mm lies below the sheet's 279.4 mm, so no line of the area exists.
  const Outcome run = frontEnd->scanimage({"-d", "q480x:sim", "--mode", "Gray", "--resolution", "50", "-t", "300",
                                           "-y", "40"},
                                          {}, file("below.pnm"));
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.out.find("the sheet is too short"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("jammed"), std::string::npos) << run.out;
  EXPECT_EQ(frontEnd->scanimage(kSmallGrayPage, {}, file("next.pnm")).exitCode, 0);
}

// SANE_DEBUG_Q480X: level 5 tells each entry point, option set, the parameters and
// the page's end; level 1 only errors.
TEST_F(Scanimage, DebugOutputFollowsItsLevel) {
  // The same page as kSmallGrayPage, 425 × 550 pixels at one byte each.
  const std::vector<std::string> page = {"-d", "q480x:sim", "--mode", "Gray", "--resolution", "50"};
  const Outcome detailed = frontEnd->scanimage(page, {{"SANE_DEBUG_Q480X", "5"}}, file("debug.pnm"));
  ASSERT_EQ(detailed.exitCode, 0) << detailed.out;
  for (const char* line : {"[q480x] sane_init", "[q480x] sane_open(\"sim\")", "[q480x] sane_control_option(",
                           "[q480x] option mode set to \"Gray\": status 0",
                           "[q480x] option resolution set to 50: status 0", "[q480x] sane_start",
                           "[q480x] page of 425 x 550 scanned",
                           "[q480x] parameters (the page's): format 0, 425 x 550 pixels, 425 bytes a line, depth 8",
                           "[q480x] sane_read(", "[q480x] page end: 550 lines of 425 bytes given", "[q480x] sane_close",
                           "[q480x] sane_exit"})
    EXPECT_NE(detailed.out.find(line), std::string::npos) << line << "\n" << detailed.out.substr(0, 4000);
  const Outcome quiet = frontEnd->scanimage(page, {{"SANE_DEBUG_Q480X", "1"}}, file("debug.pnm"));
  ASSERT_EQ(quiet.exitCode, 0) << quiet.out;
  // At level 1 a successful scan prints no line of the backend's.
  EXPECT_EQ(quiet.out.find("[q480x]"), std::string::npos) << quiet.out;
}

TEST_F(Scanimage, BatchScansEverySheetAndStopsOnTheEmptyFeeder) {
  std::vector<std::string> arguments = kSmallGrayPage;
  // scanimage numbers the files from 1; the feeder holds three sheets, so a fourth file must not
  // appear.
  arguments.push_back("--batch=" + file("sheet%d.pnm").string());
  const Outcome run = frontEnd->scanimage(arguments, {{"Q480X_SIM_SHEETS", "3"}});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("3 pages scanned"), std::string::npos) << run.out;
  for (int sheet = 1; sheet <= 3; ++sheet) {
    std::error_code error;
    // A 425 x 550 gray page and its header.
    EXPECT_GT(fs::file_size(file("sheet" + std::to_string(sheet) + ".pnm"), error), 425u * 550u) << sheet;
  }
  EXPECT_FALSE(fs::exists(file("sheet4.pnm")));
}

TEST_F(Scanimage, WithoutCalibrationTheScanStopsWithAClearMessage) {
  // A front end of its own with an empty system directory, so no calibration exists for its scans.
  const FrontEnd uncalibrated(fs::path(testing::TempDir()) / "q480x-uncalibrated");
  const fs::path page = uncalibrated.root() / "page.pnm";
  Outcome run = uncalibrated.scanimage(kSmallGrayPage, {}, page);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.out.find("the scanner has not been calibrated"), std::string::npos) << run.out;
  // Size 0 rather than a missing file, because FrontEnd::start creates and truncates the output
  // before scanimage runs.
  EXPECT_EQ(fs::file_size(page), 0u) << "no pixels without a calibration";

  ASSERT_TRUE(uncalibrated.calibrate());
  // The calibration is written into the system directory as q480x.shd of this exact size.
  EXPECT_EQ(fs::file_size(uncalibrated.systemDir() / "q480x.shd"), 11496u);
  run = uncalibrated.scanimage(kSmallGrayPage, {}, page);
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_GT(fs::file_size(page), 425u * 550u);
  fs::remove_all(uncalibrated.root());
}

// Every case must fail with scanimage's message for its status and leave the backend able to scan
// again. The faults come from the virtual scanner's Q480X_SIM_FAULT, except one, where another
// process holds the port.
TEST_F(Scanimage, EveryFaultEndsWithItsStatusAndTheNextScanWorks) {
  const struct {
    const char* name;
    Environment environment;
    bool portHeldElsewhere;
    const char* message;
  } cases[] = {
      {"no paper", {{"Q480X_SIM_FAULT", "nopaper"}}, false, "sane_start: Document feeder out of documents"},
      {"busy port", {{"Q480X_SIM_FAULT", "busy"}}, false, "sane_start: Device busy"},
      {"port held by another process", {}, true, "sane_start: Device busy"},
      {"no scanner", {{"Q480X_SIM_FAULT", "noscanner"}}, false, "sane_start: Error during device I/O"},
      {"jam before 20 lines", {{"Q480X_SIM_FAULT", "jam:10"}}, false, "sane_start: Document feeder jammed"},
      {"jam after 20 lines", {{"Q480X_SIM_FAULT", "jam:900"}}, false, "sane_start: Document feeder jammed"},
      {"cable pulled before 20 lines", {{"Q480X_SIM_FAULT", "cable:10"}}, false, "sane_start: Error during device I/O"},
      {"cable pulled after 20 lines", {{"Q480X_SIM_FAULT", "cable:900"}}, false, "sane_start: Error during device I/O"},
  };
  for (const auto& c : cases) {
    const pid_t holder = c.portHeldElsewhere ? support::holdPortInAnotherProcess() : 0;
    ASSERT_GE(holder, 0) << c.name;
    const Outcome failed = frontEnd->scanimage(kSmallGrayPage, c.environment, file("fault.pnm"));
    // The holder is killed and reaped before the next scan, so the port is free for it.
    if (holder > 0) {
      kill(holder, SIGKILL);
      waitpid(holder, nullptr, 0);
    }
    EXPECT_NE(failed.exitCode, 0) << c.name;
    EXPECT_NE(failed.out.find(c.message), std::string::npos) << c.name << ": " << failed.out;
    const Outcome next = frontEnd->scanimage(kSmallGrayPage, {}, file("next.pnm"));
    EXPECT_EQ(next.exitCode, 0) << c.name << ": " << next.out;
  }
}

// scanimage's Ctrl-C while the backend scans the sheet: the scan stops, nothing is
// written, and the next scan works.
TEST_F(Scanimage, InterruptInTheMiddleOfAPageStopsTheScan) {
  const fs::path page = file("interrupted.pnm");
  // Colour Letter at 600 dpi is 5100 × 6600 pixels, long enough that one second lands in the
  // middle of the page.
  const pid_t pid = frontEnd->start({"-d", "q480x:sim", "--mode", "Color", "--resolution", "600"}, {}, page);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  kill(pid, SIGINT);
  const Outcome interrupted = frontEnd->finish(pid, 60);
  // finish reports -1 when scanimage had to be killed after 60 seconds rather than exiting on
  // SIGINT.
  EXPECT_NE(interrupted.exitCode, -1) << "scanimage did not stop";
  EXPECT_NE(interrupted.exitCode, 0) << interrupted.out;
  // A complete page would be at least 5100 × 6600 × 3 bytes of pixels.
  EXPECT_LT(fs::file_size(page), 5100u * 6600u * 3u) << "the page stopped short";
  const Outcome next = frontEnd->scanimage(kSmallGrayPage, {}, file("next.pnm"));
  EXPECT_EQ(next.exitCode, 0) << next.out;
}

}  // namespace
}  // namespace sane_test
