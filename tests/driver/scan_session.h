#pragma once

// Scanning through the IO_ entry points in the front end's calling order against
// the virtual scanner of this process, and comparing the pages with the sheet.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "driver/acquisition.h"
#include "driver/driver_state.h"
#include "driver/settings.h"
#include "link/link_clock.h"
#include "link/printer_ports.h"
#include "link/scanner_link.h"
#include "platform/recording_ui.h"
#include "q480x/q480x.h"
#include "sim/sample_sheet.h"
#include "sim/sensor.h"
#include "sim/virtual_scanner.h"
#include "temporary_system_dir.h"
#include "tests/support/squared_error.h"

namespace q480x::driver {

// The pause after the transfer parameters, counted instead of waited for.
class CountingClock : public LinkClock {
 public:
  void pause(std::chrono::milliseconds duration) override { paused += duration; }
  std::chrono::milliseconds paused{0};
};

inline const std::shared_ptr<const sim::Sheet>& sampleSheet() {
  static const auto sheet = std::make_shared<const sim::Sheet>(sim::sampleSheet());
  return sheet;
}

inline const std::shared_ptr<const sim::Sheet>& whitePaper() {
  static const auto sheet = std::make_shared<const sim::Sheet>(sim::whiteSheet());
  return sheet;
}

inline PageSettings pageSettings(int mode, int resolution, int left = 0, int top = 0, int right = 850,
                                 int bottom = 1100) {
  PageSettings s{};
  s.scanMode = static_cast<std::int16_t>(mode);
  s.resolution = static_cast<std::int16_t>(resolution);
  s.halftone = mode == kHalftone ? 1 : 0;
  for (ChannelTone& tone : s.tone) tone = {0, 0, 10, 255, 0};
  s.top = static_cast<std::int16_t>(top);
  s.left = static_cast<std::int16_t>(left);
  s.bottom = static_cast<std::int16_t>(bottom);
  s.right = static_cast<std::int16_t>(right);
  return s;
}

// A page as delivered: whole lines, top line first.
struct ScannedPage {
  int width = 0;
  int height = 0;
  int stride = 0;
  int lines = 0;             // lines delivered
  short lastAnswer = 0;      // the answer that ended the page
  std::vector<std::pair<int, short>> blocks;  // lines asked and the answer, block by block
  int paperOn = 0;           // IO_IsPaperOn before the first block
  int feedAnswer = 0;        // IO_FeedPage's answer after the last block
  std::vector<std::uint8_t> pixels;  // height × stride, top line first

  const std::uint8_t* line(int y) const { return pixels.data() + static_cast<std::size_t>(y) * stride; }
};

// One page the way the front end scans it: IO_StartScanPage, IO_IsPaperOn, blocks
// until the page is full or a block brings nothing, IO_FeedPage, IO_EndScanPage.
inline ScannedPage scanPage(const PageSettings& settings, int blockLines = 64) {
  ScannedPage page;
  IO_StartScanPage(&settings, &page.width, &page.height);
  page.stride = lineStride(driverState().settings.scanMode, page.width);
  page.paperOn = IO_IsPaperOn();
  page.pixels.assign(static_cast<std::size_t>(page.height) * page.stride, 0);
  std::vector<std::uint8_t> block(static_cast<std::size_t>(blockLines) * page.stride);
  while (page.lines < page.height) {
    const int ask = std::min(blockLines, page.height - page.lines);
    page.lastAnswer = IO_GetImageBlock(block.data(), ask, &settings, page.width, page.height);
    page.blocks.emplace_back(ask, page.lastAnswer);
    if (page.lastAnswer <= 0) break;
    // The block is bottom-up: its last line in memory is the highest on the page.
    for (int j = 0; j < page.lastAnswer && page.lines < page.height; ++j, ++page.lines)
      std::copy_n(block.data() + static_cast<std::size_t>(page.lastAnswer - 1 - j) * page.stride, page.stride,
                  page.pixels.data() + static_cast<std::size_t>(page.lines) * page.stride);
  }
  page.feedAnswer = IO_FeedPage();
  IO_EndScanPage();
  return page;
}

// A fresh module, system directory, virtual scanner and clock for each test.
class ScannerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setUi(ui);
    setLinkClock(clock);
    resetDriverState();
    ResetScannerCaches();
    useScanner(sampleSheet());
  }
  void TearDown() override {
    ReleasePrinterPorts();
    setLinkClock(nullptr);
    platform::setUi(nullptr);
  }

  sim::VirtualScanner& useScanner(std::shared_ptr<const sim::Sheet> sheet, sim::Fault fault = sim::Fault::None,
                                  int faultRow = 0, int sheets = 1) {
    sim::Config config;
    config.sheet = std::move(sheet);
    config.fault = fault;
    config.faultRow = faultRow;
    config.sheets = sheets;
    sim::resetProcessScanner(config);
    return sim::processScanner();
  }

  bool calibrate() {
    useScanner(whitePaper());
    const bool done = IO_CalibrateScanner(0) == 1;
    useScanner(sampleSheet());
    return done;
  }

  TemporarySystemDir systemDir;
  std::shared_ptr<platform::RecordingUi> ui = std::make_shared<platform::RecordingUi>();
  std::shared_ptr<CountingClock> clock = std::make_shared<CountingClock>();
};

// ---- comparing pages with the sheet ----------------------------------------------

using ::SquaredError;

}  // namespace q480x::driver
