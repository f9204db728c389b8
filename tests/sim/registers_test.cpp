/*
 * Tests the simulated scanner at the port level, through Host. It covers the busy handshake,
 * register reads over each port type and channel, the extended control register, base addresses,
 * the exposure and parameter exchanges, the ready line and paper presence. It also covers the
 * faults a Config can inject: no paper, a ready line that never comes, no scanner, a jam, a pulled
 * cable and a port held elsewhere. The scratch-directory fixture sets environment variables before
 * port locks or files are used. The last test replaces the process-wide scanner and resets it at
 * the end.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "host.h"
#include "platform/ports.h"
#include "tests/support/temporary_dir.h"

namespace sim::testing {
namespace {

using q480x::REG_CLASS;
using q480x::REG_FIRMWARE;
using q480x::REG_IDENT;
using q480x::REG_PAPER;

// sheets is how many sheets the feeder holds; EjectDrawsInTheNextSheet asks for 2.
Config withSheet(std::shared_ptr<const Sheet> sheet, int sheets = 1) {
  Config config;
  config.sheet = std::move(sheet);
  config.sheets = sheets;
  return config;
}

// Status bit 0x80 is set when the port is not busy. Control 0x07 raises the strobe, clearing the
// bit, and 0x06 releases it.
TEST(RegistersTest, ForwardByteShowsBusyFromStrobeToRelease) {
  VirtualScanner scanner;
  Host host(scanner);
  host.attention();
  host.control(0x06);
  host.data(0x40);
  EXPECT_EQ(host.status() & 0x80, 0x80) << "not busy before the strobe";
  host.control(0x07);
  EXPECT_EQ(host.status() & 0x80, 0x00) << "busy while strobed";
  host.control(0x07);
  EXPECT_EQ(host.status() & 0x80, 0x00) << "a repeated strobe changes nothing";
  host.control(0x06);
  EXPECT_EQ(host.status() & 0x80, 0x80);
}

// Every port type is paired with each channel it can carry; NibbleOnly gets only nibble.
TEST(RegistersTest, AnswersOnEveryPortAndChannel) {
  struct Case {
    PortHardware hardware;
    Channel channel;
  };
  const Case cases[] = {{PortHardware::Ecp, Channel::Byte},           {PortHardware::Ecp, Channel::Nibble},
                        {PortHardware::Bidirectional, Channel::Byte}, {PortHardware::Bidirectional, Channel::Nibble},
                        {PortHardware::NibbleOnly, Channel::Nibble}};
  for (const Case& c : cases) {
    Config config;
    config.hardware = c.hardware;
    config.firmware = 0x1023;
    config.sheet = std::make_shared<Sheet>(100, 100);
    VirtualScanner scanner(config);
    Host host(scanner);
    const auto what = ::testing::Message() << "hardware " << static_cast<int>(c.hardware) << " channel "
                                           << static_cast<int>(c.channel);
    EXPECT_EQ(host.readRegister(REG_IDENT, 2, c.channel), 0xA55Au) << what;
    EXPECT_EQ(host.readRegister(REG_FIRMWARE, 2, c.channel), 0x1023u) << what;
    EXPECT_EQ(host.readRegister(REG_CLASS, 1, c.channel), 0x20u) << what << " (model Q480)";
    EXPECT_EQ(host.readRegister(REG_PAPER, 1, c.channel), 0xFFu) << what;
  }
}

// A NibbleOnly port cannot read the data lines, so a byte-mode read returns the latch and both
// bytes hold the same value.
TEST(RegistersTest, OutputOnlyPortReadsItsOwnLatchInByteMode) {
  Config config;
  config.hardware = PortHardware::NibbleOnly;
  VirtualScanner scanner(config);
  Host host(scanner);
  EXPECT_EQ(host.readRegister(REG_IDENT, 2, Channel::Byte), 0x8282u) << "the register number last sent";
}

TEST(RegistersTest, ExtendedControlRegisterOnlyWithAnEcpChip) {
  for (PortHardware hardware : {PortHardware::Ecp, PortHardware::Bidirectional, PortHardware::NibbleOnly}) {
    Config config;
    config.hardware = hardware;
    VirtualScanner scanner(config);
    Host host(scanner);
    host.ecr(0x34);
    // On an ECP chip the written 0x34 reads back as 0x35. Without an ECR the read gives 0xFF.
    EXPECT_EQ(host.ecr(), hardware == PortHardware::Ecp ? 0x35 : 0xFF) << static_cast<int>(hardware);
  }
}

TEST(RegistersTest, NoPortAtOtherAddresses) {
  Config config;
  config.base = 0x278;
  VirtualScanner scanner(config);
  // With base 0x278 nothing answers at 0x379. Host still reads the ident register.
  EXPECT_EQ(scanner.read(0x379), 0xFF);
  Host host(scanner);
  EXPECT_EQ(host.readRegister(REG_IDENT, 2, Channel::Nibble), 0xA55Au);
}

TEST(RegistersTest, ExposureExchangeSetsRedGreenBlue) {
  VirtualScanner scanner;
  Host host(scanner);
  // The arguments are red, green and blue. The exchange's prefix byte would act as parameters if
  // sent alone, but here it does not.
  host.exposure(5980, 6460, 8400);
  EXPECT_EQ(scanner.exposure(), (std::array<std::uint16_t, 3>{5980, 6460, 8400}));
  EXPECT_FALSE(scanner.transferParameters().has_value()) << "the prefix was not left as parameters";
}

// A lone prefix byte becomes the transfer parameters, and 0x00 is stored as a value, not as empty.
TEST(RegistersTest, LonePrefixBytesAreTransferParameters) {
  VirtualScanner scanner(withSheet(std::make_shared<Sheet>(100, 100)));
  Host host(scanner);
  host.parameters(0x40);
  EXPECT_EQ(scanner.transferParameters(), std::optional<std::uint8_t>(0x40));
  host.parameters(0x00);
  EXPECT_EQ(scanner.transferParameters(), std::optional<std::uint8_t>(0x00));
  host.parameters(0x4A);
  ASSERT_TRUE(host.readRegister(REG_PAPER, 1, Channel::Byte));
  EXPECT_EQ(scanner.transferParameters(), std::optional<std::uint8_t>(0x4A)) << "a register read keeps them";
}

// The ready line is status bit 0x20 and reads 0 when ready. Only after parameters are sent and
// control 0x20 turns the port to reverse does it stay high for kReadyLatency status reads and then
// clear.
TEST(RegistersTest, ReadyLineNeedsParametersPaperAndReverse) {
  VirtualScanner scanner(withSheet(std::make_shared<Sheet>(100, 100)));
  Host host(scanner);
  EXPECT_FALSE(host.wait(0x20, 0x20, false)) << "no transfer parameters yet";
  host.parameters(0x43);
  EXPECT_FALSE(host.wait(0x04, 0x20, false)) << "forward direction";
  host.control(0x20);
  for (int i = 0; i < kReadyLatency; ++i) EXPECT_EQ(host.status() & 0x20, 0x20) << "still exposing";
  EXPECT_EQ(host.status() & 0x20, 0x00);
}

struct FaultCase {
  const char* what;
  Fault fault;
  bool readyComes;
  std::uint8_t paper;
};

// The paper register reads 0xFF with a sheet and 0x00 without one. With no paper, or with a ready
// line that never comes, line() returns nothing.
TEST(RegistersTest, NoLineWithoutPaperOrReadyLine) {
  const FaultCase cases[] = {{"no paper", Fault::NoPaper, false, 0x00},
                             {"ready never comes", Fault::ReadyNeverComes, false, 0xFF},
                             {"no fault", Fault::None, true, 0xFF}};
  for (const FaultCase& c : cases) {
    Config config = withSheet(std::make_shared<Sheet>(100, 100));
    config.fault = c.fault;
    VirtualScanner scanner(config);
    Host host(scanner);
    EXPECT_EQ(host.readRegister(REG_PAPER, 1, Channel::Byte), c.paper) << c.what;
    host.parameters(0x43);
    EXPECT_EQ(host.line(10, Channel::Byte).has_value(), c.readyComes) << c.what;
  }
}

TEST(RegistersTest, NoScannerOnTheCable) {
  Config config;
  config.fault = Fault::NoScanner;
  VirtualScanner scanner(config);
  Host host(scanner);
  // With no scanner, status reads 0x7F and both register reads fail, but the port's ECR still
  // answers.
  EXPECT_EQ(host.status(), 0x7F);
  EXPECT_FALSE(host.readRegister(REG_IDENT, 2, Channel::Nibble));
  EXPECT_FALSE(host.readRegister(REG_IDENT, 2, Channel::Byte));
  host.ecr(0x34);
  EXPECT_EQ(host.ecr(), 0x35) << "the port's own chip is still there";
}

// Lines read until the sheet has passed: every component line of colour counts.
TEST(RegistersTest, SheetEndsAfterItsLastRow) {
  const struct {
    const char* name;
    std::uint8_t parameters;
    int lines;
  } cases[] = {
      {"gray, 300 dpi", 0x43, kLeadInRows + 10},
      {"gray, 150 dpi", 0x41, (kLeadInRows + 10) / 2},
      {"one-bit, 300 dpi", 0x42, kLeadInRows + 10},
      {"colour, 300 dpi: the blue row trails one line", 0x4A, 3 * (kLeadInRows + 10 + 1)},
      {"colour, 150 dpi: the blue row trails one line", 0x48, 3 * ((kLeadInRows + 10) / 2 + 1)},
  };
  for (const auto& c : cases) {
    VirtualScanner scanner(withSheet(std::make_shared<Sheet>(100, 10)));
    Host host(scanner);
    host.parameters(c.parameters);
    int lines = 0;
    while (host.line(20, Channel::Byte)) ++lines;
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_EQ(host.readRegister(REG_PAPER, 1, Channel::Byte), 0x00u) << c.name;
  }
}

TEST(RegistersTest, EjectDrawsInTheNextSheet) {
  VirtualScanner scanner(withSheet(std::make_shared<Sheet>(100, 10), 2));
  Host host(scanner);
  host.parameters(0x43);
  while (host.line(20, Channel::Byte)) {
  }
  EXPECT_EQ(host.readRegister(REG_PAPER, 1, Channel::Byte), 0x00u);
  // The exchange {0x40, 0x83} ejects the sheet and draws in the next one, which starts at row
  // -kLeadInRows. A second eject with the feeder empty leaves no paper.
  ASSERT_TRUE(host.exchange({0x40, 0x83}));
  EXPECT_EQ(host.readRegister(REG_PAPER, 1, Channel::Byte), 0xFFu);
  EXPECT_EQ(scanner.sheetRow(), -kLeadInRows);
  ASSERT_TRUE(host.exchange({0x40, 0x83}));
  EXPECT_EQ(host.readRegister(REG_PAPER, 1, Channel::Byte), 0x00u) << "the feeder is empty";
}

// With a jam at row 20, lines stop after the lead-in plus 20 rows, and the sheet stays in the
// path. Ejecting draws in the second sheet, which runs all 200 rows once parameters are sent
// again.
TEST(RegistersTest, JamStopsTheSheetUntilEjected) {
  Config config = withSheet(std::make_shared<Sheet>(100, 200), 2);
  config.fault = Fault::Jam;
  config.faultRow = 20;
  VirtualScanner scanner(config);
  Host host(scanner);
  host.parameters(0x43);
  int lines = 0;
  while (host.line(20, Channel::Byte)) ++lines;
  EXPECT_EQ(lines, kLeadInRows + 20);
  EXPECT_EQ(host.readRegister(REG_PAPER, 1, Channel::Byte), 0xFFu) << "the jammed sheet is still in the path";
  ASSERT_TRUE(host.exchange({0x40, 0x83}));
  EXPECT_EQ(host.readRegister(REG_PAPER, 1, Channel::Byte), 0xFFu) << "the next sheet goes through";
  host.parameters(0x43);
  lines = 0;
  while (host.line(20, Channel::Byte)) ++lines;
  EXPECT_EQ(lines, kLeadInRows + 200);
}

// With the cable pulled at row 5, lines stop after the lead-in plus 5 rows. From then on status
// and register reads behave as if no scanner were present.
TEST(RegistersTest, CablePulledAtARow) {
  Config config = withSheet(std::make_shared<Sheet>(100, 200));
  config.fault = Fault::CablePulled;
  config.faultRow = 5;
  VirtualScanner scanner(config);
  Host host(scanner);
  host.parameters(0x43);
  int lines = 0;
  while (host.line(20, Channel::Byte)) ++lines;
  EXPECT_EQ(lines, kLeadInRows + 5);
  EXPECT_EQ(host.status(), 0x7F);
  EXPECT_FALSE(host.readRegister(REG_IDENT, 2, Channel::Nibble));
}

// Both variables point at a fresh temporary directory, so port locks and sheet files in these
// tests go there.
class ScratchDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("PELVANE_SYSTEM_DIR", directory_.path().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", directory_.path().c_str(), 1);
  }
  pelvane::test::TemporaryDir directory_{"pelvane-sim-scratch"};
};

// The scanner holds its configured port, so its ranges are unclaimable while 0x378 is free, and
// PrinterPortLock is denied LPT2 but gets LPT1. The scope closes before the second lock, so LPT2
// can be held once the scanner is destroyed.
TEST_F(ScratchDirectoryTest, AnotherProgramHoldsThePrinterPort) {
  Config config;
  config.fault = Fault::PortBusy;
  config.base = 0x278;
  {
    VirtualScanner scanner(config);
    EXPECT_FALSE(scanner.claimable(0x278, 3));
    EXPECT_FALSE(scanner.claimable(0x67A, 1));
    EXPECT_TRUE(scanner.claimable(0x378, 3));
    platform::PrinterPortLock lock;
    EXPECT_EQ(lock.claim("LPT2"), platform::PortClaim::AccessDenied);
    EXPECT_EQ(lock.claim("LPT1"), platform::PortClaim::Held);
  }
  platform::PrinterPortLock lock;
  EXPECT_EQ(lock.claim("LPT2"), platform::PortClaim::Held) << "given back with the scanner";
}

// A black sheet is written as a BMP and loaded through sheetFile, then compared with a missing
// file. The missing file gives no paper and no line.
TEST_F(ScratchDirectoryTest, SheetFromAFileOrNoSheetWhenItCannotBeRead) {
  Sheet sheet(kSensorPixels, 30, {0, 0, 0});
  const std::vector<std::uint8_t> bytes = encodeBmp(sheet);
  const std::filesystem::path file = directory_ / "black.bmp";
  std::FILE* out = std::fopen(file.c_str(), "wb");
  ASSERT_TRUE(out);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  for (const std::filesystem::path& name : {file, directory_ / "missing.bmp"}) {
    Config config;
    config.sheetFile = name.string();
    config.hardware = PortHardware::Bidirectional;
    VirtualScanner scanner(config);
    Host host(scanner);
    const bool readable = name == file;
    EXPECT_EQ(host.readRegister(REG_PAPER, 1, Channel::Byte), readable ? 0xFFu : 0x00u) << name;
    host.parameters(0x43);
    for (int i = 0; readable && i < kLeadInRows; ++i) ASSERT_TRUE(host.line(kLeadPixels300 + 1, Channel::Byte));
    const auto line = host.line(kLeadPixels300 + 1, Channel::Byte);
    EXPECT_EQ(line.has_value(), readable) << name;
    if (line) {
      // The requested length reaches one pixel into the sheet, so the last byte is a black pixel
      // reading kDarkOffset.
      EXPECT_EQ(line->back(), kDarkOffset) << "a black sheet";
    }
  }
}

// processScanner returns the same object on each call, and its sheet row survives between uses.
// resetProcessScanner replaces the scanner's Config and returns the row to -kLeadInRows. The final
// reset with an empty Config leaves a default scanner for later tests.
TEST(ProcessScannerTest, LivesAcrossUsesUntilReplaced) {
  resetProcessScanner(withSheet(std::make_shared<Sheet>(100, 100)));
  VirtualScanner& scanner = processScanner();
  Host host(scanner);
  host.parameters(0x43);
  ASSERT_TRUE(host.line(10, Channel::Byte));
  EXPECT_EQ(&processScanner(), &scanner);
  EXPECT_EQ(processScanner().sheetRow(), 1 - kLeadInRows) << "the sheet stays where it was";
  Config other;
  other.firmware = 0x1010;
  resetProcessScanner(other);
  EXPECT_EQ(processScanner().config().firmware, 0x1010);
  EXPECT_EQ(processScanner().sheetRow(), -kLeadInRows);
  resetProcessScanner({});
}

}  // namespace
}  // namespace sim::testing
