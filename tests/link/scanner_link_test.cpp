/*
 * Tests the scanner link functions (port search, interface mode, register reads, commands,
 * exposure, transfer parameters and line reads) against a FakeScanner whose factory supplies the
 * port devices. Each attach() makes a fresh FakeScanner from a setup and installs its factory, so
 * counters such as offered, received, submits and claims start anew; ui_ holds shown messages and
 * clock_ recorded pauses. Tests vary the setup (base port, byte mode, ECP chip, whether ready
 * comes, how many bytes are accepted) and check both the results and the port state left behind.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "link/fake_scanner.h"
#include "link/link_fixture.h"

namespace q480x::test {
namespace {

using Offered = std::vector<std::pair<std::uint32_t, std::uint8_t>>;
using Bytes = std::vector<std::uint8_t>;

class ScannerLinkTest : public LinkTest {
 protected:
  void attach(FakeScannerSetup setup) {
    // Replaces the scanner and its factory, so counts from an earlier attach are not carried over.
    scanner_ = FakeScanner::make(setup);
    setPortDeviceFactory(scanner_->factory());
  }

  // Every message shown, with its caption.
  std::vector<std::string> messages() const {
    std::vector<std::string> shown;
    for (const auto& message : ui_->messages) shown.push_back(message.caption + ": " + message.text);
    return shown;
  }

  std::shared_ptr<FakeScanner> scanner_;
};

TEST_F(ScannerLinkTest, WithNoScannerEveryPortIsAskedTwiceAndNothingIsKept) {
  attach({.base = 0});
  EXPECT_EQ(FindScannerPort(), 0);
  // Nibble mode first (claims only the port), then byte mode (turns the ECR first).
  const Offered asked = {{0x378, 0x40}, {0x378, 0x40}, {0x278, 0x40}, {0x278, 0x40}, {0x3BC, 0x40}, {0x3BC, 0x40}};
  EXPECT_EQ(scanner_->offered, asked);
  // Per port the claims are the base, the base plus 0x400, then the base again, e.g. 0x378, 0x778,
  // 0x378.
  EXPECT_EQ(scanner_->claims,
            (std::vector<std::uint32_t>{0x378, 0x778, 0x378, 0x278, 0x678, 0x278, 0x3BC, 0x7BC, 0x3BC}));
  EXPECT_EQ(scanner_->opens, scanner_->closes);
  // A miss is not cached: a second search offers the same six bytes again.
  EXPECT_EQ(FindScannerPort(), 0);
  EXPECT_EQ(scanner_->offered.size(), 2 * asked.size());
  EXPECT_TRUE(ui_->messages.empty());
}

TEST_F(ScannerLinkTest, WithoutAServiceNothingIsFound) {
  attach({.serviceOpens = false});
  EXPECT_EQ(FindScannerPort(), 0);
  EXPECT_EQ(GetInterfaceMode(0x378), InterfaceMode::Unknown);
  EXPECT_EQ(scanner_->submits, 0);
  // A factory yielding no device also finds nothing.
  setPortDeviceFactory([] { return std::unique_ptr<PortDevice>(); });
  EXPECT_EQ(FindScannerPort(), 0);
}

TEST_F(ScannerLinkTest, ANibbleOnlyScannerIsFoundAtOnceAndSpeaksLpt) {
  attach({.base = 0x378, .byteMode = false, .ecp = false});
  EXPECT_EQ(FindScannerPort(), 0x378);
  // Two bytes offered at the first port, and the search stops there.
  EXPECT_EQ(scanner_->offered, (Offered{{0x378, 0x40}, {0x378, 0x82}}));
  EXPECT_EQ(GetInterfaceMode(0x378), InterfaceMode::Lpt);

  const int submits = scanner_->submits;
  EXPECT_EQ(FindScannerPort(), 0x378);
  EXPECT_EQ(GetInterfaceMode(0x378), InterfaceMode::Lpt);
  EXPECT_EQ(scanner_->submits, submits) << "port and mode come from the caches";
}

TEST_F(ScannerLinkTest, AScannerOnALaterPortIsFoundThere) {
  attach({.base = 0x3BC});
  EXPECT_EQ(FindScannerPort(), 0x3BC);
  EXPECT_EQ(scanner_->received, (Bytes{0x40, 0x82}));
}

TEST_F(ScannerLinkTest, AByteModeScannerSpeaksEcpOrSppByTheChip) {
  for (const bool chip : {true, false}) {
    // Caches are reset so each chip setting is asked anew.
    ResetScannerCaches();
    attach({.ecp = chip});
    EXPECT_EQ(GetInterfaceMode(0x378), chip ? InterfaceMode::Ecp : InterfaceMode::Spp);
    EXPECT_EQ(scanner_->received, (Bytes{0x40, 0x82})) << "one identification in byte mode";
  }
}

TEST_F(ScannerLinkTest, AnUnknownModeIsAskedAgain) {
  attach({.readyComes = false});
  // Unknown is not kept: once ready comes, the next call asks again and gets Ecp, as with the
  // default setup.
  EXPECT_EQ(GetInterfaceMode(0x378), InterfaceMode::Unknown);
  scanner_->setup.readyComes = true;
  EXPECT_EQ(GetInterfaceMode(0x378), InterfaceMode::Ecp);
}

TEST_F(ScannerLinkTest, TheEcpProbeLeavesThePortAsFound) {
  for (const bool chip : {true, false}) {
    attach({.ecp = chip});
    // For both chip settings the probe must leave data, status, control and ECR at these values.
    EXPECT_EQ(ProbeEcp(0x378), chip);
    EXPECT_EQ(scanner_->data, 0x5A);
    EXPECT_EQ(scanner_->status, 0xD8);
    EXPECT_EQ(scanner_->control, 0xCC);
    EXPECT_EQ(scanner_->ecr, 0x15);
  }
}

TEST_F(ScannerLinkTest, RegistersAreReadInEveryMode) {
  for (const InterfaceMode mode : {InterfaceMode::Ecp, InterfaceMode::Spp, InterfaceMode::Lpt}) {
    attach({});
    EXPECT_EQ(ReverseCommand_LPT(0x378, REG_FIRMWARE, mode), 0x1023) << int(mode);
    EXPECT_EQ(ReverseCommand_LPT(0x378, REG_PAPER, mode), 0xFF) << int(mode);
    EXPECT_EQ(ReverseCommand_LPT(0x378, REG_CLASS, mode), 0x30) << int(mode);
    // Each register read sends two bytes: 0x40, then one byte that differs per register.
    EXPECT_EQ(scanner_->received, (Bytes{0x40, 0x84, 0x40, 0x80, 0x40, 0x81})) << int(mode);
    EXPECT_EQ(scanner_->control, mode == InterfaceMode::Lpt ? 0xCC : CTRL_IDLE) << "nibble mode restores control";
  }
  EXPECT_TRUE(ui_->messages.empty());
}

TEST_F(ScannerLinkTest, EjectSucceedsWhenBothCommandBytesAreTaken) {
  struct Case {
    int accepted;
    std::uint16_t expected;
  };
  for (const InterfaceMode mode : {InterfaceMode::Spp, InterfaceMode::Lpt}) {
    // Only the -1 setup returns 1; accepting one byte or none gives 0.
    for (const Case& c : {Case{-1, 1}, Case{1, 0}, Case{0, 0}}) {
      attach({.acceptedBytes = c.accepted});
      EXPECT_EQ(ReverseCommand_LPT(0x378, CMD_EJECT, mode), c.expected) << "accepted " << c.accepted;
    }
  }
}

TEST_F(ScannerLinkTest, AnUnknownRegisterCountsAsACommandWithoutAnswer) {
  attach({});
  // Register 0x90 is not a known one: the call returns 1 and shows a single error with an Ok
  // button.
  EXPECT_EQ(ReverseCommand_LPT(0x378, 0x90, InterfaceMode::Spp), 1);
  EXPECT_EQ(messages(), std::vector<std::string>{"Q480X: ReverseCommand_LPT err 002"});
  EXPECT_EQ(ui_->messages[0].buttons, platform::MessageButtons::Ok);
}

TEST_F(ScannerLinkTest, AnAnswerThatNeverComesReadsAsZero) {
  attach({});
  // Ready is turned off after attach, and both modes read 0.
  scanner_->setup.readyComes = false;
  EXPECT_EQ(ReverseCommand_LPT(0x378, REG_IDENT, InterfaceMode::Spp), 0);
  EXPECT_EQ(ReverseCommand_LPT(0x378, REG_IDENT, InterfaceMode::Lpt), 0);
}

TEST_F(ScannerLinkTest, ExposureTimesGoHighByteFirst) {
  attach({});
  EXPECT_TRUE(SetExposureTime(0x378, 5900, 6000, 8400));
  // After the lead bytes 0x00, 0x85, each time goes high byte first: 5900 is 0x170C, 6000 is
  // 0x1770 and 8400 is 0x20D0.
  EXPECT_EQ(scanner_->received, (Bytes{0x00, 0x85, 0x17, 0x0C, 0x17, 0x70, 0x20, 0xD0}));
  EXPECT_EQ(scanner_->control, 0xCC) << "control written back";
  EXPECT_TRUE(ui_->messages.empty());
}

TEST_F(ScannerLinkTest, ExposureFailuresNameTheirStep) {
  struct Case {
    int accepted;
    std::vector<std::string> messages;
  };
  // The fake takes acceptedBytes bytes, then refuses. Refusing the first byte shows nothing, the
  // second gives err 001, and later ones give err 002. offered includes the refused byte, hence
  // accepted + 1.
  const std::array<Case, 4> cases = {{
      {0, {}},
      {1, {"Q480X: SetExposureTime err 001"}},
      {4, {"Q480X: SetExposureTime err 002"}},
      {7, {"Q480X: SetExposureTime err 002"}},
  }};
  for (const Case& c : cases) {
    ui_->messages.clear();
    attach({.acceptedBytes = c.accepted});
    EXPECT_FALSE(SetExposureTime(0x378, 5900, 5900, 5900)) << c.accepted;
    EXPECT_EQ(messages(), c.messages) << c.accepted;
    EXPECT_EQ(scanner_->offered.size(), static_cast<std::size_t>(c.accepted + 1)) << "stops at the first refusal";
    EXPECT_EQ(scanner_->control, 0xCC);
  }
}

TEST_F(ScannerLinkTest, TheParameterByteDescribesTheTransfer) {
  struct Case {
    PixelKind kind;
    int halftone;
    bool high;
    InterfaceMode mode;
    std::uint8_t expected;
  };
  const std::array<Case, 6> cases = {{
      {PixelKind::Colour, 0, true, InterfaceMode::Spp, 0x4A},  // 24-bit colour, 300 dpi
      {PixelKind::OneBit, 2, false, InterfaceMode::Lpt, 0x20},  // halftone 2, 100 dpi
      {PixelKind::Gray, 0, true, InterfaceMode::Lpt, 0x03},     // the skip to the top
      {PixelKind::Gray, 0, false, InterfaceMode::Ecp, 0x41},
      {PixelKind::OneBit, 0, true, InterfaceMode::Ecp, 0x42},
      {PixelKind::OneBit, 3, false, InterfaceMode::Spp, 0x70},
  }};
  for (const Case& c : cases) {
    attach({});
    clock_->pauses.clear();
    const TransferParams params{.port = 0x378, .mode = c.mode, .kind = c.kind, .highResolution = c.high,
                                .halftone = c.halftone};
    // SetIOParam sends just the byte IoParameterByte computes and pauses once for 100 ms.
    EXPECT_EQ(IoParameterByte(params), c.expected);
    EXPECT_TRUE(SetIOParam(params));
    EXPECT_EQ(scanner_->received, Bytes{c.expected});
    EXPECT_EQ(clock_->pauses, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(100)});
    EXPECT_EQ(scanner_->control, 0xCC);
  }
}

TEST_F(ScannerLinkTest, RefusedParametersFailAfterThePause) {
  attach({.acceptedBytes = 0});
  // A refused byte still takes the pause and shows no message; only the result is false.
  EXPECT_FALSE(SetIOParam({.port = 0x378, .mode = InterfaceMode::Spp, .kind = PixelKind::Gray}));
  EXPECT_EQ(clock_->pauses.size(), 1u);
  EXPECT_TRUE(ui_->messages.empty());
}

TEST_F(ScannerLinkTest, StartTransferIsTheAttentionPulseAlone) {
  attach({});
  // Nothing is offered as a byte: a single submit, leaving control idle.
  StartTransfer(0x378);
  EXPECT_TRUE(scanner_->offered.empty());
  EXPECT_EQ(scanner_->submits, 1);
  EXPECT_EQ(scanner_->control, CTRL_IDLE);
}

// kSkip lead bytes are dropped and kKeep kept. A single component lands every third byte from its
// index (component 1 fills 1, 4, 7, 10, 13, 16); the whole line lands contiguously from 0. Bytes
// outside stay 0xEE.
TEST_F(ScannerLinkTest, ALineLandsInItsComponentAfterTheLeadBytes) {
  constexpr int kKeep = 6;
  constexpr int kSkip = 2;
  for (const InterfaceMode mode : {InterfaceMode::Ecp, InterfaceMode::Spp, InterfaceMode::Lpt}) {
    for (int component = 0; component <= kComponentWhole; ++component) {
      attach({});
      std::array<std::uint8_t, 3 * kKeep + 2> line;
      line.fill(0xEE);
      ASSERT_TRUE(ReadComponentLine(0x378, mode, line.data(), kKeep, kSkip, component))
          << int(mode) << " component " << component;
      std::array<std::uint8_t, 3 * kKeep + 2> expected;
      expected.fill(0xEE);
      const int step = component == kComponentWhole ? 1 : 3;
      const int first = component == kComponentWhole ? 0 : component;
      for (int i = 0; i < kKeep; ++i) expected[first + step * i] = FakeScanner::lineByte(0, kSkip + i);
      EXPECT_EQ(line, expected) << int(mode) << " component " << component;
      EXPECT_EQ(scanner_->control, CTRL_IDLE);
      EXPECT_EQ(scanner_->opens, scanner_->closes);
      if (mode == InterfaceMode::Ecp) {
        EXPECT_EQ(scanner_->ecr, ECR_BYTE_MODE) << "ECR left in byte mode";
      }
    }
  }
}

TEST_F(ScannerLinkTest, NoReadyLineNoLine) {
  // Without ready, every mode, Unknown included, fails, leaves the buffer untouched and has no
  // line sent.
  for (const InterfaceMode mode : {InterfaceMode::Ecp, InterfaceMode::Spp, InterfaceMode::Lpt, InterfaceMode::Unknown}) {
    attach({.readyComes = false});
    std::array<std::uint8_t, 4> line;
    line.fill(0xEE);
    EXPECT_FALSE(ReadComponentLine(0x378, mode, line.data(), 4, 1, kComponentWhole)) << int(mode);
    EXPECT_EQ(line, (std::array<std::uint8_t, 4>{0xEE, 0xEE, 0xEE, 0xEE})) << int(mode);
    EXPECT_EQ(scanner_->linesSent, 0);
  }
}

TEST_F(ScannerLinkTest, SkipToTopReadsThreeLinesPerHundredthInNibbleMode) {
  attach({});
  // Two hundredths send parameter byte 0x03, then three lines each, six in all.
  SkipToTop(0x378, 2);
  EXPECT_EQ(scanner_->received, Bytes{0x03});
  EXPECT_EQ(scanner_->linesSent, 6);

  attach({});
  // Zero skips nothing, with no submit at all.
  SkipToTop(0x378, 0);
  EXPECT_EQ(scanner_->submits, 0);
  EXPECT_TRUE(ui_->messages.empty());
}

TEST_F(ScannerLinkTest, SkipToTopStopsWhenTheParametersAreRefused) {
  attach({.acceptedBytes = 0});
  // Refused parameters show "error set ioparam", and no line is read.
  SkipToTop(0x378, 5);
  EXPECT_EQ(messages(), std::vector<std::string>{"Q480X: error set ioparam"});
  EXPECT_EQ(scanner_->linesSent, 0);
}

}  // namespace
}  // namespace q480x::test
