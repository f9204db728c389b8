/*
 * Checks the hardware page against a simulated scanner. runHardwareCheck fills each text of the
 * page from the scanner's answers, or with a fixed set of failure texts when the scanner is absent
 * or its port is busy; it also formats free paging space in whole megabytes and leaves no printer
 * port held. The help tables of the Quillet and Larkspire page styles are compared control by
 * control. Each case first resets the simulator and the scanner caches through useHardware.
 */
#include "sheets/hardware_page.h"

#include "driver/scan_session.h"
#include "resources/strings.h"

namespace pelvane {
namespace {

namespace drv = q480x::driver;

class HardwarePage : public drv::ScannerFixture {
 protected:
  // The real IO_HardwareCheck is used, so the check talks to the simulated scanner that
  // useHardware sets up.
  HardwarePage() { driver.hardwareCheck = IO_HardwareCheck; }

  void useHardware(std::uint16_t firmware, std::uint16_t base, sim::Fault fault = sim::Fault::None) {
    sim::Config config;
    config.sheet = drv::sampleSheet();
    config.firmware = firmware;
    config.base = base;
    config.fault = fault;
    // The cached scanner answers are cleared as well, so a previous case's answers are not reused.
    sim::resetProcessScanner(config);
    q480x::ResetScannerCaches();
  }

  DriverTable driver;
};

TEST_F(HardwarePage, CheckShowsTheVirtualScannersAnswersOrTheFailureTexts) {
  struct Case {
    const char* name;
    std::uint16_t firmware, base;
    sim::Fault fault;
    HardwareTexts texts;
  };
  // The same texts are expected for a missing scanner and for a busy port; the memory text is
  // still computed, 1 MB here.
  const HardwareTexts failed{"N/A", "??.??", "N/A", "0x???", "??", "N/A", "??", "1 MB",
                             "Scanner not detected.",
                             "Make sure the scanner cable and power adapter are properly connected."};
  const Case cases[] = {
      {"Q480XA on LPT1", 0x3015, 0x378, sim::Fault::None,
       {"Q480XA", "01.05", "ECP", "0x378", "---", "None", "---", "1 MB", "Scanner ready.",
        "You are ready to use the scanner."}},
      {"Q480XA on LPT2", 0x3012, 0x278, sim::Fault::None,
       {"Q480XA", "01.02", "ECP", "0x278", "---", "None", "---", "1 MB", "Scanner ready.",
        "You are ready to use the scanner."}},
      {"no scanner", 0x3015, 0x378, sim::Fault::NoScanner, failed},
      {"port held by another program", 0x3015, 0x378, sim::Fault::PortBusy, failed},
  };
  for (const Case& c : cases) {
    useHardware(c.firmware, c.base, c.fault);
    // (1 << 20) + 5 bytes is just over one megabyte and shows as "1 MB".
    const HardwareTexts texts = runHardwareCheck(driver, (1u << 20) + 5);
    const auto fields = [](const HardwareTexts& t) {
      return std::tie(t.model, t.firmware, t.interfaceName, t.port, t.dma, t.accessory, t.irq, t.freeMemory,
                      t.status, t.explanation);
    };
    EXPECT_EQ(fields(texts), fields(c.texts)) << c.name;
    // The port is released after each check, whether the scanner answered or not.
    EXPECT_FALSE(q480x::PrinterPortsHeld()) << c.name;
  }
}

TEST_F(HardwarePage, FreePagingSpaceInWholeMegabytes) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 MB"}, {(1u << 20) - 1, "0 MB"}, {3ull << 30, "3072 MB"}, {1ull << 62, "2147483647 MB"}};
  for (auto [bytes, text] : cases) EXPECT_EQ(runHardwareCheck(driver, bytes).freeMemory, text) << bytes;
  EXPECT_GT(availablePagingBytes(), 0u) << "the machine reports its memory";
}

TEST_F(HardwarePage, HelpDiffersBetweenThePages) {
  // Each tuple holds a control id and its help topic on the Quillet page and on the Larkspire
  // page.
  const std::tuple<int, std::uint32_t, std::uint32_t> cases[] = {
      {1029, 17065, 17064}, {1032, 17066, 17060}, {1037, 17069, 17066}, {1106, 17061, 17061}};
  for (auto [control, quillet, larkspire] : cases) {
    EXPECT_EQ(findHelp(hardwareHelpTable(PageStyle::Quillet), control)->topic, quillet) << control;
    EXPECT_EQ(findHelp(hardwareHelpTable(PageStyle::Larkspire), control)->topic, larkspire) << control;
  }
  EXPECT_EQ(findHelp(hardwareHelpTable(PageStyle::Quillet), 1038)->topic, 17067u);
  // Control 1038 has help only on the Quillet page; findHelp gives an empty result for a control
  // without an entry.
  EXPECT_FALSE(findHelp(hardwareHelpTable(PageStyle::Larkspire), 1038));
}

}  // namespace
}  // namespace pelvane
