// Pages scanned from the virtual scanner through libpelvane.so and q480x.so, as a
// host scans them: pixels against the sheet, thumbnails against the page, and every
// fault of the scanner ending with its result and no file.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "host_process.h"
#include "sim/sample_sheet.h"
#include "sim/sensor.h"
#include "sim/sheet.h"
#include "tests/support/squared_error.h"
#include "tests/support/temporary_dir.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The virtual scanner lengthens green's exposure to this on calibration; its one-bit
// lines are the luminance brightened by green's exposure over the reference.
constexpr double kBitGain = 6460.0 / 5900.0;
constexpr int kShadingSize = 11496;

// PSNR floors in dB. The driver's own tests hold its colour page at 300 dpi above 38 dB
// pixel for pixel; through Pelvane the page must arrive as it left the driver.
constexpr double kPixelFloor = 38.0;
constexpr double kCellFloor = 27.0;
constexpr double kBitCellFloor = 20.0;
constexpr double kThumbnailFloor = 22.0;


const sim::Sheet& sampleSheet() {
  static const sim::Sheet sheet = sim::sampleSheet();
  return sheet;
}

// What one channel of a scanned pixel should show of a sheet pixel.
double sheetLevel(int mode, int channel, sim::Rgb pixel) {
  const double luminance = sim::luminance(pixel);
  switch (mode) {
    case 1: return luminance;
    case 2: return luminance * kBitGain > 128 ? 255 : 0;
    case 3: return std::min(luminance * kBitGain, 255.0);
    default: return channel == 0 ? pixel.red : channel == 1 ? pixel.green : pixel.blue;
  }
}

double pageLevel(int channel, sim::Rgb pixel) {
  return channel == 0 ? pixel.red : channel == 1 ? pixel.green : pixel.blue;
}

int channelsOf(int mode) { return mode == 4 ? 3 : 1; }

double pixelPsnr(const sim::Sheet& page, int mode) {
  SquaredError error;
  for (int c = 0; c < channelsOf(mode); ++c)
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x)
        error.add(pageLevel(mode == 4 ? c : 1, page.at(x, y)), sheetLevel(mode, c, sampleSheet().at(x, y)));
  return error.psnr();
}

// Over cells of a tenth of an inch: fair to every resolution and to dithering.
double cellPsnr(const sim::Sheet& page, int mode, int dpi) {
  const int cell = dpi / 10;
  SquaredError error;
  for (int c = 0; c < channelsOf(mode); ++c)
    for (int cy = 0; cy < page.height() / cell; ++cy)
      for (int cx = 0; cx < page.width() / cell; ++cx) {
        double scanned = 0, reference = 0;
        for (int y = cy * cell; y < (cy + 1) * cell; ++y)
          for (int x = cx * cell; x < (cx + 1) * cell; ++x) scanned += pageLevel(mode == 4 ? c : 1, page.at(x, y));
        for (int y = cy * 30; y < cy * 30 + 30; ++y)
          for (int x = cx * 30; x < cx * 30 + 30; ++x) reference += sheetLevel(mode, c, sampleSheet().at(x, y));
        error.add(scanned / (cell * cell), reference / 900);
      }
  return error.psnr();
}

// The returned thumbnail against the page file averaged straight into the same
// picture. The thumbnail shows the page picture (the page fitted into 190 x 230, its
// width cut to a multiple of 4) less its last row and column.
double thumbnailPsnr(const sim::Sheet& page, const Outcome& outcome) {
  const int width = outcome.result & 0xFFFF, height = outcome.result >> 16;
  const int left = std::max(5, (98 - width) / 2);
  const int pictureHeight = 230;
  const int pictureWidth = pictureHeight * page.width() / page.height() / 4 * 4;
  const double rowScale = (pictureHeight - 1.0) / height * page.height() / pictureHeight;
  const double columnScale = (pictureWidth - 1.0) / width * page.width() / pictureWidth;
  SquaredError error;
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      const int y0 = static_cast<int>(r * rowScale), y1 = static_cast<int>((r + 1) * rowScale);
      const int x0 = static_cast<int>(c * columnScale), x1 = static_cast<int>((c + 1) * columnScale);
      double red = 0, green = 0, blue = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          red += page.at(x, y).red;
          green += page.at(x, y).green;
          blue += page.at(x, y).blue;
        }
      const double n = (y1 - y0) * (x1 - x0);
      const RGBTRIPLE& got = outcome.thumbnail[(5 + r) * 100 + left + c];
      error.add(got.rgbtRed, red / n);
      error.add(got.rgbtGreen, green / n);
      error.add(got.rgbtBlue, blue / n);
    }
  return error.psnr();
}

class EndToEnd : public ::testing::Test {
 protected:
  // One calibration for all tests, made as a host without windows makes it, with a white sheet.
  static void SetUpTestSuite() {
    const pelvane::test::TemporaryDir dir("pelvane-e2e-calibration");
    setenv("PELVANE_SYSTEM_DIR", dir.path().c_str(), 1);
    Session calibration;
    calibration.calibrate = true;
    calibration.environment = {{"Q480X_SIM_SHEET", "white"}};
    const Outcome outcome = runSession(calibration);
    std::ifstream in(dir / "q480x.shd", std::ios::binary);
    shading() = {std::istreambuf_iterator<char>(in), {}};
    ASSERT_TRUE(outcome.ran);
    ASSERT_EQ(outcome.calibrated, 1);
    ASSERT_EQ(shading().size(), static_cast<std::size_t>(kShadingSize));
  }

  void SetUp() override {
    scratch_.emplace("pelvane-e2e");
    systemDir = scratch_->path();
    setenv("PELVANE_SYSTEM_DIR", systemDir.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", systemDir.c_str(), 1);
    setenv("XDG_DATA_HOME", (systemDir / "data").c_str(), 1);
    std::ofstream(systemDir / "q480x.shd", std::ios::binary)
        .write(shading().data(), static_cast<std::streamsize>(shading().size()));
  }

  void TearDown() override { scratch_.reset(); }

  static std::vector<char>& shading() {
    static std::vector<char> bytes;
    return bytes;
  }

  Session session(short mode, short dpi) const {
    Session s;
    s.mode = mode;
    s.resolution = dpi;
    s.page = systemDir / "page.bmp";
    s.nextPageFile = systemDir / "next.bmp";
    return s;
  }

  // A sheet `rows` rows long (300 dpi) cut from the top of the sample sheet.
  fs::path shortSheet(int rows) const {
    sim::Sheet sheet(sampleSheet().width(), rows);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < sheet.width(); ++x) sheet.set(x, y, sampleSheet().at(x, y));
    const fs::path file = systemDir / ("sheet-" + std::to_string(rows) + ".bmp");
    const std::vector<std::uint8_t> bytes = sim::encodeBmp(sheet);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return file;
  }

  static sim::Sheet loadPage(const fs::path& file) {
    std::string error;
    std::optional<sim::Sheet> page = sim::loadBmp(file, error);
    EXPECT_TRUE(page) << error;
    return page ? *page : sim::Sheet();
  }

  std::optional<pelvane::test::TemporaryDir> scratch_;
  fs::path systemDir;
};

using ModeAndResolution = std::tuple<short, short>;

class EveryMode : public EndToEnd, public ::testing::WithParamInterface<ModeAndResolution> {};

TEST_P(EveryMode, ALetterPageMatchesTheSheetAndItsThumbnailThePage) {
  const auto [mode, dpi] = GetParam();
  const Outcome outcome = runSession(session(mode, dpi));
  ASSERT_TRUE(outcome.ran);
  ASSERT_EQ(outcome.startAnswer, 1);
  ASSERT_GE(outcome.result, 10);
  const sim::Sheet page = loadPage(systemDir / "page.bmp");
  ASSERT_EQ(page.width(), 85 * dpi / 10);
  ASSERT_EQ(page.height(), 11 * dpi);

  const double cells = cellPsnr(page, mode, dpi);
  const bool fine = dpi == 300 && (mode == 1 || mode == 4);
  const double pixels = fine ? pixelPsnr(page, mode) : 0;
  const double thumbnail = thumbnailPsnr(page, outcome);
  std::printf("mode %d at %d dpi: cells %.2f dB, thumbnail %.2f dB (%d x %d)\n", mode, dpi, cells, thumbnail,
              outcome.result & 0xFFFF, outcome.result >> 16);
  if (fine) std::printf("mode %d at %d dpi: pixels %.2f dB\n", mode, dpi, pixels);
  EXPECT_GT(cells, mode == 2 || mode == 3 ? kBitCellFloor : kCellFloor);
  if (fine) {
    EXPECT_GT(pixels, kPixelFloor);
  }
  EXPECT_EQ(outcome.result >> 16, 88);
  EXPECT_GT(thumbnail, kThumbnailFloor);
}

INSTANTIATE_TEST_SUITE_P(Letter, EveryMode,
                         ::testing::Combine(::testing::Values<short>(1, 2, 3, 4), ::testing::Values<short>(100, 300)),
                         [](const auto& info) {
                           return "mode" + std::to_string(std::get<0>(info.param)) + "_" +
                                  std::to_string(std::get<1>(info.param)) + "dpi";
                         });

std::string readText(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct FaultCase {
  const char* name;
  std::map<std::string, std::string> environment;
  int abortAtUpdate;
  bool portHeldElsewhere;  // another program holds LPT1
  int startAnswer;         // of SCAN_StartScan
  std::int32_t result;     // of SCAN_ScanOnePageToFile, when the scan started
  bool nextPageScans;      // the scanner serves the next page of the feeder
};

// A sheet that stops with fewer than 20 lines is a feed error; a jam after that is a
// paper jam, and a scanner that falls silent is a hardware error wherever it happens.
// After a jam the host resets the scanner, which feeds the waiting sheet out.
TEST_F(EndToEnd, EveryFaultEndsWithItsResultAndTheOlderPageKept) {
  const FaultCase cases[] = {
      {"no paper", {{"Q480X_SIM_FAULT", "nopaper"}}, -1, false, 1, 5, false},
      {"jam before 20 lines", {{"Q480X_SIM_FAULT", "jam:10"}, {"Q480X_SIM_SHEETS", "2"}}, -1, false, 1, 3, true},
      {"jam after 20 lines", {{"Q480X_SIM_FAULT", "jam:900"}, {"Q480X_SIM_SHEETS", "3"}}, -1, false, 1, 6, true},
      {"cable pulled before 20 lines", {{"Q480X_SIM_FAULT", "cable:10"}}, -1, false, 1, 2, false},
      {"cable pulled after 20 lines", {{"Q480X_SIM_FAULT", "cable:900"}}, -1, false, 1, 2, false},
      {"port held by another process", {}, -1, true, -1, -100, false},
      {"port held by the virtual scanner's other program", {{"Q480X_SIM_FAULT", "busy"}}, -1, false, -1, -100, false},
      {"short page under 20 lines", {{"Q480X_SIM_SHEET", shortSheet(12).string()}}, -1, false, 1, 3, false},
      {"abort during the third block", {{"Q480X_SIM_SHEETS", "2"}}, 2, false, 1, 4, true},
  };
  for (const FaultCase& c : cases) {
    Session s = session(1, 300);
    s.environment = c.environment;
    s.abortAtUpdate = c.abortAtUpdate;
    s.portHeldElsewhere = c.portHeldElsewhere;
    s.nextPage = true;
    std::ofstream(s.page) << "an older page of that name";
    const Outcome outcome = runSession(s);
    ASSERT_TRUE(outcome.ran) << c.name;
    EXPECT_EQ(outcome.initAnswer, 1) << c.name;
    EXPECT_EQ(outcome.startAnswer, c.startAnswer) << c.name;
    EXPECT_EQ(outcome.result, c.result) << c.name;
    EXPECT_EQ(readText(s.page), "an older page of that name") << c.name;
    EXPECT_TRUE(outcome.portsFreeAfter || c.startAnswer == -1) << c.name << ": the ports are released";
    if (c.nextPageScans) {
      EXPECT_EQ(outcome.nextStartAnswer, 1) << c.name;
      EXPECT_GE(outcome.nextResult, 10) << c.name;
    } else {
      EXPECT_LT(outcome.nextResult, 10) << c.name << ": the fault persists";
    }
  }
}

// Calibrating without a window fails, and says so, when the driver cannot calibrate:
// no sheet in the feeder, or the printer port held by another program; the
// calibration in force stays.
TEST_F(EndToEnd, CalibrationWithoutAWindowFailsWithoutASheetOrPort) {
  const struct {
    const char* name;
    std::map<std::string, std::string> environment;
    bool portHeldElsewhere;
  } cases[] = {
      {"no sheet", {{"Q480X_SIM_FAULT", "nopaper"}}, false},
      {"port held by another process", {{"Q480X_SIM_SHEET", "white"}}, true},
  };
  for (const auto& c : cases) {
    Session s;
    s.calibrate = true;
    s.environment = c.environment;
    s.portHeldElsewhere = c.portHeldElsewhere;
    const Outcome outcome = runSession(s);
    ASSERT_TRUE(outcome.ran) << c.name;
    EXPECT_EQ(outcome.calibrated, 0) << c.name;
    EXPECT_EQ(readText(systemDir / "q480x.shd"), std::string(shading().begin(), shading().end()))
        << c.name << ": the calibration in force is kept";
  }
}

// A sheet that ends after 20 lines or more gives a page of the lines that came, the
// top of the sheet.
TEST_F(EndToEnd, ASheetThatEndsLateGivesThePageScannedSoFar) {
  const struct {
    const char* name;
    std::map<std::string, std::string> environment;
    int sheetRows;
  } cases[] = {
      {"short sheet", {{"Q480X_SIM_SHEET", shortSheet(240).string()}}, 240},
      {"sheet ending at row 900", {{"Q480X_SIM_SHEET", shortSheet(900).string()}}, 900},
  };
  for (const auto& c : cases) {
    Session s = session(1, 300);
    s.environment = c.environment;
    const Outcome outcome = runSession(s);
    ASSERT_TRUE(outcome.ran) << c.name;
    ASSERT_GE(outcome.result, 10) << c.name;
    const sim::Sheet page = loadPage(s.page);
    EXPECT_GE(page.height(), 20) << c.name;
    EXPECT_LE(page.height(), c.sheetRows + 2) << c.name;
    SquaredError error;
    for (int y = 0; y < std::min(page.height(), c.sheetRows); ++y)
      for (int x = 0; x < page.width(); ++x) error.add(page.at(x, y).green, sim::luminance(sampleSheet().at(x, y)));
    std::printf("%s: %d lines, PSNR %.2f dB\n", c.name, page.height(), error.psnr());
    EXPECT_GT(error.psnr(), kPixelFloor) << c.name << ": the lines kept are the top of the page";
  }
}

#ifdef PELVANE_SCAN_PROGRAM
constexpr const char* kDiskErrorText = "Can not perform this task  due to out of disk space or disk I/O error!";

// A page scanned onto a nearly full file system: the file cannot be reserved, the
// result is a disk error, and nothing is left. Needs a private mount namespace.
TEST_F(EndToEnd, AFullDiskEndsWithADiskErrorAndNoFile) {
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no private mount namespace here";
  const fs::path small = systemDir / "small";
  fs::create_directory(small);
  const fs::path listing = systemDir / "listing.txt";
  // The listing is taken inside the namespace, where the small file system is mounted.
  const std::string command = "unshare -rm sh -c 'mount -t tmpfs -o size=2m tmpfs \"" + small.string() +
                              "\" || exit 99; \"" PELVANE_SCAN_PROGRAM "\" --mode color --resolution 300 \"" +
                              (small / "page.bmp").string() + "\"; status=$?; ls -A \"" + small.string() +
                              "\" >\"" + listing.string() + "\"; exit $status' 2>\"" +
                              (systemDir / "stderr.txt").string() + "\"";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 99) << "the small file system could not be mounted";
  EXPECT_NE(WEXITSTATUS(status), 0);
  const std::string messages = readText(systemDir / "stderr.txt");
  EXPECT_NE(messages.find(kDiskErrorText), std::string::npos) << messages;
  EXPECT_TRUE(fs::exists(listing));
  EXPECT_EQ(readText(listing), "") << "no file is left on the full file system";
}

// The same on any machine: a file-size limit below the page's size makes the
// reservation fail as a full disk does. The program ignores the limit's signal
// itself, so it reports the error instead of dying; the older page stays.
TEST_F(EndToEnd, AFileSizeLimitEndsWithADiskErrorAndKeepsTheOlderPage) {
  const fs::path page = systemDir / "limited.bmp";
  const fs::path errors = systemDir / "limited-stderr.txt";
  std::ofstream(page) << "an older page of that name";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{1 << 20, 1 << 20};
    signal(SIGXFSZ, SIG_DFL);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || !freopen(errors.c_str(), "w", stderr)) _exit(98);
    execl(PELVANE_SCAN_PROGRAM, PELVANE_SCAN_PROGRAM, "--mode", "color", "--resolution", "300", page.c_str(),
          static_cast<char*>(nullptr));
    _exit(97);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_LT(WEXITSTATUS(status), 97) << "the scan program did not run";
  const std::string messages = readText(errors);
  EXPECT_NE(messages.find(kDiskErrorText), std::string::npos) << messages;
  EXPECT_EQ(readText(page), "an older page of that name");
  for (const auto& entry : fs::directory_iterator(systemDir)) {
    EXPECT_FALSE(entry.path().filename().string().ends_with(".partial")) << entry.path() << " is left";
  }
}

// Real ports through ppdev on a machine whose kernel shows no parallel port (an empty
// device folder): the program says which device was looked for and what to load,
// beside its own "no scanner answers".
TEST_F(EndToEnd, PpdevWithoutAnyPortDeviceSaysWhatToLoad) {
  const fs::path devices = systemDir / "dev";
  fs::create_directory(devices);
  const fs::path errors = systemDir / "model-stderr.txt";
  const std::string command = "PELVANE_DEVICE_DIR=\"" + devices.string() +
                              "\" Q480X_PORT_SERVICE=ppdev PELVANE_UI=console \"" PELVANE_SCAN_PROGRAM "\" --model 2>\"" +
                              errors.string() + "\" >/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  const std::string messages = readText(errors);
  EXPECT_NE(messages.find((devices / "parport0").string() + " does not exist"), std::string::npos) << messages;
  EXPECT_NE(messages.find("modprobe ppdev"), std::string::npos) << messages;
  EXPECT_NE(messages.find("no scanner answers"), std::string::npos) << messages;
}

// Settings that cannot be saved are said and make the program fail: here the
// profile's name is taken by a folder, so no profile can be written.
TEST_F(EndToEnd, SettingsThatCannotBeSavedAreAFailure) {
  fs::create_directory(systemDir / "Quillet.INI");
  const fs::path errors = systemDir / "settings-stderr.txt";
  const std::string command = "\"" PELVANE_SCAN_PROGRAM "\" --mode gray --resolution 100 \"" +
                              (systemDir / "page.bmp").string() + "\" 2>\"" + errors.string() + "\" >/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  const std::string messages = readText(errors);
  EXPECT_NE(messages.find("the settings could not be saved"), std::string::npos) << messages;
}
#endif

}  // namespace
}  // namespace e2e
