// A Letter page at 300 dpi through SCAN_ScanOnePageToFile from the virtual scanner,
// all in one process with the link's pauses removed. The driver's entries are timed
// where Pelvane calls them, so each run splits into the driver's and the virtual
// scanner's share and Pelvane's own (block writes, page picture, thumbnail).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/scanner.h"
#include "engine/scanning_dialog.h"
#include "link/link_clock.h"
#include "pelvane/pelvane.h"
#include "platform/recording_ui.h"
#include "q480x/q480x.h"
#include "sim/config.h"
#include "sim/virtual_scanner.h"

namespace {

using Clock = std::chrono::steady_clock;

class NoPause : public q480x::LinkClock {
 public:
  void pause(std::chrono::milliseconds) override {}
};

// Time spent inside the driver (and the virtual scanner under it) during one page.
double& driverSeconds() {
  static double seconds = 0;
  return seconds;
}

template <auto Entry, typename... Args>
auto timed(Args... args) {
  const auto start = Clock::now();
  if constexpr (std::is_void_v<decltype(Entry(args...))>) {
    Entry(args...);
    driverSeconds() += std::chrono::duration<double>(Clock::now() - start).count();
  } else {
    auto answer = Entry(args...);
    driverSeconds() += std::chrono::duration<double>(Clock::now() - start).count();
    return answer;
  }
}

void bindTimedDriver(pelvane::DriverTable& d) {
  d = {};
  d.startScan = timed<IO_StartScan, int>;
  d.endScan = timed<IO_EndScan>;
  d.resetHardware = IO_ResetHardware;
  d.processPaperJam = IO_ProcessPaperJam;
  d.startScanPage = timed<IO_StartScanPage, const void*, int*, int*>;
  d.endScanPage = timed<IO_EndScanPage>;
  d.resolutionInfo = IO_ResolutionInfo;
  d.calibrateScanner = IO_CalibrateScanner;
  d.feedPage = timed<IO_FeedPage>;
  d.isPaperOn = timed<IO_IsPaperOn>;
  d.getImageBlock = timed<IO_GetImageBlock, unsigned char*, int, const void*, int, int>;
  d.hardwareCheck = IO_HardwareCheck;
  d.isCapableOf = IO_IsCapableOf;
}

struct Environment {
  std::filesystem::path dir;

  Environment() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelvane-bench-XXXXXX").string();
    dir = mkdtemp(pattern.data());
    setenv("PELVANE_SYSTEM_DIR", dir.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    platform::setUi(std::make_shared<platform::RecordingUi>());
    q480x::setLinkClock(std::make_shared<NoPause>());
    bindTimedDriver(pelvane::theApp().driver);
    sim::Config white;
    white.sheetFile = "white";
    sim::resetProcessScanner(white);
    IO_CalibrateScanner(0);
  }
  ~Environment() { std::filesystem::remove_all(dir); }
};

Environment& environment() {
  static Environment instance;
  return instance;
}

void scanLetterPage(benchmark::State& state) {
  const std::filesystem::path page = environment().dir / "page.bmp";
  pelvane::ScanApp& app = pelvane::theApp();
  app.ApplyFactoryDefaults();
  app.settings.scanMode = static_cast<std::int16_t>(state.range(0));
  app.settings.resolution = 300;
  std::vector<RGBTRIPLE> thumbnail(100 * 100);
  double driverTotal = 0, wholeTotal = 0;
  std::int32_t result = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sim::resetProcessScanner({});  // the sample sheet in the feeder again
    SCAN_StartScan(nullptr);
    driverSeconds() = 0;
    state.ResumeTiming();
    const auto start = Clock::now();
    result = SCAN_ScanOnePageToFile(page.c_str(), thumbnail.data());
    wholeTotal += std::chrono::duration<double>(Clock::now() - start).count();
    driverTotal += driverSeconds();
    state.PauseTiming();
    SCAN_EndScan();
    state.ResumeTiming();
  }
  if (result < 10) state.SkipWithError("the page did not scan");
  const double pages = static_cast<double>(state.iterations());
  state.counters["driver_ms"] = 1000 * driverTotal / pages;
  state.counters["pelvane_ms"] = 1000 * (wholeTotal - driverTotal) / pages;
  state.counters["pelvane_share_%"] = 100 * (wholeTotal - driverTotal) / wholeTotal;
}
BENCHMARK(scanLetterPage)->Arg(4)->Arg(2)->ArgName("mode")->Unit(benchmark::kMillisecond)->Iterations(5);

// Pelvane's picture and thumbnail alone: the blocks of a Letter page at 300 dpi
// scaled into the page picture, then the thumbnail drawn from it.
void pagePictureAndThumbnail(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  const int width = 2550, height = 3300, blockLines = 219;
  const int bytesPerLine = GetBMPBytesPerLine(mode == 4 ? 24 : 1, width);
  std::vector<std::uint8_t> block(static_cast<std::size_t>(bytesPerLine) * blockLines);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<RGBTRIPLE> thumbnail(100 * 100);
  platform::setUi(std::make_shared<platform::RecordingUi>());
  for (auto _ : state) {
    pelvane::ScanningDialog dialog(mode, nullptr, 1, width, height);
    for (int written = 0; written < height; written += blockLines)
      dialog.Update(written * 100 / height, std::min(blockLines, height - written), block.data());
    benchmark::DoNotOptimize(dialog.Thumbnail(thumbnail.data()));
  }
}
BENCHMARK(pagePictureAndThumbnail)->Arg(4)->Arg(2)->ArgName("mode")->Unit(benchmark::kMillisecond);

// Pelvane's block writes alone: an empty page file made and filled bottom-up in
// blocks of 219 lines, as the pipeline writes it.
void pageFileWrites(benchmark::State& state) {
  const std::filesystem::path page = environment().dir / "writes.bmp";
  const int width = 2550, height = 3300, blockLines = 219;
  const int bits = static_cast<int>(state.range(0)) == 4 ? 24 : 1;
  const int bytesPerLine = GetBMPBytesPerLine(bits, width);
  std::vector<std::uint8_t> block(static_cast<std::size_t>(bytesPerLine) * blockLines, 0x5A);
  for (auto _ : state) {
    WriteNullBMP(page.c_str(), static_cast<short>(bits), 300, width, height);
    FILE* file = std::fopen(page.c_str(), "r+b");
    for (int written = 0; written < height;) {
      const int lines = std::min(blockLines, height - written);
      written += lines;
      std::fseek(file, -static_cast<long>(written) * bytesPerLine, SEEK_END);
      std::fwrite(block.data(), static_cast<std::size_t>(bytesPerLine), static_cast<std::size_t>(lines), file);
    }
    std::fclose(file);
  }
}
BENCHMARK(pageFileWrites)->Arg(4)->Arg(2)->ArgName("mode")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
