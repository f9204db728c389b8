#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>

#include "driver/shading.h"
#include "page_compare.h"
#include "scan_session.h"

namespace q480x::driver {
namespace {

// A 4 × 3 inch window of the sample sheet with text, the landscape and colour
// patches; off the sheet's left edge and top so the sensor window and the skip to
// the top are used too.
constexpr int kLeft = 300, kTop = 200, kRight = 700, kBottom = 500;

class Scanning : public ScannerFixture {
 protected:
  // The green exposure the scanner brightens its one-bit lines with.
  double bitGain() { return sim::processScanner().exposure()[1] / static_cast<double>(sim::kReferenceExposure); }
};

TEST_F(Scanning, CalibratedColourPageAt300MatchesTheSheet) {
  ASSERT_TRUE(calibrate());
  ASSERT_EQ(IO_StartScan(0), 1);
  const PageSettings s = pageSettings(kTrueColour, 300);
  const ScannedPage page = scanPage(s);
  IO_EndScan();
  ASSERT_EQ(page.lines, 3300);
  // Without shading correction this page reaches 11.7 dB, without colour
  // realignment 18.9 dB.
  const double pixels = pixelPsnr(page, s, *sampleSheet(), 1.0);
  std::printf("colour Letter page at 300 dpi: PSNR %.2f dB\n", pixels);
  EXPECT_GT(pixels, 38.0);
}

// Floors of the cell PSNR, about 2 dB below what the module reaches. A page without
// shading correction stays below 16 dB, one without colour realignment 6 to 13 dB
// below the colour floors from 150 dpi up, one scaled wrongly below 19 dB.
struct Floor {
  int mode, resolution;
  double decibels;
};
constexpr Floor kFloors[] = {
    {kGray, 50, 13.0},       {kGray, 100, 18.5},       {kGray, 150, 46.0},       {kGray, 200, 26.0},
    {kGray, 300, 48.0},      {kGray, 600, 31.5},       {kGray, 1200, 31.5},      {kBlackWhite, 50, 12.0},
    {kBlackWhite, 100, 17.5}, {kBlackWhite, 150, 32.0}, {kBlackWhite, 200, 24.5}, {kBlackWhite, 300, 60.0},
    {kBlackWhite, 600, 60.0}, {kBlackWhite, 1200, 60.0}, {kHalftone, 50, 7.5},     {kHalftone, 100, 12.0},
    {kHalftone, 150, 16.0},  {kHalftone, 200, 18.0},   {kHalftone, 300, 20.5},   {kHalftone, 600, 20.5},
    {kHalftone, 1200, 20.5}, {kTrueColour, 50, 14.5},  {kTrueColour, 100, 19.5}, {kTrueColour, 150, 40.0},
    {kTrueColour, 200, 26.5}, {kTrueColour, 300, 41.0}, {kTrueColour, 600, 35.0}, {kTrueColour, 1200, 34.5},
};

double floorFor(int mode, int resolution) {
  for (const Floor& f : kFloors)
    if (f.mode == mode && f.resolution == resolution) return f.decibels;
  return 99;
}

using ModeAndResolution = std::tuple<int, int>;

class EveryModeAndResolution : public Scanning, public ::testing::WithParamInterface<ModeAndResolution> {
 protected:
  // Calibrates once for the whole suite and hands each test the same shading file.
  void SetUp() override {
    Scanning::SetUp();
    static std::vector<char> calibrated;
    if (calibrated.empty()) {
      ASSERT_TRUE(calibrate());
      std::ifstream in(shadingFilePath(), std::ios::binary);
      calibrated.assign(std::istreambuf_iterator<char>(in), {});
    } else {
      std::ofstream(shadingFilePath(), std::ios::binary).write(calibrated.data(), static_cast<std::streamsize>(calibrated.size()));
    }
    ASSERT_EQ(calibrated.size(), sizeof(ShadingRecord));
  }
};

TEST_P(EveryModeAndResolution, PageMatchesTheSheet) {
  const auto [mode, resolution] = GetParam();
  ASSERT_EQ(IO_StartScan(0), 1);
  const PageSettings s = pageSettings(mode, resolution, kLeft, kTop, kRight, kBottom);
  const ScannedPage page = scanPage(s);
  IO_EndScan();
  EXPECT_EQ(page.width, resolution * 4);
  EXPECT_EQ(page.height, resolution * 3);
  EXPECT_EQ(page.lines, page.height);
  EXPECT_EQ(page.paperOn, 1);
  const double cells = cellPsnr(page, s, *sampleSheet(), bitGain());
  std::printf("mode %d at %4d dpi: PSNR over 1/50 inch cells %.2f dB\n", mode, resolution, cells);
  EXPECT_GT(cells, floorFor(mode, resolution));
}

INSTANTIATE_TEST_SUITE_P(Sheet, EveryModeAndResolution,
                         ::testing::Combine(::testing::Values(kGray, kBlackWhite, kHalftone, kTrueColour),
                                            ::testing::Values(50, 100, 150, 200, 300, 600, 1200)),
                         [](const auto& info) {
                           return "mode" + std::to_string(std::get<0>(info.param)) + "_" +
                                  std::to_string(std::get<1>(info.param)) + "dpi";
                         });

}  // namespace
}  // namespace q480x::driver
