// The computer's cost of scanning: Letter pages at 300 dpi from the virtual
// scanner through SCAN_ScanOnePageToFile, Pelvane, Q480X and the virtual scanner
// in this one process, the link's pauses removed (they cost no processor time).
// scripts/scan-cost runs it under perf and takes the virtual scanner's share out.
//
//   scan_cost calibrate        calibrates with the white sheet (PELVANE_SYSTEM_DIR)
//   scan_cost MODE PAGES       scans PAGES pages in MODE (1 gray, 2 black and
//                              white, 3 halftone, 4 colour) and prints the
//                              processor seconds per page of the whole process
//                              and the seconds the page's bytes take on an ECP
//                              wire at 2 MB/s

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/scanner.h"
#include "link/link_clock.h"
#include "pelvane/pelvane.h"
#include "platform/recording_ui.h"
#include "portio/bus.h"
#include "portio/service.h"
#include "q480x/q480x.h"
#include "sim/config.h"
#include "sim/virtual_scanner.h"

namespace {

constexpr double kEcpBytesPerSecond = 2.0e6;

class NoPause : public q480x::LinkClock {
 public:
  void pause(std::chrono::milliseconds) override {}
};

// The virtual scanner's bus, counting the bytes that cross the port.
class CountingBus : public portio::Bus {
 public:
  explicit CountingBus(std::unique_ptr<portio::Bus> bus) : bus_(std::move(bus)) {}
  bool claim(std::uint16_t base, std::uint32_t count) override { return bus_->claim(base, count); }
  void release(std::uint16_t base, std::uint32_t count) override { bus_->release(base, count); }
  std::uint32_t read(std::uint16_t port, unsigned width) override {
    bytes_ += width;
    return bus_->read(port, width);
  }
  void write(std::uint16_t port, unsigned width, std::uint32_t value) override {
    bytes_ += width;
    bus_->write(port, width, value);
  }
  std::uint32_t readBlock(std::uint16_t port, unsigned width, std::uint8_t* data, std::uint32_t readings) override {
    bytes_ += std::uint64_t{width} * readings;
    return bus_->readBlock(port, width, data, readings);
  }
  static std::uint64_t bytes() { return bytes_; }

 private:
  std::unique_ptr<portio::Bus> bus_;
  static inline std::uint64_t bytes_ = 0;
};

// Pelvane calls the driver linked into this process, so that it talks to the
// counting bus above rather than to a copy loaded as a module.
void bindLinkedDriver(pelvane::DriverTable& d) {
  d = {};
  d.startScan = IO_StartScan;
  d.endScan = IO_EndScan;
  d.resetHardware = IO_ResetHardware;
  d.processPaperJam = IO_ProcessPaperJam;
  d.startScanPage = IO_StartScanPage;
  d.endScanPage = IO_EndScanPage;
  d.resolutionInfo = IO_ResolutionInfo;
  d.calibrateScanner = IO_CalibrateScanner;
  d.feedPage = IO_FeedPage;
  d.isPaperOn = IO_IsPaperOn;
  d.getImageBlock = IO_GetImageBlock;
  d.hardwareCheck = IO_HardwareCheck;
  d.isCapableOf = IO_IsCapableOf;
}

double processorSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int usage() {
  std::fputs("usage: scan_cost calibrate | scan_cost MODE PAGES\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  platform::setUi(std::make_shared<platform::RecordingUi>());
  q480x::setLinkClock(std::make_shared<NoPause>());
  if (std::string_view(argv[1]) == "calibrate") {
    sim::Config white;
    white.sheetFile = "white";
    sim::resetProcessScanner(white);
    return IO_CalibrateScanner(0) == 1 ? 0 : 1;
  }
  if (argc != 3) return usage();
  const int mode = std::atoi(argv[1]);
  const int pages = std::atoi(argv[2]);
  if (mode < 1 || mode > 4 || pages < 1) return usage();
  portio::resetProcessService(std::make_unique<CountingBus>(portio::makeSimBus()));
  pelvane::ScanApp& app = pelvane::theApp();
  bindLinkedDriver(app.driver);
  app.ApplyFactoryDefaults();
  app.settings.scanMode = static_cast<std::int16_t>(mode);
  app.settings.resolution = 300;
  const auto page = std::filesystem::temp_directory_path() / ("pelvane-scan-cost-" + std::to_string(::getpid()) + ".bmp");
  std::vector<RGBTRIPLE> thumbnail(100 * 100);
  int failures = 0;
  for (int i = 0; i < pages; ++i) {
    sim::resetProcessScanner({});  // the sample sheet in the feeder again
    SCAN_StartScan(nullptr);
    if (SCAN_ScanOnePageToFile(page.c_str(), thumbnail.data()) < 10) ++failures;
    SCAN_EndScan();
  }
  std::filesystem::remove(page);
  const double wire = static_cast<double>(CountingBus::bytes()) / kEcpBytesPerSecond / pages;
  std::printf("%.4f %.3f\n", processorSeconds() / pages, wire);
  return failures == 0 ? 0 : 1;
}
