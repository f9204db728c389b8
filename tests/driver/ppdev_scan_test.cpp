// Whole pages through the ppdev bus: the module's requests go through the service to
// the kernel's ioctls and ECP reads, and a kernel stand-in puts the virtual scanner
// behind them. Each transfer method gives the same page as the virtual bus does.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "link/printer_ports.h"
#include "page_compare.h"
#include "portio/ppdev.h"
#include "portio/service.h"
#include "scan_session.h"
#include "tests/support/sim_ppdev.h"

namespace q480x::driver {
namespace {

using testing_ppdev::SimPpdev;

// Swaps the process's port service for a ppdev bus over SimPpdev. TearDown resets the service
// before the base TearDown, because the bus's complaint callback captures this fixture and must
// not outlive it.
class PpdevScanning : public ScannerFixture {
 protected:
  void TearDown() override {
    portio::resetProcessService(nullptr);
    ScannerFixture::TearDown();
  }

  // Rebuilds the process scanner with the sample sheet and the given port hardware, then resets
  // the module's scanner caches, as the fixture's SetUp does around its first scanner.
  void useHardware(sim::PortHardware hardware) {
    sim::Config config;
    config.sheet = sampleSheet();
    config.hardware = hardware;
    sim::resetProcessScanner(config);
    ResetScannerCaches();
  }

  // Each text the bus reports is kept in complaints, so tests can require none or check the
  // wording.
  void usePpdev() {
    kernel = std::make_shared<SimPpdev>();
    portio::resetProcessService(
        portio::makePpdevBus(kernel, [this](const std::string& text) { complaints.push_back(text); }));
  }

  // The start must answer 1. Pairing IO_StartScan with IO_EndScan is what lets the port go, which
  // the tests check through openDevices.
  ScannedPage scanWholePage(const PageSettings& settings) {
    EXPECT_EQ(IO_StartScan(0), 1);
    ScannedPage page = scanPage(settings);
    IO_EndScan();
    return page;
  }

  std::shared_ptr<SimPpdev> kernel;
  std::vector<std::string> complaints;
};

// The reference page comes from the virtual bus with ECP hardware. Each transfer method through
// ppdev must then give it byte for byte: 1100 lines, an 11-inch page at 100 dpi.
TEST_F(PpdevScanning, EveryTransferMethodGivesTheVirtualBusPage) {
  ASSERT_TRUE(calibrate());
  const PageSettings gray = pageSettings(kGray, 100);
  portio::resetProcessService(portio::makeSimBus());
  useHardware(sim::PortHardware::Ecp);
  const ScannedPage reference = scanWholePage(gray);
  ASSERT_EQ(reference.lines, 1100);
  for (const sim::PortHardware hardware :
       {sim::PortHardware::Ecp, sim::PortHardware::Bidirectional, sim::PortHardware::NibbleOnly}) {
    SCOPED_TRACE(static_cast<int>(hardware));
    usePpdev();
    useHardware(hardware);
    const ScannedPage page = scanWholePage(gray);
    EXPECT_EQ(page.lines, 1100);
    EXPECT_TRUE(page.pixels == reference.pixels) << "the same sheet gives the same page on either bus";
    const double cells = cellPsnr(page, gray, *sampleSheet(), 1.0);
    std::printf("ppdev, transfer method %d: Letter gray page at 100 dpi, PSNR over cells %.2f dB\n",
                static_cast<int>(hardware), cells);
    EXPECT_GT(cells, 18.5);  // the virtual bus's floor for gray at 100 dpi
    // Checked after every method, so no job may leave the device open for the next one.
    EXPECT_EQ(kernel->openDevices(), 0) << "the port is let go when the job ends";
    EXPECT_TRUE(complaints.empty());
  }
}

TEST_F(PpdevScanning, CalibratesThroughTheKernel) {
  usePpdev();
  useHardware(sim::PortHardware::Ecp);
  ASSERT_TRUE(calibrate());
  EXPECT_EQ(kernel->openDevices(), 0);
  const PageSettings colour = pageSettings(kTrueColour, 300, 300, 200, 700, 500);
  const ScannedPage page = scanWholePage(colour);
  EXPECT_GT(cellPsnr(page, colour, *sampleSheet(), 1.0), 41.0);  // the virtual bus's floor
}

// A PPCLAIM failing with EBUSY makes IO_StartScan answer -1 with ST_PORT_BUSY, the device closed
// and the printer ports not held. Once the error is gone, the next job scans its one-inch area at
// 150 dpi as 150 lines.
TEST_F(PpdevScanning, BusyPortIsPortBusyAndTheNextJobScans) {
  usePpdev();
  useHardware(sim::PortHardware::Ecp);
  kernel->ioctlErrors[PPCLAIM] = EBUSY;
  EXPECT_EQ(IO_StartScan(0), -1);
  EXPECT_EQ(driverState().scanStatus, ST_PORT_BUSY);
  EXPECT_EQ(kernel->openDevices(), 0);
  EXPECT_FALSE(PrinterPortsHeld());

  kernel->ioctlErrors.clear();  // the printer job is done
  const PageSettings small = pageSettings(kGray, 150, 100, 100, 200, 200);
  EXPECT_EQ(scanWholePage(small).lines, 150);
  EXPECT_EQ(kernel->openDevices(), 0);
}

// An EACCES on opening the device makes IO_StartScan answer 0. It gives exactly one complaint,
// which names both the device path and the "lp" group.
TEST_F(PpdevScanning, NoAccessNamesTheDeviceAndTheGroup) {
  usePpdev();
  useHardware(sim::PortHardware::Ecp);
  kernel->openErrors["/dev/parport0"] = EACCES;
  EXPECT_EQ(IO_StartScan(0), 0) << "no scanner reached";
  ASSERT_EQ(complaints.size(), 1u);
  EXPECT_NE(complaints[0].find("/dev/parport0"), std::string::npos);
  EXPECT_NE(complaints[0].find("\"lp\""), std::string::npos);
}

}  // namespace
}  // namespace q480x::driver
