// The protocol against the virtual scanner behind the port I/O service, in each of the
// port's interface modes and with the scanner's faults.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "link/link_fixture.h"
#include "sim/virtual_scanner.h"

namespace q480x::test {
namespace {

// Pairs a simulated port hardware with the interface mode the driver must detect on it, plus a
// name that tags each failure message.
struct Hardware {
  sim::PortHardware hardware;
  InterfaceMode mode;
  const char* name;
};

// The tests loop over every entry, so an entry added here is checked by each per-mode test. Index
// 0 must stay the ECP entry, because EveryModeReadsTheSameLine compares the other lines against
// lines[0].
constexpr std::array<Hardware, 3> kHardware = {{
    {sim::PortHardware::Ecp, InterfaceMode::Ecp, "ecp"},
    {sim::PortHardware::Bidirectional, InterfaceMode::Spp, "spp"},
    {sim::PortHardware::NibbleOnly, InterfaceMode::Lpt, "nibble"},
}};

// Each test calls start() for every hardware kind, so state left by the previous scanner must not
// leak into the next pass.
class VirtualScannerTest : public LinkTest {
 protected:
  // A fresh scanner; sessions reach it through the service (the default device).
  sim::VirtualScanner& start(sim::Config config) {
    // The process scanner is reset first and the caches cleared after it, so a port or mode found
    // for an earlier scanner in the same test is not reused for the new one.
    sim::resetProcessScanner(config);
    ResetScannerCaches();
    setPortDeviceFactory(nullptr);
    return sim::processScanner();
  }

  // Only the hardware and the base are set; every other field keeps its default from sim::Config,
  // and the base defaults to 0x378.
  sim::VirtualScanner& start(sim::PortHardware hardware, std::uint16_t base = 0x378) {
    sim::Config config;
    config.hardware = hardware;
    config.base = base;
    return start(config);
  }

  // The first gray 300-dpi line of the sheet, whole, lead bytes dropped.
  std::vector<std::uint8_t> firstLine(std::uint16_t base, InterfaceMode mode) {
    // The vector and the requested count are both kPixels, so the read fills the buffer exactly
    // once the kLead lead bytes are dropped.
    constexpr int kPixels = 2552;
    constexpr int kLead = 60;
    const TransferParams params{.port = base, .mode = mode, .kind = PixelKind::Gray, .highResolution = true,
                                .lines = 1, .bytesPerLine = kPixels};
    // EXPECT rather than ASSERT, since an ASSERT cannot return from a function that yields a
    // value; on failure the returned line is still compared by the caller.
    EXPECT_TRUE(SetIOParam(params));
    StartTransfer(base);
    std::vector<std::uint8_t> line(kPixels);
    EXPECT_TRUE(ReadComponentLine(base, mode, line.data(), kPixels, kLead, kComponentWhole));
    return line;
  }
};

// Each hardware kind is tried at each base in kPortBases, so detection must find the port and
// classify its mode from a fresh start every time.
TEST_F(VirtualScannerTest, TheScannerIsFoundAndItsModeKnownOnEveryPort) {
  for (const Hardware& h : kHardware) {
    for (const std::uint16_t base : kPortBases) {
      start(h.hardware, base);
      EXPECT_EQ(FindScannerPort(), base) << h.name;
      EXPECT_EQ(GetInterfaceMode(base), h.mode) << h.name;
    }
  }
}

// The firmware is set to a known value to show that the register passes the configured number
// through in every mode. The paper register reads PAPER_READY before CMD_EJECT and 0 after it, so
// the order of these checks matters.
TEST_F(VirtualScannerTest, RegistersAnswerInEveryMode) {
  for (const Hardware& h : kHardware) {
    sim::Config config;
    config.hardware = h.hardware;
    config.firmware = 0x1034;
    start(config);
    EXPECT_EQ(ReverseCommand_LPT(0x378, REG_IDENT, h.mode), SCANNER_IDENT) << h.name;
    EXPECT_EQ(ReverseCommand_LPT(0x378, REG_FIRMWARE, h.mode), 0x1034) << h.name;
    EXPECT_EQ(ReverseCommand_LPT(0x378, REG_PAPER, h.mode), PAPER_READY) << h.name;
    const std::uint16_t kind = ReverseCommand_LPT(0x378, REG_CLASS, h.mode);
    EXPECT_TRUE(kind == 0x30 || kind == 0x20) << h.name << " class " << kind;
    EXPECT_EQ(ReverseCommand_LPT(0x378, CMD_EJECT, h.mode), 1) << h.name;
    EXPECT_EQ(ReverseCommand_LPT(0x378, REG_PAPER, h.mode), 0) << h.name << ": the sheet went out";
  }
  EXPECT_TRUE(ui_->messages.empty());
}

// The three exposure values must arrive in the order given. The byte the scanner stores must equal
// IoParameterByte of the same params. The clock check expects one recorded pause per pass of the
// loop.
TEST_F(VirtualScannerTest, ExposureAndTransferParametersArrive) {
  for (const Hardware& h : kHardware) {
    sim::VirtualScanner& scanner = start(h.hardware);
    EXPECT_TRUE(SetExposureTime(0x378, 5900, 6000, 8400)) << h.name;
    EXPECT_EQ(scanner.exposure(), (std::array<std::uint16_t, 3>{5900, 6000, 8400})) << h.name;
    const TransferParams params{.port = 0x378, .mode = h.mode, .kind = PixelKind::Colour, .highResolution = true};
    EXPECT_TRUE(SetIOParam(params)) << h.name;
    EXPECT_EQ(scanner.transferParameters(), IoParameterByte(params)) << h.name;
  }
  EXPECT_EQ(clock_->pauses.size(), kHardware.size());
}

// The same sheet is read through each mode, and the byte-mode and nibble-mode lines must match the
// ECP line byte for byte. The min/max check shows the line varies, so equal lines are not equal
// merely because every byte is the same.
TEST_F(VirtualScannerTest, EveryModeReadsTheSameLine) {
  std::vector<std::vector<std::uint8_t>> lines;
  for (const Hardware& h : kHardware) {
    sim::VirtualScanner& scanner = start(h.hardware);
    lines.push_back(firstLine(0x378, h.mode));
    EXPECT_EQ(scanner.linesSent(), 1) << h.name;
  }
  EXPECT_EQ(lines[1], lines[0]) << "byte mode and ECP";
  EXPECT_EQ(lines[2], lines[0]) << "nibble mode and ECP";
  const auto [darkest, lightest] = std::minmax_element(lines[0].begin(), lines[0].end());
  EXPECT_LT(*darkest, *lightest) << "a line of the sheet, not of one value";
}

// The components 0, 1 and 2 are read one after another into one buffer of 3 * kPixels bytes. The
// scanner counts each component read as one line sent, giving 3.
TEST_F(VirtualScannerTest, AColourLineIsThreeComponentLines) {
  for (const Hardware& h : kHardware) {
    sim::VirtualScanner& scanner = start(h.hardware);
    constexpr int kPixels = 64;
    const TransferParams params{.port = 0x378, .mode = h.mode, .kind = PixelKind::Colour, .highResolution = true,
                                .lines = 1, .bytesPerLine = 3 * kPixels};
    ASSERT_TRUE(SetIOParam(params));
    StartTransfer(0x378);
    std::vector<std::uint8_t> pixels(3 * kPixels, 0);
    for (int component = 0; component < 3; ++component) {
      EXPECT_TRUE(ReadComponentLine(0x378, h.mode, pixels.data(), kPixels, 60, component)) << h.name;
    }
    EXPECT_EQ(scanner.linesSent(), 3) << h.name;
  }
}

// With an argument of 2 the sheet row must advance by 6, and SkipToTop must leave the scanner's
// transfer parameter byte at 0x03, in every mode.
TEST_F(VirtualScannerTest, SkipToTopMovesTheSheet) {
  for (const Hardware& h : kHardware) {
    sim::VirtualScanner& scanner = start(h.hardware);
    const int before = scanner.sheetRow();
    SkipToTop(0x378, 2);
    EXPECT_EQ(scanner.sheetRow(), before + 6) << h.name;
    EXPECT_EQ(scanner.transferParameters(), 0x03) << h.name;
  }
  EXPECT_TRUE(ui_->messages.empty());
}

// Without a scanner the search yields port 0 and the mode Unknown. A second start with ECP
// hardware must then find 0x378 again.
TEST_F(VirtualScannerTest, WithNoScannerNothingIsFoundOrKept) {
  sim::Config config;
  config.fault = sim::Fault::NoScanner;
  start(config);
  EXPECT_EQ(FindScannerPort(), 0);
  EXPECT_EQ(GetInterfaceMode(0x378), InterfaceMode::Unknown);
  start(sim::PortHardware::Ecp);
  EXPECT_EQ(FindScannerPort(), 0x378) << "nothing was cached";
}

// The port reports busy, so the session opens but cannot claim the registers, and its token stays
// 0. The session is closed before the search runs, so the test's own session is not what hides the
// scanner.
TEST_F(VirtualScannerTest, APortHeldByAnotherProgramHidesTheScanner) {
  sim::Config config;
  config.fault = sim::Fault::PortBusy;
  start(config);
  PortSession session;
  ASSERT_TRUE(session.open());
  EXPECT_FALSE(session.claim(0x378, kPortRegisterCount));
  EXPECT_EQ(session.token(), 0u);
  session.close();
  EXPECT_EQ(FindScannerPort(), 0);
}

// Setup and start still succeed; only the line read, with no lead bytes, fails once the scanner
// never signals ready.
TEST_F(VirtualScannerTest, ALineThatNeverGetsReadyFails) {
  for (const Hardware& h : kHardware) {
    sim::Config config;
    config.hardware = h.hardware;
    config.fault = sim::Fault::ReadyNeverComes;
    start(config);
    EXPECT_TRUE(SetIOParam({.port = 0x378, .mode = h.mode, .kind = PixelKind::Gray, .highResolution = true}));
    StartTransfer(0x378);
    std::array<std::uint8_t, 8> line{};
    EXPECT_FALSE(ReadComponentLine(0x378, h.mode, line.data(), 8, 0, kComponentWhole)) << h.name;
  }
}

// Only the ECP path is checked here: with no sheet loaded the paper register reads 0.
TEST_F(VirtualScannerTest, WithoutPaperTheScannerSaysSo) {
  sim::Config config;
  config.fault = sim::Fault::NoPaper;
  start(config);
  EXPECT_EQ(ReverseCommand_LPT(0x378, REG_PAPER, InterfaceMode::Ecp), 0);
}

}  // namespace
}  // namespace q480x::test
