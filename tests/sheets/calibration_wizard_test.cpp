/*
 * Checks the calibration wizard: the texts and picture of each page, the step counter and button
 * states as calibration succeeds, fails or is undone with Back, and the failure text chosen from
 * the driver's reason. It also covers WizardPicture, which rereads its file only when the picture
 * name changes, and the engine side. On that side, calibrateScanner works through either the
 * CalibrateScanner or the DoCalibration entry of the loaded driver, SCAN_CalibrateScanner reports
 * why a calibration failed, SCAN_DoCalibration fails without a display, and wizardDriverName reads
 * Driver00 from the host profile. Calls made out of order are reported as coding errors through
 * the fixture's ui.
 */
#include "sheets/calibration_wizard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "engine/calibration.h"
#include "engine/windows.h"
#include "engine_fixture.h"
#include "platform/paths.h"
#include "q480x/q480x.h"

namespace {

using pelvane::CalibrationWizardModel;
using Action = CalibrationWizardModel::NextAction;

TEST(CalibrationWizardPages, TextsAndPicturesOfEachPage) {
  struct Case {
    const char* driver00;
    int page;
    const char* text421;
    const char* text422;
    const char* picture;
  };
  // The first page's text depends on Driver00, and the match is case-sensitive: "Ostr32.dll" and
  // "Linka6.DLL" get the cable text, while "ostr32.dll" gets the paper text, as "halmo.dll" does.
  // Pages 5 and 9 share calib2.src.
  const Case cases[] = {
      {"halmo.dll", 0, "Insert a clean white paper into the scanner.", "When ready, press the &Next button.",
       "calib1.src"},
      {"Ostr32.dll", 0, "Make sure scanner cable is connected correctly and power is on. ",
       "When ready, press the &Next button.", "calib1.src"},
      {"Linka6.DLL", 0, "Make sure scanner cable is connected correctly and power is on. ",
       "When ready, press the &Next button.", "calib1.src"},
      {"ostr32.dll", 0, "Insert a clean white paper into the scanner.", "When ready, press the &Next button.",
       "calib1.src"},
      {"Ostr32.dll", 5, "The scanner is updating the image calibration data...", "", "calib2.src"},
      {"", 2,
       "The calibration data is updated successfully. You should have a better picture for the next scanning...",
       "Press the &Finish button to complete the calibration process.", "calib3.src"},
      {"", 9,
       "The calibration process has failed. Check if the paper is inserted properly, the scanner hardware is ready "
       "or other application is using printer port.",
       "You can press the &Back button to re-calibrate the scanner or &Cancel button to exit the calibration "
       "process.",
       "calib2.src"},
  };
  for (const Case& c : cases) {
    // A fresh model is built for each case, so no page state carries over.
    const auto view = CalibrationWizardModel(c.driver00).pageView(c.page);
    EXPECT_EQ(view.text421, c.text421) << c.driver00 << " page " << c.page;
    EXPECT_EQ(view.text422, c.text422) << c.page;
    EXPECT_EQ(view.picture, c.picture) << c.page;
  }
}

class CalibrationWizardTest : public EngineTest {};

TEST_F(CalibrationWizardTest, AnUnknownPageIsACodingErrorWithEmptyTexts) {
  // Page 3 is not a wizard page, so the view comes back empty and a coding error is shown.
  const auto view = CalibrationWizardModel("").pageView(3);
  EXPECT_TRUE(view.text421.empty() && view.text422.empty() && view.picture.empty());
  EXPECT_TRUE(ui->showed("coding error #9606211102"));
}

// The step counter and the buttons through success, failure, Back and Finish.
TEST_F(CalibrationWizardTest, StepsAndButtons) {
  CalibrationWizardModel model("");
  // Renders the step, the page, the Next state and label, and the Back state as one string, so
  // each transition is checked in a single comparison.
  auto state = [&] {
    return std::to_string(model.step()) + " page " + std::to_string(model.page()) + " next " +
           (model.nextEnabled() ? "on " : "off ") + std::to_string(model.nextLabel()) + " back " +
           (model.backEnabled() ? "on" : "off");
  };
  EXPECT_EQ(state(), "0 page 0 next on 2300 back off");
  // Next on the first page returns Calibrate for the caller to run, and the model moves to page 5
  // with both buttons off until calibrated reports the outcome.
  EXPECT_EQ(model.next(), Action::Calibrate);
  EXPECT_EQ(state(), "1 page 5 next off 2300 back off");
  // A failure leads to page 9, where only Back is enabled; Back then returns to step 0 and page 0.
  model.calibrated(false);
  EXPECT_EQ(state(), "1 page 9 next off 2300 back on");
  model.back();
  EXPECT_EQ(state(), "0 page 0 next on 2300 back off");
  EXPECT_EQ(model.next(), Action::Calibrate);
  model.calibrated(true);
  // Success leads to page 2 with Next enabled and its label switched from 2300 to 2299.
  EXPECT_EQ(state(), "1 page 2 next on 2299 back on");
  model.back();
  EXPECT_EQ(state(), "0 page 0 next on 2300 back off");
  EXPECT_EQ(model.next(), Action::Calibrate);
  model.calibrated(true);
  // Next on the success page returns Close and shows no message.
  EXPECT_EQ(model.next(), Action::Close);
  EXPECT_TRUE(ui->messages.empty());

  // Next after the wizard has closed returns None and shows a coding error; Back on a fresh model,
  // still at step 0, shows another.
  EXPECT_EQ(model.next(), Action::None);
  EXPECT_TRUE(ui->showed("coding error #9606211042"));
  CalibrationWizardModel fresh("");
  fresh.back();
  EXPECT_TRUE(ui->showed("coding error #9606211047"));
}

// The failed page asks about the paper only when the paper may be the cause; a
// failure of the disk, the cable or the port says what to do about that instead.
TEST(CalibrationWizardPages, TheFailedPageSaysWhatFailed) {
  const struct {
    std::optional<int> failure;
    const char* begins;
    bool aboutPaper;
  } cases[] = {
      {std::nullopt, "The calibration process has failed. Check if the paper is inserted properly", true},
      {Q480X_CALIBRATION_NOT_WHITE, "The calibration process has failed. Check if the paper is inserted", true},
      {Q480X_CALIBRATION_NO_SHEET, "The calibration process has failed. Check if the paper is inserted", true},
      {Q480X_CALIBRATION_NOT_SAVED, "The calibration process has failed: the calibration data could not be saved.",
       false},
      {Q480X_CALIBRATION_NO_SCANNER, "The calibration process has failed: the scanner does not answer.", false},
      {Q480X_CALIBRATION_PORT_BUSY, "The calibration process has failed: another application is using the printer",
       false},
  };
  // One model is reused for every case; the Back at the end of each round returns it to page 0, so
  // Next can calibrate again.
  CalibrationWizardModel model("halmo.dll");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.begins);
    ASSERT_EQ(model.next(), Action::Calibrate);
    // Here the outcome carries the driver's reason, or none when the driver gives none.
    model.calibrated({false, c.failure});
    ASSERT_EQ(model.page(), pelvane::kWizardFailedPage);
    const std::string shown = model.pageView(model.page()).text421;
    // rfind with position 0 matches only at the start, so this checks a prefix.
    EXPECT_EQ(shown.rfind(c.begins, 0), 0u) << shown;
    // Only the cases with no reason, a sheet that is not white, or no sheet mention the paper.
    EXPECT_EQ(shown.find("paper") != std::string::npos, c.aboutPaper) << shown;
    EXPECT_EQ(model.pageView(model.page()).text422.rfind("You can press the &Back button", 0), 0u);
    model.back();  // the next round starts afresh
  }
}

TEST_F(CalibrationWizardTest, ThePictureIsReadOnlyWhenItsNameChanges) {
  const auto directory = systemDir;
  {
    std::ofstream bmp(directory / "calib2.src", std::ios::binary);
    // A 2 x 1, 24-bit picture: header, then one line of two pixels padded to 8 bytes.
    const unsigned char bytes[] = {
        'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                  // file header
        40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,    // information header
        8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 255, 0, 255, 0, 0, 0};                                    // red, green, padding
    bmp.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  pelvane::WizardPicture picture;
  // select reports true whenever the name differs from the previous one, even when the file is
  // missing; the bitmap is then null.
  EXPECT_TRUE(picture.select(directory, "calib1.src"));
  EXPECT_EQ(picture.bitmap(), nullptr) << "a missing file leaves no picture";
  // Asking for the same name again reports no change, and the file is not read again.
  EXPECT_FALSE(picture.select(directory, "calib1.src"));
  EXPECT_TRUE(picture.select(directory, "calib2.src"));
  ASSERT_NE(picture.bitmap(), nullptr);
  EXPECT_EQ(picture.bitmap()->width(), 2);
  EXPECT_EQ(picture.bitmap()->pixel(0, 0), rgbColor(255, 0, 0));
  EXPECT_FALSE(picture.select(directory, "calib2.src")) << "pages 5 and 9 share their picture";
}

TEST_F(CalibrationWizardTest, CalibratesThroughEitherEntryWithTheSettingsPaperSource) {
  ASSERT_EQ(initWith("fake_a.so"), 1);
  FakeDriverControl& driver = fake("fake_a.so");
  // calibrateScanner goes through fake_a's CalibrateScanner entry once; with the fake's calibrate
  // field at 0, the next call fails.
  EXPECT_TRUE(pelvane::calibrateScanner(app()));
  EXPECT_EQ(driver.count(FakeEntry::CalibrateScanner), 1);
  driver.calibrate = 0;
  EXPECT_FALSE(pelvane::calibrateScanner(app()));
  SCAN_ScanExit();

  ASSERT_EQ(initWith("fake_minimal.so"), 1);
  // fake_minimal gives no failure reason and calibrates through its DoCalibration entry.
  EXPECT_EQ(pelvane::calibrationFailure(app()), std::nullopt) << "a driver that does not say why";
  EXPECT_TRUE(pelvane::calibrateScanner(app()));
  EXPECT_EQ(fake("fake_minimal.so").count(FakeEntry::DoCalibration), 1);
  SCAN_ScanExit();
  // After SCAN_ScanExit no driver module is loaded, so calibration fails.
  EXPECT_FALSE(pelvane::calibrateScanner(app())) << "no module, no calibration";
}

// A failed calibration says why, as the driver tells it: the wizard and
// SCAN_CalibrateScanner share this.
TEST_F(CalibrationWizardTest, AFailedCalibrationSaysWhy) {
  ASSERT_EQ(initWith("fake_a.so"), 1);
  FakeDriverControl& driver = fake("fake_a.so");
  // Every call below fails; calibrationResult only chooses the reason the driver reports.
  driver.calibrate = 0;
  const struct {
    int result;
    const char* begins;
  } cases[] = {
      {Q480X_CALIBRATION_NOT_WHITE, "The calibration sheet is not white"},
      {Q480X_CALIBRATION_NOT_SAVED, "The calibration was measured but could not be saved as "},
      {Q480X_CALIBRATION_NO_SHEET, "No sheet was found for the calibration."},
      {Q480X_CALIBRATION_NO_SCANNER, "The scanner does not answer."},
      {Q480X_CALIBRATION_PORT_BUSY, "Printer port busy... Please scan later."},
  };
  for (const auto& c : cases) {
    driver.calibrationResult = c.result;
    // Each failed call adds exactly one message, and how that message starts depends on the
    // reason.
    const std::size_t shown = ui->messages.size();
    EXPECT_EQ(SCAN_CalibrateScanner(), 0) << c.result;
    ASSERT_EQ(ui->messages.size(), shown + 1) << c.result;
    EXPECT_EQ(ui->messages.back().text.rfind(c.begins, 0), 0u) << ui->messages.back().text;
  }
  driver.calibrationResult = Q480X_CALIBRATION_NOT_SAVED;
  EXPECT_EQ(pelvane::calibrationFailure(app()), Q480X_CALIBRATION_NOT_SAVED) << "the wizard's failed page asks the same";
  EXPECT_FALSE(pelvane::calibrateScanner(app()));
  // The not-saved text names the full path of q480x.shd in the platform's system directory.
  EXPECT_NE(ui->messages.back().text.find((platform::systemDirectory() / "q480x.shd").string()), std::string::npos);
  EXPECT_EQ(ui->messages.back().text.find("white sheet"), std::string::npos) << "a disk failure is no sheet's fault";
  SCAN_ScanExit();
}

TEST_F(CalibrationWizardTest, WithoutAWindowTheExportSaysSoAndFails) {
  int hostWindow = 0;
  // The host window is recorded in app even though the wizard cannot open, and the call returns 0.
  EXPECT_EQ(SCAN_DoCalibration(&hostWindow), 0);
  EXPECT_EQ(app().hostWindow, &hostWindow);
  EXPECT_TRUE(ui->showed("The calibration wizard cannot open: no window can be shown here (no display)."));
}

TEST_F(CalibrationWizardTest, TheWizardDriverNameIsDriver00AsWritten) {
  // Trailing spaces after the name are dropped; a profile without the key gives an empty name.
  writeProfile("[Drivers]\nDriver00=Ostr32.dll  \n");
  EXPECT_EQ(pelvane::wizardDriverName(hostProfile()), "Ostr32.dll");
  writeProfile("");
  EXPECT_EQ(pelvane::wizardDriverName(hostProfile()), "");
}

}  // namespace
