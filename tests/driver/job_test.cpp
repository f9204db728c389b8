// Scan jobs, faults of the scanner, calibration and the hardware queries, through
// the IO_ entry points against the virtual scanner.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/shading.h"
#include "link/port_session.h"
#include "page_compare.h"
#include "scan_session.h"

namespace q480x::driver {
namespace {

namespace fs = std::filesystem;

class ScanJob : public ScannerFixture {
 protected:
  // A small gray page: one inch of the sheet's text at 150 dpi.
  static PageSettings smallPage() { return pageSettings(kGray, 150, 100, 100, 200, 200); }

  // A whole page that shows the sheet; shaded with the defaults, as these jobs run
  // uncalibrated (without any shading correction a page reaches 13 dB).
  void expectGoodPage(const ScannedPage& page, const PageSettings& s) {
    EXPECT_EQ(page.lines, page.height);
    EXPECT_GT(cellPsnr(page, s, *sampleSheet(), 1.0), 26.0);
  }
};

TEST_F(ScanJob, MissingShadingFileIsCreatedEmptyAndDefaultsScan) {
  const fs::path file = systemDir.path() / "q480x.shd";
  ASSERT_FALSE(fs::exists(file));
  ASSERT_EQ(IO_StartScan(0), 1);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u);
  const ShadingRecord defaults = defaultShading();
  EXPECT_EQ(std::memcmp(&driverState().shading, &defaults, sizeof defaults), 0);
  const ScannedPage page = scanPage(smallPage());
  EXPECT_EQ(page.lines, page.height);
  EXPECT_EQ(sim::processScanner().exposure()[1], kDefaultExposure);
  IO_EndScan();
}

TEST_F(ScanJob, CalibrationBalancesExposureAndWritesTheFileOnce) {
  const fs::path file = systemDir.path() / "q480x.shd";
  ASSERT_TRUE(calibrate());
  ASSERT_EQ(fs::file_size(file), sizeof(ShadingRecord));
  ShadingRecord record;
  std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(&record), sizeof record);
  // The virtual scanner's white paper reads red 200, green 170, blue 190 in the
  // middle of the sensor, a little less over the centre the balance looks at (red
  // 196 there): green is raised in steps of 80 until it is within 15 of red.
  EXPECT_EQ(record.exposure[kRed], 5900);
  EXPECT_EQ(record.exposure[kBlue], 5900);
  EXPECT_EQ(record.exposure[kGreen], 6380);
  EXPECT_EQ(record.longestExposure, kGreen);
  // The lamp is dimmer at the ends of the sensor than in the middle.
  EXPECT_LT(record.white300[kRed][10], record.white300[kRed][1276]);
  EXPECT_LT(record.white150[kBlue][5], record.white150[kBlue][638]);
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(systemDir.path())) entries.push_back(entry.path().filename());
  EXPECT_EQ(std::count(entries.begin(), entries.end(), fs::path("q480x.shd")), 1);

  ASSERT_EQ(IO_StartScan(0), 1);
  scanPage(smallPage());
  EXPECT_EQ(sim::processScanner().exposure()[1], 6380);
  IO_EndScan();
}

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, before_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &before_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
};

// A calibration that fails keeps the calibration there was, and says why: a printed
// sheet (the sample sheet) is no white sheet, and a sheet measured whole that cannot be
// saved is told apart from one never measured.
TEST_F(ScanJob, FailedCalibrationLeavesTheFileAloneAndSaysWhy) {
  const fs::path file = systemDir.path() / "q480x.shd";
  const struct {
    const char* what;
    std::shared_ptr<const sim::Sheet> sheet;
    sim::Fault fault;
    bool diskFull;
    int result;
  } cases[] = {
      {"no paper", whitePaper(), sim::Fault::NoPaper, false, Q480X_CALIBRATION_NO_SHEET},
      {"port busy", whitePaper(), sim::Fault::PortBusy, false, Q480X_CALIBRATION_PORT_BUSY},
      {"no scanner", whitePaper(), sim::Fault::NoScanner, false, Q480X_CALIBRATION_NO_SCANNER},
      {"the sample sheet", sampleSheet(), sim::Fault::None, false, Q480X_CALIBRATION_NOT_WHITE},
      {"a full disk", whitePaper(), sim::Fault::None, true, Q480X_CALIBRATION_NOT_SAVED},
  };
  for (const auto& c : cases) {
    std::ofstream(file) << "keep me";
    useScanner(c.sheet, c.fault);
    {
      // A full disk, as a file size limit makes one: writes past it fail.
      const FileSizeLimit limit(c.diskFull ? 1000 : RLIM_INFINITY);
      EXPECT_EQ(IO_CalibrateScanner(0), 0) << c.what;
    }
    EXPECT_EQ(IO_CalibrationResult(), c.result) << c.what;
    std::string kept;
    std::getline(std::ifstream(file), kept);
    EXPECT_EQ(kept, "keep me") << c.what;
  }
  ASSERT_TRUE(calibrate());
  EXPECT_EQ(IO_CalibrationResult(), Q480X_CALIBRATED);
}

TEST_F(ScanJob, NoPaperThenTheNextPageWorks) {
  sim::VirtualScanner& scanner = useScanner(sampleSheet(), sim::Fault::NoPaper);
  ASSERT_EQ(IO_StartScan(0), 1);
  const ScannedPage empty = scanPage(smallPage());
  EXPECT_EQ(empty.paperOn, 0);
  EXPECT_EQ(empty.lines, 0);
  EXPECT_EQ(empty.lastAnswer, -5);
  scanner.insertSheet();
  expectGoodPage(scanPage(smallPage()), smallPage());
  IO_EndScan();
}

TEST_F(ScanJob, JamEndsThePageEarlyIsReportedByTheFeedAndTheNextSheetScans) {
  // The sheet stops one inch in; the page asks for two inches. The reset after the
  // jam feeds the second sheet out, so the third is the next page.
  useScanner(sampleSheet(), sim::Fault::Jam, 300, 3);
  ASSERT_EQ(IO_StartScan(0), 1);
  const PageSettings s = pageSettings(kTrueColour, 300, 0, 0, 200, 200);
  int width = 0, height = 0;
  IO_StartScanPage(&s, &width, &height);
  std::vector<std::uint8_t> block(64 * static_cast<std::size_t>(lineStride(kTrueColour, width)));
  int delivered = 0;
  short answer = 0;
  while ((answer = IO_GetImageBlock(block.data(), 64, &s, width, height)) > 0) delivered += answer;
  EXPECT_EQ(answer, -5);
  EXPECT_GT(delivered, 200);
  EXPECT_LT(delivered, 320);
  EXPECT_EQ(IO_GetImageBlock(block.data(), 64, &s, width, height), -5);
  EXPECT_EQ(IO_FeedPage(), 0) << "the sheet was still in the path";
  EXPECT_EQ(IO_ProcessPaperJam(), 1);
  IO_EndScanPage();
  const ScannedPage next = scanPage(smallPage());
  expectGoodPage(next, smallPage());
  EXPECT_EQ(next.feedAnswer, 1);
  IO_EndScan();
}

TEST_F(ScanJob, SheetEndEndsALongPageWithAShortBlock) {
  ASSERT_EQ(IO_StartScan(0), 1);
  // A Legal area on a Letter sheet.
  const ScannedPage page = scanPage(pageSettings(kBlackWhite, 100, 0, 0, 850, 1400), 64);
  EXPECT_EQ(page.height, 1400);
  EXPECT_GT(page.lines, 1090);
  EXPECT_LT(page.lines, 1110);
  ASSERT_GE(page.blocks.size(), 2u);
  const auto [asked, answered] = page.blocks[page.blocks.size() - 2];
  EXPECT_GT(answered, 0);
  EXPECT_LT(answered, asked);
  EXPECT_EQ(page.lastAnswer, -5);
  EXPECT_EQ(page.feedAnswer, 1) << "the sheet really ended";
  IO_EndScan();
}

TEST_F(ScanJob, CablePulledMidPageThenReconnected) {
  useScanner(sampleSheet(), sim::Fault::CablePulled, 200);
  ASSERT_EQ(IO_StartScan(0), 1);
  const PageSettings s = pageSettings(kGray, 300, 100, 0, 300, 200);
  const ScannedPage page = scanPage(s);  // its feed waits for an answer that never comes
  EXPECT_EQ(page.lastAnswer, -2) << "a hardware error, not the sheet's end";
  EXPECT_GT(page.lines, 100);
  EXPECT_LT(page.lines, 210);
  EXPECT_EQ(IO_IsPaperOn(), 0);
  IO_EndScan();

  useScanner(sampleSheet());  // plugged in again
  ASSERT_EQ(IO_StartScan(0), 1);
  expectGoodPage(scanPage(smallPage()), smallPage());
  IO_EndScan();
}

TEST_F(ScanJob, PortHeldByAnotherProgram) {
  useScanner(sampleSheet(), sim::Fault::PortBusy);
  EXPECT_EQ(IO_StartScan(0), -1);
  EXPECT_EQ(driverState().scanStatus, ST_PORT_BUSY);
  const ScannedPage refused = scanPage(smallPage());
  EXPECT_EQ(refused.lastAnswer, -8);
  EXPECT_EQ(IO_HasScanner(), 0);

  useScanner(sampleSheet());  // the other program let go
  ASSERT_EQ(IO_StartScan(0), 1);
  expectGoodPage(scanPage(smallPage()), smallPage());
  IO_EndScan();
  EXPECT_TRUE(ui->messages.empty());
}

TEST_F(ScanJob, NoScannerOnAnyPort) {
  useScanner(sampleSheet(), sim::Fault::NoScanner);
  EXPECT_EQ(IO_HasScanner(), 0);
  EXPECT_EQ(IO_StartScan(0), 0);
  EXPECT_EQ(scanPage(smallPage()).lastAnswer, -1);
  EXPECT_FALSE(PrinterPortsHeld());
}

TEST_F(ScanJob, EveryTransferMethodDeliversThePage) {
  for (const sim::PortHardware hardware :
       {sim::PortHardware::Ecp, sim::PortHardware::Bidirectional, sim::PortHardware::NibbleOnly}) {
    SCOPED_TRACE(static_cast<int>(hardware));
    sim::Config config;
    config.sheet = sampleSheet();
    config.hardware = hardware;
    sim::resetProcessScanner(config);
    ResetScannerCaches();
    ASSERT_EQ(IO_StartScan(0), 1);
    const PageSettings colour = pageSettings(kTrueColour, 150, 300, 300, 400, 400);
    expectGoodPage(scanPage(colour), colour);
    IO_EndScan();
  }
}

TEST_F(ScanJob, EachBlockCostsOneTransferParameterPause) {
  ASSERT_EQ(IO_StartScan(0), 1);
  const ScannedPage page = scanPage(pageSettings(kGray, 300, 0, 0, 100, 100), 50);  // 6 blocks
  EXPECT_EQ(page.lines, 300);
  // Skip to the top, start of the page, and one for each block.
  EXPECT_EQ(clock->paused, std::chrono::milliseconds(100 * (2 + 6)));
  IO_EndScan();
}

sim::VirtualScanner& withFirmware(std::uint16_t firmware, sim::PortHardware hardware = sim::PortHardware::Ecp) {
  sim::Config config;
  config.firmware = firmware;
  config.hardware = hardware;
  sim::resetProcessScanner(config);
  ResetScannerCaches();
  return sim::processScanner();
}

struct HardwareAnswer {
  int result = -1;
  std::string model, interfaceName, accessory, major, minor;
  short port = -1, value7 = -1, value8 = -1;
};

HardwareAnswer hardwareCheck() {
  char model[32] = "?", interfaceName[32] = "?", accessory[32] = "?", major[8] = "?", minor[8] = "?";
  HardwareAnswer a;
  a.result = IO_HardwareCheck(model, interfaceName, accessory, major, minor, &a.port, &a.value7, &a.value8);
  a.model = model, a.interfaceName = interfaceName, a.accessory = accessory, a.major = major, a.minor = minor;
  return a;
}

TEST_F(ScanJob, HardwareCheckDecodesTheFirmware) {
  withFirmware(0x3015);
  HardwareAnswer a = hardwareCheck();
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(a.model, "Q480XA");
  EXPECT_EQ(a.major, "01");
  EXPECT_EQ(a.minor, "05");
  EXPECT_EQ(a.interfaceName, "ECP");
  EXPECT_EQ(a.accessory, "None");
  EXPECT_EQ(a.port, 0x378);
  EXPECT_EQ(a.value7, 0);
  EXPECT_EQ(a.value8, 0);
  EXPECT_FALSE(PrinterPortsHeld());

  withFirmware(0x1023, sim::PortHardware::Bidirectional);
  a = hardwareCheck();
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(a.model, "Q480 ");
  EXPECT_EQ(a.major, "01");
  EXPECT_EQ(a.minor, "35");
  EXPECT_EQ(a.interfaceName, "SPP");

  withFirmware(0x30F7, sim::PortHardware::NibbleOnly);
  a = hardwareCheck();
  EXPECT_EQ(a.major, "15");
  EXPECT_EQ(a.minor, "07");
  EXPECT_EQ(a.interfaceName, "LPT");
  EXPECT_EQ(IO_HasScanner(), 1);

  withFirmware(0x2001);
  EXPECT_EQ(hardwareCheck().result, 0);
  EXPECT_EQ(IO_HasScanner(), 0);
  EXPECT_FALSE(PrinterPortsHeld());
}

// Records the claims and control writes that go to the service.
class RecordingDevice : public PortDevice {
 public:
  struct Log {
    std::vector<std::uint32_t> claims;
    std::vector<std::vector<std::uint8_t>> controlWrites;  // per submitted request
    int opens = 0;
  };
  RecordingDevice(std::unique_ptr<PortDevice> inner, std::shared_ptr<Log> log)
      : inner_(std::move(inner)), log_(std::move(log)) {}
  bool open(std::string_view name) override {
    ++log_->opens;
    return inner_->open(name);
  }
  bool control(std::uint32_t code, const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
               std::uint32_t* returned) override {
    const auto* bytes = static_cast<const std::uint8_t*>(in);
    if (code == IOCTL_PORT_CLAIM) log_->claims.push_back(loadU32(bytes + 12));
    if (code == IOCTL_PORT_SUBMIT) {
      std::vector<std::uint8_t> writes;
      const std::uint32_t used = loadU32(bytes + kRequestUsedOffset);
      for (std::uint32_t e = 0; e < used; ++e) {
        const std::uint8_t* entry = bytes + entryOffset(e);
        if (loadU32(entry) == (REQ_WRITE | kByteWidth) && loadU32(entry + kEntryIndexOffset) == PORT_CONTROL)
          writes.push_back(static_cast<std::uint8_t>(loadU32(entry + kEntryValueOffset)));
      }
      log_->controlWrites.push_back(writes);
    }
    return inner_->control(code, in, inSize, out, outSize, returned);
  }
  void close() override { inner_->close(); }

 private:
  std::unique_ptr<PortDevice> inner_;
  std::shared_ptr<Log> log_;
};

class Recorded : public ScanJob {
 protected:
  void SetUp() override {
    ScanJob::SetUp();
    setPortDeviceFactory([log = log] { return std::make_unique<RecordingDevice>(openPortService(), log); });
  }
  void TearDown() override {
    setPortDeviceFactory(nullptr);
    ScanJob::TearDown();
  }
  std::shared_ptr<RecordingDevice::Log> log = std::make_shared<RecordingDevice::Log>();
};

TEST_F(Recorded, ResetPulsesTheInitialiseLineOfEachPortInOrder) {
  IO_ResetHardware();
  EXPECT_EQ(log->claims, (std::vector<std::uint32_t>{0x378, 0x278, 0x3BC}));
  ASSERT_EQ(log->controlWrites.size(), 3u);
  for (const auto& writes : log->controlWrites) {
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes.front(), 0x00);  // initialise asserted
    EXPECT_EQ(writes.back(), 0x04);   // released: idle
  }
  ASSERT_EQ(IO_StartScan(0), 1);  // the scanner still answers
  IO_EndScan();
}

TEST_F(Recorded, ResetLeavesPortsAnotherProgramHoldsAndKeepsAJobsPorts) {
  useScanner(sampleSheet(), sim::Fault::PortBusy);
  IO_ResetHardware();
  EXPECT_TRUE(log->claims.empty());
  EXPECT_TRUE(log->controlWrites.empty());

  useScanner(sampleSheet());
  ASSERT_EQ(IO_StartScan(0), 1);
  *log = {};
  IO_ResetHardware();
  EXPECT_EQ(log->controlWrites.size(), 3u);
  EXPECT_TRUE(PrinterPortsHeld()) << "the scan job still holds its ports";
  IO_EndScan();
  IO_ResetHardware();
  EXPECT_FALSE(PrinterPortsHeld());
}

TEST_F(Recorded, FeedPageGivesUpWaitingForAScannerThatIsGone) {
  ASSERT_EQ(IO_StartScan(0), 1);
  sim::resetProcessScanner([] {
    sim::Config gone;
    gone.fault = sim::Fault::NoScanner;
    return gone;
  }());
  log->opens = 0;
  EXPECT_EQ(IO_FeedPage(), 1);
  // The eject, then a bounded number of firmware reads.
  EXPECT_EQ(log->opens, 1 + 50);
  IO_EndScan();
}

}  // namespace
}  // namespace q480x::driver
